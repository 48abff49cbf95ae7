/*
 * Flattens cluster descriptions into CSV text, one row per connection with the cluster's type and
 * name repeated, and can write that text as a debug file. A cluster without connections leaves no
 * row.
 */
#include "host/pcc/pcc_cluster_info.h"

#include <filesystem>

#include "host/base/fio.h"

namespace {

std::string index_text(uint16_t index) { return index == PCC_ANY_INDEX ? std::string("*") : std::to_string(index); }

}  // namespace

std::string PCC_CLUSTER_INFO::to_csv(const std::vector<PCC_CLUSTER_INFO>& infos) {
  std::string text = "cluster_type,name,src_type,oport,oindex,dst_type,iport,iindex,required\n";
  for (const PCC_CLUSTER_INFO& info : infos) {
    // A type that tests false is written as LINK, so the first column is not left blank for it.
    const std::string type = info.m_type ? info.m_type.text() : std::string("LINK");
    for (const PCC_CLUSTERING_CONNECTION& c : info.m_connections) {
      text += type + "," + info.m_name + "," + c.src_type.text() + "," + std::to_string(c.oport) + "," + index_text(c.oindex) + "," +
              c.dst_type.text() + "," + std::to_string(c.iport) + "," + index_text(c.iindex) + "," + (c.required ? "1" : "0") + "\n";
    }
  }
  return text;
}

bool PCC_CLUSTER_INFO::dump_csv(const std::vector<PCC_CLUSTER_INFO>& infos, const std::string& path) {
  // A debug dump: into the database directory under the path's base name.
  return fio_write_debug_file(std::filesystem::path(path).filename().string(), to_csv(infos));
}
