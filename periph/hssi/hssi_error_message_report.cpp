// The floorplanner's reference-clock groups, its floorplan and design-info reports, the
// channel-group macrocells and the placer guide.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_module.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_error_message.h"

#include <climits>
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

// Collects channel groups that share reference clocks, compares their needs with the strips,
// reports the outcome as text, and prepares macrocells and location preferences for the placer.
// add_to_refclk_group fills m_refclk_groups for both the floorplan run and the macrocell build,
// and each of them deletes the list before it returns. The checks record their outcome through
// set_result, and a nonzero m_result stops the detailed floorplan. For the placer,
// set_group_target_location records targets by cell name, set_sort_sample_cell selects one, and
// sort_locations orders candidates by it, so these have to run in that order.
#define HSSI_SOURCE "periph/hssi/hssi_error_message_report"

namespace {

std::string atom_paths(const HSSI_FPLAN_ATOM_SET& atoms) {
  std::string text;
  for (const CDB_ATOM_NODE* atom : atoms) text += atom->get_string_hpath() + " ";
  return text;
}

// Reference-clock group order: more hard IPs, triplets, TX channels, RX channels first.
bool refclk_group_less(const HSSI_REFCLK_TO_INTERFACE* a, const HSSI_REFCLK_TO_INTERFACE* b) {
  const HSSI_FPLAN_USAGE& ua = a->m_usage;
  const HSSI_FPLAN_USAGE& ub = b->m_usage;
  // Equal groups compare false both ways, so the stable sorts that use this order leave them in
  // the sequence in which they were created.
  if (ua.m_hips != ub.m_hips) return ua.m_hips > ub.m_hips;
  if (ua.m_triplets != ub.m_triplets) return ua.m_triplets > ub.m_triplets;
  if (ua.m_tx_channels != ub.m_tx_channels) return ua.m_tx_channels > ub.m_tx_channels;
  return ua.m_rx_channels > ub.m_rx_channels;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reference-clock groups

// The group joins the first reference-clock group of the list that shares one of its reference
// clocks: the lowest first-group index of its atoms, one look-up per atom rather than a scan of
// the list per group.
void HSSI_FPLAN_IMPL::add_to_refclk_group(std::vector<HSSI_REFCLK_TO_INTERFACE*>& list, HSSI_FPLAN_INTERFACE* group) {
  HSSI_FPLAN_USAGE usage;
  get_interface_usage(group, usage);
  // The index is kept between calls and rebuilt when another list is passed or the size differs
  // from the one last seen, as happens after the groups were deleted and the list emptied.
  if (&list != m_refclk_index_list || list.size() != m_refclk_index_size) {
    m_refclk_group_index.clear();
    // Walking backwards lets the lowest index be written last: an atom held by groups 1 and 3 ends
    // up mapped to 1.
    for (std::size_t i = list.size(); i-- > 0;) {
      for (const CDB_ATOM_NODE* atom : list[i]->m_refclk_atoms) m_refclk_group_index[atom] = i;
    }
    m_refclk_index_list = &list;
  }
  // The list size serves as the mark for no match, and it is also the index a new group gets when
  // it is appended below.
  std::size_t first = list.size();
  for (const CDB_ATOM_NODE* atom : group->m_refclk_atoms) {
    auto it = m_refclk_group_index.find(atom);
    if (it != m_refclk_group_index.end()) first = std::min(first, it->second);
  }
  HSSI_REFCLK_TO_INTERFACE* r = nullptr;
  if (first < list.size()) {
    r = list[first];
    r->m_interfaces.push_back(group);
    // The group takes over all clocks of the newcomer, so a later interface can join through any
    // of them. Existing groups are not fused: an interface sharing clocks with groups 0 and 2
    // joins 0, and 2 stays separate.
    r->m_refclk_atoms.insert(group->m_refclk_atoms.begin(), group->m_refclk_atoms.end());
    r->m_usage.add(usage);
  } else {
    r = hssi_new<HSSI_REFCLK_TO_INTERFACE>(HSSI_SOURCE);
    r->m_refclk_atoms = group->m_refclk_atoms;
    r->m_interfaces.push_back(group);
    r->m_usage = usage;
    list.push_back(r);
  }
  for (const CDB_ATOM_NODE* atom : group->m_refclk_atoms) {
    auto [it, added] = m_refclk_group_index.emplace(atom, first);
    // An atom that already belongs to an earlier group keeps the lower index, which preserves the
    // rule that the first matching group wins.
    if (!added) it->second = std::min(it->second, first);
  }
  m_refclk_index_size = list.size();
}

// ---------------------------------------------------------------------------------------------
// The run's floorplan report

void HSSI_FPLAN_IMPL::post_line(const std::string& line) {
  MSG_POST* info = hssi_make_msg_hssi_err_design_device_info(line);
  info->post();
  delete info;
}

// Groups the interfaces, checks each group's needs against the strips, and starts the detailed
// floorplan only if no check has failed. Mode 1 is passed on to the detailed floorplan and marks
// the floorplan as sticky, even when a check failed.
void HSSI_FPLAN_IMPL::floorplan_and_report(int mode) {
  for (HSSI_FPLAN_INTERFACE* g : m_interfaces) add_to_refclk_group(m_refclk_groups, g);
  for (HSSI_REFCLK_TO_INTERFACE* r : m_refclk_groups) {
    check_refclk_group_same_strip(r);
    HSSI_FPLAN_USAGE total;
    std::vector<const FPP_CELL*> ibufs;
    bool att = false;
    for (const HSSI_FPLAN_INTERFACE* g : r->m_interfaces) {
      HSSI_FPLAN_USAGE usage;
      get_interface_usage(g, usage);
      total.add(usage);
      if (g->m_channels.empty()) continue;
      const FPP_CELL* ibuf = g->m_channels.back()->m_pma_aux_ibuf != nullptr ? g->m_channels.back()->m_pma_aux_ibuf : g->m_channels.front()->m_pma_aux_ibuf;
      if (std::find(ibufs.begin(), ibufs.end(), ibuf) == ibufs.end()) ibufs.push_back(ibuf);
      // One group whose first channel has class 2 is enough to judge the whole reference-clock
      // group by the ATT limits below.
      att = att || g->m_channels.front()->m_class == 2;
    }
    // Replaces the plain sum by the transmit sides the combined usage needs; this must wait until
    // all interfaces have been added.
    total.m_tx_channels = total.tx_sides_needed();
    r->m_placed = false;
    if (m_strips.empty()) continue;
    int left = m_strips.front()->num_standard_channels();
    // A strip without channel records says nothing of its capacity (the RW device keeps its
    // channels' pins in pin groups, so its channel locations make no records): no judgement.
    if (left == 0) continue;
    int right = m_strips.size() == 2 ? m_strips[1]->num_channels() : 0;
    // In this mode the strip lists count transmit and receive entries separately, so 48 entries
    // stand for 24 channels.
    if ((m_mode & 0x04) != 0) {
      left /= 2;
      right /= 2;
    }
    if (!att) {
      if (total.m_tx_channels > left || total.m_rx_channels > left) report_refclk_capacity(r, total, left, 1);
      // A strip offers one CDR PLL per triplet, so 24 channels allow 8.
      if (total.m_cmu_plls > left / 3) report_refclk_capacity(r, total, left, 2);
    } else if (right != 0 && right != left) {
      // Four channels of the right strip are kept for ATT use: of 28 channels, 24 remain for the
      // others. The test for at least 4 keeps the limit from going negative.
      if (right >= 4 && (total.m_tx_channels > right - 4 || total.m_rx_channels > right - 4)) report_refclk_capacity(r, total, right - 4, 1);
      if (total.m_tx_att_channels > 4 || total.m_rx_att_channels > 4) report_refclk_capacity(r, total, 4, 1);
    }
    const int blocks = static_cast<int>(m_strips.front()->m_children.size());
    // Groups with different aux input buffers cannot share a quadrant, so there may be no more
    // distinct buffers than the first strip has child blocks.
    if (blocks != 0 && static_cast<int>(ibufs.size()) > blocks) {
      m_queued_messages.push_back(hssi_make_msg_hssi_capacity_check_quad1_msg(static_cast<int>(ibufs.size()), atom_paths(r->m_refclk_atoms), blocks));
      set_result(1);
    }
  }
  if (m_result == 0) {
    // The sort puts the most demanding reference-clock groups at the front before the list is
    // handed to the floorplan.
    std::stable_sort(m_refclk_groups.begin(), m_refclk_groups.end(), refclk_group_less);
    detail_floorplan(m_refclk_groups, mode == 1);
  }
  if (mode == 1) m_sticky_floorplan = true;
  // The report reads the groups and has to come before their deletion further down.
  if (m_result != 0 || debug_on()) print_design_info(m_refclk_groups);
  if (debug_on()) print_device_floorplan();
  // The strips' lists name the groups deleted here.
  for (HSSI_FPLAN_LOC* strip : m_strips) strip->clear_assignments();
  for (HSSI_FPLAN_INTERFACE* g : m_interfaces) g->m_flags &= static_cast<uint8_t>(~0x04);
  for (HSSI_REFCLK_TO_INTERFACE*& r : m_refclk_groups) hssi_delete(r);
  m_refclk_groups.clear();
}

// The first channel with a known location sets the reference strip, and each later channel is
// compared with it. Channels without a location are skipped, and every channel on another strip
// gets an error of its own.
void HSSI_FPLAN_IMPL::check_refclk_group_same_strip(HSSI_REFCLK_TO_INTERFACE* group) {
  const HSSI_FPLAN_CHANNEL* first = nullptr;
  const FPP_LOCATION* first_location = nullptr;
  const FPP_LOCATION* strip = nullptr;
  for (const HSSI_FPLAN_INTERFACE* g : group->m_interfaces) {
    for (const HSSI_FPLAN_CHANNEL* ch : g->m_channels) {
      auto it = m_channel_to_location.find(ch);
      if (it == m_channel_to_location.end() || it->second == nullptr) continue;
      const FPP_LOCATION* own_strip = it->second->ancestor(HSSI_STRIP_CLUSTER);
      if (first == nullptr) {
        first = ch;
        first_location = it->second;
        strip = own_strip;
        continue;
      }
      if (own_strip == strip) continue;
      // The channels' cluster locations by the pins the user assigned, not by their cluster names.
      MSG_POST* error = hssi_make_msg_hssi_constraint_check_refclk_msg(first->m_name, fpp_location_user_name(first_location), ch->m_name,
                                                                        fpp_location_user_name(it->second));
      error->post();
      delete error;
      set_result(2);
    }
  }
}

// Kind 1 reports too many channels: the message is posted at once with result 2, or queued with
// result 1 in aux mode. Any other kind reports CDR PLLs, which is always queued with result 1.
void HSSI_FPLAN_IMPL::report_refclk_capacity(HSSI_REFCLK_TO_INTERFACE* group, const HSSI_FPLAN_USAGE& total, int available, int kind) {
  const std::string pins = atom_paths(group->m_refclk_atoms);
  if (kind == 1) {
    MSG_POST* msg = hssi_make_msg_hssi_capacity_check_ref_clk_msg(
        pins, stl_sprintf("%d tx channels, %d rx channels", total.m_tx_channels, total.m_rx_channels), available);
    if (!pma_aux_mode()) {
      msg->post();
      delete msg;
      set_result(2);
    } else {
      // The message is handed to the queue and not deleted here, unlike in the branch that posts
      // it directly.
      m_queued_messages.push_back(msg);
      set_result(1);
    }
    return;
  }
  // Too many CDR PLLs matter only if they and the transmit channels together exceed the strip.
  // With 24 available, 9 PLLs and 20 channels are reported with a limit of 8, while 9 PLLs and 10
  // channels are not.
  if (available < total.m_tx_channels + total.m_cmu_plls) {
    m_queued_messages.push_back(
        hssi_make_msg_hssi_capacity_check_ref_clk__cdr_pll_msg(pins, stl_sprintf("%d cdr plls", total.m_cmu_plls), available / 3));
    set_result(1);
  }
}

void HSSI_FPLAN_IMPL::print_design_info(const std::vector<HSSI_REFCLK_TO_INTERFACE*>& list) {
  if (list.empty()) return;
  // The text is gathered in full before anything is posted, so that it can be compared with the
  // previous report.
  std::vector<std::string> lines{"===========================HSSI DESIGN INFO==========================="};
  for (const HSSI_REFCLK_TO_INTERFACE* r : list) {
    lines.push_back("Reference Clocks: " + atom_paths(r->m_refclk_atoms));
    for (const HSSI_FPLAN_INTERFACE* g : r->m_interfaces) g->print_group_info(this, &lines);
  }
  // The check run and the guide run of one round find the same groups: the user reads the report
  // once (a developer's debug output keeps every run's).
  if (!debug_on() && lines == m_last_design_info) return;
  for (const std::string& line : lines) post_line(line);
  m_last_design_info = std::move(lines);
}

void HSSI_FPLAN_INTERFACE::print_group_info(HSSI_FPLAN_IMPL* impl, std::vector<std::string>* lines) const {
  const HSSI_FPLAN_CHANNEL* p = key_channel();
  if (p == nullptr) return;
  const HSSI_FPLAN_CHANNEL* first = m_channels.front();
  std::string kind;
  // With direction 3 the key channel decides: a paired cell makes it duplex, otherwise the
  // presence of PLLs makes it a transmit group and their absence a receive group.
  if (get_direction() == 3) {
    kind = p->m_paired_cell != nullptr ? "duplex" : (!p->m_plls.empty() ? "tx" : "rx");
  } else {
    kind = get_direction() == 2 ? "tx" : "rx";
  }
  std::string flags;
  // A bonded group is marked only with HIP besides its kind; the xN, ATT and RJ marks appear for
  // unbonded groups alone.
  if (first->m_group != nullptr) {
    flags = " bonded";
    if (is_hip()) flags += " HIP";
  } else {
    flags = " unbonded";
    if (!m_master_cgbs.empty()) flags += " xN";
    if (is_hip()) flags += " HIP";
    if (first->m_class == 2) flags += " ATT";
    if (is_rj()) flags += " RJ";
  }
  std::string line = "   Transceiver Group Info: type: " + kind + flags + ", reference clk: " + atom_paths(p->m_refclk_atoms);
  line += stl_sprintf(p->m_plls.size() < 2 ? ", %d pll(id):" : ", %d plls(ids):", static_cast<int>(p->m_plls.size()));
  for (std::size_t i = 0; i < p->m_plls.size(); ++i) {
    const FPP_CELL* pll = p->m_plls[i];
    line += pll->type() == impl->LC_PLL ? " lc" : (pll->type() == impl->CDR_PLL ? " cmu" : " ff_pll");
    // The list of merge ids may be shorter than the list of PLLs; a PLL beyond its end is printed
    // without an id.
    if (i < p->m_pll_merge_ids.size()) line += stl_sprintf("(%d)", p->m_pll_merge_ids[i]);
    if ((impl->m_mode & 0x02) != 0 && pll->location() != nullptr) line += " (" + std::string(pll->location()->name()) + ") ";
  }
  lines->push_back(line);
  // The FXMM interface by its merge id, and by its reconfiguration controller group when it has
  // one (INT_MAX stands for none).
  std::string fxmm = stl_sprintf("%d", p->m_fxmm_merge_id);
  if (p->m_fxmm_group_id > 0 && p->m_fxmm_group_id != INT_MAX) fxmm += stl_sprintf(" (group %d)", p->m_fxmm_group_id);
  lines->push_back("    pma_aux_ibuf:" + (p->m_pma_aux_ibuf != nullptr ? p->m_pma_aux_ibuf->name() : std::string("none")) +
                   stl_sprintf("(%d)", p->m_pma_aux_merge_id) + ", fxmm_id: " + fxmm);
  for (const HSSI_FPLAN_CHANNEL* ch : m_channels) {
    // The printed id is that of the enclosing cell when there is one, and of the channel cell
    // itself otherwise.
    const FPP_CELL* named = ch->m_cell->parent() != nullptr ? ch->m_cell->parent() : ch->m_cell;
    lines->push_back("      Channel " + ch->m_name + stl_sprintf("(%d)", named->id()));
  }
}

// Builds one half of a report row for the strip entry i. In the mode with locations it also
// prints, once per six-pack of 12 entries, the PLL sites that can feed the clock block of that
// entry, as debug output apart from the returned text.
std::string HSSI_FPLAN_LOC::format_channel_entry(int base, bool right, int i, HSSI_FPLAN_IMPL* impl) const {
  const HSSI_FPLAN_CHANNEL* c = m_channels[static_cast<std::size_t>(i)];
  if (i % 12 == 0 && (impl->m_mode & 0x02) != 0 && impl->TX_CGB) {
    if (FPP_LOCATION* cgb = c->m_location->child(impl->TX_CGB)) {
      std::vector<FPP_LOCATION*> found;
      for (FPP_SYMBOL type : {impl->LC_PLL, impl->FRACTIONAL_PLL, impl->CDR_PLL}) {
        if (type) impl->trace_rr_from_location_type(cgb, impl->TX_PLL_PORT, type, FPP_NULL, found, false);
      }
      std::string plls;
      for (std::size_t k = 0; k < found.size(); ++k) {
        plls += found[k]->name();
        if (!found[k]->get_cells().empty()) plls += "(" + found[k]->get_cells().front()->name() + ")";
        plls += " ";
        if (k == 1) plls += ";";
      }
      hssi_debug_printf("%s", (plls + "\n").c_str());
    }
  }
  const std::string& t = c->m_location_text;
  std::string display;
  bool has_cell = false;
  auto it = impl->m_location_to_cell.find(c->m_location);
  if (it != impl->m_location_to_cell.end() && it->second != nullptr) {
    has_cell = true;
    const FPP_CELL* pad = impl->find_positive_pad_cell(it->second);
    // The name of the positive pad is preferred, since the cell found at the location need not be
    // the pad itself.
    display = pad != nullptr ? pad->name() : it->second->name();
  }
  int width = 50;
  if (has_cell) {
    width = static_cast<int>(t.size() + display.size());
    // The column is at least 50 wide and grows for long names: texts of 10 and 30 characters give
    // 50, and 10 and 45 give 65, which leaves 10 blanks either way.
    width = width + 2 < 50 ? 50 : width + 10;
  }
  int n = base + i;
  // The two entries of a pair show the same channel number: entries 6 and 7 both become 3.
  if ((impl->m_mode & 0x04) != 0) n /= 2;
  const bool att = c->m_class == 2;
  std::string entry;
  // The right half ends the row, so it needs neither a channel number nor padding.
  if (right) {
    entry = stl_sprintf(att ? "           PIN_%s(%s) (ATT)" : "           PIN_%s(%s)", c->m_name.c_str(), t.c_str());
    if (has_cell) entry += "   " + display;
    return entry;
  }
  entry = stl_sprintf(att ? "Channel_%d: PIN_%s(%s)(ATT)" : "Channel_%d: PIN_%s(%s)", n, c->m_name.c_str(), t.c_str());
  if (has_cell) entry += "   " + display;
  // Padding never goes below zero.
  const int blanks = width - static_cast<int>(t.size()) - static_cast<int>(display.size()) - (att ? 5 : 0);
  entry.append(static_cast<std::size_t>(std::max(0, blanks)), ' ');
  return entry;
}

void HSSI_FPLAN_IMPL::print_device_floorplan() {
  post_line("===========================================HSSI Device Floorplan=====================================");
  post_line("            Left HSSI Strip" + std::string(66, ' ') + "Right HSSI Strip");
  const std::string quadrant = "  HSSI Quadrant(Transceiver groups with different pma_aux_ibufs can not be in the same quadrant)";
  // Rows over a left node and an optional right node, both of their own channel lists.
  const auto rows = [&](const HSSI_FPLAN_LOC* left, const HSSI_FPLAN_LOC* right, int base) {
    const int nl = left != nullptr ? static_cast<int>(left->m_channels.size()) : 0;
    const int nr = right != nullptr ? static_cast<int>(right->m_channels.size()) : 0;
    for (int i = 0; i < std::max(nl, nr); ++i) {
      if (i != 0 && i % 12 == 0) post_line("  HSSI Six_Pack");
      std::string row;
      if (i < nl) row += left->format_channel_entry(base, false, i, this);
      if (i < nr) row += right->format_channel_entry(base, true, i, this);
      post_line(row);
    }
  };
  if (m_strips.size() == 1) {
    if (!m_pma_aux_blocks.empty()) {
      post_line(quadrant);
      rows(m_pma_aux_blocks.front(), nullptr, 0);
    } else {
      rows(m_strips.front(), nullptr, 0);
    }
  } else if (m_strips.size() >= 2) {
    if (!m_pma_aux_blocks.empty()) {
      const std::size_t h = m_pma_aux_blocks.size() / 2;
      int base = 0;
      for (std::size_t j = 0; j < h; ++j) {
        post_line(quadrant);
        // The first half of the blocks belongs to the left strip and the second half to the right
        // one: with 4 blocks, block 0 is printed beside block 2 and block 1 beside block 3.
        rows(m_pma_aux_blocks[j], m_pma_aux_blocks[j + h], base);
        // Carries the channel numbering on from one quadrant to the next, since each block counts
        // its own entries from zero.
        base += static_cast<int>(m_pma_aux_blocks[j]->m_channels.size());
      }
    } else {
      rows(m_strips[0], m_strips[1], 0);
    }
  }
  post_line("===========================================End of HSSI Device Floorplan=====================================");
}

// ---------------------------------------------------------------------------------------------
// Channel-group macrocells

namespace {

// Group macrocell order: RJ groups first, more CDR PLLs first, more channels first; ties keep
// creation order.
bool macrocell_order_less(const HSSI_FPLAN_INTERFACE* a, const HSSI_FPLAN_INTERFACE* b) {
  if (a->is_rj() != b->is_rj()) return a->is_rj();
  const int ca = a->count_plls_of_type(a->m_impl->CDR_PLL), cb = b->count_plls_of_type(b->m_impl->CDR_PLL);
  if (ca != cb) return ca > cb;
  return a->m_channels.size() > b->m_channels.size();
}

}  // namespace

// Chooses the PLL that accompanies a group into its macrocell. A CDR PLL without a user location
// wins; otherwise any located PLL makes the result null, and without one the last PLL not yet
// taken is returned. The chosen PLL is not entered in ids, so the caller has to do that when it
// adds it.
FPP_CELL* HSSI_FPLAN_IMPL::find_group_anchor_pll(HSSI_FPLAN_INTERFACE* group, std::set<int>& ids) {
  std::vector<FPP_CELL*> master_plls;
  group->collect_master_cgb_plls(master_plls);
  // PLLs behind the group's master CGBs are marked as taken first, so they can never become the
  // anchor. The marks stay in the caller's set and also hold for later groups.
  for (const FPP_CELL* c : master_plls) ids.insert(c->id());
  FPP_CELL* untaken = nullptr;
  FPP_CELL* constrained = nullptr;
  FPP_CELL* free_cdr = nullptr;
  const HSSI_FPLAN_CHANNEL* first = group->m_channels.front();
  for (FPP_CELL* pll : first->m_plls) {
    if (ids.count(pll->id())) continue;
    untaken = pll;
    if (find_user_location(pll, nullptr, nullptr, nullptr, nullptr) != nullptr) {
      constrained = pll;
    } else if (pll->type() == CDR_PLL) {
      free_cdr = pll;
    }
  }
  // A group without PLLs falls back on the cell of its first reference clock, which may be null.
  if (first->m_plls.empty() && !group->m_refclk_atoms.empty() && design() != nullptr) {
    untaken = design()->get_cell_by_payload(static_cast<FPP_PAYLOAD>((*group->m_refclk_atoms.begin())->get_id()));
  }
  if (free_cdr != nullptr) return free_cdr;
  return constrained == nullptr ? untaken : nullptr;
}

// Works in two passes. The first puts small unbonded groups with a common reference clock into one
// macrocell, and the second gives a macrocell of its own to each remaining group that qualifies.
// The sets done and ids carry over, so that neither a group nor an anchor is added twice.
void HSSI_FPLAN_IMPL::create_channel_group_macrocells() {
  // The model build makes the macrocells; a later call (the design step asks again) would put
  // every channel cell into a second set.
  if ((m_options & 0x08) == 0 || m_macrocells_made || design() == nullptr) return;
  m_macrocells_made = true;
  const bool nonbond = cfg_is_on("enable_nonbond_macro", true);
  // This reorders m_interfaces itself, so everything that walks the list later sees the new order.
  std::stable_sort(m_interfaces.begin(), m_interfaces.end(), macrocell_order_less);
  for (HSSI_FPLAN_INTERFACE* g : m_interfaces) add_to_refclk_group(m_refclk_groups, g);
  std::stable_sort(m_refclk_groups.begin(), m_refclk_groups.end(), refclk_group_less);
  std::set<const HSSI_FPLAN_INTERFACE*> done;
  std::set<int> ids;
  const auto make = [&](FPP_SYMBOL type) {
    FPP_MACROCELL* macrocell = FPP_MACROCELL::create(design());
    macrocell->set_type(type);
    macrocell->set_name(type.text() + "_" + std::to_string(macrocell->id()));
    m_macrocells.push_back(macrocell);
    return macrocell;
  };
  const auto add = [&](FPP_MACROCELL* macrocell, FPP_CELL* cell) {
    macrocell->add_child(cell);
    hssi_debug_printf("Adding %s cell %d to %s macrocell %d", cell->type().text().c_str(), cell->id(), macrocell->type().text().c_str(), macrocell->id());
  };
  if (nonbond) {
    for (HSSI_REFCLK_TO_INTERFACE* r : m_refclk_groups) {
      const HSSI_FPLAN_USAGE& u = r->m_usage;
      // Sharing is limited to what fits one six-pack: up to 6 transmit channels, 2 PLLs of each
      // kind, and receive channels plus CDR PLLs of at most 2. A single interface has nothing to
      // share and is left to the second pass.
      if (u.m_tx_channels > 6 || u.m_cmu_plls > 2 || u.m_lc_plls > 2 || u.m_fplls > 2 || u.m_rx_channels + u.m_cmu_plls > 2 || r->m_interfaces.size() <= 1) continue;
      FPP_MACROCELL* macrocell = nullptr;
      for (HSSI_FPLAN_INTERFACE* g : r->m_interfaces) {
        // Groups that are bonded, belong to a hard IP or are already tied to a master channel or
        // region are left out, since a shared macrocell would tie them to the others.
        if (g->is_hip() || g->is_bonded() || g->m_master_channel >= 0 || g->m_region_y != -1) continue;
        // Created at the first group that qualifies, so a reference clock whose groups are all
        // skipped leaves no empty macrocell behind.
        if (macrocell == nullptr) macrocell = make(HSSI_CHANNEL_UNBONDED_GROUP);
        done.insert(g);
        FPP_CELL* anchor = find_group_anchor_pll(g, ids);
        const FPP_CELL* duplex = nullptr;
        // The insertion succeeds only the first time, so a PLL shared by several groups is added
        // once. It stands last in the condition, because an id must not be marked as taken when
        // the PLL is not added.
        if (!g->is_rj() && anchor != nullptr && ids.insert(anchor->id()).second) {
          FPP_CELL* top = anchor->top_ancestor();
          add(macrocell, top);
          // A PLL may sit in the duplex cluster of one of the group's own channels. Remembering
          // that cluster lets the channel loop skip it rather than add the same cell twice.
          if (top->type() == HSSI_DUPLEX_CHANNEL_CLUSTER) duplex = top;
        }
        for (const HSSI_FPLAN_CHANNEL* ch : g->m_channels) {
          FPP_CELL* top = ch->m_cell->top_ancestor();
          if (top != duplex) add(macrocell, top);
        }
        // For RJ groups the anchor follows the channels, whereas for the others it comes before
        // them.
        if (g->is_rj() && anchor != nullptr && ids.insert(anchor->id()).second) add(macrocell, anchor->top_ancestor());
        for (const CDB_ATOM_NODE* atom : r->m_refclk_atoms) {
          FPP_CELL* cell = design()->get_cell_by_payload(static_cast<FPP_PAYLOAD>(atom->get_id()));
          if (cell != nullptr && ids.insert(cell->id()).second) add(macrocell, cell->top_ancestor());
        }
      }
    }
  }
  // The reference-clock groups were needed only for the first pass. Emptying the list here leaves
  // it ready for the floorplan run, which fills it from the start again.
  for (HSSI_REFCLK_TO_INTERFACE*& r : m_refclk_groups) hssi_delete(r);
  m_refclk_groups.clear();
  for (HSSI_FPLAN_INTERFACE* g : m_interfaces) {
    const HSSI_FPLAN_CHANNEL* first = g->m_channels.front();
    if ((!nonbond && first->m_group == nullptr) || g->is_hip() || first->m_plls.empty() || done.count(g)) continue;
    FPP_MACROCELL* macrocell = make(first->m_group != nullptr ? HSSI_CHANNEL_BONDED_GROUP : HSSI_CHANNEL_UNBONDED_GROUP);
    // Called for bonded groups as well, although their anchor is not added below; the call still
    // marks the PLLs behind their master CGBs as taken.
    FPP_CELL* anchor = find_group_anchor_pll(g, ids);
    const FPP_CELL* duplex = nullptr;
    if (first->m_group == nullptr && !g->is_rj() && g->m_master_cgbs.empty() && anchor != nullptr && ids.insert(anchor->id()).second) {
      FPP_CELL* top = anchor->top_ancestor();
      add(macrocell, top);
      if (top->type() == HSSI_DUPLEX_CHANNEL_CLUSTER) duplex = top;
    }
    for (std::size_t i = 0; i < g->m_channels.size(); ++i) {
      FPP_CELL* cell = g->m_channels[i]->m_cell;
      // In a bonded group the member at the same position replaces the channel's own cell. Past
      // the end of the member list, or at a null member, the channel's cell is used.
      if (first->m_group != nullptr && i < first->m_group->size()) {
        if (auto* member = static_cast<FPP_CELL*>((*first->m_group)[i])) cell = member;
      }
      FPP_CELL* top = cell->top_ancestor();
      if (top == duplex) continue;
      add(macrocell, top);
      // An RJ group gets its anchor right after the first channel. If that brings in a duplex
      // cluster, later channels in the same cluster are skipped.
      if (g->is_rj() && i == 0 && anchor != nullptr && ids.insert(anchor->id()).second) {
        FPP_CELL* top2 = anchor->top_ancestor();
        add(macrocell, top2);
        if (top2->type() == HSSI_DUPLEX_CHANNEL_CLUSTER) duplex = top2;
      }
    }
  }
}

// Gives each xN group with a known region a target: the channel location of its strip that lies
// nearest in y. Groups that lack either coordinate are left without one.
void HSSI_FPLAN_IMPL::pin_located_xn_groups() {
  for (HSSI_FPLAN_INTERFACE* g : m_interfaces) {
    if (g->m_master_cgbs.empty() || g->m_region_x == -1 || g->m_region_y == -1) continue;
    // A device of one strip has no right strip: the group looks at the left one.
    const std::size_t index = g->m_region_x < 10 || m_strips.size() < 2 ? 0 : 1;
    if (index >= m_strips.size()) continue;
    const HSSI_FPLAN_LOC* strip = m_strips[index];
    const int n = strip->num_channels();
    const HSSI_FPLAN_CHANNEL* best = nullptr;
    int distance = 1000;
    for (int i = 0; i < n; ++i) {
      const HSSI_FPLAN_CHANNEL* ch = strip->get_channel(i);
      if (ch == nullptr) continue;
      const int d = std::abs(ch->m_location->y() - g->m_region_y);
      // The strict comparison keeps the first of two equally near channels, and the starting value
      // means that a channel 1000 or more away is never chosen.
      if (d < distance) {
        distance = d;
        best = ch;
      }
    }
    if (best != nullptr) set_group_target_location(g, best->m_location);
  }
}

void HSSI_FPLAN_IMPL::set_group_target_location(HSSI_FPLAN_INTERFACE* group, FPP_LOCATION* location) {
  // Targets are stored under the name of the top-level cell, and set_sort_sample_cell looks them
  // up by the name of the cell it is given. A cell shared by two groups keeps the target written
  // last.
  const auto target = [&](FPP_CELL* cell) { m_name_to_location[cell->top_ancestor()->name()] = location; };
  for (const HSSI_FPLAN_CHANNEL* ch : group->m_channels) {
    for (FPP_CELL* pll : ch->m_plls) target(pll);
  }
  for (FPP_CELL* cgb : group->m_master_cgbs) target(cgb);
  for (FPP_CELL* pll : group->m_channels.front()->m_cascade_plls) target(pll);
}

// ---------------------------------------------------------------------------------------------
// The placer guide

void HSSI_FPLAN_IMPL::set_sort_sample_cell(FPP_CELL* cell) {
  m_target_x = -1;
  m_target_y = -1;
  m_sample_cell = cell;
  m_sample_interface = nullptr;
  if (cell == nullptr) return;
  auto named = m_name_to_location.find(cell->name());
  if (named != m_name_to_location.end() && named->second != nullptr) {
    m_target_y = named->second->y();
    m_target_x = named->second->x();
  }
  auto it = m_cell_to_channel.find(cell);
  if (it == m_cell_to_channel.end() || it->second == nullptr) return;
  m_sample_channel = it->second;
  if (m_sample_channel->m_interface != nullptr) {
    m_sample_interface = m_sample_channel->m_interface;
    return;
  }
  // A channel without an interface may be one half of a pair whose other half carries it, so the
  // paired cell's channel is asked next.
  if (m_sample_channel->m_paired_cell != nullptr) {
    auto paired = m_cell_to_channel.find(m_sample_channel->m_paired_cell);
    if (paired != m_cell_to_channel.end() && paired->second != nullptr && paired->second->m_interface != nullptr) {
      m_sample_interface = paired->second->m_interface;
    }
  }
}

int HSSI_FPLAN_IMPL::location_sort_key(const FPP_LOCATION* location) const {
  // Another column costs as much as 1000 rows. For a target at x 5 and y 40, a location at (5, 43)
  // gets 3 and one at (7, 40) gets 1000. Without a target column there is no penalty.
  const int penalty = m_target_x != -1 && m_target_x != location->x() ? 1000 : 0;
  return std::abs(location->y() - m_target_y) + penalty;
}

void HSSI_FPLAN_IMPL::move_cluster_location_first(std::vector<FPP_LOCATION*>& locations) const {
  if (locations.size() < 3) return;
  int max_y = 0, min_y = 1000;
  int max_index = -1, min_index = -1;
  for (std::size_t i = 0; i < locations.size(); ++i) {
    const int y = locations[i]->y();
    if (y > max_y) {
      max_y = y;
      max_index = static_cast<int>(i);
    } else if (y < min_y) {
      min_y = y;
      min_index = static_cast<int>(i);
    }
  }
  if (max_index < 0 || min_index < 0) return;
  const std::string_view name = locations[static_cast<std::size_t>(min_index)]->name();
  const std::size_t at = name.find("_CLUSTER_");
  if (at == std::string_view::npos) return;
  // The 9 skips the characters of the searched text, so the conversion starts at the number behind
  // it. It reads from cname because strtol needs a terminated string, which a string_view does not
  // promise.
  const long number = std::strtol(locations[static_cast<std::size_t>(min_index)]->cname() + at + 9, nullptr, 10);
  // A number of 0 on the lowest location brings that location to the front, and any other number
  // brings the highest. It is a swap, so the former first location takes the vacated place.
  std::swap(locations.front(), locations[static_cast<std::size_t>(number == 0 ? min_index : max_index)]);
}

// Reorders the candidates for the sample cell in place and neither adds nor drops any. Without
// option 0x04, a sample cell or a target row, the list stays as it came.
void HSSI_FPLAN_IMPL::sort_locations(std::vector<FPP_LOCATION*>& locations) {
  if ((m_options & 0x04) == 0 || m_sample_cell == nullptr) return;
  const HSSI_FPLAN_INTERFACE* g = m_sample_interface;
  // Small groups without master CGBs that have clock outputs do not sort by distance; they only
  // have one end of the cluster row moved to the front.
  if (g != nullptr && g->m_clock_out_count != 0 && g->m_master_cgbs.empty() && g->m_channels.size() < 3) {
    move_cluster_location_first(locations);
    return;
  }
  // For rows below 1000 this makes the key shrink as y grows, so the topmost location comes first.
  // It replaces any recorded target row, while a recorded column still counts.
  if (m_sample_cell->type() == LC_PLL && m_fast_lc_plls.count(m_sample_cell->name())) m_target_y = 1000;
  if (m_target_y == -1) return;
  // Each key once, then a stable sort: equal keys keep the placer's order in every run.
  std::vector<std::pair<int, std::size_t>> keys;
  keys.reserve(locations.size());
  // The original index travels with each key, because the sorted keys alone could not tell which
  // location they came from.
  for (std::size_t i = 0; i < locations.size(); ++i) keys.emplace_back(location_sort_key(locations[i]), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FPP_LOCATION*> sorted;
  sorted.reserve(locations.size());
  for (const auto& key : keys) sorted.push_back(locations[key.second]);
  locations.swap(sorted);
}
