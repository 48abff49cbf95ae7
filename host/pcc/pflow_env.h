#pragma once
// The periphery flow environment: what the fitter holds for the current compilation and hands to
// the periphery modules (netlist, chip entry, families, netlist-changing services).

#include "host/device/dev_element.h"

class CDB_ATOM_NETLIST;
class CDB_CHIP_DB_ENTRY;
class AMM_ATOM_MOD_UTILITY;
class AMM_ATOM_MOD_MANAGER;
class BPM_BOUNDARY_PORT_MANAGER;
class RCF_INTERFACE_WRAPPER;
class CIO_DEFAULT_IO_STD_CHANGER;
class PFLOW_NETLIST_UTILS;

// The compilation facade: the compiler-level view of the current compilation.
class CMP_FACADE {
 public:
  explicit CMP_FACADE(DEV_FAMILY_ENUM base_family = DEV_FAMILY_NONE) : m_base_family(base_family) {}
  DEV_FAMILY_ENUM get_base_family() const { return m_base_family; }
  void set_base_family(DEV_FAMILY_ENUM family) { m_base_family = family; }

 private:
  DEV_FAMILY_ENUM m_base_family;
};

class PFLOW_ENV {
 public:
  // The process-wide environment (always exists; starts empty).
  static PFLOW_ENV* get();

  CDB_ATOM_NETLIST* netlist() const { return m_netlist; }
  void set_netlist(CDB_ATOM_NETLIST* netlist) { m_netlist = netlist; }

  CDB_CHIP_DB_ENTRY* chip_db_entry() const { return m_chip_db_entry; }
  void set_chip_db_entry(CDB_CHIP_DB_ENTRY* entry) { m_chip_db_entry = entry; }

    // Base and user family of the compilation. The facade's base family follows set_base_family.
  DEV_FAMILY_ENUM base_family() const { return m_cmp.get_base_family(); }
  DEV_FAMILY_ENUM user_family() const { return m_user_family; }
  void set_base_family(DEV_FAMILY_ENUM family) { m_cmp.set_base_family(family); }
  void set_user_family(DEV_FAMILY_ENUM family) { m_user_family = family; }

  CMP_FACADE* cmp() { return &m_cmp; }

  // Atom look-ups and names over the current netlist (null without one); pflow_netlist_utils.h.
  PFLOW_NETLIST_UTILS* netlist_utils() const;

  AMM_ATOM_MOD_UTILITY* amu() const { return m_amu; }
  void set_amu(AMM_ATOM_MOD_UTILITY* amu) { m_amu = amu; }

  AMM_ATOM_MOD_MANAGER* amm() const { return m_amm; }
  void set_amm(AMM_ATOM_MOD_MANAGER* amm) { m_amm = amm; }

  BPM_BOUNDARY_PORT_MANAGER* bpm() const { return m_bpm; }
  void set_bpm(BPM_BOUNDARY_PORT_MANAGER* bpm) { m_bpm = bpm; }

  // The host router's constraint parser (none unless the flow gives one).
  RCF_INTERFACE_WRAPPER* dynamic_router_constraints() const { return m_router_constraints; }
  void set_dynamic_router_constraints(RCF_INTERFACE_WRAPPER* rcf) { m_router_constraints = rcf; }

  // The default I/O-standard changer (none unless the flow gives one).
  CIO_DEFAULT_IO_STD_CHANGER* default_io_std_changer() const { return m_default_io_std_changer; }
  void set_default_io_std_changer(CIO_DEFAULT_IO_STD_CHANGER* changer) { m_default_io_std_changer = changer; }

    // Back to the empty state (no netlist, no services, families none).
  void reset();

 private:
  PFLOW_ENV() = default;

  CDB_ATOM_NETLIST* m_netlist = nullptr;
  CDB_CHIP_DB_ENTRY* m_chip_db_entry = nullptr;
  CMP_FACADE m_cmp;
  DEV_FAMILY_ENUM m_user_family = DEV_FAMILY_NONE;
  AMM_ATOM_MOD_UTILITY* m_amu = nullptr;
  AMM_ATOM_MOD_MANAGER* m_amm = nullptr;
  BPM_BOUNDARY_PORT_MANAGER* m_bpm = nullptr;
  RCF_INTERFACE_WRAPPER* m_router_constraints = nullptr;
  CIO_DEFAULT_IO_STD_CHANGER* m_default_io_std_changer = nullptr;
};
