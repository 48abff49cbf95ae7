#pragma once
// The periphery layer's hand-over of fixed routing-element paths to the router: paths between the
// transceivers and the core that the placer's design does not model as links. The stand-in
// keeps every path handed over (in order) until the flow empties the record before a placement
// round; the router takes them as given.

#include <vector>

class CDB_CHIP_DB_ENTRY;

namespace PCC {
// Each path is a list of routing-element global ids, source first.
void extract_simple_re_paths(const std::vector<std::vector<unsigned>>& paths, CDB_CHIP_DB_ENTRY* chip_db_entry);
}  // namespace PCC

const std::vector<std::vector<unsigned>>& pcc_extracted_re_paths();
void pcc_clear_extracted_re_paths();
