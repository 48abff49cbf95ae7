// HSSI_FPP_FEATURE: the base of the RW module's placement features. Each feature adds one concern
// to the placement model; the module writes the feature's context (flow environment, placer
// device and design, the module, the transceiver models) just before each lifecycle call, so a
// feature reaches them without arguments. Every operation has a default that changes nothing and
// lets the step go on.
#pragma once

#include <vector>

#include "host/base/mem.h"

class CDB_ATOM_NODE;
class CDB_CHIP_DB_ENTRY;
class FPP_CELL;
class FPP_DESIGN;
class FPP_DEVICE;
class FPP_LOCATION;
class HINF_DEVICE_DATA;
class HSSI_DEVICE_INFO;
class HSSI_MODULE_SYMBOL_TABLE;
class HSSI_RW_FPP_MODULE;
class MSG_POST;
class PFLOW_ENV;

class HSSI_FPP_FEATURE {
 public:
  HSSI_FPP_FEATURE() = default;
  virtual ~HSSI_FPP_FEATURE() = default;
  HSSI_FPP_FEATURE(const HSSI_FPP_FEATURE&) = delete;
  HSSI_FPP_FEATURE& operator=(const HSSI_FPP_FEATURE&) = delete;
  MEM_TRACKED_CLASS_OPERATORS

  // Lifecycle operations, called by the module step of the same name; true: go on.
  virtual bool create_device();
  virtual bool create_design();
  virtual bool alter_device();
  virtual bool cleanup_device();
  virtual bool post_process_legal_placement();
  // Placer operations. Only can_likely_place is called, and only for the cells the feature
  // registered with the module.
  virtual FPP_CELL* next_cell_to_place(FPP_CELL* sample, const std::vector<FPP_CELL*>& suggested);
  virtual bool sort_locations(FPP_CELL* sample, std::vector<FPP_LOCATION*>& candidates);
  virtual bool can_likely_place(FPP_CELL* cell, FPP_LOCATION* location, int* cost, MSG_POST** message);
  virtual bool move(FPP_CELL* cell, FPP_LOCATION* from, FPP_LOCATION* to);

  // The atom of the cell, or null.
  CDB_ATOM_NODE* get_atom_of_cell(const FPP_CELL* cell) const;
  // Whether every cell of the feature's design, of any type, has a location; true for an empty
  // design, false for a feature that was never given a design (it knows of no placement).
  bool are_all_cells_placed() const;

  // The context, written by the module before each create_device, create_design, alter_device
  // and post_process_legal_placement call. None of it is owned.
  PFLOW_ENV* m_env = nullptr;
  FPP_DEVICE* m_fpp_device = nullptr;
  FPP_DESIGN* m_fpp_design = nullptr;
  HSSI_RW_FPP_MODULE* m_module = nullptr;
  HINF_DEVICE_DATA* m_device_data = nullptr;
  HSSI_DEVICE_INFO* m_device_info = nullptr;
  HSSI_MODULE_SYMBOL_TABLE* m_symbol_table = nullptr;
  CDB_CHIP_DB_ENTRY* m_chip_db_entry = nullptr;
};
