/*
 * Keeps RJ channels on capable pins and limits how crowded their neighbourhood may be. On the
 * device side it marks the clusters behind RJ-capable pins, gives each duplex channel a choice
 * between types RM and RJ, and cuts each tile's channels into groups of three. On the design side
 * it finds the RJ channels, adds matching requirements and registers the channel cells, so that
 * the module sends their can_likely_place queries here. check_triplet then counts the occupied
 * channels of the group around a candidate site, once for the answer and again for the
 * explanation.
 */
#include "periph/hssi/hssi_rw_fpp_rj.h"

#include <algorithm>
#include <list>
#include <string>

#include "host/device/dev_device.h"
#include "host/device/dev_pkg_info.h"
#include "host/device/dygr_place_info.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_rw_fpp_module.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_rw_fpp_rj"

namespace {

// HSSI_RW_FPP_MODULE::user_requirement looks up the same number to recognise this requirement in
// messages, so the two must change together.
constexpr auto k_rj_capable_pin = static_cast<DEV_PIN_BOOL_DATA_ENUM>(45);
constexpr CGA_ENUM_DATA_ENUM k_cdr_rj_enable = static_cast<CGA_ENUM_DATA_ENUM>(8618);

}  // namespace

HSSI_RW_FPP_RJ::HSSI_RW_FPP_RJ()
    : m_rm_symbol(FPP_SYMBOL::use("HSSI_CHANNEL_TYPE_RM")),
      m_rj_symbol(FPP_SYMBOL::use("HSSI_CHANNEL_TYPE_RJ")),
      m_channel_type_symbol(FPP_SYMBOL::use("HSSI_CHANNEL_TYPE")) {
  const HSSI_MODULE_SYMBOL_TABLE* table = HSSI_MODULE_SYMBOL_TABLE::get();
  HSSI_ASSERT(table != NULL);
  m_rj_pin_symbol = table->lookup_dev_pin(k_rj_capable_pin);
}

HSSI_RW_FPP_RJ::~HSSI_RW_FPP_RJ() {
  for (TRIPLET*& triplet : m_triplets) hssi_delete(triplet);
}

// Null means that no limit applies, either because the location is null or because its group has
// no RJ-capable channel and was not recorded.
const HSSI_RW_FPP_RJ::TRIPLET* HSSI_RW_FPP_RJ::triplet_of(const FPP_LOCATION* location) const {
  if (location == nullptr) return nullptr;
  const auto it = m_location_triplet_map.find(location->id());
  return it != m_location_triplet_map.end() ? it->second : nullptr;
}

bool HSSI_RW_FPP_RJ::create_device() {
  // The pads must be marked before the triplets are built: build_tile_triplets keeps a group only
  // if it finds the pin resource on one of its channels.
  mark_rj_capable_pads();
  add_channel_type_options();
  build_triplets();
  return true;
}

void HSSI_RW_FPP_RJ::mark_rj_capable_pads() {
  const DEV_DEVICE* device = m_device_info->get_device();
  const DEV_PKG_INFO* package = device != nullptr ? dev_get_pkg_info(device) : nullptr;
  const DEV_PAD_INFO* pads = device != nullptr ? device->get_pad_info() : nullptr;
  if (package == nullptr || pads == nullptr) return;
  std::vector<FPP_SYMBOL> cluster_types;
  for (const HINF_CLUSTER_INFO& info : m_device_data->get_cluster_infos()) cluster_types.push_back(m_symbol_table->lookup(info.type));
  for (int pin = 0; pin < package->get_num_pins(); ++pin) {
    // The walk goes from package pin to pads, from pad to the block's global id, from there to a
    // placer location and up to its enclosing clusters. A gap at any link skips that pad or pin
    // only.
    if (!package->is_valid_pin_bool_enum(pin, k_rj_capable_pin) || !package->get_pin_bool_data(pin, k_rj_capable_pin)) continue;
    for (int pad_id : package->get_list_of_pad_ids(pin)) {
      const DEV_PAD* pad = pads->get_pad(pad_id);
      if (pad == nullptr || !pad->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID)) continue;
      const int gid = pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID);
      if (gid == -1) continue;
      FPP_LOCATION* location = m_fpp_device->get_location_by_payload(gid);
      if (location == nullptr) continue;
      for (FPP_SYMBOL type : cluster_types) {
        FPP_LOCATION* ancestor = type ? location->ancestor(type) : nullptr;
        // Several pads can lead to the same cluster, and one pad can sit in nested ones, so the
        // test keeps the constant at one per cluster instead of adding it again.
        if (ancestor != nullptr && !ancestor->has_resource(m_rj_pin_symbol)) {
          ancestor->add_resource(FPP_RESOURCE::create_constant(m_rj_pin_symbol, FPP_NULL, 1), true);
        }
      }
    }
  }
}

void HSSI_RW_FPP_RJ::add_channel_type_options() {
  const FPP_SYMBOL duplex_type = m_symbol_table->lookup(HINF_CLUSTER_TYPE_DUPLEX_CHANNEL);
  const FPP_SYMBOL rx_type = m_symbol_table->lookup(HINF_CLUSTER_TYPE_RX_CHANNEL);
  const FPP_SYMBOL tx_type = m_symbol_table->lookup(HINF_CLUSTER_TYPE_TX_CHANNEL);
  for (FPP_LOCATION* duplex : m_fpp_device->get_locations(duplex_type)) {
    // One option object is attached to the duplex location and to both of its halves. Because it
    // is shared, choosing RJ for the receive half settles the type of the transmit half as well.
    // Only the duplex call passes true; the halves refer to the same object.
    FPP_RESOURCE* option = FPP_RESOURCE::create_option(m_channel_type_symbol, {m_rm_symbol, m_rj_symbol}, 1);
    duplex->add_resource(option, true);
    if (FPP_LOCATION* rx = duplex->child(rx_type)) rx->add_resource(option, false);
    if (FPP_LOCATION* tx = duplex->child(tx_type)) tx->add_resource(option, false);
  }
}

DEV_ELEMENT_ENUM HSSI_RW_FPP_RJ::find_rx_buffer_element() const {
  for (const HINF_CLUSTER_INFO& info : m_device_data->get_cluster_infos()) {
    if (info.type != HINF_CLUSTER_TYPE_RX_CHANNEL) continue;
    for (const HINF_CLUSTER_CONNECTION& c : info.connections) {
      // The receive buffer is recognised by its wiring: it is the element fed by the output of an
      // I/O input buffer within the receive-channel cluster. Only the first cluster of that type
      // is examined, as the break below ends the search.
      if (c.src_element == DEV_ELEMENT_IO_INPUT_BUFFER && c.src_oport == DB_OPORT_BUFFER_OUT) return c.dst_element;
    }
    break;
  }
  return DEV_ELEMENT_INVALID;
}

void HSSI_RW_FPP_RJ::build_triplets() {
  const DEV_DEVICE* device = m_device_info->get_device();
  const DEV_ELEMENT_ENUM tile = m_device_data->get_transceiver_tile_element();
  // A device without the transceiver tile element gets no triplets, and check_triplet then accepts
  // each location.
  if (device == nullptr || device->get_basic_info() == nullptr || device->get_basic_info()->get_element_by_enum(tile) == nullptr) return;
  const DEV_ELEMENT_ENUM rx_buf_element = find_rx_buffer_element();
  HSSI_ASSERT(rx_buf_element != DEV_ELEMENT_INVALID);
  const DEV_DIE_INFO* die = m_device_info->get_die_info();
  const DYGR_PLACE_INFO* place = m_device_info->get_place_info();
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = place->get_hierarchy_info();
  // One list for every tile, emptied before each: a tile's triplets are cut from its own
  // receive buffers only.
  std::vector<int> rx_buffers;
  const int tiles = die->get_num_instances(tile);
  for (int i = 0; i < tiles; ++i) {
    rx_buffers.clear();
    hierarchy->get_child_blocks(die->get_instance_global_id(tile, i), rx_buf_element, rx_buffers, true);
    // Groups are formed from consecutive entries, so this ordering by block location decides which
    // three channels belong together.
    std::sort(rx_buffers.begin(), rx_buffers.end(), [place](int a, int b) { return hssi_block_location_less(place, a, b); });
    build_tile_triplets(rx_buffers);
  }
}

void HSSI_RW_FPP_RJ::build_tile_triplets(const std::vector<int>& rx_buffers) {
  // The loop below reads three entries per step. With 6 buffers it forms groups 0 to 2 and 3 to 5;
  // with 7 it would start a group at 6 and read entries 7 and 8 past the end.
  if (rx_buffers.size() % 3 != 0) {
    hssi_internal_error("Number of channels in the tile must be divisible by the number of channels in the triplet", HSSI_SOURCE, __LINE__);
  }
  const FPP_SYMBOL duplex_type = m_symbol_table->lookup(HINF_CLUSTER_TYPE_DUPLEX_CHANNEL);
  const FPP_SYMBOL rx_type = m_symbol_table->lookup(HINF_CLUSTER_TYPE_RX_CHANNEL);
  const FPP_SYMBOL tx_type = m_symbol_table->lookup(HINF_CLUSTER_TYPE_TX_CHANNEL);
  for (std::size_t first = 0; first < rx_buffers.size(); first += 3) {
    TRIPLET pairs;
    bool rj_capable = false;
    for (std::size_t k = first; k < first + 3; ++k) {
      FPP_LOCATION* location = m_fpp_device->get_location_by_payload(rx_buffers[k]);
      if (location == nullptr) continue;
      FPP_LOCATION* rx = location->ancestor(rx_type);
      if (rx != nullptr && rx->has_resource(m_rj_pin_symbol)) rj_capable = true;
      FPP_LOCATION* duplex = location->ancestor(duplex_type);
      // The search starts from a receive buffer, so the transmit half is reachable only by going
      // up to the duplex cluster and down again.
      FPP_LOCATION* tx = duplex != nullptr ? duplex->child(tx_type) : nullptr;
      if (tx != nullptr && tx->has_resource(m_rj_pin_symbol)) rj_capable = true;
      if (rx != nullptr || tx != nullptr) pairs.emplace_back(rx, tx);
    }
    // One capable half is enough to keep the whole group, including its channels that are not
    // capable, because they count towards the limit too.
    if (!rj_capable) continue;
    TRIPLET* triplet = hssi_new<TRIPLET>(HSSI_SOURCE, std::move(pairs));
    m_triplets.push_back(triplet);
    for (const PAIR& pair : *triplet) {
      // Both halves map to the same group, so a query for either one sees all of its channels. The
      // map only refers to the group; m_triplets owns it.
      if (pair.first != nullptr) m_location_triplet_map[pair.first->id()] = triplet;
      if (pair.second != nullptr) m_location_triplet_map[pair.second->id()] = triplet;
    }
  }
}

bool HSSI_RW_FPP_RJ::create_design() {
  // The flag is reset for each design, otherwise one with RJ channels would leave the triplet
  // check active for a following one without them.
  m_has_rj_channels = false;
  const FPP_SYMBOL duplex_type = m_symbol_table->lookup(HINF_CLUSTER_TYPE_DUPLEX_CHANNEL);
  const FPP_SYMBOL rx_type = m_symbol_table->lookup(HINF_CLUSTER_TYPE_RX_CHANNEL);
  const FPP_SYMBOL tx_type = m_symbol_table->lookup(HINF_CLUSTER_TYPE_TX_CHANNEL);
  const FPP_SYMBOL cdr_type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_PMA_CDR_PLL_RW);
  // Receive side: a CDR PLL that asks for RJ.
  for (FPP_CELL* rx : m_fpp_design->get_cells(rx_type)) {
    FPP_CELL* cdr = rx->descendant(cdr_type);
    CDB_ATOM_NODE* atom = cdr != nullptr ? get_atom_of_cell(cdr) : nullptr;
    if (atom == nullptr) continue;
    int value = 0;
    if (!cga_current_interface()->get_enum_data(atom, k_cdr_rj_enable, &value) || value != 1) continue;
    require_rj_channel(rx);
    // The ancestor is null for a receive channel outside a duplex cluster, which
    // require_rj_channel accepts and ignores.
    require_rj_channel(rx->ancestor(duplex_type));
    m_has_rj_channels = true;
  }
  // Transmit side: the channels that the listed output ports drive.
  for (const HINF_ELEMENT_OPORT_INFO& oport : m_device_data->get_rj_tx_oports()) {
    const FPP_SYMBOL_PAIR symbols = m_module->element_oport_to_symbol(oport.element, oport.port_type, oport.index);
    for (FPP_CELL* cell : m_fpp_design->get_cells(symbols.first)) {
      for (FPP_LINK* link : cell->get_links()) {
        // The link must leave this cell through the listed port and end at a cell. Others say
        // nothing about which transmit channel is driven.
        if (link->source_cell() != cell || link->source_port() != symbols.second || link->destination_cell() == nullptr) continue;
        require_rj_channel(link->destination_cell()->ancestor(tx_type));
        require_rj_channel(link->destination_cell()->ancestor(duplex_type));
        m_has_rj_channels = true;
      }
    }
  }
  // Without RJ channels no type requirement is added and no cell is registered, so the module
  // accepts their sites without calling this feature.
  if (!m_has_rj_channels) return true;
  // A duplex channel and both its halves share one channel-type resource: a channel with an RJ
  // half is RJ throughout, or its halves would ask the one resource for two values. Both halves
  // also ask for an RJ pin, as the duplex channel does: the floorplanner judges a duplex channel's
  // location from its transmit half.
  for (FPP_CELL* duplex : m_fpp_design->get_cells(duplex_type)) {
    if (!duplex->has_requirement(m_channel_type_symbol, m_rj_symbol)) continue;
    for (FPP_SYMBOL half_type : {rx_type, tx_type}) require_rj_channel(duplex->descendant(half_type));
  }
  // RM is the default for whatever is left, so it has to come after all RJ marking.
  // require_rj_channel adds a type only where none is present, and a channel given RM too early
  // would keep it.
  require_rm_channel(rx_type);
  require_rm_channel(tx_type);
  require_rm_channel(duplex_type);
  for (FPP_SYMBOL type : {rx_type, tx_type}) {
    for (FPP_CELL* cell : m_fpp_design->get_cells(type)) m_module->register_can_likely_place_feature(cell, this);
  }
  return true;
}

void HSSI_RW_FPP_RJ::require_rj_channel(FPP_CELL* cell) {
  if (cell == nullptr) return;
  // Each requirement is tested separately before it is added, so repeated calls are harmless. A
  // duplex channel may be reached from its receive half, from its transmit half and from several
  // links.
  if (!cell->has_requirement(m_rj_pin_symbol, FPP_NULL)) cell->add_requirement(FPP_REQUIREMENT(m_rj_pin_symbol, FPP_NULL, 1, 0));
  if (!cell->has_requirement(m_channel_type_symbol)) cell->add_requirement(FPP_REQUIREMENT(m_channel_type_symbol, m_rj_symbol, 1, 0));
}

void HSSI_RW_FPP_RJ::require_rm_channel(FPP_SYMBOL cell_type) {
  for (FPP_CELL* cell : m_fpp_design->get_cells(cell_type)) {
    if (!cell->has_requirement(m_channel_type_symbol)) cell->add_requirement(FPP_REQUIREMENT(m_channel_type_symbol, m_rm_symbol, 1, 0));
  }
}

bool HSSI_RW_FPP_RJ::can_likely_place(FPP_CELL* cell, FPP_LOCATION* location, int* /*cost*/, MSG_POST** message) {
  if (!m_has_rj_channels || location == nullptr) return true;
  const bool answer = check_triplet(cell, location, nullptr);
  if (answer || message == nullptr) return answer;
  // Only a refusal that is to be explained pays for the messages.
  CUT_MSGR msgr(0);
  check_triplet(cell, location, &msgr);
  std::list<MSG_POST*> msgs;
  msgr.transfer_to(msgs);
  if (!msgs.empty()) {
    // At most one message can arrive, since check_triplet gathers the per-channel messages under a
    // single error. Ownership passes to the caller through the message pointer.
    HSSI_ASSERT(msgs.size() == 1);
    *message = msgs.front();
  }
  return false;
}

bool HSSI_RW_FPP_RJ::check_triplet(FPP_CELL* cell, FPP_LOCATION* location, CUT_MSGR* msgr) {
  const int limit = triplet_channel_limit();
  if (!m_has_rj_channels || location == nullptr) return true;
  const TRIPLET* triplet = triplet_of(location);
  if (triplet == nullptr) return true;
  int used = 0;
  bool any_rj = false;
  for (const PAIR& pair : *triplet) {
    bool pair_used = false;
    for (FPP_LOCATION* at : {pair.first, pair.second}) {
      if (at == nullptr) continue;
      FPP_CELL* considered = nullptr;
      // The candidate cell stands in for whatever occupies the queried location, which shows the
      // group as it would be after the move. Other locations are represented by the first cell
      // placed there, and empty ones do not count.
      if (at == location && cell != nullptr) {
        considered = cell;
      } else if (!at->get_cells().empty()) {
        considered = at->get_cells().front();
      }
      if (considered == nullptr) continue;
      pair_used = true;
      if (considered->has_requirement(m_rj_pin_symbol, FPP_NULL)) any_rj = true;
      if (msgr != nullptr) add_triplet_channel_message(considered, at, msgr);
    }
    // Channels are counted, not halves: a pair with both its receive and transmit locations
    // occupied adds 1.
    if (pair_used) ++used;
  }
  // The limit binds only when an occupied channel of the group requires an RJ pin. With a limit of
  // 2, for example, three used channels of which one is RJ are refused, while three RM channels
  // pass.
  const bool answer = !any_rj || used <= limit;
  if (msgr != nullptr) {
    if (!answer) {
      MSG_POST* error = hssi_make_msg_hssi_exceed_max_rm_rj_channels_in_triplet(used, limit);
      // The channel messages collected so far move under the error first, and then the error
      // itself is added, leaving the messenger with one entry.
      msgr->transfer_to(error);
      msgr->add(error);
    } else {
      // Channel messages were added before the outcome was known, so an accepted placement has to
      // drop them.
      msgr->clear();
    }
  }
  return answer;
}

void HSSI_RW_FPP_RJ::add_triplet_channel_message(FPP_CELL* cell, FPP_LOCATION* location, CUT_MSGR* msgr) {
  HSSI_ASSERT(cell != NULL && location != NULL && msgr != NULL);
  FPP_CELL* pad_cell = m_module->get_channel_io_pad_cell(cell);
  // The user knows a channel by its pad, so the pad cell names it when there is one. The location
  // name and the word unknown stay as fallbacks if the pad cannot be resolved or lacks a name.
  const FPP_CELL* named = pad_cell != nullptr ? pad_cell : cell;
  std::string place = std::string(location->name());
  std::string bracket = "unknown";
  const FPP_LOCATION* pad_location = m_module->get_channel_io_pad_location(location);
  const DEV_DEVICE* device = m_device_info->get_device();
  const DEV_PAD_INFO* pads = device != nullptr ? device->get_pad_info() : nullptr;
  if (pad_location != nullptr && pad_location->gid() != FPP_NO_GID && pads != nullptr) {
    if (const DEV_PAD* pad = pads->get_pad_by_global_id(pad_location->gid())) {
      if (pad->is_valid_string_enum(DEV_PAD_STRING_IC_DESIGN_NAME)) place = pad->get_string_data(DEV_PAD_STRING_IC_DESIGN_NAME);
      if (pad->is_valid_string_enum(DEV_PAD_STRING_USER_PIN_NAME)) bracket = pad->get_string_data(DEV_PAD_STRING_USER_PIN_NAME);
    }
  }
  // A half of a duplex channel with an RJ half is RJ too (it requires channel type RJ), though
  // only the RJ half requires the RJ pin.
  const bool rj = cell->has_requirement(m_rj_pin_symbol, FPP_NULL) || cell->has_requirement(m_channel_type_symbol, m_rj_symbol);
  std::string type = rj ? "RJ" : "RM";
  // A receive channel that requires the pin reads "RJ RX"; a cell that is neither half keeps the
  // bare type.
  if (cell->type() == m_symbol_table->lookup(HINF_CLUSTER_TYPE_RX_CHANNEL)) type += " RX";
  if (cell->type() == m_symbol_table->lookup(HINF_CLUSTER_TYPE_TX_CHANNEL)) type += " TX";
  msgr->add(hssi_make_msg_hssi_exceed_max_rm_rj_channels_in_triplet_sub(named->cname(), place, bracket, type));
}
