/*
 * Holds the bonding records in function-local statics, built on first use and shared by the whole
 * process. The getters return references to the live vectors, so a later record or clear can
 * invalidate iterators a caller still holds.
 */
#include "host/pcc/pcc_bonding_log.h"

#include <unordered_map>
#include <utility>

namespace {

std::vector<PCC_BONDED_GROUP>& groups() {
  static std::vector<PCC_BONDED_GROUP> records;
  return records;
}

std::vector<PCC_DUMMY_CHANNEL>& dummies() {
  static std::vector<PCC_DUMMY_CHANNEL> records;
  return records;
}

struct COPY {
  std::string original;
  std::string first_copy;
};

std::unordered_map<std::string, COPY>& copies() {
  static std::unordered_map<std::string, COPY> records;
  return records;
}

}  // namespace

void pcc_record_bonded_group(PCC_BONDED_GROUP group) { groups().push_back(std::move(group)); }
const std::vector<PCC_BONDED_GROUP>& pcc_bonded_groups() { return groups(); }
void pcc_clear_bonded_groups() { groups().clear(); }

void pcc_record_dummy_channel(PCC_DUMMY_CHANNEL channel) { dummies().push_back(std::move(channel)); }
const std::vector<PCC_DUMMY_CHANNEL>& pcc_dummy_channels() { return dummies(); }
void pcc_clear_dummy_channels() {
  dummies().clear();
  copies().clear();
}

// Recording the same copy name again overwrites its earlier entry.
void pcc_record_atom_copy(const std::string& copy, const std::string& original, const std::string& first_copy) {
  copies()[copy] = COPY{original, first_copy};
}

std::string pcc_user_atom_name(const std::string& name) {
  const auto it = copies().find(name);
  if (it == copies().end()) return name;
  // The match goes through the call's first copy, not `name`: if one call copied x to x1 and y to
  // y1, y1 finds the channel whose instance is x1.
  for (const PCC_DUMMY_CHANNEL& d : dummies()) {
    if (d.instance == it->second.first_copy) return it->second.original + " (its copy in the dummy channel added to the channel of " + d.master + ")";
  }
  return it->second.original + " (a copy of it that the placement module added)";
}
