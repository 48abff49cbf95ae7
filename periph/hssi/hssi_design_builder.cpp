/*
 * Turns the atom netlist and the device's connection tables into cells, clusters and links, all
 * handed to the builder interface. build() runs the steps in order and stops at the first failure:
 * cells, clusters, links from the device tables, test-atom clusters and, in RW mode, links between
 * the core and the transceivers. The atom steps share the list cached by atoms(), and port records
 * of element, type and index serve as keys into the device tables. Paths that are unique in the
 * device are counted in the device info instead of being linked.
 */
#include "periph/hssi/hssi_design_builder.h"

#include "host/base/gen.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/pcc/pcc_module.h"
#include "periph/hssi/hssi_common.h"

#define HSSI_SOURCE "periph/hssi/hssi_design_builder"

namespace {

// Must be built with the same fields as the device tables' entries, since it is compared against
// their port sets.
HINF_ELEMENT_IPORT_INFO iport_record(DEV_ELEMENT_ENUM element, const CDB_ATOM_ITERM* iterm) {
  return {element, iterm->get_any_usage_as(), iterm->get_literal_index()};
}

HINF_ELEMENT_OPORT_INFO oport_record(DEV_ELEMENT_ENUM element, const CDB_ATOM_OTERM* oterm) {
  return {element, oterm->get_any_usage_as(), oterm->get_literal_index()};
}

}  // namespace

DEV_ELEMENT_ENUM hssi_translate_atom_element(const CDB_ATOM_NODE* atom) {
  const DEV_ELEMENT_ENUM element = atom->get_default_dev_element();
  // A test atom stands in for another element, named by a string parameter; without that string it
  // keeps the test element. Both ends of a connection need this translation before a table lookup,
  // or a port on a test atom would not match its entry.
  if (element != DEV_ELEMENT_TEST_ATOM) return element;
  std::string text;
  if (!cga_current_interface()->get_string_data(atom, CGA_STRING_TE_TEST_ATOM_IP_TYPE, &text)) return element;
  return dstr_get_dev_element_enum_by_string(text);
}

HSSI_DESIGN_BUILDER::HSSI_DESIGN_BUILDER(CDB_ATOM_NETLIST* netlist, HINF_DEVICE_DATA* device_data, HSSI_DEVICE_INFO* device_info,
                                         HSSI_DESIGN_BUILDER_IF* builder_if, PCC_MODULE* module, bool link_all_connections,
                                         bool use_common_hssi_to_pld_in)
    : m_netlist(netlist),
      m_device_data(device_data),
      m_device_info(device_info),
      m_builder_if(builder_if),
      m_module(module),
      m_link_all_connections(link_all_connections),
      m_use_common_hssi_to_pld_in(use_common_hssi_to_pld_in) {}

HSSI_DESIGN_BUILDER::~HSSI_DESIGN_BUILDER() = default;

const std::vector<HSSI_DESIGN_BUILDER::ATOM_ENTRY>& HSSI_DESIGN_BUILDER::atoms() {
  if (m_have_atoms) return m_atoms;
  // Set before the null check, so a missing netlist is cached as an empty list too.
  m_have_atoms = true;
  m_atoms.clear();
  if (m_netlist == nullptr) return m_atoms;
  for (CDB_ATOM_NODE* atom : m_netlist->nodes(CDB_TRAVERSE)) {
    // The element stored is the untranslated one, which is how create_te_test_atom_links
    // recognises test atoms.
    if (atom != nullptr) m_atoms.push_back({atom, atom->get_default_dev_element()});
  }
  return m_atoms;
}

bool HSSI_DESIGN_BUILDER::build() {
  // Forces a fresh walk of the netlist, so that a second build sees atoms added or removed since
  // the first; within one build the steps share a single list.
  m_have_atoms = false;
  bool result = create_cells();
  // A failed cluster step skips all the link steps below, leaving the path counters at their
  // previous values because only create_pld_links resets them.
  result = result && create_clusters();
  // The restriction mode is opened and closed whatever became of the steps before.
  m_module->init_restrict();
  result = result && create_links();
  result = result && create_te_test_atom_links();
  if (result && m_device_info->is_rw_mode()) result = create_pld_links();
  m_module->remove_restrict();
  return result;
}

bool HSSI_DESIGN_BUILDER::create_cells() {
  GEN_PROFILER profiler("HSSI_DESIGN_BUILDER::create_cells");
  const auto& sections = m_device_info->get_element_section_map();
  for (const auto& [atom, element] : atoms()) {
    if (m_device_info->is_element_eliminated(element)) {
      hssi_internal_error(stl_sprintf("HSSI_DEVICE_INFO eliminated element %s but atom id %d (%s) still uses this element - if this is an "
                                      "auto-inserted atom, then the element needs to be added to HSSI device data "
                                      "(HSSI_RW_AUTO_INSERTED_ELEMENT_ARRAY)",
                                      dstr_get_debug_string(element), static_cast<int>(atom->get_id()), atom->get_string_hpath().c_str()),
                          HSSI_SOURCE, __LINE__);
    }
    // Atoms whose element has no section are left without a cell.
    if (sections.count(element) != 0) m_builder_if->create_atom_cell(atom);
  }
  return true;
}

bool HSSI_DESIGN_BUILDER::create_clusters() {
  GEN_PROFILER profiler("HSSI_DESIGN_BUILDER::create_clusters");
  bool result = true;
  for (const HINF_CLUSTER_INFO& info : m_device_data->get_cluster_infos()) {
    // Every info is offered, also after a failure.
    result = m_builder_if->create_cluster(info) && result;
  }
  return result;
}

bool HSSI_DESIGN_BUILDER::create_links() {
  GEN_PROFILER profiler("HSSI_DESIGN_BUILDER::create_links");
  const auto& sections = m_device_info->get_element_section_map();
  for (const auto& [src, dsts] : m_device_info->get_oport_dst_iport_map()) {
    // Control-plane bonding outputs are left out of the ordinary links unless every connection is
    // requested.
    if (!m_link_all_connections && m_device_data->is_cp_bonding_oport_type(src.element, src.port_type)) continue;
    const bool known_source = sections.count(src.element) != 0;
    HSSI_DEVICE_INFO::IPORT_SET links;
    for (const HINF_ELEMENT_IPORT_INFO& dst : dsts) {
      // One end with a section is enough for a link; the pair is dropped only when neither end has
      // one.
      if (!known_source && sections.count(dst.element) == 0) continue;
      // Ports already joined by a cluster info need no link of their own, except when all
      // connections are to be linked.
      if (m_link_all_connections || m_device_data->find_cluster_info(src.element, src.port_type, dst.element, dst.port_type) == nullptr) {
        links.insert(dst);
      }
      m_device_data->add_rotated_iports(links, dst);
    }
    if (links.empty()) continue;
    if (const HINF_OPORT_ROTATION_INFO* rotation = m_device_data->find_oport_rotation_info(src.element, src.port_type, src.index)) {
      // With rotation, each port of the group receives the whole link set, because the signal may
      // leave through any of them.
      for (const HINF_ELEMENT_OPORT_INFO& port : rotation->m_oports) m_builder_if->create_link(port, links);
    } else {
      m_builder_if->create_link(src, links);
    }
  }
  return true;
}

bool HSSI_DESIGN_BUILDER::create_te_test_atom_links() {
  GEN_PROFILER profiler("HSSI_DESIGN_BUILDER::create_te_test_atom_links");
  for (const auto& [atom, default_element] : atoms()) {
    if (default_element != DEV_ELEMENT_TEST_ATOM) continue;
    const DEV_ELEMENT_ENUM element = hssi_translate_atom_element(atom);
    for (CDB_ATOM_OTERM* oterm : atom->get_oterms()) {
      const HSSI_DEVICE_INFO::IPORT_SET* dsts = m_device_info->find_te_test_oport_dst_iport_set(oport_record(element, oterm));
      if (dsts == nullptr) continue;
      // Only the fan-outs the device table allows for this port are clustered; the call is made
      // even when none qualifies, with an empty list.
      std::vector<CDB_ATOM_ITERM*> reached;
      for (CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE)) {
        if (dsts->count(iport_record(hssi_translate_atom_element(iterm->get_atom()), iterm)) != 0) reached.push_back(iterm);
      }
      m_builder_if->cluster_te_test_atom(oterm, reached);
    }
    for (CDB_ATOM_ITERM* iterm : atom->get_iterms()) {
      CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE);
      // A connection between two test atoms is already covered from the driver's outputs above, so
      // taking it here as well would report it twice. What remains is ordinary atoms driving a
      // test atom.
      if (source == nullptr || source->get_atom()->is_te_test()) continue;
      const HSSI_DEVICE_INFO::IPORT_SET* dsts =
          m_device_info->find_te_test_oport_dst_iport_set(oport_record(hssi_translate_atom_element(source->get_atom()), source));
      if (dsts != nullptr && dsts->count(iport_record(element, iterm)) != 0) m_builder_if->cluster_te_test_atom(source, {iterm});
    }
  }
  return true;
}

bool HSSI_DESIGN_BUILDER::create_pld_links() {
  GEN_PROFILER profiler("HSSI_DESIGN_BUILDER::create_pld_links");
  // Both counters start again for each run, since the functions below only add to them.
  m_device_info->set_pld_to_hssi_path_cnt(0);
  m_device_info->set_hssi_to_pld_path_cnt(0);
  bool result = true;
  for (const auto& [atom, element] : atoms()) {
    if (!m_device_info->is_element_in_section(element, HINF_DEVICE_SECTION_HSSI)) continue;
    // Both directions run for each atom before the results are combined, so a failure in one does
    // not suppress the other.
    const bool to_hssi = create_pld_to_hssi_links(atom);
    const bool to_pld = create_hssi_to_pld_links(atom);
    result = result && to_hssi && to_pld;
  }
  return result;
}

HSSI_DEVICE_INFO::IPORT_SET HSSI_DESIGN_BUILDER::inside_iports(const HINF_ELEMENT_OPORT_INFO& oport, bool te_test) const {
  HSSI_DEVICE_INFO::IPORT_SET inside;
  // Test atoms have their own connection table. A port missing from the chosen table yields an
  // empty set, which makes every destination count as outside.
  const HSSI_DEVICE_INFO::IPORT_SET* dsts =
      te_test ? m_device_info->find_te_test_oport_dst_iport_set(oport) : m_device_info->find_oport_dst_iport_set(oport);
  if (dsts != nullptr) m_device_data->add_rotated_iports(&inside, *dsts);
  return inside;
}

bool HSSI_DESIGN_BUILDER::create_hssi_to_pld_links(CDB_ATOM_NODE* atom) {
  const DEV_ELEMENT_ENUM element = hssi_translate_atom_element(atom);
  for (CDB_ATOM_OTERM* oterm : atom->get_oterms()) {
    const HINF_ELEMENT_OPORT_INFO record = oport_record(element, oterm);
    const bool unique = m_device_info->is_oport_unique_to_core(record);
    if (!m_device_info->is_oport_driven_by_core(element, record.port_type, record.index)) continue;
    const HSSI_DEVICE_INFO::IPORT_SET inside = inside_iports(record, atom->is_te_test());
    // One fan-out outside the dedicated transceiver connections is enough. If the table allows
    // inputs A and B and the output drives A, B and C, the scan stops at C and the output gets a
    // single link, however many outside loads it has. An output with no fan-out never leaves.
    bool leaves = false;
    for (CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE)) {
      if (inside.count(iport_record(hssi_translate_atom_element(iterm->get_atom()), iterm)) == 0) {
        leaves = true;
        break;
      }
    }
    if (!leaves) continue;
    if (unique) {
      // The device offers exactly one path: counted, not linked.
      m_device_info->set_hssi_to_pld_path_cnt(m_device_info->get_hssi_to_pld_path_cnt() + 1);
    } else if (m_use_common_hssi_to_pld_in) {
      // The common variant passes only the terminal; the other one also passes the port record.
      m_builder_if->create_hssi_to_core_link(oterm);
    } else {
      m_builder_if->create_hssi_to_pld_link(oterm, record);
    }
  }
  return true;
}

bool HSSI_DESIGN_BUILDER::create_pld_to_hssi_links(CDB_ATOM_NODE* atom) {
  const DEV_ELEMENT_ENUM element = hssi_translate_atom_element(atom);
  for (CDB_ATOM_ITERM* iterm : atom->get_iterms()) {
    const HINF_ELEMENT_IPORT_INFO record = iport_record(element, iterm);
    if (!m_device_info->is_iport_driven_by_core(element, record.port_type, record.index)) continue;
    CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE);
    bool external = false;
    if (source != nullptr) {
      HINF_ELEMENT_OPORT_INFO driver{};
      // If the builder already knows a link for this input, the driver it reports replaces the
      // netlist source, so the inside test is made against that port.
      if (!m_builder_if->has_pld_link(iterm, &driver)) driver = oport_record(hssi_translate_atom_element(source->get_atom()), source);
      // Coming from the core means that the device has no dedicated connection from the driver to
      // this input.
      external = inside_iports(driver, atom->is_te_test()).count(record) == 0;
    } else if (!iterm->is_connected()) {
      // An unconnected input needs no path from the core.
      external = false;
    } else if (iterm->is_logical_gnd()) {
      // A grounded input still takes a core path unless the device data lists the port as one
      // where ground can be ignored.
      external = !m_device_data->is_ignored_if_gnd_pld_iport(record);
    } else {
      // Connected, without a source and not ground: the value has to be supplied from the core.
      external = true;
    }
    // Uniqueness is judged on the shared port, and the link is created with it too, so inputs
    // mapped to one core port are treated alike.
    const HINF_ELEMENT_IPORT_INFO& shared = m_device_info->get_shared_pld_iport(record);
    const bool unique = m_device_info->is_iport_unique_from_core(shared);
    if (external) {
      if (unique) {
        m_device_info->set_pld_to_hssi_path_cnt(m_device_info->get_pld_to_hssi_path_cnt() + 1);
      } else {
        // source is null here when the input is external without a driver, as in the ground case
        // above, so the builder interface must accept that.
        m_builder_if->create_pld_to_hssi_link(source, iterm, shared);
      }
    } else if (unique && source != nullptr) {
      // The input could use a unique core path but is fed from inside, so the id of its netlist
      // source atom is recorded; the driver reported by has_pld_link plays no part here.
      m_device_info->get_unique_core_iport_source_atoms().insert(source->get_atom()->get_id());
    }
  }
  return true;
}
