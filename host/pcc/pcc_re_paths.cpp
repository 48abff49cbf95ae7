/*
 * Appends every batch of routing-element paths to one process-wide list, so batches pile up in
 * hand-over order until the clear call empties it.
 */
#include "host/pcc/pcc_re_paths.h"

namespace {

std::vector<std::vector<unsigned>>& store() {
  static std::vector<std::vector<unsigned>> paths;
  return paths;
}

}  // namespace

void PCC::extract_simple_re_paths(const std::vector<std::vector<unsigned>>& paths, CDB_CHIP_DB_ENTRY* /*chip_db_entry*/) {
  store().insert(store().end(), paths.begin(), paths.end());
}

const std::vector<std::vector<unsigned>>& pcc_extracted_re_paths() { return store(); }
void pcc_clear_extracted_re_paths() { store().clear(); }
