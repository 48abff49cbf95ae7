// HSSI_FPP_DESIGN_BUILDER_IF: the design builder's interface on the placement framework. Each
// call becomes cells, clusters, links and requirements in the module's placer design. It owns the
// one cell that stands for the core (the PLD interface cell, made on first need) and numbers the
// core's outputs that drive each transceiver input group. The design-side twin of the device
// adapter, whose PLD interface location offers the ports these links name.
#pragma once

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "periph/hssi/hssi_design_builder_if.h"
#include "periph/hssi/hssi_fpp_common_symbols.h"

class FPP_CELL;
class FPP_DESIGN;
class HSSI_MODULE_SYMBOL_TABLE;
class PCC_MERGE_ATOM_GROUPS;
class PCC_MODULE;

class HSSI_FPP_DESIGN_BUILDER_IF : public HSSI_DESIGN_BUILDER_IF {
 public:
  // The module makes the cells and clusters and maps the ports; `merge_groups` (may be null)
  // gives new atom cells their merge requirement; `add_bonded_io_pad_requirements` makes every
  // cluster that holds pads require HSSI_BONDED_IO_PADS with their number (RW). Takes a reference
  // on the symbol table.
  HSSI_FPP_DESIGN_BUILDER_IF(PCC_MODULE* module, const HSSI_FPP_COMMON_SYMBOLS* common_symbols, FPP_DESIGN* fpp_design,
                             PCC_MERGE_ATOM_GROUPS* merge_groups, bool add_bonded_io_pad_requirements);
  ~HSSI_FPP_DESIGN_BUILDER_IF() override;

  void create_atom_cell(CDB_ATOM_NODE* atom) override;
  void create_pld_to_hssi_link(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* iterm, const HINF_ELEMENT_IPORT_INFO& iport) override;
  void create_hssi_to_pld_link(CDB_ATOM_OTERM* oterm, const HINF_ELEMENT_OPORT_INFO& oport) override;
  void create_hssi_to_core_link(CDB_ATOM_OTERM* oterm) override;
  bool has_pld_link(CDB_ATOM_ITERM* iterm, HINF_ELEMENT_OPORT_INFO* oport) override;
  bool create_cluster(const HINF_CLUSTER_INFO& cluster_info) override;
  void cluster_te_test_atom(CDB_ATOM_OTERM* oterm, const std::vector<CDB_ATOM_ITERM*>& iterms) override;
  void create_link(const HINF_ELEMENT_OPORT_INFO& src, const std::set<HINF_ELEMENT_IPORT_INFO>& dsts) override;

  // The PLD interface cell, or null before the first link to or from the core.
  FPP_CELL* get_pld_interface_cell() const { return m_pld_interface_cell; }

 private:
  FPP_CELL* pld_interface_cell();
  FPP_CELL* atom_cell(const CDB_ATOM_NODE* atom) const;
  // The cell that carries the port: the atom cell's ancestor of the mapped cell type.
  FPP_CELL* cluster_cell(FPP_CELL* atom_cell, FPP_SYMBOL type) const;
  void link_to_core(CDB_ATOM_OTERM* oterm, FPP_SYMBOL dst_port);

  using DRIVER_MAP = std::map<std::pair<CDB_ATOM_OTERM*, bool>, int>;

  PCC_MODULE* m_module;
  const HSSI_FPP_COMMON_SYMBOLS* m_common_symbols;
  FPP_DESIGN* m_fpp_design;
  PCC_MERGE_ATOM_GROUPS* m_merge_groups;
  HSSI_MODULE_SYMBOL_TABLE* m_symbol_table;
  FPP_CELL* m_pld_interface_cell = nullptr;
  std::map<HINF_ELEMENT_IPORT_INFO, DRIVER_MAP> m_pld_drivers;
  bool m_add_bonded_io_pad_requirements;
};
