#pragma once
// The clock-select mapper of the compiler utility library for TERMOLAV-style transceiver blocks:
// translates between the values of the blocks' clock-select parameters and the input ports they
// select, and names the parameter that records which physical input carries a logical one.
//
// Stand-in tables (host/README.md, "Clock-select parameters"):
// - reference-clock select values 3..26 name the reference-clock inputs 6726..6749 (29 none, 30 no
//   such port);
// - the TX CGB's x1 clock-source values 0..9 name its clock inputs, a dual value (both a Gen2 and a
//   Gen3 source) is 100 + 16 * gen2 + gen3; 10 none, 51 no such port;
// - the LC PLL's reference-clock select names its two reference inputs (4 no such port);
// - the CDR ATT reference-clock select values 0..2 name the inputs 6726..6728 (3 no such port);
// - the PMA AUX calibration-clock source values 0..10 name the bits of its reference IQ clock
//   input 6724, 11 its calibration clock input 6722 (12 no such port).
// The port-group argument (7, the clock ports) is accepted and not otherwise used.

#include <cstdint>
#include <vector>

#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"

enum CDB_CDR_REFCLK_SELECT_ENUM : int { CDB_CDR_REFCLK_SELECT_NONE = 29, CDB_CDR_REFCLK_SELECT_UNKNOWN = 30 };
enum CDB_CDR_ATT_REFCLK_SEL_ENUM : int { CDB_CDR_ATT_REFCLK_SEL_UNKNOWN = 3 };
enum CDB_REFCLK_SEL_ENUM : int { CDB_REFCLK_SEL_UNKNOWN = 4 };
enum CDB_CAL_CLK_SOURCE_ENUM : int { CDB_CAL_CLK_SOURCE_UNKNOWN = 12 };
enum CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_SEL_ENUM : int {
  CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_NONE = 10,
  CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_UNKNOWN = 51,
};

// Parameters of the transceiver blocks that select clock inputs.
inline constexpr CGA_ENUM_DATA_ENUM CGA_ENUM_CDR_REFCLK_SELECT = static_cast<CGA_ENUM_DATA_ENUM>(4958);
inline constexpr CGA_ENUM_DATA_ENUM CGA_ENUM_PMA_AUX_CAL_CLK_SEL = static_cast<CGA_ENUM_DATA_ENUM>(4953);
inline constexpr CGA_ENUM_DATA_ENUM CGA_ENUM_X1_CLOCK_SOURCE_SEL = static_cast<CGA_ENUM_DATA_ENUM>(5023);
inline constexpr CGA_ENUM_DATA_ENUM CGA_ENUM_XN_CLOCK_SOURCE_SEL = static_cast<CGA_ENUM_DATA_ENUM>(5024);
inline constexpr CGA_ENUM_DATA_ENUM CGA_ENUM_CGB_INPUT_SEL_FIRST = static_cast<CGA_ENUM_DATA_ENUM>(5027);  // .. 5034
inline constexpr CGA_ENUM_DATA_ENUM CGA_ENUM_CDR_ATT_REFCLK_SEL = static_cast<CGA_ENUM_DATA_ENUM>(12654);
inline constexpr CGA_ENUM_DATA_ENUM CGA_ENUM_LC_REFCLK_SELECT = static_cast<CGA_ENUM_DATA_ENUM>(12665);
inline constexpr CGA_ENUM_DATA_ENUM CGA_ENUM_LC_PLL_REFCLK_SEL = static_cast<CGA_ENUM_DATA_ENUM>(12868);
inline constexpr CGA_ENUM_DATA_ENUM CGA_ENUM_DATA_MAX = static_cast<CGA_ENUM_DATA_ENUM>(12878);
// The reference-clock muxes' mapping parameters: one per reference-clock input, this base plus
// the input's select value; the value names the physical input that carries the logical one.
inline constexpr int CGA_ENUM_REFCLK_INPUT_MAPPING_BASE = 13000;
// Whether a TX CGB runs in bonded mode (1) or not (anything else).
inline constexpr CGA_ENUM_DATA_ENUM CGA_ENUM_TX_CGB_BONDING_MODE = static_cast<CGA_ENUM_DATA_ENUM>(5020);

class CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER {
 public:
  // The mapping parameter of a reference-clock mux's input; CGA_ENUM_DATA_MAX for a port that is
  // no reference-clock input.
  CGA_ENUM_DATA_ENUM get_refclk_input_mapping_parameter(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const;
  // The select parameter (5027..5034) that the TX CGB gives the clock input by default;
  // CGA_ENUM_DATA_MAX for a port without one.
  CGA_ENUM_DATA_ENUM get_cgb_input_mapping_parameter(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const;

  // Input port (type, index) to select value, by the value's enumeration; the unknown value when
  // the port has none (an index other than 0 has none).
  CDB_CDR_REFCLK_SELECT_ENUM map_from_input_port(CDB_CDR_REFCLK_SELECT_ENUM*, CDB_ATOM_TYPE type, int port_group,
                                                 DB_INPUT_PORT_TYPE port, uint16_t index) const;
  CDB_CDR_ATT_REFCLK_SEL_ENUM map_from_input_port(CDB_CDR_ATT_REFCLK_SEL_ENUM*, CDB_ATOM_TYPE type, int port_group,
                                                  DB_INPUT_PORT_TYPE port, uint16_t index) const;
  CDB_REFCLK_SEL_ENUM map_from_input_port(CDB_REFCLK_SEL_ENUM*, CDB_ATOM_TYPE type, int port_group, DB_INPUT_PORT_TYPE port,
                                          uint16_t index) const;
  CDB_CAL_CLK_SOURCE_ENUM map_from_input_port(CDB_CAL_CLK_SOURCE_ENUM*, CDB_ATOM_TYPE type, int port_group, DB_INPUT_PORT_TYPE port,
                                              uint16_t index) const;
  // The x1 clock-source value of the port. `old_value` is the value the parameter had: the port
  // DB_MAX_INPUT_PORT_TYPE (no new port) keeps it.
  CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_SEL_ENUM map_from_input_port(CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_SEL_ENUM*, CDB_ATOM_TYPE type,
                                                                int port_group, DB_INPUT_PORT_TYPE port, uint16_t index,
                                                                int old_value) const;
  // The value of the CGB's select parameters 5027..5034 that names the port.
  CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_SEL_ENUM map_from_input_port_for_logical_to_physical_params(CDB_ATOM_TYPE type, int port_group,
                                                                                              DB_INPUT_PORT_TYPE port,
                                                                                              uint16_t index) const;
  // The input port a CGB select value (x1 clock source, or one of 5027..5034) names;
  // DB_MAX_INPUT_PORT_TYPE for none, an unknown value and a dual value.
  DB_INPUT_PORT_TYPE map_to_input_port(CDB_ATOM_TYPE type, int port_group, int value) const;

  // A dual x1 clock-source value split into its single selectors, Gen2 then Gen3; false for a
  // value that is not dual.
  bool tx_cgb_extract_single_source_selectors(int value, std::vector<int>& selectors) const;
  // The dual value of a Gen2 and a Gen3 selector; the unknown value unless both are single sources.
  int get_dual_clk_sel(int gen2_selector, int gen3_selector) const;
};

// The value a transceiver block's enumerated parameter has until it is set: the reference-clock
// muxes select their input 6726, a TX CGB its clock input 6801; the mapping and input-select
// parameters name none. False for any other parameter (cga_current_interface() reads through it).
bool cut_clk_sel_default_enum(const CDB_ATOM_NODE* atom, int id, int* value);
