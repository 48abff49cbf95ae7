// The TERMOLAV module's design clean-up, optional constraints, reference-clock flexibility and
// what its destructor gives back when the host skipped the clean-up.
#include <gtest/gtest.h>

#include <vector>

#include "host/fpp/fpp_design.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/wys_info.h"
#include "host/periph/cio.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "tests/hssi/hssi_tv_module_fixture.h"

// Checks how a TERMOLAV module returns the shared singletons it holds, how it caps the placement
// flexibility of reference-clock cells, and how it promotes the I/O standard of pads. SetUp builds
// only the device, and take_floorplanner installs the error-message and reconfiguration singletons
// by hand. The clean-up tests then follow the reference count of HSSI_ERROR_MESSAGE through
// cleanup_design or the destructor. The other two tests fill the design, the module's maps or the
// PFLOW_ENV directly and call a single module method. TearDown drains both singletons, because
// they outlive the module and would carry over into the next test.
class TvModuleLifecycleTest : public TvModuleTest {
 protected:
  void SetUp() override {
    TvModuleTest::SetUp();
    create_device(config(1));
  }
  // Each release gives back one reference, so the loop runs until the last one ends the singleton.
  // A test that stops early at a failed ASSERT can leave more than one.
  void TearDown() override {
    while (HSSI_ERROR_MESSAGE::get_singleton() != nullptr) HSSI_ERROR_MESSAGE::release();
    if (HSSI_RECONFIG_OP::get_op() != nullptr) HSSI_RECONFIG_OP::destroy();
    TvModuleTest::TearDown();
  }
  // What create_design hands over at its end.
  void take_floorplanner() {
    m_module->m_hssi_err_msg = HSSI_ERROR_MESSAGE::get(m_module.get(), m_module->get_fpp_design(), device());
    HSSI_RECONFIG_OP::create();
  }
};

TEST_F(TvModuleLifecycleTest, CleanupDesignGivesBackTheFloorplannerReference) {
  EXPECT_TRUE(m_module->add_optional_constraints());  // no floorplan yet: nothing added
  take_floorplanner();
  EXPECT_TRUE(m_module->add_optional_constraints());
  // A second holder of the floorplanner keeps it alive past the module's clean-up.
  HSSI_ERROR_MESSAGE* holder = HSSI_ERROR_MESSAGE::get(nullptr, nullptr, nullptr);
  // One reference is the module's, the other is the holder's. The count of 2 also shows that get
  // with null arguments joined the existing object.
  ASSERT_EQ(holder->get_count(), 2);
  EXPECT_TRUE(m_module->cleanup_design());
  EXPECT_EQ(m_module->m_hssi_err_msg, nullptr);
  EXPECT_EQ(HSSI_RECONFIG_OP::get_op(), nullptr);
  EXPECT_EQ(holder->get_count(), 1);
  // The module's pointer is already null here. A second release would take the holder's reference
  // and end the singleton while the holder still points to it.
  EXPECT_TRUE(m_module->cleanup_design());  // again: nothing more to give back
  EXPECT_EQ(HSSI_ERROR_MESSAGE::get_singleton(), holder);
  EXPECT_EQ(holder->get_count(), 1);
  HSSI_ERROR_MESSAGE::release();
  EXPECT_EQ(HSSI_ERROR_MESSAGE::get_singleton(), nullptr);
}

TEST_F(TvModuleLifecycleTest, CleanupDesignAloneEndsTheFloorplanner) {
  take_floorplanner();
  EXPECT_TRUE(m_module->cleanup_design());
  EXPECT_EQ(HSSI_ERROR_MESSAGE::get_singleton(), nullptr);
}

TEST_F(TvModuleLifecycleTest, DestructorReleasesWhatASkippedCleanupLeft) {
  take_floorplanner();
  // Destroys the module without cleanup_design, so only the singletons can be checked afterwards.
  m_module.reset();
  EXPECT_EQ(HSSI_ERROR_MESSAGE::get_singleton(), nullptr);
  EXPECT_EQ(HSSI_RECONFIG_OP::get_op(), nullptr);
}

TEST_F(TvModuleLifecycleTest, ReferenceClockFlexibility) {
  FPP_DESIGN* design = m_module->get_fpp_design();
  const FPP_SYMBOL refclk_type = sym("HSSI_REFCLK_CLUSTER");
  FPP_CELL* both = design->create_cell(refclk_type, "both");
  FPP_CELL* tx_only = design->create_cell(refclk_type, "tx_only");
  FPP_CELL* unplaced = design->create_cell(refclk_type, "unplaced");
  FPP_CELL* other = design->create_cell(sym("HSSI_RX_CHANNEL_CLUSTER"), "not_a_refclk");
  FPP_CELL* placed_rx = design->create_cell(sym("HSSI_RX_CHANNEL_CLUSTER"), "rx0");
  FPP_CELL* placed_tx = design->create_cell(sym("HSSI_TX_CHANNEL_CLUSTER"), "tx0");
  FPP_CELL* free_rx = design->create_cell(sym("HSSI_RX_CHANNEL_CLUSTER"), "rx1");
  design->place(placed_rx, location("HSSI_RX_CHANNEL_CLUSTER_0"));
  design->place(placed_tx, location("HSSI_TX_CHANNEL_CLUSTER_0"));
  // The unplaced free_rx comes first on purpose: the search must go on to placed_rx. If it stopped
  // there, the cell "both" would fall through to its TX entry and give 4, not 5.
  m_module->m_refclk_rx_clusters = {{both->id(), {free_rx, placed_rx}}, {unplaced->id(), {free_rx}}};
  // The non-refclk cell gets a placed TX channel, so only its type can keep its flexibility at 10.
  m_module->m_refclk_tx_clusters = {{both->id(), {placed_tx}}, {tx_only->id(), {placed_tx}}, {other->id(), {placed_tx}}};
  struct CASE {
    FPP_CELL* cell;
    int refclk_locations, given, expected;
  };
  // In the last row the given 3 exceeds 0 locations, so the RX rule applies and yields 0 - 2 + 1 =
  // -1, below the minimum of 1.
  const CASE cases[] = {
      {both, 6, 10, 5},       // RX rule first: 6 - 2 + 1
      {tx_only, 6, 10, 4},    // TX rule: 6 - 3 + 1
      {unplaced, 6, 10, 10},  // its channels are not placed yet
      {both, 6, 6, 6},        // not above the reference-clock count
      {other, 6, 10, 10},     // not a reference-clock cluster
      {both, 0, 3, 1},        // no divider locations: raised to 1
  };
  for (const CASE& c : cases) {
    m_module->m_num_refclk_locations = c.refclk_locations;
    // adjust_flexibility changes its argument in place, so each row starts from a fresh copy.
    int flexibility = c.given;
    m_module->adjust_flexibility(c.cell, flexibility);
    EXPECT_EQ(flexibility, c.expected) << c.cell->name() << " " << c.refclk_locations << " " << c.given;
  }
}

// Pads inside transceiver channels and reference-clock clusters get standard 61, other pads keep
// theirs; without a changer nothing changes.
TEST_F(TvModuleLifecycleTest, AutoPromoteIoStandardOfTransceiverPads) {
  CDB_ATOM_NETLIST netlist;
  PFLOW_ENV::get()->set_netlist(&netlist);
  FPP_DESIGN* design = m_module->get_fpp_design();
  const FPP_SYMBOL io_pad = sym("IO_PAD");
  const auto pad_under = [&](const char* cluster_type, const std::string& name) {
    CDB_ATOM_NODE* atom = wys_create_atom(&netlist, name, static_cast<CDB_ATOM_TYPE>(207));
    // The atom id ties the placer cell to its netlist atom, which is where the promoted standard
    // is read back.
    FPP_CELL* pad = design->create_cell(io_pad, name, atom->get_id());
    if (cluster_type != nullptr) design->create_cell(sym(cluster_type), name + "_cluster")->add_child(pad);
    return atom;
  };
  const CDB_ATOM_NODE* rx_pad = pad_under("HSSI_RX_CHANNEL_CLUSTER", "rx_pad");
  const CDB_ATOM_NODE* refclk_pad = pad_under("HSSI_REFCLK_CLUSTER", "refclk_pad");
  const CDB_ATOM_NODE* gpio_pad = pad_under("IO_CLUSTER", "gpio_pad");
  const auto standard = [](const CDB_ATOM_NODE* pad) {
    // The preset -1 stands for an atom with no standard stored.
    int value = -1;
    cga_current_interface()->get_enum_data(pad, CGA_ENUM_IO_STANDARD, &value);
    return value;
  };
  // Must run before the changer is installed, since a promoted pad would no longer read -1.
  EXPECT_TRUE(m_module->auto_promote_io_std());
  EXPECT_EQ(standard(rx_pad), -1);
  CIO_DEFAULT_IO_STD_CHANGER changer;
  PFLOW_ENV::get()->set_default_io_std_changer(&changer);
  EXPECT_TRUE(m_module->auto_promote_io_std());
  EXPECT_EQ(standard(rx_pad), 61);
  EXPECT_EQ(standard(refclk_pad), 61);
  EXPECT_EQ(standard(gpio_pad), -1);
  // A pad cell without its atom is an internal error.
  design->create_cell(sym("HSSI_TX_CHANNEL_CLUSTER"), "tx")->add_child(design->create_cell(io_pad, "no_atom"));
  // Comes last because the pad without an atom stays in the design, where a further promotion
  // would meet it again.
  EXPECT_EQ(expect_internal_error([&] { m_module->auto_promote_io_std(); }).text(), "IO_PAD Cell with no IO_PAD atom");
  // The environment was given the address of a local netlist, which ends with this test.
  PFLOW_ENV::get()->set_netlist(nullptr);
}
