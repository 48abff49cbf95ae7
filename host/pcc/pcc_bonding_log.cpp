#include "host/pcc/pcc_bonding_log.h"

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

}  // namespace

void pcc_record_bonded_group(PCC_BONDED_GROUP group) { groups().push_back(std::move(group)); }
const std::vector<PCC_BONDED_GROUP>& pcc_bonded_groups() { return groups(); }
void pcc_clear_bonded_groups() { groups().clear(); }

void pcc_record_dummy_channel(PCC_DUMMY_CHANNEL channel) { dummies().push_back(std::move(channel)); }
const std::vector<PCC_DUMMY_CHANNEL>& pcc_dummy_channels() { return dummies(); }
void pcc_clear_dummy_channels() { dummies().clear(); }
