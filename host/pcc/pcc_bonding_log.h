#pragma once
// The fitter's record of the bonded channel groups that a periphery module fixed up after
// placement (each group's master and its bonding chain in placement order) and of the dummy
// channels it added, for the placement report. The flow empties the group record before each
// placement round and the dummy-channel record once per compilation.

#include <string>
#include <vector>

struct PCC_BONDED_GROUP {
  std::string master;              // the master's hierarchical name
  std::vector<std::string> chain;  // the chained atoms from one end of the chain to the other
};

struct PCC_DUMMY_CHANNEL {
  std::string instance;  // the copy's first atom
  std::string master;    // the master clock block whose channel it fills
};

void pcc_record_bonded_group(PCC_BONDED_GROUP group);
const std::vector<PCC_BONDED_GROUP>& pcc_bonded_groups();
void pcc_clear_bonded_groups();

void pcc_record_dummy_channel(PCC_DUMMY_CHANNEL channel);
const std::vector<PCC_DUMMY_CHANNEL>& pcc_dummy_channels();
void pcc_clear_dummy_channels();
