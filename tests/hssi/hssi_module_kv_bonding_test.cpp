// The KOLVANEV bonding steps on read designs: the bonded TX PLL duplication with its AND of the
// PLL copies' outputs, the dummy channel's copy rules, and the sound forms of the chain walks, the
// bundle rewiring and the dummy-channel flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/devices/kv_generator.h"
#include "host/fpp/fpp_design.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/design_file.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "tests/hssi/hssi_kv_module_fixture.h"

namespace {

DB_INPUT_PORT_TYPE ip(int p) { return static_cast<DB_INPUT_PORT_TYPE>(p); }
DB_OUTPUT_PORT_TYPE op(int p) { return static_cast<DB_OUTPUT_PORT_TYPE>(p); }

// COUNT duplex channels d|ch0 ... on the CDR PLL d|pll0 (of kind KIND), ch0's CGB clocking its own
// bonding input and the others' (a bonded group of COUNT CGBs); channel numbers from NUMBERS; a
// core register reads the PLL's output 6891.
std::string cgb_group(int count, const std::vector<int>& numbers, const char* kind = "cdr") {
  std::string text = "design d -part KV-S2\nkv_refclk d|rc0\nkv_txpll d|pll0 d|rc0 " + std::string(kind) + "\n";
  text += "kv_duplex d|ch0 d|rc0 d|pll0\nconnect d|ch0|cgb:7776 d|ch0|cgb:6814\nparam d|ch0|cgb bool 502 0\nparam d|ch0|cgb enum 5023 3\n";
  for (int i = 1; i < count; ++i) text += "kv_duplex d|ch" + std::to_string(i) + " d|rc0 - -master d|ch0|cgb\n";
  for (int i = 0; i < count; ++i) text += "param d|ch" + std::to_string(i) + "|cgb int 510 " + std::to_string(numbers[static_cast<std::size_t>(i)]) + "\n";
  if (std::string(kind) == "cdr") text += "atom d|lock core_ff\nconnect d|pll0|pll:6891 d|lock:2120\n";
  return text;
}

class KvBondingTest : public KvDesignTest {
 protected:
  // Runs the duplication on the design's transceiver atoms.
  void duplicate() {
    module->collect_hssi_atoms();
    module->duplicate_bonded_tx_plls();
  }
  // "atom:port" of the input's source, "" when open.
  std::string driver(const std::string& path, int port) const {
    const CDB_ATOM_NODE* a = atom(path);
    const CDB_ATOM_ITERM* in = a != nullptr ? a->get_input_term_by_type(ip(port), 0) : nullptr;
    const CDB_ATOM_OTERM* src = in != nullptr ? in->get_source() : nullptr;
    return src != nullptr ? src->get_atom()->get_string_hpath() + ":" + std::to_string(src->get_port_type()) : "";
  }
  static int enum_param(const CDB_ATOM_NODE* a, int id) {
    int value = -1;
    return cga_current_interface()->get_enum_data(a, static_cast<CGA_ENUM_DATA_ENUM>(id), &value) ? value : -1;
  }
  std::vector<CDB_ATOM_NODE*> atoms_of_type(const char* type) const {
    std::vector<CDB_ATOM_NODE*> out;
    for (CDB_ATOM_NODE* a : m_design.netlist->nodes(CDB_TRAVERSE)) {
      if (std::string(WYS_INFO::get_wysiwyg_string_name(a->get_atom_type())) == type) out.push_back(a);
    }
    return out;
  }
};

}  // namespace

// Seven CGBs on one CDR PLL, five per PLL: two slices with masters at the offset (or the last of
// a short slice); the first new master takes the PLL, the second a copy of PLL and mux, and the
// core register reads the AND of both PLLs' output 6891. Channel order is by channel number: with
// the numbers reversed the old master ends up as the second slice's master and keeps its x1 clock
// source; in netlist order it falls into the first slice as a slave and gives up its PLL.
TEST_F(KvBondingTest, SevenCgbGroupIsSplitOverTwoPlls) {
  struct CASE {
    const char* name;
    std::vector<int> numbers;
    const char* first_master;   // keeps pll0
    const char* second_master;  // fed by the copy
    std::vector<const char*> first_slice;
    std::vector<const char*> second_slice;
  };
  const CASE cases[] = {
      {"netlist order", {0, 1, 2, 3, 4, 5, 6}, "ch1", "ch6", {"ch0", "ch1", "ch2", "ch3", "ch4"}, {"ch5", "ch6"}},
      {"reversed", {16, 15, 14, 13, 12, 11, 10}, "ch5", "ch0", {"ch6", "ch5", "ch4", "ch3", "ch2"}, {"ch1", "ch0"}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    m_design = DESIGN_FILE();
    load(cgb_group(7, c.numbers));
    duplicate();
    const std::string first = std::string("d|") + c.first_master + "|cgb";
    const std::string second = std::string("d|") + c.second_master + "|cgb";
    for (const char* ch : c.first_slice) EXPECT_EQ(driver(std::string("d|") + ch + "|cgb", 6814), first + ":7776") << ch;
    for (const char* ch : c.second_slice) EXPECT_EQ(driver(std::string("d|") + ch + "|cgb", 6814), second + ":7776") << ch;
    EXPECT_EQ(driver(first, 6801), "d|pll0|pll:6890");
    EXPECT_EQ(driver(second, 6801), "d|pll0|pll_DUP:6890");
    EXPECT_EQ(driver("d|pll0|pll_DUP", 3156), "d|pll0|mux_DUP:4513");
    // The old master keeps its x1 clock source only while it stays a master.
    const bool kept = std::string(c.second_master) == "ch0";
    EXPECT_EQ(enum_param(atom("d|ch0|cgb"), 5023), kept ? 3 : 10);
    if (!kept) {
      EXPECT_EQ(driver("d|ch0|cgb", 6801), "");
    }
    EXPECT_EQ(enum_param(atom(first), 5023), 3);
    // One AND cell of the two copies' 6891, and the register reads it.
    const std::vector<CDB_ATOM_NODE*> ands = atoms_of_type("lcell_and");
    ASSERT_EQ(ands.size(), 1u);
    EXPECT_EQ(ands[0]->get_string_hpath(), "d|pll0|pll_and");
    EXPECT_EQ(driver("d|lock", 2120), "d|pll0|pll_and:9");
    EXPECT_EQ(driver("d|pll0|pll_and", 12), "d|pll0|pll:6891");
    EXPECT_EQ(driver("d|pll0|pll_and", 13), "d|pll0|pll_DUP:6891");
    module.reset();
  }
}

// Groups that stay whole: five CGBs (the limit), a master CGB marked not bonded (502 true), and a
// large group on a PLL that is not a CDR PLL, which is left alone instead of stopping the
// compilation (the size is tested before the PLL's kind). Six CGBs give a second slice of one CGB
// that is its own master.
TEST_F(KvBondingTest, GroupsWithinTheLimitOrNotCandidatesStayWhole) {
  struct CASE {
    const char* name;
    int count;
    const char* kind;
    const char* extra;
    bool split;
  };
  const CASE cases[] = {{"five", 5, "cdr", "", false},
                        {"not bonded", 7, "cdr", "param d|ch0|cgb bool 502 1\n", false},
                        {"third PLL kind", 7, "pll3", "", false},
                        {"six", 6, "cdr", "", true}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    m_design = DESIGN_FILE();
    std::vector<int> numbers;
    for (int i = 0; i < c.count; ++i) numbers.push_back(i);
    load(cgb_group(c.count, numbers, c.kind) + c.extra);
    m_amu->clear_journal();
    duplicate();
    EXPECT_EQ(m_amu->journal().empty(), !c.split);
    if (c.split) {
      EXPECT_EQ(driver("d|ch5|cgb", 6814), "d|ch5|cgb:7776");
      EXPECT_EQ(driver("d|ch5|cgb", 6801), "d|pll0|pll_DUP:6890");
      EXPECT_EQ(driver("d|ch4|cgb", 6814), "d|ch1|cgb:7776");
    }
    module.reset();
  }
}

// The AND tree: a cell takes at most six signals; 13 signals give two cells of six and one of
// three (the two ANDs and the thirteenth signal), 6 one cell, and a single signal no cell.
TEST_F(KvBondingTest, AndTreeOfBondedSignals) {
  load("design d -part KV-S1\nkv_refclk d|rc0\n");
  for (const auto& [signals, cells] : {std::pair<int, std::vector<int>>{13, {6, 6, 3}}, {6, {6}}, {7, {6, 2}}, {1, {}}}) {
    SCOPED_TRACE(signals);
    std::vector<CDB_ATOM_OTERM*> outputs;
    for (int i = 0; i < signals; ++i) {
      CDB_ATOM_NODE* pll = m_amu->create_atom(static_cast<CDB_ATOM_TYPE>(152), op(6891), atom("d|rc0|div"), "p" + std::to_string(signals) + "_" + std::to_string(i));
      outputs.push_back(pll->get_output_term_by_type(op(6891), 0));
    }
    const std::size_t before = atoms_of_type("lcell_and").size();
    CDB_ATOM_OTERM* result = module->build_and_lut_for_bonded_signals(outputs, outputs.front());
    std::vector<CDB_ATOM_NODE*> made = atoms_of_type("lcell_and");
    made.erase(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(before));
    std::vector<int> inputs;
    for (const CDB_ATOM_NODE* a : made) inputs.push_back(static_cast<int>(a->get_iterms().size()));
    EXPECT_EQ(inputs, cells);
    if (cells.empty()) {
      EXPECT_EQ(result, outputs.front());
    } else {
      EXPECT_EQ(result->get_atom(), made.back());
    }
  }
}

// A CGB without a channel number stops the group's ordering with the atom's id.
TEST_F(KvBondingTest, MissingChannelNumberIsAnInternalError) {
  load(cgb_group(3, {0, 1, 2}) + "");
  CDB_ATOM_NODE* unnumbered = m_amu->create_atom(static_cast<CDB_ATOM_TYPE>(565), op(7776), atom("d|ch0|cgb"), "bare_cgb");
  EXPECT_EQ(expect_internal_error([&] { HSSI_MODULE_KV::channel_number_less(unnumbered, atom("d|ch0|cgb")); }).text(),
            "Channel number not defined on atom " + std::to_string(unnumbered->get_id()));
}

// Netlist chains that come back to an atom they passed stop with an internal error naming the
// atoms, in both the fix-up's chain collection and the contiguity check's head walk.
TEST_F(KvBondingTest, CyclicChainsAreInternalErrors) {
  load("design d -part KV-S1\nkv_refclk d|rc0\nfor {set i 0} {$i < 3} {incr i} { atom d|p$i hssi_8g_tx_pcs }\n"
       "connect d|p0:7569 d|p1:6553\nconnect d|p1:7569 d|p2:6553\nconnect d|p2:7569 d|p0:6553\n");
  std::vector<CDB_ATOM_NODE*> chained;
  EXPECT_EQ(expect_internal_error([&] { module->collect_chained_atoms(&chained, atom("d|p0"), op(7569), ip(6553)); }).text(),
            "Control-plane bonding chain of d|p0 returns to d|p0 from d|p2");
  EXPECT_EQ(expect_internal_error([&] { module->collect_chain_clusters(atom("d|p0"), ip(6553), FPP_SYMBOL::use("HSSI_TX_CHANNEL_CLUSTER"), nullptr); })
                .text(),
            "Control-plane bonding chain of d|p0 returns to d|p0 from d|p1");
}

// A group of one keeps its bonding inputs, and a bundle input that no member has a driver on is
// left alone, instead of stopping the fix-up.
TEST_F(KvBondingTest, LoneMastersAndUndrivenBundleInputsAreLeftAlone) {
  load("design d -part KV-S1\nkv_refclk d|rc0\natom d|a hssi_8g_tx_pcs\natom d|b hssi_8g_tx_pcs\natom d|c hssi_8g_tx_pcs\n"
       "connect d|c:7569 d|a:6553\n");
  const DB_INPUT_PORT_TYPE bundle[] = {ip(6553), ip(6524)};
  m_amu->clear_journal();
  module->rewire_bonding_bundle({atom("d|a")}, 2, bundle);
  module->rewire_bonding_bundle({atom("d|b"), atom("d|c")}, 2, bundle);
  EXPECT_TRUE(m_amu->journal().empty());
  EXPECT_EQ(driver("d|a", 6553), "d|c:7569");
  // Driven on one member: the chain runs from the first atom up.
  module->rewire_bonding_bundle({atom("d|b"), atom("d|a"), atom("d|c")}, 2, bundle);
  EXPECT_EQ(driver("d|b", 6553), "");
  EXPECT_EQ(driver("d|a", 6553), "d|b:7569");
  EXPECT_EQ(driver("d|c", 6553), "d|a:7569");
}

// A dummy channel copies the TX channel beside the master CGB: the copy's CGB takes every input of
// the master CGB and is held to its location, the serializer's data is cut and it is marked a
// dummy, the PCS becomes a bonded slave with its 6545 tied high, and the PLD interface takes the
// slave channel's PLD clock. The inserted flag belongs to the design's netlist.
TEST_F(KvBondingTest, DummyChannelCopy) {
  load(R"(design d -part KV-S1
kv_refclk d|rc0
kv_txpll d|pll0 d|rc0 cdr
atom d|pll0|cgb hssi_kv_pma_tx_cgb
connect d|pll0|pll:6890 d|pll0|cgb:6801
param d|pll0|cgb enum 5020 1
atom d|core_clk core_ff
foreach ch {ch0 ch1} {
  kv_duplex d|$ch d|rc0 - -master d|pll0|cgb
  connect d|core_clk:5112 d|$ch|tx_pldif:6888
}
param d|ch0|tx_pcs enum 4889 1
param d|ch1|tx_pcs enum 4889 2
connect d|ch0|tx_pcs:7569 d|ch1|tx_pcs:6553
connect d|ch1|tx_pcs:7568 d|ch0|tx_pcs:6554
connect d|ch0|tx_ser:7787 d|pll0|pll:3169
)");
  ASSERT_TRUE(design_step());
  EXPECT_FALSE(module->dummy_channels_inserted());
  FPP_CELL* channel = cell("d|ch0|tx_pcs")->ancestor(sym("HSSI_TX_CHANNEL_CLUSTER"));
  ASSERT_NE(channel, nullptr);
  const FPP_BBOX box(3, 7, 3, 7);
  CDB_ATOM_NODE* first = module->duplicate_tx_channel_cluster(atom("d|pll0|cgb"), box, channel, nullptr, m_amu.get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(driver("d|ch0|cgb_DUP", 6801), "d|pll0|pll:6890");
  EXPECT_EQ(driver("d|ch0|cgb_DUP", 6814), "");
  EXPECT_EQ(driver("d|ch0|tx_ser_DUP", 3076), "d|ch0|cgb_DUP:7775");
  EXPECT_EQ(driver("d|ch0|tx_ser_DUP", 6353), "");
  EXPECT_EQ(enum_param(atom("d|ch0|tx_ser_DUP"), 668), 1);
  EXPECT_EQ(atom("d|ch0|tx_pcs_DUP")->get_input_term_by_type(ip(6545), 0)->get_tie(), CDB_ITERM_TIE_LOGICAL_VCC);
  EXPECT_EQ(enum_param(atom("d|ch0|tx_pcs_DUP"), 4889), 2);
  EXPECT_EQ(enum_param(atom("d|ch0|tx_pcs_DUP"), 4891), 1);
  // One neighbour only: no bonding port of the copy is wired.
  EXPECT_EQ(driver("d|ch0|tx_pcs_DUP", 6553), "");
  EXPECT_EQ(driver("d|ch0|tx_pldif_DUP", 6888), "d|core_clk:5112");
  EXPECT_EQ(atom("d|ch0|tx_pad_DUP"), nullptr);
  EXPECT_TRUE(module->dummy_channels_inserted());
  CDB_ATOM_NETLIST other;
  PFLOW_ENV::get()->set_netlist(&other);
  EXPECT_FALSE(module->dummy_channels_inserted());
  PFLOW_ENV::get()->set_netlist(m_design.netlist.get());
  EXPECT_TRUE(module->dummy_channels_inserted());
}

// A bonded chain is contiguous only when all of its channels sit side by side on one of the
// device's bonding chains: on a device of two columns (a chain each) two channels side by side
// in one column and the third in the other are not, though no chain holds a gap.
TEST_F(KvBondingTest, ContiguityCountsEveryChannelOfTheChain) {
  read(R"(design d -part KV-S2
kv_refclk d|rc0
kv_txpll d|pll0 d|rc0 cdr
foreach ch {ch0 ch1 ch2} { kv_duplex d|$ch d|rc0 d|pll0 }
param d|ch0|tx_pcs enum 4889 1
param d|ch1|tx_pcs enum 4889 2
param d|ch2|tx_pcs enum 4889 2
connect d|ch0|tx_pcs:7569 d|ch1|tx_pcs:6553
connect d|ch1|tx_pcs:7568 d|ch0|tx_pcs:6554
connect d|ch1|tx_pcs:7569 d|ch2|tx_pcs:6553
connect d|ch2|tx_pcs:7568 d|ch1|tx_pcs:6554
)");
  KV_CONFIG config;
  config.strips = 2;
  config.columns = 2;
  const DEV_DEVICE* part = DMGR_UTILITY::get_current_device();
  DMGR_UTILITY::set_current_device(kv_generate_device(config, "KV-S2", std::make_unique<DEV_BASIC_INFO>(part->get_basic_info()->get_device_enum(), DEV_FAMILY_KOLVANEV),
                                                      std::make_unique<DEV_PART_INFO>(part->get_part_info()->get_part())));
  make_module();
  ASSERT_TRUE(module->create_device());
  ASSERT_TRUE(design_step());

  // The device's TX channels by bonding chain, each in chain order.
  std::map<const HSSI_CP_BONDING_UTIL*, std::vector<FPP_LOCATION*>> chains;
  for (FPP_LOCATION* l : module->get_fpp_device()->get_locations(sym("HSSI_TX_CHANNEL_CLUSTER"))) {
    if (const HSSI_CP_BONDING_UTIL* util = module->cp_bonding_util_of_location(l->id())) chains[util].push_back(l);
  }
  ASSERT_EQ(chains.size(), 2u);
  for (auto& [util, locations] : chains) {
    std::sort(locations.begin(), locations.end(), [u = util](FPP_LOCATION* a, FPP_LOCATION* b) { return u->channel_index(a->id()) < u->channel_index(b->id()); });
  }
  const std::vector<FPP_LOCATION*>& first = chains.begin()->second;
  const std::vector<FPP_LOCATION*>& second = std::next(chains.begin())->second;
  const auto tx = [&](int i) { return cell("d|ch" + std::to_string(i) + "|tx_pcs")->ancestor(sym("HSSI_TX_CHANNEL_CLUSTER")); };
  struct CASE {
    const char* name;
    FPP_LOCATION* third;
    bool contiguous;
  };
  for (const CASE& c : {CASE{"beside", first.at(2), true}, CASE{"gap", first.at(3), false}, CASE{"other chain", second.at(0), false}}) {
    SCOPED_TRACE(c.name);
    design()->place(tx(0), first.at(0));
    design()->place(tx(1), first.at(1));
    design()->place(tx(2), c.third);
    msg_log_clear();
    EXPECT_EQ(module->check_contiguity_of_bonded_channels(), c.contiguous);
    if (c.contiguous) {
      EXPECT_TRUE(msg_log().empty());
      continue;
    }
    // One error, naming the chain by its head's pad.
    ASSERT_EQ(msg_log().size(), 1u);
    EXPECT_EQ(msg_log().front().id, 178018u);
    ASSERT_EQ(msg_log().front().subs.size(), 1u);
    EXPECT_EQ(msg_log().front().subs.front().text, "d|ch0|tx_pad");
  }
}
