/*
 * Turns the die's transceiver blocks into placement locations and keeps the tables that later
 * queries read. The constructor reads the options, binds the symbols and takes the shared symbol
 * table; create_device then makes leaf locations, gathers them into clusters and adds resources,
 * in that order, because the later steps look up what the earlier ones made. Port translation
 * lifts certain block ports onto cluster ports, and the pairing queries search links between those
 * cluster ports. The leaf table is built on first use. The two cleanups free the design's and the
 * device's share, and the destructor runs both.
 */
#include "periph/hssi/hssi_module_kv.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/dev_device.h"
#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"
#include "host/fpp/fpp_design.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/pzic_module.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_kv"

namespace {

constexpr int KV_LEAF_TABLE_SIZE = 1971;  // one entry per DEV_ELEMENT_ENUM value 0 to 1970

constexpr DEV_ELEMENT_ENUM element(int e) { return static_cast<DEV_ELEMENT_ENUM>(e); }
constexpr DB_INPUT_PORT_TYPE iport(int p) { return static_cast<DB_INPUT_PORT_TYPE>(p); }
constexpr DB_OUTPUT_PORT_TYPE oport(int p) { return static_cast<DB_OUTPUT_PORT_TYPE>(p); }

// The elements whose leaf locations accept merged cells when merging is on.
constexpr int k_merge_group_elements[] = {1851, 1892, 1888, 1887, 1066, 1157, 1893};

// The KV trace prefix: "HSSI_MODULE ::" and one tab per nesting level.
int s_indent = 0;
// Held in a function so that the text exists on first use, whatever the order in which static
// objects are set up.
std::string& prefix_text() {
  static std::string text = "HSSI_MODULE ::";
  return text;
}
// A depth of 2 gives the text followed by two tabs. The clamp matters when outdents outnumber
// indents: a negative depth converted to size_t would ask for an enormous string.
void rebuild_prefix() { prefix_text() = stl_sprintf("HSSI_MODULE ::%s", std::string(static_cast<std::size_t>(std::max(s_indent, 0)), '\t').c_str()); }

// One list for the whole process, not one per module object; the constructor empties it before
// filling it.
std::vector<FPP_SYMBOL>& supply_symbols() {
  static std::vector<FPP_SYMBOL> symbols;
  return symbols;
}

// Runs `body` between an indent and an outdent of the trace prefix.
template <class F>
void indented(F&& body) {
  HSSI_MODULE_KV::indent_trace_prefix();
  body();
  HSSI_MODULE_KV::outdent_trace_prefix();
}

}  // namespace

// The expected leaf elements, 21 in number: four single values, 1881 to 1893 and 1895 to 1898,
// with 1894 left out. build_leaf_table compares its scan with this list for the debug trace; the
// list does not decide what counts as a leaf.
const std::vector<int>& hssi_kv_leaf_element_reference_list() {
  static const std::vector<int> list = [] {
    std::vector<int> l{1060, 1066, 1851, 1854};
    for (int e = 1881; e <= 1893; ++e) l.push_back(e);
    for (int e = 1895; e <= 1898; ++e) l.push_back(e);
    return l;
  }();
  return list;
}

// Gives the first module in the manager's order that is a PZIC_MODULE, or null if there is none or
// no module was passed.
PZIC_MODULE* find_zic_module(PCC_MODULE* module) {
  if (module == nullptr) return nullptr;
  for (PCC_MODULE* candidate : module->get_manager()->get_modules()) {
    if (auto* zic = dynamic_cast<PZIC_MODULE*>(candidate)) return zic;
  }
  return nullptr;
}

// True when two inputs are fed by equivalent outputs of atoms that share a location: same port
// usage, same index, same atom type, and a location that accepts merged cells. Anything missing on
// the way, such as an unconnected input or an unplaced cell, gives false.
bool same_source_and_location(const FPP_DESIGN* design, const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b) {
  if (design == nullptr || a == nullptr || b == nullptr) return false;
  const CDB_ATOM_OTERM* a_src = a->get_source();
  const CDB_ATOM_OTERM* b_src = b->get_source();
  if (a_src == nullptr || b_src == nullptr) return false;
  if (!b_src->is_used_as(a_src->get_any_usage_as()) || a_src->get_literal_index() != b_src->get_literal_index()) return false;
  const CDB_ATOM_NODE* a_atom = a_src->get_atom();
  const CDB_ATOM_NODE* b_atom = b_src->get_atom();
  if (a_atom->get_atom_type() != b_atom->get_atom_type()) return false;
  const FPP_CELL* a_cell = design->get_cell_by_payload(static_cast<int>(a_atom->get_id()));
  const FPP_CELL* b_cell = design->get_cell_by_payload(static_cast<int>(b_atom->get_id()));
  // Only the first cell's location is tested for null. If the second cell is unplaced, the
  // comparison below fails against a non-null pointer.
  if (a_cell == nullptr || b_cell == nullptr || a_cell->location() == nullptr) return false;
  return a_cell->location() == b_cell->location() && a_cell->location()->allows_mergable_cells();
}

// ---------------------------------------------------------------------------------------------
// Object, options and lifecycle frame.

HSSI_MODULE_KV::HSSI_MODULE_KV() {
  m_enable_merging = cfg_is_on("ftv_module_hssi_enable_merging", true);
  m_enable_hssi_pma_aux_duplication = cfg_is_on("ftv_module_hssi_enable_hssi_pma_aux_duplication", true);
  m_enable_hssi_to_clkbuf = cfg_is_on("ftv_module_hssi_enable_hssi_to_clkbuf", true);
  m_enable_pma_clock_to_clkbuf = cfg_is_on("ftv_module_hssi_enable_pma_clock_to_clkbuf", false);
  m_enable_all_clkbuf_to_hssi = cfg_is_on("ftv_module_hssi_enable_all_clkbuf_to_hssi", true);
  m_pcie_support = cfg_is_on("ftv_module_hssi_pcie_support", true);
  hssi_debug_printf("%s constructor", trace_prefix());
  set_debug(cfg_is_on("ftv_module_hssi_debug", false));
  m_debug_is_xn_non_bonded_slave_cgb = cfg_is_on("ftv_module_hssi_debug_is_xn_non_bonded_slave_cgb", false);
  m_disable_xn_non_bonded_fixup = cfg_is_on("ftv_module_hssi_disable_xn_non_bonded_fixup", false);
  // Must come before the first lookup below, where the restriction types are translated. The
  // destructor gives the table back with release.
  m_symbol_table = HSSI_MODULE_SYMBOL_TABLE::acquire();
  // Parallel to the array of texts: the entry at position i here receives the symbol named at
  // position i there. A new symbol has to go into both at the same position; the assertion checks
  // the two lengths but cannot notice a swapped pair.
  FPP_SYMBOL* const symbols[] = {
      &TYPE, &IO_CLUSTER, &IO_PAD, &JTAG_PAD, &PROGRAMMING_PAD, &DUAL_PURPOSE_PROGRAMMING_PAD, &IO_OUTPUT_BUFFER, &IO_INPUT_BUFFER,
      &HSSI_TX_CHANNEL_CLUSTER, &HSSI_RX_CHANNEL_CLUSTER, &CDR_PLL_MUX_CLUSTER, &HSSI_REFCLK_CLUSTER, &HSSI_SIX_PACK_CLUSTER,
      &CDR_PLL_CHANNEL_CLUSTER, &DIFF_IO_OUT, &DIFF_IO_IN, &OPORT_TX_PCS_CLOCK_OUT, &OPORT_RX_PCS_CLOCK_OUT, &OPORT_TX_DUPLEX_OUT,
      &OPORT_RX_DUPLEX_OUT, &IPORT_TX_DUPLEX_IN, &IPORT_RX_DUPLEX_IN, &HSSI_PCIE_HIP_X1_CLUSTER, &HSSI_PCIE_HIP_X2_CLUSTER,
      &HSSI_PCIE_HIP_X4_CLUSTER, &HSSI_PCIE_HIP_X8_CLUSTER, &IPORT_CP_BONDING, &OPORT_CP_BONDING, &OPORT_PINPERSTN, &GPIO, &HSSI,
      &MERGE_GROUP, &HSSI_FXMM_INTERFACE_GROUP, &LBT_HIP, &HSSI_DEDICATED_REFCLK, &CPRI_CHANNEL_RESTRICTION, &PLL_AUX,
      &PMA_DIRECT_CHANNEL, &OPORT_10G_CLOCK_OUT, &IPORT_10G_CLOCK_IN, &IPORT_IQTXRX_A_DRIVER_ENABLE, &IPORT_IQTXRX_A_DRIVER_DISABLE,
      &IPORT_IQTXRX_B_DRIVER_ENABLE, &IPORT_IQTXRX_B_DRIVER_DISABLE, &HSSI_NO_IQTXRX_ROUTE};
  const char* const texts[] = {
      "TYPE", "IO_CLUSTER", "IO_PAD", "JTAG_PAD", "PROGRAMMING_PAD", "DUAL_PURPOSE_PROGRAMMING_PAD", "IO_OUTPUT_BUFFER", "IO_INPUT_BUFFER",
      "HSSI_TX_CHANNEL_CLUSTER", "HSSI_RX_CHANNEL_CLUSTER", "CDR_PLL_MUX_CLUSTER", "HSSI_REFCLK_CLUSTER", "HSSI_SIX_PACK_CLUSTER",
      "CDR_PLL_CHANNEL_CLUSTER", "DIFF_IO_OUT", "DIFF_IO_IN", "OPORT_TX_PCS_CLOCK_OUT", "OPORT_RX_PCS_CLOCK_OUT", "OPORT_TX_DUPLEX_OUT",
      "OPORT_RX_DUPLEX_OUT", "IPORT_TX_DUPLEX_IN", "IPORT_RX_DUPLEX_IN", "HSSI_PCIE_HIP_X1_CLUSTER", "HSSI_PCIE_HIP_X2_CLUSTER",
      "HSSI_PCIE_HIP_X4_CLUSTER", "HSSI_PCIE_HIP_X8_CLUSTER", "IPORT_CP_BONDING", "OPORT_CP_BONDING", "OPORT_PINPERSTN", "GPIO", "HSSI",
      "MERGE_GROUP", "HSSI_FXMM_INTERFACE_GROUP", "LBT_HIP", "HSSI_DEDICATED_REFCLK", "CPRI_CHANNEL_RESTRICTION", "PLL_AUX",
      "PMA_DIRECT_CHANNEL", "OPORT_10G_CLOCK_OUT", "IPORT_10G_CLOCK_IN", "IPORT_IQTXRX_A_DRIVER_ENABLE", "IPORT_IQTXRX_A_DRIVER_DISABLE",
      "IPORT_IQTXRX_B_DRIVER_ENABLE", "IPORT_IQTXRX_B_DRIVER_DISABLE", "HSSI_NO_IQTXRX_ROUTE"};
  static_assert(std::size(symbols) == 45 && std::size(texts) == 45, "the module's 45 placement symbols");
  for (std::size_t i = 0; i < std::size(symbols); ++i) *symbols[i] = FPP_SYMBOL::use(texts[i]);
  // The list outlives a module object, so without this a second construction would append the five
  // supplies again.
  supply_symbols().clear();
  for (int supply : {18, 9, 23, 22, 21}) supply_symbols().push_back(FPP_SYMBOL::create(astr_get_debug_string(static_cast<DEV_POWER_SUPPLY_ENUM>(supply))));
  m_power_restriction_types = {m_symbol_table->lookup(element(1891)), m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_RX_BUF),
                               m_symbol_table->lookup(DEV_ELEMENT_CDR_PLL), m_symbol_table->lookup(DEV_ELEMENT_HD_VELPE2_HIP_TOP), HSSI_REFCLK_CLUSTER};
  m_pad_by_name.clear();
  // Pads are indexed by their design name when there is a device with pad data. If two pads
  // carried the same name, the later one would replace the earlier.
  if (const DEV_PAD_INFO* pads = m_device != nullptr ? m_device->get_pad_info() : nullptr) {
    for (int i = 0; i < pads->get_num_pads(); ++i) {
      const DEV_PAD* dev_pad = pads->get_pad(i);
      HSSI_ASSERT(dev_pad != 0);
      HSSI_ASSERT(dev_pad->is_valid_string_enum(DEV_PAD_STRING_IC_DESIGN_NAME));
      m_pad_by_name[dev_pad->get_string_data(DEV_PAD_STRING_IC_DESIGN_NAME)] = dev_pad;
    }
  }
  m_leaf_elements_built = false;
  m_leaf_elements.assign(KV_LEAF_TABLE_SIZE, 0);
  // INT_MAX stands until count_refclk_blocks sets the real number, so a device that was never
  // scanned is not taken for one with no reference-clock blocks.
  m_refclk_block_count = INT_MAX;
  hssi_debug_printf("%s constructor .. DONE", trace_prefix());
}

// The cleanups release what the steps made; a module ended without them (an internal error
// stopped the flow) frees here what they left, so nothing outlives the module.
HSSI_MODULE_KV::~HSSI_MODULE_KV() {
  // Both cleanups leave empty lists behind, so it does no harm that the flow may have called them
  // already.
  cleanup_design();
  cleanup_device();
  m_power_restriction_types.clear();
  m_pad_by_name.clear();
  HSSI_MODULE_SYMBOL_TABLE::release();
  HSSI_LOGICAL_PHYSICAL_MAPPING::destroy();
}

const std::string& HSSI_MODULE_KV::name() const {
  static const std::string name("HSSI_MODULE_KV");
  return name;
}

const std::vector<FPP_SYMBOL>& HSSI_MODULE_KV::power_supply_symbols() { return supply_symbols(); }

// With the option off the answer is true and the netlist is not looked at, so m_hssi_atoms stays
// as it was. With it on, the module is required only if the netlist holds at least one atom of a
// leaf element type. The option is read once per process.
bool HSSI_MODULE_KV::is_required() {
  static const bool autodisable = cfg_is_on("ftv_module_hssi_experimental_autodisable", false);
  // The list is rebuilt from here on, so a second call does not add the same atoms twice.
  if (!autodisable) return true;
  // The transceiver leaf atoms of the netlist with their element symbols.
  m_hssi_atoms.clear();
  if (CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist()) {
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
      const FPP_SYMBOL type = get_atom_symbol(atom);
      if (type && is_leaf_element(type)) m_hssi_atoms.emplace_back(atom, type);
    }
  }
  return !m_hssi_atoms.empty();
}

bool HSSI_MODULE_KV::cleanup_design() {
  // Emptied before the groups are deleted, so that get_design_element_group cannot hand out a
  // deleted group.
  m_bonded_cells_by_element.clear();
  for (HSSI_DESIGN_ELEMENT_GROUP*& list : m_bonded_cell_lists) hssi_delete(list);
  m_bonded_cell_lists.clear();
  // The non-null pointer is the sign that a reference is held, and resetting it keeps a second
  // cleanup from releasing again. add_optional_constraints reads the same pointer.
  if (m_hssi_err_msg != nullptr) {
    HSSI_ERROR_MESSAGE::release();
    m_hssi_err_msg = nullptr;
  }
  return true;
}

bool HSSI_MODULE_KV::cleanup_device() {
  // The tables that refer to the bonding utilities go first and the utilities themselves after
  // them, so that no lookup is left with a deleted object.
  m_sort_marked_utils.clear();
  m_refclk_pad_kinds.clear();
  m_paired_locations.clear();
  m_cp_bonding_util_by_location.clear();
  for (HSSI_CP_BONDING_UTIL*& util : m_cp_bonding_utils) hssi_delete(util);
  m_cp_bonding_utils.clear();
  m_rx_channel_index.clear();
  m_tx_channel_index.clear();
  m_supply_regions.clear();
  return true;
}

// Without the floorplanner (the design step has not taken it: no floorplan exists) there is
// nothing to add, rather than a failed step.
bool HSSI_MODULE_KV::add_optional_constraints() { return m_hssi_err_msg == nullptr || m_hssi_err_msg->add_optional_constraints(); }

bool HSSI_MODULE_KV::failed_placement_postop() { return hssi_failed_placement_postop(); }

MSG_POST* HSSI_MODULE_KV::user_error_port_signal(FPP_CELL* cell, int, bool*) { return hssi_user_error_port_signal(this, cell); }

// ---------------------------------------------------------------------------------------------
// Services.

FPP_SYMBOL HSSI_MODULE_KV::element_symbol(int e) const { return m_symbol_table->lookup(element(e)); }

DEV_ELEMENT_ENUM HSSI_MODULE_KV::element_of(FPP_SYMBOL type) const { return hssi_symbol_to_dev_element(type); }

// Translates a block's input into the cell type and port that placement links use. Most ports keep
// the cell type and get their own symbol; some are lifted to the cluster around the block, and
// some groups are folded onto one port. A port on the wrong element, or an index out of range, is
// an internal error, so the result is either a valid pair or a stop.
FPP_SYMBOL_PAIR HSSI_MODULE_KV::iport_enum_to_symbol(FPP_SYMBOL cell_type, DB_INPUT_PORT_TYPE type, uint16_t index) {
  const int e = element_of(cell_type);
  // These three element types use the base class's translation and skip the checks below.
  if (e == 518 || e == 1853 || e == 1907) return PCC_MODULE::iport_enum_to_symbol(cell_type, type, index);
  const auto port = [&](int p) { return m_symbol_table->lookup(iport(p)); };
  const int p = type;
  // Two different inputs of the 8G RX PCS become the one duplex input of the RX channel cluster,
  // the port get_paired_channel_cell searches when it starts from a TX channel.
  if (p == 6473 || p == 6509) {
    if (cell_type != m_symbol_table->lookup(DEV_ELEMENT_HSSI_8G_RX_PCS)) hssi_internal_error("atom_type == m_symbol_table->lookup(DEV_ELEMENT_HSSI_8G_RX_PCS)", HSSI_SOURCE, __LINE__);
    HSSI_ASSERT(index == 0);
    return {HSSI_RX_CHANNEL_CLUSTER, IPORT_RX_DUPLEX_IN};
  }
  if (p == 6575) {
    if (cell_type != m_symbol_table->lookup(DEV_ELEMENT_HSSI_8G_TX_PCS)) hssi_internal_error("atom_type == m_symbol_table->lookup(DEV_ELEMENT_HSSI_8G_TX_PCS)", HSSI_SOURCE, __LINE__);
    HSSI_ASSERT(index == 0);
    return {HSSI_TX_CHANNEL_CLUSTER, IPORT_TX_DUPLEX_IN};
  }
  if (p == 6781) {
    if (cell_type != m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_RX_BUF)) hssi_internal_error("atom_type == m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_RX_BUF)", HSSI_SOURCE, __LINE__);
    HSSI_ASSERT(index == 0);
    return {HSSI_RX_CHANNEL_CLUSTER, IPORT_RX_DUPLEX_IN};
  }
  const bool is_aux = cell_type == m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_AUX);
  // The one input here that accepts an index above 0. The index is checked and then dropped:
  // indexes 0 and 1 give the same pair.
  if (p == 6724) {
    if (!(is_aux && index < HSSI_KV_NUMBER_OF_REF_IQCLKS)) {
      hssi_internal_error("atom_type == m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_AUX) && index < HSSI_KV_NUMBER_OF_REF_IQCLKS", HSSI_SOURCE, __LINE__);
    }
    return {cell_type, port(6724)};
  }
  if (p == 6722) {
    if (!(is_aux && index == 0)) hssi_internal_error("atom_type == m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_AUX) && index == 0", HSSI_SOURCE, __LINE__);
    // Answers with the symbol of 6724, not 6722, so this input and the indexed ones above are one
    // port for placement.
    return {cell_type, port(6724)};
  }
  // Twenty-four consecutive inputs of the select mux fold onto port 6728 of the surrounding
  // cluster. Inputs 6726 and 6749, for example, both give CDR_PLL_MUX_CLUSTER with 6728, so links
  // made through either look alike.
  if (p >= 6726 && p <= 6749) {
    if (cell_type != m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX)) {
      hssi_internal_error("atom_type == m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX)", HSSI_SOURCE, __LINE__);
    }
    HSSI_ASSERT(index == 0);
    return {CDR_PLL_MUX_CLUSTER, port(6728)};
  }
  // Two groups of CGB inputs, each with one representative: 6799, 6800, 6801 and 6803 become 6801,
  // and 6813 to 6816 become 6814. Code that searches links must use the representative, as
  // get_driving_tx_cgb_cell does with 6814.
  const bool x1 = p == 6799 || p == 6800 || p == 6801 || p == 6803;
  if (x1 || (p >= 6813 && p <= 6816)) {
    if (cell_type != m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB)) hssi_internal_error("atom_type == m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB)", HSSI_SOURCE, __LINE__);
    HSSI_ASSERT(index == 0);
    return {cell_type, port(x1 ? 6801 : 6814)};
  }
  // An ordinary port has no room for an index in the result, so a nonzero one would be lost; the
  // assertion rejects it instead.
  HSSI_ASSERT(index == 0);
  return {cell_type, port(p)};
}

// The output side of the same translation, driven by a table: a port found in a row is lifted to
// that row's cluster, and one without a row keeps its cell type and its own symbol.
FPP_SYMBOL_PAIR HSSI_MODULE_KV::oport_enum_to_symbol(FPP_SYMBOL cell_type, DB_OUTPUT_PORT_TYPE type, uint16_t index) {
  const int e = element_of(cell_type);
  // The set differs from the one in iport_enum_to_symbol: only 518 is in both.
  if (e == 518 || e == 1902 || e == 1905) return PCC_MODULE::oport_enum_to_symbol(cell_type, type, index);
  struct ROW {
    int port;
    int element;
    const FPP_SYMBOL* cluster;  // null: the cell type
    const FPP_SYMBOL* cluster_port;  // null: the port's own symbol
    const char* text;  // the internal error of a type or index mismatch
  };
  // A row also states which element may own the port. Port 7522 on the 8G RX PCS with index 0
  // gives the RX channel cluster and its duplex output; on another element it is an internal
  // error. Port 7790 is the row without a cluster port, so it moves to the reference-clock cluster
  // but keeps its own symbol. The channel ports named here have to agree with those the pairing
  // methods search.
  const ROW rows[] = {
      {7522, DEV_ELEMENT_HSSI_8G_RX_PCS, &HSSI_RX_CHANNEL_CLUSTER, &OPORT_RX_DUPLEX_OUT, "index == 0"},
      {7576, DEV_ELEMENT_HSSI_8G_TX_PCS, &HSSI_TX_CHANNEL_CLUSTER, &OPORT_TX_DUPLEX_OUT, "index == 0"},
      {7788, DEV_ELEMENT_HSSI_PMA_TX_SER, &HSSI_TX_CHANNEL_CLUSTER, &OPORT_TX_DUPLEX_OUT, "index == 0"},
      {7791, DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, &HSSI_TX_CHANNEL_CLUSTER, &OPORT_TX_DUPLEX_OUT, "index == 0"},
      {7790, DEV_ELEMENT_HSSI_REFCLK_DIVIDER, &HSSI_REFCLK_CLUSTER, nullptr, "index == 0"},
      {7851, DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, &HSSI_TX_CHANNEL_CLUSTER, &OPORT_TX_PCS_CLOCK_OUT,
       "atom_type == m_symbol_table->lookup(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE) && index == 0"},
      {7837, DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, &HSSI_TX_CHANNEL_CLUSTER, &OPORT_TX_PCS_CLOCK_OUT,
       "atom_type == m_symbol_table->lookup(DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE) && index == 0"},
      {7829, DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, &HSSI_RX_CHANNEL_CLUSTER, &OPORT_RX_PCS_CLOCK_OUT,
       "atom_type == m_symbol_table->lookup(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE) && index == 0"},
      {7795, DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, &HSSI_RX_CHANNEL_CLUSTER, &OPORT_RX_PCS_CLOCK_OUT,
       "atom_type == m_symbol_table->lookup(DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE) && index == 0"},
  };
  const FPP_SYMBOL own_port = m_symbol_table->lookup(oport(type));
  for (const ROW& r : rows) {
    if (r.port != type) continue;
    // One message serves both mismatches, so a text that speaks only of the index can also mean a
    // wrong element.
    if (cell_type != element_symbol(r.element) || index != 0) hssi_internal_error(r.text, HSSI_SOURCE, __LINE__);
    return {*r.cluster, r.cluster_port != nullptr ? *r.cluster_port : own_port};
  }
  HSSI_ASSERT(index == 0);
  return {cell_type, own_port};
}

// There is no fallback: an element outside the three cases ends in an internal error, so callers
// must not use this to probe.
int HSSI_MODULE_KV::map_dev_element(DEV_ELEMENT_ENUM e) {
  switch (static_cast<int>(e)) {
    case 173:
      return 368;
    case 294:
      return 377;
    case 1887:
      return 559;
    default:
      hssi_internal_error("Unsupported DEV_ELEMENT_*", HSSI_SOURCE, __LINE__);
  }
}

// Follows the duplex link from an RX channel to its TX partner or the other way round. Null means
// that the channel has no partner, which is a normal result; two different partners are an
// internal error.
FPP_CELL* HSSI_MODULE_KV::get_paired_channel_cell(FPP_CELL* cell) {
  HSSI_ASSERT(cell != NULL);
  if (cell->type() != HSSI_RX_CHANNEL_CLUSTER && cell->type() != HSSI_TX_CHANNEL_CLUSTER) {
    hssi_internal_error("src_cell->type() == HSSI_TX_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
  }
  const bool rx = cell->type() == HSSI_RX_CHANNEL_CLUSTER;
  std::vector<FPP_CELL*> partners;
  hssi_find_link_destinations(cell, rx ? OPORT_RX_DUPLEX_OUT : OPORT_TX_DUPLEX_OUT, rx ? HSSI_TX_CHANNEL_CLUSTER : HSSI_RX_CHANNEL_CLUSTER,
                              rx ? IPORT_TX_DUPLEX_IN : IPORT_RX_DUPLEX_IN, partners);
  // Must stay ahead of the uniqueness test, whose lambda reads the front element and would have no
  // element to return afterwards.
  if (partners.empty()) return nullptr;
  // Two duplex links may join the same pair (a receive path wired through two of its blocks).
  if (std::any_of(partners.begin(), partners.end(), [&](const FPP_CELL* p) { return p != partners.front(); })) {
    hssi_internal_error(rx ? "Unable to find unique TX from the RX of a duplex channel cell" : "Unable to find unique RX from the TX of a duplex channel cell",
                        HSSI_SOURCE, __LINE__);
  }
  return partners.front();
}

// The device-side counterpart, following routing instead of netlist links and going one routing
// step deep. It is stricter than the cell version: a second entry in the list is an error even if
// it repeats the first.
FPP_LOCATION* HSSI_MODULE_KV::get_paired_channel_location(FPP_LOCATION* location) {
  HSSI_ASSERT(location != NULL);
  if (location->type() != HSSI_RX_CHANNEL_CLUSTER && location->type() != HSSI_TX_CHANNEL_CLUSTER) {
    hssi_internal_error("src_loc->type() == HSSI_TX_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
  }
  const bool rx = location->type() == HSSI_RX_CHANNEL_CLUSTER;
  std::vector<FPP_LOCATION*> partners;
  find_rr_destinations(location, rx ? OPORT_RX_DUPLEX_OUT : OPORT_TX_DUPLEX_OUT, rx ? HSSI_TX_CHANNEL_CLUSTER : HSSI_RX_CHANNEL_CLUSTER,
                       rx ? IPORT_TX_DUPLEX_IN : IPORT_RX_DUPLEX_IN, partners, 1);
  if (partners.empty()) return nullptr;
  if (partners.size() > 1) {
    hssi_internal_error(rx ? "Unable to find unique TX from the RX of a duplex channel location" : "Unable to find unique RX from the TX of a duplex channel location",
                        HSSI_SOURCE, __LINE__);
  }
  return partners.front();
}

// Returns the channel's first pad that is not marked as the negative one of its pair. Null has two
// meanings: there is no pad below the cell, or each pad found carries the negative mark.
FPP_CELL* HSSI_MODULE_KV::get_channel_io_pad_cell(FPP_CELL* channel_cell) {
  HSSI_ASSERT(channel_cell != NULL);
  HSSI_ASSERT(channel_cell->type() == HSSI_TX_CHANNEL_CLUSTER || channel_cell->type() == HSSI_RX_CHANNEL_CLUSTER ||
              channel_cell->type() == HSSI_REFCLK_CLUSTER);
  std::vector<FPP_CELL*> pads;
  channel_cell->get_descendants(IO_PAD, pads);
  // A missing pad is accepted only for a cell that lies within a hard IP X8 cluster or a channel
  // cluster; elsewhere the assertion reports it.
  if (pads.empty()) {
    HSSI_ASSERT(channel_cell->ancestor(HSSI_PCIE_HIP_X8_CLUSTER) || channel_cell->ancestor(HSSI_TX_CHANNEL_CLUSTER) ||
                channel_cell->ancestor(HSSI_RX_CHANNEL_CLUSTER));
    return nullptr;
  }
  const FPP_SYMBOL negative = FPP_SYMBOL::use("NEGATIVE_PAD");
  for (FPP_CELL* io_pad_cell : pads) {
    HSSI_ASSERT(io_pad_cell != NULL);
    if (!io_pad_cell->has_requirement(negative)) return io_pad_cell;
  }
  return nullptr;
}

HSSI_DESIGN_ELEMENT_GROUP* HSSI_MODULE_KV::get_design_element_group(FPP_DESIGN_ELEMENT* design_element) {
  // Null in gives null out, and so does an element that belongs to no group, so the caller need
  // not tell these cases apart beforehand.
  if (design_element == nullptr) return nullptr;
  const auto it = m_bonded_cells_by_element.find(design_element->id());
  return it != m_bonded_cells_by_element.end() ? it->second : nullptr;
}

void HSSI_MODULE_KV::dump_atom_netlist(const std::string& tag, int id) { hssi_dump_atom_netlist(this, tag, id); }

// Checks the arguments and finds the routing node of the source port, then leaves the walk to the
// shared collector. A source location without that port trips the assertion and does not count as
// an empty result.
void HSSI_MODULE_KV::find_rr_destinations(FPP_LOCATION* src_loc, FPP_SYMBOL src_port_type, FPP_SYMBOL dst_loc_type, FPP_SYMBOL dst_port_type,
                                          std::vector<FPP_LOCATION*>& out, int max_rr_depth) {
  HSSI_ASSERT(src_loc != NULL);
  HSSI_ASSERT(src_port_type != FPP_NULL);
  HSSI_ASSERT(dst_loc_type != FPP_NULL && dst_port_type != FPP_NULL);
  HSSI_ASSERT(max_rr_depth > 0);
  FPP_RR_NODE* src_port_rr = src_loc->rr_node(src_port_type);
  HSSI_ASSERT(src_port_rr != NULL);
  hssi_collect_rr_destinations(src_port_rr, dst_loc_type, dst_port_type, out, max_rr_depth);
}

const DYGR_PLACE_INFO* HSSI_MODULE_KV::place_info() const {
  HSSI_ASSERT(m_device != NULL && m_device->get_die_info() != NULL);
  return m_device->get_die_info()->get_dygr_die_info()->get_place_info();
}

// Needs a device with a die, because it goes through place_info, which asserts both.
const DYGR_PLACE_BLOCK_HIERARCHY_INFO* HSSI_MODULE_KV::hierarchy() const { return place_info()->get_hierarchy_info(); }

bool HSSI_MODULE_KV::is_enabled(int gid) const { return m_device->get_die_info()->is_global_id_enabled(gid); }

// Finds the blocks of one element type that a block's output reaches within max_rr_depth routing
// hops, and appends them to the list. It works on global ids of the device data, so it needs no
// locations and does not ask whether a block is enabled. An output without routing elements adds
// nothing.
void HSSI_MODULE_KV::find_blk_destinations(int src_blk_gid, DB_OUTPUT_PORT_TYPE src_port, uint16_t src_index, DEV_ELEMENT_ENUM dst_element,
                                           DB_INPUT_PORT_TYPE dst_port, uint16_t dst_index, int max_rr_depth, std::vector<int>& out) {
  HSSI_ASSERT(src_blk_gid != DEV_ILLEGAL_GLOBAL_ID);
  if (src_port == DB_MAX_OUTPUT_PORT_TYPE) hssi_internal_error("src_port_type != DB_MAX_OUTPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
  if (dst_element == DEV_ELEMENT_INVALID || dst_port == DB_MAX_INPUT_PORT_TYPE) {
    hssi_internal_error("dst_dev_type != DEV_ELEMENT_INVALID && dst_port_type != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
  }
  HSSI_ASSERT(max_rr_depth > 0);
  std::vector<int> re_gids;
  get_blk_output_re_gids(src_blk_gid, src_port, re_gids);
  if (re_gids.empty()) return;
  // Checked after the empty case, so an index beyond the elements present is an error only if the
  // port has routing elements at all.
  HSSI_ASSERT(src_index < re_gids.size());
  const DYGR_ROUTE_INFO* route = m_device->get_die_info()->get_dygr_die_info()->get_route_info();
  HSSI_ASSERT(route != NULL);
  const DYGR_PLACE_INFO* place = place_info();
  // Each routing element is walked once with the largest remaining depth it is reached with
  // (breadth first by remaining depth), so a branching mesh costs its size, not its paths.
  std::unordered_map<int, int> best_depth;
  // The walk goes level by level from the one routing element behind the output index. With a
  // depth of 1, the start is expanded at depth 1 and its fanouts are examined at depth 0, where
  // expansion stops.
  std::vector<int> level{re_gids[src_index]};
  best_depth[re_gids[src_index]] = max_rr_depth;
  std::vector<int> next;
  for (int depth = max_rr_depth; depth >= 0 && !level.empty(); --depth) {
    next.clear();
    for (int re : level) {
      const DYGR_ROUTE_RECORD record = route->get_route_record(re);
      if (!record) continue;
      // The start itself is not tested as a destination. It is already in best_depth, so it cannot
      // come back in a later level either.
      if (re != re_gids[src_index] || depth != max_rr_depth) {
        // A routing element is taken as a destination input when a block of the wanted type sits
        // at its coordinates and its element type is the one that block's port uses.
        const int blk = place->get_global_id(dst_element, record.get_x(), record.get_y(), record.get_sub_position());
        if (blk != DEV_ILLEGAL_GLOBAL_ID && get_blk_input_re_dev_type(blk, dst_port) == record.get_element_type()) {
          if (is_blk_input_re_gid(blk, dst_port, dst_index, re)) out.push_back(blk);
          // The walk does not go on beyond an input of the wanted kind, even if it belongs to
          // another index; the block is reported only if this exact element feeds dst_port at
          // dst_index.
          continue;
        }
      }
      if (depth == 0) continue;
      for (uint32_t i = 0; i < record.get_num_fanouts(); ++i) {
        const int dst_re_gid = static_cast<int>(record.get_fanout_gid(i));
        HSSI_ASSERT(dst_re_gid != DEV_ILLEGAL_GLOBAL_ID);
        // Levels run with falling depth, so the first visit has the most depth left and a later
        // one could reach nothing new. This also ends the walk in a routing loop.
        auto [it, fresh] = best_depth.try_emplace(dst_re_gid, depth - 1);
        if (!fresh) continue;  // reached before with at least this depth left
        next.push_back(dst_re_gid);
      }
    }
    level.swap(next);
  }
}

// Follows a daisy chain of equal blocks from output op to input ip and appends the blocks in chain
// order, without the start. A chain from A over B to C adds B and C. Each link may take up to 7
// routing hops and must lead to a single block.
void HSSI_MODULE_KV::find_chained_blocks(std::vector<int>* chained_gid_list, DEV_ELEMENT_ENUM e, int start_blk_gid, DB_OUTPUT_PORT_TYPE op,
                                         DB_INPUT_PORT_TYPE ip) {
  HSSI_ASSERT(chained_gid_list != NULL);
  // The start is entered at once, so a ring that returns to it ends the chain without listing it.
  std::unordered_set<int> seen{start_blk_gid};
  int current = start_blk_gid;
  std::vector<int> dst_blk_gid_list;
  while (true) {
    dst_blk_gid_list.clear();
    find_blk_destinations(current, op, 0, e, ip, 0, 7, dst_blk_gid_list);
    if (dst_blk_gid_list.empty()) return;
    HSSI_ASSERT(dst_blk_gid_list.size() == 1);
    current = dst_blk_gid_list.front();
    // A ring in the device data leads back to a block of the chain: the chain ends there.
    if (!seen.insert(current).second) return;
    chained_gid_list->push_back(current);
  }
}

// Decides which blocks get a location of their own and which atoms count for is_required. The
// table is built on the first question and reused after that; a type whose element number lies
// outside 0 to 1970 is not a leaf.
bool HSSI_MODULE_KV::is_leaf_element(FPP_SYMBOL type) {
  const int e = element_of(type);
  if (!m_leaf_elements_built) build_leaf_table();
  if (e < 0 || e >= KV_LEAF_TABLE_SIZE) return false;
  return m_leaf_elements[static_cast<std::size_t>(e)] != 0;
}

// Marks the element types found at the bottom of the block hierarchy of the strips, then applies
// fixed corrections. The scan does not ask whether blocks are enabled, so a type counts as leaf
// even if its blocks are disabled on this device.
void HSSI_MODULE_KV::build_leaf_table() {
  const DYGR_PLACE_INFO* place = place_info();
  const DEV_DIE_INFO* die = m_device->get_die_info();
  // The lambda takes itself as a parameter because a lambda held in an auto variable cannot name
  // itself in its own body.
  const auto mark = [&](auto&& self, int gid) -> void {
    const DEV_ELEMENT_DESC* desc = die->get_element_desc(gid);
    if (desc == nullptr) return;
    const int e = desc->get_element_enum();
    // Stops the descent as well: whatever lies below a block of element 0 or 163 is not marked
    // from here.
    if (e == 0 || e == 163) return;
    if (desc->get_bool_data(DEV_ELEMENT_BOOL_HAS_CHILD_BLOCKS)) {
      for (int child = hierarchy()->get_first_child(gid); child != DEV_ILLEGAL_GLOBAL_ID; child = hierarchy()->get_next_sibling(child)) self(self, child);
    } else if (e < KV_LEAF_TABLE_SIZE) {
      m_leaf_elements[static_cast<std::size_t>(e)] = 1;
    }
  };
  for (int i = 0; i < place->get_num_element(DEV_ELEMENT_HSSI_STRIP); ++i) {
    const int strip = place->get_global_id(DEV_ELEMENT_HSSI_STRIP, i);
    if (strip != DEV_ILLEGAL_GLOBAL_ID) mark(mark, strip);
  }
  // These five entries overrule the scan, so they have to come after it. For example, 1894 is
  // switched off even if a strip contains it, and 1881 is switched on even if the scan missed it.
  for (const auto& [e, on] : {std::pair{1134, 0}, {1881, 1}, {1894, 0}, {1060, 1}, {1854, 1}}) m_leaf_elements[static_cast<std::size_t>(e)] = static_cast<uint8_t>(on);
  // From here on the scan is only compared with the reference list; differences go to the debug
  // trace and leave the table as it is.
  std::vector<uint8_t> reference(KV_LEAF_TABLE_SIZE, 0);
  for (int e : hssi_kv_leaf_element_reference_list()) reference[static_cast<std::size_t>(e)] = 1;
  bool any = false;
  for (int e = 0; e < KV_LEAF_TABLE_SIZE; ++e) {
    const uint8_t scanned = m_leaf_elements[static_cast<std::size_t>(e)];
    if (scanned == reference[static_cast<std::size_t>(e)]) continue;
    if (!any) {
      hssi_debug_printf("%s", "");
      hssi_debug_printf("%s", "");
      any = true;
    }
    hssi_debug_printf(scanned ? "Element %s is considered leaf by scanning the elements but not by hardcoded list"
                              : "Element %s is considered leaf by hardcoded list but not by scanning the elements",
                      dstr_get_debug_string(element(e)));
  }
  if (any) {
    hssi_debug_printf("%s", "");
    hssi_debug_printf("%s", "");
  }
  // Set last, after the table is complete; is_leaf_element then reads it without another scan.
  m_leaf_elements_built = true;
}

// The depth is shared by the whole process, so each call needs a matching outdent; the helper
// indented makes the pair around a function.
void HSSI_MODULE_KV::indent_trace_prefix() {
  ++s_indent;
  rebuild_prefix();
}

void HSSI_MODULE_KV::outdent_trace_prefix() {
  --s_indent;
  rebuild_prefix();
}

// The pointer refers to the shared text and is good only until the next indent or outdent rebuilds
// it, so use it at once and do not store it.
const char* HSSI_MODULE_KV::trace_prefix() { return prefix_text().c_str(); }

// Meant for a cell known to contain exactly one descendant of the type; none or several trip the
// assertion.
FPP_CELL* HSSI_MODULE_KV::get_unique_descendant_cell(FPP_CELL* cell, FPP_SYMBOL type) {
  std::vector<FPP_CELL*> cells;
  cell->get_descendants(type, cells);
  HSSI_ASSERT(cells.size() == 1);
  return cells.front();
}

// Port 6814 is the representative that iport_enum_to_symbol gives for inputs 6813 to 6816, so this
// single search covers links made through any of the four. The cell must have exactly one driving
// CGB.
FPP_CELL* HSSI_MODULE_KV::get_driving_tx_cgb_cell(FPP_CELL* cell) {
  std::vector<FPP_CELL*> src_cell_list;
  hssi_find_link_sources(cell, m_symbol_table->lookup(iport(6814)), m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB),
                         m_symbol_table->lookup(oport(7776)), src_cell_list);
  HSSI_ASSERT(src_cell_list.size() == 1);
  return src_cell_list.front();
}

PZIC_MODULE* HSSI_MODULE_KV::find_zic_module() { return ::find_zic_module(this); }

// ---------------------------------------------------------------------------------------------
// The device step: its order and the leaf locations.

bool HSSI_MODULE_KV::create_device() {
  GEN_PROFILER profiler("HSSI_MODULE_KV::create_device");
  hssi_debug_printf("%s create_device", trace_prefix());
  const bool gpio_only = cfg_is_on("ftv_periphery_placement_module_hssi_enable_gpio_resource_only", false);
  DYGR_DIE_INFO* dygr = m_device != nullptr && m_device->get_die_info() != nullptr ? m_device->get_die_info()->get_dygr_die_info() : nullptr;
  if (dygr == nullptr) {
    // A device record without a die has no transceiver blocks to model.
    hssi_debug_printf("%s create_device .. DONE", trace_prefix());
    return true;
  }
  // The block searches further down read the routing data, device_has_pcie_hip among them, so it
  // has to be loaded before them.
  if (!dygr->is_data_loaded(DYGR_DATA_ROUTE)) {
    hssi_debug_printf("%s Loading ROUTE info", trace_prefix());
    dygr->load_data(DYGR_DATA_ROUTE);
  }
  // With the GPIO option on, no transceiver location is made here, but the reference-clock count
  // and the pad scan below still run.
  if (gpio_only) {
    hssi_debug_printf("%s skipped non gpio resource steps", trace_prefix());
  } else {
    create_leaf_locations();
    create_clustered_locations();
    create_pll_aux_locations();
    create_routing_networks();
    create_re_to_blk_routing();
    create_routing_for_pll_channels(CDR_PLL_CHANNEL_CLUSTER);
    // Placed after the clustering because it goes over the existing locations of a type; called
    // earlier, it would find none and add nothing.
    add_merge_group_resources(CDR_PLL_MUX_CLUSTER, false);
    add_merge_group_resources(CDR_PLL_CHANNEL_CLUSTER, false);
    if (device_has_pcie_hip()) create_special_locations_for_pcie_hip();
    add_resources_for_dedicated_refclk();
    create_special_locations_for_xn_restrictions();
    if (cfg_is_on("ftv_module_hssi_kv_cpri_restrictions", true)) create_special_locations_for_cpri();
    // Needs both the option, which is on by default, and the matching user family.
    if (cfg_is_on("ftv_module_hssi_kv_pma_direct_restrictions", true) && PFLOW_ENV::get()->user_family() == DEV_FAMILY_KOLVANEV) {
      create_special_locations_for_pma_direct();
    }
    create_special_locations_for_power_restrictions();
    mark_output_rotation_exits();
    if (cfg_is_on("ftv_module_hssi_kv_iqtxrx_pclk_restrictions", true)) create_special_locations_for_iqtxrx_pclk_restrictions();
  }
  count_refclk_blocks();
  scan_pads();
  hssi_debug_printf("%s create_device .. DONE", trace_prefix());
  return true;
}

// Visits the hierarchy from three kinds of roots: strips, superblocks and hard IP blocks. Every
// root listed by the device must have a valid global id, while disabled ones are dropped inside
// visit_block.
void HSSI_MODULE_KV::create_leaf_locations() {
  GEN_PROFILER profiler("HSSI_MODULE_KV::create_leaf_locations");
  if (is_debug()) hssi_debug_printf("%s create_leaf_locations", trace_prefix());
  const DYGR_PLACE_INFO* place = place_info();
  for (int i = 0; i < place->get_num_element(DEV_ELEMENT_HSSI_STRIP); ++i) {
    const int hssi_strip_gid = place->get_global_id(DEV_ELEMENT_HSSI_STRIP, i);
    HSSI_ASSERT(hssi_strip_gid != DEV_ILLEGAL_GLOBAL_ID);
    visit_block(hssi_strip_gid);
  }
  for (int i = 0; i < place->get_num_element(DEV_ELEMENT_HSSI_SUPERBLOCK); ++i) {
    const int hssi_superblock_gid = place->get_global_id(DEV_ELEMENT_HSSI_SUPERBLOCK, i);
    HSSI_ASSERT(hssi_superblock_gid != DEV_ILLEGAL_GLOBAL_ID);
    visit_block(hssi_superblock_gid);
  }
  const int hips = place->get_num_element(DEV_ELEMENT_HD_VELPE2_HIP_TOP);
  hssi_debug_printf("found %d HIP", hips);
  for (int i = 0; i < hips; ++i) {
    const int hssi_hip_gid = place->get_global_id(DEV_ELEMENT_HD_VELPE2_HIP_TOP, i);
    HSSI_ASSERT(hssi_hip_gid != DEV_ILLEGAL_GLOBAL_ID);
    visit_block(hssi_hip_gid);
  }
  if (is_debug()) hssi_debug_printf("%s create_leaf_locations .. DONE", trace_prefix());
}

// Goes down depth first and makes a location for each enabled leaf block. Blocks with children get
// none themselves.
void HSSI_MODULE_KV::visit_block(int gid) {
  HSSI_ASSERT(gid != DEV_ILLEGAL_GLOBAL_ID);
  const DEV_ELEMENT_DESC* element_desc = m_device->get_die_info()->get_element_desc(gid);
  HSSI_ASSERT(element_desc != NULL);
  const DEV_ELEMENT_ENUM element_enum = element_desc->get_element_enum();
  HSSI_ASSERT(element_enum != DEV_ELEMENT_INVALID);
  // A disabled block cuts off its whole subtree, so an enabled child below it gets no location
  // through this visit.
  if (!is_enabled(gid)) return;
  if (element_desc->get_bool_data(DEV_ELEMENT_BOOL_HAS_CHILD_BLOCKS)) {
    indented([&] {
      for (int child = hierarchy()->get_first_child(gid); child != DEV_ILLEGAL_GLOBAL_ID; child = hierarchy()->get_next_sibling(child)) visit_block(child);
    });
    return;
  }
  const FPP_SYMBOL type = dev_element_enum_to_symbol(element_enum);
  // A block at the bottom of the hierarchy can still be no leaf by the table, for instance one of
  // element 1134, which build_leaf_table switches off; it is skipped.
  if (!type || !is_leaf_element(type)) return;
  const bool merge_group = std::find(std::begin(k_merge_group_elements), std::end(k_merge_group_elements), element_enum) != std::end(k_merge_group_elements);
  // A mergeable location needs both the merging option and an element from the fixed list. In the
  // other cases an ordinary location is made and the work is done.
  if (!(m_enable_merging && merge_group)) {
    create_location_with_gid(type, gid, true);
    return;
  }
  FPP_LOCATION* location = create_location_with_gid(type, gid, false);
  // If no location comes back, the ordinary form of the call is used instead, and the block goes
  // without merge resources.
  if (location == nullptr) {
    create_location_with_gid(type, gid, true);
    return;
  }
  location->add_resource(PCC_MERGE_ATOM_GROUPS::create_resource_for_merging(false, MERGE_GROUP), true);
  // This element carries a second merge resource with its own symbol, besides the MERGE_GROUP
  // given to the others.
  if (element_enum == DEV_ELEMENT_HSSI_FXMM_INTERFACE) {
    location->add_resource(PCC_MERGE_ATOM_GROUPS::create_resource_for_merging(true, HSSI_FXMM_INTERFACE_GROUP), true);
  }
}

// ---------------------------------------------------------------------------------------------
// Clustered locations, PLL aux locations and merge-group resources.

void HSSI_MODULE_KV::create_clustered_locations() {
  GEN_PROFILER profiler("HSSI_MODULE_KV::create_clustered_locations");
  if (is_debug()) hssi_debug_printf("%s create_clustered_locations", trace_prefix());
  // A source or destination type of FPP_NULL names no enclosing type. The counter is shared by the
  // steps of one cluster type, and after the run it tells whether any such cluster exists.
  struct STEP {
    const FPP_SYMBOL* type;
    int* counter;
    int src_element, src_port;
    const FPP_SYMBOL* src_type;
    int dst_element, dst_port;
    const FPP_SYMBOL* dst_type;
    int depth;
  };
  int mux_count = 0, rx_count = 0, tx_count = 0, pll_channel_count = 0;
  const FPP_SYMBOL none = FPP_NULL;
  // The mux cluster comes first because two of the RX steps name it as the type at one end. The RX
  // chain then runs from the pad input 606 over 1889, 1851, 1890, 1895 and 1882 to 1896.
  const STEP rx_steps[] = {
      {&CDR_PLL_MUX_CLUSTER, &mux_count, 1888, 4513, &none, 1851, 3156, &none, 3},
      {&HSSI_RX_CHANNEL_CLUSTER, &rx_count, 606, 114, &DIFF_IO_IN, 1889, 6353, &none, 4},
      {&HSSI_RX_CHANNEL_CLUSTER, &rx_count, 1889, 4778, &none, 1851, 2897, &CDR_PLL_MUX_CLUSTER, 3},
      {&HSSI_RX_CHANNEL_CLUSTER, &rx_count, 1851, 4270, &CDR_PLL_MUX_CLUSTER, 1890, 3079, &none, 3},
      {&HSSI_RX_CHANNEL_CLUSTER, &rx_count, 1890, 4198, &none, 1895, 6834, &none, 10},
      {&HSSI_RX_CHANNEL_CLUSTER, &rx_count, 1895, 7792, &none, 1882, 6353, &none, 1},
      {&HSSI_RX_CHANNEL_CLUSTER, &rx_count, 1882, 4778, &none, 1896, 6843, &none, 1},
  };
  // The chain runs over 1898, 1883, 1897, 1893 and 1891 to the pad output 607, and 1892 joins at
  // 1893. The last two steps build the PLL channel cluster from a mux cluster, 1892 and 1893.
  const STEP tx_steps[] = {
      {&HSSI_TX_CHANNEL_CLUSTER, &tx_count, 1898, 7792, &none, 1883, 6353, &none, 1},
      {&HSSI_TX_CHANNEL_CLUSTER, &tx_count, 1883, 4778, &none, 1897, 6843, &none, 1},
      {&HSSI_TX_CHANNEL_CLUSTER, &tx_count, 1897, 7835, &none, 1893, 6353, &none, 10},
      {&HSSI_TX_CHANNEL_CLUSTER, &tx_count, 1893, 4778, &none, 1891, 6353, &none, 3},
      {&HSSI_TX_CHANNEL_CLUSTER, &tx_count, 1891, 4778, &none, 607, 9, &DIFF_IO_OUT, 4},
      {&HSSI_TX_CHANNEL_CLUSTER, &tx_count, 1892, 7775, &none, 1893, 3076, &none, 3},
      {&CDR_PLL_CHANNEL_CLUSTER, &pll_channel_count, 1851, 6890, &CDR_PLL_MUX_CLUSTER, 1892, 6801, &none, 3},
      {&CDR_PLL_CHANNEL_CLUSTER, &pll_channel_count, 1892, 7775, &none, 1893, 3076, &none, 3},
  };
  const auto run = [&](const STEP& s) {
    create_clustered_locations_from_mcf(*s.type, *s.counter, element(s.src_element), oport(s.src_port), 0, *s.src_type, element(s.dst_element),
                                        iport(s.dst_port), 0, *s.dst_type, s.depth);
  };
  for (const STEP& s : rx_steps) run(s);
  // Has to follow the RX steps: it looks for the RX cluster above each interface block and asserts
  // that there is one.
  create_clustered_locations_from_blk_list(DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, HSSI_RX_CHANNEL_CLUSTER, {1884, 1885, 1886});
  for (const STEP& s : tx_steps) run(s);
  // Skipped for a count of 0, which map_channel_indexes would reject.
  if (rx_count > 0) map_channel_indexes(HSSI_RX_CHANNEL_CLUSTER, DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, rx_count);
  if (tx_count > 0) map_channel_indexes(HSSI_TX_CHANNEL_CLUSTER, DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, tx_count);
  if (is_debug()) hssi_debug_printf("%s create_clustered_locations .. DONE", trace_prefix());
}

// Adds blocks that no connection step reached but that share a parent block with a clustered leaf.
// For each enabled leaf of the given type, the children of its parent whose element is in the list
// move into the leaf's cluster. With the list used here, these are elements 1884, 1885 and 1886
// beside an RX PCS-PMA interface.
void HSSI_MODULE_KV::create_clustered_locations_from_blk_list(DEV_ELEMENT_ENUM leaf_dev_type, FPP_SYMBOL cluster_type, const std::vector<int>& siblings) {
  HSSI_ASSERT(leaf_dev_type != DEV_ELEMENT_INVALID);
  HSSI_ASSERT(cluster_type != FPP_NULL);
  if (is_debug()) hssi_debug_printf("%s create_clustered_locations_from_blk_list %s", trace_prefix(), cluster_type.text().c_str());
  const DYGR_PLACE_INFO* place = place_info();
  const DEV_DIE_INFO* die = m_device->get_die_info();
  for (int i = 0; i < place->get_num_element(leaf_dev_type); ++i) {
    const int leaf_blk_gid = place->get_global_id(leaf_dev_type, i);
    HSSI_ASSERT(leaf_blk_gid != DEV_ILLEGAL_GLOBAL_ID);
    if (!is_enabled(leaf_blk_gid)) continue;
    // The leaf must have gained its location in create_leaf_locations, and its cluster in the
    // connection steps; both are asserted.
    FPP_LOCATION* leaf_blk_location = m_fpp_device->get_location_by_payload(leaf_blk_gid);
    HSSI_ASSERT(leaf_blk_location != NULL);
    FPP_LOCATION* cluster_location = leaf_blk_location->ancestor(cluster_type);
    HSSI_ASSERT(cluster_location != NULL);
    const int parent_blk_gid = hierarchy()->get_parent(leaf_blk_gid);
    HSSI_ASSERT(parent_blk_gid != DEV_ILLEGAL_GLOBAL_ID);
    for (int subblk_gid = hierarchy()->get_first_child(parent_blk_gid); subblk_gid != DEV_ILLEGAL_GLOBAL_ID;
         subblk_gid = hierarchy()->get_next_sibling(subblk_gid)) {
      // Tested before the element filter, so a disabled child of the parent is an internal error
      // even if its element is not in the list.
      if (!is_enabled(subblk_gid)) hssi_internal_error("m_dev_die_info->is_global_id_enabled(subblk_gid)", HSSI_SOURCE, __LINE__);
      const DEV_ELEMENT_DESC* element_desc = die->get_element_desc(subblk_gid);
      HSSI_ASSERT(element_desc != NULL);
      const int element_enum = element_desc->get_element_enum();
      HSSI_ASSERT(element_enum != DEV_ELEMENT_INVALID);
      if (std::find(siblings.begin(), siblings.end(), element_enum) == siblings.end()) continue;
      const FPP_SYMBOL location_type = dev_element_enum_to_symbol(element(element_enum));
      if (!is_leaf_element(location_type)) hssi_internal_error("is_hssi_type(location_type)", HSSI_SOURCE, __LINE__);
      FPP_LOCATION* subblk_location = m_fpp_device->get_location_by_payload(subblk_gid);
      HSSI_ASSERT(subblk_location != NULL);
      cluster_location->add_child(subblk_location);
    }
  }
  if (is_debug()) hssi_debug_printf("%s create_clustered_locations_from_blk_list .. DONE", trace_prefix());
}

// Goes over the PLL aux blocks by type instead of by hierarchy, so it also reaches those that the
// leaf visit did not.
void HSSI_MODULE_KV::create_pll_aux_locations() {
  if (is_debug()) hssi_debug_printf("%s create_pll_aux_locations", trace_prefix());
  const DYGR_PLACE_INFO* place = place_info();
  const FPP_SYMBOL type = dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_PLL_AUX);
  for (int i = 0; i < place->get_num_element(DEV_ELEMENT_HSSI_PLL_AUX); ++i) {
    const int pll_aux_gid = place->get_global_id(DEV_ELEMENT_HSSI_PLL_AUX, i);
    HSSI_ASSERT(pll_aux_gid != DEV_ILLEGAL_GLOBAL_ID);
    // A PLL aux block that the leaf visit reached already has its location and merge resource;
    // a second MERGE_GROUP on it would offer nothing more.
    FPP_LOCATION* location = create_location_with_gid(type, pll_aux_gid, false);
    if (!location->has_resource(MERGE_GROUP)) location->add_resource(PCC_MERGE_ATOM_GROUPS::create_resource_for_merging(false, MERGE_GROUP), true);
    // The table is built before this entry is set, so that neither the scan nor its fixed
    // corrections can overwrite the mark afterwards.
    if (!m_leaf_elements_built) build_leaf_table();
    m_leaf_elements[DEV_ELEMENT_HSSI_PLL_AUX] = 1;
  }
}

// Gives a merge resource to each location of the type that has none yet, so running it twice adds
// nothing.
void HSSI_MODULE_KV::add_merge_group_resources(FPP_SYMBOL cluster_type, bool flag) {
  for (FPP_LOCATION* location : m_fpp_device->get_locations(cluster_type)) {
    if (!location->has_resource(MERGE_GROUP)) location->add_resource(PCC_MERGE_ATOM_GROUPS::create_resource_for_merging(flag, MERGE_GROUP), true);
  }
}

// The first hard IP decides for the device: false when it reaches no TX PLD-PCS interface from
// its first TX lane; a device without hard IPs answers true.
bool HSSI_MODULE_KV::device_has_pcie_hip() {
  const DYGR_PLACE_INFO* place = place_info();
  bool answer = true;
  std::vector<int> found;
  for (int i = 0; i < place->get_num_element(DEV_ELEMENT_HD_VELPE2_HIP_TOP); ++i) {
    const int pcie_hip_gid = place->get_global_id(DEV_ELEMENT_HD_VELPE2_HIP_TOP, i);
    HSSI_ASSERT(pcie_hip_gid != DEV_ILLEGAL_GLOBAL_ID);
    // The list is not emptied between hard IPs, and this is what lets the first one decide. A hit
    // on the first keeps the list non-empty for the rest; a miss sets the answer to false, and
    // nothing sets it back.
    find_blk_destinations(pcie_hip_gid, oport(7047), 0, DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, iport(6883), 0, 5, found);
    if (found.empty()) answer = false;
  }
  return answer;
}

// ---------------------------------------------------------------------------------------------
// Device scans.

void HSSI_MODULE_KV::map_channel_indexes(FPP_SYMBOL cluster_type, DEV_ELEMENT_ENUM interface_element, int num_channel_clusters) {
  if (!(cluster_type == HSSI_RX_CHANNEL_CLUSTER || cluster_type == HSSI_TX_CHANNEL_CLUSTER)) {
    hssi_internal_error("(cluster_type == HSSI_RX_CHANNEL_CLUSTER) || (cluster_type == HSSI_TX_CHANNEL_CLUSTER)", HSSI_SOURCE, __LINE__);
  }
  HSSI_ASSERT(num_channel_clusters > 0);
  const DYGR_PLACE_INFO* place = place_info();
  if (place->get_num_element(DEV_ELEMENT_HSSI_STRIP) == 0) hssi_internal_error("There must be at least a strip present in the device", HSSI_SOURCE, __LINE__);
  std::map<int, int>& indexes = cluster_type == HSSI_RX_CHANNEL_CLUSTER ? m_rx_channel_index : m_tx_channel_index;
  const FPP_SYMBOL interface_type = dev_element_enum_to_symbol(interface_element);
  // Each location's interface block and its strip, found once. The locations are walked strip by
  // strip, bottom to top (by coordinate; creation order is kept among equals): a channel whose
  // cluster the clustering made late, because part of the channel is disabled, still counts in
  // its own row.
  struct ENTRY {
    FPP_LOCATION* location;
    int gid;
    int strip;
  };
  std::vector<ENTRY> entries;
  for (FPP_LOCATION* location : m_fpp_device->get_locations(cluster_type)) {
    FPP_LOCATION* interface_location = location->child(interface_type);
    // A channel cluster without its interface block keeps the count going but gets no index.
    const int gid = interface_location != nullptr ? interface_location->payload() : DEV_ILLEGAL_GLOBAL_ID;
    // The strip is that of the interface block, not of the cluster, because a cluster is no block
    // of the device hierarchy.
    const int strip = gid != DEV_ILLEGAL_GLOBAL_ID ? hierarchy()->find_parent(gid, DEV_ELEMENT_HSSI_STRIP) : DEV_ILLEGAL_GLOBAL_ID;
    entries.push_back({location, gid, strip});
  }
  const auto key = [](const ENTRY& e) {  // a location without a coordinate after those with one
    const FPP_LOCATION* l = e.location;
    return l->has_exact_coordinate() ? std::tuple(0, l->x(), l->y()) : std::tuple(1, 0, 0);
  };
  // The sort must be stable, since locations with equal keys, including those without a
  // coordinate, are to keep their creation order.
  std::stable_sort(entries.begin(), entries.end(), [&](const ENTRY& a, const ENTRY& b) { return key(a) < key(b); });
  // The count of a strip restarts after a location of another strip and runs on over locations
  // whose interface is disabled. One pass: a location's index is its distance from the last
  // enabled location of another strip, found from the last two distinct strips seen.
  std::map<int, std::vector<std::pair<FPP_LOCATION*, int>>> by_strip;
  int last_strip = DEV_ILLEGAL_GLOBAL_ID, last_at = -1;  // the last enabled location
  int other_at = -1;                                    // the last enabled location of a strip other than last_strip
  bool any = false;
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    const ENTRY& e = entries[static_cast<std::size_t>(i)];
    // A skipped location still uses up its position i. If the middle one of three channels in a
    // strip is disabled, the others get 0 and 2, not 0 and 1.
    if (e.gid == DEV_ILLEGAL_GLOBAL_ID || !is_enabled(e.gid)) continue;
    // Two enabled channels of strip A at positions 0 and 1, then two of strip B at 2 and 3: A gets
    // 0 and 1 with reset_at -1. At position 2 the strip changes, reset_at is 1 and the index is 2
    // - 1 - 1 = 0; at position 3 other_at is 1 and the index is 1.
    const int reset_at = !any ? -1 : e.strip != last_strip ? last_at : other_at;
    // A location outside any strip gets no index, yet it is recorded below as the last one seen,
    // so it restarts the count for the strip that follows.
    if (e.strip != DEV_ILLEGAL_GLOBAL_ID) {
      indexes[e.location->id()] = i - reset_at - 1;
      by_strip[e.strip].emplace_back(e.location, i - reset_at - 1);
    }
    // Must run before last_strip and last_at are overwritten: it saves the end of the previous
    // strip, from which further channels of the new strip are counted.
    if (any && e.strip != last_strip) other_at = last_at;
    last_strip = e.strip;
    last_at = i;
    any = true;
  }
  // by_strip serves only this trace, which lists the channels in the device's strip order instead
  // of the sorted order.
  if (is_debug()) {
    for (int s = 0; s < place->get_num_element(DEV_ELEMENT_HSSI_STRIP); ++s) {
      const auto it = by_strip.find(place->get_global_id(DEV_ELEMENT_HSSI_STRIP, s));
      if (it == by_strip.end()) continue;
      for (const auto& [location, index] : it->second) hssi_debug_printf("%s %s is mapped with channel index %d", trace_prefix(), location->cname(), index);
    }
  }
}

// Gives -1 for a location without an index, such as one whose interface block is disabled, so
// callers must test for it before calculating.
int HSSI_MODULE_KV::channel_index_of_cluster(FPP_SYMBOL cluster_type, int location_id) const {
  if (!(cluster_type == HSSI_RX_CHANNEL_CLUSTER || cluster_type == HSSI_TX_CHANNEL_CLUSTER)) {
    hssi_internal_error("(cluster_type == HSSI_RX_CHANNEL_CLUSTER) || (cluster_type == HSSI_TX_CHANNEL_CLUSTER)", HSSI_SOURCE, __LINE__);
  }
  const std::map<int, int>& indexes = cluster_type == HSSI_RX_CHANNEL_CLUSTER ? m_rx_channel_index : m_tx_channel_index;
  const auto it = indexes.find(location_id);
  return it != indexes.end() ? it->second : -1;
}

bool HSSI_MODULE_KV::is_in_bottom_triplet(FPP_LOCATION* chan_cluster_location) const {
  HSSI_ASSERT(chan_cluster_location);
  HSSI_ASSERT((chan_cluster_location->type() == HSSI_RX_CHANNEL_CLUSTER) || (chan_cluster_location->type() == HSSI_TX_CHANNEL_CLUSTER));
  const int index = channel_index_of_cluster(chan_cluster_location->type(), chan_cluster_location->id());
  // The lower bound keeps an unmapped channel, with index -1, from passing as part of the triplet
  // of indexes 0, 1 and 2.
  return index >= 0 && index <= 2;
}

// Returns the first enabled child that has a location of the divider type. Because the location is
// part of the test, the caller may look it up by the returned id without a null check, as
// add_resources_for_dedicated_refclk does.
int HSSI_MODULE_KV::first_divider_child(int refclk_blk_gid) const {
  const FPP_SYMBOL divider = m_symbol_table->lookup(DEV_ELEMENT_HSSI_REFCLK_DIVIDER);
  for (int child = hierarchy()->get_first_child(refclk_blk_gid); child != DEV_ILLEGAL_GLOBAL_ID; child = hierarchy()->get_next_sibling(child)) {
    if (!is_enabled(child)) continue;
    const FPP_LOCATION* location = m_fpp_device->get_location_by_payload(child);
    if (location != nullptr && location->type() == divider) return child;
  }
  return DEV_ILLEGAL_GLOBAL_ID;
}

// Counts the enabled reference-clock blocks with a usable divider, starting from 0 in place of the
// constructor's INT_MAX. A block with several dividers counts once.
void HSSI_MODULE_KV::count_refclk_blocks() {
  m_refclk_block_count = 0;
  const DYGR_PLACE_INFO* place = place_info();
  for (int i = 0; i < place->get_num_element(DEV_ELEMENT_HSSI_REFCLK_BLOCK); ++i) {
    const int gid = place->get_global_id(DEV_ELEMENT_HSSI_REFCLK_BLOCK, i);
    if (gid == DEV_ILLEGAL_GLOBAL_ID || !is_enabled(gid) || hierarchy()->get_first_child(gid) == DEV_ILLEGAL_GLOBAL_ID) continue;
    if (first_divider_child(gid) != DEV_ILLEGAL_GLOBAL_ID) ++m_refclk_block_count;
  }
}

// Collects the pads that can take a reference clock but are not dedicated to it.
void HSSI_MODULE_KV::scan_pads() {
  const DEV_PAD_INFO* pads = m_device->get_pad_info();
  if (pads == nullptr) return;
  for (int i = 0; i < pads->get_num_pads(); ++i) {
    const DEV_PAD* pad = pads->get_pad(i);
    if (pad == nullptr || !pad->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID)) continue;
    if (!pad->is_valid_bool_enum(DEV_PAD_BOOL_REFCLK_CAPABLE) || !pad->get_bool_data(DEV_PAD_BOOL_REFCLK_CAPABLE)) continue;
    // A pad that does not state whether it is dedicated is left out, just like a dedicated one;
    // only an explicit false lets it through.
    if (!pad->is_valid_bool_enum(DEV_PAD_BOOL_DEDICATED_REFCLK) || pad->get_bool_data(DEV_PAD_BOOL_DEDICATED_REFCLK)) continue;
    // The id is stored as unsigned, so lookups need the same conversion.
    m_rx_pin_refclk_pad_gids.insert(static_cast<unsigned>(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID)));
  }
}

// Puts one constant resource on the first usable divider of each reference-clock block. It needs
// the leaf locations, so it runs after them. The option is read once per process, on the first
// call.
void HSSI_MODULE_KV::add_resources_for_dedicated_refclk() {
  static const bool add = cfg_is_on("hssi_module_add_dedicated_refclk_constraint", true);
  if (!add) return;
  const DYGR_PLACE_INFO* place = place_info();
  for (int i = 0; i < place->get_num_element(DEV_ELEMENT_HSSI_REFCLK_BLOCK); ++i) {
    const int gid = place->get_global_id(DEV_ELEMENT_HSSI_REFCLK_BLOCK, i);
    if (gid == DEV_ILLEGAL_GLOBAL_ID || !is_enabled(gid) || hierarchy()->get_first_child(gid) == DEV_ILLEGAL_GLOBAL_ID) continue;
    const int divider = first_divider_child(gid);
    if (divider == DEV_ILLEGAL_GLOBAL_ID) continue;
    m_fpp_device->get_location_by_payload(divider)->add_resource(FPP_RESOURCE::create_constant(HSSI_DEDICATED_REFCLK, FPP_SYMBOL::NULL_VALUE, 1), true);
  }
}

// One line for each indexed channel, with name and number, RX before TX; channels without an index
// are left out.
std::string HSSI_MODULE_KV::channel_index_report() const {
  std::string text;
  for (const FPP_SYMBOL type : {HSSI_RX_CHANNEL_CLUSTER, HSSI_TX_CHANNEL_CLUSTER}) {
    for (FPP_LOCATION* location : m_fpp_device->get_locations(type)) {
      const int index = channel_index_of_cluster(type, location->id());
      if (index >= 0) text += std::string(location->name()) + " " + std::to_string(index) + "\n";
    }
  }
  return text;
}

std::string HSSI_MODULE_KV::device_dump_notes() const {
  std::string text = "KOLVANEV device step\nchannel indexes:\n";
  const std::string indexes = channel_index_report();
  for (std::size_t start = 0; start < indexes.size();) {
    // Every report line ends with a newline, so the search always finds one. For "A 0" and "B 1",
    // the first line ends at 3 and the next starts at 4; after the second, start equals the size
    // of 8 and the loop ends.
    const std::size_t end = indexes.find('\n', start);
    text += "  " + indexes.substr(start, end - start) + "\n";
    start = end + 1;
  }
  // Meaningful only after create_device has counted the blocks; before that it prints the INT_MAX
  // set by the constructor.
  text += "reference-clock blocks: " + std::to_string(m_refclk_block_count) + "\n";
  text += "RX-pin reference-clock pads: " + std::to_string(m_rx_pin_refclk_pad_gids.size()) + "\n";
  return text;
}
