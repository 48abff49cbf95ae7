/*
 * Turns netlist atoms and their connections into placement cells, clusters and links. Order
 * matters: an atom needs its cell before anything can attach to it, and it must sit in its cluster
 * before a link to or from the core is made, because such links end on cluster ports. Atoms
 * without a cell are skipped when linking. All core links share one interface cell, and the driver
 * numbering in m_pld_drivers carries over from call to call.
 */
#include "periph/hssi/hssi_fpp_design_builder_if.h"

#include "host/fpp/fpp_design.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_cluster_info.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "host/pcc/pcc_module.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_design_builder.h"
#include "periph/hssi/hssi_module_symbol_table.h"

#define HSSI_SOURCE "periph/hssi/hssi_fpp_design_builder_if"

namespace {

FPP_SYMBOL element_symbol(DEV_ELEMENT_ENUM element) { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element); }

}  // namespace

HSSI_FPP_DESIGN_BUILDER_IF::HSSI_FPP_DESIGN_BUILDER_IF(PCC_MODULE* module, const HSSI_FPP_COMMON_SYMBOLS* common_symbols,
                                                       FPP_DESIGN* fpp_design, PCC_MERGE_ATOM_GROUPS* merge_groups,
                                                       bool add_bonded_io_pad_requirements)
    : m_module(module),
      m_common_symbols(common_symbols),
      m_fpp_design(fpp_design),
      m_merge_groups(merge_groups),
      m_symbol_table(HSSI_MODULE_SYMBOL_TABLE::acquire()),
      m_add_bonded_io_pad_requirements(add_bonded_io_pad_requirements) {}

// Balances the acquire() in the constructor, so each builder holds the shared symbol table for
// exactly its own lifetime.
HSSI_FPP_DESIGN_BUILDER_IF::~HSSI_FPP_DESIGN_BUILDER_IF() { HSSI_MODULE_SYMBOL_TABLE::release(); }

FPP_CELL* HSSI_FPP_DESIGN_BUILDER_IF::pld_interface_cell() {
  // Created on first use, so a design without core links gets no interface cell; the type's text
  // doubles as the cell's name.
  if (m_pld_interface_cell == nullptr) {
    const FPP_SYMBOL type = m_common_symbols->HSSI_PLD_INTERFACE;
    m_pld_interface_cell = m_module->create_cell(type, type.text());
  }
  return m_pld_interface_cell;
}

// The atom's id is the lookup key, and null means that no cell carries it. Callers use that both
// to detect repeats and to skip atoms.
FPP_CELL* HSSI_FPP_DESIGN_BUILDER_IF::atom_cell(const CDB_ATOM_NODE* atom) const { return m_fpp_design->get_cell_by_payload(atom->get_id()); }

// For callers that require the atom to be clustered already; a missing ancestor of this type is an
// internal error.
FPP_CELL* HSSI_FPP_DESIGN_BUILDER_IF::cluster_cell(FPP_CELL* atom_cell, FPP_SYMBOL type) const {
  FPP_CELL* cluster = atom_cell->ancestor(type);
  if (cluster == nullptr) hssi_internal_error("cluster_cell != NULL", HSSI_SOURCE, __LINE__);
  return cluster;
}

void HSSI_FPP_DESIGN_BUILDER_IF::create_atom_cell(CDB_ATOM_NODE* atom) {
  // A repeated atom is left alone, which also keeps its merge requirement from being added twice.
  if (atom_cell(atom) != nullptr) return;
  FPP_CELL* cell = m_module->create_cell(element_symbol(atom->get_default_dev_element()), atom);
  if (m_merge_groups != nullptr && cell != nullptr) m_merge_groups->add_requirement(cell);
}

bool HSSI_FPP_DESIGN_BUILDER_IF::create_cluster(const HINF_CLUSTER_INFO& cluster_info) {
  const FPP_SYMBOL type = m_symbol_table->lookup(cluster_info.type);
  PCC_CLUSTER_INFO info(type);
  for (const HINF_CLUSTER_CONNECTION& c : cluster_info.connections) {
    info.add_connection(PCC_CLUSTERING_CONNECTION(element_symbol(c.src_element), c.src_oport, element_symbol(c.dst_element), c.dst_iport, false));
  }
  const bool result = m_module->cluster_cells(info);
  // Pads can be counted only once clustering has succeeded. The loop visits every cell of this
  // type in the design: a cluster holding two pads gets the requirement with 2, one without pads
  // gets none.
  if (result && m_add_bonded_io_pad_requirements) {
    std::vector<FPP_CELL*> pads;
    for (FPP_CELL* cluster : m_fpp_design->get_cells(type)) {
      pads.clear();
      cluster->get_descendants(m_common_symbols->IO_PAD, pads);
      if (!pads.empty()) {
        cluster->add_requirement(FPP_REQUIREMENT(m_common_symbols->HSSI_BONDED_IO_PADS, FPP_NULL, static_cast<int>(pads.size()), 0));
      }
    }
  }
  return result;
}

void HSSI_FPP_DESIGN_BUILDER_IF::create_link(const HINF_ELEMENT_OPORT_INFO& src, const std::set<HINF_ELEMENT_IPORT_INFO>& dsts) {
  // The null type links instead of clustering.
  PCC_CLUSTER_INFO info;
  for (const HINF_ELEMENT_IPORT_INFO& d : dsts) {
    info.add_connection(PCC_CLUSTERING_CONNECTION(element_symbol(src.element), src.port_type, src.index, element_symbol(d.element),
                                                  d.port_type, d.index, true));
  }
  m_module->cluster_cells(info);
}

void HSSI_FPP_DESIGN_BUILDER_IF::cluster_te_test_atom(CDB_ATOM_OTERM* oterm, const std::vector<CDB_ATOM_ITERM*>& iterms) {
  // Clustering by terminals is offered by the TV/RW module base and not by the general module
  // interface, so any other module is an internal error here.
  auto* module = dynamic_cast<HSSI_MODULE_BASE_TV_RW*>(m_module);
  HSSI_ASSERT(module != NULL);
  module->cluster_oterm_with_iterms(oterm, iterms);
}

// The translated pair holds the cluster type first and the port on that cluster second. The two
// public callers differ only in the core-side port they pass: one common symbol, or one looked up
// for the output port.
void HSSI_FPP_DESIGN_BUILDER_IF::link_to_core(CDB_ATOM_OTERM* oterm, FPP_SYMBOL dst_port) {
  FPP_CELL* cell = atom_cell(oterm->get_atom());
  if (cell == nullptr) return;
  const FPP_SYMBOL_PAIR pair =
      m_module->oport_enum_to_symbol(element_symbol(oterm->get_atom()->get_default_dev_element()), oterm->get_any_usage_as(), oterm->get_literal_index());
  FPP_CELL* core = pld_interface_cell();
  FPP_LINK::create(cluster_cell(cell, pair.first), pair.second, core, dst_port, 0);
}

void HSSI_FPP_DESIGN_BUILDER_IF::create_hssi_to_core_link(CDB_ATOM_OTERM* oterm) { link_to_core(oterm, m_common_symbols->HSSI_TO_PLD_IN); }

void HSSI_FPP_DESIGN_BUILDER_IF::create_hssi_to_pld_link(CDB_ATOM_OTERM* oterm, const HINF_ELEMENT_OPORT_INFO& oport) {
  link_to_core(oterm, m_symbol_table->lookup_hssi_to_pld_in(oport));
}

void HSSI_FPP_DESIGN_BUILDER_IF::create_pld_to_hssi_link(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* iterm, const HINF_ELEMENT_IPORT_INFO& iport) {
  CDB_ATOM_NODE* atom = iterm->get_atom();
  FPP_CELL* cell = atom_cell(atom);
  if (cell == nullptr) return;
  const FPP_SYMBOL_PAIR pair =
      m_module->iport_enum_to_symbol(element_symbol(atom->get_default_dev_element()), iterm->get_any_usage_as(), iterm->get_literal_index());
  FPP_CELL* core = pld_interface_cell();
  FPP_CELL* cluster = cluster_cell(cell, pair.first);
  DRIVER_MAP& drivers = m_pld_drivers[iport];
  // The polarity as the port sees it: an active-low port reads the inverted signal as plain.
  bool polarity = iterm->is_inverted();
  // An inverted terminal on an active-low port goes from true to false and so gets the same key as
  // a plain terminal on an active-high port.
  if (!atom->is_active_high(iterm->get_any_usage_as())) polarity = !polarity;
  // Loads of one interface port that need the same driver in the same polarity share an index, and
  // with it a core output port; a driver needed in both polarities takes two. The 0 is a
  // placeholder until the index is known.
  auto [entry, inserted] = drivers.emplace(std::make_pair(driver, polarity), 0);
  if (inserted) {
    if (drivers.empty()) hssi_internal_error("!(pld_to_hssi_oterm_map_insert_result.first->second.empty())", HSSI_SOURCE, __LINE__);
    // The size already counts the new entry: the first driver gets 1 - 1 = 0, the next distinct
    // one gets 1, and a repeat of the first finds 0 again. Erasing entries would break this
    // numbering.
    entry->second = static_cast<int>(drivers.size()) - 1;
  }
  FPP_LINK::create(core, m_symbol_table->lookup_pld_to_hssi_out(iport, entry->second), cluster, pair.second, 0);
}

// Only a link from the core clock buffer's output counts, not links from the interface cell. The
// output argument is written only when the result is true.
bool HSSI_FPP_DESIGN_BUILDER_IF::has_pld_link(CDB_ATOM_ITERM* iterm, HINF_ELEMENT_OPORT_INFO* oport) {
  HSSI_ASSERT(iterm != NULL);
  CDB_ATOM_NODE* atom = iterm->get_atom();
  FPP_CELL* cell = atom_cell(atom);
  if (cell == nullptr) return false;
  const FPP_SYMBOL_PAIR pair =
      m_module->iport_enum_to_symbol(element_symbol(atom->get_default_dev_element()), iterm->get_any_usage_as(), iterm->get_literal_index());
  // Looks up the ancestor directly instead of through cluster_cell, because an unclustered atom is
  // an ordinary negative answer here and not an internal error.
  FPP_CELL* cluster = cell->ancestor(pair.first);
  if (cluster == nullptr) return false;
  const FPP_SYMBOL_PAIR clock =
      PCC_TRANSLATOR::get()->oport_enum_to_symbol_pair(DEV_ELEMENT_CORE_CLOCK_BUFFER, DB_OPORT_CLKBUF_OUT, 0);
  for (FPP_LINK* link : cluster->get_links(pair.second)) {
    FPP_CELL* source = link->source_cell();
    // Type and port must both match, so a link from some other port of the clock buffer is passed
    // over.
    if (source != nullptr && source->type() == clock.first && link->source_port() == clock.second) {
      *oport = {DEV_ELEMENT_CORE_CLOCK_BUFFER, DB_OPORT_CLKBUF_OUT, 0};
      return true;
    }
  }
  return false;
}
