// HSSI_MODULE_KV: bonded TX PLL duplication. Before the design model is built, a bonded group
// whose master CGB a CDR PLL clocks and that holds more CGBs than one CDR PLL may drive is cut
// into slices, each with a master CGB of its own and (after the first) a copy of the PLL; the
// logic that read the PLL's output 6891 then reads the AND of that output of every copy. Also the
// PLL output queries and the AND tree.
#include <algorithm>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/netlist/amm.h"
#include "host/netlist/bpm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_utils.h"

// Splits a group in a fixed order: the bonded clocks are rewired inside each slice, then the slice
// masters receive the old master's PLL connections, and only then is the PLL copied for the later
// slices, because the copying starts from the connections just made. The logic that reads the PLL
// is handled last, once every slice has its PLL. The helpers share no data beyond the atoms and
// terminals passed to them, and they edit the netlist in place through get_amu(), so each step
// sees the wiring left by the one before.
#define HSSI_SOURCE "periph/hssi/hssi_module_kv_tx_pll_dup"

using namespace hssi_kv;

namespace {

// The CGB's inputs from a transmit PLL, in order.
constexpr int k_cgb_pll_inputs[] = {6801, 6799, 6800, 6803};
// The CGB's bonding inputs: a CGB fed on one of them is fed by another CGB.
constexpr int k_cgb_bonding_inputs[] = {6813, 6814, 6815, 6816};
// The bonded-clock inputs that a slice's master takes over, row by row.
constexpr int k_bonded_clock_inputs[4][6] = {{6814, 6810, 6822, 6818, 6806, 6826},
                                             {6813, 6809, 6821, 6817, 6805, 6825},
                                             {6815, 6811, 6823, 6819, 6807, 6827},
                                             {6816, 6812, 6824, 6820, 6808, 6828}};
// Enum setting that goes along with the CGB's PLL inputs: a new master takes the old master's
// value, and an old master that loses its PLL is set to 10.
constexpr int k_x1_clock_source_sel = 5023;
constexpr int k_cgb_not_bonded = 502;
constexpr int k_pcs_protocol_mode = 4867;
constexpr int k_channel_number = 510;
constexpr DB_OUTPUT_PORT_TYPE k_pll_and_output = oport(6891);
// The AND logic cell: its inputs 12, 13, ... and its output 9.
constexpr CDB_ATOM_TYPE k_and_cell_type = static_cast<CDB_ATOM_TYPE>(224);
constexpr int k_and_cell_first_input = 12;
constexpr DB_OUTPUT_PORT_TYPE k_and_cell_output = oport(9);

// KV_CGB_TO_PCS_PATH: from a CGB to its channel's 8G TX PCS, as (element, input reached through,
// output then followed); output 10655 ends the path.
struct PATH_STEP {
  int element;
  int input;
  int output;
};
// Each row's output is paired with the element and input of the row after it: output 7775 of an
// 1892 atom must reach input 3076 of an 1893 atom, and so on. The input of the first row is
// therefore not consulted, and four rows describe three hops.
constexpr PATH_STEP k_cgb_to_pcs_path[] = {{1892, 9698, 7775}, {1893, 3076, 7787}, {1897, 6833, 7791}, {1883, 6582, 10655}};

// Counts up before each dump, so the before and after dumps of one run carry successive numbers, 1
// and 2 the first time.
uint32_t s_duplicate_dumps = 0;

}  // namespace

// The settings are function statics, read on the first call and kept for the rest of the process.
// The four vectors are scratch space reused from group to group: each is cleared by the helper
// that fills it, except new_masters, which the loop clears itself.
void HSSI_MODULE_KV::duplicate_bonded_tx_plls() {
  static const bool dump_netlist = cfg_is_on("ftv_module_hssi_dump_netlist", false);
  static const int max_channels = cfg_get_int_value("ftv_module_hssi_bonding_max_channels_for_cdr_pll", 5);
  static const int master_offset = cfg_get_int_value("ftv_module_hssi_bonding_master_channel_offset", 1);
  if (master_offset < 0) hssi_internal_error("s_bonding_master_channel_offset >= 0", HSSI_SOURCE, __LINE__);
  hssi_debug_printf("%s duplicate_bonded_tx_plls", trace_prefix());
  if (dump_netlist) dump_atom_netlist("hssi_before_duplicate_bonded_tx_plls", static_cast<int>(++s_duplicate_dumps));
  std::vector<CDB_ATOM_NODE*> bonded;
  std::vector<CDB_ATOM_NODE*> new_masters;
  std::vector<CDB_ATOM_NODE*> plls;
  std::vector<CDB_ATOM_OTERM*> outputs;
  // The atoms as the design step found them: the copies made here are collected afterwards.
  const std::vector<std::pair<CDB_ATOM_NODE*, FPP_SYMBOL>> atoms = m_hssi_atoms;
  // The collecting call empties the list for an atom that is no CGB or has no output 7776, so the
  // test on an empty list drops those atoms before any CGB setting is read.
  for (const auto& [master_atom, symbol] : atoms) {
    collect_bonded_cgb_atoms(&bonded, master_atom);
    if (bonded.empty() || !is_pll_duplication_candidate(master_atom)) continue;
    // The group's size decides first: a group within the limit is left alone whatever its PLL.
    if (max_channels < 2) hssi_internal_error("s_bonding_max_channels_for_cdr_pll >= 2", HSSI_SOURCE, __LINE__);
    // A group of exactly max_channels is still left whole; with the default of 5, splitting starts
    // at 6 CGBs.
    if (static_cast<int>(bonded.size()) <= max_channels) continue;
    CDB_ATOM_NODE* master_pll_atom = find_tx_pll_atom_of_cgb(master_atom);
    // A master that no PLL clocks has nothing to copy: the floorplanner names its channels.
    if (master_pll_atom == nullptr) {
      hssi_debug_printf("%s %s: %d bonded CGBs without a transmit PLL: not split", trace_prefix(), master_atom->get_string_hpath().c_str(),
                        static_cast<int>(bonded.size()));
      continue;
    }
    // The limit is a CDR PLL's: a group on another kind of PLL is not split.
    if (master_pll_atom->get_default_dev_element() != DEV_ELEMENT_CDR_PLL) {
      hssi_debug_printf("%s %s: %d bonded CGBs on %s, not a CDR PLL: not split", trace_prefix(), master_atom->get_string_hpath().c_str(),
                        static_cast<int>(bonded.size()), master_pll_atom->get_string_hpath().c_str());
      continue;
    }
    new_masters.clear();
    // With a limit of 5 and an offset of 1, 12 CGBs give the slices 0-4, 5-9 and 10-11, with
    // masters at positions 1, 6 and 11. With 11 CGBs the last slice holds only position 10, too
    // short for the offset, so its last CGB becomes the master.
    for (std::size_t start = 0; start < bonded.size(); start += static_cast<std::size_t>(max_channels)) {
      const std::vector<CDB_ATOM_NODE*> slice(bonded.begin() + static_cast<std::ptrdiff_t>(start),
                                              bonded.begin() + static_cast<std::ptrdiff_t>(std::min(bonded.size(), start + static_cast<std::size_t>(max_channels))));
      CDB_ATOM_NODE* slice_master = static_cast<int>(slice.size()) > master_offset ? slice[static_cast<std::size_t>(master_offset)] : slice.back();
      move_bonded_clock_inputs_to_master(slice, slice_master);
      new_masters.push_back(slice_master);
    }
    // Must come before the PLL is copied: duplicate_tx_pll_for_cgb() finds the PLL through the
    // inputs connected here and does nothing for a CGB whose PLL inputs have no source.
    connect_new_masters_to_pll(new_masters, master_atom);
    // The terminal is not created here: a PLL without output 6891 has no readers, so the AND is
    // not needed either.
    CDB_ATOM_OTERM* original = get_pll_output_term(master_pll_atom, false);
    // The readers are listed before the AND cells exist. Taken later, the list would also hold the
    // cell input that the original output drives, and moving that pin would make the AND feed
    // itself.
    std::vector<CDB_ATOM_ITERM*> readers;
    if (original != nullptr) {
      for (CDB_ATOM_ITERM* iterm : original->iterm_fanout(CDB_TRAVERSE)) readers.push_back(iterm);
    }
    // Starts at 1 because the first slice stays on the original PLL.
    for (std::size_t i = 1; i < new_masters.size(); ++i) duplicate_tx_pll_for_cgb(new_masters[i]);
    if (original != nullptr && original->has_fanout(CDB_TRAVERSE)) {
      // By now each slice master leads to its own PLL, so this gives the original and its copies
      // in slice order. The copies' outputs are created where absent, since each of them has to
      // enter the AND.
      find_tx_pll_atoms_of_cgbs(&plls, new_masters);
      get_pll_output_terms(&outputs, plls, true);
      // The AND is built while the arguments are evaluated, so the original output already drives
      // one cell input when transfer_fanouts() starts moving the readers. Its final check for a
      // single remaining fan-out relies on that.
      if (outputs.size() > 1) transfer_fanouts(readers, build_and_lut_for_bonded_signals(outputs, original));
    }
  }
  if (dump_netlist) dump_atom_netlist("hssi_after_duplicate_bonded_tx_plls", static_cast<int>(++s_duplicate_dumps));
  hssi_debug_printf("%s duplicate_bonded_tx_plls .. DONE", trace_prefix());
}

// Finds the group from the fan-out of the master's output 7776, keeping the pins used as a bonding
// input. The master itself is listed only if it feeds one of its own bonding inputs. The list is
// empty on return for anything but a CGB with that output.
void HSSI_MODULE_KV::collect_bonded_cgb_atoms(std::vector<CDB_ATOM_NODE*>* bonded_atom_list, CDB_ATOM_NODE* master_atom) {
  if (bonded_atom_list == nullptr || master_atom == nullptr) hssi_internal_error("bonded_atom_list != NULL && master_atom != NULL", HSSI_SOURCE, __LINE__);
  bonded_atom_list->clear();
  if (master_atom->get_default_dev_element() != DEV_ELEMENT_HSSI_PMA_TX_CGB) return;
  const CDB_ATOM_OTERM* bonding_out = master_atom->get_output_term_by_type(oport(7776), 0);
  if (bonding_out == nullptr) return;
  for (const CDB_ATOM_ITERM* iterm : bonding_out->iterm_fanout(CDB_TRAVERSE)) {
    const int usage = iterm->get_any_usage_as();
    if (std::find(std::begin(k_cgb_bonding_inputs), std::end(k_cgb_bonding_inputs), usage) != std::end(k_cgb_bonding_inputs)) {
      bonded_atom_list->push_back(iterm->get_atom());
    }
  }
  // The channel numbers order the group when every CGB carries one; a group written without them
  // keeps its fan-out order.
  const bool numbered = std::all_of(bonded_atom_list->begin(), bonded_atom_list->end(), [](const CDB_ATOM_NODE* atom) {
    int value = 0;
    return cga_current_interface()->get_int_data(atom, static_cast<CGA_INT_DATA_ENUM>(k_channel_number), &value);
  });
  // Slices are cut from consecutive list positions, so sorting is what puts neighbouring channels
  // into the same slice: channels 7, 2, 5 become 2, 5, 7. Equal numbers keep their fan-out order.
  if (numbered) std::stable_sort(bonded_atom_list->begin(), bonded_atom_list->end(), channel_number_less);
}

// A CGB whose bonding setting cannot be read counts as not bonded and is refused. Past that point
// the answer leans the other way: when no 8G TX PCS is reached or its protocol mode is unreadable,
// the CGB is accepted, and only the modes 0, 1 and 10 rule it out.
bool HSSI_MODULE_KV::is_pll_duplication_candidate(CDB_ATOM_NODE* cgb_atom) {
  bool not_bonded = true;
  if (!cga_current_interface()->get_bool_data(cgb_atom, static_cast<CGA_BOOL_DATA_ENUM>(k_cgb_not_bonded), &not_bonded) || not_bonded) return false;
  const CDB_ATOM_ITERM* pcs_iterm = follow_atom_path(cgb_atom);
  if (pcs_iterm == nullptr || pcs_iterm->get_atom()->get_default_dev_element() != DEV_ELEMENT_HSSI_8G_TX_PCS) return true;
  int mode = 0;
  if (!cga_current_interface()->get_enum_data(pcs_iterm->get_atom(), static_cast<CGA_ENUM_DATA_ENUM>(k_pcs_protocol_mode), &mode)) return true;
  return mode != 0 && mode != 1 && mode != 10;
}

// Walks the fan-out hop by hop, taking at each the first pin that matches both element and input,
// and returns the last pin reached. The caller still has to check which element that pin belongs
// to. An atom of another element than the first row's, or a hop with no matching pin, gives null.
CDB_ATOM_ITERM* HSSI_MODULE_KV::follow_atom_path(CDB_ATOM_NODE* atom) {
  HSSI_ASSERT(atom != NULL);
  if (atom->get_default_dev_element() != k_cgb_to_pcs_path[0].element) return nullptr;
  CDB_ATOM_NODE* current = atom;
  CDB_ATOM_ITERM* result = nullptr;
  for (std::size_t s = 0; k_cgb_to_pcs_path[s].output != DB_MAX_OUTPUT_PORT_TYPE; ++s) {
    const CDB_ATOM_OTERM* oterm = current->get_output_term_by_type(oport(k_cgb_to_pcs_path[s].output), 0);
    if (oterm == nullptr) continue;
    const PATH_STEP& next = k_cgb_to_pcs_path[s + 1];
    CDB_ATOM_ITERM* found = nullptr;
    for (CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE)) {
      if (iterm->get_atom()->get_default_dev_element() == next.element && iterm->is_used_as(iport(next.input))) {
        found = iterm;
        break;
      }
    }
    if (found == nullptr) return nullptr;
    current = found->get_atom();
    result = found;
  }
  return result;
}

// Reconnects each bonded-clock pin of the slice to the same output port and bit on the new master,
// the master's own pins included. Pins without a source stay unconnected. If the old master is
// chosen again, the pins it already drives are skipped and the slice keeps its wiring.
void HSSI_MODULE_KV::move_bonded_clock_inputs_to_master(const std::vector<CDB_ATOM_NODE*>& slice, CDB_ATOM_NODE* new_master) {
  AMM_ATOM_MOD_UTILITY* amu = get_amu();
  for (CDB_ATOM_NODE* cgb : slice) {
    for (const auto& row : k_bonded_clock_inputs) {
      for (const int port : row) {
        // The port map gives the width of the input, since a bonded-clock input can span several
        // bits and each is rewired on its own.
        const WYS_PORT_MAP_ENTRY bonded_clk_iport_map_value = WYS_INFO::get_input_port_map_value(cgb->get_atom_type(), iport(port), 1);
        HSSI_ASSERT(bonded_clk_iport_map_value.size > 0);
        for (int bit = 0; bit < bonded_clk_iport_map_value.size; ++bit) {
          CDB_ATOM_ITERM* iterm = cgb->get_input_term_by_type(iport(port), static_cast<uint16_t>(bit));
          const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
          if (source == nullptr || source->get_atom() == new_master) continue;
          AMM_CONNECTION bonded_clk_connection;
          // Disconnecting records which output port and index drove the pin; after this call the
          // pin itself no longer tells, and both are needed to pick the matching output on the new
          // master.
          amu->disconnect(iterm, &bonded_clk_connection);
          const uint16_t index = static_cast<uint16_t>(bonded_clk_connection.src_index);
          CDB_ATOM_OTERM* master_out = new_master->get_output_term_by_type(bonded_clk_connection.src_port, index);
          if (master_out == nullptr) master_out = amu->create_oterm(new_master, bonded_clk_connection.src_port, index);
          amu->connect(master_out, iterm);
        }
      }
    }
  }
}

// Uses the old master as the pattern for the PLL inputs and the clock select of each new master.
// The old master's own inputs are released only after the loop, because every new master copies
// from them.
void HSSI_MODULE_KV::connect_new_masters_to_pll(const std::vector<CDB_ATOM_NODE*>& new_masters, CDB_ATOM_NODE* master_atom) {
  HSSI_ASSERT(master_atom != NULL);
  AMM_ATOM_MOD_UTILITY* amu = get_amu();
  bool master_kept = false;
  for (CDB_ATOM_NODE* cgb : new_masters) {
    if (cgb == master_atom) {
      master_kept = true;
      continue;
    }
    for (const int port : k_cgb_pll_inputs) {
      CDB_ATOM_ITERM* pll_dst_iterm = cgb->get_input_term_by_type(iport(port), 0);
      if (pll_dst_iterm == nullptr) continue;
      // A new master was clocked over the bonding lines until now, so a PLL input that already has
      // a driver would mean the group was read wrongly. An input tied to a constant is allowed and
      // is released to make room for the copied driver.
      HSSI_ASSERT(pll_dst_iterm->get_source() == NULL);
      if (pll_dst_iterm->is_tied()) amu->release_iterm(pll_dst_iterm);
    }
    for (const int port : k_cgb_pll_inputs) {
      const CDB_ATOM_ITERM* master_iterm = master_atom->get_input_term_by_type(iport(port), 0);
      if (master_iterm != nullptr && master_iterm->is_connected()) amu->copy_driver(master_iterm, cgb, iport(port), 0);
    }
    int x1_clock_source = 0;
    if (cga_current_interface()->get_enum_data(master_atom, static_cast<CGA_ENUM_DATA_ENUM>(k_x1_clock_source_sel), &x1_clock_source)) {
      amu->set_enum_data(cgb, static_cast<CGA_ENUM_DATA_ENUM>(k_x1_clock_source_sel), x1_clock_source);
    }
  }
  // When the old master heads one of the slices it keeps its PLL connection. Otherwise it is an
  // ordinary member and must let go of the PLL, or it would still count as a load of it.
  if (master_kept) return;
  for (const int port : k_cgb_pll_inputs) {
    CDB_ATOM_ITERM* master_iterm = master_atom->get_input_term_by_type(iport(port), 0);
    if (master_iterm != nullptr && master_iterm->get_source() != nullptr) amu->disconnect(master_iterm);
  }
  amu->set_enum_data(master_atom, static_cast<CGA_ENUM_DATA_ENUM>(k_x1_clock_source_sel), 10);
}

// Makes one copy for each PLL input that has a source, then moves that input to the copy. Expects
// connect_new_masters_to_pll() to have connected the CGB to the original PLL.
void HSSI_MODULE_KV::duplicate_tx_pll_for_cgb(CDB_ATOM_NODE* cgb_atom) {
  HSSI_ASSERT(cgb_atom != NULL);
  for (const int port : k_cgb_pll_inputs) {
    CDB_ATOM_ITERM* iterm = cgb_atom->get_input_term_by_type(iport(port), 0);
    const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
    if (source == nullptr) continue;
    CDB_ATOM_NODE* pll = source->get_atom();
    // The PLL must stay first in this list, since copies.front() is taken as its copy below. For a
    // CDR PLL, the atom that drives input 3156 is copied along with it.
    std::vector<CDB_ATOM_NODE*> originals{pll};
    if (pll->get_default_dev_element() == DEV_ELEMENT_CDR_PLL) {
      const CDB_ATOM_ITERM* refclk_in = pll->get_input_term_by_type(iport(3156), 0);
      if (refclk_in != nullptr && refclk_in->get_source() != nullptr) originals.push_back(refclk_in->get_source()->get_atom());
    }
    std::vector<CDB_ATOM_NODE*> copies;
    duplicate_atoms(originals, copies);
    HSSI_ASSERT(!copies.empty());
    // The CGB takes the same output of its own copy of the PLL.
    CDB_ATOM_NODE* pll_copy = copies.front();
    CDB_ATOM_OTERM* copy_out = pll_copy->get_output_term_by_type(source->get_port_type(), source->get_literal_index());
    if (copy_out == nullptr) copy_out = get_amu()->create_oterm(pll_copy, source->get_port_type(), source->get_literal_index());
    get_amu()->connect(copy_out, iterm);
    close_copied_pll_feedback(pll_copy, cgb_atom);
  }
}

// A copied CDR PLL whose original closes its loop through a TX serializer takes its feedback from
// the serializer of the CGB it clocks: the original's serializer belongs to another slice, whose
// channels may lie out of the copy's reach.
void HSSI_MODULE_KV::close_copied_pll_feedback(CDB_ATOM_NODE* pll_copy, CDB_ATOM_NODE* cgb_atom) {
  CDB_ATOM_ITERM* feedback = pll_copy->get_default_dev_element() == DEV_ELEMENT_CDR_PLL ? pll_copy->get_input_term_by_type(iport(3169), 0) : nullptr;
  const CDB_ATOM_OTERM* old_source = feedback != nullptr ? feedback->get_source() : nullptr;
  // Feedback that comes from anything other than a TX serializer stays as the duplication left it,
  // and so does feedback for a CGB that drives no serializer.
  if (old_source == nullptr || old_source->get_atom()->get_default_dev_element() != DEV_ELEMENT_HSSI_PMA_TX_SER) return;
  CDB_ATOM_NODE* serializer = hssi_get_atom_via_oterm_iterm(cgb_atom->get_output_term_by_type(oport(7775), 0), iport(3076));
  if (serializer == nullptr) return;
  CDB_ATOM_OTERM* serializer_out = serializer->get_output_term_by_type(old_source->get_port_type(), old_source->get_literal_index());
  if (serializer_out == nullptr) serializer_out = get_amu()->create_oterm(serializer, old_source->get_port_type(), old_source->get_literal_index());
  get_amu()->connect(serializer_out, feedback);
}

// ---------------------------------------------------------------------------------------------
// The AND of a PLL output's copies.

CDB_ATOM_OTERM* HSSI_MODULE_KV::build_and_lut_for_bonded_signals(const std::vector<CDB_ATOM_OTERM*>& oterm_list, CDB_ATOM_OTERM* original_oterm) {
  static const int s_max_lcell_inputs = cfg_get_int_value("ftv_module_hssi_bonding_max_lcell_inputs", 6);
  // With a limit of 1 a group would be replaced by one term again and the loop below would never
  // shrink the list.
  HSSI_ASSERT(s_max_lcell_inputs >= 2);
  HSSI_ASSERT(oterm_list.size() >= 1);
  const std::size_t max_lcell_inputs = static_cast<std::size_t>(s_max_lcell_inputs);
  std::vector<CDB_ATOM_OTERM*> current = oterm_list;
  std::vector<CDB_ATOM_OTERM*> next;
  while (current.size() >= max_lcell_inputs) {
    next.clear();
    std::size_t i = 0;
    for (; i + max_lcell_inputs <= current.size(); i += max_lcell_inputs) {
      next.push_back(create_and_lut(std::vector<CDB_ATOM_OTERM*>(current.begin() + static_cast<std::ptrdiff_t>(i),
                                                                 current.begin() + static_cast<std::ptrdiff_t>(i + max_lcell_inputs)),
                                    original_oterm));
    }
    next.insert(next.end(), current.begin() + static_cast<std::ptrdiff_t>(i), current.end());
    current.swap(next);
  }
  if (current.size() == 1) return current.front();
  const std::size_t n = current.size();
  HSSI_ASSERT(n <= max_lcell_inputs);
  return create_and_lut(current, original_oterm);
}

CDB_ATOM_OTERM* HSSI_MODULE_KV::create_and_lut(const std::vector<CDB_ATOM_OTERM*>& oterm_list, CDB_ATOM_OTERM* original_oterm) {
  HSSI_ASSERT(!(oterm_list.empty()) && original_oterm != NULL);
  AMM_ATOM_MOD_UTILITY* amu = get_amu();
  CDB_ATOM_NODE* and_atom = amu->create_atom(k_and_cell_type, k_and_cell_output, original_oterm->get_atom(), "_and");
  CDB_ATOM_OTERM* and_oterm = and_atom != nullptr ? and_atom->get_output_term_by_type(k_and_cell_output, 0) : nullptr;
  HSSI_ASSERT(and_oterm != NULL);
  // The terms take consecutive ports, so three of them land on inputs 12, 13 and 14. The caller
  // keeps the list within the cell's input limit.
  for (std::size_t i = 0; i < oterm_list.size(); ++i) amu->connect(oterm_list[i], and_atom, iport(k_and_cell_first_input + static_cast<int>(i)), 0);
  return and_oterm;
}

// All readers are checked for a common source before the first one is moved, so a mixed list is
// reported with the netlist still untouched.
void HSSI_MODULE_KV::transfer_fanouts(const std::vector<CDB_ATOM_ITERM*>& iterm_list, CDB_ATOM_OTERM* new_oterm) {
  if (iterm_list.empty()) return;
  const CDB_ATOM_OTERM* source = iterm_list.front()->get_source(CDB_TRAVERSE);
  for (const CDB_ATOM_ITERM* iterm : iterm_list) {
    if (iterm->get_source(CDB_TRAVERSE) != source) hssi_internal_error("All iterms must have the same source", HSSI_SOURCE, __LINE__);
  }
  AMM_ATOM_MOD_UTILITY* amu = get_amu();
  for (CDB_ATOM_ITERM* iterm : iterm_list) {
    amu->disconnect(iterm);
    amu->connect(new_oterm, iterm);
  }
  // The one fan-out left must be the AND cell's input; more would mean that some reader still sees
  // the original output alone.
  if (source == nullptr || !source->has_fanout_exactly(1, CDB_TRAVERSE)) hssi_internal_error("Not all fan-outs from the oterm was transferred", HSSI_SOURCE, __LINE__);
  if (BPM_BOUNDARY_PORT_MANAGER* bpm = PFLOW_ENV::get()->bpm()) bpm->notify_source_replaced(source, new_oterm);
}

// ---------------------------------------------------------------------------------------------
// PLL output queries.

void HSSI_MODULE_KV::find_tx_pll_atoms_of_cgbs(std::vector<CDB_ATOM_NODE*>* pll_atom_list, const std::vector<CDB_ATOM_NODE*>& cgb_atoms) {
  HSSI_ASSERT(pll_atom_list != NULL);
  pll_atom_list->clear();
  for (CDB_ATOM_NODE* cgb : cgb_atoms) {
    if (CDB_ATOM_NODE* pll = find_tx_pll_atom_of_cgb(cgb)) pll_atom_list->push_back(pll);
  }
}

// Accepts CDR PLLs only; any other element is an internal error. With create unset, null means
// that the PLL has no such output.
CDB_ATOM_OTERM* HSSI_MODULE_KV::get_pll_output_term(CDB_ATOM_NODE* atom, bool create) {
  HSSI_ASSERT(atom != NULL);
  if (atom->get_default_dev_element() != DEV_ELEMENT_CDR_PLL) hssi_internal_error("PLL must be either CDR or LC", HSSI_SOURCE, __LINE__);
  CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(k_pll_and_output, 0);
  if (oterm != nullptr || !create) return oterm;
  oterm = get_amu()->create_oterm(atom, k_pll_and_output, 0);
  HSSI_ASSERT(oterm != NULL);
  return oterm;
}

void HSSI_MODULE_KV::get_pll_output_terms(std::vector<CDB_ATOM_OTERM*>* oterm_list, const std::vector<CDB_ATOM_NODE*>& pll_atoms, bool create) {
  HSSI_ASSERT(oterm_list != NULL);
  oterm_list->clear();
  for (CDB_ATOM_NODE* pll : pll_atoms) {
    if (CDB_ATOM_OTERM* oterm = get_pll_output_term(pll, create)) oterm_list->push_back(oterm);
  }
}
