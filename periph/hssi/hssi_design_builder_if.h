// HSSI_DESIGN_BUILDER_IF: what the design builder announces while it walks the atom netlist:
// cells for transceiver atoms, clusters, links between ports, and links to and from the core.
// The builder decides what is made; an implementation decides how. Every operation has a
// default body that makes nothing.
#pragma once

#include <set>
#include <vector>

#include "host/device/hinf_device_data.h"
#include "periph/hssi/hssi_module_base.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

class HSSI_DESIGN_BUILDER_IF {
 public:
  HSSI_DESIGN_BUILDER_IF() = default;
  virtual ~HSSI_DESIGN_BUILDER_IF() = default;
  HSSI_DESIGN_BUILDER_IF(const HSSI_DESIGN_BUILDER_IF&) = delete;
  HSSI_DESIGN_BUILDER_IF& operator=(const HSSI_DESIGN_BUILDER_IF&) = delete;

  // A cell for the transceiver atom.
  virtual void create_atom_cell(CDB_ATOM_NODE* atom) { (void)atom, hssi_do_nothing(); }
  // The core drives the input term through the input port group `iport`; `driver` may be null.
  virtual void create_pld_to_hssi_link(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* iterm, const HINF_ELEMENT_IPORT_INFO& iport) {
    (void)driver, (void)iterm, (void)iport, hssi_do_nothing();
  }
  // The output term leaves the transceivers for the core through its own port.
  virtual void create_hssi_to_pld_link(CDB_ATOM_OTERM* oterm, const HINF_ELEMENT_OPORT_INFO& oport) {
    (void)oterm, (void)oport, hssi_do_nothing();
  }
  // The output term leaves the transceivers for the core through the common core input.
  virtual void create_hssi_to_core_link(CDB_ATOM_OTERM* oterm) { (void)oterm, hssi_do_nothing(); }
  // Whether the input term is already linked from a core clock buffer; fills `oport` then.
  virtual bool has_pld_link(CDB_ATOM_ITERM* iterm, HINF_ELEMENT_OPORT_INFO* oport) { return (void)iterm, (void)oport, hssi_return_false(); }
  // The clusters of one cluster type of the device data; false when they cannot be made.
  virtual bool create_cluster(const HINF_CLUSTER_INFO& cluster_info) { return (void)cluster_info, hssi_return_true(); }
  // The test atom's output term feeds the input terms.
  virtual void cluster_te_test_atom(CDB_ATOM_OTERM* oterm, const std::vector<CDB_ATOM_ITERM*>& iterms) {
    (void)oterm, (void)iterms, hssi_do_nothing();
  }
  // Links from the source port to each destination port that the netlist connects.
  virtual void create_link(const HINF_ELEMENT_OPORT_INFO& src, const std::set<HINF_ELEMENT_IPORT_INFO>& dsts) {
    (void)src, (void)dsts, hssi_do_nothing();
  }
};
