// The channel placement planner, a developer diagnostic run once per process before placement
// (option "ftv_module_hssi_enable_channel_placement_planner_checks"): it dumps the atom netlist and
// the placer's design, describes every transceiver channel of the design and every channel
// location of the device as a record, writes both lists to a CSV file, matches the channels that
// carry a location constraint to device locations and prints, on standard output, the PMA AUX
// blocks that would receive channels with different calibration clocks. Its files go to the
// database directory. It posts no messages and changes nothing.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/fpp/fpp_symbol.h"
#include "host/netlist/db_port_types.h"

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class DEV_PAD;
class FPP_CELL;
class FPP_DESIGN;
class FPP_DEVICE;
class FPP_LOCATION;
class HSSI_MODULE_BASE;
class HSSI_MODULE_SYMBOL_TABLE;
class PCC_MODULE;

struct HSSI_CHANNEL_PLACEMENT_PLANNER_ARGS {
  PCC_MODULE* module = nullptr;
  FPP_DESIGN* design = nullptr;
  FPP_DEVICE* device = nullptr;
};

class HSSI_CHANNEL_PLACEMENT_PLANNER;

enum HSSI_CPP_CHANNEL_TYPE : int { HSSI_CPP_CHANNEL_TYPE_UNDEF = 0, HSSI_CPP_CHANNEL_TYPE_REGULAR, HSSI_CPP_CHANNEL_TYPE_ATT, HSSI_CPP_CHANNEL_TYPE_MAX };
enum HSSI_CPP_CHANNEL_DATA_FLOW : int {
  HSSI_CPP_CHANNEL_DATA_FLOW_UNDEF = 0,
  HSSI_CPP_CHANNEL_DATA_FLOW_RX,
  HSSI_CPP_CHANNEL_DATA_FLOW_TX,
  HSSI_CPP_CHANNEL_DATA_FLOW_MAX
};
enum HSSI_CPP_CHANNEL_PLL_TYPE : int {
  HSSI_CPP_CHANNEL_PLL_TYPE_UNDEF = 0,
  HSSI_CPP_CHANNEL_PLL_TYPE_HRB,
  HSSI_CPP_CHANNEL_PLL_TYPE_CMU,
  HSSI_CPP_CHANNEL_PLL_TYPE_MIXED,
  HSSI_CPP_CHANNEL_PLL_TYPE_MAX
};

// A channel of the design or a channel location of the device.
class HSSI_CPP_CHANNEL {
 public:
  explicit HSSI_CPP_CHANNEL(HSSI_CHANNEL_PLACEMENT_PLANNER* cpp);

  // Fill the record from a design cell or a device location; false when it is not a channel.
  bool make_channel_record(FPP_CELL* cell);
  bool make_location_record(FPP_LOCATION* location);

  const std::string& get_name() const { return m_name; }
  const std::string& get_loc_str() const { return m_loc_str; }
  // A paired record whose own side is the TX channel (or the RX ATT side): its pair writes the row.
  bool is_paired_tx_side() const;
  std::string csv_row_of_channel() const;
  std::string csv_row_of_location() const;

  HSSI_CHANNEL_PLACEMENT_PLANNER* m_cpp;
  HSSI_CPP_CHANNEL* m_partner = nullptr;
  HSSI_CPP_CHANNEL_TYPE m_type = HSSI_CPP_CHANNEL_TYPE_UNDEF;
  HSSI_CPP_CHANNEL_DATA_FLOW m_data_flow = HSSI_CPP_CHANNEL_DATA_FLOW_UNDEF;
  std::string m_name;
  std::string m_loc_str;
  FPP_CELL* m_cell = nullptr;
  FPP_CELL* m_paired_cell = nullptr;
  HSSI_CPP_CHANNEL_PLL_TYPE m_pll_type = HSSI_CPP_CHANNEL_PLL_TYPE_UNDEF;
  CDB_ATOM_NODE* m_pma_aux_calclk = nullptr;
  CDB_ATOM_OTERM* m_reconfig_source = nullptr;
  std::vector<CDB_ATOM_NODE*> m_refclk_pads;
  const std::vector<class FPP_DESIGN_ELEMENT*>* m_bonded_group = nullptr;
  FPP_LOCATION* m_location = nullptr;
  FPP_LOCATION* m_paired_location = nullptr;
  FPP_LOCATION* m_positive_pad_location = nullptr;
  const DEV_PAD* m_positive_pad = nullptr;
  FPP_LOCATION* m_pma_aux_location = nullptr;

  static std::vector<std::string> m_str_type;
  static std::vector<std::string> m_str_data_flow;
  static std::vector<std::string> m_str_pll_type;

  // The text of the location assignment of a pad cell's atom: the pin's location name, the
  // assignment's own text otherwise, "" without one.
  static std::string get_location_constraint_string(FPP_CELL* pad_cell);

 private:
  void find_channel_plls();
  void collect_refclks();
  void find_pma_aux_calclk();
  void find_reconfig_source();
};

class HSSI_CHANNEL_PLACEMENT_PLANNER {
 public:
  explicit HSSI_CHANNEL_PLACEMENT_PLANNER(const HSSI_CHANNEL_PLACEMENT_PLANNER_ARGS& args);
  ~HSSI_CHANNEL_PLACEMENT_PLANNER();
  HSSI_CHANNEL_PLACEMENT_PLANNER(const HSSI_CHANNEL_PLACEMENT_PLANNER&) = delete;
  HSSI_CHANNEL_PLACEMENT_PLANNER& operator=(const HSSI_CHANNEL_PLACEMENT_PLANNER&) = delete;

  void build_channel_records(const std::vector<FPP_CELL*>& cells);
  void build_location_records(const std::vector<FPP_LOCATION*>& locations);
  // Writes the CSV file `name` into the database directory; false (after a warning naming the
  // file) when it cannot be written.
  bool write_channel_planner_csv(const std::string& name);
  void match_channels_to_locations();
  // The positive pad location of a channel or reference-clock cluster location.
  FPP_LOCATION* find_positive_pad_location(FPP_LOCATION* channel_location) const;
  // The PMA AUX location that serves a channel cluster location, or null (the map is made once).
  FPP_LOCATION* pma_aux_location_of(FPP_LOCATION* channel_location);

  const std::vector<std::unique_ptr<HSSI_CPP_CHANNEL>>& channel_records() const { return m_channels; }
  const std::vector<std::unique_ptr<HSSI_CPP_CHANNEL>>& location_records() const { return m_locations; }

  FPP_SYMBOL HSSI_TX_CHANNEL_CLUSTER, HSSI_RX_CHANNEL_CLUSTER, HSSI_TX_ATT_CHANNEL_CLUSTER, HSSI_RX_ATT_CHANNEL_CLUSTER, HSSI_REFCLK_CLUSTER,
      IO_CLUSTER, IO_PAD, CDR_PLL_MUX_CLUSTER, CDR_PLL_CHANNEL_CLUSTER, HSSI_FXMM_INTERFACE, HSSI_PCIE_HIP_X1_CLUSTER, HSSI_PCIE_HIP_X2_CLUSTER,
      HSSI_PCIE_HIP_X4_CLUSTER, HSSI_PCIE_HIP_X8_CLUSTER, LC_PLL_CHANNEL_CLUSTER;
  FPP_SYMBOL NEGATIVE_PAD;

  HSSI_CHANNEL_PLACEMENT_PLANNER_ARGS m_args;
  HSSI_MODULE_BASE* m_module;

 private:
  void map_locations_to_pma_aux();

  HSSI_MODULE_SYMBOL_TABLE* m_symbol_table;
  std::vector<std::unique_ptr<HSSI_CPP_CHANNEL>> m_channels;
  std::vector<std::unique_ptr<HSSI_CPP_CHANNEL>> m_locations;
  bool m_pma_aux_map_built = false;
  std::map<int, FPP_LOCATION*> m_channel_to_pma_aux;  // by location id
};

// Runs the planner on the first call of the process; later calls do nothing.
void run_channel_placement_planner(const HSSI_CHANNEL_PLACEMENT_PLANNER_ARGS& args);

// The placement symbol of an input port type and index (PCC_TRANSLATOR).
FPP_SYMBOL translate_iport_to_symbol(DB_INPUT_PORT_TYPE type, int index);
