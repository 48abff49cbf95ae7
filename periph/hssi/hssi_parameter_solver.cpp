/*
 * Keeps one process-wide solver tied to the flow's current atom netlist and runs the post-fit
 * solve on it. Fetching the solver builds it, or rebuilds its utilities in place when the netlist
 * has changed, so the solver's address survives but its PMA rules do not. The solve works on the
 * netlist stored at that time, so fetch the solver again after a netlist change.
 */
#include "periph/hssi/hssi_parameter_solver.h"

#include "host/base/cfg.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cut_atom_dumper.h"
#include "host/netlist/cut_hssi_netlist_util.h"
#include "host/netlist/cut_rw_hssi_pma_util.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/lampas.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_parameter_solver"

HSSI_PARAMETER_SOLVER* HSSI_PARAMETER_SOLVER::s_solver = nullptr;

namespace {

// Answers the solver's questions with the user's transceiver settings of the atom.
class HSSI_ZSF_GETTER : public LAMPAS::ZSF_GETTER {
 public:
  explicit HSSI_ZSF_GETTER(const CUT_RW_HSSI_PMA_UTIL* pma_util) : m_pma_util(pma_util) {}
  HDB_OPTION* get(CDB_ATOM_NODE* atom, ACF_VARIABLE_TYPE_ENUM setting) override {
    return m_pma_util->get_xcvr_zsf_assignment(atom, setting);
  }

 private:
  const CUT_RW_HSSI_PMA_UTIL* m_pma_util;
};

// A null netlist gets serial 0, so the check in get_solver needs no null case.
uint64_t serial_of(const CDB_ATOM_NETLIST* netlist) { return netlist != nullptr ? netlist->get_serial() : 0; }

}  // namespace

HSSI_PARAMETER_SOLVER* HSSI_PARAMETER_SOLVER::get_solver() {
  if (s_solver == nullptr) {
    s_solver = hssi_new<HSSI_PARAMETER_SOLVER>(HSSI_SOURCE);
    HSSI_ASSERT(s_solver != NULL);
    s_solver->init();
  } else {
    const CDB_ATOM_NETLIST* current = PFLOW_ENV::get()->netlist();
    // With serial 7 stored, a netlist of serial 8 at the same address passes the first test but
    // still forces the rebuild.
    if (s_solver->m_netlist != current || s_solver->m_netlist_serial != serial_of(current)) {
      s_solver->release();
      s_solver->init();
    }
  }
  return s_solver;
}

void HSSI_PARAMETER_SOLVER::destroy_solver() {
  if (s_solver == nullptr) return;
  hssi_delete(s_solver);
}

HSSI_PARAMETER_SOLVER::~HSSI_PARAMETER_SOLVER() { release(); }

void HSSI_PARAMETER_SOLVER::init() {
  PFLOW_ENV* env = PFLOW_ENV::get();
  CDB_ATOM_NETLIST* netlist = env->netlist();
  m_netlist_util = CUT_HSSI_NETLIST_UTIL::create(netlist, env->cmp()->get_base_family(), env->user_family());
  // The rules take the clustering utility as a constructor argument, so it has to exist first.
  m_pma_util = hssi_new<CUT_RW_HSSI_PMA_UTIL>(HSSI_SOURCE, m_netlist_util);
  m_netlist = netlist;
  m_netlist_serial = serial_of(netlist);
}

void HSSI_PARAMETER_SOLVER::release() {
  // Reverse order of init: the rules go before the utility they were constructed with.
  if (m_pma_util != nullptr) hssi_delete(m_pma_util);
  CUT_HSSI_NETLIST_UTIL::destroy(m_netlist_util);
  m_netlist_util = nullptr;
  m_netlist = nullptr;
  m_netlist_serial = 0;
}

bool HSSI_PARAMETER_SOLVER::solve_post_fit_atom_parameters() {
  bool result = true;
  if (!cfg_is_on("hssi_disable_atom_solver", false)) {
    m_pma_util->pre_solver_parameter_propagation(m_netlist);
    HSSI_ZSF_GETTER getter(m_pma_util);
    result = LAMPAS::solve_logical_netlist(m_netlist, "FITTER_ATOM_SOLVER", &getter);
  }
  // Sits outside the solve branch, so the dump is also made when solving is off or has failed.
  if (cfg_is_on("hssi_dump_fitter_atom_solver_netlist", false)) {
    hssi_debug_printf("Dumping post_fitter_atom_solver.netlist");
    CUT_ATOM_DUMPER(PFLOW_ENV::get()->chip_db_entry()).dump_current_atom_netlist("post_fitter_atom_solver.netlist", true);
  }
  return result;
}
