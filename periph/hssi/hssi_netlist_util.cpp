/*
 * Groups a netlist's atoms into typed clusters by following the device data's connection rules,
 * and can write the result out as JSON. A rule that matches a real driver-to-input connection
 * joins its two atoms, which starts, extends, nests or merges clusters. Two indexes must stay in
 * step throughout: the clusters by type, through which they are freed, and the clusters recorded
 * for each atom, from which searches start. The factory builds the clusters right after
 * construction; lookups before that find nothing.
 */
#include "periph/hssi/hssi_netlist_util.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/base/fio.h"
#include "host/base/ztl_bool_vector.h"
#include "host/device/dev_device.h"
#include "host/device/hinf_device_data.h"
#include "host/netlist/cdb.h"
#include "periph/hssi/hssi_common.h"

#define HSSI_SOURCE "periph/hssi/hssi_netlist_util"

namespace {

// Element numbers outside the enumeration are never rule elements.
bool valid_element(int element) { return element >= 0 && element < DEV_ELEMENT_MAX; }

HSSI_NETLIST_UTIL_FACTORY s_factory;

// Writes a JSON list of numbers: "[ 1, 2 ]", or "[ ]" when empty.
void write_list(std::FILE* f, const std::vector<int>& values) {
  std::fputs("[", f);
  for (std::size_t i = 0; i < values.size(); ++i) std::fprintf(f, "%s %d", i == 0 ? "" : ",", values[i]);
  std::fputs(" ]", f);
}

}  // namespace

std::string hssi_json_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Without the cast, a byte from 0x80 up would be negative where char is signed and would be
    // escaped as a control character; with it, the bytes of UTF-8 text pass through unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

HSSI_NETLIST_UTIL::HSSI_NETLIST_UTIL(DEV_FAMILY_ENUM base_family, DEV_FAMILY_ENUM user_family)
    : m_device_data(hinf_device_data_create(base_family, user_family)) {}

// Each cluster stands in one type list, so walking the lists frees it once; join takes a merged
// cluster out of its list to keep this true.
HSSI_NETLIST_UTIL::~HSSI_NETLIST_UTIL() {
  for (std::vector<CUT_HSSI_CLUSTER*>& clusters : m_clusters_by_type) {
    for (CUT_HSSI_CLUSTER* cluster : clusters) delete cluster;
    clusters.clear();
  }
  hinf_device_data_destroy(m_device_data);
}

// A type without clusters gives null rather than an empty list, so callers must test the pointer.
// It points into this object and is not the caller's to free.
const std::vector<CUT_HSSI_CLUSTER*>* HSSI_NETLIST_UTIL::get_clusters(HINF_CLUSTER_TYPE_ENUM type) const {
  HSSI_ASSERT(type >= 0 && type < HINF_CLUSTER_TYPE_MAX);
  const std::vector<CUT_HSSI_CLUSTER*>& clusters = m_clusters_by_type[type];
  return clusters.empty() ? nullptr : &clusters;
}

CUT_HSSI_CLUSTER* HSSI_NETLIST_UTIL::find_ancestor_cluster(HINF_CLUSTER_TYPE_ENUM type, const CDB_ATOM_NODE* atom) const {
  if (atom == nullptr) return nullptr;
  return find_cluster(atom, type);
}

// Starts from the clusters recorded directly for the atom and climbs from each towards the wanted
// type. The first hit in recording order is returned; an atom with no record gives null. The atom
// itself must not be null.
CUT_HSSI_CLUSTER* HSSI_NETLIST_UTIL::find_cluster(const CDB_ATOM_NODE* atom, HINF_CLUSTER_TYPE_ENUM type) const {
  const std::vector<CUT_HSSI_CLUSTER*>* recorded = m_atom_clusters.find(atom->get_id());
  if (recorded == nullptr) return nullptr;
  for (CUT_HSSI_CLUSTER* cluster : *recorded) {
    if (CUT_HSSI_CLUSTER* found = cluster->find_ancestor(type)) return found;
  }
  return nullptr;
}

void HSSI_NETLIST_UTIL::build_clusters(CDB_ATOM_NETLIST* netlist) {
  // The netlist clustering rules run before the cluster rules, so a later rule that names a parent
  // type can pick up clusters already formed.
  const std::vector<HINF_CLUSTER_INFO>* lists[] = {&m_device_data->get_netlist_clustering_infos(), &m_device_data->get_cluster_infos()};
  // 1. The elements that any rule names.
  ZTL_BOOL_VECTOR rule_elements(DEV_ELEMENT_MAX);
  for (const auto* list : lists) {
    for (const HINF_CLUSTER_INFO& info : *list) {
      for (const HINF_CLUSTER_CONNECTION& k : info.connections) {
        if (valid_element(k.src_element)) rule_elements.set(static_cast<uint32_t>(k.src_element));
        if (valid_element(k.dst_element)) rule_elements.set(static_cast<uint32_t>(k.dst_element));
      }
    }
  }
  // 2. Their atoms by element, in netlist order.
  HSSI_HASH_LITE_VECTOR_MAP<CDB_ATOM_NODE*> atoms_by_element;
  if (netlist != nullptr) {
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
      const int element = atom->get_default_dev_element();
      if (valid_element(element) && rule_elements.test(static_cast<uint32_t>(element))) {
        atoms_by_element.get_or_create(static_cast<uint32_t>(element)).push_back(atom);
      }
    }
  }
  // 3. Every connection of both lists joins each destination atom with the atom driving it.
  for (const auto* list : lists) {
    for (const HINF_CLUSTER_INFO& info : *list) {
      for (const HINF_CLUSTER_CONNECTION& k : info.connections) {
        if (!valid_element(k.dst_element)) continue;
        const std::vector<CDB_ATOM_NODE*>* dsts = atoms_by_element.find(static_cast<uint32_t>(k.dst_element));
        if (dsts == nullptr) continue;
        for (CDB_ATOM_NODE* dst : *dsts) {
          // The match runs from the destination back to its driver, through input 0 of the rule's
          // port type. The pair is joined only if the driver's output is used as the rule's port
          // and its atom is the rule's source element.
          const CDB_ATOM_ITERM* iterm = dst->get_input_term_by_type(k.dst_iport, 0);
          if (iterm == nullptr) continue;
          const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE);
          if (source == nullptr || !source->is_used_as(k.src_oport)) continue;
          if (source->get_atom()->get_default_dev_element() == k.src_element) join(source->get_atom(), dst, info.type, k);
        }
      }
    }
  }
}

// There are four outcomes. Two atoms in different clusters of this type merge them, and two in the
// same one change nothing; if one atom is clustered, it pulls the other in; if neither is, a new
// cluster starts. On a merge the source's cluster survives and the destination's is deleted.
void HSSI_NETLIST_UTIL::join(CDB_ATOM_NODE* src, CDB_ATOM_NODE* dst, HINF_CLUSTER_TYPE_ENUM type, const HINF_CLUSTER_CONNECTION& connection) {
  CUT_HSSI_CLUSTER* cs = find_cluster(src, type);
  CUT_HSSI_CLUSTER* cd = find_cluster(dst, type);
  if (cs != nullptr && cd != nullptr) {
    if (cs == cd) return;
    // Merge the destination's cluster into the source's.
    for (CDB_ATOM_NODE* atom : cd->get_atoms()) {
      std::vector<CUT_HSSI_CLUSTER*>& recorded = m_atom_clusters.get_or_create(atom->get_id());
      for (CUT_HSSI_CLUSTER*& c : recorded) {
        // Records are redirected before cd is deleted, so that its atoms keep no pointer to it.
        if (c == cd) c = cs;
      }
      // The atom may already have been recorded with the surviving cluster.
      for (std::size_t i = 0; i < recorded.size(); ++i) {
        for (std::size_t j = i + 1; j < recorded.size();) {
          if (recorded[j] == recorded[i]) {
            // An atom recorded as [cs, cd] has become [cs, cs] and is cut to [cs] here. After the
            // erase j stays, because the next entry has moved into its place.
            recorded.erase(recorded.begin() + static_cast<std::ptrdiff_t>(j));
          } else {
            ++j;
          }
        }
      }
    }
    cs->adopt(cd);
    const int dst_cluster_type = cd->get_type();
    HSSI_ASSERT(dst_cluster_type >= 0 && dst_cluster_type < HINF_CLUSTER_TYPE_MAX);
    std::vector<CUT_HSSI_CLUSTER*>& same_type = m_clusters_by_type[dst_cluster_type];
    // Must precede the delete: a pointer left in the list would be freed again by the destructor.
    std::erase(same_type, cd);
    delete cd;
  } else if (cs != nullptr) {
    attach(cs, dst, connection.dst_parent_type);
  } else if (cd != nullptr) {
    attach(cd, src, connection.src_parent_type);
  } else {
    HSSI_ASSERT(type >= 0 && type < HINF_CLUSTER_TYPE_MAX);
    auto* cluster = hssi_new<CUT_HSSI_CLUSTER>(HSSI_SOURCE, type);
    attach(cluster, src, connection.src_parent_type);
    attach(cluster, dst, connection.dst_parent_type);
    m_clusters_by_type[type].push_back(cluster);
  }
}

// Adds to parent either a cluster that already holds the atom or the atom itself. A named sub_type
// picks the cluster of that type; without one, the top reached from the atom's recorded clusters
// is taken. If nothing is found, the atom goes in directly.
void HSSI_NETLIST_UTIL::attach(CUT_HSSI_CLUSTER* parent, CDB_ATOM_NODE* atom, HINF_CLUSTER_TYPE_ENUM sub_type) {
  CUT_HSSI_CLUSTER* child = nullptr;
  if (sub_type != HINF_CLUSTER_TYPE_NONE) {
    child = find_cluster(atom, sub_type);
  } else if (const std::vector<CUT_HSSI_CLUSTER*>* recorded = m_atom_clusters.find(atom->get_id())) {
    for (CUT_HSSI_CLUSTER* c : *recorded) {
      if ((child = c->find_top()) != nullptr) break;
    }
  }
  if (child != nullptr) {
    // An atom already in this cluster's tree is not attached again (no cluster is its own parent).
    if (child == parent) return;
    child->add_parent(parent);
    parent->add_child(child);
    return;
  }
  std::vector<CUT_HSSI_CLUSTER*>& recorded = m_atom_clusters.get_or_create(atom->get_id());
  if (std::find(recorded.begin(), recorded.end(), parent) == recorded.end()) recorded.push_back(parent);
  parent->add_child(atom);
}

void HSSI_NETLIST_UTIL::dump(const char* tag) const {
  std::string base = "hssi_clusters";
  // Tag "a" gives hssi_clusters_a.txt; a null or empty tag gives hssi_clusters.txt.
  if (tag != nullptr && tag[0] != '\0') base += std::string("_") + tag;
  // Built in memory, then written into the database directory, never through a link there.
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&buffer, &size);
  if (f == nullptr) return;

  // Number the clusters in type order, each type's in creation order.
  std::vector<const CUT_HSSI_CLUSTER*> numbered;
  auto number_of = [&](const CUT_HSSI_CLUSTER* c) {
    // A cluster's number is its position in numbered, which is also the id written for it, so
    // parents and children refer to other entries by id; -1 stands for a cluster outside the list.
    for (std::size_t i = 0; i < numbered.size(); ++i) {
      if (numbered[i] == c) return static_cast<int>(i);
    }
    return -1;
  };
  for (const std::vector<CUT_HSSI_CLUSTER*>& clusters : m_clusters_by_type) numbered.insert(numbered.end(), clusters.begin(), clusters.end());

  // Every atom of every cluster, the first time it is met.
  std::vector<const CDB_ATOM_NODE*> atoms;
  std::vector<CDB_ATOM_ID> seen;
  for (const CUT_HSSI_CLUSTER* c : numbered) {
    for (const CDB_ATOM_NODE* a : c->get_atoms()) {
      if (std::find(seen.begin(), seen.end(), a->get_id()) != seen.end()) continue;
      seen.push_back(a->get_id());
      atoms.push_back(a);
    }
  }

  std::fputs("{\n\t\"atoms\" : [\n", f);
  if (atoms.empty()) std::fputs("\n", f);
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const CDB_ATOM_NODE* a = atoms[i];
    std::fprintf(f, "\t\t{\n\t\t\t\"id\" : %u,\n\t\t\t\"type\" : \"%s\",\n\t\t\t\"name\" : \"%s\"\n\t\t}%s\n", a->get_id(),
                 hssi_json_escape(dstr_get_debug_string(a->get_default_dev_element())).c_str(),
                 hssi_json_escape(a->get_string_hpath()).c_str(), i + 1 < atoms.size() ? "," : "");
  }
  std::fputs("\t],\n\t\"clusters\" : [\n", f);
  if (numbered.empty()) std::fputs("\n", f);
  for (std::size_t i = 0; i < numbered.size(); ++i) {
    const CUT_HSSI_CLUSTER* c = numbered[i];
    std::vector<int> parents, children, atom_ids;
    for (const CUT_HSSI_CLUSTER* p : c->get_parents()) parents.push_back(number_of(p));
    for (const CUT_HSSI_CLUSTER* ch : c->get_children()) children.push_back(number_of(ch));
    for (const CDB_ATOM_NODE* a : c->get_atoms()) atom_ids.push_back(static_cast<int>(a->get_id()));
    std::fprintf(f, "\t\t{\n\t\t\t\"id\" : %zu,\n\t\t\t\"type\" : \"%s\",\n\t\t\t\"parents\" : ", i,
                 hssi_json_escape(hinf_get_debug_string(c->get_type())).c_str());
    write_list(f, parents);
    std::fputs(",\n\t\t\t\"children\" : ", f);
    write_list(f, children);
    std::fputs(",\n\t\t\t\"atoms\" : ", f);
    write_list(f, atom_ids);
    std::fprintf(f, "\n\t\t}%s\n", i + 1 < numbered.size() ? "," : "");
  }
  std::fputs("\t]\n}\n", f);
  // The stream is closed first because buffer and size are final only after a flush or close. The
  // text is then copied out before the memory, which is the caller's to free, is released.
  std::fclose(f);
  const std::string text(buffer, size);
  std::free(buffer);
  fio_write_debug_file(base + ".txt", text);
}

// The clusters are complete when this returns, and a null netlist gives a utility with none. The
// caller hands the result back through destroy.
CUT_HSSI_NETLIST_UTIL* HSSI_NETLIST_UTIL_FACTORY::create(CDB_ATOM_NETLIST* netlist, DEV_FAMILY_ENUM base_family, DEV_FAMILY_ENUM user_family) {
  auto* util = hssi_new<HSSI_NETLIST_UTIL>(HSSI_SOURCE, base_family, user_family);
  util->build_clusters(netlist);
  return util;
}

void HSSI_NETLIST_UTIL_FACTORY::destroy(CUT_HSSI_NETLIST_UTIL* util) { delete util; }

void hssi_install_netlist_util_factory() { CUT_HSSI_NETLIST_UTIL::set_factory(&s_factory); }
