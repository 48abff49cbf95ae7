// The netlist clustering utility: groups the atoms of an atom netlist into a forest of clusters by
// the transceiver device data's clustering rules, for the host's transceiver rule classes, which
// make it through the host's creation hook once the factory is installed.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "host/base/ztl_hash_set_lite.h"
#include "host/base/ztl_mem_pool.h"
#include "host/netlist/cut_hssi_netlist_util.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class HINF_DEVICE_DATA;
struct HINF_CLUSTER_CONNECTION;

// A hash table from unsigned 32-bit keys to vectors, with the light hash set's growth: it starts
// with the prime at or above 60 buckets and grows by about a half when it holds more entries than
// four fifths of its buckets; nodes come from a block pool and go all at once.
template <class T>
class HSSI_HASH_LITE_VECTOR_MAP {
 public:
  HSSI_HASH_LITE_VECTOR_MAP() : m_bucket_count(ztl_hash_lite_get_next_prime(60)), m_buckets(m_bucket_count, nullptr) {}
  ~HSSI_HASH_LITE_VECTOR_MAP() {
    for (NODE* head : m_buckets) {
      for (NODE* n = head; n != nullptr;) {
        NODE* next = n->next;
        n->~NODE();
        n = next;
      }
    }
    m_pool.release();
  }
  HSSI_HASH_LITE_VECTOR_MAP(const HSSI_HASH_LITE_VECTOR_MAP&) = delete;
  HSSI_HASH_LITE_VECTOR_MAP& operator=(const HSSI_HASH_LITE_VECTOR_MAP&) = delete;

  // The vector of a key, or null.
  std::vector<T>* find(uint32_t key) const {
    for (NODE* n = m_buckets[key % m_bucket_count]; n != nullptr; n = n->next) {
      if (n->key == key) return &n->values;
    }
    return nullptr;
  }
  // The vector of a key, made empty when absent.
  std::vector<T>& get_or_create(uint32_t key) {
    if (std::vector<T>* found = find(key)) return *found;
    NODE* node = ::new (m_pool.allocate(sizeof(NODE))) NODE{key, {}, nullptr};
    NODE*& head = m_buckets[key % m_bucket_count];
    node->next = head;
    head = node;
    if (++m_count > static_cast<uint32_t>(uint64_t{m_bucket_count} * 4 / 5)) grow();
    return node->values;
  }
  uint32_t size() const { return m_count; }
  uint32_t bucket_count() const { return m_bucket_count; }

 private:
  struct NODE {
    uint32_t key;
    std::vector<T> values;
    NODE* next;
  };
  void grow() {
    const uint32_t count = ztl_hash_lite_50_percent_increase_size(m_bucket_count);
    std::vector<NODE*> fresh(count, nullptr);
    for (NODE* head : m_buckets) {
      for (NODE* n = head; n != nullptr;) {
        NODE* next = n->next;
        n->next = fresh[n->key % count];
        fresh[n->key % count] = n;
        n = next;
      }
    }
    m_buckets.swap(fresh);
    m_bucket_count = count;
  }

  uint32_t m_bucket_count;
  uint32_t m_count = 0;
  std::vector<NODE*> m_buckets;
  ZTL_MEM_POOL m_pool;
};

class HSSI_NETLIST_UTIL : public CUT_HSSI_NETLIST_UTIL {
 public:
  // Makes its own copy of the device data of the families.
  HSSI_NETLIST_UTIL(DEV_FAMILY_ENUM base_family, DEV_FAMILY_ENUM user_family);
  ~HSSI_NETLIST_UTIL() override;
  HSSI_NETLIST_UTIL(const HSSI_NETLIST_UTIL&) = delete;
  HSSI_NETLIST_UTIL& operator=(const HSSI_NETLIST_UTIL&) = delete;

  // Internal error for a type outside 0 to 14.
  const std::vector<CUT_HSSI_CLUSTER*>* get_clusters(HINF_CLUSTER_TYPE_ENUM type) const override;
  CUT_HSSI_CLUSTER* find_ancestor_cluster(HINF_CLUSTER_TYPE_ENUM type, const CDB_ATOM_NODE* atom) const override;
  // Writes "hssi_clusters[_TAG].txt" in the database directory as JSON; nothing when the file
  // cannot be opened.
  void dump(const char* tag) const override;

  // Groups the netlist's atoms; called once, right after construction.
  void build_clusters(CDB_ATOM_NETLIST* netlist);

 private:
  void join(CDB_ATOM_NODE* src, CDB_ATOM_NODE* dst, HINF_CLUSTER_TYPE_ENUM type, const HINF_CLUSTER_CONNECTION& connection);
  CUT_HSSI_CLUSTER* find_cluster(const CDB_ATOM_NODE* atom, HINF_CLUSTER_TYPE_ENUM type) const;
  void attach(CUT_HSSI_CLUSTER* parent, CDB_ATOM_NODE* atom, HINF_CLUSTER_TYPE_ENUM sub_type);

  HINF_DEVICE_DATA* m_device_data;
  HSSI_HASH_LITE_VECTOR_MAP<CUT_HSSI_CLUSTER*> m_atom_clusters;
  std::vector<CUT_HSSI_CLUSTER*> m_clusters_by_type[HINF_CLUSTER_TYPE_MAX];
};

class HSSI_NETLIST_UTIL_FACTORY : public CUT_HSSI_NETLIST_UTIL_FACTORY {
 public:
  // A new utility, clustered for the netlist.
  CUT_HSSI_NETLIST_UTIL* create(CDB_ATOM_NETLIST* netlist, DEV_FAMILY_ENUM base_family, DEV_FAMILY_ENUM user_family) override;
  // Deletes the utility; null is ignored.
  void destroy(CUT_HSSI_NETLIST_UTIL* util) override;
};

// Installs the plug-in's factory in the host's creation hook, for the rest of the process.
void hssi_install_netlist_util_factory();

// The text as the contents of a JSON string: quotes, backslashes and control characters escaped.
std::string hssi_json_escape(const std::string& text);
