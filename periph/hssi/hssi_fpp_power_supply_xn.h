// HSSI_POWER_SUPPLY_XN_SOLVER: the voltages of the xN supplies per transceiver tile after
// placement. Each tile starts with the voltages that its power net still admits; each xN clock
// source joins the tiles its destinations sit in into a span; the spans' voltage sets are
// intersected until nothing changes, and each tile's lowest remaining voltage is written to the
// chip database entry. A tile left without a voltage is reported per supply and failing range.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/base/mem.h"
#include "host/device/dev_device.h"
#include "host/netlist/db_port_types.h"

class CDB_ATOM_NODE;
class HSSI_FPP_POWER_SUPPLY;
class HSSI_POWER_SUPPLY_XN_SOLVER;

struct HSSI_POWER_SUPPLY_XN_SOLVER_TILE {
  HSSI_POWER_SUPPLY_XN_SOLVER* solver = nullptr;
  int index = 0;
  int gid = -1;
  std::vector<int> allowed_masks;  // per supply index; -1 allows every voltage
  std::vector<int> solved_masks;
};

struct HSSI_POWER_SUPPLY_XN_SOLVER_GROUP {
  HSSI_POWER_SUPPLY_XN_SOLVER* solver = nullptr;
  int index = 0;
  int first_tile = 0;
  int last_tile = 0;
  std::vector<int> masks;  // per supply index; -1: the group does not constrain the supply
  CDB_ATOM_NODE* source = nullptr;
};

class HSSI_POWER_SUPPLY_XN_SOLVER {
 public:
  explicit HSSI_POWER_SUPPLY_XN_SOLVER(HSSI_FPP_POWER_SUPPLY* feature);
  ~HSSI_POWER_SUPPLY_XN_SOLVER();
  HSSI_POWER_SUPPLY_XN_SOLVER(const HSSI_POWER_SUPPLY_XN_SOLVER&) = delete;
  HSSI_POWER_SUPPLY_XN_SOLVER& operator=(const HSSI_POWER_SUPPLY_XN_SOLVER&) = delete;
  MEM_TRACKED_CLASS_OPERATORS

  void build_tiles();
  void build_groups();
  void propagate();
  // Writes each tile's lowest voltage per xN supply; reports the supplies without a common
  // voltage. False when some tile has none.
  bool choose();

  const std::vector<HSSI_POWER_SUPPLY_XN_SOLVER_TILE*>& tiles() const { return m_tiles; }
  const std::vector<HSSI_POWER_SUPPLY_XN_SOLVER_GROUP*>& groups() const { return m_groups; }
  // The mask of voltages (millivolts) of a supply: bit k for its k-th valid voltage.
  int make_mask(DEV_POWER_SUPPLY_ENUM supply, const std::vector<int>& voltages) const;

 private:
  HSSI_POWER_SUPPLY_XN_SOLVER_TILE* tile_of(int tile_gid) const;
  HSSI_POWER_SUPPLY_XN_SOLVER_TILE* tile_of_block(int block_gid, const char* no_block, const char* no_tile, const char* unknown) const;
  void walk_xn_inputs(CDB_ATOM_NODE* destination, int destination_gid, DB_INPUT_PORT_TYPE port, std::map<int, HSSI_POWER_SUPPLY_XN_SOLVER_GROUP*>& made);
  std::vector<int> selected(std::size_t supply_index, int mask) const;
  std::string mask_text(std::size_t supply_index, int mask) const;
  void report(std::size_t supply_index);

  HSSI_FPP_POWER_SUPPLY* m_feature;
  std::map<DEV_POWER_SUPPLY_ENUM, std::vector<int>> m_power_supply_to_valid_voltages_map;
  std::vector<DEV_POWER_SUPPLY_ENUM> m_supplies;  // the map's keys in order: a supply's index
  std::vector<HSSI_POWER_SUPPLY_XN_SOLVER_TILE*> m_tiles;
  std::map<int, HSSI_POWER_SUPPLY_XN_SOLVER_TILE*> m_tile_map;
  std::vector<HSSI_POWER_SUPPLY_XN_SOLVER_GROUP*> m_groups;
};
