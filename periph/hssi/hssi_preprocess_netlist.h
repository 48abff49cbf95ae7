// The RW family's netlist preprocessor: completes the user's netlist before placement, reads the
// users' "XCVR_RECONFIG_GROUP" assignments of FXMM reconfiguration interfaces and merges the two
// interfaces of each group into one.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "periph/hssi/hssi_fxmm_util.h"

class AMM_ATOM_MOD_UTILITY;
class BPM_BOUNDARY_PORT_MANAGER;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CUT_HSSI_NETLIST_UTIL;
class CUT_MSGR;
class CUT_RW_HSSI_MERGE_LEGALITY;
class HDB_INSTANCE_NAME;
class HINF_DEVICE_DATA;
class HSSI_DEVICE_INFO;

// One reconfiguration-group record: an FXMM interface, the group named for it and its kind, the
// atom whose assignment named the group, and that atom's location assignment (its text and the die
// gid it names, -1 when none).
struct HSSI_RECONFIG_GROUP_RECORD {
  CDB_ATOM_NODE* fxmm_if_atom = nullptr;
  std::string group_name;
  int kind = HSSI_FXMM_IF_TYPE_NONE;
  CDB_ATOM_NODE* member_atom = nullptr;
  int location_gid = -1;
  std::string location;
};

// Records order by interface atom (by atom id, so that the order does not depend on addresses),
// then group name, then kind; one record per key.
struct HSSI_RECONFIG_GROUP_RECORD_LESS {
  bool operator()(const HSSI_RECONFIG_GROUP_RECORD& a, const HSSI_RECONFIG_GROUP_RECORD& b) const;
};

class HSSI_PREPROCESS_NETLIST {
 public:
  using RECORD_SET = std::set<HSSI_RECONFIG_GROUP_RECORD, HSSI_RECONFIG_GROUP_RECORD_LESS>;

  HSSI_PREPROCESS_NETLIST(HINF_DEVICE_DATA* device_data, HSSI_DEVICE_INFO* device_info, CDB_ATOM_NETLIST* netlist,
                          AMM_ATOM_MOD_UTILITY* amu, BPM_BOUNDARY_PORT_MANAGER* bpm);
  HSSI_PREPROCESS_NETLIST(const HSSI_PREPROCESS_NETLIST&) = delete;
  HSSI_PREPROCESS_NETLIST& operator=(const HSSI_PREPROCESS_NETLIST&) = delete;

  // Runs the preprocessing under "hssi_rw_fpp_module_enable_netlist_preprocessor": PMA_AUX and
  // PMA_UC insertion, reconfiguration groups, the test atoms' grounded inputs; true unless a step
  // reported failure. Switched off, it changes nothing and answers true: the pass was not asked
  // for, so nothing failed.
  bool work();
  // One fitter-inserted atom; null when none was made.
  CDB_ATOM_NODE* create_inserted_atom(CDB_ATOM_TYPE type, DB_OUTPUT_PORT_TYPE oport, int index, CDB_ATOM_NODE* template_atom,
                                      const std::string& base_name);
  // The instance name, under the netlist's action point, of an atom made without a template.
  HDB_INSTANCE_NAME* make_inserted_instance_name(const std::string& name);
  // Inserts atoms of `element` until the die's blocks of it are used up (less `reserved`).
  bool insert_missing_atoms(DEV_ELEMENT_ENUM element, const std::vector<CDB_ATOM_NODE*>& atoms, CDB_ATOM_NODE* anchor, int reserved);
  // Leaves every ground-tied input of the test atoms open.
  bool sweep_te_test_atom_gnd_iterms(const std::vector<CDB_ATOM_NODE*>& te_test_atoms);

  // Reads the group assignments of an FXMM interface and of the pins and channels behind it
  // (along the receive and transmit path tables); false when the interface and a member name
  // different groups (an error goes to the collector).
  bool read_reconfig_group_assignments(CUT_MSGR* msgr, CDB_ATOM_NODE* fxmm_if_atom, const HSSI_FXMM_PATH_ROW* rx_rows, int rx_row_count,
                                       const HSSI_FXMM_PATH_ROW* tx_rows, int tx_row_count);
  // Merges the two interfaces of each group that pairs a transmitter with a receiver, a master CGB
  // with an LC PLL, or a transmitter with a CDR PLL; reports every other group. Each group is
  // judged on its own: a bad group does not stop the groups after it. False when any group failed.
  bool merge_fxmm_interfaces(CUT_MSGR* msgr);

  // Empties the records (at the start of every run).
  void clear_reconfig_groups();
  const RECORD_SET& get_reconfig_group_records() const { return m_group_records; }
  const std::map<std::string, RECORD_SET>& get_reconfig_groups() const { return m_groups; }

 private:
  bool run();
  bool can_absorb(const CUT_RW_HSSI_MERGE_LEGALITY& legality, CDB_ATOM_NODE* a, CDB_ATOM_NODE* b) const;
  bool align_inputs_for_merge(const CUT_RW_HSSI_MERGE_LEGALITY& legality, CDB_ATOM_NODE* a, CDB_ATOM_NODE* b);
  bool align_inputs_of_equivalent(const CUT_RW_HSSI_MERGE_LEGALITY& legality, CDB_ATOM_NODE* a, CDB_ATOM_NODE* b);
  // For a transmit-only and a receive-only interface (the live atoms of a group's two records):
  // ties the transmitter's grounded input to the receive channel's output. `clusters` is made when
  // null and dropped after an edit that may change it.
  bool pair_rx_only_and_tx_only(int first_kind, CDB_ATOM_NODE* first_atom, int second_kind, CDB_ATOM_NODE* second_atom,
                                CUT_HSSI_NETLIST_UTIL** clusters);
  void report_location_constraints(CUT_MSGR* msgr, const HSSI_RECONFIG_GROUP_RECORD& first, const HSSI_RECONFIG_GROUP_RECORD& second) const;
  void report_invalid_pair(CUT_MSGR* msgr, const HSSI_RECONFIG_GROUP_RECORD& first, const HSSI_RECONFIG_GROUP_RECORD& second) const;
  // Inserts the record into the set and its group; false when its key is there already.
  bool insert_record(const HSSI_RECONFIG_GROUP_RECORD& record);

  HINF_DEVICE_DATA* m_device_data;
  HSSI_DEVICE_INFO* m_device_info;
  CDB_ATOM_NETLIST* m_netlist;
  AMM_ATOM_MOD_UTILITY* m_amu;
  BPM_BOUNDARY_PORT_MANAGER* m_bpm;
  RECORD_SET m_group_records;
  std::map<std::string, RECORD_SET> m_groups;
  bool m_create_pma_aux_in_ip_partition;
  // Set during a run when the FXMM utility finds an I/O buffer that allows atoms without a template
  // in IP-partition mode.
  bool m_inserted_atom_partition_ok = false;
};
