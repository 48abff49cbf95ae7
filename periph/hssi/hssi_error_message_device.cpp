// The floorplanner's device model: a channel record for every channel cluster location, the PMA
// AUX blocks that serve them, the strips, the transmit channel numbering and the hard IPs; and the
// routing traces the whole floorplanner uses.
#include <algorithm>
#include <set>
#include <unordered_set>

#include "host/device/dev_device.h"
#include "host/device/dev_die_info.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_module_base.h"
#include "periph/hssi/hssi_utils.h"

// Passed with __LINE__ to hssi_internal_error, and as the tag of hssi_new.
#define HSSI_SOURCE "periph/hssi/hssi_error_message_device"

namespace {

// These three helpers turn raw enumerator values into the symbols that location and port lookups
// compare; the port versions use index 0.
FPP_SYMBOL element(int value) { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(value)); }
FPP_SYMBOL iport(int value) { return PCC_TRANSLATOR::get()->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(value), 0); }
FPP_SYMBOL oport(int value) { return PCC_TRANSLATOR::get()->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(value), 0); }

// Channel location order: x, y, z, then a location named "HSSI_TX..." first; ties keep the
// device's order (the sort is stable).
bool channel_location_less(const HSSI_FPLAN_CHANNEL* a, const HSSI_FPLAN_CHANNEL* b) {
  const FPP_LOCATION* la = a->m_location;
  const FPP_LOCATION* lb = b->m_location;
  if (la->x() != lb->x()) return la->x() < lb->x();
  if (la->y() != lb->y()) return la->y() < lb->y();
  if (la->z() != lb->z()) return la->z() < lb->z();
  const bool ta = la->name().rfind("HSSI_TX", 0) == 0, tb = lb->name().rfind("HSSI_TX", 0) == 0;
  // True only when a alone has the prefix. Two prefixed locations therefore compare equal, which
  // keeps this a strict weak ordering as std::stable_sort requires.
  return ta && !tb;
}

}  // namespace

// The location must have a positive pad, which create_device_channel checks before it constructs a
// record. The order number and the partner pointer are not set here; build_device_channels fills
// them in once the record is kept.
HSSI_FPLAN_CHANNEL::HSSI_FPLAN_CHANNEL(HSSI_FPLAN_IMPL* impl, FPP_LOCATION* location, int channel_class, int direction,
                                       FPP_LOCATION* paired_location, FPP_LOCATION* pma_aux_location)
    : m_class(static_cast<int8_t>(channel_class)),
      m_direction(static_cast<int8_t>(direction)),
      m_location(location),
      m_paired_location(paired_location),
      m_pma_aux_location(pma_aux_location) {
  const DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
  HSSI_ASSERT(dev_device != NULL);
  // The positive pad names the channel; the record keeps only the names.
  const FPP_LOCATION* pad_location = impl->find_positive_pad_location(location);
  if (pad_location == nullptr) hssi_internal_error("io_pad_location != NULL", HSSI_SOURCE, __LINE__);
  const int pad_gid = pad_location->gid();
  HSSI_ASSERT(pad_gid != DEV_ILLEGAL_GLOBAL_ID);
  const DEV_PAD* positive_pad = dev_device->get_pad_info() != nullptr ? dev_device->get_pad_info()->get_pad_by_global_id(pad_gid) : nullptr;
  HSSI_ASSERT(positive_pad != NULL);
  m_location_text = pad_location->name();
  // A pad location whose name contains "IOPAD_" shows the pad's string 0 instead when the pad has
  // one; otherwise the location name stays.
  if (m_location_text.find("IOPAD_") != std::string::npos && positive_pad->is_valid_string_enum(0)) {
    m_location_text = positive_pad->get_string_data(0);
  }
  // String 4 of the pad is preferred as the channel name, with the pad location's name as the
  // fallback. Only the part before the first comma is kept, so "A,B" becomes "A".
  m_name = positive_pad->is_valid_string_enum(4) ? positive_pad->get_string_data(4) : pad_location->name();
  const std::size_t comma = m_name.find(',');
  if (comma != std::string::npos) m_name.resize(comma);
  // Bit 0x04 marks a location with an RJ_PIN resource and is what first_rj_channel_pair looks for.
  // The symbol is tested first, so a null RJ_PIN leaves the bit clear.
  m_flags = impl->RJ_PIN && location->has_resource(impl->RJ_PIN) ? 0x04 : 0x00;
}

// Fills the map from channel cluster to the PMA AUX location that serves it. Each AUX location is
// traced forward through the routing to four kinds of buffer, and each buffer found is lifted to
// its enclosing cluster. A device without element 1887 locations leaves the map as it was, and an
// empty map later selects the layout without blocks.
void HSSI_FPLAN_IMPL::map_channels_to_pma_aux(std::map<FPP_LOCATION*, FPP_LOCATION*>& map) {
  struct TARGET {
    int element;
    FPP_SYMBOL cluster;
    const char* error;
  };
  // Each row ties a buffer element to the cluster type that must enclose it. Finding a buffer
  // outside that cluster is an internal error.
  const TARGET targets[] = {{1891, HSSI_TX_CHANNEL_CLUSTER, "PMA_RX/TX_BUF not in a RX/TX channel cluster"},
                            {1889, HSSI_RX_CHANNEL_CLUSTER, "PMA_RX/TX_BUF not in a RX/TX channel cluster"},
                            {1969, HSSI_TX_ATT_CHANNEL_CLUSTER, "PMA_RX/TX_ATT not in a RX/TX ATT channel cluster"},
                            {1967, HSSI_RX_ATT_CHANNEL_CLUSTER, "PMA_RX/TX_ATT not in a RX/TX ATT channel cluster"}};
  for (FPP_LOCATION* aux : device()->get_locations(element(1887))) {
    for (const TARGET& t : targets) {
      std::vector<FPP_LOCATION*> found;
      trace_rr_to_location_type(aux, element(t.element), found, FPP_NULL, FPP_NULL, false);
      for (FPP_LOCATION* buffer : found) {
        FPP_LOCATION* cluster = buffer->parent(t.cluster);
        if (cluster == nullptr) hssi_internal_error(t.error, HSSI_SOURCE, __LINE__);
        // The channel is the key, so one AUX location may serve many channels but a channel has
        // one AUX location; if several reach the same cluster, the last one traced stays.
        map[cluster] = aux;
      }
    }
  }
}

// Creates the records in the order of the given locations and then links the pairs. The map is an
// output too: it is filled before any record is made, because each record takes its PMA AUX
// location from it. A location missing from the map gets a null one.
void HSSI_FPLAN_IMPL::build_device_channels(const std::vector<FPP_LOCATION*>& locations, std::map<FPP_LOCATION*, FPP_LOCATION*>& map) {
  map_channels_to_pma_aux(map);
  std::unordered_map<const FPP_LOCATION*, HSSI_FPLAN_CHANNEL*> by_location;
  for (FPP_LOCATION* location : locations) {
    auto it = map.find(location);
    HSSI_FPLAN_CHANNEL* record = create_device_channel(location, it != map.end() ? it->second : nullptr);
    if (record == nullptr) continue;
    // Numbers are handed out only to locations that get a record, so skipped locations leave no
    // gaps.
    record->m_order = m_next_channel_order++;
    by_location[location] = record;
    m_device_channels.push_back(record);
  }
  // Partners need a second pass because a channel's pair may come later in the list than the
  // channel itself. A paired location that got no record leaves the partner null, although
  // m_paired_location is still set.
  for (HSSI_FPLAN_CHANNEL* record : m_device_channels) {
    if (record->m_paired_location == nullptr) continue;
    auto it = by_location.find(record->m_paired_location);
    record->m_partner = it != by_location.end() ? it->second : nullptr;
  }
}

// Returns null for a location that should not become a channel. Class 1 is a standard channel and
// 2 an ATT channel; direction 1 is receive and 2 is transmit. Other code here compares these
// numbers directly, for instance num_standard_channels and the transmit numbering.
HSSI_FPLAN_CHANNEL* HSSI_FPLAN_IMPL::create_device_channel(FPP_LOCATION* location, FPP_LOCATION* pma_aux) {
  int channel_class = 0, direction = 0;
  if (location->has_type(HSSI_TX_CHANNEL_CLUSTER)) {
    channel_class = 1, direction = 2;
  } else if (location->has_type(HSSI_RX_CHANNEL_CLUSTER)) {
    channel_class = 1, direction = 1;
  } else if (location->has_type(HSSI_TX_ATT_CHANNEL_CLUSTER)) {
    channel_class = 2, direction = 2;
  } else if (location->has_type(HSSI_RX_ATT_CHANNEL_CLUSTER)) {
    channel_class = 2, direction = 1;
  } else {
    return nullptr;
  }
  // With option bit 0x80 set, only locations with bonded pads become channels. This can empty a
  // whole PMA AUX block, which build_device_floorplan then drops.
  if ((m_options & 0x80) != 0 && !location->has_resource(HSSI_BONDED_IO_PADS)) return nullptr;
  // A channel location without a pin of its own (the RW stand-in keeps its pins in pin groups
  // beside the channel) has no place in the report's pin columns: it gets no record.
  if (find_positive_pad_location(location) == nullptr) return nullptr;
  FPP_LOCATION* paired = find_paired_channel_location(location);
  // The caller stores the returned pointer in its lists, so a kept record must not move in memory
  // afterwards.
  return keep_channel_record(HSSI_FPLAN_CHANNEL(this, location, channel_class, direction, paired, pma_aux));
}

// ATT channels are paired by following the routing between their two ATT elements; other channels
// are left to the module, and there is no pair when there is no module. The transmit side traces
// backward and the receive side forward, so both follow the same direction of connection, from
// receive element to transmit element.
FPP_LOCATION* HSSI_FPLAN_IMPL::find_paired_channel_location(FPP_LOCATION* location) {
  if (location->has_type(HSSI_TX_ATT_CHANNEL_CLUSTER)) {
    FPP_LOCATION* tx_att = location->child(element(1969));
    if (tx_att == nullptr) return nullptr;
    std::vector<FPP_LOCATION*> found;
    trace_rr_from_location_type(tx_att, iport(9600), element(1967), oport(7764), found, false);
    // Only a unique hit counts as a pair: no hit, or two or more, gives null rather than an
    // arbitrary choice. The receive branch below keeps the same rule.
    return found.size() == 1 ? found.front()->ancestor(HSSI_RX_ATT_CHANNEL_CLUSTER) : nullptr;
  }
  if (location->has_type(HSSI_RX_ATT_CHANNEL_CLUSTER)) {
    FPP_LOCATION* rx_att = location->child(element(1967));
    if (rx_att == nullptr) return nullptr;
    std::vector<FPP_LOCATION*> found;
    trace_rr_to_location_type(rx_att, element(1969), found, FPP_NULL, FPP_NULL, false);
    return found.size() == 1 ? found.front()->ancestor(HSSI_TX_ATT_CHANNEL_CLUSTER) : nullptr;
  }
  HSSI_MODULE_BASE* m = module();
  return m != nullptr ? m->get_paired_channel_location(location) : nullptr;
}

// Needs m_device_channels filled first, and the map that build_device_channels produced. A filled
// map gives strips that hold PMA AUX blocks, which hold channels; an empty map gives strips that
// hold channels directly. Numbering, hard IPs and pack size then work on either layout, since
// get_channel and num_channels hide the difference.
void HSSI_FPLAN_IMPL::build_device_floorplan(const std::map<FPP_LOCATION*, FPP_LOCATION*>& map) {
  m_sample_rx_location = nullptr;
  m_sample_tx_location = nullptr;
  std::map<const FPP_LOCATION*, HSSI_FPLAN_LOC*> pma_aux_map;
  int strip_count = 1;
  // Blocks in the order of the device's PMA AUX locations, so that the floorplan is the same in
  // every run.
  std::vector<std::pair<FPP_LOCATION*, FPP_LOCATION*>> entries(map.begin(), map.end());
  // The map is ordered by pointer value, which can change between runs. Sorting by the channel
  // location's id gives a fixed order, and a block is created when its AUX location first appears
  // in it.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first->id() < b.first->id(); });
  for (const auto& [channel, aux] : entries) {
    // This is checked before the duplicate test so that every channel is considered: a single one
    // with x above 0 is enough for two strips.
    if (channel->x() > 0) strip_count = 2;
    if (pma_aux_map.count(aux)) continue;
    HSSI_FPLAN_LOC* block = hssi_new<HSSI_FPLAN_LOC>(HSSI_SOURCE);
    pma_aux_map[aux] = block;
    m_pma_aux_blocks.push_back(block);
  }
  if (!map.empty()) {
    for (HSSI_FPLAN_CHANNEL* ch : m_device_channels) {
      auto it = pma_aux_map.find(ch->m_pma_aux_location);
      if (it == pma_aux_map.end()) {
        // A channel that no PMA AUX block serves has no place in this floorplan: it is left out.
        continue;
      }
      it->second->m_channels.push_back(ch);
    }
    // A block whose channels were all left out (bonded pads) is dropped.
    std::vector<HSSI_FPLAN_LOC*> kept;
    for (HSSI_FPLAN_LOC*& block : m_pma_aux_blocks) {
      if (block->m_channels.empty()) {
        hssi_delete(block);
      } else {
        kept.push_back(block);
      }
    }
    // The old list still holds pointers to deleted blocks until this swap, so nothing may read it
    // in between.
    m_pma_aux_blocks.swap(kept);
    // Channels are sorted before the blocks because the block order, and the strip choice below,
    // look at each block's first channel. Having dropped the empty blocks makes front() valid.
    for (HSSI_FPLAN_LOC* block : m_pma_aux_blocks) std::stable_sort(block->m_channels.begin(), block->m_channels.end(), channel_location_less);
    std::stable_sort(m_pma_aux_blocks.begin(), m_pma_aux_blocks.end(),
                     [](const HSSI_FPLAN_LOC* a, const HSSI_FPLAN_LOC* b) {
                       const FPP_LOCATION* la = a->m_channels.front()->m_location;
                       const FPP_LOCATION* lb = b->m_channels.front()->m_location;
                       if (la->x() != lb->x()) return la->x() < lb->x();
                       if (la->y() != lb->y()) return la->y() < lb->y();
                       return la->z() < lb->z();
                     });
    m_options |= 0x01;
    for (int s = 0; s < strip_count; ++s) m_strips.push_back(hssi_new<HSSI_FPLAN_LOC>(HSSI_SOURCE));
    for (HSSI_FPLAN_LOC* block : m_pma_aux_blocks) {
      // Blocks at x 0 go to the first strip and others to the second, clamped to the strips that
      // exist: with two strips min(1, 1) gives 1, with one strip min(1, 0) gives 0.
      m_strips[block->get_channel(0)->m_location->x() == 0 ? 0 : std::min<std::size_t>(1, m_strips.size() - 1)]->m_children.push_back(block);
    }
  } else {
    // Seeded with 0 because the first strip always exists. With channels at x 0, 50 and 50, only
    // the first 50 is new, so one strip is added and both of those channels go into it.
    std::set<int> xs{0};
    m_strips.push_back(hssi_new<HSSI_FPLAN_LOC>(HSSI_SOURCE));
    for (HSSI_FPLAN_CHANNEL* ch : m_device_channels) {
      // The map is empty in this branch, so a record with a PMA AUX location would contradict it.
      if (ch->m_pma_aux_location != nullptr) hssi_internal_error("pma_aux == NULL", HSSI_SOURCE, __LINE__);
      const int x = ch->m_location->x();
      if (xs.insert(x).second) m_strips.push_back(hssi_new<HSSI_FPLAN_LOC>(HSSI_SOURCE));
      m_strips[x == 0 ? 0 : 1]->m_channels.push_back(ch);
    }
    m_options &= static_cast<uint8_t>(~0x01);
    m_options |= 0x08;
    for (HSSI_FPLAN_LOC* strip : m_strips) std::stable_sort(strip->m_channels.begin(), strip->m_channels.end(), channel_location_less);
  }
  // Transmit channel numbers per strip.
  for (HSSI_FPLAN_LOC* strip : m_strips) {
    // The counter restarts for each strip, so the same number can occur in several strips. Receive
    // channels take no number: transmit, receive, transmit gives 0, none, 1. The numbers follow
    // the sorted order, so this must run after the sorts above.
    int counter = 0;
    const int n = strip->num_channels();
    for (int i = 0; i < n; ++i) {
      HSSI_FPLAN_CHANNEL* ch = strip->get_channel(i);
      if (ch == nullptr) continue;
      if (ch->m_direction == 2) {
        m_tx_location_index[ch->m_location] = counter++;
        // Sample locations are taken only from strips that hold their channels directly; with PMA
        // AUX blocks both stay null. The first channel of each direction wins.
        if (strip->m_children.empty() && m_sample_tx_location == nullptr) m_sample_tx_location = ch->m_location;
      } else if (strip->m_children.empty() && m_sample_rx_location == nullptr) {
        m_sample_rx_location = ch->m_location;
      }
    }
  }
  // The dedicated reference clock, in strip mode.
  m_dedicated_refclk_location = nullptr;
  if (!pma_aux_mode()) {
    for (FPP_LOCATION* refclk : device()->get_locations(HSSI_REFCLK_CLUSTER)) {
      std::vector<FPP_LOCATION*> ios = refclk->descendants(IO_CLUSTER);
      // Takes the first reference clock cluster whose first IO cluster does not lie inside a
      // receive channel cluster.
      if (!ios.empty() && ios.front()->parent(HSSI_RX_CHANNEL_CLUSTER) == nullptr) {
        m_dedicated_refclk_location = refclk;
        break;
      }
    }
  }
  const int tx_att_count = static_cast<int>(device()->get_locations(HSSI_TX_ATT_CHANNEL_CLUSTER).size());
  // Hard IPs.
  if (PCIE_HIP) {
    // Each hard IP is represented by one transmit channel in its cluster, and that channel is the
    // key for the reset pad and the entry in the strip. A hard IP with neither kind of parent
    // cluster, or with no transmit channel there, is skipped.
    for (FPP_LOCATION* hip : device()->get_locations(PCIE_HIP)) {
      FPP_LOCATION* parent = hip->parent(HSSI_PCIE_HIP_CLUSTER);
      if (parent == nullptr) parent = hip->parent(HSSI_PCIE_HIP_X1_CLUSTER);
      if (parent == nullptr) continue;
      FPP_LOCATION* chosen = nullptr;
      // The transmit channel with the lowest y is chosen, and the first one found wins a tie. The
      // starting value also acts as a limit: only a y below 10000 qualifies.
      int best = 10000;
      for (FPP_LOCATION* tx : parent->descendants(HSSI_TX_CHANNEL_CLUSTER)) {
        if (tx->y() < best) {
          best = tx->y();
          chosen = tx;
        }
      }
      if (chosen == nullptr) continue;
      if (!pma_aux_mode() && !chosen->has_resource(HSSI_BONDED_IO_PADS)) continue;
      std::vector<FPP_LOCATION*> found;
      // The two modes enter through different ports and stop at different levels. Strip mode
      // reaches an IO cluster and then takes its pad child, while PMA AUX mode reaches the pad
      // itself. If nothing is found, the channel has no reset pad entry, but the hard IP is still
      // added to a strip.
      if (!pma_aux_mode()) {
        trace_rr_from_location_type(hip, iport(8282), IO_CLUSTER, FPP_NULL, found, false);
        if (!found.empty()) m_hip_reset_pad[chosen] = found.front()->child(IO_PAD);
      } else {
        trace_rr_from_location_type(hip, iport(5996), IO_PAD, FPP_NULL, found, false);
        if (!found.empty()) m_hip_reset_pad[chosen] = found.front();
      }
      HSSI_FPLAN_LOC* strip = nullptr;
      // A hard IP with x below 10 belongs to the first strip and any other to the second. When
      // there is no second strip, the latter is not recorded in a strip.
      if (hip->x() < 10) {
        strip = m_strips.front();
      } else if (m_strips.size() >= 2) {
        strip = m_strips[1];
      }
      if (strip == nullptr) continue;
      strip->add_hip_location(chosen);
    }
  }
  // The TX ATT count goes to the right strip, or to the only one.
  if (tx_att_count != 0 && !m_strips.empty()) m_strips[std::min<std::size_t>(1, m_strips.size() - 1)]->m_tx_att_count = tx_att_count;
  // Pack size: the channels the first LC PLL location reaches.
  if (LC_PLL) {
    for (FPP_LOCATION* lc : device()->get_locations(LC_PLL)) {
      std::vector<FPP_LOCATION*> reached;
      // Side 0 rejects a PLL with x above 10 and leaves the list empty, so the loop moves on to
      // the next one. Only the length of the list is used here, not the returned index.
      lowest_reached_tx_index(lc, reached, 0);
      if (!reached.empty()) {
        m_pack_size = static_cast<int>(reached.size());
        break;
      }
    }
  }
}

// Records the location on this node and then on the first child at each level down. For a strip
// with two blocks, the strip and its first block get it and the second block does not.
void HSSI_FPLAN_LOC::add_hip_location(FPP_LOCATION* location) {
  for (HSSI_FPLAN_LOC* node = this; node != nullptr; node = node->m_children.empty() ? nullptr : node->m_children.front()) {
    node->m_hip_locations.push_back(location);
  }
}

// A node is expected to hold either channels or children: this method looks at its own channels
// first, while num_channels looks at children first. An index past the end is an internal error on
// a node with channels, but returns null when the search runs through the children.
HSSI_FPLAN_CHANNEL* HSSI_FPLAN_LOC::get_channel(int i) const {
  if (!m_channels.empty()) {
    if (!(i < static_cast<int>(m_channels.size()))) hssi_internal_error("i < (int)m_channels.size()", HSSI_SOURCE, __LINE__);
    return m_channels[i];
  }
  // Every child's channels, in order (a strip may hold more than two blocks).
  for (const HSSI_FPLAN_LOC* child : m_children) {
    const int n = child->num_channels();
    if (i < n) return child->get_channel(i);
    // The index becomes relative to the next child. With children of 4 and 6 channels, index 5
    // skips the first child and becomes 1 in the second.
    i -= n;
  }
  return nullptr;
}

int HSSI_FPLAN_LOC::num_channels() const {
  if (m_children.empty()) return static_cast<int>(m_channels.size());
  int n = 0;
  for (const HSSI_FPLAN_LOC* child : m_children) n += child->num_channels();
  return n;
}

int HSSI_FPLAN_LOC::num_standard_channels() const {
  int n = 0;
  if (m_children.empty()) {
    for (const HSSI_FPLAN_CHANNEL* ch : m_channels) n += ch->m_class == 1 ? 1 : 0;
    return n;
  }
  for (const HSSI_FPLAN_LOC* child : m_children) n += child->num_standard_channels();
  return n;
}

// Channels are counted in twos by position in the sorted list, so a first flagged channel at index
// 5 gives pair 2. With no flagged channel the result is the number of pairs, one past the last.
// Children are not searched, so a node without channels of its own gives 0.
int HSSI_FPLAN_LOC::first_rj_channel_pair() const {
  for (std::size_t i = 0; i < m_channels.size(); ++i) {
    if ((m_channels[i]->m_flags & 0x04) != 0) return static_cast<int>(i / 2);
  }
  return static_cast<int>(m_channels.size() / 2);
}

// ---------------------------------------------------------------------------------------------
// Routing traces: depth first with an explicit stack, in the order a recursive search visits the
// nodes; the path is kept for the debug lines.

namespace {

void print_path(const std::vector<const FPP_RR_NODE*>& path) {
  hssi_debug_printf("== rr trace==");
  for (const FPP_RR_NODE* node : path) hssi_debug_printf("%s", node->name().c_str());
  hssi_debug_printf("== end of rr trace==");
}

// Walks the graph given by next and calls found on each newly entered node. When found returns
// true the search does not go beyond that node, but other branches continue. The caller owns
// visited, so several searches can share it and explore each node once between them.
template <class NEXT, class FOUND>
void depth_first(const FPP_RR_NODE* start, std::unordered_set<int>& visited, bool skip_start_match, NEXT next, FOUND found) {
  struct FRAME {
    const FPP_RR_NODE* node;
    std::size_t next_child;
  };
  std::vector<FRAME> stack;
  std::vector<const FPP_RR_NODE*> path;
  const auto enter = [&](const FPP_RR_NODE* node, bool is_start) {
    if (node == nullptr) hssi_internal_error("rr != NULL", HSSI_SOURCE, __LINE__);
    // Marking nodes on entry is what ends the search on routing loops.
    if (!visited.insert(node->id()).second) return;
    path.push_back(node);
    // The node is already on the path here so that found can print it. After a match it is removed
    // again, which keeps path and stack the same length; the loop below pops both together.
    if (!(is_start && skip_start_match) && found(node, path)) {
      path.pop_back();
      return;
    }
    stack.push_back({node, 0});
  };
  enter(start, true);
  while (!stack.empty()) {
    FRAME& top = stack.back();
    const FPP_RR_NODE_LIST children = next(top.node);
    if (top.next_child >= children.size()) {
      stack.pop_back();
      path.pop_back();
      continue;
    }
    // The child index must advance before enter is called, because enter may grow the stack and
    // leave the reference top dangling.
    const FPP_RR_NODE* child = children[top.next_child++];
    enter(child, false);
  }
}

}  // namespace

// Follows the routing forward from src to locations of dst_type, optionally arriving at dst_port
// or leaving by src_port. Hits are appended to result without clearing it, and duplicates are
// removed only among the hits of this call.
void HSSI_FPLAN_IMPL::trace_rr_to_location_type(FPP_LOCATION* src, FPP_SYMBOL dst_type, std::vector<FPP_LOCATION*>& result, FPP_SYMBOL dst_port,
                                               FPP_SYMBOL src_port, bool debug) {
  if (src == nullptr) hssi_internal_error("src_loc != NULL", HSSI_SOURCE, __LINE__);
  if (!dst_type) hssi_internal_error("dst_loc_type != FPP_NULL", HSSI_SOURCE, __LINE__);
  // A source that already has the wanted type is its own answer, unless a particular destination
  // port is asked for.
  if (src->type() == dst_type && !dst_port) {
    result.push_back(src);
    return;
  }
  std::unordered_set<int> visited;
  std::unordered_set<int> found_ids;
  const auto add = [&](FPP_LOCATION* location) {
    if (found_ids.insert(location->id()).second) result.push_back(location);
  };
  const auto port_ok = [&](const FPP_RR_NODE* node) { return !dst_port || node->port() == dst_port; };
  for (const auto& [port_unused, out] : src->port_nodes()) {
    // Nodes with fanin are driven from elsewhere, so only the ports where a signal starts are
    // followed.
    if (!out->fanin().empty() || (src_port && out->port() != src_port)) continue;
    for (const FPP_RR_NODE* to : out->fanout()) {
      if (to == nullptr) hssi_internal_error("dst_rr != NULL", HSSI_SOURCE, __LINE__);
      // A node without a location is plain routing and has to be searched further. A direct
      // neighbour that belongs to a location is tested once and not followed any further.
      if (to->location() == nullptr) {
        depth_first(
            to, visited, false, [](const FPP_RR_NODE* n) { return n->fanout(); },
            [&](const FPP_RR_NODE* n, const std::vector<const FPP_RR_NODE*>& path) {
              FPP_LOCATION* location = n->location();
              if (location == nullptr || location->type() != dst_type || !port_ok(n)) return false;
              add(location);
              if (debug) print_path(path);
              return true;
            });
      } else if (to->location()->type() == dst_type && port_ok(to)) {
        add(to->location());
      }
    }
  }
}

// The backward counterpart of trace_rr_to_location_type: follows fanin from dst to the locations
// that can drive it. With dst_port only that port is traced, and result is unchanged if dst has no
// such node; without it every port node that has no fanout is used.
void HSSI_FPLAN_IMPL::trace_rr_from_location_type(FPP_LOCATION* dst, FPP_SYMBOL dst_port, FPP_SYMBOL src_type, FPP_SYMBOL src_port,
                                                 std::vector<FPP_LOCATION*>& result, bool debug) {
  (void)src_port;  // carried along; it filters nothing
  if (dst == nullptr) hssi_internal_error("dst_loc != NULL", HSSI_SOURCE, __LINE__);
  if (!src_type) hssi_internal_error("src_loc_type != FPP_NULL", HSSI_SOURCE, __LINE__);
  std::unordered_set<int> visited;
  std::unordered_set<int> found_ids;
  const auto fanin = [](const FPP_RR_NODE* n) { return n->fanin(); };
  const auto match = [&](const FPP_RR_NODE* n, const std::vector<const FPP_RR_NODE*>& path) {
    FPP_LOCATION* location = n->location();
    if (location == nullptr || location->type() != src_type) return false;
    if (found_ids.insert(location->id()).second) result.push_back(location);
    if (debug) print_path(path);
    return true;
  };
  if (dst_port) {
    // The start node is exempt from matching because it belongs to dst itself; if dst had the
    // source type, the search would otherwise end where it began.
    if (const FPP_RR_NODE* start = dst->rr_node(dst_port)) depth_first(start, visited, true, fanin, match);
    return;
  }
  for (const auto& [port_unused, in] : dst->port_nodes()) {
    if (!in->fanout().empty()) continue;
    for (const FPP_RR_NODE* from : in->fanin()) {
      if (from == nullptr) hssi_internal_error("src_rr != NULL", HSSI_SOURCE, __LINE__);
      if (from->location() == nullptr) {
        depth_first(from, visited, false, fanin, match);
      } else if (from->location()->type() == src_type && found_ids.insert(from->location()->id()).second) {
        result.push_back(from->location());
      }
    }
  }
}

// Collects in result the transmit channels that a location's descendants reach, and returns the
// lowest transmit number among them. Side 1 rejects x below 10 and side 0 rejects x above 10, both
// with -1, so x equal to 10 passes either way. The numbers come from build_device_floorplan and
// must already be assigned.
int HSSI_FPLAN_IMPL::lowest_reached_tx_index(FPP_LOCATION* location, std::vector<FPP_LOCATION*>& result, int side) {
  if ((side == 1 && location->x() < 10) || (side == 0 && location->x() > 10)) return -1;
  std::vector<FPP_LOCATION*> descendants;
  location->get_descendants(FPP_NULL, descendants);
  for (FPP_LOCATION* d : descendants) trace_rr_to_location_type(d, TX_CGB, result, TX_PLL_PORT, FPP_NULL, false);
  // Each TX_CGB is replaced in place by its transmit channel cluster, and those outside such a
  // cluster are removed. Entries already in result would be converted too, so callers should pass
  // an empty list.
  for (FPP_LOCATION*& entry : result) entry = entry->parent(HSSI_TX_CHANNEL_CLUSTER);
  result.erase(std::remove(result.begin(), result.end(), nullptr), result.end());
  int lowest = 100000;
  for (const FPP_LOCATION* entry : result) {
    auto it = m_tx_location_index.find(entry);
    // A channel without a number counts as 100000, so it never beats a numbered one: 7, 3 and an
    // unnumbered channel give 3. The same 100000 is returned when nothing is reached, which is
    // distinct from the -1 for the wrong side.
    lowest = std::min(lowest, it != m_tx_location_index.end() ? it->second : 100000);
  }
  return lowest;
}
