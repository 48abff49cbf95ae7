// The services of the checks, the floorplanner holder and the reconfiguration operation that the
// TERMOLAV module calls: process-wide lifetimes, reference counting, preconditions and the
// answers of the parts whose analysis is not built yet.
#include <gtest/gtest.h>

#include <vector>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "periph/hssi/hssi_connectivity_check.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_legality_checker.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_reconfig_merge_log.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "tests/hssi/hssi_framework_fixture.h"

class HssiNeighbourServicesTest : public HssiFrameworkTest {
 protected:
  void TearDown() override {
    while (HSSI_ERROR_MESSAGE::get_singleton() != nullptr) HSSI_ERROR_MESSAGE::release();
    if (HSSI_RECONFIG_OP::get_op() != nullptr) HSSI_RECONFIG_OP::destroy();
    delete_legality_checker();
    msg_debug_capture(false);
    msg_debug_disable_all();
    HssiFrameworkTest::TearDown();
  }
  FPP_DEVICE m_device;
  FPP_DESIGN m_design;
};

TEST_F(HssiNeighbourServicesTest, FloorplannerHolderIsCountedAndEndsAtZero) {
  EXPECT_EQ(HSSI_ERROR_MESSAGE::get_singleton(), nullptr);
  HSSI_ERROR_MESSAGE::release();  // no holder: nothing happens
  HSSI_ERROR_MESSAGE* first = HSSI_ERROR_MESSAGE::get(nullptr, &m_design, &m_device);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_active, 1);
  EXPECT_EQ(first->get_fplan()->design(), &m_design);
  EXPECT_EQ(first->get_fplan()->device(), &m_device);
  // A second taker shares the holder and the model made from the first call's arguments.
  FPP_DESIGN other;
  EXPECT_EQ(HSSI_ERROR_MESSAGE::get(nullptr, &other, &m_device), first);
  EXPECT_EQ(first->get_count(), 2);
  EXPECT_EQ(first->get_fplan()->design(), &m_design);
  HSSI_ERROR_MESSAGE::release();
  EXPECT_EQ(HSSI_ERROR_MESSAGE::get_singleton(), first);
  EXPECT_EQ(first->get_count(), 1);
  HSSI_ERROR_MESSAGE::release();
  EXPECT_EQ(HSSI_ERROR_MESSAGE::get_singleton(), nullptr);
  // A new compilation makes a new holder.
  EXPECT_EQ(HSSI_ERROR_MESSAGE::get(nullptr, &other, &m_device)->get_fplan()->design(), &other);
}

// A design without transceiver channels: the checks pass, no constraint, macrocell or message is
// added, and candidate locations keep the placer's order.
TEST_F(HssiNeighbourServicesTest, FloorplannerOfNoChannelsChangesNothing) {
  const FPP_SYMBOL type = FPP_SYMBOL::use("HSSI_RX_CHANNEL_CLUSTER");
  FPP_CELL* cell = m_design.create_cell(type, "rx0");
  FPP_LOCATION* a = FPP_LOCATION::create(&m_device, "A", type);
  FPP_LOCATION* b = FPP_LOCATION::create(&m_device, "B", type);
  HSSI_ERROR_MESSAGE* holder = HSSI_ERROR_MESSAGE::get(nullptr, &m_design, &m_device);
  holder->create_channel_group_macrocells();
  EXPECT_TRUE(holder->pre_placement_checks());
  EXPECT_TRUE(holder->add_optional_constraints());
  holder->set_sort_sample_cell(cell);
  EXPECT_EQ(holder->get_sort_sample_cell(), cell);
  std::vector<FPP_LOCATION*> candidates{b, a};
  holder->sort_locations(candidates);
  EXPECT_EQ(candidates, (std::vector<FPP_LOCATION*>{b, a}));
  holder->failed_placement_postop();
  EXPECT_TRUE(m_design.get_macrocells().empty());
  EXPECT_EQ(cell->region(), nullptr);
  EXPECT_TRUE(msg_log().empty());
}

TEST_F(HssiNeighbourServicesTest, ReconfigurationOperationLifetime) {
  EXPECT_EQ(HSSI_RECONFIG_OP::get_op(), nullptr);
  HSSI_RECONFIG_OP::create();
  HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
  ASSERT_NE(op, nullptr);
  HSSI_RECONFIG_OP::create();  // one exists: kept
  EXPECT_EQ(HSSI_RECONFIG_OP::get_op(), op);
  EXPECT_EQ(op->find_controller_group_of_fxmm_atom(0), nullptr);
  // Without a build there is no work.
  msg_debug_enable("HSSI", 2);
  msg_debug_capture(true);
  EXPECT_TRUE(op->work());
  EXPECT_NE(msg_debug_captured().find("HSSI_RECONFIG_OP: Had NO work to do!"), std::string::npos) << msg_debug_captured();
  HSSI_RECONFIG_OP::destroy();
  EXPECT_EQ(HSSI_RECONFIG_OP::get_op(), nullptr);
  EXPECT_EQ(expect_internal_error([] { HSSI_RECONFIG_OP::destroy(); }).text(), "HSSI_RECONFIG_OP::s_reconfig_op != 0");
}

// The merge log needs the merged cell and its atom only when an operation listens.
TEST_F(HssiNeighbourServicesTest, MergeLogNeedsTheMergedAtomWithAnOperation) {
  FPP_CELL* no_atom = m_design.create_cell(FPP_SYMBOL::use("FXMM"), "fxmm");
  {
    HSSI_RECONFIG_MERGE_LOG log;
    log.update_cells_to_merge(nullptr, {no_atom});
    log.update_merged_cell(nullptr, nullptr);
  }
  HSSI_RECONFIG_OP::create();
  HSSI_RECONFIG_MERGE_LOG log;
  EXPECT_EQ(expect_internal_error([&] { log.update_merged_cell(nullptr, nullptr); }).text(),
            "update_merged_cell(..) needs to know the merged cell");
  EXPECT_EQ(expect_internal_error([&] { log.update_merged_cell(nullptr, no_atom); }).text(),
            "update_merged_cell(..) needs to know the merged atom");
}

TEST_F(HssiNeighbourServicesTest, ConnectivityCheckWithoutNetlistPasses) {
  EXPECT_TRUE(HSSI_CONNECTIVITY_CHECK_TV(nullptr, nullptr, nullptr).run());
}
