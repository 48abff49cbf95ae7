/*
 * Translates between clock input ports and the numeric select values that name them, using small
 * constant tables. Port-to-value lookups search a table and answer with the enumeration's unknown
 * value on a miss; the reverse lookup indexes the same table, which keeps both directions
 * consistent. Dual clock sources pack two single selectors into one number, and the pack and
 * unpack methods accept the same pairs. The default-value function uses these lookups too, so a
 * table change also moves the defaults. The mapper methods keep no state and leave their atom,
 * type and port-group arguments unused.
 */
#include "host/netlist/cut_clk_sel_mapper.h"

#include <array>

namespace {

DB_INPUT_PORT_TYPE ip(int p) { return static_cast<DB_INPUT_PORT_TYPE>(p); }

// Reference-clock select value v (3..26) selects k_refclk_ports[v - 3].
constexpr std::array<int, 24> k_refclk_ports = {6727, 6726, 6728, 6729, 6731, 6732, 6733, 6734, 6735, 6736, 6737, 6738,
                                                6730, 6739, 6740, 6742, 6743, 6744, 6745, 6746, 6747, 6748, 6749, 6741};
// Table order is not port order, so a value cannot be computed from the port number: 6727 at
// position 0 has value 3, 6726 at position 1 has value 4, and 6730 at position 12 has value 15.
constexpr int k_refclk_first_value = 3;

// TX CGB x1 clock-source value v (0..9) selects k_cgb_ports[v]; the select parameters 5027..5034
// belong by default to the first eight entries of k_cgb_param_ports.
constexpr std::array<int, 10> k_cgb_ports = {6799, 6800, 6801, 6803, 9605, 9606, 6813, 6814, 6815, 6816};
// Positions here differ from those in k_cgb_ports after the sixth entry: 6813 and 6814 have no
// parameter, so 6815 is at position 6 here but has source value 8.
constexpr std::array<int, 8> k_cgb_param_ports = {6799, 6800, 6801, 6803, 9605, 9606, 6815, 6816};
// Dual values start above the single values 0..9 and the special values 10 and 51, so the ranges
// cannot collide.
constexpr int k_dual_base = 100;

constexpr int k_lc_pll_refclk0 = 9625;
constexpr int k_lc_pll_refclk1 = 9626;

// The CDR ATT reference-clock select value v (0..2) selects k_att_refclk_ports[v].
constexpr std::array<int, 3> k_att_refclk_ports = {6726, 6727, 6728};
// The PMA AUX calibration-clock source: values 0..10 the bits of the reference IQ clock input,
// 11 the calibration clock input.
constexpr int k_aux_refiqclk = 6724;
// The width doubles as the calibration clock's own value: bits take 0..10, which makes 11 the next
// free number.
constexpr int k_aux_refiqclk_width = 11;
constexpr int k_aux_cal_clk = 6722;

int refclk_value_of(DB_INPUT_PORT_TYPE port, uint16_t index) {
  // These ports have a value at index 0 only; any other index is unknown even when the port is in
  // the table.
  if (index != 0) return CDB_CDR_REFCLK_SELECT_UNKNOWN;
  for (std::size_t i = 0; i < k_refclk_ports.size(); ++i)
    if (k_refclk_ports[i] == port) return k_refclk_first_value + static_cast<int>(i);
  return CDB_CDR_REFCLK_SELECT_UNKNOWN;
}

int cgb_value_of(DB_INPUT_PORT_TYPE port, uint16_t index) {
  if (index != 0) return CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_UNKNOWN;
  for (std::size_t i = 0; i < k_cgb_ports.size(); ++i)
    if (k_cgb_ports[i] == port) return static_cast<int>(i);
  return CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_UNKNOWN;
}

// The none value 10 and the unknown value 51 fall outside this range, so neither passes as a clock
// source.
bool is_single_cgb_value(int value) { return value >= 0 && value < static_cast<int>(k_cgb_ports.size()); }

bool is_refclk_mux(const CDB_ATOM_NODE* atom) {
  return atom->get_default_dev_element() == DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX ||
         atom->get_default_dev_element() == DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX;
}

}  // namespace

CGA_ENUM_DATA_ENUM CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER::get_refclk_input_mapping_parameter(const CDB_ATOM_NODE*,
                                                                                                      DB_INPUT_PORT_TYPE port) const {
  const int value = refclk_value_of(port, 0);
  // This check must precede the addition; otherwise an unknown port would yield 13000 + 30 =
  // 13030, which looks like a real parameter. Port 6726 has value 4 and gives 13004.
  if (value == CDB_CDR_REFCLK_SELECT_UNKNOWN) return CGA_ENUM_DATA_MAX;
  return static_cast<CGA_ENUM_DATA_ENUM>(CGA_ENUM_REFCLK_INPUT_MAPPING_BASE + value);
}

CGA_ENUM_DATA_ENUM CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER::get_cgb_input_mapping_parameter(const CDB_ATOM_NODE*,
                                                                                                   DB_INPUT_PORT_TYPE port) const {
  // The position in the table is the offset from 5027, so port 6815 gives 5033, while 6813 is
  // absent and gives CGA_ENUM_DATA_MAX.
  for (std::size_t i = 0; i < k_cgb_param_ports.size(); ++i)
    if (k_cgb_param_ports[i] == port) return static_cast<CGA_ENUM_DATA_ENUM>(CGA_ENUM_CGB_INPUT_SEL_FIRST + static_cast<int>(i));
  return CGA_ENUM_DATA_MAX;
}

// The unnamed pointer parameter is never read; its type alone picks the overload, and with it the
// enumeration of the result.
CDB_CDR_REFCLK_SELECT_ENUM CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER::map_from_input_port(CDB_CDR_REFCLK_SELECT_ENUM*, CDB_ATOM_TYPE,
                                                                                                int, DB_INPUT_PORT_TYPE port,
                                                                                                uint16_t index) const {
  return static_cast<CDB_CDR_REFCLK_SELECT_ENUM>(refclk_value_of(port, index));
}

CDB_CDR_ATT_REFCLK_SEL_ENUM CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER::map_from_input_port(CDB_CDR_ATT_REFCLK_SEL_ENUM*, CDB_ATOM_TYPE,
                                                                                                 int, DB_INPUT_PORT_TYPE port,
                                                                                                 uint16_t index) const {
  for (std::size_t i = 0; i < k_att_refclk_ports.size(); ++i)
    if (index == 0 && k_att_refclk_ports[i] == port) return static_cast<CDB_CDR_ATT_REFCLK_SEL_ENUM>(i);
  return CDB_CDR_ATT_REFCLK_SEL_UNKNOWN;
}

CDB_REFCLK_SEL_ENUM CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER::map_from_input_port(CDB_REFCLK_SEL_ENUM*, CDB_ATOM_TYPE, int,
                                                                                         DB_INPUT_PORT_TYPE port, uint16_t index) const {
  if (index == 0 && port == k_lc_pll_refclk0) return static_cast<CDB_REFCLK_SEL_ENUM>(0);
  if (index == 0 && port == k_lc_pll_refclk1) return static_cast<CDB_REFCLK_SEL_ENUM>(1);
  return CDB_REFCLK_SEL_UNKNOWN;
}

CDB_CAL_CLK_SOURCE_ENUM CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER::map_from_input_port(CDB_CAL_CLK_SOURCE_ENUM*, CDB_ATOM_TYPE, int,
                                                                                             DB_INPUT_PORT_TYPE port, uint16_t index) const {
  // Here the index is the value, so bit 7 of the reference input gives 7. The width check matters
  // because index 11 would otherwise produce the calibration clock's value.
  if (port == k_aux_refiqclk && index < k_aux_refiqclk_width) return static_cast<CDB_CAL_CLK_SOURCE_ENUM>(index);
  if (port == k_aux_cal_clk && index == 0) return static_cast<CDB_CAL_CLK_SOURCE_ENUM>(k_aux_refiqclk_width);
  return CDB_CAL_CLK_SOURCE_UNKNOWN;
}

CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_SEL_ENUM CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER::map_from_input_port(
    CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_SEL_ENUM*, CDB_ATOM_TYPE, int, DB_INPUT_PORT_TYPE port, uint16_t index, int old_value) const {
  // The old value is returned without checking, so a dual value survives when there is no new
  // port. The index is ignored in this case.
  if (port == DB_MAX_INPUT_PORT_TYPE) return static_cast<CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_SEL_ENUM>(old_value);
  return static_cast<CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_SEL_ENUM>(cgb_value_of(port, index));
}

CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_SEL_ENUM CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER::map_from_input_port_for_logical_to_physical_params(
    CDB_ATOM_TYPE, int, DB_INPUT_PORT_TYPE port, uint16_t index) const {
  // There is no old value to keep here, so DB_MAX_INPUT_PORT_TYPE is looked up like any other
  // port.
  return static_cast<CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_SEL_ENUM>(cgb_value_of(port, index));
}

DB_INPUT_PORT_TYPE CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER::map_to_input_port(CDB_ATOM_TYPE, int, int value) const {
  // The range check also protects the array access. Dual values start at 100 and fail it, so a
  // caller must split them with tx_cgb_extract_single_source_selectors first.
  return is_single_cgb_value(value) ? ip(k_cgb_ports[static_cast<std::size_t>(value)]) : DB_MAX_INPUT_PORT_TYPE;
}

bool CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER::tx_cgb_extract_single_source_selectors(int value, std::vector<int>& selectors) const {
  // Clearing first means a false return leaves the vector empty, whatever the caller had in it.
  selectors.clear();
  const int v = value - k_dual_base;
  if (v < 0 || v >= 16 * 16) return false;
  // The offset holds two base-16 digits, Gen2 high and Gen3 low: 137 - 100 = 37 splits into 2 and
  // 5.
  const int gen2 = v / 16;
  const int gen3 = v % 16;
  // In-range offsets can still hold invalid digits: 110 gives 0 and 10, and 10 is no source. Equal
  // digits, as in 117 with 1 and 1, do not count as dual.
  if (!is_single_cgb_value(gen2) || !is_single_cgb_value(gen3) || gen2 == gen3) return false;
  selectors = {gen2, gen3};
  return true;
}

int CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER::get_dual_clk_sel(int gen2_selector, int gen3_selector) const {
  if (!is_single_cgb_value(gen2_selector) || !is_single_cgb_value(gen3_selector) || gen2_selector == gen3_selector) {
    return CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_UNKNOWN;
  }
  // This is the inverse of the split above: selectors 2 and 5 give 100 + 32 + 5 = 137. Valid pairs
  // run from 101 for (0, 1) to 252 for (9, 8).
  return k_dual_base + 16 * gen2_selector + gen3_selector;
}

// `value` is written only on the paths that return true, so a caller's starting value stands
// otherwise. The pointer itself is not checked and must be valid.
bool cut_clk_sel_default_enum(const CDB_ATOM_NODE* atom, int id, int* value) {
  if (atom == nullptr) return false;
  if (is_refclk_mux(atom)) {
    // Each mux kind answers to its own select parameter; the other kind's id matches neither this
    // test nor the mapping range and returns false.
    const bool select = id == (atom->get_default_dev_element() == DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX ? CGA_ENUM_CDR_REFCLK_SELECT
                                                                                                             : CGA_ENUM_LC_REFCLK_SELECT);
    if (select) {
      *value = refclk_value_of(ip(6726), 0);
      // Port 6726 looks up to select value 4 here.
      return true;
    }
    const int mapped = id - CGA_ENUM_REFCLK_INPUT_MAPPING_BASE;
    // The accepted ids are 13003..13026, one per table entry; all of them default to the none
    // value 29.
    if (mapped >= k_refclk_first_value && mapped < k_refclk_first_value + static_cast<int>(k_refclk_ports.size())) {
      *value = CDB_CDR_REFCLK_SELECT_NONE;
      return true;
    }
    return false;
  }
  if (atom->get_default_dev_element() == DEV_ELEMENT_HSSI_PMA_TX_CGB) {
    // Port 6801 is at position 2 in k_cgb_ports, so the default x1 source is 2.
    if (id == CGA_ENUM_X1_CLOCK_SOURCE_SEL) {
      *value = cgb_value_of(ip(6801), 0);
      return true;
    }
    // The ids 5027..5034 default to the none value 10, although get_cgb_input_mapping_parameter
    // ties each to a port.
    if (id >= CGA_ENUM_CGB_INPUT_SEL_FIRST && id < CGA_ENUM_CGB_INPUT_SEL_FIRST + static_cast<int>(k_cgb_param_ports.size())) {
      *value = CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_NONE;
      return true;
    }
  }
  return false;
}
