/*
 * Models bonded transmit channels for the placer: which sites form chains on the chip, which cells
 * belong to one group, and what to set or check once they are placed. create_device resolves the
 * symbols and walks the strips to index channels and master CGBs. create_design relies on both and
 * builds groups from the netlist, first along PCS chains, then by shared master CGB. The placer
 * hooks pick the next cell from these groups, and the step after placement turns positions into
 * deskew settings and messages. Static flags and symbols are shared by the feature, its groups and
 * its dumps.
 */
#include "periph/hssi/hssi_fpp_bonding.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <string>

#include "host/base/cfg.h"
#include "host/device/dygr_place_info.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_translator.h"
#include "host/pcc/pflow_env.h"
#include "host/pcc/pcc_user_descriptions.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_rw_fpp_module.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_fpp_bonding"

// Static because the group, section and device info classes read these flags and symbols without a
// pointer to the feature. The constructor loads this flag from its option and the methods below
// only clear it, so once a device or netlist is turned down the placer hooks stay inactive until a
// new feature object is built.
bool HSSI_FPP_BONDING::s_bonding_enabled = false;
bool HSSI_FPP_BONDING::s_bonding_debug = false;
bool HSSI_FPP_BONDING::s_bonding_detail_debug = false;
// A borrowed alias of the feature's m_bonding_device_info, for code that has no feature object at
// hand. The feature owns and deletes the object.
HSSI_FPP_BONDING_DEVICE_INFO* HSSI_FPP_BONDING::s_bonding_device_info = nullptr;
FPP_SYMBOL HSSI_FPP_BONDING::s_tx_channel_cluster;
FPP_SYMBOL HSSI_FPP_BONDING::s_rx_channel_cluster;
FPP_SYMBOL HSSI_FPP_BONDING::s_duplex_channel_cluster;
FPP_SYMBOL HSSI_FPP_BONDING::s_mcgb_type;
FPP_SYMBOL HSSI_FPP_BONDING::s_bonded_io_pads;
// Hand each new group and section its id. Nothing here resets them, so ids keep growing over
// repeated create_design calls and do not start at 0 for each design.
int HSSI_FPP_BONDING::s_next_group_id = 0;
int HSSI_FPP_BONDING::s_next_section_id = 0;

namespace {

// The spans are distances between six-pack indexes: 0 leaves room for one tile, and 209 is the
// widest distance inside one strip, whose indexes start at a multiple of 210.
constexpr int k_span_one_tile = 0;
constexpr int k_span_one_strip = 209;
// Keeps the six-pack indexes of different strips apart, which holds as long as a strip has at most
// 210 tiles.
constexpr int k_strip_6pack_stride = 210;
constexpr DEV_ELEMENT_ENUM k_lvpecl_block = static_cast<DEV_ELEMENT_ENUM>(1949);
constexpr DEV_ELEMENT_ENUM k_lc_cmu_pll = static_cast<DEV_ELEMENT_ENUM>(1948);
constexpr DEV_ELEMENT_ENUM k_master_cgb = static_cast<DEV_ELEMENT_ENUM>(1947);
constexpr DEV_ELEMENT_ENUM k_tx_cgb = static_cast<DEV_ELEMENT_ENUM>(1892);
constexpr DEV_ELEMENT_ENUM k_tx_ser = static_cast<DEV_ELEMENT_ENUM>(1893);
constexpr DEV_ELEMENT_ENUM k_tx_pld_pcs_if = static_cast<DEV_ELEMENT_ENUM>(1898);
constexpr DEV_ELEMENT_ENUM k_rx_8g_pcs = static_cast<DEV_ELEMENT_ENUM>(1882);
constexpr DEV_ELEMENT_ENUM k_rx_pld_pcs_if = static_cast<DEV_ELEMENT_ENUM>(1896);
constexpr int k_lvpecl_iport = 8485;
constexpr int k_lc_cmu_fb_select = 8709;
constexpr int k_mcgb_prot_mode = 8669;
constexpr int k_mcgb_xn_oport = 9474;
constexpr int k_clk_divtx_deskew = 8957;
// Bounds the route searches in walk_strips, so that looking for a neighbour or a master CGB ends
// after a few routing steps.
constexpr int k_max_route_depth = 3;

// The two numbers count the flag as argument 1, so the format string is argument 2 and its values
// start at 3.
void bonding_debug_printf(bool flag, const char* format, ...) HOST_PRINTF_FORMAT(2, 3);
void bonding_debug_printf(bool flag, const char* format, ...) {
  // The flag is tested in here, after the caller has evaluated the arguments. These must therefore
  // be valid even with debugging off, and a side effect such as channel_counter++ in walk_strips
  // happens either way.
  if (!flag) return;
  va_list args;
  va_start(args, format);
  msg_local_vdebug(HSSI_DOMAIN, 2, format, args);
  va_end(args);
}

const char* tf(bool value) { return value ? "TRUE" : "FALSE"; }
// Lets debug lines print a cell that may be absent, such as the missing neighbour at the end of a
// chain, without reading through a null pointer.
const char* name_of(const FPP_CELL* cell) { return cell != nullptr ? cell->cname() : "NULL"; }
const char* name_of(const FPP_LOCATION* location) { return location != nullptr ? location->cname() : "NULL"; }

FPP_SYMBOL iport_symbol(int type, int index = 0) {
  return PCC_TRANSLATOR::get()->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(type), static_cast<uint16_t>(index));
}
FPP_SYMBOL oport_symbol(int type, int index = 0) {
  return PCC_TRANSLATOR::get()->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(type), static_cast<uint16_t>(index));
}
FPP_SYMBOL element_symbol(DEV_ELEMENT_ENUM element) { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element); }

// The cells placed on a location, for the device dump: "<id>" for one, "[i]<id>, ..." for several.
std::string placed_cells_text(const FPP_LOCATION* location) {
  // A location without cells gives an empty string, since the loop below then adds nothing.
  const std::vector<FPP_CELL*>& cells = location->get_cells();
  if (cells.size() == 1) return "<" + std::to_string(cells[0]->id()) + ">";
  std::string text;
  for (std::size_t i = 0; i < cells.size(); ++i) text += (i == 0 ? "[" : ", [") + std::to_string(i) + "]<" + std::to_string(cells[i]->id()) + ">";
  return text;
}

// The direct parent of a location (the first of its parents), or null.
FPP_LOCATION* direct_parent(const FPP_LOCATION* location) {
  return location->parents().empty() ? nullptr : location->parents().front();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Device info

HSSI_FPP_BONDING_DEVICE_INFO::HSSI_FPP_BONDING_DEVICE_INFO() { m_segments_on_chip.reserve(1200); }

void HSSI_FPP_BONDING_DEVICE_INFO::add_loc_to_loc_index_map(FPP_LOCATION* location, int strip, int tile, int position_in_tile,
                                                            int position_in_chain) {
  // These four numbers are what get_mcgb_to_channel_delay reads back after placement, so a site
  // that walk_strips never passed has no delay. A second call for the same location replaces its
  // entry.
  m_loc_to_loc_index_map[location] = {strip, tile, position_in_tile, position_in_chain};
  bonding_debug_printf(HSSI_FPP_BONDING::s_bonding_detail_debug, "add_loc_to_loc_index_map [%d %2d %d %3d]  loc: %s", strip, tile,
                       position_in_tile, position_in_chain, name_of(location));
}

void HSSI_FPP_BONDING_DEVICE_INFO::add_loc_to_6pack_index_map(FPP_LOCATION* location, int strip, int tile) {
  // Strip and tile fold into one number: tile 2 of strip 0 is 2, tile 2 of strip 1 is 2 + 210 =
  // 212.
  m_loc_to_6pack_index_map[location] = tile + k_strip_6pack_stride * strip;
}

void HSSI_FPP_BONDING_DEVICE_INFO::link_tx_channel_locs(FPP_LOCATION* down, FPP_LOCATION* up) {
  // Both directions are written together, so the two maps stay mirror images. Each is keyed by the
  // channel one starts from: with A below B, the down map gives A for B and the up map gives B for
  // A.
  m_tx_channel_loc_to_down_map[up] = down;
  m_tx_channel_loc_to_up_map[down] = up;
}

void HSSI_FPP_BONDING_DEVICE_INFO::check_mcgb_pair(const std::vector<FPP_LOCATION*>& mcgb_locs) {
  // The order of the pair matters. The caller gives entry 0 position 4 in its tile and entry 1
  // position 1, so entry 0 has to lie higher. A swapped pair would exchange the delays to the two
  // halves of the tile.
  HSSI_ASSERT(mcgb_locs.size() == 2);
  const int y_up = mcgb_locs[0]->y();
  const int y_dn = mcgb_locs[1]->y();
  HSSI_ASSERT(y_up > y_dn);
}

// On a miss the caller's index keeps its old content, so the returned flag has to be tested before
// the index is used.
bool HSSI_FPP_BONDING_DEVICE_INFO::find_loc_index(FPP_LOCATION* location, HSSI_FPP_BONDING_LOCATION_INDEX* index) const {
  const auto it = m_loc_to_loc_index_map.find(location);
  if (it == m_loc_to_loc_index_map.end()) return false;
  *index = it->second;
  return true;
}

void HSSI_FPP_BONDING_DEVICE_INFO::dump() const {
  hssi_debug_printf("HSSI_FPP_BONDING_DEVICE_INFO dump");
  hssi_debug_printf("m_mcgb_locs size: %d", static_cast<int>(m_mcgb_locs.size()));
  for (std::size_t i = 0; i < m_mcgb_locs.size(); ++i) hssi_debug_printf("m_mcgb_locs[%d] %s", static_cast<int>(i), name_of(m_mcgb_locs[i]));
  int i = 0;
  for (const auto& [key, value] : m_tx_channel_loc_to_down_map) {
    hssi_debug_printf("m_tx_channel_loc_to_down_map[%d] <%3d, %3d> %s", i++, key->x(), key->y(), name_of(key));
    hssi_debug_printf("next: <%3d, %3d> %s", value->x(), value->y(), name_of(value));
  }
  i = 0;
  for (const auto& [key, value] : m_tx_channel_loc_to_up_map) {
    hssi_debug_printf("m_tx_channel_loc_to_up_map[%d] <%3d, %3d> %s", i++, key->x(), key->y(), name_of(key));
    hssi_debug_printf("next: <%3d, %3d> %s", value->x(), value->y(), name_of(value));
  }
  i = 0;
  for (const auto& [key, value] : m_loc_to_6pack_index_map) hssi_debug_printf("m_loc_to_6pack_index_map[%d] %s index: %d", i++, name_of(key), value);
  for (std::size_t s = 0; s < m_segments_on_chip.size(); ++s) {
    hssi_debug_printf("m_segments_on_chip[%d] ", static_cast<int>(s));
    const std::vector<FPP_LOCATION*>& segment = m_segments_on_chip[s];
    for (std::size_t k = 0; k < segment.size(); ++k) {
      FPP_LOCATION* tx = segment[k];
      // The receive and duplex sites are reached through the transmit site's first parent: the
      // parent is taken as the duplex site and its child of the receive kind as the receive site.
      FPP_LOCATION* dup = direct_parent(tx);
      FPP_LOCATION* rx = dup != nullptr ? dup->child(HSSI_FPP_BONDING::s_rx_channel_cluster) : nullptr;
      hssi_debug_printf("seg[%d]: tx  <%3d, %3d> %s", static_cast<int>(k), tx->x(), tx->y(), name_of(tx));
      if (!tx->get_cells().empty()) hssi_debug_printf("placed tx cell(s): %s", placed_cells_text(tx).c_str());
      if (rx != nullptr) {
        hssi_debug_printf("rx  <%3d, %3d> %s", rx->x(), rx->y(), name_of(rx));
        if (!rx->get_cells().empty()) hssi_debug_printf("placed rx cell(s): %s", placed_cells_text(rx).c_str());
      }
      if (dup != nullptr) {
        hssi_debug_printf("dup <%3d, %3d> %s", dup->x(), dup->y(), name_of(dup));
        if (!dup->get_cells().empty()) hssi_debug_printf("placed dup cell(s): %s", placed_cells_text(dup).c_str());
      }
      const bool tx_used = !tx->get_cells().empty();
      const bool rx_used = rx != nullptr && !rx->get_cells().empty();
      const bool dup_used = dup != nullptr && !dup->get_cells().empty();
      // The line is printed unless the three sites are all used or all free. A missing receive or
      // duplex site counts as unused, so a placed channel that uses just its transmit site is
      // reported too.
      if (tx_used != rx_used || tx_used != dup_used) {
        hssi_debug_printf("  ************************** hssi_fpp_bonding get inconsistent location issue !!! ************ ");
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Sections and groups

HSSI_FPP_BONDING_GROUP_SECTION::HSSI_FPP_BONDING_GROUP_SECTION() : m_sec_id(HSSI_FPP_BONDING::s_next_section_id++) {}

void HSSI_FPP_BONDING_GROUP_SECTION::dump() const {
  hssi_debug_printf("SEC<sec id:%d> size: %d start_index:%d mcgb: %s feasible locs:%d", m_sec_id, m_size, m_start_index, name_of(m_mcgb_cell),
                    static_cast<int>(m_feasible_loc_set.size()));
  if (!HSSI_FPP_BONDING::s_bonding_detail_debug) return;
  int i = 0;
  for (const FPP_LOCATION* loc : m_feasible_loc_set) hssi_debug_printf("m_feasible_loc_set loc[%d]: %s", i++, name_of(loc));
}

HSSI_FPP_BONDING_GROUP::HSSI_FPP_BONDING_GROUP() : m_group_id(HSSI_FPP_BONDING::s_next_group_id++) {}

HSSI_FPP_BONDING_GROUP::~HSSI_FPP_BONDING_GROUP() {
  // The group owns its sections. The cells and locations a section names are only pointed to and
  // are not freed here.
  for (HSSI_FPP_BONDING_GROUP_SECTION* section : m_sections) delete section;
}

bool HSSI_FPP_BONDING_GROUP::set_span_requirement(int span, bool is_duplex) {
  // Span and kind are stored in either case; the answer only says whether the zero-span option
  // accepts them. With the option off any span passes. With it on, 0 passes and 209 fails, and the
  // caller then calls refuse_span.
  m_num_of_span = span;
  m_is_duplex = is_duplex;
  if (!cfg_is_on("hssi_advanced_bonding_assert_zero_span", false)) return true;
  bonding_debug_printf(HSSI_FPP_BONDING::s_bonding_debug, "hssi_advanced_bonding_assert_zero_span is on, m_num_of_span: %d)", m_num_of_span);
  return m_num_of_span == 0;
}

void HSSI_FPP_BONDING_GROUP::add_ordered_top_cells(const std::vector<FPP_CELL*>& cells) {
  // Appending keeps the order of the calls, and get_suggested_cell searches from the front. Both
  // group builders add the channels' top cells first and those of master CGBs and PLLs second, so
  // channels are suggested first. dump relies on the same order to tell channels from the rest.
  m_ordered_top_cells.insert(m_ordered_top_cells.end(), cells.begin(), cells.end());
}

void HSSI_FPP_BONDING_GROUP::set_tx_channel_cells(const std::vector<FPP_CELL*>& cells) {
  // May run once per group, since a second list would start its indexes at 0 again and mix with
  // the first.
  HSSI_ASSERT(m_tx_channel_cell_index_map.size() == 0);
  // The list runs from bottom to top. For cells A, B, C the up map leads from A to B to C and the
  // down map from C to B to A. The top has no entry in the up map and the bottom none in the down
  // map, which is how a walk knows where to stop.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    m_tx_channel_cells.push_back(cells[i]);
    m_tx_channel_cell_index_map[cells[i]] = static_cast<int>(i);
    if (i > 0) {
      m_down_cell_map[cells[i]] = cells[i - 1];
      m_up_cell_map[cells[i - 1]] = cells[i];
    }
  }
  m_num_of_channels = cells.size();
  // A group joins at least two channels. Both builders see to it: a PCS chain starts at a bottom
  // that has a channel above it, and a master CGB with a single channel gets no PMA group.
  HSSI_ASSERT(m_num_of_channels > 1);
}

HSSI_FPP_BONDING_GROUP_SECTION* HSSI_FPP_BONDING_GROUP::add_section() {
  // The group keeps ownership. The returned pointer is for filling the section in and must not be
  // deleted by the caller.
  m_sections.push_back(new HSSI_FPP_BONDING_GROUP_SECTION());
  return m_sections.back();
}

int HSSI_FPP_BONDING_GROUP::get_placement_status() const {
  // The answer is 0 when all top cells have a location, 1 when some have and 2 when none has. A
  // group with an empty list gives 2 as well, because the test for no placed cell comes first.
  // choose_group depends on these exact numbers.
  int placed = 0;
  int unplaced = 0;
  for (const FPP_CELL* cell : m_ordered_top_cells) (cell->location() != nullptr ? placed : unplaced)++;
  if (placed == 0) return 2;
  return unplaced > 0 ? 1 : 0;
}

FPP_CELL* HSSI_FPP_BONDING_GROUP::get_suggested_cell() const {
  FPP_CELL* suggested_cell = nullptr;
  for (FPP_CELL* cell : m_ordered_top_cells) {
    if (cell->location() == nullptr) {
      suggested_cell = cell;
      break;
    }
  }
  // The caller must pick a group that still has an unplaced top cell. choose_group helps by
  // passing over groups of status 0.
  HSSI_ASSERT(suggested_cell != NULL);
  return suggested_cell;
}

void HSSI_FPP_BONDING_GROUP::dump(bool with_placement) const {
  HSSI_ASSERT(HSSI_FPP_BONDING::s_bonding_device_info != NULL);
  const bool detail = HSSI_FPP_BONDING::s_bonding_detail_debug;
  hssi_debug_printf("HSSI_FPP_BONDING_GROUP <id:%d>", m_group_id);
  hssi_debug_printf("m_is_duplex: %s", tf(m_is_duplex));
  hssi_debug_printf("m_num_of_span: %d", m_num_of_span);
  hssi_debug_printf("m_num_of_channels: %d", static_cast<int>(m_num_of_channels));
  hssi_debug_printf("m_is_pcs_bonding: %s", tf(m_is_pcs_bonding));
  hssi_debug_printf("m_unplaced_tx_cells size: %d", static_cast<int>(m_unplaced_tx_cells.size()));
  hssi_debug_printf("m_placed_tx_loc_top: %s", name_of(m_placed_tx_loc_top));
  hssi_debug_printf("m_placed_tx_loc_bot: %s", name_of(m_placed_tx_loc_bot));
  hssi_debug_printf("m_tx_channel_cell_to_feasible_loc_map size: %d", static_cast<int>(m_tx_channel_cell_to_feasible_loc_map.size()));
  hssi_debug_printf("m_non_pcs_bonding_cell_feasible_location_set size: %d", static_cast<int>(m_non_pcs_bonding_cell_feasible_location_set.size()));
  hssi_debug_printf("m_num_of_tx_locs_for_unreserved: %d", m_num_of_tx_locs_for_unreserved);
  hssi_debug_printf("****     num of sec: %d", static_cast<int>(m_sections.size()));
  if (detail) {
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
      hssi_debug_printf("---------> sec[%d]", static_cast<int>(i));
      m_sections[i]->dump();
    }
  }
  // The chain maps: up from the channel of the lowest id to the top, down to the bottom, and up
  // again, meeting the same cells.
  if (!m_tx_channel_cells.empty()) {
    FPP_CELL* top = *std::min_element(m_tx_channel_cells.begin(), m_tx_channel_cells.end(),
                                      [](const FPP_CELL* a, const FPP_CELL* b) { return a->id() < b->id(); });
    // The step limit ends the climb even if the up map held a cycle. The walk down is limited in
    // the same way to one cell more than the group has, so a cycle there fails the length
    // assertion instead of looping for ever.
    for (std::size_t steps = 0; m_up_cell_map.count(top) != 0 && steps <= m_num_of_channels; ++steps) top = m_up_cell_map.at(top);
    std::vector<FPP_CELL*> ordered_cells;
    for (FPP_CELL* cell = top; cell != nullptr && ordered_cells.size() <= m_num_of_channels;) {
      ordered_cells.push_back(cell);
      const auto it = m_down_cell_map.find(cell);
      cell = it != m_down_cell_map.end() ? it->second : nullptr;
    }
    HSSI_ASSERT(ordered_cells.size() == m_num_of_channels);
    for (std::size_t i = 0; i < ordered_cells.size(); ++i) {
      if (detail) hssi_debug_printf(" tx channel cell[%d] cell: %s", static_cast<int>(i), name_of(ordered_cells[i]));
    }
    // Starts at the bottom, which is the last entry, and climbs. Each step has to land on the
    // entry one place earlier and the climb has to end at entry 0, which shows that the up and
    // down maps describe the same chain.
    std::size_t i = ordered_cells.size() - 1;
    FPP_CELL* current_cell = ordered_cells[i];
    while (true) {
      HSSI_ASSERT(current_cell == ordered_cells[i]);
      const auto it = m_up_cell_map.find(current_cell);
      if (it == m_up_cell_map.end()) break;
      HSSI_ASSERT(i > 0);
      current_cell = it->second;
      --i;
    }
    HSSI_ASSERT(i==0);
  }
  for (std::size_t k = 0; k < m_ordered_top_cells.size(); ++k) {
    const FPP_CELL* cell = m_ordered_top_cells[k];
    std::string line = "m_ordered_top_cells[" + std::to_string(k) + "] cell: " + cell->name() + " ";
    if (with_placement && cell->location() != nullptr) line += "placed at " + std::string(cell->location()->name()) + " ";
    if (m_is_duplex && k < m_num_of_channels) {  // the channels' top cells come first
      const FPP_CELL* tx_channel_cell = cell->descendant(HSSI_FPP_BONDING::s_tx_channel_cluster);
      HSSI_ASSERT(tx_channel_cell != NULL);
      line += "tx cell: " + tx_channel_cell->name() + " ";
    }
    hssi_debug_printf("%s", line.c_str());
  }
  hssi_debug_printf("HSSI_FPP_BONDING_GROUP <id:%d> finish ========================================", m_group_id);
}

HSSI_FPP_BONDING_DESIGN_INFO::~HSSI_FPP_BONDING_DESIGN_INFO() {
  // Deleting a group frees its sections too. m_cell2group points at the same groups and owns
  // nothing.
  for (HSSI_FPP_BONDING_GROUP* group : m_ordered_boning_group_vec) delete group;
}

HSSI_FPP_BONDING_GROUP* HSSI_FPP_BONDING_DESIGN_INFO::get_new_hssi_fpp_bonding_group() {
  // New groups go to the back, so choose_group meets the PCS groups before the PMA groups, which
  // create_design builds later.
  m_ordered_boning_group_vec.push_back(new HSSI_FPP_BONDING_GROUP());
  return m_ordered_boning_group_vec.back();
}

// A second call for the same cell moves it to the later group.
void HSSI_FPP_BONDING_DESIGN_INFO::add_cell_to_group(FPP_CELL* cell, HSSI_FPP_BONDING_GROUP* group) { m_cell2group[cell] = group; }

HSSI_FPP_BONDING_GROUP* HSSI_FPP_BONDING_DESIGN_INFO::choose_group() const {
  // A partly placed group goes before an untouched one, so that a group is finished before the
  // next is begun. Among several partly placed groups the last in the vector is taken, among
  // several untouched ones the first: statuses 0, 2, 1, 2 give the third group and statuses 0, 2,
  // 2 the second. Null means that no group has a cell left to place.
  HSSI_FPP_BONDING_GROUP* partly = nullptr;
  HSSI_FPP_BONDING_GROUP* untouched = nullptr;
  for (HSSI_FPP_BONDING_GROUP* group : m_ordered_boning_group_vec) {
    const int status = group->get_placement_status();
    if (status == 1) partly = group;
    if (status == 2 && untouched == nullptr) untouched = group;
  }
  return partly != nullptr ? partly : untouched;
}

void HSSI_FPP_BONDING_DESIGN_INFO::dump(bool with_placement) const {
  const bool detail = HSSI_FPP_BONDING::s_bonding_detail_debug;
  hssi_debug_printf("HSSI_FPP_BONDING_DESIGN_INFO");
  if (detail) {
    int i = 0;
    for (const auto& [cell, group] : m_cell2group) hssi_debug_printf("m_cell2group[%2d] group_id: %d cell: %s", i++, group->m_group_id, name_of(cell));
  }
  for (std::size_t i = 0; i < m_ordered_boning_group_vec.size(); ++i) {
    if (detail) hssi_debug_printf("m_ordered_boning_group_vec[%d] group id: %d ", static_cast<int>(i), m_ordered_boning_group_vec[i]->m_group_id);
    m_ordered_boning_group_vec[i]->dump(with_placement);
  }
  hssi_debug_printf("HSSI_FPP_BONDING_DESIGN_INFO finish");
}

// ---------------------------------------------------------------------------------------------
// The feature: construction and symbols

HSSI_FPP_BONDING::HSSI_FPP_BONDING() {
  // Each new feature object reads the option again and so lifts a shutdown that an earlier object
  // left in the static flag.
  s_bonding_enabled = cfg_is_on("hssi_advanced_bonding", true);
  s_bonding_detail_debug = cfg_is_on("hssi_advanced_bonding_detail_debug", false);
  // Detail debugging switches plain debugging on as well, so code that tests s_bonding_debug runs
  // at both levels.
  s_bonding_debug = s_bonding_detail_debug || cfg_is_on("hssi_advanced_bonding_debug", false);
  bonding_debug_printf(s_bonding_detail_debug, "HSSI_FPP_BONDING constructed, enable: %s", tf(s_bonding_enabled));
}

HSSI_FPP_BONDING::~HSSI_FPP_BONDING() {
  bonding_debug_printf(s_bonding_detail_debug, "HSSI_FPP_BONDING destructed, enable: %s", tf(s_bonding_enabled));
  delete m_bonding_design_info;
  // The alias is cleared only if it still names this object's info, since another feature object
  // may have set it in the meantime. The comparison has to come before the delete below.
  if (s_bonding_device_info == m_bonding_device_info) s_bonding_device_info = nullptr;
  delete m_bonding_device_info;
}

void HSSI_FPP_BONDING::init_symbols() {
  // Turns the device data's enums into placer symbols. create_device calls this first, and
  // create_design uses the results, so the device pass must have run. A symbol that is missing
  // stops here as an internal error rather than later as a search for a null type.
  s_bonded_io_pads = FPP_SYMBOL::use("HSSI_BONDED_IO_PADS");
  s_duplex_channel_cluster = m_symbol_table->lookup(HINF_CLUSTER_TYPE_DUPLEX_CHANNEL);
  if (!s_duplex_channel_cluster) hssi_internal_error("HSSI_DUPLEX_CHANNEL_CLUSTER != FPP_NULL", HSSI_SOURCE, __LINE__);
  s_tx_channel_cluster = m_symbol_table->lookup(HINF_CLUSTER_TYPE_TX_CHANNEL);
  if (!s_tx_channel_cluster) hssi_internal_error("HSSI_TX_CHANNEL_CLUSTER != FPP_NULL", HSSI_SOURCE, __LINE__);
  s_rx_channel_cluster = m_symbol_table->lookup(HINF_CLUSTER_TYPE_RX_CHANNEL);
  if (!s_rx_channel_cluster) hssi_internal_error("HSSI_RX_CHANNEL_CLUSTER != FPP_NULL", HSSI_SOURCE, __LINE__);

  const HINF_BONDING_TABLES& tables = m_device_data->get_bonding_tables();
  const HINF_CONST_ARRAY_WRAPPER<DEV_ELEMENT_ENUM> elements(tables.elements.data(), static_cast<uint32_t>(tables.elements.size()));
  // The table is read by position: entry 0 is the master CGB, 1 the transmit CGB, 2 the 8G
  // transmit PCS and 3 the 8G receive PCS. The tests catch a missing symbol but not a changed
  // order.
  s_mcgb_type = element_symbol(elements[0]);
  if (!s_mcgb_type) hssi_internal_error("HSSI_PMA_CGB_MASTER != FPP_NULL", HSSI_SOURCE, __LINE__);
  m_tx_cgb_type = element_symbol(elements[1]);
  if (!m_tx_cgb_type) hssi_internal_error("HSSI_PMA_TX_CGB != FPP_NULL", HSSI_SOURCE, __LINE__);
  m_tx_8g_pcs_type = element_symbol(elements[2]);
  if (!m_tx_8g_pcs_type) hssi_internal_error("HSSI_8G_TX_PCS != FPP_NULL", HSSI_SOURCE, __LINE__);
  m_rx_8g_pcs_type = element_symbol(elements[3]);
  if (!m_rx_8g_pcs_type) hssi_internal_error("HSSI_8G_RX_PCS != FPP_NULL", HSSI_SOURCE, __LINE__);

  // Filled afresh on every call: a feature that outlives many compilations keeps three symbols.
  m_bonding_cell_types = {m_tx_8g_pcs_type, m_rx_8g_pcs_type, s_mcgb_type};
  // Only verifies that each of these PLL elements has a symbol. The list that is_pll_cell searches
  // comes from mcgb_pll_elements below.
  for (DEV_ELEMENT_ENUM pll : tables.pll_elements) {
    const FPP_SYMBOL pll_symbol = element_symbol(pll);
    HSSI_ASSERT(pll_symbol != FPP_NULL);
  }
  // Cleared because this runs on each create_device call and push_back would otherwise repeat the
  // entries.
  m_pll_cell_types.clear();
  for (DEV_ELEMENT_ENUM pll : tables.mcgb_pll_elements) {
    const FPP_SYMBOL pll_symbol = element_symbol(pll);
    HSSI_ASSERT(pll_symbol != FPP_NULL);
    m_pll_cell_types.push_back(pll_symbol);
  }
  // Kept as a plain number because it is needed in two forms: as a routing symbol in walk_strips
  // and as a netlist port type in the atom searches.
  m_mcgb_cpulse_oport = 9471;
}

// ---------------------------------------------------------------------------------------------
// Device model

bool HSSI_FPP_BONDING::create_device() {
  init_symbols();
  bonding_debug_printf(s_bonding_detail_debug, "HSSI_FPP_BONDING create_device. enable: %s", tf(s_bonding_enabled));
  // Both attribute passes come before the early returns below, since create_design adds the
  // matching port restrictions even when bonding is off.
  add_lvpecl_port_attributes();
  add_cpulse_port_attributes();

  // A TX PCS site outside every TX channel site with a TX CGB site (the device has no such sites
  // when the design holds no complete transmit channel) is part of no bonding chain; create_design
  // names the design's TX PCS blocks then, each without its channel.
  std::vector<FPP_LOCATION*> tx_pcs_locs = m_fpp_device->get_locations(m_tx_8g_pcs_type);
  // Counted before the filter, to tell a device without TX PCS sites from one whose sites all lie
  // outside usable channels. Only the second case makes create_design name the design's TX PCS
  // cells.
  const std::size_t tx_pcs_sites = tx_pcs_locs.size();
  tx_pcs_locs.erase(std::remove_if(tx_pcs_locs.begin(), tx_pcs_locs.end(),
                                   [this](FPP_LOCATION* loc) {
                                     const FPP_LOCATION* channel = loc->ancestor(s_tx_channel_cluster);
                                     return channel == nullptr || channel->child(m_tx_cgb_type) == nullptr;
                                   }),
                    tx_pcs_locs.end());
  m_tx_pcs_without_channel_sites = tx_pcs_sites != 0 && tx_pcs_locs.empty();
  if (tx_pcs_locs.empty()) {
    bonding_debug_printf(s_bonding_debug, "Design and device has no tx channel, HSSI_FPP_BONDING disabled.");
    // With no chain to walk the feature turns itself off. A device without channels is no error,
    // so the answer is still true.
    s_bonding_enabled = false;
    return true;
  }
  if (!s_bonding_enabled) return true;

  // Frees the info of an earlier call, which lets create_device run more than once. The static
  // alias is renewed right after, so that it does not go on naming the deleted object.
  delete m_bonding_device_info;
  m_bonding_device_info = new HSSI_FPP_BONDING_DEVICE_INFO();
  s_bonding_device_info = m_bonding_device_info;

  const std::vector<FPP_LOCATION*> mcgb_locs = m_fpp_device->get_locations(s_mcgb_type);
  // walk_strips reads this flag. Without master CGB sites it leaves out the search for two master
  // CGBs per tile and gives indexes to channels alone.
  m_device_has_mcgb_locs = !mcgb_locs.empty();
  if (m_device_has_mcgb_locs) m_bonding_device_info->m_mcgb_locs = mcgb_locs;

  // Gets the filtered list, because the walk asserts that a starting site has a transmit channel
  // with a CGB.
  walk_strips(tx_pcs_locs);
  if (s_bonding_debug) m_bonding_device_info->dump();
  return true;
}

void HSSI_FPP_BONDING::add_lvpecl_port_attributes() {
  // The port's own symbol serves as the attribute on its routing node. add_lvpecl_restriction
  // later names the same symbol, so the two methods have to use the same port.
  const FPP_SYMBOL port = iport_symbol(k_lvpecl_iport);
  for (FPP_LOCATION* location : m_fpp_device->get_locations(element_symbol(k_lvpecl_block))) {
    const int gid = hssi_get_rr_node_gid(location->rr_node(port));
    // A port that yields no node id gives -1 and is passed over.
    if (gid == -1) continue;
    if (FPP_RR_NODE* node = m_fpp_device->get_rr_node_by_payload(gid)) node->add_attribute(port);
  }
}

void HSSI_FPP_BONDING::add_cpulse_port_attributes() {
  const std::vector<HINF_ROTATED_IPORT>& cpulse_iports = m_device_data->get_bonding_tables().tx_cgb_cpulse_iports;
  for (FPP_LOCATION* location : m_fpp_device->get_locations(element_symbol(k_tx_cgb))) {
    const int location_gid = location->payload();
    HSSI_ASSERT(location_gid != DEV_ILLEGAL_GLOBAL_ID);
    for (const HINF_ROTATED_IPORT& iport : cpulse_iports) {
      if (iport.port_type != 8600 && iport.port_type != 8601) continue;
      const int gid = hssi_get_rr_node_gid(location->rr_node(iport_symbol(iport.port_type)));
      if (gid == -1) continue;
      // add_cpulse_port_restrictions names this same attribute on the cell side, so a change here
      // has to be made there too.
      if (FPP_RR_NODE* node = m_fpp_device->get_rr_node_by_payload(gid)) node->add_attribute(m_cpulse_route_attribute);
    }
  }
}

bool HSSI_FPP_BONDING::has_bonded_io_pads(FPP_LOCATION* location) const {
  // The resource sits on the channel's site, not on the PCS site handed in, hence the climb. A
  // site outside any channel counts as having no pads.
  const FPP_LOCATION* tx_channel_loc = location->ancestor(s_tx_channel_cluster);
  return tx_channel_loc != nullptr && tx_channel_loc->has_resource(s_bonded_io_pads);
}

int HSSI_FPP_BONDING::tile_gid_of(FPP_LOCATION* tx_cgb_loc) const {
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = m_device_info->get_block_hierarchy_info();
  HSSI_ASSERT(hierarchy != NULL);
  // Finds the enclosing block of the tile kind. walk_strips compares this id from one channel to
  // the next to notice where a new tile begins.
  return hierarchy->find_parent(tx_cgb_loc->payload(), m_device_data->get_bonding_tables().tile_element);
}

void HSSI_FPP_BONDING::walk_strips(const std::vector<FPP_LOCATION*>& tx_pcs_locs) {
  // Each strip is walked from its bottom channel upward along the routing of the PCS chain. On the
  // way channels receive their strip, tile and position numbers, the two master CGBs of a tile
  // receive theirs, and neighbours are linked. The sites handed in are only candidates for a
  // start; the rest of a strip is found through the routing.
  const HINF_BONDING_CHAIN_PORT_RECORD* ports = m_device_data->get_bonding_chain_port_record();
  HSSI_ASSERT(ports != NULL);
  // The port record is read by position: 0 is the output downward, 1 the input from above, 2 the
  // output upward and 3 the input from below. channel_above and channel_below use the same
  // positions on the netlist side.
  const FPP_SYMBOL SYMBOL_OUT_CHNL_UP = oport_symbol(ports->port_types[2]);
  if (!SYMBOL_OUT_CHNL_UP) hssi_internal_error("SYMBOL_OUT_CHNL_UP != FPP_NULL", HSSI_SOURCE, __LINE__);
  const FPP_SYMBOL SYMBOL_OUT_CHNL_DN = oport_symbol(ports->port_types[0]);
  if (!SYMBOL_OUT_CHNL_DN) hssi_internal_error("SYMBOL_OUT_CHNL_DN != FPP_NULL", HSSI_SOURCE, __LINE__);
  const FPP_SYMBOL SYMBOL_IN_CHNL_UP = iport_symbol(ports->port_types[1]);
  if (!SYMBOL_IN_CHNL_UP) hssi_internal_error("SYMBOL_IN_CHNL_UP != FPP_NULL", HSSI_SOURCE, __LINE__);
  const FPP_SYMBOL SYMBOL_IN_CHNL_DN = iport_symbol(ports->port_types[3]);
  if (!SYMBOL_IN_CHNL_DN) hssi_internal_error("SYMBOL_IN_CHNL_DN != FPP_NULL", HSSI_SOURCE, __LINE__);
  const FPP_SYMBOL MCGB_CPULSE_UP_0 = oport_symbol(m_mcgb_cpulse_oport);
  if (!MCGB_CPULSE_UP_0) hssi_internal_error("MCGB_CPULSE_UP_0 != FPP_NULL", HSSI_SOURCE, __LINE__);
  const std::vector<HINF_ROTATED_IPORT>& cpulse_list = m_device_data->get_bonding_tables().tx_cgb_cpulse_iports;
  const HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT> cpulse_iports(cpulse_list.data(), static_cast<uint32_t>(cpulse_list.size()));

  int strip_index = 0;
  int index_6pack = -1;  // the printed six-pack counter
  int channel_counter = 0;
  for (FPP_LOCATION* tx_pcs_8g_loc : tx_pcs_locs) {
    HSSI_ASSERT(tx_pcs_8g_loc != NULL);
    if (tx_pcs_8g_loc->rr_node(SYMBOL_IN_CHNL_DN) != nullptr) continue;  // only chain bottoms start a strip
    bonding_debug_printf(s_bonding_detail_debug, "find bottom tx channel loc.");
    // Only debug text uses this running counter. The stored index is computed from strip and tile
    // in add_loc_to_6pack_index_map.
    if (strip_index > 0) index_6pack += k_strip_6pack_stride;
    std::vector<FPP_LOCATION*> segment;
    // The counters start at -1 and are raised before use, so the bottom channel gets tile 0,
    // position 0 in the tile and position 0 in the chain. The last tile id of -1 makes that first
    // channel open a tile.
    int tile_index = -1;
    int position_in_tile = -1;
    int position_in_chain = -1;
    int last_tile_gid = -1;
    FPP_LOCATION* current = tx_pcs_8g_loc;
    while (current != nullptr) {
      FPP_LOCATION* tx_channel_loc = current->ancestor(s_tx_channel_cluster);
      HSSI_ASSERT(tx_channel_loc != NULL);
      FPP_LOCATION* tx_cgb_loc = tx_channel_loc->child(m_tx_cgb_type);
      HSSI_ASSERT(tx_cgb_loc != NULL);
      const int tile_gid = tile_gid_of(tx_cgb_loc);
      bonding_debug_printf(s_bonding_detail_debug, "tile_gid: %u tx_cgb gid: %u", static_cast<unsigned>(tile_gid),
                           static_cast<unsigned>(tx_cgb_loc->payload()));
      HSSI_ASSERT(tile_gid != DEV_ILLEGAL_GLOBAL_ID);
      const bool new_tile = tile_gid != last_tile_gid;
      if (new_tile) {
        ++tile_index;
        // The position in the tile restarts here while the position in the chain runs on through
        // the strip. With six channels to a tile, the ninth channel has tile 1, position 2 in the
        // tile and position 8 in the chain.
        position_in_tile = -1;
        ++index_6pack;
      }
      ++position_in_chain;
      ++position_in_tile;

      std::vector<FPP_LOCATION*> master_cgb_locs;
      if (m_device_has_mcgb_locs) {
        HSSI_ASSERT(cpulse_iports.size() == 4);
        // Four inputs are required and the first half, entries 0 and 1, is traced back to the
        // master CGBs that can drive them. Their order decides the order of the results, which the
        // code below depends on.
        for (uint32_t k = 0; k < cpulse_iports.size() / 2; ++k) {
          const FPP_SYMBOL TX_CGB_X6_BUS_0 = iport_symbol(cpulse_iports[k].port_type, cpulse_iports[k].index);
          HSSI_ASSERT(TX_CGB_X6_BUS_0 != FPP_NULL);
          m_module->find_rr_sources(tx_cgb_loc, TX_CGB_X6_BUS_0, s_mcgb_type, MCGB_CPULSE_UP_0, master_cgb_locs, k_max_route_depth);
        }
        // A master CGB that two routing paths reach is one master CGB: keep the first of each,
        // in the order found.
        std::vector<FPP_LOCATION*> unique_locs;
        for (FPP_LOCATION* loc : master_cgb_locs) {
          if (std::find(unique_locs.begin(), unique_locs.end(), loc) == unique_locs.end()) unique_locs.push_back(loc);
        }
        master_cgb_locs.swap(unique_locs);
        // Exactly two have to remain, because the first is indexed below as the upper master CGB
        // of the tile and the second as the lower one.
        HSSI_ASSERT(master_cgb_locs.size() == 2);
      }
      if (new_tile) {
        last_tile_gid = tile_gid;
        if (m_device_has_mcgb_locs) {
          HSSI_ASSERT(master_cgb_locs.size() == 2);
          // position_in_tile is 0 on entering a tile, so the two master CGBs get positions 4 and
          // 1, the middles of the upper three and the lower three channels.
          // get_mcgb_to_channel_delay tests for exactly 4 to tell the upper one.
          m_bonding_device_info->add_loc_to_loc_index_map(master_cgb_locs[0], strip_index, tile_index, position_in_tile + 4, position_in_tile + 4);
          m_bonding_device_info->add_loc_to_loc_index_map(master_cgb_locs[1], strip_index, tile_index, position_in_tile + 1, position_in_tile + 1);
          HSSI_FPP_BONDING_DEVICE_INFO::check_mcgb_pair(master_cgb_locs);
          m_bonding_device_info->add_loc_to_6pack_index_map(master_cgb_locs[0], strip_index, tile_index);
          m_bonding_device_info->add_loc_to_6pack_index_map(master_cgb_locs[1], strip_index, tile_index);
        }
      }
      // A channel without bonded pads stays out of the segment but is still indexed below, so the
      // positions of the channels above it do not shift.
      if (has_bonded_io_pads(current)) segment.push_back(tx_channel_loc);
      m_bonding_device_info->add_loc_to_6pack_index_map(tx_channel_loc, strip_index, tile_index);
      m_bonding_device_info->add_loc_to_loc_index_map(tx_channel_loc, strip_index, tile_index, position_in_tile, position_in_chain);
      bonding_debug_printf(s_bonding_detail_debug, "[%2d] <%3d, %3d> tx_pcs_8g_loc: %s", channel_counter++, current->x(), current->y(),
                           name_of(current));
      bonding_debug_printf(s_bonding_detail_debug, "tx_channel_loc: %s", name_of(tx_channel_loc));
      bonding_debug_printf(s_bonding_detail_debug, "index_6pack: %d", index_6pack);

      // The channel above.
      if (current->rr_node(SYMBOL_OUT_CHNL_UP) == nullptr) break;
      std::vector<FPP_LOCATION*> up_tx_pcs_8g_locs;
      // Looks for the PCS whose input from below can be reached from this channel's upward output.
      // More than one would mean a branching chain, which the assertion rules out.
      m_module->find_rr_destinations(current, SYMBOL_OUT_CHNL_UP, m_tx_8g_pcs_type, SYMBOL_IN_CHNL_DN, up_tx_pcs_8g_locs, k_max_route_depth);
      HSSI_ASSERT(up_tx_pcs_8g_locs.size() <= 1);
      if (up_tx_pcs_8g_locs.empty()) break;
      FPP_LOCATION* up = up_tx_pcs_8g_locs[0];
      FPP_LOCATION* up_tx_channel_loc = up->ancestor(s_tx_channel_cluster);
      if (has_bonded_io_pads(up)) {
        HSSI_ASSERT(up_tx_channel_loc != NULL);
        m_bonding_device_info->link_tx_channel_locs(tx_channel_loc, up_tx_channel_loc);
      }
      FPP_LOCATION* parent = direct_parent(tx_channel_loc);
      FPP_LOCATION* up_parent = up_tx_channel_loc != nullptr ? direct_parent(up_tx_channel_loc) : nullptr;
      // Chains the parent sites in the same order as the channels inside them. If the channel
      // above has no parent, null is passed as the next one.
      if (parent != nullptr) parent->set_next_chain(up_parent);
      current = up;
    }
    bonding_debug_printf(s_bonding_detail_debug, "segment found on chip, add to m_segments_on_chip");
    // Pushed even when no channel had bonded pads, so that a segment's place in the vector equals
    // its strip index.
    m_bonding_device_info->m_segments_on_chip.push_back(segment);
    ++strip_index;
    // Tested after the increment, so one or two strips pass and a third fails.
    HSSI_ASSERT(strip_index <= 2);
  }
}

// ---------------------------------------------------------------------------------------------
// Design model

bool HSSI_FPP_BONDING::is_in_duplex_channel(FPP_CELL* cell) const { return cell->ancestor(s_duplex_channel_cluster) != nullptr; }

bool HSSI_FPP_BONDING::is_pll_cell(FPP_CELL* cell) const {
  // The types are the ones init_symbols took from the table of PLLs that can feed a master CGB;
  // other PLL kinds answer false.
  return std::find(m_pll_cell_types.begin(), m_pll_cell_types.end(), cell->type()) != m_pll_cell_types.end();
}

// The neighbour is the cell of the atom that drives the chain input (port record entry `iport`)
// from the chain output (entry `oport`): the channel above drives its down output into this
// channel's input from above, the channel below its up output into the input from below.
FPP_CELL* HSSI_FPP_BONDING::chain_neighbour(FPP_CELL* tx_8g_pcs_cell, int iport, int oport) {
  CDB_ATOM_NODE* atom = get_atom_of_cell(tx_8g_pcs_cell);
  HSSI_ASSERT(atom != NULL);
  const HINF_BONDING_CHAIN_PORT_RECORD* ports = m_device_data->get_bonding_chain_port_record();
  HSSI_ASSERT(ports != NULL);
  CDB_ATOM_NODE* neighbour = hssi_get_atom_via_atom_iterm_oterm(atom, static_cast<DB_INPUT_PORT_TYPE>(ports->port_types[iport]),
                                                                static_cast<DB_OUTPUT_PORT_TYPE>(ports->port_types[oport]));
  // A design cell carries its atom's id as payload, which leads from the netlist back to the
  // placer's cell. Null tells the callers that the chain ends here.
  return neighbour != nullptr ? m_fpp_design->get_cell_by_payload(neighbour->get_id()) : nullptr;
}

FPP_CELL* HSSI_FPP_BONDING::channel_above(FPP_CELL* tx_8g_pcs_cell) { return chain_neighbour(tx_8g_pcs_cell, 1, 0); }

FPP_CELL* HSSI_FPP_BONDING::channel_below(FPP_CELL* tx_8g_pcs_cell) { return chain_neighbour(tx_8g_pcs_cell, 3, 2); }

FPP_CELL* HSSI_FPP_BONDING::tx_cgb_of_channel(FPP_CELL* tx_8g_pcs_cell) const {
  // The result is null if the PCS lies in no transmit channel cluster or if that cluster has no
  // CGB. check_tx_8g_pcs_channels reports both cases to the user, which is why
  // detect_cpluse_mcgb_cell may assert a CGB afterwards.
  FPP_CELL* tx_channel_cell = tx_8g_pcs_cell->ancestor(s_tx_channel_cluster);
  return tx_channel_cell != nullptr ? tx_channel_cell->descendant(m_tx_cgb_type) : nullptr;
}

// A bonded channel is modelled through its TX CGB's clock inputs. An 8G TX PCS written without
// the rest of its transmit channel has none, so the user's instance is named and the design is
// refused before any group is built.
bool HSSI_FPP_BONDING::check_tx_8g_pcs_channels() {
  // The loop goes on after a finding, so the user sees all incomplete channels in one run. Each
  // post also clears s_bonding_enabled.
  bool ok = true;
  for (FPP_CELL* tx_8g_pcs_cell : m_fpp_design->get_cells(m_tx_8g_pcs_type)) {
    if (tx_cgb_of_channel(tx_8g_pcs_cell) != nullptr) continue;
    const CDB_ATOM_NODE* atom = get_atom_of_cell(tx_8g_pcs_cell);
    post_user_error(hssi_make_msg_unclustered_hssi_cell(atom != nullptr ? atom->get_string_hpath() : tx_8g_pcs_cell->name(),
                                                        pcc_user_text(m_tx_8g_pcs_type)),
                    true);
    ok = false;
  }
  return ok;
}

FPP_CELL* HSSI_FPP_BONDING::detect_cpluse_mcgb_cell(FPP_CELL* tx_8g_pcs_cell, int* count) {
  // Finds the master CGB that clocks a channel by following each clock input of its transmit CGB
  // back to the output m_mcgb_cpulse_oport. Inputs fed by one master CGB count once. With several
  // master CGBs the first in table order is returned and count tells how many there are; with none
  // the result is null and count is 0. A caller that does not need the count may leave it out.
  FPP_CELL* tx_cbg_cell = tx_cgb_of_channel(tx_8g_pcs_cell);
  HSSI_ASSERT(tx_cbg_cell != NULL);
  CDB_ATOM_NODE* tx_cgb_atom = get_atom_of_cell(tx_cbg_cell);
  std::vector<CDB_ATOM_NODE*> mcgb_atoms;
  if (tx_cgb_atom != nullptr) {
    for (const HINF_ROTATED_IPORT& iport : m_device_data->get_bonding_tables().tx_cgb_cpulse_iports) {
      CDB_ATOM_NODE* mcgb_atom = hssi_get_atom_via_atom_iterm_oterm(tx_cgb_atom, iport.port_type,
                                                                    static_cast<DB_OUTPUT_PORT_TYPE>(m_mcgb_cpulse_oport), false, iport.index);
      if (mcgb_atom == nullptr || std::find(mcgb_atoms.begin(), mcgb_atoms.end(), mcgb_atom) != mcgb_atoms.end()) continue;
      mcgb_atoms.push_back(mcgb_atom);
      bonding_debug_printf(s_bonding_debug, "HSSI_FPP_BONDING::detect_cpluse_mcgb_cell atoms mcgb(id:%d): %s tx_cgb(id:%d): %s",
                           static_cast<int>(mcgb_atom->get_id()), mcgb_atom->get_string_hpath().c_str(), static_cast<int>(tx_cgb_atom->get_id()),
                           tx_cgb_atom->get_string_hpath().c_str());
    }
  }
  if (count != nullptr) *count = static_cast<int>(mcgb_atoms.size());
  return mcgb_atoms.empty() ? nullptr : m_fpp_design->get_cell_by_payload(mcgb_atoms.front()->get_id());
}

void HSSI_FPP_BONDING::find_mcgb_plls(FPP_CELL* mcgb_cell, std::vector<FPP_CELL*>& plls) {
  // Goes through the links that end at the master CGB and keeps PLL sources whose port type is in
  // a rotation group of the master CGB. A PLL is added once per match, so one cell can appear more
  // than once, and a caller that tests for size 1 is counting matches rather than different PLLs.
  // The list is added to, not cleared.
  for (const HINF_IPORT_ROTATION_INFO& info : m_device_data->get_iport_rotation_infos()) {
    if (info.element != k_master_cgb) continue;
    for (FPP_LINK* link : mcgb_cell->links()) {
      if (link->destination_cell() != mcgb_cell || !is_pll_cell(link->source_cell())) continue;
      for (const HINF_ROTATED_IPORT& iport : info.iports) {
        const FPP_SYMBOL type = iport_symbol(iport.port_type);
        HSSI_ASSERT(type != FPP_NULL);
        if (link->destination_port() == type) plls.push_back(link->source_cell());
      }
    }
  }
}

int HSSI_FPP_BONDING::get_span_requirement(FPP_CELL* mcgb_cell) {
  // Decides how far the channels of a master CGB may spread. If one of its PLLs takes its feedback
  // from this same master CGB the span is 0, one tile. Otherwise, and also without a master CGB,
  // it is 209, one strip.
  if (mcgb_cell == nullptr) return k_span_one_strip;
  CDB_ATOM_NODE* mcgb_atom = get_atom_of_cell(mcgb_cell);
  std::vector<FPP_CELL*> plls;
  find_mcgb_plls(mcgb_cell, plls);
  const HINF_BONDING_TABLES& tables = m_device_data->get_bonding_tables();
  bool feedback = false;
  for (FPP_CELL* pll : plls) {
    CDB_ATOM_NODE* pll_atom = get_atom_of_cell(pll);
    if (pll_atom == nullptr || mcgb_atom == nullptr) continue;
    for (const HINF_ROTATED_IPORT& iport : tables.pll_feedback_iports) {
      // Follows the PLL's feedback input back to its driver. Feedback that comes from a different
      // master CGB does not match, and one match among all PLLs is enough.
      if (hssi_get_atom_via_atom_iterm_oterm(pll_atom, iport.port_type, tables.pll_feedback_oport, false, iport.index) == mcgb_atom) {
        bonding_debug_printf(s_bonding_debug, "Find feedback pll. pll: %s, mcgb: %s", pll->cname(), mcgb_cell->cname());
        feedback = true;
      }
    }
  }
  return feedback ? k_span_one_tile : k_span_one_strip;
}

void HSSI_FPP_BONDING::post_user_error(MSG_POST* msg, bool disable) {
  // Posts the message and frees it, so the caller must not touch it afterwards. The flag decides
  // whether the placer hooks are shut off as well; returning false is still up to the caller.
  msg->post();
  delete msg;
  if (disable) s_bonding_enabled = false;
}

void HSSI_FPP_BONDING::add_lvpecl_restriction() {
  const FPP_SYMBOL lc_pll_type = element_symbol(k_lc_cmu_pll);
  const FPP_SYMBOL lvpecl_block_type = element_symbol(k_lvpecl_block);
  const FPP_SYMBOL port = iport_symbol(k_lvpecl_iport);
  const HINF_IPORT_ROTATION_INFO* rotation =
      m_device_data->find_iport_rotation_info(k_lvpecl_block, static_cast<DB_INPUT_PORT_TYPE>(k_lvpecl_iport), 0);
  // The ids of the ports that may be exchanged with this one. Without a rotation record the list
  // stays empty and no link is restricted.
  std::vector<int> rotatable_ids;
  if (rotation != nullptr) {
    for (const HINF_ROTATED_IPORT& iport : rotation->iports) rotatable_ids.push_back(iport_symbol(iport.port_type, iport.index).id());
  }
  for (FPP_CELL* cell : m_fpp_design->get_cells(lc_pll_type)) {
    CDB_ATOM_NODE* atom = get_atom_of_cell(cell);
    if (atom == nullptr) continue;
    int fb_select = -1;
    // Only a PLL whose parameter reads 0 goes on. One whose parameter cannot be read is passed
    // over like one with another value.
    if (!cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(k_lc_cmu_fb_select), &fb_select) || fb_select != 0) continue;
    std::vector<FPP_CELL*> blocks;
    cell->top_ancestor()->get_descendants(lvpecl_block_type, blocks);
    // The search covers the PLL's whole top cell. With no block there is nothing to restrict, and
    // with several it would be open which one belongs to this PLL.
    if (blocks.size() != 1) continue;
    for (FPP_LINK* link : blocks[0]->get_links()) {
      if (link->destination_cell() != blocks[0]) continue;
      if (std::find(rotatable_ids.begin(), rotatable_ids.end(), link->destination_port().id()) == rotatable_ids.end()) continue;
      // Whichever of the exchangeable ports the netlist uses, the link is tied to the attribute
      // that add_lvpecl_port_attributes put on the routing node of this one port.
      blocks[0]->add_port_restriction(link->destination_port(), port, 0);
    }
  }
}

void HSSI_FPP_BONDING::add_cpulse_port_restrictions() {
  const std::vector<HINF_ROTATED_IPORT>& cpulse_iports = m_device_data->get_bonding_tables().tx_cgb_cpulse_iports;
  for (FPP_CELL* mcgb_cell : m_fpp_design->get_cells(element_symbol(k_master_cgb))) {
    CDB_ATOM_NODE* mcgb_atom = get_atom_of_cell(mcgb_cell);
    // Concerns master CGBs whose xN output is connected. For the others no restriction is added to
    // the channels they clock.
    if (mcgb_atom == nullptr || hssi_get_atom_via_atom_oterm(mcgb_atom, static_cast<DB_OUTPUT_PORT_TYPE>(k_mcgb_xn_oport)) == nullptr) continue;
    for (const HINF_ROTATED_IPORT& iport : cpulse_iports) {
      HSSI_ATOM_SET destinations;
      hssi_get_atom_destinations(mcgb_atom, destinations, static_cast<DB_OUTPUT_PORT_TYPE>(m_mcgb_cpulse_oport), iport.port_type);
      const FPP_SYMBOL port = iport_symbol(iport.port_type);
      for (CDB_ATOM_NODE* atom : destinations) {
        FPP_CELL* cell = m_fpp_design->get_cell_by_payload(atom->get_id());
        // The destinations come from the netlist, so the cell is looked up by the atom's id. The
        // restriction is added only where that cell exists and has a link at the port.
        if (cell != nullptr && cell->has_link(port)) cell->add_port_restriction(port, m_cpulse_route_attribute, 0);
      }
    }
  }
}

bool HSSI_FPP_BONDING::create_design() {
  // Groups need the device info. It is null if create_device stopped early, for a device without
  // channels or with bonding off, and no groups are built then.
  const bool enable_creation = cfg_is_on("HSSI_FPP_BONDING_CREATE_DESIGN", true) && m_bonding_device_info != nullptr;
  const bool lvpecl = cfg_is_on("hssi_rw_enable_lvpecl_restriction", true);
  bonding_debug_printf(s_bonding_detail_debug, "HSSI_FPP_BONDING create_design. enable_creation: %s", tf(enable_creation));
  // The port restrictions do not depend on groups, so they are added before the returns below.
  if (lvpecl) add_lvpecl_restriction();
  add_cpulse_port_restrictions();
  // The device has TX PCS sites but none in a usable channel, so the design's PCS cells are named
  // and the answer is that of the check. A design without such cells passes.
  if (m_tx_pcs_without_channel_sites) return check_tx_8g_pcs_channels();
  if (!enable_creation) return true;

  delete m_bonding_design_info;
  m_bonding_design_info = new HSSI_FPP_BONDING_DESIGN_INFO();

  // Has to pass before anything is grouped, because the search for a channel's master CGB asserts
  // that the channel has a transmit CGB. After a failure ok keeps the later steps from running.
  bool ok = check_tx_8g_pcs_channels();
  for (FPP_CELL* tx_8g_pcs_cell : m_fpp_design->get_cells(m_tx_8g_pcs_type)) {
    if (!ok) break;
    HSSI_ASSERT(get_atom_of_cell(tx_8g_pcs_cell) != NULL);
    FPP_CELL* up = channel_above(tx_8g_pcs_cell);
    FPP_CELL* down = channel_below(tx_8g_pcs_cell);
    bonding_debug_printf(s_bonding_detail_debug, "HSSI_FPP_BONDING tx_8g_pcs_cell: %s", tx_8g_pcs_cell->cname());
    bonding_debug_printf(s_bonding_detail_debug, "HSSI_FPP_BONDING             up: %s", name_of(up));
    bonding_debug_printf(s_bonding_detail_debug, "HSSI_FPP_BONDING           down: %s", name_of(down));
    // A chain is entered at its bottom, the PCS with a neighbour above and none below. A PCS with
    // neither is not part of a PCS chain and may still join a PMA group.
    if (up != nullptr && down == nullptr) ok = create_pcs_bonding_group(tx_8g_pcs_cell);
  }
  // A closed ring has no bottom, so the loop above passes it over and it needs a search of its
  // own.
  if (ok) ok = check_pcs_chain_rings();
  // Comes after the PCS groups because it takes only channels whose top cell has no group yet.
  if (ok && cfg_is_on("hssi_pma_bonding_contiguous_placement", true)) ok = create_pma_bonding_groups();
  if (s_bonding_debug) m_bonding_design_info->dump(false);
  return ok;
}

// Each PCS is walked up once: a walk ends at the chain's top or at a PCS an earlier walk passed,
// and a PCS met twice in one walk closes a ring.
bool HSSI_FPP_BONDING::check_pcs_chain_rings() {
  HSSI_FPP_BONDING_SET<FPP_CELL> done;
  for (FPP_CELL* start : m_fpp_design->get_cells(m_tx_8g_pcs_type)) {
    // A PCS with nothing below it is either alone or the bottom of a chain that
    // create_pcs_bonding_group has walked already.
    if (done.count(start) != 0 || channel_below(start) == nullptr) continue;
    HSSI_FPP_BONDING_SET<FPP_CELL> walk;
    for (FPP_CELL* current = start; current != nullptr && done.count(current) == 0; current = channel_above(current)) {
      // In a ring of A, B and C entered at A, the walk takes B and C, comes back to A and fails to
      // insert it. Start and repeated PCS are then both named in the message.
      if (!walk.insert(current).second) {
        hssi_post_pcs_bonding_chain_ring(get_atom_of_cell(start), get_atom_of_cell(current));
        s_bonding_enabled = false;
        return false;
      }
    }
    // Merged only after the whole walk. Marking members as done during the walk would end the loop
    // at the repeated PCS and hide the ring.
    done.insert(walk.begin(), walk.end());
  }
  return true;
}

// A bonded group that joins a duplex and a transmit-only channel is the user's netlist (a channel
// whose serializer's feedback misses its CDR PLL clusters as transmit-only): both are named.
void HSSI_FPP_BONDING::post_channel_kinds_differ(const FPP_CELL* channel, const FPP_CELL* other) const {
  MSG_POST* msg = hssi_make_msg_bonded_channel_kinds_differ(get_atom_of_cell(channel)->get_string_hpath(), get_atom_of_cell(other)->get_string_hpath());
  msg->post();
  delete msg;
}

// "hssi_advanced_bonding_assert_zero_span" demands that every bonded group keep to one six-pack;
// a group whose master CGB no feedback compensation PLL clocks may take any six-packs of a strip,
// so the option is refused naming that master CGB.
void HSSI_FPP_BONDING::refuse_span(const FPP_CELL* mcgb) const {
  cfg_refuse_value("hssi_advanced_bonding_assert_zero_span",
                   "the bonded channels of master CGB " + get_atom_of_cell(mcgb)->get_string_hpath() +
                       " are not clocked by a feedback compensation PLL, so they may take several six-packs of a strip");
}

bool HSSI_FPP_BONDING::create_pcs_bonding_group(FPP_CELL* bottom) {
  // Builds one group in two passes. The first climbs the chain and collects the channel cells and
  // their top cells, bottom first. The second goes through the channels and cuts them into
  // sections wherever the master CGB changes. A netlist error ends the function with false at
  // once; the new group already belongs to the design info, which frees it later.
  HSSI_FPP_BONDING_GROUP* group = m_bonding_design_info->get_new_hssi_fpp_bonding_group();
  bonding_debug_printf(s_bonding_detail_debug, "HSSI_FPP_BONDING get_new_hssi_fpp_bonding_group group:%d", group->m_group_id);
  const bool is_duplex = is_in_duplex_channel(bottom);
  int mcgb_count = 0;
  // The bottom channel sets the measure for the chain: its master CGB gives the span, and its own
  // cluster tells whether the channels are duplex. The other channels are compared with both.
  FPP_CELL* first_mcgb = detect_cpluse_mcgb_cell(bottom, &mcgb_count);
  if (first_mcgb == nullptr) {
    post_user_error(hssi_make_msg_hssi_no_master_cgb_for_pcs_bonding_channels(mcgb_count, bottom->name()), true);
    return false;
  }
  const int span = get_span_requirement(first_mcgb);
  if (!group->set_span_requirement(span, is_duplex)) refuse_span(first_mcgb);
  bonding_debug_printf(s_bonding_detail_debug, "HSSI_FPP_BONDING  span_requirement:%d", span);
  bonding_debug_printf(s_bonding_detail_debug, "HSSI_FPP_BONDING         is_duplex:%s", tf(is_duplex));

  // Up the chain from the bottom. A chain that comes back to a channel it passed is the user's
  // netlist: both are named and the design refused instead of walking for ever.
  std::vector<FPP_CELL*> tx_channel_cells;
  std::vector<FPP_CELL*> tx_top_cells;
  HSSI_FPP_BONDING_SET<FPP_CELL> visited;
  int k = 0;
  for (FPP_CELL* current = bottom; current != nullptr; current = channel_above(current)) {
    if (!visited.insert(current).second) {
      hssi_post_pcs_bonding_chain_ring(get_atom_of_cell(bottom), get_atom_of_cell(current));
      s_bonding_enabled = false;
      return false;
    }
    if (is_duplex != is_in_duplex_channel(current)) {
      post_channel_kinds_differ(current, bottom);
      s_bonding_enabled = false;
      return false;
    }
    FPP_CELL* tx_channel_cell = current->ancestor(s_tx_channel_cluster);
    HSSI_ASSERT(tx_channel_cell != NULL);
    // A duplex channel's top cell is its duplex cell; a transmit-only channel's its own top cell.
    FPP_CELL* top_cell = is_duplex ? current->ancestor(s_duplex_channel_cluster) : current->top_ancestor();
    HSSI_ASSERT(top_cell != NULL);
    // Two chains that lead into one channel (the user's netlist moved a chain link) would put it
    // in two groups: the channel and the later chain's bottom are named.
    if (m_module != nullptr && m_module->get_design_element_group(top_cell) != nullptr) {
      MSG_POST* msg = hssi_make_msg_pcs_bonding_chains_join(get_atom_of_cell(current)->get_string_hpath(), get_atom_of_cell(bottom)->get_string_hpath());
      msg->post();
      delete msg;
      s_bonding_enabled = false;
      return false;
    }
    bonding_debug_printf(s_bonding_detail_debug, "[%d]  current_tx_channel_cell: %s", k, tx_channel_cell->cname());
    bonding_debug_printf(s_bonding_detail_debug, "          current_tx_top_cell: %s", top_cell->cname());
    // Lets create_pma_bonding_groups recognise this channel as taken, and lets next_cell_to_place
    // recognise the cell as part of a group.
    m_bonding_design_info->add_cell_to_group(top_cell, group);
    tx_channel_cells.push_back(tx_channel_cell);
    tx_top_cells.push_back(top_cell);
    ++k;
  }

  std::vector<FPP_CELL*> mcgb_and_pll_top_cells;
  HSSI_FPP_BONDING_SET<FPP_CELL> group_mcgbs;
  bool different_types = false;
  HSSI_FPP_BONDING_GROUP_SECTION* section = nullptr;
  std::vector<FPP_CELL*> section_plls_taken;
  for (std::size_t index = 0; index < tx_channel_cells.size(); ++index) {
    FPP_CELL* tx_8g_pcs_cell = tx_channel_cells[index]->descendant(m_tx_8g_pcs_type);
    HSSI_ASSERT(tx_8g_pcs_cell != NULL);
    int count = 0;
    FPP_CELL* mcgb = detect_cpluse_mcgb_cell(tx_8g_pcs_cell, &count);
    if (mcgb == nullptr) {
      post_user_error(hssi_make_msg_hssi_no_master_cgb_for_pcs_bonding_channels(count, tx_8g_pcs_cell->name()), true);
      return false;
    }
    group_mcgbs.insert(mcgb);
    std::vector<FPP_CELL*> plls;
    find_mcgb_plls(mcgb, plls);
    FPP_CELL* pll = nullptr;
    // A single match is clear. Otherwise the protocol mode decides: with values 2 to 5 several
    // PLLs are accepted and the first is stored, or null if there is none. With another value, or
    // with -1 because the mode could not be read, the user gets an error.
    if (plls.size() == 1) {
      pll = plls[0];
    } else {
      int prot_mode = -1;
      CDB_ATOM_NODE* mcgb_atom = get_atom_of_cell(mcgb);
      if (mcgb_atom != nullptr) cga_current_interface()->get_enum_data(mcgb_atom, static_cast<CGA_ENUM_DATA_ENUM>(k_mcgb_prot_mode), &prot_mode);
      if (prot_mode >= 2 && prot_mode <= 5) {
        pll = plls.empty() ? nullptr : plls[0];
      } else {
        post_user_error(hssi_make_msg_hssi_multi_pll_of_master_cgb_for_pcs_bonding_channels(mcgb->name()), true);
        return false;
      }
    }
    // A chain may not mix master CGBs with span 0 and span 209. The difference is only noted here
    // and reported at the end of this pass of the loop.
    if (get_span_requirement(mcgb) != span) different_types = true;
    // A section is a run of neighbouring channels with one master CGB. Channels clocked by A, A,
    // B, A give three sections with start indexes 0, 2 and 3 and sizes 2, 1 and 1.
    if (section == nullptr || (section->m_size > 0 && section->m_mcgb_cell != mcgb)) {
      section = group->add_section();
      section_plls_taken.clear();
    }
    // Only the first channel of a section records its master CGB, PLL and start; later ones just
    // raise the size. Start and size together address the section's channels in the group's list.
    if (section->m_size == 0) {
      section->m_mcgb_cell = mcgb;
      section->m_pll_cell = pll;
      section->m_start_index = static_cast<int>(index);
      FPP_CELL* mcgb_top = mcgb->top_ancestor();
      mcgb_and_pll_top_cells.push_back(mcgb_top);
      m_bonding_design_info->add_cell_to_group(mcgb, group);
      bonding_debug_printf(s_bonding_detail_debug, "HSSI_FPP_BONDING add_ordered_top_cells mcgb_cell:%s", mcgb->cname());
      // Puts all PLLs of the master CGB on the placement list, not just the one stored in the
      // section. A PLL inside the master CGB's own top cell is covered by it already. The list of
      // PLLs taken spans one section, so a PLL that serves two sections is added for each.
      for (FPP_CELL* pll_cell : plls) {
        FPP_CELL* pll_top = pll_cell->top_ancestor();
        if (pll_top == mcgb_top || std::find(section_plls_taken.begin(), section_plls_taken.end(), pll_top) != section_plls_taken.end()) continue;
        section_plls_taken.push_back(pll_top);
        mcgb_and_pll_top_cells.push_back(pll_top);
        m_bonding_design_info->add_cell_to_group(pll_top, group);
        bonding_debug_printf(s_bonding_detail_debug, "HSSI_FPP_BONDING add_ordered_top_cells pll_cell:%s", pll_cell->cname());
      }
    }
    ++section->m_size;
    // Feedback holds a section to one six-pack, so its seventh channel is refused. The limit
    // applies to a section, not to the whole chain.
    if (span == k_span_one_tile && section->m_size > 6) {
      post_user_error(hssi_make_msg_hssi_pll_feedback_pcs_bonding_channels_exceed_tile_size(section->m_size, tx_8g_pcs_cell->name()), true);
      return false;
    }
    if (different_types) {
      MSG_POST* msg = hssi_make_msg_hssi_pcs_bonding_channels_has_different_master_cgb_types();
      // The set holds each master CGB met so far once, so the message names none twice.
      for (FPP_CELL* m : group_mcgbs) {
        CDB_ATOM_NODE* atom = get_atom_of_cell(m);
        msg->add_msg(hssi_make_msg_hssi_instance_name(atom != nullptr ? atom->get_string_hpath() : m->name()));
      }
      // Posted without clearing s_bonding_enabled; the false answer is what stops create_design.
      post_user_error(msg, false);
      return false;
    }
  }

  group->add_ordered_top_cells(tx_top_cells);
  group->add_ordered_top_cells(mcgb_and_pll_top_cells);
  bonding_debug_printf(s_bonding_debug, "HSSI_FPP_BONDING add_ordered_top_cells tx_top_cells size: %d", static_cast<int>(tx_top_cells.size()));
  bonding_debug_printf(s_bonding_debug, "HSSI_FPP_BONDING add_ordered_top_cells mcgb_and_pll_top_cells size: %d",
                       static_cast<int>(mcgb_and_pll_top_cells.size()));
  // Records the top cells as one unit in the module. The test for joining chains above looks these
  // entries up when a later chain is walked.
  m_module->register_design_element_group(HSSI_DESIGN_ELEMENT_GROUP(tx_top_cells.begin(), tx_top_cells.end()));
  group->set_tx_channel_cells(tx_channel_cells);
  HSSI_ASSERT(tx_channel_cells.size() > 1);
  HSSI_ASSERT(tx_top_cells.size() == tx_channel_cells.size());
  return true;
}

bool HSSI_FPP_BONDING::create_pma_bonding_groups() {
  // Gathers the remaining channels by the master CGB that clocks them and builds a group with a
  // single section for each master CGB that has two or more. An error clears ok but the loop goes
  // on, so the findings for all master CGBs come out in one run.
  bool ok = true;
  HSSI_FPP_BONDING_MAP<FPP_CELL, HSSI_FPP_BONDING_SET<FPP_CELL>> cells_of_mcgb;
  for (FPP_CELL* tx_8g_pcs_cell : m_fpp_design->get_cells(m_tx_8g_pcs_type)) {
    // A channel of a PCS chain has its group already and must not get a second one.
    if (m_bonding_design_info->has_group(tx_8g_pcs_cell->top_ancestor())) continue;
    FPP_CELL* mcgb = detect_cpluse_mcgb_cell(tx_8g_pcs_cell);
    if (mcgb == nullptr) continue;
    hssi_debug_printf("HSSI_FPP_BONDING PMA_BONDING tx_8g_pcs_cell: %s", tx_8g_pcs_cell->cname());
    hssi_debug_printf("HSSI_FPP_BONDING PMA_BONDING      mcgb_cell: %s", mcgb->cname());
    cells_of_mcgb[mcgb].insert(tx_8g_pcs_cell);
  }
  for (const auto& [mcgb, cells] : cells_of_mcgb) {
    // A single channel has no partner to be bonded with.
    if (cells.size() <= 1) continue;
    HSSI_FPP_BONDING_GROUP* group = m_bonding_design_info->get_new_hssi_fpp_bonding_group();
    // Keeps the deskew step away from this group, since update_tx_dskew_in_design passes over
    // groups with this flag off.
    group->m_is_pcs_bonding = false;
    HSSI_FPP_BONDING_GROUP_SECTION* section = group->add_section();
    hssi_debug_printf("HSSI_FPP_BONDING get_new_hssi_fpp_bonding_group group:%d", group->m_group_id);
    std::vector<FPP_CELL*> plls;
    find_mcgb_plls(mcgb, plls);
    // The protocol mode is not asked here as it is for PCS chains: any number of matches but one
    // is an error. The group is still filled in, so that a mix of channel kinds is found in the
    // same run.
    if (plls.size() == 1) {
      section->m_pll_cell = plls[0];
    } else {
      post_user_error(hssi_make_msg_hssi_multi_pll_of_master_cgb_for_pcs_bonding_channels(mcgb->name()), true);
      ok = false;
    }
    section->m_mcgb_cell = mcgb;
    section->m_start_index = 0;
    HSSI_ASSERT(section->m_size == 0);
    std::vector<FPP_CELL*> mcgb_and_pll_top_cells;
    FPP_CELL* mcgb_top = mcgb->top_ancestor();
    mcgb_and_pll_top_cells.push_back(mcgb_top);
    m_bonding_design_info->add_cell_to_group(mcgb, group);
    for (FPP_CELL* pll_cell : plls) {
      FPP_CELL* pll_top = pll_cell->top_ancestor();
      // The group has one section, so the placement list itself can serve to drop repeated PLLs.
      if (pll_top == mcgb_top || std::find(mcgb_and_pll_top_cells.begin(), mcgb_and_pll_top_cells.end(), pll_top) != mcgb_and_pll_top_cells.end()) continue;
      mcgb_and_pll_top_cells.push_back(pll_top);
      m_bonding_design_info->add_cell_to_group(pll_top, group);
      hssi_debug_printf("HSSI_FPP_BONDING add_ordered_top_cells pll_cell:%s", pll_cell->cname());
    }
    std::vector<FPP_CELL*> tx_channel_cells;
    std::vector<FPP_CELL*> tx_top_cells;
    bool is_duplex = false;
    int k = 0;
    FPP_CELL* first = nullptr;
    bool kinds_differ = false;
    // The channels come in the order of the set, not along a netlist chain, so the up and down
    // maps of a PMA group follow that order.
    for (FPP_CELL* current : cells) {
      // The first channel fixes the kind, and a later one of the other kind is named together with
      // it.
      if (k == 0) {
        is_duplex = is_in_duplex_channel(current);
        first = current;
      } else if (is_duplex != is_in_duplex_channel(current)) {
        post_channel_kinds_differ(current, first);
        kinds_differ = true;
        break;
      }
      FPP_CELL* tx_channel_cell = current->ancestor(s_tx_channel_cluster);
      HSSI_ASSERT(tx_channel_cell != NULL);
      FPP_CELL* top_cell = current->top_ancestor();
      hssi_debug_printf("[%d]  current_tx_channel_cell: %s", k, tx_channel_cell->cname());
      hssi_debug_printf("          current_tx_top_cell: %s", top_cell->cname());
      m_bonding_design_info->add_cell_to_group(top_cell, group);
      tx_channel_cells.push_back(tx_channel_cell);
      tx_top_cells.push_back(top_cell);
      ++section->m_size;
      ++k;
    }
    // A mixed group is given up before its span and cell lists are set. ok turns false, and the
    // loop goes on with the next master CGB.
    if (kinds_differ) {
      ok = false;
      continue;
    }
    if (!group->set_span_requirement(get_span_requirement(mcgb), is_duplex)) refuse_span(mcgb);
    group->add_ordered_top_cells(tx_top_cells);
    group->add_ordered_top_cells(mcgb_and_pll_top_cells);
    bonding_debug_printf(s_bonding_debug, "HSSI_FPP_BONDING add_ordered_top_cells tx_top_cells size: %d", static_cast<int>(tx_top_cells.size()));
    bonding_debug_printf(s_bonding_debug, "HSSI_FPP_BONDING add_ordered_top_cells mcgb_and_pll_top_cells size: %d",
                         static_cast<int>(mcgb_and_pll_top_cells.size()));
    group->set_tx_channel_cells(tx_channel_cells);
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Placer hooks

FPP_CELL* HSSI_FPP_BONDING::next_cell_to_place(FPP_CELL* sample, const std::vector<FPP_CELL*>& suggested) {
  if (!s_bonding_enabled) return nullptr;
  if (s_bonding_debug) {
    hssi_debug_printf("next_cell_to_place sample cell: %s ", name_of(sample));
    for (std::size_t i = 0; i < suggested.size(); ++i) hssi_debug_printf(" suggested_replacements[%d] : %s", static_cast<int>(i), name_of(suggested[i]));
  }
  FPP_CELL* suggested_cell = nullptr;
  // The sample only has to belong to some group. The suggestion then comes from the group that
  // choose_group prefers, which may be a different one. Null stands for no suggestion.
  if (m_bonding_design_info != nullptr && m_bonding_design_info->has_group(sample)) {
    if (HSSI_FPP_BONDING_GROUP* group = m_bonding_design_info->choose_group()) suggested_cell = group->get_suggested_cell();
  }
  if (s_bonding_debug) {
    hssi_debug_printf("next_cell_to_place sample cell: %s ", name_of(sample));
    hssi_debug_printf("                suggested_cell: %s ", name_of(suggested_cell));
  }
  return suggested_cell;
}

bool HSSI_FPP_BONDING::sort_locations(FPP_CELL* sample, std::vector<FPP_LOCATION*>& candidates) {
  // The candidates keep their order and number; with debugging on they are printed.
  if (s_bonding_enabled && s_bonding_debug) {
    hssi_debug_printf("sort_locations sample cell: %s ", name_of(sample));
    hssi_debug_printf("sort_locations  locations size: %d", static_cast<int>(candidates.size()));
    for (std::size_t i = 0; i < candidates.size(); ++i) hssi_debug_printf("  pre locations[%d]: %s]", static_cast<int>(i), name_of(candidates[i]));
    if (candidates.empty()) hssi_debug_printf("sort_locations  fpp get no locations!!");
  }
  return true;
}

bool HSSI_FPP_BONDING::move(FPP_CELL* cell, FPP_LOCATION* from, FPP_LOCATION* to) {
  if (!s_bonding_enabled) return true;
  if (s_bonding_detail_debug) {
    hssi_debug_printf("move     cell: %s", name_of(cell));
    hssi_debug_printf("move from loc: %s", name_of(from));
    hssi_debug_printf("move   to loc: %s", name_of(to));
  }
  HSSI_FPP_BONDING_DESIGN_INFO* info = m_bonding_design_info;
  if (info != nullptr && !info->m_move_tracking_off) {
    // Keeps track of one open move. The exact reverse, the same cell with its two locations
    // exchanged, closes it, and any other move ends the tracking for this design info. A cell
    // moved from A to B and back to A leaves nothing open; moved from A to B and then from B to C
    // it sets m_move_tracking_off. The move itself is accepted in each case.
    if (info->m_last_move_cell == nullptr) {
      info->m_last_move_cell = cell;
      info->m_last_move_from = from;
      info->m_last_move_to = to;
    } else if (info->m_last_move_cell == cell && info->m_last_move_to == from && info->m_last_move_from == to) {
      info->m_last_move_cell = nullptr;
      info->m_last_move_from = nullptr;
      info->m_last_move_to = nullptr;
    } else {
      info->m_move_tracking_off = true;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// After placement

bool HSSI_FPP_BONDING::post_process_legal_placement() {
  update_tx_dskew_in_design();
  if (cfg_is_on("hssi_check_xn_datarate_legality", true) && m_bonding_design_info != nullptr) {
    // The returned value is not passed on: the findings are posted as warnings, and the legal
    // placement stands.
    if (HSSI_ERROR_MESSAGE* floorplanner = HSSI_ERROR_MESSAGE::get_singleton()) floorplanner->get_fplan()->check_xn_bonding();
    hssi_debug_printf("hssi_check_datarate_legality done.");
  }
  return hssi_check_lpclk_usage_for_pcs_bonding();
}

// Turns the gap to the slowest channel into steps of 140, rounded to the nearest, counted from 1
// and capped at 14. The slowest channel has gap 0 and gets 70 / 140 + 1 = 1. A gap of 200 gives
// 270 / 140 + 1 = 2, and from a gap of 1750 on the result is 14. max_delay has to be the largest
// delay of the group, so that no gap is negative.
int HSSI_FPP_BONDING::deskew_setting(int max_delay, int delay) { return std::min((max_delay - delay + 70) / 140 + 1, 14); }

void HSSI_FPP_BONDING::update_tx_dskew_in_design() {
  if (!cfg_is_on("hssi_pcs_bonding_dskew_support", true) || m_bonding_design_info == nullptr) return;
  hssi_debug_printf("update_tx_dskew_in_design start ...");
  for (HSSI_FPP_BONDING_GROUP* group : m_bonding_design_info->m_ordered_boning_group_vec) {
    if (!group->m_is_pcs_bonding) continue;
    int max_delay = 0;
    HSSI_FPP_BONDING_MAP<FPP_CELL, int> delays;
    // Two loops are needed, since a setting is measured against the group's largest delay and that
    // is known only after the last section. Going by section pairs each channel with the master
    // CGB that clocks it.
    for (const HSSI_FPP_BONDING_GROUP_SECTION* section : group->m_sections) {
      FPP_LOCATION* mcgb_loc = section->m_mcgb_cell->location();
      for (int k = 0; k < section->m_size; ++k) {
        // The sections are runs of the group's channel list, so start index plus k is the
        // channel's place in that list.
        FPP_CELL* channel = group->m_tx_channel_cells[static_cast<std::size_t>(section->m_start_index + k)];
        const int delay = get_mcgb_to_channel_delay(mcgb_loc, channel->location());
        delays[channel] = delay;
        max_delay = std::max(max_delay, delay);
      }
    }
    for (std::size_t i = 0; i < group->m_num_of_channels; ++i) {
      FPP_CELL* channel = group->m_tx_channel_cells[i];
      set_clk_divtx_deskew(deskew_setting(max_delay, delays[channel]), channel);
    }
  }
  hssi_debug_printf("update_tx_dskew_in_design done.");
}

int HSSI_FPP_BONDING::get_mcgb_to_channel_delay(FPP_LOCATION* mcgb_loc, FPP_LOCATION* channel_loc) const {
  HSSI_FPP_BONDING_LOCATION_INDEX mcgb_bonding_loc_index;
  HSSI_FPP_BONDING_LOCATION_INDEX tx_ch_bonding_loc_index;
  const bool found_mcgb_index = m_bonding_device_info != nullptr && m_bonding_device_info->find_loc_index(mcgb_loc, &mcgb_bonding_loc_index);
  const bool found_tx_ch_index = m_bonding_device_info != nullptr && m_bonding_device_info->find_loc_index(channel_loc, &tx_ch_bonding_loc_index);
  // Both sites must have been indexed by walk_strips. The formula below counts tiles along one
  // strip, so both must also lie on the same strip.
  HSSI_ASSERT(found_mcgb_index && found_tx_ch_index);
  HSSI_ASSERT(mcgb_bonding_loc_index.strip_index == tx_ch_bonding_loc_index.strip_index);
  const int tm = mcgb_bonding_loc_index.tile_index;
  const int pm = mcgb_bonding_loc_index.position_in_tile;
  const int tc = tx_ch_bonding_loc_index.tile_index;
  const int pc = tx_ch_bonding_loc_index.position_in_tile;
  const int d = std::abs(tm - tc);
  // In one tile the delay is 0 within the master CGB's own half and 30 to the other half. For
  // position 4, channels 3 to 5 give (5 - pc) / 3 = 0 and channels 0 to 2 give 1. For position 1,
  // pc / 3 does the opposite.
  if (d == 0) return pm == 4 ? 30 * ((5 - pc) / 3) : 30 * (pc / 3);
  // The channel lies in a higher tile: 100 per tile less 60, 30 more from the lower master CGB,
  // and 0, 30 or 60 by the channel's pair within its tile. One tile up from position 4 to channel
  // 3 gives 100 - 60 + 0 + 30 = 70.
  if (tm < tc) return 100 * d - 60 + 30 * ((5 - pm) / 3) + 30 * (pc / 2);
  // The mirror image for a lower tile: now the upper master CGB costs the extra 30 and the topmost
  // channels cost least. Two tiles down from position 1 to channel 0 gives 200 - 60 + 0 + 60 =
  // 200.
  return 100 * d - 60 + 30 * (pm / 3) + 30 * ((5 - pc) / 2);
}

void HSSI_FPP_BONDING::set_clk_divtx_deskew(int setting, FPP_CELL* tx_channel_cell) {
  // The parameter belongs to the channel's serializer atom, so a channel without a serializer
  // fails the assertion below.
  FPP_CELL* ser_cell = tx_channel_cell->descendant(element_symbol(k_tx_ser));
  CDB_ATOM_NODE* tx_ser_atom = ser_cell != nullptr ? get_atom_of_cell(ser_cell) : nullptr;
  HSSI_ASSERT(tx_ser_atom != NULL);
  const CGA_ENUM_DATA_ENUM parameter = static_cast<CGA_ENUM_DATA_ENUM>(k_clk_divtx_deskew);
  // Stays -1 if the parameter cannot be read. That matches no setting from 1 to 14, so the new
  // value is written in that case.
  int current = -1;
  cga_current_interface()->get_enum_data(tx_ser_atom, parameter, &current);
  // Leaves the atom alone if the setting is there already or if the netlist does not allow a
  // change; neither case is reported.
  if (current == setting || !tx_ser_atom->is_modifiable()) return;
  cga_current_interface()->set_enum_data(tx_ser_atom, parameter, setting);
  hssi_debug_printf("%s set clk_divtx_deskew setting as %d", tx_channel_cell->cname(), setting);
}

bool HSSI_FPP_BONDING::hssi_check_lpclk_usage_for_pcs_bonding() {
  // Looks at where the sources of two clock inputs were placed, for the channels of both PCS and
  // PMA groups, and names the sources that break the rule in test_source. The findings are only
  // posted; the answer is true in any case.
  if (!cfg_is_on("hssi_rw_check_lpclk_for_pcs_bonding", true) || m_bonding_design_info == nullptr) return true;
  hssi_debug_printf("hssi_check_lpclk_usage_for_cps_bonding start ...");
  const FPP_SYMBOL not_large_pclk = FPP_SYMBOL::use("NOT_LARGE_PCLK");
  const FPP_SYMBOL clkmux_group = FPP_SYMBOL::use("CLKMUX_GROUP");
  const FPP_SYMBOL tx_pld_if_type = element_symbol(k_tx_pld_pcs_if);
  const FPP_SYMBOL rx_pcs_type = element_symbol(k_rx_8g_pcs);
  const FPP_SYMBOL rx_pld_if_type = element_symbol(k_rx_pld_pcs_if);
  std::vector<FPP_CELL*> violating_sources;
  auto test_source = [&](FPP_CELL* cell, int iport) {
    const std::vector<FPP_LINK*> links = cell->get_links(iport_symbol(iport));
    if (links.empty()) return;
    // The source of the first link is taken as the driver of the input.
    FPP_CELL* source = links.front()->source_cell();
    const FPP_LOCATION* location = source->location();
    // A finding needs a placed source on a CLKMUX_GROUP site that lacks the NOT_LARGE_PCLK
    // resource. An unplaced source or another kind of site passes.
    if (location == nullptr || location->type() != clkmux_group || location->has_resource(not_large_pclk)) return;
    if (std::find(violating_sources.begin(), violating_sources.end(), source) == violating_sources.end()) violating_sources.push_back(source);
  };
  for (HSSI_FPP_BONDING_GROUP* group : m_bonding_design_info->m_ordered_boning_group_vec) {
    for (std::size_t i = 0; i < group->m_num_of_channels; ++i) {
      FPP_CELL* channel = group->m_tx_channel_cells[i];
      std::vector<FPP_CELL*> child_cells;
      channel->get_descendants(tx_pld_if_type, child_cells);
      // A channel written without its PLD-PCS interface (or with one that its PCS does not take
      // in) has no FIFO clock to judge.
      HSSI_ASSERT(child_cells.size() <= 1);
      if (child_cells.size() == 1) test_source(child_cells[0], 2578);
      // The receive side is reached through the channel's parent cluster. A channel without a
      // parent has no receive side to judge.
      FPP_CELL* parent = channel->parent();
      if (parent == nullptr) continue;
      std::vector<FPP_CELL*> rx_pcs_cells;
      parent->get_descendants(rx_pcs_type, rx_pcs_cells);
      // The receive clock is judged only if the first receive PCS has a link at port 8009 or 8010.
      if (rx_pcs_cells.empty() || (!rx_pcs_cells[0]->has_link(iport_symbol(8009)) && !rx_pcs_cells[0]->has_link(iport_symbol(8010)))) continue;
      child_cells.clear();
      parent->get_descendants(rx_pld_if_type, child_cells);
      HSSI_ASSERT(child_cells.size() <= 1);
      if (child_cells.size() == 1) test_source(child_cells[0], 1456);
    }
  }
  hssi_debug_printf("hssi_check_lpclk_usage_for_pcs_bonding done.");
  // Posted after all groups have been searched, because one source can clock many channels and is
  // to be named once.
  for (FPP_CELL* source : violating_sources) {
    MSG_POST* msg = hssi_make_msg_hssi_pcs_bond_no_lpclk(source->name());
    msg->post();
    delete msg;
  }
  return true;
}
