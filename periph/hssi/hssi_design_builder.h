// HSSI_DESIGN_BUILDER: the family-independent walk that turns the transceiver atoms of the atom
// netlist into the placer's design model. It reads the netlist, the transceiver device data and
// the device model, and announces every cell, cluster and link through HSSI_DESIGN_BUILDER_IF;
// it never touches the placement framework itself. A short-lived stack object: made, built once,
// destroyed.
#pragma once

#include <vector>

#include "host/device/hinf_device_data.h"
#include "periph/hssi/hssi_design_builder_if.h"
#include "periph/hssi/hssi_device_info.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class PCC_MODULE;

// The element an atom stands for: its default element, except that a test atom stands for the
// element its string parameter 50 names (the test atom's own element when the read fails).
DEV_ELEMENT_ENUM hssi_translate_atom_element(const CDB_ATOM_NODE* atom);

class HSSI_DESIGN_BUILDER {
 public:
  // None of the pointers is owned. `link_all_connections`: also link control-plane bonding
  // outputs and connections that a cluster info covers (RW); `use_common_hssi_to_pld_in`: every
  // output leaving for the core goes to the one common core input.
  HSSI_DESIGN_BUILDER(CDB_ATOM_NETLIST* netlist, HINF_DEVICE_DATA* device_data, HSSI_DEVICE_INFO* device_info,
                      HSSI_DESIGN_BUILDER_IF* builder_if, PCC_MODULE* module, bool link_all_connections, bool use_common_hssi_to_pld_in);
  virtual ~HSSI_DESIGN_BUILDER();
  HSSI_DESIGN_BUILDER(const HSSI_DESIGN_BUILDER&) = delete;
  HSSI_DESIGN_BUILDER& operator=(const HSSI_DESIGN_BUILDER&) = delete;

  // Cells, clusters, then (in the module's restriction mode) links, test-atom links and, for a
  // device model built in RW mode, the links to and from the core. True when every step that
  // ran succeeded; links are not made after a failed cluster.
  bool build();

  bool create_cells();
  bool create_clusters();
  bool create_links();
  bool create_te_test_atom_links();
  bool create_pld_links();
  bool create_hssi_to_pld_links(CDB_ATOM_NODE* atom);
  bool create_pld_to_hssi_links(CDB_ATOM_NODE* atom);

 private:
  // The input ports inside the transceivers that the output port reaches (rotation included).
  HSSI_DEVICE_INFO::IPORT_SET inside_iports(const HINF_ELEMENT_OPORT_INFO& oport, bool te_test) const;
  struct ATOM_ENTRY {
    CDB_ATOM_NODE* atom;
    DEV_ELEMENT_ENUM element;  // the atom's default element
  };
  // Every atom of the netlist, child netlists included, in order, with its default element:
  // walked once per build, so that the later steps pick their atoms without a walk of the
  // netlist.
  const std::vector<ATOM_ENTRY>& atoms();

  CDB_ATOM_NETLIST* m_netlist;
  HINF_DEVICE_DATA* m_device_data;
  HSSI_DEVICE_INFO* m_device_info;
  HSSI_DESIGN_BUILDER_IF* m_builder_if;
  PCC_MODULE* m_module;
  bool m_link_all_connections;
  bool m_use_common_hssi_to_pld_in;
  std::vector<ATOM_ENTRY> m_atoms;
  bool m_have_atoms = false;
};
