#pragma once
// The logical-netlist solver. The stand-in does not solve: it answers from a table that the test
// or flow fills (per solver name; true when the table names nothing), and for every atom of the
// netlist it asks the caller's settings getter about each setting in its query list, recording
// what it was asked and what the getter answered, so that the hand-over can be checked.

#include <string>
#include <vector>

#include "host/assign/acf_variable_type.h"
#include "host/netlist/cdb.h"

class HDB_OPTION;

namespace LAMPAS {

// The caller's view of the user's settings for an atom.
class ZSF_GETTER {
 public:
  virtual ~ZSF_GETTER() = default;
  virtual HDB_OPTION* get(CDB_ATOM_NODE* atom, ACF_VARIABLE_TYPE_ENUM setting) = 0;
};

// Answers from the table (see above) after asking the getter.
bool solve_logical_netlist(CDB_ATOM_NETLIST* netlist, const std::string& solver_name, ZSF_GETTER* getter);

// One call: the netlist, the solver's name, and per question "atom id:setting=value" (the value
// "-" when the getter answered null).
struct CALL {
  const CDB_ATOM_NETLIST* netlist;
  std::string solver_name;
  std::vector<std::string> answers;
};

// The stand-in's table and log, for the flow and tests.
void set_answer(const std::string& solver_name, bool result);
void set_queries(const std::vector<ACF_VARIABLE_TYPE_ENUM>& settings);
const std::vector<CALL>& calls();
// Empties the table, the query list and the log.
void reset();

}  // namespace LAMPAS
