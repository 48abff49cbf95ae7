// The KOLVANEV module's restrictions: the CPRI, PMA-direct, xN, power and hard-IP device sides
// (resources and cluster locations) and design sides (requirements and cluster cells).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/device/dev_die_info.h"
#include "host/msg/msg.h"
#include "host/netlist/cga.h"
#include "tests/hssi/hssi_kv_module_fixture.h"

namespace {

// Channel ch0 runs CPRI on both PCS halves at RATE; ch1 is an ordinary channel.
std::string cpri_design(const std::string& part, const std::string& rate) {
  return "design d -part " + part +
         "\nkv_duplex d|ch0 d|rc0 d|pll0 -pll cdr\nkv_duplex d|ch1 d|rc0 d|pll0 -pll cdr\n"
         "param d|ch0|rx_pcs enum 4784 2\nparam d|ch0|tx_pcs enum 4867 3\n"
         "param d|ch0|rx_buf time 7500 \"" + rate + "\"\nparam d|ch0|tx_buf time 7500 \"" + rate + "\"\n";
}

}  // namespace

class KvRestrictionTest : public KvDesignTest {
 protected:
  std::vector<FPP_LOCATION*> locations(const char* type) const { return module->get_fpp_device()->get_locations(sym(type)); }
  FPP_CELL* tx(const std::string& ch) const { return cell(ch + "|tx_pcs")->parent(); }
  FPP_CELL* rx(const std::string& ch) const { return cell(ch + "|rx_pcs")->parent(); }
};

// A channel cluster carries the resource unless the die marks its PLD-PCS interface as not
// allowing CPRI: on the generated device each strip's top channel (index 5, both halves); a datum
// set by hand moves the resource with it, and a block answered false or not at all keeps it.
TEST_F(KvRestrictionTest, CpriResourceFollowsTheDie) {
  load("design d -part KV-S1\nkv_refclk d|rc0\n");
  const FPP_SYMBOL cpri = sym("CPRI_CHANNEL_RESTRICTION");
  // Per cluster type, the channel indexes without the resource and the interface block (by
  // global id) that must lack it too.
  const auto check = [&](const char* type, int element, const std::vector<int>& indexes, int restricted_block) {
    int without = 0;
    ASSERT_FALSE(locations(type).empty());
    for (FPP_LOCATION* l : locations(type)) {
      const int index = module->channel_index_of_cluster(sym(type), l->id());
      const FPP_LOCATION* iface = l->child(esym(element));
      const bool restricted = std::find(indexes.begin(), indexes.end(), index) != indexes.end() ||
                              (iface != nullptr && iface->payload() == restricted_block);
      EXPECT_EQ(l->has_resource(cpri), !restricted) << l->name();
      without += l->has_resource(cpri) ? 0 : 1;
    }
    // Some location lacks it exactly when some is restricted (the checks above are not vacuous).
    EXPECT_EQ(without > 0, !indexes.empty() || restricted_block >= 0) << type;
  };
  check("HSSI_RX_CHANNEL_CLUSTER", 1896, {5}, -1);
  check("HSSI_TX_CHANNEL_CLUSTER", 1898, {5}, -1);
  // Restrict the second RX PLD-PCS interface, lift the top TX one's mark, and build again.
  DEV_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info();
  const int restricted = place()->get_global_id(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, 1);
  die->set_bool_data(restricted, DEV_DIE_BOOL_CHANNEL_RESTRICTED, true);
  for (int i = 0; i < place()->get_num_element(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE); ++i) {
    const int gid = place()->get_global_id(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, i);
    if (die->can_give_bool_data(gid, DEV_DIE_BOOL_CHANNEL_RESTRICTED)) die->set_bool_data(gid, DEV_DIE_BOOL_CHANNEL_RESTRICTED, false);
  }
  make_module();
  ASSERT_TRUE(module->create_device());
  check("HSSI_RX_CHANNEL_CLUSTER", 1896, {5}, restricted);
  check("HSSI_TX_CHANNEL_CLUSTER", 1898, {}, -1);
}

// The CPRI requirement: every CPRI-mode channel on a family-8 device; on family 17 only above
// 4.9152 Gbps (strictly); with the force option always.
TEST_F(KvRestrictionTest, CpriRequirementByFamilyAndSpeed) {
  struct CASE {
    const char* part;
    const char* rate;
    bool force;
    bool required;
  };
  const CASE cases[] = {
      {"KV-S1", "1 Gbps", false, true},          {"KV-S1-F17", "4.9152 Gbps", false, false},
      {"KV-S1-F17", "6.144 Gbps", false, true},  {"KV-S1-F17", "4.9152 Gbps", true, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + c.rate + (c.force ? " forced" : ""));
    cfg_set_value("ftv_module_hssi_kv_force_apply_cpri_channel_speed_based_restriction", c.force ? "on" : "off");
    load(cpri_design(c.part, c.rate));
    ASSERT_TRUE(design_step());
    const FPP_SYMBOL cpri = sym("CPRI_CHANNEL_RESTRICTION");
    EXPECT_EQ(tx("d|ch0")->has_requirement(cpri), c.required);
    EXPECT_EQ(rx("d|ch0")->has_requirement(cpri), c.required);
    EXPECT_FALSE(tx("d|ch1")->has_requirement(cpri));
    EXPECT_FALSE(rx("d|ch1")->has_requirement(cpri));
    module->cleanup_design();
  }
}

// PMA direct on family 8: channel locations from index 3 of their strip (and the TX clusters'
// CGBs) carry the resource; each CDR PLL that reaches 3 or 6 CGBs gets its triplet's 10G clock
// network. The design side requires it of channels whose deserializer or serializer is direct.
TEST_F(KvRestrictionTest, PmaDirectLocationsAndRequirements) {
  load("design d -part KV-S1\nkv_duplex d|ch0 d|rc0 d|pll0 -pll cdr\nkv_duplex d|ch1 d|rc0 d|pll0 -pll cdr\nkv_duplex d|ch2 d|rc0 d|pll0 -pll cdr\n"
       "param d|ch0|rx_deser bool 671 1\nparam d|ch1|tx_ser bool 671 1\n"
       "atom d|core io_obuf\nconnect d|ch2|rx_deser:7765 d|core:9\n");
  const FPP_SYMBOL direct = sym("PMA_DIRECT_CHANNEL");
  for (const char* type : {"HSSI_RX_CHANNEL_CLUSTER", "HSSI_TX_CHANNEL_CLUSTER"}) {
    for (FPP_LOCATION* l : locations(type)) {
      const int index = module->channel_index_of_cluster(sym(type), l->id());
      if (index < 0) continue;
      EXPECT_EQ(l->has_resource(direct), index >= 3) << l->name();
      if (std::string(type) == "HSSI_TX_CHANNEL_CLUSTER") {
        EXPECT_EQ(l->child(esym(1892))->has_resource(direct), index >= 3) << l->name();
      }
    }
  }
  int networks = 0;
  for (FPP_LOCATION* pll : locations("CDR_PLL")) {
    const FPP_RR_NODE* out = pll->rr_node(sym("OPORT_10G_CLOCK_OUT"));
    if (out == nullptr) continue;
    ++networks;
    EXPECT_EQ(out->capacity(), static_cast<int>(out->fanout().size()));
    for (const FPP_RR_NODE* in : out->fanout()) EXPECT_EQ(in->port(), sym("IPORT_10G_CLOCK_IN"));
  }
  EXPECT_GT(networks, 0);
  ASSERT_TRUE(design_step());
  EXPECT_TRUE(rx("d|ch0")->has_requirement(direct));
  EXPECT_FALSE(tx("d|ch0")->has_requirement(direct));
  EXPECT_TRUE(tx("d|ch1")->has_requirement(direct));
  EXPECT_FALSE(rx("d|ch1")->has_requirement(direct));
  EXPECT_TRUE(rx("d|ch2")->has_requirement(direct));
}

// On another user family there is no PMA-direct restriction at all.
TEST_F(KvRestrictionTest, PmaDirectOnlyOnFamilyEight) {
  cfg_set_value("ftv_module_hssi_enable_merging", "off");
  load("design d -part KV-S1-F17\nkv_duplex d|ch0 d|rc0 d|pll0 -pll cdr\nparam d|ch0|tx_ser bool 671 1\n");
  use_families(DEV_FAMILY_KOLVANEV, DEV_FAMILY_KOLVANEV_F17);
  make_module();
  ASSERT_TRUE(module->create_device());
  for (FPP_LOCATION* l : module->get_fpp_device()->locations()) EXPECT_FALSE(l->has_resource(sym("PMA_DIRECT_CHANNEL"))) << l->name();
  ASSERT_TRUE(design_step());
  EXPECT_FALSE(tx("d|ch0")->has_requirement(sym("PMA_DIRECT_CHANNEL")));
}

// Each CDR PLL that clocks CGBs makes one six-pack location of the TX channels it reaches and
// their RX partners.
TEST_F(KvRestrictionTest, SixPackLocationsHoldTheChannelsAPllReaches) {
  load("design d -part KV-S1\nkv_refclk d|rc0\n");
  const std::vector<FPP_LOCATION*> packs = locations("HSSI_SIX_PACK_CLUSTER");
  ASSERT_FALSE(packs.empty());
  for (std::size_t i = 0; i < packs.size(); ++i) {
    EXPECT_EQ(packs[i]->name(), "HSSI_SIX_PACK_CLUSTER_" + std::to_string(i));
    const std::vector<FPP_LOCATION*> txs = packs[i]->descendants(sym("HSSI_TX_CHANNEL_CLUSTER"));
    const std::vector<FPP_LOCATION*> rxs = packs[i]->descendants(sym("HSSI_RX_CHANNEL_CLUSTER"));
    EXPECT_GE(txs.size(), 1u);
    EXPECT_LE(txs.size(), 6u);
    ASSERT_EQ(txs.size(), rxs.size());
    for (FPP_LOCATION* t : txs) {
      FPP_LOCATION* partner = module->get_paired_channel_location(t);
      EXPECT_NE(std::find(rxs.begin(), rxs.end(), partner), rxs.end()) << t->name();
    }
  }
  // A CDR PLL of every six-pack reaches its channels' CGBs.
  EXPECT_LE(packs.size(), locations("CDR_PLL").size());
}

// With the option on, an xN master with one to six slaves makes a six-pack cell of the slave
// channels and their partners; seven slaves, or a master in a PLL channel, make none.
TEST_F(KvRestrictionTest, SixPackCellsOfXnGroups) {
  cfg_set_value("ftv_module_hssi_enable_xn_restrictions", "on");
  load("design d -part KV-S2\nkv_bonded_group d|g d|rc0 d|pll0 3 -pll cdr\nkv_bonded_group d|h d|rc1 d|pll1 8 -pll cdr\n");
  ASSERT_TRUE(design_step());
  const std::vector<FPP_CELL*>& packs = design()->get_cells(sym("HSSI_SIX_PACK_CLUSTER"));
  ASSERT_EQ(packs.size(), 1u);
  EXPECT_EQ(packs[0]->name(), "HSSI_SIX_PACK_CLUSTER_0");
  std::vector<FPP_CELL*> children = packs[0]->children();
  std::vector<FPP_CELL*> expected;
  for (const char* ch : {"d|g|ch1", "d|g|ch2"}) {
    expected.push_back(tx(ch));
    expected.push_back(rx(ch));
  }
  // The master's PLL joins when it has no six-pack yet.
  for (FPP_CELL* c : children) {
    if (c->type() == sym("CDR_PLL_MUX_CLUSTER")) expected.push_back(c);
  }
  EXPECT_EQ(children, expected);
  EXPECT_EQ(tx("d|h|ch1")->parent(), nullptr);
}

// A master CGB outside every channel (no PLL clocks it, it drives its own bonding input) gathers
// its slaves' channels into a six-pack with no PLL; it is no channel of the six-pack itself.
TEST_F(KvRestrictionTest, SixPackOfAMasterOutsideEveryChannel) {
  cfg_set_value("ftv_module_hssi_enable_xn_restrictions", "on");
  load("design d -part KV-S1\nkv_refclk d|rc0\natom d|cgb hssi_kv_pma_tx_cgb\nparam d|cgb bool 502 0\nconnect d|cgb:7776 d|cgb:6814\n"
       "foreach ch {ch0 ch1 ch2} {\n  kv_duplex d|$ch d|rc0 - -master d|cgb\n}\n");
  ASSERT_TRUE(design_step());
  const std::vector<FPP_CELL*>& packs = design()->get_cells(sym("HSSI_SIX_PACK_CLUSTER"));
  ASSERT_EQ(packs.size(), 1u);
  std::vector<FPP_CELL*> expected;
  for (const char* ch : {"d|ch0", "d|ch1", "d|ch2"}) {
    expected.push_back(tx(ch));
    expected.push_back(rx(ch));
  }
  EXPECT_EQ(packs[0]->children(), expected);
  EXPECT_EQ(cell("d|cgb")->ancestor(sym("HSSI_SIX_PACK_CLUSTER")), nullptr);
}

// Five supplies times the strips: one location each, named by the supply and the strip, whose
// option resource every powered location of the strip shares.
TEST_F(KvRestrictionTest, PowerSupplyLocationsShareOneResourcePerStrip) {
  load("design d -part KV-S2\nkv_refclk d|rc0\n");
  const std::vector<FPP_SYMBOL>& supplies = HSSI_MODULE_KV::power_supply_symbols();
  ASSERT_EQ(supplies.size(), 5u);
  const int strips = place()->get_num_element(DEV_ELEMENT_HSSI_STRIP);
  ASSERT_EQ(strips, 2);
  for (FPP_SYMBOL supply : supplies) {
    const std::vector<FPP_LOCATION*> strip_locations = module->get_fpp_device()->get_locations(supply);
    ASSERT_EQ(strip_locations.size(), 2u) << supply.text();
    for (int i = 0; i < strips; ++i) {
      EXPECT_EQ(strip_locations[i]->name(), supply.text() + "_" + std::to_string(i));
      EXPECT_EQ(strip_locations[i]->payload(), place()->get_global_id(DEV_ELEMENT_HSSI_STRIP, i));
    }
  }
  // Supply 9 powers the buffers; both buffers of a strip share its resource, the other strip's
  // buffers another.
  const FPP_SYMBOL tx9 = supplies[1];
  const auto resource_of = [&](const FPP_LOCATION* l, FPP_SYMBOL name) -> const FPP_RESOURCE* {
    for (const auto& ref : l->resources())
      if (ref.resource->name() == name) return ref.resource;
    return nullptr;
  };
  const std::vector<FPP_LOCATION*> rx_bufs = locations("HSSI_PMA_RX_BUF");
  ASSERT_GE(rx_bufs.size(), 2u);
  const FPP_LOCATION* first = rx_bufs.front();
  const FPP_LOCATION* last = rx_bufs.back();
  ASSERT_NE(resource_of(first, tx9), nullptr);
  EXPECT_NE(resource_of(first, tx9), resource_of(last, tx9));
  EXPECT_EQ(resource_of(first, tx9), resource_of(module->get_fpp_device()->get_locations(tx9).front(), tx9));
  // Supply 18 powers only the hard IP; reference-clock clusters with their two pads take 21-23.
  EXPECT_EQ(resource_of(first, supplies[0]), nullptr);
  for (const FPP_LOCATION* refclk : locations("HSSI_REFCLK_CLUSTER")) {
    if (refclk->descendants(sym("IO_PAD")).size() != 2) continue;
    EXPECT_NE(resource_of(refclk, supplies[4]), nullptr) << refclk->name();
    EXPECT_EQ(resource_of(refclk, tx9), nullptr) << refclk->name();
  }
}

// A buffer that accepts one of the legal voltages requires it; one that accepts all requires
// nothing; one that accepts several but not all stays unrestricted (no internal error).
TEST_F(KvRestrictionTest, PowerRequirementOnlyForASingleVoltage) {
  const std::vector<DEV_VOLTAGE_ENUM> legal = [] {
    HssiFrameworkTest::use_part("KV-S1");
    return DMGR_UTILITY::get_current_device()->get_basic_info()->get_legal_voltages(static_cast<DEV_POWER_SUPPLY_ENUM>(9));
  }();
  ASSERT_GE(legal.size(), 2u) << "the part gives supply 9 several legal voltages";
  const std::string one = std::to_string(legal.front());
  std::string two = std::to_string(legal[0]) + "," + std::to_string(legal[1]);
  load("design d -part KV-S1\nkv_duplex d|ch0 d|rc0 d|pll0 -pll cdr\nkv_duplex d|ch1 d|rc0 d|pll0 -pll cdr\nkv_duplex d|ch2 d|rc0 d|pll0 -pll cdr\n"
       "supply_voltages d|ch0|tx_buf 9 " + one + "\nsupply_voltages d|ch2|tx_buf 9 " + two + "\n");
  ASSERT_TRUE(design_step());
  const FPP_SYMBOL tx9 = HSSI_MODULE_KV::power_supply_symbols()[1];
  EXPECT_TRUE(cell("d|ch0|tx_buf")->has_requirement(tx9, FPP_VAL(FPP_SYMBOL::use(dstr_get_debug_string(legal.front())))));
  EXPECT_FALSE(cell("d|ch1|tx_buf")->has_requirement(tx9));
  EXPECT_EQ(cell("d|ch2|tx_buf")->has_requirement(tx9), false) << "several of " << legal.size() << " voltages";
  if (legal.size() == 2) SUCCEED() << "two of two legal voltages is all of them";
}

// The hard IP's device side on KV-S2: four cluster locations over the lane chain's channels by
// lane count, the LbT resource where the die allows it, the reset pad's route and its name.
TEST_F(KvRestrictionTest, HardIpLocationsByLaneCount) {
  load("design d -part KV-S2\nkv_refclk d|rc0\n");
  const int hips = place()->get_num_element(DEV_ELEMENT_HD_VELPE2_HIP_TOP);
  ASSERT_GE(hips, 1);
  const struct {
    const char* type;
    std::size_t channels;
  } sizes[] = {{"HSSI_PCIE_HIP_X1_CLUSTER", 2}, {"HSSI_PCIE_HIP_X2_CLUSTER", 3}, {"HSSI_PCIE_HIP_X4_CLUSTER", 5}, {"HSSI_PCIE_HIP_X8_CLUSTER", 9}};
  for (const auto& size : sizes) {
    const std::vector<FPP_LOCATION*> clusters = locations(size.type);
    ASSERT_EQ(clusters.size(), static_cast<std::size_t>(hips)) << size.type;
    FPP_LOCATION* x = clusters.front();
    EXPECT_EQ(x->name(), std::string(size.type) + "_0");
    EXPECT_EQ(x->descendants(esym(1854)).size(), 1u);
    EXPECT_EQ(x->descendants(sym("HSSI_TX_CHANNEL_CLUSTER")).size(), size.channels) << size.type;
    EXPECT_EQ(x->descendants(sym("HSSI_RX_CHANNEL_CLUSTER")).size(), size.channels) << size.type;
  }
  // x2 holds lane positions 0, 1 and 4: the x4 run minus positions 2 and 3.
  FPP_LOCATION* x2 = locations("HSSI_PCIE_HIP_X2_CLUSTER").front();
  FPP_LOCATION* x4 = locations("HSSI_PCIE_HIP_X4_CLUSTER").front();
  for (FPP_LOCATION* t : x2->descendants(sym("HSSI_TX_CHANNEL_CLUSTER"))) {
    const std::vector<FPP_LOCATION*> in_x4 = x4->descendants(sym("HSSI_TX_CHANNEL_CLUSTER"));
    EXPECT_NE(std::find(in_x4.begin(), in_x4.end(), t), in_x4.end());
  }
  const int hip = place()->get_global_id(DEV_ELEMENT_HD_VELPE2_HIP_TOP, 0);
  FPP_LOCATION* hip_location = module->get_fpp_device()->get_location_by_payload(hip);
  const DEV_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info();
  EXPECT_EQ(hip_location->has_resource(sym("LBT_HIP")), die->get_bool_data(hip, DEV_DIE_BOOL_HIP_CAN_CONFIGURE_DEVICE));
  ASSERT_EQ(module->perstn_pad_names().count(hip), 1u);
  FPP_LOCATION* pad = nullptr;
  for (FPP_LOCATION* l : locations("IO_PAD"))
    if (l->name() == module->perstn_pad_names().at(hip)) pad = l;
  ASSERT_NE(pad, nullptr);
  const FPP_RR_NODE* perst = pad->rr_node(sym("OPORT_PINPERSTN"));
  ASSERT_NE(perst, nullptr);
  ASSERT_EQ(perst->fanout().size(), 1u);
  EXPECT_EQ(perst->fanout().front()->location(), hip_location);
}

// The design side: four lanes make an x4 cluster of the hard IP, its channels and its transmit
// PLL; LbT mode requires the resource; the reset pin is linked to its pad.
TEST_F(KvRestrictionTest, HardIpClusterOfFourLanes) {
  load("design d -part KV-S2\nkv_duplex d|m d|rc0 d|pll0 -pll cdr\n"
       "kv_duplex d|g|ch0 d|rc0 - -master d|m|cgb\nkv_duplex d|g|ch1 d|rc0 - -master d|m|cgb\n"
       "kv_duplex d|g|ch2 d|rc0 - -master d|m|cgb\nkv_duplex d|g|ch3 d|rc0 - -master d|m|cgb\n"
       "kv_pcie_hip d|hip d|g|ch0 d|g|ch1 d|g|ch2 d|g|ch3\n"
       "param d|hip enum 3553 1\nhip_reset_controller d|rst d|hip\nhip_perst_pin d|perst d|hip\n");
  ASSERT_TRUE(design_step());
  FPP_CELL* hip = cell("d|hip");
  FPP_CELL* cluster = hip->parent();
  ASSERT_NE(cluster, nullptr);
  EXPECT_EQ(cluster->type(), sym("HSSI_PCIE_HIP_X4_CLUSTER"));
  EXPECT_EQ(cluster->name(), "HSSI_PCIE_HIP_X4_CLUSTER_0");
  std::vector<FPP_CELL*> expected{hip};
  for (int i = 0; i < 4; ++i) expected.push_back(rx("d|g|ch" + std::to_string(i)));
  for (int i = 0; i < 4; ++i) expected.push_back(tx("d|g|ch" + std::to_string(i)));
  std::vector<FPP_CELL*> children = cluster->children();
  ASSERT_GE(children.size(), expected.size());
  EXPECT_EQ(std::vector<FPP_CELL*>(children.begin(), children.begin() + 9), expected);
  EXPECT_TRUE(hip->has_requirement(sym("LBT_HIP")));
  int lbt_reset = 0;
  EXPECT_TRUE(cga_current_interface()->get_enum_data(atom("d|rst"), static_cast<CGA_ENUM_DATA_ENUM>(637), &lbt_reset));
  EXPECT_EQ(lbt_reset, 1) << "the TX PLL reset from the hard IP";
  const std::vector<FPP_LINK*> perst = cell("d|perst|pad")->get_links(sym("OPORT_PINPERSTN"));
  ASSERT_EQ(perst.size(), 1u);
  EXPECT_EQ(perst.front()->destination_cell(), hip);
}

// The reset pin's wiring: tied to GND it is accepted only without the hard reset controller; from
// core logic it is refused with the message of the controller's mode.
TEST_F(KvRestrictionTest, HardIpResetPinWiring) {
  struct CASE {
    const char* wiring;
    int hard_reset;
    bool ok;
    uint32_t message;
  };
  const CASE cases[] = {
      {"tie d|hip:5996 gnd\n", 0, true, 0},
      {"tie d|hip:5996 gnd\n", 1, false, 11848},
      {"atom d|logic reg\nconnect d|logic:17 d|hip:5996\n", 0, false, 11863},
      {"atom d|logic reg\nconnect d|logic:17 d|hip:5996\n", 1, false, 11848},
      {"", 1, true, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.wiring);
    load(std::string("design d -part KV-S2\nkv_duplex d|ch0 d|rc0 d|pll0 -pll cdr\nkv_pcie_hip d|hip d|ch0\nparam d|hip enum 3552 ") +
         std::to_string(c.hard_reset) + "\n" + c.wiring);
    msg_log_clear();
    EXPECT_EQ(design_step(), c.ok);
    int found = 0;
    for (const MSG_RECORD& e : msg_log()) found += e.id == c.message ? 1 : 0;
    EXPECT_EQ(found, c.message != 0 ? 1 : 0);
    module->cleanup_design();
  }
}
