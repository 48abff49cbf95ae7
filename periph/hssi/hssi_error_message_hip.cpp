// The floorplanner's hard-IP rules: a location-constrained channel of a hard-IP group sits on a
// hard-IP site (one that supports Linkboot when its hard IP asks for it), the group's LC PLL can
// reach its hard IP, and the hard IP's reset pin is the pin the device connects to that hard IP.
// Every finding is an error posted at once.
#include <string>
#include <vector>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

// Judges the placement constraints of hard-IP groups through three separate checks, one taking a
// channel with its location and two taking a whole group. They read tables that have to be filled
// beforehand: the strips with their hard-IP locations, the transmit channel index and the reset
// pad map. Cells become sites through find_user_location, and sites are joined by routing traces
// whose results arrive in a vector the caller supplies. A cell or site that cannot be resolved
// usually ends a check without a message, so silence does not prove that a constraint was
// examined.
#define HSSI_SOURCE "periph/hssi/hssi_error_message_hip"

namespace {

// The argument is a raw enumerator number, so the numbers at the call sites are tied to the
// numbering of DEV_ELEMENT_ENUM; iport and oport depend on their port enums in the same way.
FPP_SYMBOL element(int value) { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(value)); }
FPP_SYMBOL iport(int value) { return PCC_TRANSLATOR::get()->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(value), 0); }
FPP_SYMBOL oport(int value) { return PCC_TRANSLATOR::get()->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(value), 0); }

// Null stands for a location without parents, so callers test the result before they compare or
// print it.
FPP_LOCATION* first_parent(const FPP_LOCATION* location) { return location->parents().empty() ? nullptr : location->parents().front(); }

FPP_SYMBOL lbt_hip() { return FPP_SYMBOL::use("LBT_HIP"); }

// The first source cell of the cell's links of the type, or null.
FPP_CELL* first_source(const FPP_CELL* cell, FPP_SYMBOL type) {
  for (const FPP_LINK* link : cell->links()) {
    FPP_CELL* src = link->source_cell();
    // A cell's link list also holds the links it drives itself; the test against the cell leaves
    // only links that come in from elsewhere.
    if (src != cell && !link->is_removed() && src->type() == type) return src;
  }
  return nullptr;
}


}  // namespace

// The channel's own cell takes precedence and the paired cell is searched only when the first
// search left hip null. The result is null when neither leads to a hard IP.
FPP_CELL* HSSI_FPLAN_IMPL::channel_hip_cell(const HSSI_FPLAN_CHANNEL* channel) {
  FPP_CELL* hip = nullptr;
  if (channel->m_cell != nullptr) find_hip_cell(channel->m_cell, hip);
  if (hip == nullptr && channel->m_paired_cell != nullptr) find_hip_cell(channel->m_paired_cell, hip);
  return hip;
}

FPP_LOCATION* HSSI_FPLAN_IMPL::get_hip_reset_pad(const FPP_LOCATION* tx_location) const {
  // The map is keyed by non-const pointers, so the cast serves the look-up only and nothing is
  // written through it. Null means that no pad is recorded for the location, which the reset pin
  // check treats as having no expected pin.
  auto it = m_hip_reset_pad.find(const_cast<FPP_LOCATION*>(tx_location));
  return it != m_hip_reset_pad.end() ? it->second : nullptr;
}

// The location text of the strip's device channel of a hard-IP entry (its transmit channel's
// number, 0 when it has none), or "" when the strip holds no such channel.
std::string HSSI_FPLAN_IMPL::hip_entry_text(const HSSI_FPLAN_LOC* strip, const FPP_LOCATION* entry) const {
  auto it = m_tx_location_index.find(entry);
  const int n = it != m_tx_location_index.end() ? it->second : 0;
  // Strip channels lie in transmit and receive pairs with the transmit one at the even index, so
  // channel number 3 is found at index 6.
  const HSSI_FPLAN_CHANNEL* channel = strip->get_channel(2 * n);
  return channel != nullptr ? channel->m_location_text : std::string();
}

// Works in two stages: the location must be one of the strips' hard-IP entries, compared by
// pointer, and only then is its Linkboot support judged. A channel that fails the first stage gets
// that one error and no second one.
void HSSI_FPLAN_IMPL::check_hip_location(HSSI_FPLAN_CHANNEL* channel, FPP_LOCATION* location) {
  std::string hips;
  bool on_hip = false;
  for (const HSSI_FPLAN_LOC* strip : m_strips) {
    for (const FPP_LOCATION* entry : strip->m_hip_locations) {
      if (entry == location) {
        on_hip = true;
        break;
      }
      // Collects the legal locations for the message while searching. The list is complete only
      // when no entry matched, which is the one case that prints it.
      hips += " " + hip_entry_text(strip, entry);
    }
    // The inner break leaves only the current strip's entries, so the outer loop has to be stopped
    // as well.
    if (on_hip) break;
  }
  if (!on_hip) {
    post_error(hssi_make_msg_hssi_hip_ilegal_location(channel->m_name, hips));
    return;
  }
  // A hard IP that boots the device over its link (Linkboot) needs a site that supports it.
  FPP_CELL* hip = nullptr;
  if (channel->m_cell != nullptr) find_hip_cell(channel->m_cell, hip);
  // The hard-IP block of an entry's hard-IP cluster (TERMOLAV devices have only the width
  // clusters, of which the x1 one holds the entry, as the device floorplan found it).
  const auto site = [&](const FPP_LOCATION* entry) -> FPP_LOCATION* {
    FPP_LOCATION* cluster = entry->parent(HSSI_PCIE_HIP_CLUSTER);
    if (cluster == nullptr) cluster = entry->parent(HSSI_PCIE_HIP_X1_CLUSTER);
    if (cluster == nullptr || !PCIE_HIP) return nullptr;
    std::vector<FPP_LOCATION*> sites = cluster->descendants(PCIE_HIP);
    return sites.empty() ? nullptr : sites.front();
  };
  const FPP_LOCATION* here = site(location);
  // There is nothing to report when the channel has no hard IP, when the hard IP does not ask for
  // Linkboot, when no hard-IP block is found for the location, or when that block already offers
  // the resource.
  if (hip == nullptr || !hip->has_requirement(lbt_hip()) || here == nullptr || here->has_resource(lbt_hip())) return;
  std::string current;
  std::string lbt;
  // The first walk stopped at the matching entry, so a second, full walk is needed to list every
  // entry whose block supports Linkboot as an alternative for the user.
  for (const HSSI_FPLAN_LOC* strip : m_strips) {
    for (const FPP_LOCATION* entry : strip->m_hip_locations) {
      if (entry == location) current = hip_entry_text(strip, entry);
      const FPP_LOCATION* other = site(entry);
      if (other != nullptr && other->has_resource(lbt_hip())) lbt += " " + hip_entry_text(strip, entry);
    }
  }
  post_error(hssi_make_msg_hssi_hip_not_lbt_location(channel->m_name, current, lbt));
}

// Only the group's first channel is examined, with the first LC PLL in its list. The check needs a
// user location for that PLL, while the hard IP's own location may be unknown and is then derived
// from the channel.
void HSSI_FPLAN_IMPL::check_lc_pll_to_hip(HSSI_FPLAN_INTERFACE* group) {
  if (group->m_channels.empty() || !LC_PLL) return;
  const HSSI_FPLAN_CHANNEL* first = group->m_channels.front();
  FPP_CELL* lc_pll = nullptr;
  for (FPP_CELL* pll : first->m_plls) {
    if (pll->type() == LC_PLL) {
      lc_pll = pll;
      break;
    }
  }
  if (lc_pll == nullptr) return;
  FPP_LOCATION* pll_location = find_user_location(lc_pll, nullptr, nullptr, nullptr, nullptr);
  FPP_CELL* hip = channel_hip_cell(first);
  if (pll_location == nullptr || hip == nullptr) return;
  FPP_LOCATION* hip_location = find_user_location(hip, nullptr, nullptr, nullptr, nullptr);
  std::vector<FPP_LOCATION*> found;
  if (hip_location == nullptr && first->m_cell != nullptr) {
    // The hard IP's site as the channel's transmit PLD interface reaches it.
    if (FPP_LOCATION* channel_location = find_user_location(first->m_cell, nullptr, nullptr, nullptr, nullptr)) {
      std::vector<FPP_LOCATION*> plds = channel_location->descendants(element(1898));
      if (!plds.empty()) {
        trace_rr_to_location_type(plds.front(), hip->type(), found, iport(716), oport(9711), false);
        if (!found.empty()) hip_location = found.front();
      }
    }
  }
  // The vector may still hold the result of the trace above; without clearing it, the emptiness
  // test below could take an old hit for a connection of the PLL.
  found.clear();
  // Any location of the hard IP's type satisfies the check here; the hit is not compared with
  // hip_location.
  trace_rr_from_location_type(pll_location, iport(3052), hip->type(), oport(9296), found, false);
  if (!found.empty()) return;
  // Without a hard-IP location there is no starting point for finding a better PLL site, so the
  // message carries a general hint in place of a location name.
  if (hip_location == nullptr) {
    post_error(hssi_make_msg_hssi_lc_pll_to_hip_no_conn(lc_pll->name(), std::string(pll_location->name()), "upper lc pll location within the same six pack"));
    return;
  }
  // Traces the same port pair from the hard IP's side to find an LC PLL site that does connect,
  // and names the first one. When the hard IP connects to no LC PLL site at all, nothing is
  // posted.
  trace_rr_to_location_type(hip_location, LC_PLL, found, iport(3052), oport(9296), false);
  if (!found.empty()) post_error(hssi_make_msg_hssi_lc_pll_to_hip_no_conn(lc_pll->name(), std::string(pll_location->name()), std::string(found.front()->name())));
}

void HSSI_FPLAN_IMPL::check_hip_reset_pin(HSSI_FPLAN_INTERFACE* group) {
  // The check runs only while m_run_counter is zero and for groups that carry flag 0x02; the test
  // for channels must come before front() is called on them.
  if ((group->m_flags & 0x02) == 0 || m_run_counter != 0 || group->m_channels.empty()) return;
  FPP_LOCATION* entry = !m_strips.empty() && !m_strips.front()->m_hip_locations.empty() ? m_strips.front()->m_hip_locations.front() : nullptr;
  const HSSI_FPLAN_CHANNEL* first = group->m_channels.front();
  FPP_CELL* hip = channel_hip_cell(first);
  if (hip != nullptr) {
    check_hip_reset_pin_location(group, hip, entry);
    // The trace dereferences the entry and the first strip, and a non-null entry guarantees both.
    // The location check above accepts a null entry and returns without judging.
    if (entry != nullptr && debug_on()) trace_hip_connections(group, hip, entry);
  }
}

void HSSI_FPLAN_IMPL::check_hip_reset_pin_location(HSSI_FPLAN_INTERFACE* group, FPP_CELL* hip, FPP_LOCATION* entry) {
  FPP_CELL* pin = first_source(hip, IO_PAD);
  if (pin == nullptr) {
    // The pad may feed the hard IP directly or sit inside an IO cluster that does; the cluster is
    // tried only when there is no direct pad.
    FPP_CELL* io = first_source(hip, IO_CLUSTER);
    pin = io != nullptr ? io->descendant(IO_PAD) : nullptr;
  }
  if (pin == nullptr) return;
  FPP_LOCATION* pin_location = find_user_location(pin, nullptr, nullptr, nullptr, nullptr);
  if (pin_location == nullptr || entry == nullptr) return;
  std::vector<FPP_LOCATION*> reached;
  trace_rr_to_location_type(pin_location, hip->type(), reached, FPP_NULL, FPP_NULL, false);
  if (reached.empty()) {
    // When the pad itself reaches no hard IP, the trace is repeated from its enclosing IO cluster,
    // provided that is a different location.
    if (FPP_LOCATION* io = pin_location->parent(IO_CLUSTER); io != nullptr && io != pin_location) {
      trace_rr_to_location_type(io, hip->type(), reached, FPP_NULL, FPP_NULL, false);
    }
  }
  // The channel whose hard-IP site decides the expected pin: the group's only channel, or the
  // transmit channel of the first cell of its bonded group.
  const HSSI_FPLAN_CHANNEL* first = group->m_channels.front();
  FPP_CELL* decider = nullptr;
  if (group->m_channels.size() == 1) {
    decider = first->m_cell;
  } else {
    // With several channels the decision rests on the bonded group, so a group of several channels
    // without one ends here with no error, even if the pin reached nothing.
    if (first->m_group == nullptr || first->m_group->empty()) return;
    if (auto* cell = static_cast<FPP_CELL*>(first->m_group->front())) decider = cell->descendant(HSSI_TX_CHANNEL_CLUSTER);
  }
  if (decider == nullptr) return;
  FPP_LOCATION* expected = nullptr;
  if (FPP_LOCATION* located = find_user_location(decider, nullptr, nullptr, nullptr, nullptr)) {
    if (FPP_LOCATION* tx = located->parent(HSSI_TX_CHANNEL_CLUSTER)) expected = get_hip_reset_pad(tx);
  }
  // Four outcomes follow. A pin that reaches no hard IP is a mismatch when an expected pin is
  // known and illegal otherwise. A pin that reaches one is a mismatch only when a different pin is
  // expected, and is accepted when no expected pin is recorded.
  if (reached.empty()) {
    if (expected != nullptr) {
      post_error(hssi_make_msg_hssi_hip_rerest_pin_mismatch_location(pin->name(), std::string(pin_location->name()), std::string(expected->name())));
    } else {
      post_error(hssi_make_msg_hssi_hip_rerest_pin_illegal_location(pin->name(), std::string(pin_location->name())));
    }
  } else if (expected != nullptr && expected != pin_location) {
    post_error(hssi_make_msg_hssi_hip_rerest_pin_mismatch_location(pin->name(), std::string(pin_location->name()), std::string(expected->name())));
  }
}

// Debug: every link between the group's channels and its hard IP against the device's routing
// from the first hard-IP site's channels.
void HSSI_FPLAN_IMPL::trace_hip_connections(HSSI_FPLAN_INTERFACE* group, FPP_CELL* hip, FPP_LOCATION* entry) {
  std::vector<FPP_LOCATION*> found;
  const FPP_SYMBOL pld_type = element(1898);
  FPP_LOCATION* pld = nullptr;
  for (FPP_LOCATION* child : entry->children()) {
    if (child->type() == pld_type) {
      pld = child;
      break;
    }
  }
  if (pld == nullptr) return;
  // This hard-IP site, reached from the entry's own child, is the fixed reference for every link
  // comparison below.
  trace_rr_to_location_type(pld, hip->type(), found, FPP_NULL, FPP_NULL, false);
  if (found.empty()) return;
  FPP_LOCATION* hip_location = found.front();
  const HSSI_FPLAN_LOC* strip = m_strips.front();
  const int base = get_tx_location_index(entry);
  const auto print_types = [](const FPP_LINK* link) {
    hssi_debug_printf("HIP connection mismatch link source cell %s dest cell %s\n", link->source_cell()->type().text().c_str(),
                      link->destination_cell()->type().text().c_str());
  };
  for (std::size_t m = 0; m < group->m_channels.size(); ++m) {
    const HSSI_FPLAN_CHANNEL* channel = group->m_channels[m];
    std::vector<FPP_CELL*> cells;
    if (channel->m_cell != nullptr) channel->m_cell->get_descendants(pld_type, cells);
    if (channel->m_paired_cell != nullptr) {
      for (int e : {1885, 1896}) channel->m_paired_cell->get_descendants(element(e), cells);
    }
    const int mi = static_cast<int>(m);
    for (FPP_CELL* q : cells) {
      const bool tx = q->parent() != nullptr && q->parent()->type() == HSSI_TX_CHANNEL_CLUSTER;
      // Turns a group position into a strip index using the pair layout: with base 2 and the
      // group's second channel, mi is 1, so the transmit side is index 6 and the receive side is
      // index 7.
      const int index = 2 * (base + mi) + (tx ? 0 : 1);
      // A negative index reads as a large unsigned one: both are beyond the strip.
      if (static_cast<unsigned>(index) >= static_cast<unsigned>(strip->num_channels())) continue;
      const HSSI_FPLAN_CHANNEL* device_channel = strip->get_channel(index);
      FPP_LOCATION* channel_location = device_channel != nullptr ? device_channel->m_location : nullptr;
      if (channel_location == nullptr) continue;
      for (const FPP_LINK* link : q->links()) {
        if (link->is_removed()) continue;
        const std::string src = link->source_port().text();
        const std::string dst = link->destination_port().text();
        found.clear();
        // The direction of the link selects the trace. For a link into the hard IP it looks for
        // sources that feed the hard IP's input port, and in the other branch for destinations its
        // output port drives. Links that do not touch a cell of the hard IP's type are ignored.
        if (link->destination_cell()->type() == hip->type()) {
          trace_rr_from_location_type(hip_location, link->destination_port(), q->type(), link->source_port(), found, false);
          if (found.empty()) {
            hssi_debug_printf("HIP connection mismatch link source %d %s.%s to destination %s, no connection found in device", mi,
                              channel_location->cname(), src.c_str(), dst.c_str());
            print_types(link);
          } else if (FPP_LOCATION* parent = first_parent(found.front()); parent != nullptr && parent != channel_location) {
            hssi_debug_printf("HIP connection mismatch link source %d %s.%s to destination %s, expected source %s", mi,
                              channel_location->cname(), src.c_str(), dst.c_str(), parent->cname());
            print_types(link);
          }
        } else if (link->source_cell()->type() == hip->type()) {
          trace_rr_to_location_type(hip_location, q->type(), found, link->destination_port(), link->source_port(), false);
          if (found.empty()) {
            hssi_debug_printf("HIP connection mismatch link destination %d %s.%s from source %s, no connection found in device", mi,
                              channel_location->cname(), dst.c_str(), src.c_str());
            print_types(link);
          } else if (FPP_LOCATION* parent = first_parent(found.front()); parent != nullptr && parent != channel_location) {
            hssi_debug_printf("HIP connection mismatch link destination %d %s.%s from source %s, device destination %s", mi,
                              channel_location->cname(), dst.c_str(), src.c_str(), parent->cname());
            print_types(link);
          }
        }
      }
    }
  }
}
