/*
 * Answers solver calls from a table and logs each one, all in one process-wide state that the
 * setters fill beforehand and reset empties. A call puts each queried setting to the getter for
 * each atom, then looks up the solver's name.
 */
#include "host/periph/lampas.h"

#include <map>

#include "host/assign/hdb.h"

namespace {

struct STATE {
  std::map<std::string, bool> answers;
  std::vector<ACF_VARIABLE_TYPE_ENUM> queries;
  std::vector<LAMPAS::CALL> calls;
};

STATE& state() {
  static STATE s;
  return s;
}

}  // namespace

namespace LAMPAS {

bool solve_logical_netlist(CDB_ATOM_NETLIST* netlist, const std::string& solver_name, ZSF_GETTER* getter) {
  STATE& s = state();
  CALL call{netlist, solver_name, {}};
  if (netlist != nullptr && getter != nullptr) {
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
      for (ACF_VARIABLE_TYPE_ENUM setting : s.queries) {
        const HDB_OPTION* option = getter->get(atom, setting);
        // Atom 7, setting 12 and value ON give "7:12=ON".
        call.answers.push_back(std::to_string(atom->get_id()) + ":" + std::to_string(setting) + "=" +
                               (option != nullptr ? option->get_value_str() : std::string("-")));
      }
    }
  }
  // Logged even when a null netlist or getter meant that no question was asked.
  s.calls.push_back(std::move(call));
  const auto it = s.answers.find(solver_name);
  return it == s.answers.end() || it->second;
}

void set_answer(const std::string& solver_name, bool result) { state().answers[solver_name] = result; }
void set_queries(const std::vector<ACF_VARIABLE_TYPE_ENUM>& settings) { state().queries = settings; }
const std::vector<CALL>& calls() { return state().calls; }
void reset() { state() = STATE(); }

}  // namespace LAMPAS
