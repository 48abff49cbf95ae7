/*
 * Finds, for each transceiver tile and each xN supply, a voltage that all tiles under the span of
 * one xN clock source can share. Voltage sets are bit masks over a supply's sorted valid voltages,
 * held in vectors that run parallel to m_supplies. The steps must run in the order build_tiles,
 * build_groups, propagate, choose: groups refer to tiles by index, propagate narrows the tiles'
 * masks through the groups, and choose reads the narrowed masks. choose writes the results to the
 * chip database entry, and when some tile has nothing left it has report explain the conflict.
 */
#include "periph/hssi/hssi_fpp_power_supply_xn.h"

#include <algorithm>
#include <string>

#include "host/device/dev_power.h"
#include "host/device/dygr_place_info.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_fpp_power_supply.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_rw_fpp_module.h"

#define HSSI_SOURCE "periph/hssi/hssi_fpp_power_supply_xn"

HSSI_POWER_SUPPLY_XN_SOLVER::HSSI_POWER_SUPPLY_XN_SOLVER(HSSI_FPP_POWER_SUPPLY* feature) : m_feature(feature) {}

// m_tiles and m_groups own their objects; m_tile_map holds second pointers to the same tiles, so
// nothing may be deleted through it.
HSSI_POWER_SUPPLY_XN_SOLVER::~HSSI_POWER_SUPPLY_XN_SOLVER() {
  for (HSSI_POWER_SUPPLY_XN_SOLVER_TILE*& tile : m_tiles) hssi_delete(tile);
  for (HSSI_POWER_SUPPLY_XN_SOLVER_GROUP*& group : m_groups) hssi_delete(group);
}

// Bit positions come from the ascending list that build_tiles stored, so the lowest bit set is the
// lowest voltage. With valid voltages 900, 1000 and 1100, the input {900, 1100} sets bits 0 and 2
// and gives 5. An empty input gives 0, which means that no voltage is possible, unlike -1. A
// voltage outside the valid list trips the assertion.
int HSSI_POWER_SUPPLY_XN_SOLVER::make_mask(DEV_POWER_SUPPLY_ENUM supply, const std::vector<int>& voltages) const {
  const auto iter = m_power_supply_to_valid_voltages_map.find(supply);
  HSSI_ASSERT(iter != m_power_supply_to_valid_voltages_map.end());
  const std::vector<int>& sorted_valid_voltages = iter->second;
  HSSI_ASSERT(voltages.size() <= sorted_valid_voltages.size());
  int mask = 0;
  for (int v : voltages) {
    const auto find_result = std::find(sorted_valid_voltages.begin(), sorted_valid_voltages.end(), v);
    HSSI_ASSERT(find_result != sorted_valid_voltages.end());
    mask |= 1 << (find_result - sorted_valid_voltages.begin());
  }
  return mask;
}

void HSSI_POWER_SUPPLY_XN_SOLVER::build_tiles() {
  for (int supply : m_feature->m_device_data->get_xn_power_supplies()) {
    const auto s = static_cast<DEV_POWER_SUPPLY_ENUM>(supply);
    std::vector<int> sorted_valid_voltages = DEV_VOLTAGE_INFO::get_valid_voltages_of_power_supply(m_feature->m_device_info->get_part_info(), s);
    // The order matters twice: it fixes the bit numbering of each mask, and it lets choose take
    // the front of a selection as the lowest voltage.
    std::sort(sorted_valid_voltages.begin(), sorted_valid_voltages.end());
    // Fewer than 15 voltages keep each real mask a small non-negative int, so a mask can never be
    // mistaken for the marker -1.
    HSSI_ASSERT(sorted_valid_voltages.size() < 15);
    m_power_supply_to_valid_voltages_map[s] = sorted_valid_voltages;
  }
  // The index of a supply follows the key order of the map, which may differ from the order in
  // which the device data lists the supplies.
  m_supplies.clear();
  for (const auto& [supply, voltages] : m_power_supply_to_valid_voltages_map) m_supplies.push_back(supply);
  for (const auto& [strip, tile_gids] : m_feature->strip_tiles()) {
    for (int gid : tile_gids) {
      // The reference is to the map slot, so a gid met for the first time reads as null and is
      // filled in place, while a repeated gid keeps its tile and index.
      HSSI_POWER_SUPPLY_XN_SOLVER_TILE*& tile = m_tile_map[gid];
      if (tile == nullptr) {
        tile = hssi_new<HSSI_POWER_SUPPLY_XN_SOLVER_TILE>(HSSI_SOURCE);
        tile->solver = this;
        // The index is the tile's position in m_tiles, which follows the strips and then the tile
        // order within each strip. Spans are ranges of these indices, so this order decides which
        // tiles lie between two ends.
        tile->index = static_cast<int>(m_tiles.size());
        tile->gid = gid;
        tile->allowed_masks.assign(m_supplies.size(), -1);
        tile->solved_masks.assign(m_supplies.size(), -1);
        m_tiles.push_back(tile);
      }
      for (std::size_t i = 0; i < m_supplies.size(); ++i) {
        const int region = m_feature->block_root_region(gid, m_supplies[i]);
        // Region 0 leaves the mask at -1, which admits everything. For -1 (no named tile) the call
        // is still made, and region_voltages then falls back to all valid voltages.
        if (region != 0) tile->allowed_masks[i] = make_mask(m_supplies[i], m_feature->region_voltages(m_supplies[i], region));
      }
    }
  }
}

// Gives null for a tile that strip_tiles did not list, so callers have to check the result.
HSSI_POWER_SUPPLY_XN_SOLVER_TILE* HSSI_POWER_SUPPLY_XN_SOLVER::tile_of(int tile_gid) const {
  const auto it = m_tile_map.find(tile_gid);
  return it != m_tile_map.end() ? it->second : nullptr;
}

// Climbs from the block to its enclosing transceiver tile and then to the solver's entry for it.
// The three texts let each failed step be reported as the caller's own condition.
HSSI_POWER_SUPPLY_XN_SOLVER_TILE* HSSI_POWER_SUPPLY_XN_SOLVER::tile_of_block(int block_gid, const char* no_block, const char* no_tile,
                                                                           const char* unknown) const {
  if (block_gid == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error(no_block, HSSI_SOURCE, __LINE__);
  const int tile_gid = m_feature->m_device_info->get_block_hierarchy_info()->find_parent(block_gid, m_feature->m_device_data->get_transceiver_tile_element());
  if (tile_gid == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error(no_tile, HSSI_SOURCE, __LINE__);
  HSSI_POWER_SUPPLY_XN_SOLVER_TILE* tile = tile_of(tile_gid);
  if (tile == nullptr) hssi_internal_error(unknown, HSSI_SOURCE, __LINE__);
  return tile;
}

void HSSI_POWER_SUPPLY_XN_SOLVER::build_groups() {
  const HINF_DEVICE_DATA::XN_DESTINATION_TABLE& table = m_feature->m_device_data->get_xn_destination_table();
  // Without a destination element there are no groups, and each tile then keeps just the voltages
  // its own power net admits.
  if (table.element == DEV_ELEMENT_INVALID) return;
  // Shared by the walks over all cells and ports, so that a source feeding many destinations ends
  // up with one group whose span covers them all.
  std::map<int, HSSI_POWER_SUPPLY_XN_SOLVER_GROUP*> made;  // by source atom id
  const FPP_SYMBOL type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(table.element);
  for (FPP_CELL* cell : m_feature->m_fpp_design->get_cells(type)) {
    CDB_ATOM_NODE* atom = m_feature->get_atom_of_cell(cell);
    if (cell->location() == nullptr || atom == nullptr) continue;
    for (const std::vector<DB_INPUT_PORT_TYPE>& row : table.rows) {
      for (DB_INPUT_PORT_TYPE port : row) walk_xn_inputs(atom, cell->location()->gid(), port, made);
    }
  }
}

// Follows each connected bit of the port back to its driving atom and stretches that atom's group
// to include the destination's tile.
void HSSI_POWER_SUPPLY_XN_SOLVER::walk_xn_inputs(CDB_ATOM_NODE* destination, int destination_gid, DB_INPUT_PORT_TYPE port,
                                                 std::map<int, HSSI_POWER_SUPPLY_XN_SOLVER_GROUP*>& made) {
  const WYS_PORT_MAP_ENTRY port_map_value = WYS_INFO::get_input_port_map_value(destination->get_atom_type(), port, 1);
  // An atom of another family's type placed on the element (a KOLVANEV TX CGB on an RW part) may
  // lack the port: it takes no xN clock there.
  if (port_map_value.size <= 0) return;
  for (int index = 0; index < port_map_value.size; ++index) {
    const CDB_ATOM_ITERM* term = destination->get_input_term_by_type(port, static_cast<uint16_t>(index));
    const CDB_ATOM_OTERM* source = term != nullptr ? term->get_source(CDB_TRAVERSE) : nullptr;
    if (source == nullptr) continue;
    CDB_ATOM_NODE* source_atom = source->get_my_node();
    const FPP_CELL* src_cell = m_feature->m_fpp_design->get_cell_by_payload(source_atom->get_id());
    HSSI_ASSERT(src_cell != NULL);
    // This test comes before the lookup in `made`, because the lookup would insert a null entry
    // for a source that gets no group.
    if (src_cell->location() == nullptr) continue;
    HSSI_POWER_SUPPLY_XN_SOLVER_GROUP*& group = made[static_cast<int>(source_atom->get_id())];
    if (group == nullptr) {
      group = hssi_new<HSSI_POWER_SUPPLY_XN_SOLVER_GROUP>(HSSI_SOURCE);
      group->solver = this;
      group->index = static_cast<int>(m_groups.size());
      group->source = source_atom;
      group->masks.assign(m_supplies.size(), -1);
      m_groups.push_back(group);
      const int src_block_gid = src_cell->location()->gid();
      HSSI_ASSERT(src_block_gid != DEV_ILLEGAL_GLOBAL_ID);
      const int src_tile_gid =
          m_feature->m_device_info->get_block_hierarchy_info()->find_parent(src_block_gid, m_feature->m_device_data->get_transceiver_tile_element());
      // A source inside a transceiver tile starts the span at its own tile and constrains each
      // supply, beginning with all valid voltages. A source outside any such tile keeps its masks
      // at -1: its span is still recorded, but propagate and report pass over it.
      if (src_tile_gid != DEV_ILLEGAL_GLOBAL_ID) {
        const HSSI_POWER_SUPPLY_XN_SOLVER_TILE* src_xn_tile = tile_of(src_tile_gid);
        HSSI_ASSERT(src_xn_tile != NULL);
        group->first_tile = group->last_tile = src_xn_tile->index;
        for (std::size_t i = 0; i < m_supplies.size(); ++i) group->masks[i] = make_mask(m_supplies[i], m_power_supply_to_valid_voltages_map[m_supplies[i]]);
      } else {
        const HSSI_POWER_SUPPLY_XN_SOLVER_TILE* dst_xn_tile =
            tile_of_block(destination_gid, "dst_block_gid != DEV_ILLEGAL_GLOBAL_ID", "dst_tile_gid != DEV_ILLEGAL_GLOBAL_ID", "dst_xn_tile != NULL");
        group->first_tile = group->last_tile = dst_xn_tile->index;
      }
    }
    const HSSI_POWER_SUPPLY_XN_SOLVER_TILE* dst_xn_tile =
        tile_of_block(destination_gid, "dst_block_gid != DEV_ILLEGAL_GLOBAL_ID", "dst_tile_gid != DEV_ILLEGAL_GLOBAL_ID", "dst_xn_tile != NULL");
    // The span only grows. A source in tile 5 with destinations in tiles 3 and 8 goes from 5..5 to
    // 3..5 and then 3..8, and the tiles between the ends count as members even if they hold no
    // destination.
    group->first_tile = std::min(group->first_tile, dst_xn_tile->index);
    group->last_tile = std::max(group->last_tile, dst_xn_tile->index);
  }
}

// Solves each supply on its own by repeated intersection. Take tiles 0 to 2 with masks 011, 110
// and 111, and groups over 0..1 and 1..2. The first pass gives the groups 010 and 110, leaving the
// tiles at 010, 010 and 110; the second brings tile 2 to 010; the third changes nothing. Masks
// only lose bits, so the loop ends, and by then all tiles of a constraining span hold the same
// set.
void HSSI_POWER_SUPPLY_XN_SOLVER::propagate() {
  for (std::size_t s = 0; s < m_supplies.size(); ++s) {
    for (HSSI_POWER_SUPPLY_XN_SOLVER_TILE* tile : m_tiles) tile->solved_masks[s] = tile->allowed_masks[s];
    std::vector<int> working(m_groups.size());
    for (std::size_t g = 0; g < m_groups.size(); ++g) working[g] = m_groups[g]->masks[s];
    for (bool changed = true; changed;) {
      changed = false;
      for (std::size_t g = 0; g < m_groups.size(); ++g) {
        // A constraining group starts from a non-negative mask and intersection keeps it so, which
        // means -1 here still marks only the groups that do not constrain this supply.
        if (working[g] == -1) continue;
        for (int t = m_groups[g]->first_tile; t <= m_groups[g]->last_tile; ++t) working[g] &= m_tiles[t]->solved_masks[s];
      }
      for (std::size_t g = 0; g < m_groups.size(); ++g) {
        if (working[g] == -1) continue;
        for (int t = m_groups[g]->first_tile; t <= m_groups[g]->last_tile; ++t) {
          const int before = m_tiles[t]->solved_masks[s];
          m_tiles[t]->solved_masks[s] &= working[g];
          changed = changed || m_tiles[t]->solved_masks[s] != before;
        }
      }
    }
  }
}

// Returns the voltages in ascending order. A mask of -1 has each bit set and so selects all valid
// voltages.
std::vector<int> HSSI_POWER_SUPPLY_XN_SOLVER::selected(std::size_t supply_index, int mask) const {
  std::vector<int> out;
  const std::vector<int>& valid = m_power_supply_to_valid_voltages_map.at(m_supplies[supply_index]);
  for (std::size_t k = 0; k < valid.size(); ++k) {
    if ((mask >> k) & 1) out.push_back(valid[k]);
  }
  return out;
}

std::string HSSI_POWER_SUPPLY_XN_SOLVER::mask_text(std::size_t supply_index, int mask) const {
  std::string out;
  for (int mv : selected(supply_index, mask)) out += (out.empty() ? "" : " ") + std::string(dstr_get_user_string(DEV_VOLTAGE_INFO::voltage_mv_to_enum(mv)));
  return out;
}

// Tiles in one span hold equal sets after propagate, so taking the lowest voltage tile by tile
// gives them the same value. Tiles that do have a voltage are written even when others fail, so a
// false result does not mean that the entry is untouched.
bool HSSI_POWER_SUPPLY_XN_SOLVER::choose() {
  bool failed = false;
  std::vector<bool> failed_supply(m_supplies.size(), false);
  for (HSSI_POWER_SUPPLY_XN_SOLVER_TILE* tile : m_tiles) {
    for (int supply : m_feature->m_device_data->get_xn_power_supplies()) {
      // The supply's index has to be looked up, since the masks follow m_supplies and not the
      // device data's order.
      const auto at = std::find(m_supplies.begin(), m_supplies.end(), static_cast<DEV_POWER_SUPPLY_ENUM>(supply));
      const std::size_t s = static_cast<std::size_t>(at - m_supplies.begin());
      const std::vector<int> voltages = selected(s, tile->solved_masks[s]);
      if (voltages.empty()) {
        failed = true;
        failed_supply[s] = true;
        continue;
      }
      const int root_region = m_feature->block_root_region(tile->gid, supply);
      if (root_region != -1) m_feature->m_chip_db_entry->set_power_region_voltage(supply, root_region, voltages.front(), 0);
    }
  }
  if (failed) {
    // Runs for each xN supply; report posts nothing for one whose tiles all kept a voltage.
    for (int supply : m_feature->m_device_data->get_xn_power_supplies()) {
      const auto at = std::find(m_supplies.begin(), m_supplies.end(), static_cast<DEV_POWER_SUPPLY_ENUM>(supply));
      report(static_cast<std::size_t>(at - m_supplies.begin()));
    }
  }
  return !failed;
}

// Posts one error per connected range of failing tiles, with the tiles, their channels and the
// clock sources involved as submessages.
void HSSI_POWER_SUPPLY_XN_SOLVER::report(std::size_t s) {
  const DEV_DIE_INFO* die = m_feature->m_device_info->get_die_info();
  const DEV_PAD_INFO* pads = m_feature->m_device_info->get_pad_info();
  const FPP_SYMBOL supply_name = HSSI_FPP_POWER_SUPPLY::power_supply_symbol(m_supplies[s]);
  auto overlaps = [](const HSSI_POWER_SUPPLY_XN_SOLVER_GROUP* g, int first, int last) { return g->first_tile <= last && g->last_tile >= first; };
  std::vector<bool> visited(m_tiles.size(), false);
  for (const HSSI_POWER_SUPPLY_XN_SOLVER_TILE* tile : m_tiles) {
    // Tiles joined by constraining groups run empty together, so a tile already covered by an
    // earlier range would only repeat that error.
    if (!selected(s, tile->solved_masks[s]).empty() || visited[static_cast<std::size_t>(tile->index)]) continue;
    int first = tile->index, last = tile->index;
    // Widening one end can bring further groups into overlap, hence the repetition. Starting at
    // tile 3 with groups 2..4 and 4..6, the range becomes 2..4 and then 2..6, and the error counts
    // 5 tiles.
    for (bool widened = true; widened;) {
      widened = false;
      for (const HSSI_POWER_SUPPLY_XN_SOLVER_GROUP* g : m_groups) {
        if (g->masks[s] == -1 || !overlaps(g, first, last)) continue;
        if (g->first_tile < first || g->last_tile > last) {
          first = std::min(first, g->first_tile);
          last = std::max(last, g->last_tile);
          widened = true;
        }
      }
    }
    CUT_MSGR outer(0);
    for (int t = first; t <= last; ++t) {
      const HSSI_POWER_SUPPLY_XN_SOLVER_TILE* range_tile = m_tiles[static_cast<std::size_t>(t)];
      visited[static_cast<std::size_t>(t)] = true;
      CUT_MSGR inner(0);
      for (HINF_CLUSTER_TYPE_ENUM cluster_type : {HINF_CLUSTER_TYPE_RX_CHANNEL, HINF_CLUSTER_TYPE_TX_CHANNEL}) {
        for (FPP_CELL* channel : m_feature->m_fpp_design->get_cells(m_feature->m_symbol_table->lookup(cluster_type))) {
          // A channel is assigned to a tile by where its pad is placed, so channels without a
          // placed pad are left out.
          FPP_CELL* pad_cell = m_feature->m_module->get_channel_io_pad_cell(channel);
          if (pad_cell == nullptr || pad_cell->location() == nullptr) continue;
          const int pad_gid = pad_cell->location()->gid();
          const int pad_tile = m_feature->m_device_info->get_block_hierarchy_info()->find_parent(pad_gid, m_feature->m_device_data->get_transceiver_tile_element());
          if (pad_tile != range_tile->gid) continue;
          const DEV_PAD* pad = pads != nullptr ? pads->get_pad_by_global_id(pad_gid) : nullptr;
          auto pad_text = [&](int item) { return pad != nullptr && pad->is_valid_string_enum(item) ? pad->get_string_data(item) : std::string(); };
          std::string voltages;
          // The voltages shown are those the channel itself accepts, taken from its requirement
          // for this supply; with no such requirement the message says "unknown".
          for (const FPP_REQUIREMENT& req : channel->requirements()) {
            if (req.name != supply_name) continue;
            for (FPP_SYMBOL v : req.values) {
              voltages += (voltages.empty() ? "" : " ") + std::string(dstr_get_user_string(dstr_get_dev_voltage_enum_by_string(v.text())));
            }
          }
          const CDB_ATOM_NODE* pad_atom = m_feature->get_atom_of_cell(pad_cell);
          inner.add(hssi_make_msg_hssi_xn_no_common_voltage_sub_channel(pad_atom != nullptr ? pad_atom->get_string_hpath() : pad_cell->name(), pad_text(0),
                                                                        pad_text(4), voltages.empty() ? "unknown" : voltages));
        }
      }
      // Shows the allowed mask and not the solved one, which is empty for a failing tile and would
      // hide what its power net admitted before the spans narrowed it.
      MSG_POST* tile_msg = hssi_make_msg_hssi_xn_no_common_voltage_sub_tile(t, die->get_name(range_tile->gid), mask_text(s, range_tile->allowed_masks[s]));
      inner.transfer_to(tile_msg);
      outer.add(tile_msg);
    }
    for (const HSSI_POWER_SUPPLY_XN_SOLVER_GROUP* g : m_groups) {
      // Lists just the sources that could have caused the conflict: those that constrain this
      // supply and reach into the range.
      if (g->masks[s] == -1 || !overlaps(g, first, last)) continue;
      const FPP_CELL* src_cell = m_feature->m_fpp_design->get_cell_by_payload(g->source->get_id());
      const FPP_LOCATION* location = src_cell != nullptr ? src_cell->location() : nullptr;
      std::string where = "unknown";
      if (location != nullptr) where = location->gid() != DEV_ILLEGAL_GLOBAL_ID ? die->get_name(location->gid()) : location->name();
      outer.add(hssi_make_msg_hssi_xn_no_common_voltage_sub_xn(g->first_tile, g->last_tile, g->source->get_string_hpath(), where));
    }
    MSG_POST* error = hssi_make_msg_hssi_xn_no_common_voltage(astr_get_user_string(m_supplies[s]), last - first + 1);
    // The collected tile and source messages move under the error before the error is itself added
    // to the collector, so that they are posted as its details.
    outer.transfer_to(error);
    outer.add(error);
    outer.post();
  }
}
