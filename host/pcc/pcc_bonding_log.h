#pragma once
// The fitter's record of the bonded channel groups that a periphery module fixed up after
// placement (each group's master and its bonding chain in placement order) and of the dummy
// channels it added, for the placement report, and of the atoms it copied, so that a text for the
// user names a copy by the atom the user wrote. The flow empties the group record before each
// placement round and the dummy-channel and copy records once per compilation.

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
void pcc_clear_dummy_channels();  // also forgets the copies

// A copy that PCC_MODULE::duplicate_atoms made: the copy's name, the original's, and the name of
// the first copy of the same call (which a dummy-channel record names as its instance).
void pcc_record_atom_copy(const std::string& copy, const std::string& original, const std::string& first_copy);

// The name of an atom as a text for the user gives it: the name itself, or, for a copy the module
// made, the original's name with what the copy is ("a|ch0|cgb (its copy in the dummy channel added
// to the channel of a|pll0|cgb)"), since the user never wrote the copy's generated name.
std::string pcc_user_atom_name(const std::string& name);
