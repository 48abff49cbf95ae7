// The TERMOLAV module's whole design step (HSSI_MODULE::create_design through the design
// creator), run as the flow runs it: the I/O module's cells, then the step. Gates of the
// reconfiguration operation, FXMM group requirements, the GPIO-to-HSSI exchange on transceiver
// pads, pending regions, the failure path, the floorplanner hand-over and its clean-up, and the
// incremental-compilation module's registrations.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "host/base/cfg.h"
#include "host/fpp/fpp_placer.h"
#include "host/fpp/fpp_verifier.h"
#include "host/msg/msg.h"
#include "host/periph/pzic_module.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "tests/hssi/hssi_tv_design_fixture.h"

namespace {

// Two reference clocks, an LC PLL with two channels, a CDR PLL used as a transmit PLL with one
// channel, an FXMM interface on channel 0, a general-purpose input pin outside every transceiver
// cluster and a core register.
constexpr const char* k_design = R"(design d -part TV-S1
tv_refclk d|rc0
tv_refclk d|rc1
tv_txpll d|lc0 d|rc0 lc
tv_txpll d|cmu d|rc1 cdr
tv_duplex d|ch0 d|rc0 d|lc0
tv_duplex d|ch1 d|rc0 d|lc0
tv_duplex d|ch2 d|rc0 d|cmu
fxmm d|fx0 d|ch0|tx_buf d|ch0|rx_buf
fxmm d|fx1 d|ch1|tx_buf
atom d|gp|pad io_pad
atom d|gp|ibuf io_ibuf
connect d|gp|pad:116 d|gp|ibuf:10
atom d|core_ff core_ff
)";

// An unclustered master CGB on the LC PLL clocks two channels: the step makes an LC PLL channel
// cluster with the PLL's feedback copy.
constexpr const char* k_pll_channel_design = R"(design d -part TV-S1
tv_refclk d|rc0
tv_txpll d|lc0 d|rc0 lc
atom d|m0 hssi_pma_tx_cgb
connect d|lc0|pll:10644 d|m0:6801
foreach ch {a b} { tv_duplex d|$ch d|rc0 - -master d|m0; param d|$ch|tx_pcs enum 4889 2 }
connect d|a|tx_ser:7787 d|lc0|pll:5432
)";

}  // namespace

class TvCreateDesignTest : public TvDesignTest {
 protected:
  void TearDown() override {
    delete m_zic;
    m_zic = nullptr;
    TvDesignTest::TearDown();
  }
  // The flow's order: a fresh placer design, the I/O module's cells, the module's step.
  bool run_create_design() {
    prepare_design();
    return m_module->create_design();
  }
  void prepare_design() {
    m_module->reset_design();
    CIO_PERIPH_MODULE::create_design(design(), m_design.netlist.get());
  }
  std::size_t count(FPP_SYMBOL type) const { return design()->get_cells(type).size(); }
  // The requirement names of the I/O cluster of a pad.
  bool pad_requires(const std::string& pad_path, FPP_SYMBOL name) const {
    FPP_CELL* pad = cell(pad_path);
    return pad != nullptr && pad->parent() != nullptr && pad->parent()->has_requirement(name, FPP_NULL);
  }

  PZIC_MODULE* m_zic = nullptr;
};

// The main path: leaf cells, channel and reference-clock clusters, duplex links both ways, port
// restrictions, the reference-clock maps, the depth-first directive and the floorplanner holder
// with one reference; pads inside transceiver clusters now require HSSI, the plain pin keeps GPIO.
TEST_F(TvCreateDesignTest, BuildsTheDesignAndHandsItToTheFloorplanner) {
  load(k_design);
  ASSERT_TRUE(run_create_design());
  auto* m = m_module.get();
  EXPECT_EQ(count(m->HSSI_TX_CHANNEL_CLUSTER), 3u);
  EXPECT_EQ(count(m->HSSI_RX_CHANNEL_CLUSTER), 3u);
  EXPECT_EQ(count(m->HSSI_REFCLK_CLUSTER), 2u);
  for (const char* ch : {"d|ch0", "d|ch1", "d|ch2"}) {
    SCOPED_TRACE(ch);
    const auto [tx, rx] = expect_duplex_pair(ch);
    ASSERT_NE(tx, nullptr);
    ASSERT_NE(rx, nullptr);
    // The channel's pads sit in its clusters and require a transceiver pin.
    EXPECT_EQ(cluster_of(std::string(ch) + "|rx_pad", m->HSSI_RX_CHANNEL_CLUSTER), rx);
    EXPECT_EQ(cluster_of(std::string(ch) + "|tx_pad", m->HSSI_TX_CHANNEL_CLUSTER), tx);
    for (const char* pad : {"|rx_pad", "|tx_pad"}) {
      EXPECT_TRUE(pad_requires(std::string(ch) + pad, FPP_SYMBOL::lookup("HSSI")));
      EXPECT_FALSE(pad_requires(std::string(ch) + pad, m->GPIO));
    }
  }
  EXPECT_TRUE(pad_requires("d|rc0|pad", FPP_SYMBOL::lookup("HSSI")));
  EXPECT_TRUE(pad_requires("d|gp|pad", m->GPIO));
  EXPECT_FALSE(pad_requires("d|gp|pad", FPP_SYMBOL::lookup("HSSI")));
  // rc0 drives the three receive channels; each maps to the reference-clock cluster's list.
  FPP_CELL* rc0 = cluster_of("d|rc0|div", m->HSSI_REFCLK_CLUSTER);
  ASSERT_NE(rc0, nullptr);
  ASSERT_EQ(m->m_refclk_rx_clusters.count(rc0->id()), 1u);
  EXPECT_EQ(m->m_refclk_rx_clusters[rc0->id()].size(), 3u);
  EXPECT_TRUE(fpp_directive_type2bool_get(design(), FPP_PLACER::DFS_SKIP_DOWNSTREAM, m->HSSI_RX_CHANNEL_CLUSTER));
  // The TX CGBs' output 7772 leaves no link.
  for (FPP_CELL* cgb : design()->get_cells(element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB))) {
    EXPECT_TRUE(cgb->get_links(m->get_symbol_table()->lookup(static_cast<DB_OUTPUT_PORT_TYPE>(7772))).empty());
  }
  ASSERT_NE(m->m_hssi_err_msg, nullptr);
  EXPECT_EQ(HSSI_ERROR_MESSAGE::get_singleton(), m->m_hssi_err_msg);
  EXPECT_EQ(m->m_hssi_err_msg->get_count(), 1);
  EXPECT_EQ(m->m_hssi_err_msg->get_fplan()->design(), design());
  // The clean-up gives the only reference back: the holder is gone.
  EXPECT_TRUE(m->cleanup_design());
  EXPECT_EQ(HSSI_ERROR_MESSAGE::get_singleton(), nullptr);
  EXPECT_EQ(m->m_hssi_err_msg, nullptr);
  EXPECT_EQ(HSSI_RECONFIG_OP::get_op(), nullptr);
}

// Which runs make the reconfiguration operation and give the FXMM interfaces their group
// requirement: merging on without a manual list; not with merging off, nor when the manual
// merge list's first atom is found (it is, when that name is missing). Ungrouped interfaces all
// require INT_MAX.
TEST_F(TvCreateDesignTest, ReconfigurationGatesAndFxmmGroupValues) {
  struct CASE {
    const char* merging;
    const char* merge_list;
    bool op_made;
  };
  const CASE cases[] = {{"on", "", true}, {"off", "", false}, {"on", "d|lc0|pll,d|no_such_pll", false}, {"on", "d|nope|pll,d|lc0|pll", true}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string("merging ") + c.merging + ", list \"" + c.merge_list + "\"");
    load(k_design);
    cfg_set_value("ftv_module_hssi_enable_merging", c.merging);
    cfg_set_value("fkv_merge_plls", c.merge_list);
    ASSERT_TRUE(run_create_design());
    EXPECT_EQ(HSSI_RECONFIG_OP::get_op() != nullptr, c.op_made);
    const std::vector<FPP_CELL*> fxmm = design()->get_cells(element_symbol(DEV_ELEMENT_HSSI_FXMM_INTERFACE));
    ASSERT_EQ(fxmm.size(), 2u);
    for (FPP_CELL* f : fxmm) {
      const FPP_REQUIREMENT* r = f->find_requirement(m_module->HSSI_FXMM_INTERFACE_GROUP, FPP_VAL(INT_MAX));
      if (c.op_made) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->count, 1);
      } else {
        EXPECT_FALSE(f->has_requirement(m_module->HSSI_FXMM_INTERFACE_GROUP));
      }
    }
    m_module->cleanup_design();
  }
  cfg_set_value("fkv_merge_plls", "");
}

// An operation that exists already is kept (not made or built again) and still gives the
// requirements.
TEST_F(TvCreateDesignTest, ExistingReconfigurationOperationIsKept) {
  load(k_design);
  HSSI_RECONFIG_OP::create();
  HSSI_RECONFIG_OP* before = HSSI_RECONFIG_OP::get_op();
  ASSERT_TRUE(run_create_design());
  EXPECT_EQ(HSSI_RECONFIG_OP::get_op(), before);
  for (FPP_CELL* f : design()->get_cells(element_symbol(DEV_ELEMENT_HSSI_FXMM_INTERFACE))) {
    EXPECT_TRUE(f->has_requirement(m_module->HSSI_FXMM_INTERFACE_GROUP, FPP_VAL(INT_MAX)));
  }
}

// With only general-purpose resources asked for, no transceiver cell is made; the pads keep
// GPIO (none lies in a transceiver cluster) and the floorplanner is still taken.
TEST_F(TvCreateDesignTest, GpioOnlyMakesNoTransceiverCell) {
  // The option it sets is read once per process.
  in_own_process([&] {
    load(k_design);
    cfg_set_value("ftv_periphery_placement_module_hssi_enable_gpio_resource_only", "on");
    ASSERT_TRUE(run_create_design());
    EXPECT_EQ(count(m_module->HSSI_TX_CHANNEL_CLUSTER), 0u);
    EXPECT_EQ(count(element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB)), 0u);
    EXPECT_EQ(HSSI_RECONFIG_OP::get_op(), nullptr);
    EXPECT_TRUE(pad_requires("d|ch0|rx_pad", m_module->GPIO));
    EXPECT_NE(m_module->m_hssi_err_msg, nullptr);
  });
}

// A pad cluster with a JTAG or programming-pad requirement is an internal error of the exchange.
TEST_F(TvCreateDesignTest, ProgrammingAndJtagPadsAreInternalErrors) {
  struct CASE {
    FPP_SYMBOL TEST_TV_DESIGN_MODULE::*kind;
    const char* text;
  };
  for (const CASE& c : {CASE{&TEST_TV_DESIGN_MODULE::PROGRAMMING_PAD, "!cell->has_requirement(m_hssi_module->PROGRAMMING_PAD)"},
                        CASE{&TEST_TV_DESIGN_MODULE::JTAG_PAD, "!cell->has_requirement(m_hssi_module->JTAG_PAD )"}}) {
    SCOPED_TRACE(c.text);
    load(k_design);
    prepare_design();
    cell("d|gp|pad")->parent()->add_requirement((*m_module).*(c.kind));
    EXPECT_EQ(expect_internal_error([&] { m_module->create_design(); }).text(), c.text);
    m_module->cleanup_design();
  }
}

// The regions recorded for duplicated TX channels become region constraints and the record is
// emptied; a recorded atom without a cell is an internal error.
TEST_F(TvCreateDesignTest, PendingRegionsAreAppliedOnce) {
  load(k_design);
  const FPP_BBOX box{1, 2, 3, 4};
  m_module->m_tx_channel_duplicates[atom("d|ch1|cgb")->get_id()] = {atom("d|ch1|cgb"), box};
  ASSERT_TRUE(run_create_design());
  const FPP_REGION_CONSTRAINT* region = cell("d|ch1|cgb")->region();
  ASSERT_NE(region, nullptr);
  EXPECT_TRUE(region->box == box);
  EXPECT_EQ(region->name, "");
  EXPECT_EQ(cell("d|ch0|cgb")->region(), nullptr);
  EXPECT_TRUE(m_module->m_tx_channel_duplicates.empty());

  m_module->cleanup_design();
  m_module->m_tx_channel_duplicates[atom("d|core_ff")->get_id()] = {atom("d|core_ff"), box};  // a core atom: no cell
  EXPECT_EQ(expect_internal_error([&] { run_create_design(); }).text(), "Cannot find cell for given atom");
}

// A failed cluster step (a second CGB on the LC PLL that already has a PLL channel) answers
// false and leaves the pads' requirements and the regions alone, but the reference-clock maps,
// the directive and the floorplanner hand-over still happen; no reconfiguration operation.
TEST_F(TvCreateDesignTest, FailedStepStillRunsTheClosingSteps) {
  load(std::string(k_pll_channel_design) + "atom d|m1 hssi_pma_tx_cgb\nconnect d|lc0|pll:10644 d|m1:6801\n");
  const FPP_BBOX box{0, 0, 9, 9};
  m_module->m_tx_channel_duplicates[atom("d|a|cgb")->get_id()] = {atom("d|a|cgb"), box};
  EXPECT_FALSE(run_create_design());
  EXPECT_EQ(msg_log().back().id, 12876u);
  EXPECT_EQ(HSSI_RECONFIG_OP::get_op(), nullptr);
  EXPECT_TRUE(pad_requires("d|a|rx_pad", m_module->GPIO));
  EXPECT_EQ(cell("d|a|cgb")->region(), nullptr);
  EXPECT_EQ(m_module->m_tx_channel_duplicates.size(), 1u);
  EXPECT_FALSE(m_module->m_refclk_rx_clusters.empty());
  EXPECT_TRUE(fpp_directive_type2bool_get(design(), FPP_PLACER::DFS_SKIP_DOWNSTREAM, m_module->HSSI_RX_CHANNEL_CLUSTER));
  ASSERT_NE(m_module->m_hssi_err_msg, nullptr);
  EXPECT_EQ(m_module->m_hssi_err_msg->get_count(), 1);
  m_module->m_tx_channel_duplicates.clear();
}

// A transmit channel written without its TX CGB is named, by its serializer or, without one, by
// its first block, once per channel; the step fails before the closing steps, which read every
// channel's CGB: no reference-clock map and no floorplanner. The complete channel is not named.
TEST_F(TvCreateDesignTest, TransmitChannelWithoutCgbIsNamedBeforeTheClosingSteps) {
  const std::string tx_path = R"(foreach {name type} {tx_pldif hssi_tx_pld_pcs_interface tx_pcs hssi_8g_tx_pcs tx_pcspma hssi_tx_pcs_pma_interface} {
  atom d|b|$name $type
}
connect d|b|tx_pldif:7792 d|b|tx_pcs:6353
connect d|b|tx_pcs:4778 d|b|tx_pcspma:6843
)";
  const std::string serializer = "atom d|b|tx_ser hssi_pma_tx_ser\nconnect d|b|tx_pcspma:7835 d|b|tx_ser:6353\n";
  const std::string why = " block is not part of a complete transceiver channel, reference clock or PLL";
  struct CASE {
    const char* name;
    std::string extra;
    std::string text;
  };
  const std::vector<CASE> cases = {
      {"with its serializer", tx_path + serializer, "Can't place d|b|tx_ser: this serializer" + why},
      {"PCS side only", tx_path, "Can't place d|b|tx_pldif: this transmit core-PCS interface" + why},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(load("design d -part TV-S1\ntv_duplex d|a d|rc0 d|lc0\n" + c.extra));
    msg_log_clear();
    EXPECT_FALSE(run_create_design());
    ASSERT_EQ(msg_log().size(), 1u);
    EXPECT_EQ(msg_log()[0].id, 178021u);
    EXPECT_EQ(msg_log()[0].text, c.text);
    EXPECT_TRUE(m_module->m_refclk_tx_clusters.empty());
    EXPECT_EQ(m_module->m_hssi_err_msg, nullptr);
  }
}

// CPRI channels, as the step restricts them: a core clock buffer on a receive CPRI channel's
// PCS-PMA clock and one on a transmit CPRI channel's must be reached through core routing. The
// transmit side reads its own PCS's protocol and FIFO modes: a channel whose receive PCS alone is
// CPRI leaves the buffer on its transmit clock free, and so does a transmit FIFO mode other than 2.
TEST_F(TvCreateDesignTest, CpriRestrictionsOnBothSides) {
  const std::string cpri_design = R"(design d -part TV-S1
tv_refclk d|rc0
tv_txpll d|lc0 d|rc0 lc
foreach ch {0 1 2 3} { tv_duplex d|ch$ch d|rc0 d|lc0; atom d|ck$ch core_clkbuf }
connect d|ch0|rx_pcspma:7795 d|ck0:71
foreach ch {1 2 3} { connect d|ch$ch|tx_pcspma:7837 d|ck$ch:71 }
foreach ch {0 2} { param d|ch$ch|rx_pcs enum 4784 2; param d|ch$ch|rx_pcs enum 4810 2 }
param d|ch1|tx_pcs enum 4867 3
param d|ch1|tx_pcs enum 4871 2
param d|ch3|tx_pcs enum 4867 2
param d|ch3|tx_pcs enum 4871 1
)";
  const auto core_routing_on = [&](const char* buffer) {
    FPP_CELL* c = cell(buffer);
    if (c == nullptr) return false;
    for (const FPP_CELL* holder = c; holder != nullptr; holder = holder->parent()) {
      for (const auto& [port, list] : holder->restricted_ports())
        for (const FPP_PORT_RESTRICTION& r : list)
          if (r.restriction == m_module->CORE_ROUTING) return true;
    }
    return false;
  };
  load(cpri_design);
  ASSERT_TRUE(run_create_design());
  EXPECT_TRUE(core_routing_on("d|ck0"));   // receive CPRI
  EXPECT_TRUE(core_routing_on("d|ck1"));   // transmit CPRI, protocol mode 3
  EXPECT_FALSE(core_routing_on("d|ck2"));  // receive CPRI only
  EXPECT_FALSE(core_routing_on("d|ck3"));  // transmit FIFO mode 1
}

// Without the clean-up, a second step builds the new design completely and then stops at the
// floorplanner that the first one took.
TEST_F(TvCreateDesignTest, SecondStepWithoutCleanupIsAnInternalErrorAtTheEnd) {
  load(k_design);
  ASSERT_TRUE(run_create_design());
  HSSI_ERROR_MESSAGE* first = m_module->m_hssi_err_msg;
  msg_debug_enable("HSSI", 2);
  msg_debug_capture(true);
  EXPECT_EQ(expect_internal_error([&] { run_create_design(); }).text(), "m_hssi_module->m_hssi_err_msg ==NULL");
  EXPECT_NE(msg_debug_captured().find("create_design .. DONE"), std::string::npos);
  msg_debug_capture(false);
  EXPECT_EQ(count(m_module->HSSI_TX_CHANNEL_CLUSTER), 3u);
  EXPECT_TRUE(pad_requires("d|ch0|rx_pad", FPP_SYMBOL::lookup("HSSI")));
  EXPECT_TRUE(fpp_directive_type2bool_get(design(), FPP_PLACER::DFS_SKIP_DOWNSTREAM, m_module->HSSI_RX_CHANNEL_CLUSTER));
  EXPECT_EQ(m_module->m_hssi_err_msg, first);
  EXPECT_EQ(first->get_count(), 1);
}

// The incremental-compilation module, when the host has one, is told the FXMM interface ports
// to disregard, in order, and receives the PLL's feedback copy.
TEST_F(TvCreateDesignTest, IncrementalCompilationModuleRegistrations) {
  load(k_pll_channel_design);
  m_zic = new PZIC_MODULE();
  ASSERT_TRUE(run_create_design());
  const FPP_SYMBOL fxmm = element_symbol(DEV_ELEMENT_HSSI_FXMM_INTERFACE);
  std::vector<std::pair<FPP_SYMBOL, DB_INPUT_PORT_TYPE>> expected;
  for (int port : {3354, 3360, 3362, 3363, 3351, 3383}) expected.emplace_back(fxmm, static_cast<DB_INPUT_PORT_TYPE>(port));
  EXPECT_EQ(m_zic->ignored_iports(), expected);
  FPP_CELL* pll_channel = cluster_of("d|lc0|pll", m_module->LC_PLL_CHANNEL_CLUSTER);
  ASSERT_NE(pll_channel, nullptr);
  ASSERT_EQ(m_zic->registered_cells().size(), 1u);
  EXPECT_EQ(m_zic->registered_cells()[0]->name(), pll_channel->name() + "~FEEDBACK");
  EXPECT_EQ(m_zic->registered_cells()[0]->parent(), pll_channel);
}

// Instance names from the user's design: one holding a line break is refused by the design
// reader with a message naming the file and line; one holding the constraint syntax's "}" goes
// through the step and the placement (checked by the verifier). (How such a name is quoted in
// the routing constraints is TvIqtxrxConstraintTest.HostileInstanceNamesCannotChangeTheConstraints.)
TEST_F(TvCreateDesignTest, HostileInstanceNames) {
  DESIGN_FILE refused;
  std::string error;
  EXPECT_FALSE(hssi_design_file_read_text("design d -part TV-S1\ntv_refclk d|rc0\ntv_duplex \"d|ch\\n1\" d|rc0 d|lc0\n", "test.hssi",
                                          &refused, &error));
  EXPECT_EQ(error.rfind("test.hssi:3: expected an atom path", 0), 0u) << error;

  load("design d -part TV-S1\ntv_refclk d|rc0\ntv_txpll d|lc0 d|rc0 lc\ntv_duplex \"d|ch}0\" d|rc0 d|lc0\n");
  prepare_design();
  CIO_PERIPH_MODULE::place_assigned_pads(design(), m_module->get_fpp_device());
  ASSERT_TRUE(m_module->create_design());
  FPP_PLACEMENT_VERIFIER verifier;
  verifier.record_fixed(*design());
  FPP_PLACE_RESULT placed;
  ASSERT_TRUE(fpp_place_design(m_module.get(), &placed)) << placed.failed_cell;
  EXPECT_EQ(fpp_format_violations(verifier.verify(*m_module->get_fpp_device(), *design())), "");
  ASSERT_NE(cell("d|ch}0|tx_pad"), nullptr);
  EXPECT_NE(cell("d|ch}0|tx_pad")->location(), nullptr);
  EXPECT_EQ(cluster_of("d|ch}0|tx_pad", m_module->HSSI_TX_CHANNEL_CLUSTER), cluster_of("d|ch}0|tx_pcs", m_module->HSSI_TX_CHANNEL_CLUSTER));
}
