// HSSI_FPP_POWER_SUPPLY: the RW placement feature for power supplies. Its device step models every
// package power net as an HSSI_POWER_REGION location that offers, per supply, a multi-value
// resource of the supply's valid voltages, shared by the transceiver blocks of the tiles the net
// feeds; its design step gives every transceiver cell a requirement per multi-voltage supply that
// lists the voltages its atom can work with; after placement it solves one voltage per region
// and supply (one along xN clock lines), powers down what no placed atom needs and writes the
// voltages into the chip database entry and the atoms' parameters.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/device/dev_device.h"
#include "host/device/dev_power.h"
#include "host/fpp/fpp_symbol.h"
#include "periph/hssi/hssi_fpp_feature.h"

class CDB_ATOM_NODE;
class FPP_RESOURCE;
struct FPP_FAILED_CONSTRAINT;
class HSSI_POWER_SUPPLY_XN_SOLVER;

inline constexpr int HSSI_POWER_SUPPLY_COUNT = 82;
inline constexpr int HSSI_POWER_REGION_COUNT = 151;
inline constexpr int HSSI_VOLTAGE_COUNT = 40;

// One power net of the package and the supply its location carries.
struct HSSI_FPP_POWER_NET {
  FPP_LOCATION* location = nullptr;
  DEV_POWER_SUPPLY_ENUM power_supply = DEV_POWER_SUPPLY_NONE;
  std::vector<std::string> pins;
  std::vector<DEV_POWER_REGION_ENUM> pin_regions;  // the first is the root region
  std::vector<std::string> fanout_regions;
};

class HSSI_FPP_POWER_SUPPLY : public HSSI_FPP_FEATURE {
 public:
  HSSI_FPP_POWER_SUPPLY();
  ~HSSI_FPP_POWER_SUPPLY() override;
  MEM_TRACKED_CLASS_OPERATORS

  bool create_device() override;
  bool create_design() override;
  // The placer's failure to meet a cell's requirement of a supply, in the user's terms: the
  // voltages the cell accepts, the supply's user name, and a placed cell on the same power net
  // that accepts none of them (error 178033). Null when the failure is not a supply's or no such
  // cell is placed.
  MSG_POST* explain_supply_failure(const FPP_FAILED_CONSTRAINT& failure) const;
  bool post_process_legal_placement() override;

  // The placement symbol of a supply (0 to 81) or a voltage (0 to 39), named by its debug string
  // and made when absent; null beyond the range.
  static FPP_SYMBOL power_supply_symbol(int supply);
  static FPP_SYMBOL voltage_symbol(int voltage);
  // The supply whose placement symbol is `name`; -1 for none.
  static int supply_of_symbol(FPP_SYMBOL name);
  // The named tile of a block: the block or its nearest ancestor that is a named tile; -1 when
  // none is.
  int find_tile_gid(int gid) const;
  // The voltage that the power net feeding the block's tile region carries for the supply after
  // placement (the lowest it still admits); 0 when none feeds it.
  DEV_VOLTAGE_ENUM get_block_supply_voltage(DEV_POWER_SUPPLY_ENUM supply, int gid) const;
  // The lowest voltage (in millivolts, as its enumeration value) that the resource still admits,
  // the lowest valid one when it admits none.
  DEV_VOLTAGE_ENUM lowest_admitted_voltage(DEV_POWER_SUPPLY_ENUM supply, const FPP_RESOURCE* resource) const;

  // The device model, read by tests and the xN solver.
  const std::map<std::string, HSSI_FPP_POWER_NET>& power_nets() const { return m_power_nets; }
  const std::map<std::string, std::vector<FPP_LOCATION*>>& region_locations() const { return m_region_locations; }
  const std::map<std::string, int>& side_region_strips() const { return m_side_region_strips; }
  const std::map<int, bool>& strip_powered_up() const { return m_strip_powered_up; }
  const std::map<int, bool>& aux_tile_powered_up() const { return m_aux_tile_powered_up; }
  const std::map<DEV_ELEMENT_ENUM, std::set<int>>& element_supplies() const { return m_element_supplies; }

  // The single resource of a supply on a location, or null when it has none; more than one is an
  // internal error with `what`.
  FPP_RESOURCE* supply_resource(const FPP_LOCATION* location, int supply, const char* what) const;
  // The root region of a block's tile for a supply (-1: the block has no named tile), and the
  // voltages in millivolts that the supply's net of a region still admits (all valid ones when
  // none is found).
  int block_root_region(int gid, int supply) const;
  std::vector<int> region_voltages(int supply, int region) const;
  // The transceiver tiles of each strip, in block-position order, after placement.
  const std::map<int, std::vector<int>>& strip_tiles() const { return m_strip_tiles; }

 private:
  void clear_device_state();
  void collect_named_tiles();
  void read_power_nets();
  FPP_RESOURCE* add_supply_resource(int supply, FPP_LOCATION* location);
  void link_block_to_regions(int gid, const DEV_ELEMENT_DESC* desc);
  void share_cluster_resources();
  void dump_power_nets() const;
  int strip_id_of(int gid) const;
  int region_of_tile(int tile_gid) const;
  const HSSI_FPP_POWER_NET* net_of(const FPP_LOCATION* location) const;

  // After placement.
  void collect_region_atoms();
  void collect_block_atoms(const FPP_LOCATION* region_location, int supply, bool strips);
  void set_pm_uc_power_down();
  void decide_pma_aux_strips();
  void collect_strip_tiles();
  void set_initial_region_voltages();
  void mark_used_nets(std::vector<bool>& enabled) const;
  void mark_used_strips(std::vector<bool>& enabled) const;
  bool is_net_used(const HSSI_FPP_POWER_NET& net) const;
  bool strip_counts_as_powered(int strip) const;
  void write_idle_pairs(const std::vector<bool>& enabled);
  void update_atom_parameters();
  void spread_net_voltages();
  void write_absent_pairs();
  void print_region_voltages() const;
  bool draws_supply(const CDB_ATOM_NODE* atom, int supply) const;
  const std::vector<CDB_ATOM_NODE*>* region_atoms(int region, int supply) const;

  FPP_SYMBOL m_power_region_symbol;
  std::map<DEV_ELEMENT_ENUM, std::set<int>> m_element_supplies;
  std::set<int> m_used_supplies;
  std::map<int, std::vector<int>> m_strip_tiles;
  std::map<int, std::vector<CDB_ATOM_NODE*>> m_strip_supply_atoms;
  std::map<int, std::vector<CDB_ATOM_NODE*>> m_strip_aux_atoms;
  std::map<int, bool> m_aux_tile_powered_up;
  std::map<int, bool> m_strip_powered_up;
  // Region-supply pairs (region x 82 + supply) that the package names; sized when the feature is
  // made, so that a post-placement step without a device step reads an empty model.
  std::vector<bool> m_package_region_supplies;
  std::map<int, std::string> m_tile_gid_to_name;
  std::map<std::string, int> m_name_to_tile_gid;
  std::map<std::string, int> m_side_region_strips;
  std::map<std::string, std::vector<FPP_LOCATION*>> m_region_locations;
  std::map<const FPP_LOCATION*, std::vector<FPP_LOCATION*>> m_region_location_blocks;
  std::map<std::string, HSSI_FPP_POWER_NET> m_power_nets;
  std::map<const FPP_LOCATION*, std::string> m_location_net_names;  // the net of each HSSI_POWER_REGION location
  std::map<int, std::string> m_region_names;
  std::set<int> m_package_supplies;
  std::map<int, std::vector<CDB_ATOM_NODE*>> m_region_supply_atoms;
  bool m_device_built = false;
};

// The process-wide power-supply feature: the newest one alive, or null.
HSSI_FPP_POWER_SUPPLY* hssi_fpp_power_supply_instance();
