// The floorplanner's design model: a channel record for every transceiver channel cell, and the
// transceiver groups that the channels form by bonding, PLLs, FXMM interface and PMA AUX block.
#include <algorithm>
#include <unordered_set>

#include "host/base/cfg.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_translator.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_channel_placement_planner.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_legality_checker.h"
#include "periph/hssi/hssi_module_base.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

// Builds the channel records in a first stage and the groups in a second. build_design_channels
// walks netlist links outward from each channel cell to find its PLLs, reference clock pads, FXMM
// interface and PMA AUX block, then links paired records once they are all in the cell map.
// build_groups depends on those records: it reduces each one to merge ids and comparison keys,
// joins channels whose keys match, and then sorts and analyses the finished groups. Findings that
// concern the whole design travel through m_options bits, while findings for one channel or group
// sit in its m_flags. The accessors at the end answer for a group through one or two chosen
// channels.
#define HSSI_SOURCE "periph/hssi/hssi_error_message_design"

namespace {

// The three helpers turn raw enum numbers into symbols, so that they can be compared with cell
// types and link ports, which are symbols too.
FPP_SYMBOL element(int value) { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(value)); }
FPP_SYMBOL iport(int value) { return PCC_TRANSLATOR::get()->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(value), 0); }
FPP_SYMBOL oport(int value) { return PCC_TRANSLATOR::get()->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(value), 0); }

// The value of the cell's first requirement of the name, or -1.
int requirement_value(const FPP_CELL* cell, FPP_SYMBOL name) {
  // A result of -1 cannot be told from a stored value of -1, so the callers here also ask
  // has_requirement_named before they rely on the number.
  if (cell == nullptr || !name) return -1;
  for (const FPP_REQUIREMENT& r : cell->requirements()) {
    if (r.name != name) continue;
    if (r.value.kind() == FPP_VAL::INT) return r.value.int_value();
    // A merge requirement without a value carries its group.
    return r.group;
  }
  return -1;
}

// A null name means the symbol is not available and counts as "no requirement". The cell itself
// must not be null.
bool has_requirement_named(const FPP_CELL* cell, FPP_SYMBOL name) { return name && cell->has_requirement(name); }

// Distinct source cells of the cell's links from other cells, of the type (null: any), in link order.
void collect_link_sources(std::vector<FPP_CELL*>& out, const FPP_CELL* cell, FPP_SYMBOL type) {
  for (const FPP_LINK* link : cell->links()) {
    FPP_CELL* src = link->source_cell();
    // A cell's link list holds links in both directions; a link whose source is the cell itself is
    // an outgoing one and is skipped.
    if (src == cell || link->is_removed()) continue;
    if (type && src->type() != type) continue;
    // The search covers what the caller already had in the vector, so repeated calls with one
    // vector build a single list without duplicates.
    if (std::find(out.begin(), out.end(), src) == out.end()) out.push_back(src);
  }
}

// Mirror of collect_link_sources for outgoing links, with the same rules: removed links skipped, a
// null type matches any cell, link order kept, no duplicates.
void collect_link_destinations(std::vector<FPP_CELL*>& out, const FPP_CELL* cell, FPP_SYMBOL type) {
  for (const FPP_LINK* link : cell->links()) {
    FPP_CELL* dst = link->destination_cell();
    if (dst == cell || link->is_removed()) continue;
    if (type && dst->type() != type) continue;
    if (std::find(out.begin(), out.end(), dst) == out.end()) out.push_back(dst);
  }
}

std::vector<FPP_CELL*> descendants_of(const FPP_CELL* cell, FPP_SYMBOL type) {
  std::vector<FPP_CELL*> out;
  // A null type passed to get_descendants selects every descendant, so an unavailable symbol has
  // to be stopped here to give an empty list instead.
  if (type) cell->get_descendants(type, out);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Design channels

HSSI_FPLAN_CHANNEL::HSSI_FPLAN_CHANNEL(FPP_CELL* cell, int channel_class, int direction)
    : m_cell(cell), m_class(static_cast<int8_t>(channel_class)), m_direction(static_cast<int8_t>(direction)) {}

// Works in two passes, because a channel's pair may stand later in the list than the channel
// itself; partners can be looked up only when the map is complete.
void HSSI_FPLAN_IMPL::build_design_channels(const std::vector<FPP_CELL*>& cells) {
  for (FPP_CELL* cell : cells) {
    if (!cell->is_alive()) continue;
    bool ok = true;
    bool bonded_pads = false;
    HSSI_FPLAN_CHANNEL* record = make_design_channel(cell, ok, bonded_pads);
    // The bit is cleared for the whole design by a single failing channel and is not set again
    // here. The test comes before the null check, so it does not depend on a record being made.
    if (!ok) m_options &= static_cast<uint8_t>(~0x04);
    if (bonded_pads) m_options |= 0x80;
    if (record == nullptr) continue;
    record->m_order = m_next_channel_order++;
    m_cell_to_channel[cell] = record;
    // The parent maps to a record as well, so a duplex parent can be looked up directly. When both
    // halves have the same parent, the half recorded last is the one the parent leads to.
    if (cell->parent() != nullptr) m_cell_to_channel[cell->parent()] = record;
    m_design_channels.push_back(record);
  }
  for (HSSI_FPLAN_CHANNEL* record : m_design_channels) {
    if (record->m_paired_cell == nullptr) continue;
    auto it = m_cell_to_channel.find(record->m_paired_cell);
    // The pair may have been rejected by make_design_channel, in which case the partner stays null
    // although m_paired_cell is set. Code that needs the other record must test m_partner, not
    // m_paired_cell.
    record->m_partner = it != m_cell_to_channel.end() ? it->second : nullptr;
  }
}

// Returns null for a cell that is no channel cluster, for one with neither pad nor design element
// group, and for a receive channel without a reference clock. ok turns false when a transmit
// channel lacks a PLL or the channel carries the CPRI restriction; a record is still made in these
// cases.
HSSI_FPLAN_CHANNEL* HSSI_FPLAN_IMPL::make_design_channel(FPP_CELL* cell, bool& ok, bool& bonded_pads) {
  int channel_class = 0, direction = 0;
  if (cell->type() == HSSI_TX_CHANNEL_CLUSTER) {
    // Direction 1 is receive and 2 is transmit; class 2 marks the ATT cluster types. The grouping
    // code compares against these same numbers.
    channel_class = 1, direction = 2;
  } else if (cell->type() == HSSI_RX_CHANNEL_CLUSTER) {
    channel_class = 1, direction = 1;
  } else if (cell->type() == HSSI_TX_ATT_CHANNEL_CLUSTER) {
    channel_class = 2, direction = 2;
  } else if (cell->type() == HSSI_RX_ATT_CHANNEL_CLUSTER) {
    channel_class = 2, direction = 1;
  } else {
    return nullptr;
  }
  HSSI_MODULE_BASE* m = module();
  FPP_CELL* paired = m != nullptr ? m->get_paired_channel_cell(cell) : nullptr;
  FPP_CELL* hip_cell = nullptr;
  const bool hip = find_hip_cell(cell, hip_cell);
  HSSI_DESIGN_ELEMENT_GROUP* group = m != nullptr ? m->get_design_element_group(cell) : nullptr;
  // The group may list the duplex parent instead of the channel, so the parent is tried when the
  // channel itself is not found.
  if (group == nullptr && m != nullptr && cell->parent() != nullptr) group = m->get_design_element_group(cell->parent());
  FPP_CELL* pad = find_positive_pad_cell(cell);
  if (pad == nullptr && group == nullptr) return nullptr;

  std::vector<FPP_CELL*> plls;
  FPP_CELL* tx_cgb = nullptr;
  if (direction == 2) {
    std::vector<FPP_CELL*> others;
    FPP_CELL* master = nullptr;
    if (channel_class == 1) {
      std::vector<FPP_CELL*> cgbs = descendants_of(cell, TX_CGB);
      // Everything after this takes the single TX CGB as the start of the PLL trace, so any count
      // other than one is an internal error.
      if (cgbs.size() != 1 || cgbs.front() == nullptr) hssi_internal_error("cgb2 != NULL", HSSI_SOURCE, __LINE__);
      tx_cgb = cgbs.front();
      master = find_transmit_plls(plls, others, tx_cgb);
    } else {
      std::vector<FPP_CELL*> att = descendants_of(cell, element(1968));
      if (att.size() != 1) hssi_internal_error("size == 1", HSSI_SOURCE, __LINE__);
      find_transmit_plls(plls, others, att.front());
    }
    // A channel in a hard-IP block may lack a traced PLL. For the others the lack is reported only
    // while the run counter is 0, so later runs do not repeat the message.
    if (plls.empty() && !hip && m_run_counter == 0) {
      // The search for the bad source starts at the master CGB if the trace passed one, since that
      // is where the PLL would connect; otherwise it starts at the channel's own CGB.
      if (channel_class == 1) report_invalid_pll_output(master != nullptr ? master : tx_cgb);
      ok = false;
      if (pad != nullptr) hssi_debug_printf("Channel has no driving pll %s\n", pad->cname());
    }
  }
  std::vector<FPP_CELL*> cascades;
  HSSI_FPLAN_ATOM_SET refclks;
  if (direction == 2) {
    refclks = trace_refclk_sources(plls, true, cascades);
  } else {
    // A receive channel has no transmit PLL list, so its trace starts from the CDR PLLs inside the
    // channel, and its m_plls stays empty. That is why the group keys fall back to reference clock
    // atoms for receive channels.
    refclks = trace_refclk_sources(descendants_of(cell, CDR_PLL), true, cascades);
    if (refclks.empty()) return nullptr;
  }
  std::vector<FPP_CELL*> fplls;
  const bool clock_out = collect_fanout_fplls(cell, fplls);
  int channel_fxmm_merge = -1;
  FPP_SYMBOL channel_clock_port;
  FPP_CELL* channel_clock_driver = nullptr;
  FPP_CELL* fxmm = find_fxmm_interface(cell, channel_fxmm_merge, channel_clock_port, channel_clock_driver);
  std::vector<FPP_CELL*> kept;
  bool shares_fxmm = false;
  for (FPP_CELL* pll : plls) {
    if (pll->type() == LC_PLL && static_cast<int>(PFLOW_ENV::get()->base_family()) == 49) {
      HSSI_LEGALITY_CHECKER* checker = get_legality_checker();
      CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(pll);
      if (checker != nullptr && atom != nullptr && checker->check_lc_pll_max_frequency(atom, pll, nullptr, true, false, false)) {
        m_fast_lc_plls.emplace(pll->name(), nullptr);
      }
    }
    FPP_CELL* entry = pll;
    // A fractional PLL group is replaced by the fractional PLL inside it, so that requirements and
    // types are read from the real PLL cell. Without such a descendant the group cell itself is
    // kept and the FXMM comparison is skipped for it.
    if (pll->type() == FFPLL_GROUP) {
      FPP_CELL* fpll = pll->descendant(FRACTIONAL_PLL);
      if (fpll == nullptr || fpll == pll) {
        kept.push_back(pll);
        continue;
      }
      entry = fpll;
    }
    kept.push_back(entry);
    int merge = -1;
    FPP_SYMBOL clock_port;
    FPP_CELL* driver = nullptr;
    FPP_CELL* pll_fxmm = find_fxmm_interface(entry, merge, clock_port, driver);
    // The warning needs a known clock driver on both sides. A missing merge group counts as -1, so
    // an interface with merge group 4 and one without any are reported as different.
    if (merge != channel_fxmm_merge && channel_clock_driver != nullptr && driver != nullptr) {
      MSG_POST* warning = hssi_make_msg_hssi_fxmm_cant_merge_msg(cell->name(), channel_clock_driver->name(), entry->name(), driver->name());
      warning->post();
      delete warning;
    }
    if (pll_fxmm != nullptr) {
      const int group_id = requirement_value(pll_fxmm, HSSI_FXMM_INTERFACE_GROUP);
      // An id above 200000 is only logged; it changes nothing in the record.
      if (has_requirement_named(pll_fxmm, HSSI_FXMM_INTERFACE_GROUP) && group_id > 200000) {
        hssi_debug_printf("Fxmm group id is not correct for fxmm cell %s: %d\n", pll_fxmm->cname(), group_id);
      }
      if (pll_fxmm == fxmm) shares_fxmm = true;
    }
  }
  // Looks at the first two PLLs in trace order, so it must run before the sort. With ids 9, 9, 4
  // the first two are equal and nothing is noted, while the sorted list 4, 9, 9 would give a
  // different answer.
  if (group != nullptr && kept.size() >= 2 && kept[0] != kept[1]) note_location_constraint();
  // One fixed order over the cells, used only to compare PLL lists element by element: by id, so
  // that it is the same in every run.
  std::sort(kept.begin(), kept.end(), [](const FPP_CELL* a, const FPP_CELL* b) { return a->id() < b->id(); });

  // The maps and lists hold the pointer returned here, so the remaining fields are filled in
  // through it and not in the temporary.
  HSSI_FPLAN_CHANNEL* record = keep_channel_record(HSSI_FPLAN_CHANNEL(cell, channel_class, direction));
  record->m_fxmm_cell = fxmm;
  record->m_refclk_atoms = std::move(refclks);
  record->m_plls = std::move(kept);
  record->m_cascade_plls = std::move(cascades);
  record->m_group = group;
  record->m_paired_cell = paired;
  record->m_tx_cgb_cell = tx_cgb;
  // Bits of m_flags: 0x01 hard IP, 0x02 a clock mux drives an output buffer, 0x04 an RJ_PIN
  // requirement, 0x08 an FXMM interface shared with one of the PLLs. The group code tests these
  // same values.
  record->m_flags = static_cast<uint8_t>((hip ? 0x01 : 0) | (clock_out ? 0x02 : 0));
  // The name shown in messages is the pad's when there is one, else the channel cell's; a channel
  // accepted only through its group may have no pad.
  record->m_name = pad != nullptr ? pad->name() : cell->name();
  record->m_location_text = location_text(pad);
  record->m_pma_aux_ibuf = find_pma_aux(cell, record->m_pma_aux_cell);
  if (cell->has_requirement(FPP_SYMBOL::use("CPRI_CHANNEL_RESTRICTION"))) {
    ok = false;
    if (debug_on()) hssi_debug_printf("Design has CPRI channel\n");
  }
  if (has_requirement_named(cell, RJ_PIN)) record->m_flags |= 0x04;
  if (shares_fxmm) record->m_flags |= 0x08;
  if (has_requirement_named(cell, HSSI_BONDED_IO_PADS)) bonded_pads = true;
  return record;
}

std::string HSSI_FPLAN_IMPL::location_text(FPP_CELL* pad_cell) const { return HSSI_CPP_CHANNEL::get_location_constraint_string(pad_cell); }

// Tries the enclosing hard-IP clusters first, then any link from the channel's descendants to a
// PCIE_HIP cell. In the first case the result can be true with hip_cell still null, when the
// cluster has only transmit and receive channel clusters as children.
bool HSSI_FPLAN_IMPL::find_hip_cell(FPP_CELL* cell, FPP_CELL*& hip_cell) {
  hip_cell = nullptr;
  for (FPP_SYMBOL type : {HSSI_PCIE_HIP_X1_CLUSTER, HSSI_PCIE_HIP_X2_CLUSTER, HSSI_PCIE_HIP_X4_CLUSTER, HSSI_PCIE_HIP_X8_CLUSTER,
                          HSSI_PCIE_HIP_CLUSTER}) {
    FPP_CELL* ancestor = cell->ancestor(type);
    if (ancestor == nullptr) continue;
    for (FPP_CELL* child : ancestor->children()) {
      if (child->type() != HSSI_TX_CHANNEL_CLUSTER && child->type() != HSSI_RX_CHANNEL_CLUSTER) {
        hip_cell = child;
        break;
      }
    }
    return true;
  }
  if (!PCIE_HIP) return false;
  std::vector<FPP_CELL*> descendants;
  cell->get_descendants(FPP_NULL, descendants);
  for (const FPP_CELL* d : descendants) {
    for (const FPP_LINK* link : d->links()) {
      FPP_CELL* dst = link->destination_cell();
      if (dst != cell && dst->type() == PCIE_HIP) {
        hip_cell = dst;
        return true;
      }
    }
  }
  return false;
}

// Takes the first PMA AUX cell that drives any descendant of the channel, then steps back through
// its clock mux. The return value is the mux's first source, or the mux itself when nothing drives
// it. pma_aux can be set while the result is null, namely when no mux feeds the block.
FPP_CELL* HSSI_FPLAN_IMPL::find_pma_aux(FPP_CELL* cell, FPP_CELL*& pma_aux) {
  pma_aux = nullptr;
  const FPP_SYMBOL aux_type = element(1887);
  std::vector<FPP_CELL*> descendants;
  cell->get_descendants(FPP_NULL, descendants);
  for (const FPP_CELL* d : descendants) {
    std::vector<FPP_CELL*> sources;
    collect_link_sources(sources, d, aux_type);
    if (!sources.empty()) {
      pma_aux = sources.front();
      break;
    }
  }
  if (pma_aux == nullptr) return nullptr;
  std::vector<FPP_CELL*> muxes;
  collect_link_sources(muxes, pma_aux, CLKMUX_GROUP);
  if (muxes.empty()) return nullptr;
  std::vector<FPP_CELL*> sources;
  collect_link_sources(sources, muxes.front(), FPP_NULL);
  return sources.empty() ? muxes.front() : sources.front();
}

FPP_CELL* HSSI_FPLAN_IMPL::find_fxmm_interface(FPP_CELL* cell, int& merge_id, FPP_SYMBOL& clock_port, FPP_CELL*& clock_driver) {
  merge_id = -1;
  clock_port = FPP_NULL;
  clock_driver = nullptr;
  std::vector<FPP_CELL*> found;
  std::vector<FPP_CELL*> descendants;
  cell->get_descendants(FPP_NULL, descendants);
  for (const FPP_CELL* d : descendants) {
    // The symbol is tested first because collect_link_sources takes a null type to mean any
    // source, which would make an arbitrary driver look like the interface.
    if (FXMM_INTERFACE) collect_link_sources(found, d, FXMM_INTERFACE);
    if (FXMM_INTERFACE_2) collect_link_sources(found, d, FXMM_INTERFACE_2);
    if (!found.empty()) break;
  }
  // If no interface drives the channel, one placed under the same parent is accepted.
  if (found.empty() && cell->parent() != nullptr && FXMM_INTERFACE_2) found = descendants_of(cell->parent(), FXMM_INTERFACE_2);
  if (found.empty()) return nullptr;
  FPP_CELL* fxmm = found.front();
  if (has_requirement_named(fxmm, MERGE_GROUP)) merge_id = requirement_value(fxmm, MERGE_GROUP);
  const FPP_SYMBOL clock_in = iport(3361);
  for (const FPP_LINK* link : fxmm->links()) {
    if (link->source_cell() == fxmm || link->destination_port() != clock_in) continue;
    clock_port = link->source_port();
    clock_driver = link->source_cell();
    // A clock mux is only a pass-through, so the driver reported is the mux's first source, or
    // null if it has none. clock_port still names the port on the mux.
    if (clock_driver->type() == CLKMUX_GROUP) {
      std::vector<FPP_CELL*> sources;
      collect_link_sources(sources, clock_driver, FPP_NULL);
      clock_driver = sources.empty() ? nullptr : sources.front();
    }
    break;
  }
  return fxmm;
}

// Decides whether a link into the given port counts the PLL as a transmit PLL. Port 8585 never
// does. If TX_PLL_PORT is unavailable, any other port counts as long as the PLL does not lie
// inside a receive channel; otherwise the port must be TX_PLL_PORT exactly.
bool HSSI_FPLAN_IMPL::is_tx_pll_input(FPP_CELL* pll, FPP_SYMBOL port) const {
  if (port == iport(8585)) return false;
  if (!TX_PLL_PORT) return pll->ancestor(HSSI_RX_CHANNEL_CLUSTER) == nullptr;
  return port == TX_PLL_PORT;
}

// Walks backwards from the start cell through clock muxes and stops at PLLs, which go to plls or
// others by the port they were reached through. Returns the first master CGB on the way, or null.
FPP_CELL* HSSI_FPLAN_IMPL::find_transmit_plls(std::vector<FPP_CELL*>& plls, std::vector<FPP_CELL*>& others, FPP_CELL* start) {
  FPP_CELL* master = nullptr;
  std::vector<FPP_CELL*> work{start};
  std::unordered_set<const FPP_CELL*> visited;
  // The list grows inside the loop, so it is walked by index; an iterator would become invalid on
  // push_back. The visited set keeps clock loops from running forever.
  for (std::size_t i = 0; i < work.size(); ++i) {
    FPP_CELL* current = work[i];
    for (const FPP_LINK* link : current->links()) {
      FPP_CELL* src = link->source_cell();
      if (src == current || link->is_removed()) continue;
      if (FPP_CELL* pll = pll_of_cell(src)) {
        if (visited.insert(src).second) (is_tx_pll_input(pll, link->destination_port()) ? plls : others).push_back(pll);
      } else if (clock_mux_of_cell(src) != nullptr && visited.insert(src).second) {
        work.push_back(src);
        if (src->type() == MASTER_CGB && master == nullptr) master = src;
      }
    }
  }
  return master;
}

// Walks backwards from the PLLs to the reference clock cells, then returns the atoms of their
// pads. Cascaded PLLs are traversed as well as listed in cascades, so the clocks of an upstream
// PLL become part of the result.
HSSI_FPLAN_ATOM_SET HSSI_FPLAN_IMPL::trace_refclk_sources(const std::vector<FPP_CELL*>& plls, bool follow_cascades, std::vector<FPP_CELL*>& cascades) {
  std::vector<FPP_CELL*> work(plls.begin(), plls.end());
  std::unordered_set<const FPP_CELL*> visited;
  for (FPP_CELL* pll : plls) {
    visited.insert(pll);
    // The clock may enter through a mux beside the PLL and not through the PLL's own links, so the
    // related mux and mux cluster are starting points too.
    if (FPP_CELL* mux = find_clock_mux_under_top(pll)) work.push_back(mux);
    if (FPP_CELL* cluster = pll->ancestor(CDR_PLL_MUX_CLUSTER)) work.push_back(cluster);
  }
  std::vector<FPP_CELL*> refclk_cells;
  const auto add_refclk = [&](FPP_CELL* c) {
    if (std::find(refclk_cells.begin(), refclk_cells.end(), c) == refclk_cells.end()) refclk_cells.push_back(c);
  };
  for (std::size_t i = 0; i < work.size(); ++i) {
    FPP_CELL* current = work[i];
    const bool current_is_mux = clock_mux_of_cell(current) != nullptr;
    for (const FPP_LINK* link : current->links()) {
      FPP_CELL* src = link->source_cell();
      if (src == current || link->is_removed()) continue;
      // The order of the cases matters. An I/O cell outside a receive channel is itself a
      // reference pin, a receive buffer behind a mux contributes its parent, and muxes and PLLs
      // are followed only if none of the pin cases applies.
      if (src->type() == IO_CLUSTER && (src->parent() == nullptr || src->parent()->type() != HSSI_RX_CHANNEL_CLUSTER)) {
        add_refclk(src);
      } else if (src->type() == RX_BUF && current_is_mux && src->parent() != nullptr) {
        add_refclk(src->parent());
      } else if (FPP_CELL* refclk = src->ancestor(HSSI_REFCLK_CLUSTER)) {
        add_refclk(refclk);
      } else if (FPP_CELL* mux = clock_mux_of_cell(src); mux != nullptr && !visited.count(src)) {
        visited.insert(src);
        work.push_back(mux);
      } else if (follow_cascades && !visited.count(src)) {
        if (FPP_CELL* pll = pll_of_cell(src)) {
          visited.insert(src);
          work.push_back(pll);
          cascades.push_back(src);
        }
      }
    }
  }
  HSSI_FPLAN_ATOM_SET atoms;
  for (const FPP_CELL* refclk : refclk_cells) {
    for (const FPP_CELL* io : descendants_of(refclk, IO_CLUSTER)) {
      for (const FPP_CELL* pad : descendants_of(io, IO_PAD)) {
        // Pads marked as negative are left out, so a pin with a positive and a negative pad
        // contributes one atom and not two.
        if (pad->has_requirement(NEGATIVE_PAD)) continue;
        if (CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(pad)) atoms.insert(atom);
      }
    }
  }
  return atoms;
}

// Walks forward through everything the channel drives and collects the cells whose type name
// contains "F_PLL", without going past them. The return value is independent of that list: it
// tells whether a clock mux on the way drives an output buffer directly.
bool HSSI_FPLAN_IMPL::collect_fanout_fplls(FPP_CELL* cell, std::vector<FPP_CELL*>& fplls) {
  bool result = false;
  std::vector<FPP_CELL*> work;
  cell->get_descendants(FPP_NULL, work);
  std::unordered_set<const FPP_CELL*> seen(work.begin(), work.end());
  const FPP_SYMBOL obuf = element(607);
  for (std::size_t i = 0; i < work.size(); ++i) {
    const FPP_CELL* current = work[i];
    for (const FPP_LINK* link : current->links()) {
      FPP_CELL* dst = link->destination_cell();
      if (dst == current || link->is_removed()) continue;
      // Tested before the seen check, because the buffer may already have been reached over
      // another link, and this link would then be dropped without being examined.
      if (link->source_cell()->type() == CLKMUX_GROUP && dst->type() == obuf) result = true;
      if (!seen.insert(dst).second) continue;
      if (dst->type().text().find("F_PLL") != std::string::npos) {
        fplls.push_back(dst);
      } else {
        work.push_back(dst);
      }
    }
  }
  return result;
}

// Posts an error only when exactly one of the eight inputs has a source; with none or several
// there is no single output to name. The result is set to 2 only if the message is posted.
void HSSI_FPLAN_IMPL::report_invalid_pll_output(FPP_CELL* start) {
  if (start == nullptr) return;
  CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(start);
  if (atom == nullptr) return;
  std::vector<CDB_ATOM_OTERM*> sources;
  for (uint16_t index = 0; index < 8; ++index) {
    const CDB_ATOM_ITERM* term = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(6801), index);
    if (term == nullptr) continue;
    if (CDB_ATOM_OTERM* source = term->get_source(CDB_TRAVERSE)) sources.push_back(source);
  }
  if (sources.size() != 1 || design() == nullptr) return;
  FPP_CELL* cell = design()->get_cell_by_payload(static_cast<FPP_PAYLOAD>(sources.front()->get_atom()->get_id()));
  std::string port = sources.front()->get_string_hpath();
  // The port is the last part of the path: "top|pll0|clkout" gives "clkout".
  const std::size_t bar = port.rfind('|');
  if (bar != std::string::npos) port = port.substr(bar + 1);
  if (cell == nullptr) return;
  MSG_POST* error = hssi_make_msg_hssi_invalid_pll_output_msg(cell->name(), port);
  error->post();
  delete error;
  set_result(2);
}

// ---------------------------------------------------------------------------------------------
// Transceiver groups

void HSSI_FPLAN_CHANNEL::compute_merge_ids(HSSI_FPLAN_IMPL* impl) {
  // Must run before any group key is built, as the keys read these ids. Clearing the list first
  // lets it be run again without doubling entries.
  m_pll_merge_ids.clear();
  const FPP_SYMBOL ffpll_merge = FPP_SYMBOL::use("FFPLL_MERGE_GROUP");
  for (const FPP_CELL* pll : m_plls) {
    if (has_requirement_named(pll, impl->MERGE_GROUP)) {
      // PLLs that may be merged count as the same one. Two channels on PLLs with ids 12 and 40,
      // both in merge group 5, each get the list {5} and can share a group. A PLL without a merge
      // group uses its own cell id, so it matches only itself.
      m_pll_merge_ids.push_back(requirement_value(pll, impl->MERGE_GROUP));
    } else if (has_requirement_named(pll, ffpll_merge)) {
      m_pll_merge_ids.push_back(requirement_value(pll, ffpll_merge));
    } else {
      m_pll_merge_ids.push_back(pll->id());
    }
  }
  if (m_fxmm_cell != nullptr) {
    if (has_requirement_named(m_fxmm_cell, impl->HSSI_FXMM_INTERFACE_GROUP)) {
      m_fxmm_group_id = requirement_value(m_fxmm_cell, impl->HSSI_FXMM_INTERFACE_GROUP);
      if (impl->debug_on() && m_fxmm_group_id > 200000) {
        hssi_debug_printf("Fxmm group id is not correct for fxmm cell %s: %d\n", m_fxmm_cell->cname(), m_fxmm_group_id);
      }
    }
    if (has_requirement_named(m_fxmm_cell, impl->MERGE_GROUP)) m_fxmm_merge_id = requirement_value(m_fxmm_cell, impl->MERGE_GROUP);
  } else {
    // Without an interface both ids become 0, so channels that have none agree with each other.
    // With an interface but no such requirement, the field keeps its initial value.
    m_fxmm_group_id = 0;
    m_fxmm_merge_id = 0;
  }
  if (m_pma_aux_cell != nullptr && has_requirement_named(m_pma_aux_cell, impl->MERGE_GROUP)) {
    m_pma_aux_merge_id = requirement_value(m_pma_aux_cell, impl->MERGE_GROUP);
  }
  if (m_tx_cgb_cell != nullptr && has_requirement_named(m_tx_cgb_cell, impl->MERGE_GROUP)) {
    m_cgb_merge_id = requirement_value(m_tx_cgb_cell, impl->MERGE_GROUP);
  }
}

namespace {

// The channel that a group compares with: a receive channel's partner stands for it.
const HSSI_FPLAN_CHANNEL* comparing_channel(const HSSI_FPLAN_CHANNEL* c) {
  return c->m_direction == 1 && c->m_partner != nullptr ? c->m_partner : c;
}

// A group whose first channel has no PMA AUX input buffer and no PMA AUX merge id compares a
// single channel by direction and PLLs (or reference clocks) alone.
bool compares_loosely(const HSSI_FPLAN_CHANNEL* first) { return first->m_pma_aux_ibuf == nullptr && first->m_pma_aux_merge_id < 0; }

void append_atoms(std::vector<int64_t>& key, const HSSI_FPLAN_ATOM_SET& atoms) {
  // The size comes first, so that lists of different length cannot produce the same key when more
  // values follow.
  key.push_back(static_cast<int64_t>(atoms.size()));
  for (const CDB_ATOM_NODE* atom : atoms) key.push_back(static_cast<int64_t>(atom->get_id()));
}

void append_ids(std::vector<int64_t>& key, const std::vector<int>& ids) {
  key.push_back(static_cast<int64_t>(ids.size()));
  for (int id : ids) key.push_back(id);
}

// The acceptance keys: a group accepts a channel exactly when the channel's key of the group's
// kind equals the group's key. Kind 0: same design element group; kind 1: the loose comparison of
// a one-channel group; kind 2: the general rule.
std::vector<int64_t> group_key_of(int kind, const HSSI_FPLAN_CHANNEL* r) {
  // The kind leads the key, which lets all kinds share one index without clashing. A transmit
  // channel with PLL merge ids 7 and 9 gets {1, 2, 2, 7, 9} for kind 1: kind, direction, count,
  // ids.
  std::vector<int64_t> key{kind};
  if (kind == 0) {
    key.push_back(reinterpret_cast<intptr_t>(r->m_group));  // identity only: never ordered
    return key;
  }
  key.push_back(r->m_direction);
  if (kind == 1) {
    if (r->m_direction == 1) {
      append_atoms(key, r->m_refclk_atoms);
    } else {
      append_ids(key, r->m_pll_merge_ids);
    }
    return key;
  }
  key.push_back(r->m_pma_aux_ibuf != nullptr ? r->m_pma_aux_ibuf->id() : -1);
  key.push_back(r->m_fxmm_merge_id);
  key.push_back(r->m_fxmm_group_id);
  append_ids(key, r->m_pll_merge_ids);
  // The clock atoms decide only when there is no PLL to compare, as with receive channels. For
  // channels with PLLs, a difference in reference clocks alone does not separate them here.
  if (r->m_pll_merge_ids.empty()) append_atoms(key, r->m_refclk_atoms);
  return key;
}

}  // namespace

// An empty group accepts nothing. A first channel that belongs to a design element group settles
// the matter alone, and other keys are not looked at.
bool HSSI_FPLAN_INTERFACE::accepts(const HSSI_FPLAN_CHANNEL* c) const {
  if (m_channels.empty()) return false;
  const HSSI_FPLAN_CHANNEL* r = m_channels.front();
  if (r->m_group != nullptr) return c->m_group == r->m_group;
  if (compares_loosely(r)) {
    // With one channel of PLL ids {5}, any transmit channel with {5} is let in, even if its FXMM
    // ids differ. From then on the second channel is the model, and later ones must match its
    // buffer, FXMM ids and PLLs.
    if (m_channels.size() == 1) return group_key_of(1, comparing_channel(c)) == group_key_of(1, r);
    r = m_channels[1];
  }
  return group_key_of(2, comparing_channel(c)) == group_key_of(2, r);
}

// Files the group under the key that accepts() would compare with, so the choice of kind here and
// there must stay the same. The group must already have a channel.
void HSSI_FPLAN_IMPL::index_group(HSSI_FPLAN_INTERFACE* group) {
  const HSSI_FPLAN_CHANNEL* r = group->m_channels.front();
  std::vector<int64_t> key;
  if (r->m_group != nullptr) {
    key = group_key_of(0, r);
  } else if (compares_loosely(r)) {
    key = group->m_channels.size() == 1 ? group_key_of(1, r) : group_key_of(2, group->m_channels[1]);
  } else {
    key = group_key_of(2, r);
  }
  m_group_index[key].push_back(group);
  m_group_keys[group] = std::move(key);
}

void HSSI_FPLAN_IMPL::unindex_group(HSSI_FPLAN_INTERFACE* group) {
  auto it = m_group_keys.find(group);
  // A newly created group has no key yet, so there is nothing to remove.
  if (it == m_group_keys.end()) return;
  std::vector<HSSI_FPLAN_INTERFACE*>& list = m_group_index[it->second];
  list.erase(std::find(list.begin(), list.end(), group));
  m_group_keys.erase(it);
}

// The first group, in creation order, that accepts the channel, found through the index of the
// groups' acceptance keys: a channel can match a group of each kind only under its own key of
// that kind.
HSSI_FPLAN_INTERFACE* HSSI_FPLAN_IMPL::find_or_create_interface(HSSI_FPLAN_CHANNEL* channel) {
  HSSI_FPLAN_INTERFACE* best = nullptr;
  const HSSI_FPLAN_CHANNEL* c = comparing_channel(channel);
  const auto consider = [&](const std::vector<int64_t>& key) {
    auto it = m_group_index.find(key);
    if (it == m_group_index.end()) return;
    for (HSSI_FPLAN_INTERFACE* g : it->second) {
      // Lists of different kinds can each offer a group, so the lowest creation number wins across
      // all of them: if groups 3 and 0 both accept, group 0 is taken. accepts() has the last word
      // on each candidate.
      if ((best == nullptr || g->m_order < best->m_order) && g->accepts(channel)) best = g;
    }
  };
  if (channel->m_group != nullptr) consider(group_key_of(0, channel));
  consider(group_key_of(1, c));
  consider(group_key_of(2, c));
  if (best != nullptr) return best;
  HSSI_FPLAN_INTERFACE* group = hssi_new<HSSI_FPLAN_INTERFACE>(HSSI_SOURCE, this);
  // The number is the position at creation. It stays with the group when finish_groups later sorts
  // the list. The new group is not indexed here; that waits until its first channel is in.
  group->m_order = static_cast<int>(m_interfaces.size());
  m_interfaces.push_back(group);
  return group;
}

void HSSI_FPLAN_IMPL::build_groups() {
  for (HSSI_FPLAN_CHANNEL* ch : m_design_channels) ch->compute_merge_ids(this);
  const auto join = [&](HSSI_FPLAN_CHANNEL* ch) {
    HSSI_FPLAN_INTERFACE* group = find_or_create_interface(ch);
    // The key must be taken out before the channel is added, because adding can change it: a
    // loosely comparing group moves from kind 1 to kind 2 with its second channel. Left under the
    // old key, it would be missed by the lookup.
    unindex_group(group);
    group->m_channels.push_back(ch);
    ch->m_interface = group;
    index_group(group);
  };
  for (HSSI_FPLAN_CHANNEL* ch : m_design_channels) {
    // Transmit channels go first and set up the groups. Receive channels follow only if they have
    // no paired cell, since a paired one is represented by its transmit channel and gets no place
    // of its own in m_channels.
    if (ch->m_direction == 2) join(ch);
  }
  for (HSSI_FPLAN_CHANNEL* ch : m_design_channels) {
    if (ch->m_direction == 1 && ch->m_paired_cell == nullptr) join(ch);
  }
  m_group_index.clear();
  m_group_keys.clear();
  finish_groups();
}

namespace {

// Group build order: hard-IP groups first; bonded before unbonded; bonded by more channels;
// unbonded non-receive before receive, then more channels. Ties keep creation order.
bool build_order_less(const HSSI_FPLAN_INTERFACE* a, const HSSI_FPLAN_INTERFACE* b) {
  // Each criterion decides only when the two groups differ in it. Two groups equal in all of them
  // compare as equivalent, which a strict ordering requires and which lets the stable sort keep
  // their order.
  if (a->is_hip() != b->is_hip()) return a->is_hip();
  if (a->is_bonded() != b->is_bonded()) return a->is_bonded();
  if (!a->is_bonded()) {
    const bool ra = a->get_direction() == 1, rb = b->get_direction() == 1;
    if (ra != rb) return !ra;
  }
  return a->m_channels.size() > b->m_channels.size();
}

}  // namespace

void HSSI_FPLAN_IMPL::finish_groups() {
  std::stable_sort(m_interfaces.begin(), m_interfaces.end(), build_order_less);
  int clock_out = 0;
  for (HSSI_FPLAN_INTERFACE* g : m_interfaces) {
    // The order of the steps matters: analyse finds the master CGBs that decide whether channels
    // are reordered, the reference clocks are copied from the front channel before reordering, and
    // the IP name is taken from the channel in front afterwards.
    g->analyse(this);
    g->copy_refclk_atoms();
    clock_out += g->m_clock_out_count;
    if (!g->m_master_cgbs.empty()) g->order_bonded_channels(this);
    g->set_ip_name();
  }
  // In PMA AUX mode a design whose only group has no master CGB but drives an output buffer gets
  // no detail floorplan. The mode is known from the device before its model is built.
  const bool pma_aux_device = device() != nullptr && !device()->get_locations(element(1887)).empty();
  if (clock_out != 0 && m_interfaces.size() == 1 && m_interfaces.front()->m_master_cgbs.empty() && pma_aux_device) {
    m_options &= static_cast<uint8_t>(~0x02);
  }
}

void HSSI_FPLAN_INTERFACE::copy_refclk_atoms() {
  if (!m_channels.empty()) m_refclk_atoms = m_channels.front()->m_refclk_atoms;
}

// Gathers region, clock outputs and master CGBs over all channels, then derives the master and PLL
// channel indexes and posts warnings about extra connections. The group must have at least one
// channel.
void HSSI_FPLAN_INTERFACE::analyse(HSSI_FPLAN_IMPL* impl) {
  m_clock_out_count = 0;
  std::set<int> master_ids;
  int without_master = 0;
  int last_without_master = -1;
  const int n = static_cast<int>(m_channels.size());
  const bool duplex = is_duplex();
  for (int i = 0; i < n; ++i) {
    HSSI_FPLAN_CHANNEL* ch = m_channels[i];
    std::vector<FPP_CELL*> fplls;
    impl->collect_fanout_fplls(ch->m_cell, fplls);
    const auto locate = [&](FPP_CELL* cell) {
      int x = -1, y = -1;
      impl->find_user_location(cell, nullptr, nullptr, &x, &y);
      // Only the first known location is kept: once the region is set, later channels do not
      // change it.
      if (x != -1 && y != -1 && m_region_x == -1 && m_region_y == -1) {
        m_region_x = x;
        m_region_y = y;
      }
    };
    locate(ch->m_cell);
    if ((ch->m_flags & 0x02) != 0) ++m_clock_out_count;
    if ((ch->m_flags & 0x01) != 0) {
      m_flags |= 0x02;
    } else if (duplex && ch->m_paired_cell != nullptr) {
      impl->collect_fanout_fplls(ch->m_paired_cell, fplls);
      locate(ch->m_paired_cell);
      auto it = impl->m_cell_to_channel.find(ch->m_paired_cell);
      // The paired channel is not in m_channels, so its clock output is added here. A duplex
      // channel can thus raise the count by two.
      if (it != impl->m_cell_to_channel.end() && it->second != nullptr && (it->second->m_flags & 0x02) != 0) ++m_clock_out_count;
    }
    std::vector<FPP_CELL*> masters;
    if (ch->m_tx_cgb_cell != nullptr) {
      // A CGB of the same type that drives this one counts as its master; a dedicated master CGB
      // is looked for only if there is none.
      collect_link_sources(masters, ch->m_tx_cgb_cell, ch->m_tx_cgb_cell->type());
      if (masters.empty()) collect_link_sources(masters, ch->m_tx_cgb_cell, impl->MASTER_CGB);
    }
    if (masters.empty()) {
      ++without_master;
      last_without_master = i;
    } else {
      for (FPP_CELL* cgb : masters) {
        // Channels with a common master add it once, in the order the channels meet it.
        if (master_ids.insert(cgb->id()).second) m_master_cgbs.push_back(cgb);
      }
    }
    if (fplls.size() >= 2) {
      hssi_debug_printf("Number of fpll for the duplex channel is %d", static_cast<int>(fplls.size()));
      hssi_debug_printf("%s", (fplls[0]->name() + " " + fplls[1]->name()).c_str());
    }
  }
  if (n == 1 && m_channels.front()->m_paired_cell != nullptr) {
    std::vector<FPP_CELL*> sers = descendants_of(m_channels.front()->m_paired_cell, element(1884));
    if (!sers.empty()) {
      std::vector<FPP_CELL*> sources;
      hssi_find_link_sources(sers.front(), iport(8093), impl->LC_PLL, oport(8347), sources);
      hssi_find_link_sources(sers.front(), iport(8093), impl->FRACTIONAL_PLL, oport(8347), sources);
      if (!sources.empty()) m_pll_channel = 0;
    }
  }
  const HSSI_FPLAN_CHANNEL* first = m_channels.front();
  const std::string first_name = first->m_name;
  if (m_master_cgbs.empty()) {
    if (!first->m_plls.empty()) {
      std::vector<FPP_CELL*> cgbs;
      collect_link_destinations(cgbs, first->m_plls.front(), impl->TX_CGB);
      // A CGB that a design channel of another group holds (a PLL shared with another group) is
      // connected: only this group's CGBs and those of no design channel are counted.
      std::unordered_set<const FPP_CELL*> own;
      for (const HSSI_FPLAN_CHANNEL* ch : m_channels) own.insert(ch->m_tx_cgb_cell);
      const auto counted = std::count_if(cgbs.begin(), cgbs.end(), [&](const FPP_CELL* cgb) {
        return own.count(cgb) != 0 || cgb->parent() == nullptr || impl->m_cell_to_channel.count(cgb->parent()) == 0;
      });
      // With one channel in the group and a PLL that drives three CGBs, one of them held by
      // another group's channel, two are counted and the warning reports 2 against 1.
      if (counted > n) {
        MSG_POST* warning = hssi_make_msg_hssi_channel_not_conn_to_top(static_cast<int>(counted), n, first_name);
        warning->post();
        delete warning;
      }
    }
  } else {
    if (without_master > 0) hssi_debug_printf("ch %d has no master cgb\n", last_without_master);
    m_master_cgb_merge_ids.clear();
    for (const FPP_CELL* cgb : m_master_cgbs) {
      // As with PLLs, a CGB without a merge group stands for itself by its cell id. This list runs
      // parallel to m_master_cgbs, so both must be changed together.
      const int merge = requirement_value(cgb, impl->MERGE_GROUP);
      m_master_cgb_merge_ids.push_back(has_requirement_named(cgb, impl->MERGE_GROUP) ? merge : cgb->id());
    }
    const bool all_equal = std::all_of(m_master_cgb_merge_ids.begin(), m_master_cgb_merge_ids.end(),
                                       [&](int id) { return id == m_master_cgb_merge_ids.front(); });
    // Masters that may all be merged become one: ids {5, 5, 5} shrink to {5}, while {5, 6} stays.
    // This is not done if the first channel has no PLL or its PLL is driven from one of the two
    // checked inputs.
    if (all_equal && !first->m_plls.empty()) {
      std::vector<FPP_CELL*> sources;
      hssi_find_link_sources(first->m_plls.front(), iport(3169), element(1893), oport(7787), sources);
      hssi_find_link_sources(first->m_plls.front(), iport(5432), element(1893), oport(7787), sources);
      if (sources.empty()) {
        m_master_cgbs.resize(1);
        m_master_cgb_merge_ids.resize(1);
      }
    }
    for (int i = 0; i < n; ++i) {
      if (m_channels[i]->m_tx_cgb_cell == m_master_cgbs.front()) m_master_channel = i;
      if (m_master_cgb_merge_ids.size() == 1 && m_channels[i]->m_cgb_merge_id != m_master_cgb_merge_ids.front() &&
          count_plls_of_type(impl->CDR_PLL) == 0 && impl->run_counter() == 0 && impl->pma_aux_mode()) {
        hssi_debug_printf("Master cgb merge id is different from slave cgb\n");
      }
    }
    // One channel without a master is normal, since a channel's own CGB can be the master of the
    // others. More than one is noted as a location constraint.
    if (without_master > 1) impl->note_location_constraint();
    // If no channel's CGB is the master cell itself, the last channel without a master takes the
    // role, provided its merge id agrees with the first master's.
    if (m_master_channel < 0 && last_without_master >= 0 && m_channels[last_without_master]->m_cgb_merge_id == m_master_cgb_merge_ids.front()) {
      m_master_channel = last_without_master;
    }
    std::vector<FPP_CELL*> tx_cgbs;
    collect_link_sources(tx_cgbs, m_master_cgbs.front(), impl->TX_CGB);
    if (!tx_cgbs.empty()) {
      for (int i = 0; i < n; ++i) {
        // When a channel's TX CGB feeds the first master, that channel is remembered as the PLL
        // channel, which also switches off the frequency check below.
        if (m_channels[i]->m_cell == tx_cgbs.front()->parent()) {
          m_pll_channel = i;
          break;
        }
      }
    }
    int sum = 0;
    for (const FPP_CELL* cgb : m_master_cgbs) {
      std::vector<FPP_CELL*> driven;
      collect_link_destinations(driven, cgb, impl->TX_CGB);
      const int count = static_cast<int>(driven.size());
      sum += count;
      if (count > n) {
        std::vector<FPP_CELL*> plls;
        collect_master_cgb_plls(plls);
        const int cdr = static_cast<int>(std::count_if(plls.begin(), plls.end(), [&](const FPP_CELL* p) { return p->type() == impl->CDR_PLL; }));
        // CDR PLLs explain a surplus of driven CGBs. With four channels and one CDR PLL, five
        // driven CGBs pass and six give the warning.
        if (n + cdr < count) {
          MSG_POST* warning = hssi_make_msg_hssi_channel_not_conn_to_top(count, n, first_name);
          warning->post();
          delete warning;
        }
      }
    }
    // Set when the remaining masters together drive as many CGBs as the group has channels, for
    // example two masters with two each in a group of four. The sum is taken after merging, so
    // dropped masters do not count.
    if (sum == n) m_flags |= 0x08;
  }
  // The reference-clock frequency rule of a single-PLL group.
  if (!is_hip() && m_pll_channel < 0 && first->m_plls.size() == 1 && first->m_tx_cgb_cell != nullptr) {
    HSSI_LEGALITY_CHECKER* checker = get_legality_checker();
    // The master is passed only when it is unambiguous; with none or several the checker gets
    // null.
    CDB_ATOM_NODE* master = m_master_cgbs.size() == 1 ? PCC_MODULE::get_atom_from_fpp_cell(m_master_cgbs.front()) : nullptr;
    checker->check_refclk_pll_frequency(PCC_MODULE::get_atom_from_fpp_cell(first->m_plls.front()), first->m_name,
                                        PCC_MODULE::get_atom_from_fpp_cell(first->m_tx_cgb_cell), master);
  }
}

// Puts the channels into the order of their design element group. It changes the order only if
// channels and members match one to one; on any mismatch it returns and the existing order stands.
void HSSI_FPLAN_INTERFACE::order_bonded_channels(HSSI_FPLAN_IMPL* impl) {
  bool all_pads = true;
  for (const HSSI_FPLAN_CHANNEL* ch : m_channels) all_pads = all_pads && impl->find_positive_pad_cell(ch->m_cell) != nullptr;
  std::vector<FPP_CELL*> plls;
  collect_master_cgb_plls(plls);
  // collect_master_cgb_plls lists CDR PLLs ahead of the other types for each CGB, so with a single
  // master it is enough to look at the front.
  if (all_pads && !plls.empty() && plls.front()->type() == impl->CDR_PLL && is_duplex() && m_master_cgbs.size() == 1) m_cmu_channel_count = 1;
  const HSSI_DESIGN_ELEMENT_GROUP* group = m_channels.front()->m_group;
  if (group == nullptr) return;
  // A channel stands in its group by its duplex parent, or by itself when it has none.
  std::map<const FPP_DESIGN_ELEMENT*, HSSI_FPLAN_CHANNEL*> by_member;
  for (HSSI_FPLAN_CHANNEL* ch : m_channels) {
    if (ch->m_group != group) return;
    by_member[ch->m_cell->parent() != nullptr ? ch->m_cell->parent() : ch->m_cell] = ch;
  }
  // Two channels with the same key would overwrite each other in the map, and the smaller map size
  // reveals it.
  if (m_channels.size() != by_member.size() || m_channels.size() != group->size()) return;
  std::vector<HSSI_FPLAN_CHANNEL*> ordered;
  for (const FPP_DESIGN_ELEMENT* member : *group) {
    auto it = by_member.find(member);
    if (it != by_member.end()) ordered.push_back(it->second);
  }
  if (ordered.size() != m_channels.size()) return;
  // The master and PLL channel indexes name channels, so they follow them to their new places.
  const auto moved = [&](int index) {
    if (index < 0) return index;
    const auto at = std::find(ordered.begin(), ordered.end(), m_channels[static_cast<std::size_t>(index)]);
    return static_cast<int>(at - ordered.begin());
  };
  // Both indexes must be translated while m_channels still has the old order. If A, B, C becomes
  // C, A, B, index 0 for A turns into 1; a negative index means "none" and stays.
  m_master_channel = moved(m_master_channel);
  m_pll_channel = moved(m_pll_channel);
  m_channels = std::move(ordered);
}

// Derives the name from the first descendant found among three element types, tried in this order.
// If none is found or its name has no '|', m_ip_name is left as it was.
void HSSI_FPLAN_INTERFACE::set_ip_name() {
  const FPP_CELL* cell = m_channels.front()->m_cell;
  const FPP_CELL* found = nullptr;
  for (int value : {1893, 1890, 1969}) {
    found = cell->descendant(element(value));
    if (found != nullptr) break;
  }
  if (found == nullptr) return;
  const std::string& name = found->name();
  std::size_t end = name.find("|velmar_xcvr");
  // Without the marker only the first path level is kept: "core|lane|ser0" gives "core". With the
  // marker everything before it is kept, which may be several levels.
  if (end == std::string::npos) end = name.find('|');
  if (end == std::string::npos) return;
  m_ip_name = name.substr(0, end);
}

// ---------------------------------------------------------------------------------------------
// Group accessors

HSSI_FPLAN_CHANNEL* HSSI_FPLAN_INTERFACE::representative() const {
  if (m_channels.empty()) return nullptr;
  // The second channel is preferred, in line with accepts(), which also takes the second channel
  // as the model of a loosely compared group.
  return m_channels.size() >= 2 ? m_channels[1] : m_channels.front();
}

HSSI_FPLAN_CHANNEL* HSSI_FPLAN_INTERFACE::key_channel() const {
  if (m_channels.empty()) return nullptr;
  // The last channel speaks for the group if it has a PMA AUX input buffer; otherwise the first
  // one does.
  return m_channels.back()->m_pma_aux_ibuf != nullptr ? m_channels.back() : m_channels.front();
}

int HSSI_FPLAN_INTERFACE::get_direction() const {
  const HSSI_FPLAN_CHANNEL* r = representative();
  if (r == nullptr) return 0;
  // 3 means duplex, and a parent cell alone is enough for it. Results 1 and 2 therefore come only
  // from channels with neither a pair nor a parent, and 0 from an empty group.
  if (r->m_paired_cell != nullptr || r->m_cell->parent() != nullptr) return 3;
  return r->m_direction;
}

int64_t HSSI_FPLAN_INTERFACE::fxmm_key() const {
  const HSSI_FPLAN_CHANNEL* k = key_channel();
  if (k == nullptr) return 0;
  // Packs both ids into one number: group 3 and merge 7 give 3 * 4294967296 + 7 = 12884901895.
  // Multiplying instead of shifting keeps the arithmetic well defined for a negative group id.
  return static_cast<int64_t>(k->m_fxmm_group_id) * (int64_t{1} << 32) + static_cast<int64_t>(k->m_fxmm_merge_id);
}

int HSSI_FPLAN_INTERFACE::count_shared_fxmm_channels() const {
  return static_cast<int>(std::count_if(m_channels.begin(), m_channels.end(), [](const HSSI_FPLAN_CHANNEL* c) { return (c->m_flags & 0x08) != 0; }));
}

int HSSI_FPLAN_INTERFACE::count_plls_of_type(FPP_SYMBOL type) const {
  // Counts on one channel only, so a PLL that serves the whole group is not counted once per
  // channel. Cascaded PLLs upstream are included.
  const HSSI_FPLAN_CHANNEL* r = representative();
  if (r == nullptr) return 0;
  int count = 0;
  for (const FPP_CELL* c : r->m_plls) count += c->type() == type ? 1 : 0;
  for (const FPP_CELL* c : r->m_cascade_plls) count += c->type() == type ? 1 : 0;
  return count;
}

void HSSI_FPLAN_INTERFACE::collect_master_cgb_plls(std::vector<FPP_CELL*>& out) const {
  for (const FPP_CELL* cgb : m_master_cgbs) {
    for (FPP_SYMBOL type : {m_impl->CDR_PLL, m_impl->FRACTIONAL_PLL, m_impl->LC_PLL}) {
      // A null type would match any source cell and fill the list with cells that are not PLLs, so
      // unavailable types are skipped.
      if (type) collect_link_sources(out, cgb, type);
    }
  }
}

bool HSSI_FPLAN_INTERFACE::is_rj() const {
  if (m_channels.empty()) return false;
  const HSSI_FPLAN_CHANNEL* first = m_channels.front();
  // The requirement may sit on either half of a duplex channel, so the partner's flag is checked
  // as well.
  return (first->m_flags & 0x04) != 0 || (first->m_partner != nullptr && (first->m_partner->m_flags & 0x04) != 0);
}
