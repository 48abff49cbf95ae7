// The post-fit parameter solver: the process-wide instance and when it is rebuilt, the hand-over to
// the PMA rules and the logical-netlist solver, and the options.
#include "periph/hssi/hssi_parameter_solver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/base/cfg.h"
#include "host/base/fio.h"
#include "host/base/mem.h"
#include "host/netlist/cut_rw_hssi_pma_util.h"
#include "host/netlist/wys_info.h"
#include "host/periph/lampas.h"
#include "tests/hssi/hssi_rw_design_fixture.h"

class HssiParameterSolverTest : public HssiRwDesignTest {
 protected:
  void SetUp() override {
    HssiRwDesignTest::SetUp();
    LAMPAS::reset();
    CUT_RW_HSSI_PMA_UTIL::clear_propagation_log();
  }
  void TearDown() override {
    HSSI_PARAMETER_SOLVER::destroy_solver();
    PFLOW_ENV::get()->set_netlist(nullptr);
    HssiRwDesignTest::TearDown();
  }
  static const char* design_text() {
    return "design t -part RW-S1\nrefclk ref0\ntxpll pll0 ref0\nduplex ch0 ref0 pll0\nassign ch0|rx_buf XCVR_RECONFIG_GROUP g\n";
  }
};

// Solving: the PMA rules propagate first, then the solver gets the netlist, the solver name and a
// getter that answers with the user's settings; its answer is passed on.
TEST_F(HssiParameterSolverTest, SolvesThroughThePmaRulesAndTheSolver) {
  read_text(design_text());
  LAMPAS::set_queries({ACF_XCVR_RECONFIG_GROUP});
  LAMPAS::set_answer("FITTER_ATOM_SOLVER", false);
  HSSI_PARAMETER_SOLVER* solver = HSSI_PARAMETER_SOLVER::get_solver();
  EXPECT_FALSE(solver->solve_post_fit_atom_parameters());
  EXPECT_EQ(CUT_RW_HSSI_PMA_UTIL::propagation_log(), (std::vector<const CDB_ATOM_NETLIST*>{design.netlist.get()}));
  ASSERT_EQ(LAMPAS::calls().size(), 1u);
  const LAMPAS::CALL& call = LAMPAS::calls().front();
  EXPECT_EQ(call.netlist, design.netlist.get());
  EXPECT_EQ(call.solver_name, "FITTER_ATOM_SOLVER");
  const std::string rx_buf_answer = std::to_string(atom("ch0|rx_buf")->get_id()) + ":1004=g";
  const std::string pad_answer = std::to_string(atom("ch0|rx_pad")->get_id()) + ":1004=-";
  EXPECT_NE(std::find(call.answers.begin(), call.answers.end(), rx_buf_answer), call.answers.end());
  EXPECT_NE(std::find(call.answers.begin(), call.answers.end(), pad_answer), call.answers.end());
  EXPECT_EQ(call.answers.size(), design.atom_count);

  LAMPAS::set_answer("FITTER_ATOM_SOLVER", true);
  EXPECT_TRUE(solver->solve_post_fit_atom_parameters());
}

// Switched off, nothing is propagated or solved and the answer is true; the dump is written either
// way when asked for.
TEST_F(HssiParameterSolverTest, DisabledSolverAndTheDump) {
  read_text(design_text());
  cfg_set_value("hssi_disable_atom_solver", "on");
  cfg_set_value("hssi_dump_fitter_atom_solver_netlist", "on");
  LAMPAS::set_answer("FITTER_ATOM_SOLVER", false);
  // The dump goes into the database directory, here the test's own.
  const std::filesystem::path db = std::filesystem::temp_directory_path() / ("hssi_solver_db_" + std::to_string(::getpid()));
  gen_set_db_dir_path(db.string());
  EXPECT_TRUE(HSSI_PARAMETER_SOLVER::get_solver()->solve_post_fit_atom_parameters());
  EXPECT_TRUE(LAMPAS::calls().empty());
  EXPECT_TRUE(CUT_RW_HSSI_PMA_UTIL::propagation_log().empty());
  EXPECT_TRUE(std::filesystem::exists(db / "post_fitter_atom_solver.netlist"));
  EXPECT_FALSE(std::filesystem::exists("post_fitter_atom_solver.netlist"));
  gen_reset_dir_paths();
  std::filesystem::remove_all(db);
}

// One solver per netlist: the same netlist keeps it; another netlist, also one made where a freed
// one was, gets new PMA rules with a clustering of its own; nothing is left after destroy, and a
// second destroy does nothing.
TEST_F(HssiParameterSolverTest, RebuiltForEveryNetlistWithoutLeaks) {
  const long live_before = mem_live_count("HSSI");
  alignas(CDB_ATOM_NETLIST) unsigned char storage[sizeof(CDB_ATOM_NETLIST)];
  auto* first = new (storage) CDB_ATOM_NETLIST();
  CDB_ATOM_NODE* pad = wys_create_atom(first, "pad", static_cast<CDB_ATOM_TYPE>(207));
  CDB_ATOM_NODE* ibuf = wys_create_atom(first, "ibuf", static_cast<CDB_ATOM_TYPE>(201));
  pad->add_oterm(DB_OPORT_PAD_OUT)->insert_fanout(ibuf->add_iterm(DB_IPORT_IO_IBUF_IN));
  PFLOW_ENV::get()->set_netlist(first);

  HSSI_PARAMETER_SOLVER* solver = HSSI_PARAMETER_SOLVER::get_solver();
  CUT_RW_HSSI_PMA_UTIL* rules = solver->get_pma_util();
  ASSERT_NE(rules->get_netlist_util(), nullptr);
  EXPECT_NE(rules->get_netlist_util()->get_clusters(HINF_CLUSTER_TYPE_IO_INPUT), nullptr);
  EXPECT_EQ(HSSI_PARAMETER_SOLVER::get_solver(), solver);
  EXPECT_EQ(solver->get_pma_util(), rules);
  const long live_built = mem_live_count("HSSI");

  first->~CDB_ATOM_NETLIST();
  auto* second = new (storage) CDB_ATOM_NETLIST();  // the same address, no atoms
  EXPECT_EQ(HSSI_PARAMETER_SOLVER::get_solver(), solver);
  EXPECT_EQ(solver->get_netlist(), second);
  ASSERT_NE(solver->get_pma_util()->get_netlist_util(), nullptr);
  EXPECT_EQ(solver->get_pma_util()->get_netlist_util()->get_clusters(HINF_CLUSTER_TYPE_IO_INPUT), nullptr);
  EXPECT_LE(mem_live_count("HSSI"), live_built);

  HSSI_PARAMETER_SOLVER::destroy_solver();
  HSSI_PARAMETER_SOLVER::destroy_solver();
  EXPECT_EQ(mem_live_count("HSSI"), live_before);
  PFLOW_ENV::get()->set_netlist(nullptr);
  second->~CDB_ATOM_NETLIST();
}
