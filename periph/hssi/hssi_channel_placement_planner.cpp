/*
 * Writes a planning report on transceiver channels before placement. run_channel_placement_planner
 * makes one record per channel cell of the design and one per channel location of the device, both
 * as HSSI_CPP_CHANNEL, and joins RX and TX records that belong together as partners. A cell record
 * follows links outward from the channel to its PLLs, reference clocks, calibration clock and
 * reconfiguration source; a location record finds its positive pad and the PMA AUX block that
 * serves it. Both lists then go into one CSV file, and channels with a location constraint are
 * matched to locations by name to check their calibration clocks. The record lists must be
 * complete before partners are joined, and both must exist before the CSV or the matching step
 * runs.
 */
#include "periph/hssi/hssi_channel_placement_planner.h"

#include <cstdio>
#include <unordered_set>

#include "host/assign/dloc.h"
#include "host/assign/hdb.h"
#include "host/base/fio.h"
#include "host/device/dev_device.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_design_dump.h"
#include "host/fpp/fpp_device.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_module_base.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_channel_placement_planner"

namespace {

// Shared by the whole process and not reset here, so the first run writes the files and later
// calls of run_channel_placement_planner return early.
bool s_ran = false;

constexpr DEV_ELEMENT_ENUM k_lc_pll = static_cast<DEV_ELEMENT_ENUM>(819);
// The third transmit PLL kind: a PLL of its own outside the channels, planned as an LC PLL is.
constexpr DEV_ELEMENT_ENUM k_tx_pll_3 = static_cast<DEV_ELEMENT_ENUM>(1902);
constexpr DEV_ELEMENT_ENUM k_pma_aux = static_cast<DEV_ELEMENT_ENUM>(1887);
constexpr DEV_ELEMENT_ENUM k_rx_buf = static_cast<DEV_ELEMENT_ENUM>(1889);
constexpr DEV_ELEMENT_ENUM k_tx_buf = static_cast<DEV_ELEMENT_ENUM>(1891);
constexpr DEV_ELEMENT_ENUM k_tx_cgb = static_cast<DEV_ELEMENT_ENUM>(1892);
constexpr DEV_ELEMENT_ENUM k_rx_att = static_cast<DEV_ELEMENT_ENUM>(1967);
constexpr DEV_ELEMENT_ENUM k_tx_att = static_cast<DEV_ELEMENT_ENUM>(1969);
constexpr DEV_ELEMENT_ENUM k_fxmm = static_cast<DEV_ELEMENT_ENUM>(1066);
constexpr DB_INPUT_PORT_TYPE k_fxmm_address = static_cast<DB_INPUT_PORT_TYPE>(3362);
// The calibration clock may arrive on either input, so find_pma_aux_calclk looks at both and
// merges what it finds.
constexpr DB_INPUT_PORT_TYPE k_calclk_inputs[] = {static_cast<DB_INPUT_PORT_TYPE>(6722), static_cast<DB_INPUT_PORT_TYPE>(6724)};
constexpr DB_OUTPUT_PORT_TYPE k_pma_aux_out = static_cast<DB_OUTPUT_PORT_TYPE>(7731);
constexpr DB_INPUT_PORT_TYPE k_buffer_aux_in = static_cast<DB_INPUT_PORT_TYPE>(6782);
// How far the routing from a PMA AUX block to the buffers it serves may reach.
constexpr int k_pma_aux_max_depth = 10;

FPP_SYMBOL element_symbol(DEV_ELEMENT_ENUM element) { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element); }

// The cells linked to the cell's hierarchy from outside it, each once, in link order: the other
// end of each link and that end's ancestors, of the type.
std::vector<FPP_CELL*> linked_cells(const FPP_CELL* cell, FPP_SYMBOL type) {
  // The cells gathered here mark what counts as inside, so that a link between two parts of the
  // same channel is not taken for a connection to something else.
  std::vector<FPP_CELL*> members;
  cell->get_descendants(FPP_NULL, members);
  std::unordered_set<const FPP_CELL*> inside(members.begin(), members.end());
  std::vector<FPP_CELL*> out;
  std::unordered_set<const FPP_CELL*> seen;
  for (const FPP_CELL* member : members) {
    for (const FPP_LINK* link : member->links()) {
      // A link can be met from either end, so the far end is whichever one is not the member. A
      // link from a member to itself yields the member, which the inside test then drops.
      FPP_CELL* other = link->source_cell() == member ? link->destination_cell() : link->source_cell();
      if (other == nullptr || inside.count(other) != 0) continue;
      // The climb goes on to the root after a match, so nested cells of the type are each
      // collected. This is how a link that ends on an atom deep inside a PLL cluster still finds
      // the cluster.
      for (FPP_CELL* c = other; c != nullptr; c = c->parent()) {
        if (c->type() == type && seen.insert(c).second) out.push_back(c);
      }
    }
  }
  return out;
}

// Takes one more hop from a set of cells, for example from clock blocks to the PLLs that feed
// them. Two cells that share a neighbour yield it once, in the order first met, which keeps the
// output order stable.
std::vector<FPP_CELL*> linked_cells_of(const std::vector<FPP_CELL*>& cells, FPP_SYMBOL type) {
  std::vector<FPP_CELL*> out;
  for (const FPP_CELL* cell : cells) {
    for (FPP_CELL* c : linked_cells(cell, type)) {
      if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
  }
  return out;
}

std::vector<FPP_CELL*> descendants(const FPP_CELL* cell, FPP_SYMBOL type) {
  std::vector<FPP_CELL*> out;
  cell->get_descendants(type, out);
  return out;
}

std::string short_name(const CDB_ATOM_NODE* atom) {
  const HDB_INSTANCE_NAME* name = atom->get_instance_name();
  return name != nullptr ? name->get_short_hpath() : atom->get_string_hpath();
}

// The result points into the text passed in, so that string must outlive its use; the CSV code
// passes locals that live until the row is built.
const char* or_none(const std::string& text, const char* none) { return text.empty() ? none : text.c_str(); }

// The planner's lines go to the debug log, never into the report on standard output.
void say(const std::string& line) { hssi_debug_printf("%s\n", line.c_str()); }

// A file of the planner in the database directory (fixed names, nothing from the design).
std::string db_file(const char* base, const char* extension) { return std::string(base) + "." + extension; }

}  // namespace

std::vector<std::string> HSSI_CPP_CHANNEL::m_str_type;
std::vector<std::string> HSSI_CPP_CHANNEL::m_str_data_flow;
std::vector<std::string> HSSI_CPP_CHANNEL::m_str_pll_type;

// The first record made fills the shared name tables. Each table is indexed directly by its enum,
// so the entries must stand in enum order; the asserts below check the sizes but not the order.
HSSI_CPP_CHANNEL::HSSI_CPP_CHANNEL(HSSI_CHANNEL_PLACEMENT_PLANNER* cpp) : m_cpp(cpp) {
  if (m_str_type.empty()) {
    m_str_type = {"undef", "regular", "att"};
    m_str_data_flow = {"undef", "rx", "tx"};
    m_str_pll_type = {"undef", "hrb", "cmu", "mixed"};
  }
  HSSI_ASSERT(HSSI_CPP_CHANNEL_TYPE_MAX == m_str_type.size());
  HSSI_ASSERT(HSSI_CPP_CHANNEL_DATA_FLOW_MAX == m_str_data_flow.size());
  HSSI_ASSERT(HSSI_CPP_CHANNEL_PLL_TYPE_MAX == m_str_pll_type.size());
}

// ---------------------------------------------------------------------------------------------
// Channel records

bool HSSI_CPP_CHANNEL::make_channel_record(FPP_CELL* cell) {
  // Returns false for a cell that is not a channel cluster, and the caller then drops the
  // half-filled record. The steps below depend on each other: the channel type, the data flow and
  // the PLL type must be set before the reference clocks are collected.
  HSSI_CHANNEL_PLACEMENT_PLANNER* p = m_cpp;
  m_cell = cell;
  const FPP_SYMBOL type = cell->type();
  if (type == p->HSSI_TX_CHANNEL_CLUSTER || type == p->HSSI_RX_CHANNEL_CLUSTER) {
    m_type = HSSI_CPP_CHANNEL_TYPE_REGULAR;
    m_data_flow = type == p->HSSI_TX_CHANNEL_CLUSTER ? HSSI_CPP_CHANNEL_DATA_FLOW_TX : HSSI_CPP_CHANNEL_DATA_FLOW_RX;
    // Must run before collect_refclks, which uses the PLL type found here to decide which PLLs to
    // go through. RX and ATT channels skip the search and keep their initial PLL type.
    if (m_data_flow == HSSI_CPP_CHANNEL_DATA_FLOW_TX) find_channel_plls();
    m_paired_cell = p->m_module->get_paired_channel_cell(cell);
  } else if (type == p->HSSI_TX_ATT_CHANNEL_CLUSTER || type == p->HSSI_RX_ATT_CHANNEL_CLUSTER) {
    m_type = HSSI_CPP_CHANNEL_TYPE_ATT;
    m_data_flow = type == p->HSSI_TX_ATT_CHANNEL_CLUSTER ? HSSI_CPP_CHANNEL_DATA_FLOW_TX : HSSI_CPP_CHANNEL_DATA_FLOW_RX;
  } else {
    return false;
  }
  collect_refclks();
  if (m_type == HSSI_CPP_CHANNEL_TYPE_REGULAR) find_pma_aux_calclk();
  find_reconfig_source();
  m_bonded_group = p->m_module->get_design_element_group(cell);
  FPP_CELL* pad = p->m_module->get_channel_io_pad_cell(cell);
  // The pad's name is preferred for the report; a channel without a pad cell goes by its own name
  // and gets an empty location string.
  m_name = pad != nullptr ? pad->name() : cell->name();
  m_loc_str = get_location_constraint_string(pad);
  return true;
}

// Searches in widening steps: PLLs linked straight to the channel, then PLLs reached through its
// TX CGB cells, then PLLs inside an enclosing PCIe HIP cluster. The kinds found decide the PLL
// type, which stays as it was when no step finds a PLL.
void HSSI_CPP_CHANNEL::find_channel_plls() {
  HSSI_CHANNEL_PLACEMENT_PLANNER* p = m_cpp;
  const FPP_SYMBOL lc_pll = element_symbol(k_lc_pll);
  const FPP_SYMBOL tx_pll_3 = element_symbol(k_tx_pll_3);
  std::vector<FPP_CELL*> lc = linked_cells(m_cell, p->LC_PLL_CHANNEL_CLUSTER);
  for (FPP_SYMBOL hard_pll : {lc_pll, tx_pll_3}) {
    for (FPP_CELL* c : linked_cells(m_cell, hard_pll)) lc.push_back(c);
  }
  std::vector<FPP_CELL*> cmu = linked_cells(m_cell, p->CDR_PLL_CHANNEL_CLUSTER);
  for (FPP_CELL* c : linked_cells(m_cell, p->CDR_PLL_MUX_CLUSTER)) cmu.push_back(c);
  const std::vector<FPP_CELL*> cgbs = linked_cells(m_cell, element_symbol(k_tx_cgb));
  // The two kinds fall back separately. A channel linked directly to an LC PLL whose CGB is also
  // linked to a CDR PLL mux therefore ends up with both lists filled and is classed as mixed.
  if (cmu.empty()) cmu = linked_cells_of(cgbs, p->CDR_PLL_MUX_CLUSTER);
  if (lc.empty()) lc = linked_cells_of(cgbs, lc_pll);
  // The third PLL kind is tried through the CGBs when neither the direct links nor the LC PLL
  // search gave a result.
  if (lc.empty()) lc = linked_cells_of(cgbs, tx_pll_3);
  // The last resort takes the PLLs of the first enclosing HIP cluster in the order X1, X2, X4, X8,
  // whether or not they are linked to this channel.
  if (lc.empty() && cmu.empty()) {
    for (FPP_SYMBOL hip : {p->HSSI_PCIE_HIP_X1_CLUSTER, p->HSSI_PCIE_HIP_X2_CLUSTER, p->HSSI_PCIE_HIP_X4_CLUSTER, p->HSSI_PCIE_HIP_X8_CLUSTER}) {
      FPP_CELL* cluster = m_cell->ancestor(hip);
      if (cluster == nullptr) continue;
      lc = descendants(cluster, lc_pll);
      cmu = descendants(cluster, p->CDR_PLL_MUX_CLUSTER);
      break;
    }
  }
  // The mixed case has to be tested first, since either of the later tests would also accept a
  // channel with both kinds.
  if (!lc.empty() && !cmu.empty()) {
    m_pll_type = HSSI_CPP_CHANNEL_PLL_TYPE_MIXED;
  } else if (!cmu.empty()) {
    m_pll_type = HSSI_CPP_CHANNEL_PLL_TYPE_CMU;
  } else if (!lc.empty()) {
    m_pll_type = HSSI_CPP_CHANNEL_PLL_TYPE_HRB;
  }
  // A channel that no linked PLL clocks (a group whose master CGB nothing clocks, or a PLL no rule
  // links) keeps the type "undef": the checks before placement judge such a design, not the plan.
}

// Finds the reference clock clusters of a regular channel and stores the atoms of their positive
// pads. An RX channel is linked to its clusters directly; a TX channel reaches them through its
// PLLs. A TX channel of undefined PLL type has no PLL kinds to follow and so gets no pads.
void HSSI_CPP_CHANNEL::collect_refclks() {
  HSSI_CHANNEL_PLACEMENT_PLANNER* p = m_cpp;
  if (m_type == HSSI_CPP_CHANNEL_TYPE_ATT) return;
  std::vector<FPP_CELL*> refclks;
  if (m_data_flow == HSSI_CPP_CHANNEL_DATA_FLOW_RX) {
    refclks = linked_cells(m_cell, p->HSSI_REFCLK_CLUSTER);
  } else {
    // The PLL kinds of the channel: an LC PLL, a CMU (CDR PLL mux) or, for a channel that has
    // both, each of them.
    std::vector<FPP_SYMBOL> pll_types;
    if (m_pll_type == HSSI_CPP_CHANNEL_PLL_TYPE_HRB || m_pll_type == HSSI_CPP_CHANNEL_PLL_TYPE_MIXED) {
      pll_types.push_back(element_symbol(k_lc_pll));
      pll_types.push_back(element_symbol(k_tx_pll_3));
    }
    if (m_pll_type == HSSI_CPP_CHANNEL_PLL_TYPE_CMU || m_pll_type == HSSI_CPP_CHANNEL_PLL_TYPE_MIXED) pll_types.push_back(p->CDR_PLL_MUX_CLUSTER);
    for (FPP_SYMBOL pll_type : pll_types) {
      for (FPP_CELL* c : linked_cells_of(linked_cells(m_cell, pll_type), p->HSSI_REFCLK_CLUSTER)) refclks.push_back(c);
    }
    // PLLs linked straight to the channel gave no reference clock, so the same PLL kinds are tried
    // again one hop further out, through the CGB cells.
    if (refclks.empty()) {
      const std::vector<FPP_CELL*> cgbs = linked_cells(m_cell, element_symbol(k_tx_cgb));
      for (FPP_SYMBOL pll_type : pll_types) {
        for (FPP_CELL* c : linked_cells_of(linked_cells_of(cgbs, pll_type), p->HSSI_REFCLK_CLUSTER)) refclks.push_back(c);
      }
    }
  }
  for (const FPP_CELL* refclk : refclks) {
    for (const FPP_CELL* io : descendants(refclk, p->IO_CLUSTER)) {
      for (const FPP_CELL* pad : descendants(io, p->IO_PAD)) {
        // A differential clock has two pads; skipping the negative one leaves a single CSV column
        // per clock.
        if (pad->has_requirement(p->NEGATIVE_PAD)) continue;
        CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(pad);
        // The cluster list can hold the same cluster twice, as when two PLL kinds share a clock,
        // so duplicates are removed here by atom.
        if (atom != nullptr && std::find(m_refclk_pads.begin(), m_refclk_pads.end(), atom) == m_refclk_pads.end()) m_refclk_pads.push_back(atom);
      }
    }
  }
}

// Finds the atom that drives the calibration clock of the PMA AUX blocks linked to the channel.
// Sources are compared by atom: two blocks, or both inputs of one block, fed by the same atom
// count as one. Two different atoms raise an internal error, and no source leaves the field null.
void HSSI_CPP_CHANNEL::find_pma_aux_calclk() {
  std::vector<CDB_ATOM_NODE*> sources;
  for (const FPP_CELL* aux : linked_cells(m_cell, element_symbol(k_pma_aux))) {
    const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(aux);
    if (atom == nullptr || atom->get_default_dev_element() != k_pma_aux) hssi_internal_error("Expected PMA_AUX atom", HSSI_SOURCE, __LINE__);
    for (DB_INPUT_PORT_TYPE port : k_calclk_inputs) {
      const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port);
      const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(CDB_TRAVERSE) : nullptr;
      if (source != nullptr && std::find(sources.begin(), sources.end(), source->get_atom()) == sources.end()) sources.push_back(source->get_atom());
    }
  }
  if (sources.size() > 1) hssi_internal_error("Expected at most one calibration clock for channel", HSSI_SOURCE, __LINE__);
  m_pma_aux_calclk = sources.empty() ? nullptr : sources.front();
}

// Goes from the channel's buffer to the linked FXMM interface and takes the driver of its address
// input as the reconfiguration source. The buffer element depends on the channel type, and a
// channel without that buffer keeps no source.
void HSSI_CPP_CHANNEL::find_reconfig_source() {
  HSSI_CHANNEL_PLACEMENT_PLANNER* p = m_cpp;
  DEV_ELEMENT_ENUM buffer = DEV_ELEMENT_INVALID;
  const FPP_SYMBOL type = m_cell->type();
  if (type == p->HSSI_TX_CHANNEL_CLUSTER) buffer = k_tx_buf;
  if (type == p->HSSI_TX_ATT_CHANNEL_CLUSTER) buffer = k_tx_att;
  if (type == p->HSSI_RX_CHANNEL_CLUSTER) buffer = k_rx_buf;
  if (type == p->HSSI_RX_ATT_CHANNEL_CLUSTER) buffer = k_rx_att;
  if (buffer == DEV_ELEMENT_INVALID) hssi_internal_error("Expect either TX/RX channel", HSSI_SOURCE, __LINE__);
  const std::vector<FPP_CELL*> buffers = descendants(m_cell, element_symbol(buffer));
  if (buffers.empty()) return;
  // A channel without an FXMM interface has no reconfiguration source (most designs have none).
  const std::vector<FPP_CELL*> fxmms = linked_cells_of(buffers, element_symbol(k_fxmm));
  if (fxmms.empty()) return;
  // The interfaces were already merged across buffers, so reaching this error means the channel is
  // linked to two or more different ones.
  if (fxmms.size() != 1) hssi_internal_error("Expect exactly one FXMM_INTERFACE per channel", HSSI_SOURCE, __LINE__);
  const CDB_ATOM_NODE* fxmm = PCC_MODULE::get_atom_from_fpp_cell(fxmms.front());
  // Bit 0 stands for the whole address port here; the other bits are not looked at.
  const CDB_ATOM_ITERM* address = fxmm != nullptr ? fxmm->get_input_term_by_type(k_fxmm_address, 0) : nullptr;
  // An interface whose address no controller drives has no reconfiguration source either.
  if (address == nullptr) return;
  m_reconfig_source = address->get_source(CDB_TRAVERSE);
}

// Returns the pad's location assignment in the form of a device location name, or an empty string
// when there is no pad, no atom or no assignment. The result must be spelled like a location
// record's string, because match_channels_to_locations compares the two exactly.
std::string HSSI_CPP_CHANNEL::get_location_constraint_string(FPP_CELL* pad_cell) {
  if (pad_cell == nullptr) return std::string();
  const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(pad_cell);
  const HDB_OPTION* option = atom != nullptr ? HDB_LOCATION_OPTION::get_option(atom->get_instance_name()) : nullptr;
  if (option == nullptr) return std::string();
  std::string text = HDB_LOCATION_OPTION::get_value(option);
  // A pin assignment names its pad's location.
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
  int gid = -1;
  // When the assignment parses to a device element, its text is replaced by the die's name for
  // that element. Otherwise the user's text goes on unchanged.
  if (device != nullptr && device->get_part_info() != nullptr && device->get_die_info() != nullptr &&
      dloc_get_translator(device->get_part_info()->get_part())->parse(HDB_LOCATION_OPTION::create_asgn_string(text), &element, &gid) &&
      gid != -1) {
    text = device->get_die_info()->get_name(gid);
  }
  if (text == "<nothing>") return std::string();
  // Replaces the first blank, so that for example "PIN AB12" becomes "PIN_AB12".
  const std::size_t blank = text.find(' ');
  if (blank != std::string::npos) text[blank] = '_';
  return text;
}

// ---------------------------------------------------------------------------------------------
// Location records

bool HSSI_CPP_CHANNEL::make_location_record(FPP_LOCATION* location) {
  // Returns false for a location that is not a channel cluster, and the caller drops the record.
  // For a channel cluster a positive pad with a valid global id is required, since both the name
  // and the match key come from it.
  HSSI_CHANNEL_PLACEMENT_PLANNER* p = m_cpp;
  m_location = location;
  const FPP_SYMBOL type = location->type();
  if (type == p->HSSI_TX_CHANNEL_CLUSTER || type == p->HSSI_RX_CHANNEL_CLUSTER) {
    m_type = HSSI_CPP_CHANNEL_TYPE_REGULAR;
    m_data_flow = type == p->HSSI_TX_CHANNEL_CLUSTER ? HSSI_CPP_CHANNEL_DATA_FLOW_TX : HSSI_CPP_CHANNEL_DATA_FLOW_RX;
    m_paired_location = p->m_module->get_paired_channel_location(location);
  } else if (type == p->HSSI_TX_ATT_CHANNEL_CLUSTER || type == p->HSSI_RX_ATT_CHANNEL_CLUSTER) {
    m_type = HSSI_CPP_CHANNEL_TYPE_ATT;
    m_data_flow = type == p->HSSI_TX_ATT_CHANNEL_CLUSTER ? HSSI_CPP_CHANNEL_DATA_FLOW_TX : HSSI_CPP_CHANNEL_DATA_FLOW_RX;
  } else {
    return false;
  }
  // May be null, in which case the CSV shows "__none__". The first call also builds the map for
  // the whole device.
  m_pma_aux_location = p->pma_aux_location_of(location);
  m_positive_pad_location = p->find_positive_pad_location(location);
  const DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
  HSSI_ASSERT(dev_device != NULL);
  const int pad_gid = m_positive_pad_location->gid();
  HSSI_ASSERT(pad_gid != DEV_ILLEGAL_GLOBAL_ID);
  m_positive_pad = dev_device->get_pad_info() != nullptr ? dev_device->get_pad_info()->get_pad_by_global_id(pad_gid) : nullptr;
  HSSI_ASSERT(m_positive_pad != NULL);
  // This is the key that channel constraints are looked up by; the user pin name below is for
  // display.
  m_loc_str = m_positive_pad_location->name();
  m_name = m_positive_pad->is_valid_string_enum(DEV_PAD_STRING_USER_PIN_NAME) ? m_positive_pad->get_string_data(DEV_PAD_STRING_USER_PIN_NAME)
                                                                              : m_positive_pad_location->name();
  // The name becomes a CSV field, so it is cut at the first comma; otherwise the columns after it
  // would shift.
  const std::size_t comma = m_name.find(',');
  if (comma != std::string::npos) m_name.resize(comma);
  return true;
}

// Accepts the four channel cluster types and the reference clock cluster. Exactly one pad without
// the NEGATIVE_PAD resource is expected below the location; none or several raise an internal
// error.
FPP_LOCATION* HSSI_CHANNEL_PLACEMENT_PLANNER::find_positive_pad_location(FPP_LOCATION* channel_location) const {
  const FPP_SYMBOL type = channel_location->type();
  if (!(type == HSSI_TX_CHANNEL_CLUSTER || type == HSSI_RX_CHANNEL_CLUSTER || type == HSSI_TX_ATT_CHANNEL_CLUSTER ||
        type == HSSI_RX_ATT_CHANNEL_CLUSTER || type == HSSI_REFCLK_CLUSTER)) {
    hssi_internal_error(
        "channel_location->type() == m_cpp->HSSI_TX_CHANNEL_CLUSTER || channel_location->type() == m_cpp->HSSI_RX_CHANNEL_CLUSTER || "
        "channel_location->type() == m_cpp->HSSI_TX_ATT_CHANNEL_CLUSTER || channel_location->type() == m_cpp->HSSI_RX_ATT_CHANNEL_CLUSTER || "
        "channel_location->type() == m_cpp->HSSI_REFCLK_CLUSTER",
        HSSI_SOURCE, __LINE__);
  }
  FPP_LOCATION* positive = nullptr;
  for (FPP_LOCATION* io_pad_location : channel_location->descendants(IO_PAD)) {
    HSSI_ASSERT(io_pad_location != NULL);
    if (io_pad_location->has_resource(NEGATIVE_PAD)) continue;
    if (positive != nullptr) hssi_internal_error("Cannot have multiple +ve pads at one location", HSSI_SOURCE, __LINE__);
    positive = io_pad_location;
  }
  if (positive == nullptr) hssi_internal_error("io_pad_location != NULL", HSSI_SOURCE, __LINE__);
  return positive;
}

// The channel cluster locations that each PMA AUX block serves, through its output to the buffers'
// auxiliary inputs; made once per run. The routing search keeps a visited set, so branching clock
// networks cost one visit per node.
void HSSI_CHANNEL_PLACEMENT_PLANNER::map_locations_to_pma_aux() {
  // Set before the search, so a device that yields an empty map is not searched again on the next
  // lookup.
  m_pma_aux_map_built = true;
  const FPP_SYMBOL aux_port = PCC_TRANSLATOR::get()->oport_enum_to_symbol(k_pma_aux_out, 0);
  const FPP_SYMBOL buffer_port = translate_iport_to_symbol(k_buffer_aux_in, 0);
  for (FPP_LOCATION* aux : m_args.device->get_locations(element_symbol(k_pma_aux))) {
    FPP_RR_NODE* start = aux->rr_node(aux_port);
    if (start == nullptr) continue;
    // TX and RX buffers are searched separately, each with its own visited set, because the buffer
    // type and the enclosing cluster type differ.
    for (const auto& [buffer, cluster] : {std::pair{k_tx_buf, HSSI_TX_CHANNEL_CLUSTER}, std::pair{k_rx_buf, HSSI_RX_CHANNEL_CLUSTER}}) {
      const FPP_SYMBOL buffer_type = element_symbol(buffer);
      // Breadth-first to the depth limit over location-less nodes, each node once.
      std::unordered_set<const FPP_RR_NODE*> visited{start};
      std::vector<FPP_RR_NODE*> frontier{start};
      // Each round advances one hop. Round 0 looks at the direct fanout of the AUX output, so with
      // a limit of 10 the farthest buffer input found is 10 hops away.
      for (int depth = 0; depth < k_pma_aux_max_depth && !frontier.empty(); ++depth) {
        std::vector<FPP_RR_NODE*> next;
        for (FPP_RR_NODE* node : frontier) {
          for (FPP_RR_NODE* to : node->fanout()) {
            if (!visited.insert(to).second) continue;
            FPP_LOCATION* location = to->location();
            if (location == nullptr) {
              // Nodes without a location are plain routing and are expanded in the next round. A
              // node with a location ends its path, whether or not it is a buffer input, so the
              // search does not run through other blocks.
              next.push_back(to);
              continue;
            }
            if (!location->has_type(buffer_type) || to->port() != buffer_port) continue;
            FPP_LOCATION* parent = location->parent(cluster);
            if (parent == nullptr) hssi_internal_error("PMA_RX/TX_BUF not in a RX/TX channel cluster", HSSI_SOURCE, __LINE__);
            // Keyed by the id of the channel cluster, not of the buffer, because lookups start
            // from the cluster. If two AUX blocks reach the same cluster, the one visited later
            // stays.
            m_channel_to_pma_aux[parent->id()] = aux;
          }
        }
        frontier.swap(next);
      }
    }
  }
}

// Builds the map on first use. Its keys come from regular TX and RX clusters, so an ATT location
// gets null.
FPP_LOCATION* HSSI_CHANNEL_PLACEMENT_PLANNER::pma_aux_location_of(FPP_LOCATION* channel_location) {
  if (!m_pma_aux_map_built) map_locations_to_pma_aux();
  auto it = m_channel_to_pma_aux.find(channel_location->id());
  return it != m_channel_to_pma_aux.end() ? it->second : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The planner

HSSI_CHANNEL_PLACEMENT_PLANNER::HSSI_CHANNEL_PLACEMENT_PLANNER(const HSSI_CHANNEL_PLACEMENT_PLANNER_ARGS& args)
    : HSSI_TX_CHANNEL_CLUSTER(FPP_SYMBOL::use("HSSI_TX_CHANNEL_CLUSTER")),
      HSSI_RX_CHANNEL_CLUSTER(FPP_SYMBOL::use("HSSI_RX_CHANNEL_CLUSTER")),
      HSSI_TX_ATT_CHANNEL_CLUSTER(FPP_SYMBOL::use("HSSI_TX_ATT_CHANNEL_CLUSTER")),
      HSSI_RX_ATT_CHANNEL_CLUSTER(FPP_SYMBOL::use("HSSI_RX_ATT_CHANNEL_CLUSTER")),
      HSSI_REFCLK_CLUSTER(FPP_SYMBOL::use("HSSI_REFCLK_CLUSTER")),
      IO_CLUSTER(FPP_SYMBOL::use("IO_CLUSTER")),
      IO_PAD(FPP_SYMBOL::use("IO_PAD")),
      CDR_PLL_MUX_CLUSTER(FPP_SYMBOL::use("CDR_PLL_MUX_CLUSTER")),
      CDR_PLL_CHANNEL_CLUSTER(FPP_SYMBOL::use("CDR_PLL_CHANNEL_CLUSTER")),
      HSSI_FXMM_INTERFACE(FPP_SYMBOL::use("HSSI_FXMM_INTERFACE")),
      HSSI_PCIE_HIP_X1_CLUSTER(FPP_SYMBOL::use("HSSI_PCIE_HIP_X1_CLUSTER")),
      HSSI_PCIE_HIP_X2_CLUSTER(FPP_SYMBOL::use("HSSI_PCIE_HIP_X2_CLUSTER")),
      HSSI_PCIE_HIP_X4_CLUSTER(FPP_SYMBOL::use("HSSI_PCIE_HIP_X4_CLUSTER")),
      HSSI_PCIE_HIP_X8_CLUSTER(FPP_SYMBOL::use("HSSI_PCIE_HIP_X8_CLUSTER")),
      LC_PLL_CHANNEL_CLUSTER(FPP_SYMBOL::use("LC_PLL_CHANNEL_CLUSTER")),
      NEGATIVE_PAD(FPP_SYMBOL::use("NEGATIVE_PAD")),
      m_args(args),
      m_module(dynamic_cast<HSSI_MODULE_BASE*>(args.module)),
      m_symbol_table(HSSI_MODULE_SYMBOL_TABLE::acquire()) {
  // The dynamic cast gives null for a module that is not an HSSI module, and this check catches
  // that before the module is used.
  HSSI_ASSERT(m_module != NULL && m_args.design != NULL && m_args.device != NULL);
}

// The records go first, while the symbol table is still held; the release matches the acquire in
// the constructor.
HSSI_CHANNEL_PLACEMENT_PLANNER::~HSSI_CHANNEL_PLACEMENT_PLANNER() {
  m_channels.clear();
  m_locations.clear();
  HSSI_MODULE_SYMBOL_TABLE::release();
}

// Works in two passes, because a channel's partner may come later in the cell list. The raw
// pointers in the map stay valid while the vector grows, since each record is owned through its
// own unique_ptr.
void HSSI_CHANNEL_PLACEMENT_PLANNER::build_channel_records(const std::vector<FPP_CELL*>& cells) {
  std::map<const FPP_CELL*, HSSI_CPP_CHANNEL*> by_cell;
  for (FPP_CELL* cell : cells) {
    auto record = std::make_unique<HSSI_CPP_CHANNEL>(this);
    if (!record->make_channel_record(cell)) continue;
    by_cell[cell] = record.get();
    m_channels.push_back(std::move(record));
  }
  for (const auto& record : m_channels) {
    // A paired cell that has no record of its own leaves the partner null, and the channel is then
    // reported as unpaired.
    auto it = record->m_paired_cell != nullptr ? by_cell.find(record->m_paired_cell) : by_cell.end();
    if (it != by_cell.end()) record->m_partner = it->second;
  }
}

// Pairs locations in the same two passes as build_channel_records, but by location pointer.
void HSSI_CHANNEL_PLACEMENT_PLANNER::build_location_records(const std::vector<FPP_LOCATION*>& locations) {
  std::map<const FPP_LOCATION*, HSSI_CPP_CHANNEL*> by_location;
  for (FPP_LOCATION* location : locations) {
    auto record = std::make_unique<HSSI_CPP_CHANNEL>(this);
    if (!record->make_location_record(location)) continue;
    by_location[location] = record.get();
    m_locations.push_back(std::move(record));
  }
  for (const auto& record : m_locations) {
    auto it = record->m_paired_location != nullptr ? by_location.find(record->m_paired_location) : by_location.end();
    if (it != by_location.end()) record->m_partner = it->second;
  }
}

// Tells the CSV writer which half of a pair to leave out: the regular RX record prints the row and
// names its TX partner in it. A TX record without a partner returns false and so gets its own row.
bool HSSI_CPP_CHANNEL::is_paired_tx_side() const {
  if (m_partner == nullptr) return false;
  const FPP_SYMBOL type = m_cell != nullptr ? m_cell->type() : m_location->type();
  return type == m_cpp->HSSI_TX_CHANNEL_CLUSTER || type == m_cpp->HSSI_RX_ATT_CHANNEL_CLUSTER;
}

// The fields must stay in the order of the channel header in write_channel_planner_csv. Missing
// values are written as markers such as "__none__", which keeps the columns aligned.
std::string HSSI_CPP_CHANNEL::csv_row_of_channel() const {
  std::string reconfig;
  if (m_reconfig_source != nullptr) {
    reconfig = m_reconfig_source->get_string_hpath();
    // Shortens the driver's path to the instance that holds the controller:
    // "top|cfg|vel_xcvr_reconfig:u0|reg" becomes "top|cfg". A path without that part is kept
    // whole.
    const std::size_t cut = reconfig.find("|vel_xcvr_reconfig:");
    if (cut != std::string::npos) reconfig.resize(cut);
  }
  std::string bonded;
  // A bonded group is identified by its first cell, so channels of the same group show the same
  // name.
  if (m_bonded_group != nullptr && !m_bonded_group->empty() && m_bonded_group->front() != nullptr) bonded = static_cast<const FPP_CELL*>(m_bonded_group->front())->cname();  // groups hold cells
  std::string row = m_name + "," + m_str_type[m_type] + "," + m_str_data_flow[m_data_flow] + "," + m_str_pll_type[m_pll_type] + "," +
                    (m_partner != nullptr ? m_partner->m_name : "__none__") + "," +
                    (m_pma_aux_calclk != nullptr ? short_name(m_pma_aux_calclk) : "__none__") + "," + or_none(reconfig, "__none__") + "," +
                    or_none(bonded, "__not_bonded__") + "," + m_loc_str + "," + (m_partner != nullptr ? m_partner->m_loc_str : "__none__");
  // The number of reference clocks differs between channels, so they come last, where they cannot
  // move the fixed columns.
  for (const CDB_ATOM_NODE* pad : m_refclk_pads) row += "," + short_name(pad);
  return row;
}

std::string HSSI_CPP_CHANNEL::csv_row_of_location() const {
  // Three 32-bit integers take at most 11 characters each; with two commas and the terminator that
  // is 36, within the 48 given.
  char xyz[48];
  std::snprintf(xyz, sizeof xyz, "%d,%d,%d", m_positive_pad_location->x(), m_positive_pad_location->y(), m_positive_pad_location->z());
  return m_name + "," + m_str_type[m_type] + "," + m_str_data_flow[m_data_flow] + "," + (m_partner != nullptr ? m_partner->m_name : "__none__") +
         "," + xyz + "," + m_loc_str + "," + (m_partner != nullptr ? m_partner->m_loc_str : "__none__") + "," +
         (m_pma_aux_location != nullptr ? std::string(m_pma_aux_location->name()) : "__none__");
}

// Writes two tables one after the other, channels and then locations. A header is added just
// before the first row of its table, so a table without rows leaves no header either.
bool HSSI_CHANNEL_PLACEMENT_PLANNER::write_channel_planner_csv(const std::string& name) {
  std::string text;
  bool header = false;
  for (const auto& record : m_channels) {
    if (record->is_paired_tx_side()) continue;
    if (!header) {
      text += "#name,type,data_flow,pll_type,duplex_pair,pma_aux_calclk,reconfig_controller,bonded_group,location,location_duplex";
      for (std::size_t i = 0; i < record->m_refclk_pads.size(); ++i) text += ",refclk";
      text += "\n";
      header = true;
    }
    text += record->csv_row_of_channel() + "\n";
  }
  header = false;
  for (const auto& record : m_locations) {
    if (record->is_paired_tx_side()) continue;
    if (!header) {
      text += "#name,type,data_flow,duplex_pair,x,y,z,pin,pin_duplex,pma_aux\n";
      header = true;
    }
    text += record->csv_row_of_location() + "\n";
  }
  // Replaces the name in the database directory, never writes through a link there; a failure is
  // posted as a warning naming the file.
  return fio_write_debug_file(name, text);
}

// Checks the constrained channels and reports to the debug log; it changes no record and stops
// nothing.
void HSSI_CHANNEL_PLACEMENT_PLANNER::match_channels_to_locations() {
  std::map<std::string, HSSI_CPP_CHANNEL*> loc_str_to_ch_map;
  for (const auto& loc_ch : m_locations) {
    // An empty string means "no constraint" on the channel side, so it must not become a key here.
    HSSI_ASSERT(loc_ch->get_loc_str().length());
    say("Added loc --" + loc_ch->get_loc_str() + "--");
    // If two locations share a name, the later one replaces the earlier.
    loc_str_to_ch_map[loc_ch->get_loc_str()] = loc_ch.get();
  }
  // Calibration-clock atoms (none counts as one) per PMA AUX location, in the order first met.
  std::vector<std::pair<FPP_LOCATION*, std::set<const CDB_ATOM_NODE*>>> per_aux;
  for (const auto& ch : m_channels) {
    if (ch->get_loc_str().empty()) continue;
    say("Looking for loc --" + ch->get_loc_str() + "--");
    auto it = loc_str_to_ch_map.find(ch->get_loc_str());
    if (it == loc_str_to_ch_map.end()) {
      say("No location for --" + ch->get_loc_str() + "--");
      continue;
    }
    FPP_LOCATION* aux = it->second->m_pma_aux_location;
    auto entry = std::find_if(per_aux.begin(), per_aux.end(), [aux](const auto& e) { return e.first == aux; });
    // Channels on locations without an AUX block are gathered under a null entry and checked like
    // the others.
    if (entry == per_aux.end()) entry = per_aux.insert(per_aux.end(), {aux, {}});
    entry->second.insert(ch->m_pma_aux_calclk);
  }
  for (const auto& [aux, calclks] : per_aux) {
    // A set holds at least one entry, so this means several. Two channels on one AUX block, one
    // with clock A and one with none, give the set {A, null} of size 2 and are reported.
    if (calclks.size() != 1) say("Invalid PMA connection");
  }
}

void run_channel_placement_planner(const HSSI_CHANNEL_PLACEMENT_PLANNER_ARGS& args) {
  HSSI_CHANNEL_PLACEMENT_PLANNER planner(args);
  // The planner is built before this test, so its argument checks run on repeated calls too.
  if (s_ran) return;
  s_ran = true;
  planner.m_module->dump_atom_netlist("cpp_input", 0);
  fio_write_debug_file(db_file("fpp_design.before_channel_planner", "txt"), fpp_dump_design(*args.design));
  planner.build_channel_records(args.design->get_cells());
  // Asks for locations without naming a type; make_location_record then keeps the channel clusters
  // and rejects the rest.
  planner.build_location_records(args.device->get_locations(FPP_NULL));
  planner.write_channel_planner_csv(db_file("ftv_hssi_channel_planner_data", "csv"));
  planner.match_channels_to_locations();
}

FPP_SYMBOL translate_iport_to_symbol(DB_INPUT_PORT_TYPE type, int index) { return PCC_TRANSLATOR::get()->iport_enum_to_symbol(type, index); }
