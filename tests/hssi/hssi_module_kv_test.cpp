// The KOLVANEV module's frame, services and device step on generated KV parts: leaf locations
// with their merge resources, channel indexes per strip, reference-clock blocks, dedicated
// reference-clock resources, RX-pin pads, the port mapping and the routing-data searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/device/dev_device.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/device/dygr_route_info.h"
#include "host/devices/tv_generator.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "tests/hssi/hssi_kv_module_fixture.h"

namespace {

TEST_F(HssiModuleKvTest, LeafLocationsCarryTheirMergeResources) {
  HSSI_MODULE_KV* kv = device_step("KV-S2");
  FPP_DEVICE* device = kv->get_fpp_device();
  const FPP_SYMBOL merge = sym("MERGE_GROUP");
  const FPP_SYMBOL fxmm = sym("HSSI_FXMM_INTERFACE_GROUP");
  const std::set<int> merge_elements{1851, 1892, 1888, 1887, 1066, 1157, 1893};
  int checked = 0;
  for (int e : hssi_kv_leaf_element_reference_list()) {
    for (int i = 0; i < place()->get_num_element(element(e)); ++i) {
      const int gid = place()->get_global_id(element(e), i);
      FPP_LOCATION* location = device->get_location_by_payload(gid);
      if (!enabled_path(gid)) {
        EXPECT_EQ(location, nullptr) << gid;  // the disabled superblock
        continue;
      }
      // A composite block (a superblock) is visited for its children, which it has none of.
      if (DMGR_UTILITY::get_current_device()->get_die_info()->get_element_desc(gid)->get_bool_data(DEV_ELEMENT_BOOL_HAS_CHILD_BLOCKS)) continue;
      ASSERT_NE(location, nullptr) << "element " << e;
      ++checked;
      EXPECT_EQ(location->type(), esym(e));
      EXPECT_EQ(location->has_resource(merge), merge_elements.count(e) == 1) << "element " << e;
      EXPECT_EQ(location->has_resource(fxmm), e == 1066) << "element " << e;
      EXPECT_EQ(location->allows_mergable_cells(), merge_elements.count(e) == 1) << "element " << e;
    }
  }
  EXPECT_GT(checked, 100);
  // The PLL aux blocks get merge locations with one merge resource each (the leaf visit and the
  // PLL aux step both reach them); the scan's skipped and forced-out elements none.
  for (int i = 0; i < place()->get_num_element(DEV_ELEMENT_HSSI_PLL_AUX); ++i) {
    FPP_LOCATION* location = device->get_location_by_payload(place()->get_global_id(DEV_ELEMENT_HSSI_PLL_AUX, i));
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(std::count_if(location->resources().begin(), location->resources().end(), [&](const FPP_LOCATION::RESOURCE_REF& r) { return r.resource->name() == merge; }), 1)
        << location->name();
  }
  for (int e : {163, 1134}) EXPECT_EQ(device->get_location_by_payload(place()->get_global_id(element(e), 0)), nullptr) << e;
}

TEST_F(HssiModuleKvTest, LeafTableCases) {
  msg_debug_enable("HSSI", 2);
  msg_debug_capture(true);
  HSSI_MODULE_KV* kv = device_step("KV-S1");
  struct ROW {
    int element;
    bool leaf;
  };
  // Forced entries, scanned leaves, composites and the skipped element; 1157 becomes a leaf with
  // the PLL aux step.
  for (const ROW& r : {ROW{1881, true}, ROW{1060, true}, ROW{1854, true}, ROW{1894, false}, ROW{1134, false}, ROW{1157, true}, ROW{1882, true},
                       ROW{1898, true}, ROW{706, false}, ROW{827, false}, ROW{163, false}, ROW{1885, true}}) {
    EXPECT_EQ(kv->is_leaf_element(esym(r.element)), r.leaf) << r.element;
  }
  EXPECT_FALSE(kv->is_leaf_element(FPP_SYMBOL::use("NOT_AN_ELEMENT")));
  // The scan against the reference list: a leaf the scan found outside the list is named (the PLL
  // aux block, the third TX PLL), a listed leaf the scan agrees with or the forcing settles is not.
  const std::string& debug = msg_debug_captured();
  struct LINE {
    int element;
    bool named;
  };
  for (const LINE& l : {LINE{1157, true}, LINE{1902, true}, LINE{1905, true}, LINE{1882, false}, LINE{1881, false}, LINE{1894, false},
                        LINE{1134, false}, LINE{1060, false}, LINE{163, false}}) {
    const std::string line = std::string("Element ") + dstr_get_debug_string(element(l.element)) + " is considered leaf";
    EXPECT_EQ(debug.find(line) != std::string::npos, l.named) << l.element;
  }
  EXPECT_EQ(debug.find("by hardcoded list but not by scanning"), std::string::npos);
}

TEST_F(HssiModuleKvTest, ChannelIndexesPerStrip) {
  HSSI_MODULE_KV* kv = device_step("KV-S2");
  FPP_DEVICE* device = kv->get_fpp_device();
  for (const char* type : {"HSSI_RX_CHANNEL_CLUSTER", "HSSI_TX_CHANNEL_CLUSTER"}) {
    const FPP_SYMBOL t = sym(type);
    const std::vector<FPP_LOCATION*> clusters = device->get_locations(t);
    ASSERT_EQ(clusters.size(), 12u) << type;
    const DEV_ELEMENT_ENUM interface = t == sym("HSSI_RX_CHANNEL_CLUSTER") ? DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE : DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE;
    std::map<int, std::vector<int>> by_strip;  // strip gid -> indexes in device order
    for (FPP_LOCATION* cluster : clusters) {
      FPP_LOCATION* iface = cluster->child(PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(interface));
      ASSERT_NE(iface, nullptr);
      const int strip = place()->get_hierarchy_info()->find_parent(iface->payload(), DEV_ELEMENT_HSSI_STRIP);
      const int index = kv->channel_index_of_cluster(t, cluster->id());
      by_strip[strip].push_back(index);
      // The channel's row inside its strip is its index (six channels per strip).
      EXPECT_EQ(index, place()->get_block(iface->payload())->y % 6) << cluster->name();
      EXPECT_EQ(kv->is_in_bottom_triplet(cluster), index <= 2) << cluster->name();
    }
    ASSERT_EQ(by_strip.size(), 2u);
    for (const auto& [strip, indexes] : by_strip) EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 3, 4, 5})) << type;
  }
  FPP_LOCATION* not_a_channel = device->get_locations(esym(1882)).front();
  EXPECT_EQ(kv->channel_index_of_cluster(sym("HSSI_RX_CHANNEL_CLUSTER"), not_a_channel->id()), -1);
  EXPECT_EQ(expect_internal_error([&] { kv->channel_index_of_cluster(esym(1882), 0); }).text(),
            "(cluster_type == HSSI_RX_CHANNEL_CLUSTER) || (cluster_type == HSSI_TX_CHANNEL_CLUSTER)");
  EXPECT_EQ(expect_internal_error([&] { kv->is_in_bottom_triplet(not_a_channel); }).text(),
            "(chan_cluster_location->type() == HSSI_RX_CHANNEL_CLUSTER) || (chan_cluster_location->type() == HSSI_TX_CHANNEL_CLUSTER)");
}

// A channel whose PCS half is disabled keeps its PMA half in the channel clusters but gets no
// index, and the channels above it keep their rows: the strip's count goes on.
TEST_F(HssiModuleKvTest, DisabledChannelKeepsTheCountGoing) {
  use_part("KV-S2");
  DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  const int pcs = place()->get_global_id(element(831), 2);  // strip 0, channel 2, and everything in it
  device->get_die_info()->set_enabled(pcs, false);
  for (int g = place()->get_hierarchy_info()->get_first_child(pcs); g != DEV_ILLEGAL_GLOBAL_ID; g = place()->get_hierarchy_info()->get_next_sibling(g)) {
    device->get_die_info()->set_enabled(g, false);
  }
  make_module();
  // The clustering numbers the channels; the later steps need each channel whole (a PLL channel
  // whose TX half has no duplex partner is an internal error).
  device->get_die_info()->get_dygr_die_info()->load_data(DYGR_DATA_ROUTE);
  module->create_leaf_locations();
  module->create_clustered_locations();
  for (const auto& [type, buffer_element] : {std::pair{"HSSI_RX_CHANNEL_CLUSTER", 1889}, std::pair{"HSSI_TX_CHANNEL_CLUSTER", 1891}}) {
    const FPP_SYMBOL t = sym(type);
    std::map<int, std::vector<std::pair<int, int>>> by_strip;  // strip gid -> (row, index)
    for (FPP_LOCATION* cluster : module->get_fpp_device()->get_locations(t)) {
      FPP_LOCATION* buffer = cluster->child(esym(buffer_element));
      ASSERT_NE(buffer, nullptr) << cluster->name();
      const int strip = place()->get_hierarchy_info()->find_parent(buffer->payload(), DEV_ELEMENT_HSSI_STRIP);
      by_strip[strip].emplace_back(place()->get_block(buffer->payload())->y % 6, module->channel_index_of_cluster(t, cluster->id()));
    }
    ASSERT_EQ(by_strip.size(), 2u) << type;
    for (auto& [strip, rows] : by_strip) std::sort(rows.begin(), rows.end());  // the TX cluster of row 2 is made last
    EXPECT_EQ(by_strip.begin()->second, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, -1}, {3, 3}, {4, 4}, {5, 5}})) << type;
    EXPECT_EQ(std::next(by_strip.begin())->second, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}})) << type;
  }
}

TEST_F(HssiModuleKvTest, ReferenceClockBlocksPadsAndDedicatedResources) {
  HSSI_MODULE_KV* kv = device_step("KV-S2");
  FPP_DEVICE* device = kv->get_fpp_device();
  // One counted block per strip: the triplet that holds the strip's divider; the RX-pin dividers
  // sit inside the channels and are not a block's own.
  EXPECT_EQ(kv->refclk_block_count(), 2);
  const FPP_SYMBOL dedicated = sym("HSSI_DEDICATED_REFCLK");
  int with = 0;
  for (FPP_LOCATION* divider : device->get_locations(esym(1894))) {
    const int parent = place()->get_hierarchy_info()->get_parent(divider->payload());
    const bool strip_divider = place()->get_block(parent)->element == DEV_ELEMENT_HSSI_REFCLK_BLOCK;
    EXPECT_EQ(divider->has_resource(dedicated), strip_divider) << divider->name();
    with += divider->has_resource(dedicated) ? 1 : 0;
    ASSERT_NE(divider->ancestor(sym("HSSI_REFCLK_CLUSTER")), nullptr);
  }
  EXPECT_EQ(with, 2);
  // The RX-pin pads: the P pads of every channel (refclk capable, not dedicated).
  const DEV_PAD_INFO* pads = DMGR_UTILITY::get_current_device()->get_pad_info();
  std::set<unsigned> expected;
  for (int i = 0; i < pads->get_num_pads(); ++i) {
    const DEV_PAD* pad = pads->get_pad(i);
    const std::string name = pad->get_string_data(DEV_PAD_STRING_IC_DESIGN_NAME);
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "RXP") == 0 && name.find("ATT") == std::string::npos) {
      expected.insert(static_cast<unsigned>(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID)));
    }
  }
  EXPECT_EQ(expected.size(), 12u);
  EXPECT_EQ(kv->rx_pin_refclk_pad_gids(), expected);
  // The pad map: every pad by its name.
  EXPECT_EQ(kv->pad_by_name().size(), static_cast<std::size_t>(pads->get_num_pads()));
  ASSERT_EQ(kv->pad_by_name().count("S1_REFCLK_P"), 1u);
  EXPECT_EQ(kv->pad_by_name().at("S1_REFCLK_P")->get_string_data(DEV_PAD_STRING_IC_DESIGN_NAME), "S1_REFCLK_P");
}

TEST_F(HssiModuleKvTest, DisabledDividerIsNotCounted) {
  use_part("KV-S2");
  DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  int divider = DEV_ILLEGAL_GLOBAL_ID;  // strip 0's own divider, in its first triplet
  for (int i = 0; divider == DEV_ILLEGAL_GLOBAL_ID; ++i) {
    const int gid = place()->get_global_id(DEV_ELEMENT_HSSI_REFCLK_DIVIDER, i);
    if (place()->get_block(place()->get_hierarchy_info()->get_parent(gid))->element == DEV_ELEMENT_HSSI_REFCLK_BLOCK) divider = gid;
  }
  device->get_die_info()->set_enabled(divider, false);
  make_module();
  module->create_device();
  EXPECT_EQ(module->refclk_block_count(), 1);
  EXPECT_EQ(module->get_fpp_device()->get_location_by_payload(divider), nullptr);
}

TEST_F(HssiModuleKvTest, GpioOnlyBuildsNoTransceiverLocations) {
  cfg_set_value("ftv_periphery_placement_module_hssi_enable_gpio_resource_only", "on");
  HSSI_MODULE_KV* kv = device_step("KV-S1");
  EXPECT_TRUE(kv->get_fpp_device()->get_locations(esym(1882)).empty());
  EXPECT_TRUE(kv->get_fpp_device()->get_locations(sym("HSSI_RX_CHANNEL_CLUSTER")).empty());
  EXPECT_EQ(kv->refclk_block_count(), 1);  // the scans still run
  EXPECT_EQ(kv->rx_pin_refclk_pad_gids().size(), 6u);
}

TEST_F(HssiModuleKvTest, OptionsOffLeaveResourcesOut) {
  // The options it sets are read once per process.
  in_own_process([&] {
    cfg_set_value("ftv_module_hssi_enable_merging", "off");
    cfg_set_value("hssi_module_add_dedicated_refclk_constraint", "off");
    HSSI_MODULE_KV* kv = device_step("KV-S1");
    for (FPP_LOCATION* location : kv->get_fpp_device()->locations()) {
      if (location->type() == sym("CDR_PLL_MUX_CLUSTER") || location->type() == sym("CDR_PLL_CHANNEL_CLUSTER") || location->type() == esym(1157)) continue;
      EXPECT_FALSE(location->has_resource(sym("MERGE_GROUP"))) << location->name();
      EXPECT_FALSE(location->has_resource(sym("HSSI_FXMM_INTERFACE_GROUP"))) << location->name();
      EXPECT_FALSE(location->has_resource(sym("HSSI_DEDICATED_REFCLK"))) << location->name();
    }
    EXPECT_EQ(kv->refclk_block_count(), 1);
  });
}

TEST_F(HssiModuleKvTest, PortMappingCases) {
  use_part("KV-S1");
  module.reset(new HSSI_MODULE_KV());
  HSSI_MODULE_KV* kv = module.get();
  PCC_TRANSLATOR* t = PCC_TRANSLATOR::get();
  const auto ip = [&](int p) { return t->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(p), 0); };
  const auto op = [&](int p) { return t->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(p), 0); };
  struct IN_ROW {
    int element, port, index;
    FPP_SYMBOL type, symbol;
  };
  const FPP_SYMBOL rx = sym("HSSI_RX_CHANNEL_CLUSTER"), tx = sym("HSSI_TX_CHANNEL_CLUSTER");
  for (const IN_ROW& r : {IN_ROW{1882, 6473, 0, rx, sym("IPORT_RX_DUPLEX_IN")}, IN_ROW{1882, 6509, 0, rx, sym("IPORT_RX_DUPLEX_IN")},
                          IN_ROW{1883, 6575, 0, tx, sym("IPORT_TX_DUPLEX_IN")}, IN_ROW{1889, 6781, 0, rx, sym("IPORT_RX_DUPLEX_IN")},
                          IN_ROW{1887, 6724, 10, esym(1887), ip(6724)}, IN_ROW{1887, 6722, 0, esym(1887), ip(6724)},
                          IN_ROW{1888, 6726, 0, sym("CDR_PLL_MUX_CLUSTER"), ip(6728)}, IN_ROW{1888, 6749, 0, sym("CDR_PLL_MUX_CLUSTER"), ip(6728)},
                          IN_ROW{1892, 6803, 0, esym(1892), ip(6801)}, IN_ROW{1892, 6799, 0, esym(1892), ip(6801)},
                          IN_ROW{1892, 6816, 0, esym(1892), ip(6814)}, IN_ROW{1892, 6813, 0, esym(1892), ip(6814)},
                          IN_ROW{1893, 3076, 0, esym(1893), ip(3076)}, IN_ROW{518, 71, 3, esym(518), t->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(71), 3)},
                          IN_ROW{1853, 6724, 4, esym(1853), t->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(6724), 4)},
                          IN_ROW{1907, 7018, 0, esym(1907), ip(7018)}, IN_ROW{1907, 6473, 0, esym(1907), ip(6473)}}) {
    EXPECT_EQ(kv->iport_enum_to_symbol(esym(r.element), static_cast<DB_INPUT_PORT_TYPE>(r.port), static_cast<uint16_t>(r.index)), FPP_SYMBOL_PAIR(r.type, r.symbol))
        << r.element << "." << r.port << "[" << r.index << "]";
  }
  struct OUT_ROW {
    int element, port;
    FPP_SYMBOL type, symbol;
  };
  for (const OUT_ROW& r : {OUT_ROW{1882, 7522, rx, sym("OPORT_RX_DUPLEX_OUT")}, OUT_ROW{1883, 7576, tx, sym("OPORT_TX_DUPLEX_OUT")},
                           OUT_ROW{1893, 7788, tx, sym("OPORT_TX_DUPLEX_OUT")}, OUT_ROW{1897, 7791, tx, sym("OPORT_TX_DUPLEX_OUT")},
                           OUT_ROW{1894, 7790, sym("HSSI_REFCLK_CLUSTER"), op(7790)}, OUT_ROW{1898, 7851, tx, sym("OPORT_TX_PCS_CLOCK_OUT")},
                           OUT_ROW{1897, 7837, tx, sym("OPORT_TX_PCS_CLOCK_OUT")}, OUT_ROW{1896, 7829, rx, sym("OPORT_RX_PCS_CLOCK_OUT")},
                           OUT_ROW{1895, 7795, rx, sym("OPORT_RX_PCS_CLOCK_OUT")}, OUT_ROW{1892, 7776, esym(1892), op(7776)},
                           // Blocks outside the channels keep the host's mapping, even for a port
                           // that a channel block maps to a cluster port.
                           OUT_ROW{518, 22, esym(518), op(22)}, OUT_ROW{1902, 7916, esym(1902), op(7916)},
                           OUT_ROW{1905, 4427, esym(1905), op(4427)}, OUT_ROW{1905, 7790, esym(1905), op(7790)}}) {
    EXPECT_EQ(kv->oport_enum_to_symbol(esym(r.element), static_cast<DB_OUTPUT_PORT_TYPE>(r.port), 0), FPP_SYMBOL_PAIR(r.type, r.symbol))
        << r.element << "." << r.port;
  }
  struct ERROR_ROW {
    bool input;
    int element, port, index;
    const char* text;
  };
  for (const ERROR_ROW& r : {ERROR_ROW{true, 1887, 6724, 11, "atom_type == m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_AUX) && index < HSSI_KV_NUMBER_OF_REF_IQCLKS"},
                             ERROR_ROW{true, 1889, 6724, 0, "atom_type == m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_AUX) && index < HSSI_KV_NUMBER_OF_REF_IQCLKS"},
                             ERROR_ROW{true, 1887, 6722, 1, "atom_type == m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_AUX) && index == 0"},
                             ERROR_ROW{true, 1883, 6473, 0, "atom_type == m_symbol_table->lookup(DEV_ELEMENT_HSSI_8G_RX_PCS)"},
                             ERROR_ROW{true, 1892, 3076, 1, "index == 0"},
                             ERROR_ROW{false, 1892, 7776, 1, "index == 0"},
                             ERROR_ROW{false, 1883, 7522, 0, "index == 0"},
                             ERROR_ROW{false, 1897, 7851, 0, "atom_type == m_symbol_table->lookup(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE) && index == 0"}}) {
    const HOST_INTERNAL_ERROR e = expect_internal_error([&] {
      if (r.input) {
        kv->iport_enum_to_symbol(esym(r.element), static_cast<DB_INPUT_PORT_TYPE>(r.port), static_cast<uint16_t>(r.index));
      } else {
        kv->oport_enum_to_symbol(esym(r.element), static_cast<DB_OUTPUT_PORT_TYPE>(r.port), static_cast<uint16_t>(r.index));
      }
    });
    EXPECT_EQ(e.text(), r.text) << r.element << "." << r.port;
  }
  EXPECT_EQ(kv->map_dev_element(element(1887)), 559);
  EXPECT_EQ(expect_internal_error([&] { kv->map_dev_element(element(1882)); }).text(), "Unsupported DEV_ELEMENT_*");
}

TEST_F(HssiModuleKvTest, BlockSearchesAndChains) {
  HSSI_MODULE_KV* kv = device_step("KV-S2");
  const int cgb = place()->get_global_id(DEV_ELEMENT_HSSI_PMA_TX_CGB, 0);
  const int ser = place()->get_global_id(DEV_ELEMENT_HSSI_PMA_TX_SER, 0);
  std::vector<int> found;
  // CGB 7775 -> serializer 3076 directly; the serializer's other input is not reached.
  kv->find_blk_destinations(cgb, static_cast<DB_OUTPUT_PORT_TYPE>(7775), 0, DEV_ELEMENT_HSSI_PMA_TX_SER, static_cast<DB_INPUT_PORT_TYPE>(6353), 0, 3, found);
  EXPECT_TRUE(found.empty());
  kv->find_blk_destinations(cgb, static_cast<DB_OUTPUT_PORT_TYPE>(7775), 0, DEV_ELEMENT_HSSI_PMA_TX_SER, static_cast<DB_INPUT_PORT_TYPE>(3076), 0, 1, found);
  EXPECT_EQ(found, std::vector<int>{ser});
  // The 8G TX PCS chain runs over all twelve channels; from the last block nothing is appended.
  std::vector<int> chain;
  const int first = place()->get_global_id(DEV_ELEMENT_HSSI_8G_TX_PCS, 0);
  kv->find_chained_blocks(&chain, DEV_ELEMENT_HSSI_8G_TX_PCS, first, static_cast<DB_OUTPUT_PORT_TYPE>(7569), static_cast<DB_INPUT_PORT_TYPE>(6553));
  ASSERT_EQ(chain.size(), 11u);
  for (std::size_t i = 0; i < chain.size(); ++i) EXPECT_EQ(chain[i], place()->get_global_id(DEV_ELEMENT_HSSI_8G_TX_PCS, static_cast<int>(i) + 1));
  std::vector<int> none;
  kv->find_chained_blocks(&none, DEV_ELEMENT_HSSI_8G_TX_PCS, chain.back(), static_cast<DB_OUTPUT_PORT_TYPE>(7569), static_cast<DB_INPUT_PORT_TYPE>(6553));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(expect_internal_error([&] { kv->find_chained_blocks(nullptr, DEV_ELEMENT_HSSI_8G_TX_PCS, first, static_cast<DB_OUTPUT_PORT_TYPE>(7569), static_cast<DB_INPUT_PORT_TYPE>(6553)); }).text(),
            "chained_gid_list != NULL");
}

// A bonding chain that closes on itself in the device data ends where it returns, instead of
// walking the ring for ever.
TEST_F(HssiModuleKvTest, RingInTheDeviceDataEndsTheChain) {
  TV_CONFIG config;
  config.strips = 1;
  config.faults = {TV_FAULT::BONDING_RING};
  DMGR_UTILITY::set_current_device(tv_generate_device(config, "KV-RING", std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(602), DEV_FAMILY_KOLVANEV),
                                                      std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(6021))));
  use_families(DEV_FAMILY_KOLVANEV, DEV_FAMILY_KOLVANEV);
  module.reset(new HSSI_MODULE_KV());
  DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->load_data(DYGR_DATA_ROUTE);
  std::vector<int> chain;
  const int first = place()->get_global_id(DEV_ELEMENT_HSSI_8G_TX_PCS, 0);
  module->find_chained_blocks(&chain, DEV_ELEMENT_HSSI_8G_TX_PCS, first, static_cast<DB_OUTPUT_PORT_TYPE>(7569), static_cast<DB_INPUT_PORT_TYPE>(6553));
  EXPECT_EQ(chain.size(), 5u);  // channels 1 to 5; channel 5 leads back to channel 0
}

TEST_F(HssiModuleKvTest, CleanupsAreIdempotentAndPadsNeedNames) {
  use_part("KV-S1");
  module.reset(new HSSI_MODULE_KV());
  EXPECT_TRUE(module->cleanup_device());  // before any device step
  fpp_make_core_routing(module->get_fpp_device());
  CIO_PERIPH_MODULE::create_device(module->get_fpp_device(), DMGR_UTILITY::get_current_device());
  module->create_device();
  EXPECT_EQ(module->cp_bonding_utils().size(), 2u);  // the TX and the RX chain
  EXPECT_TRUE(module->cleanup_device());
  EXPECT_TRUE(module->cp_bonding_utils().empty());
  EXPECT_EQ(module->cp_bonding_util_of_location(module->get_fpp_device()->get_locations(sym("HSSI_TX_CHANNEL_CLUSTER")).front()->id()), nullptr);
  EXPECT_EQ(module->channel_index_report(), "");
  EXPECT_TRUE(module->cleanup_design());
  EXPECT_TRUE(module->cleanup_design());
  EXPECT_EQ(module->refclk_block_count(), 1);  // kept by the cleanups
  EXPECT_EQ(&module->name(), &module->name());
  EXPECT_EQ(HSSI_MODULE_KV::power_supply_symbols().size(), 5u);
  EXPECT_EQ(module->power_restriction_types().back(), sym("HSSI_REFCLK_CLUSTER"));
  module.reset();

  // Two pads of one name keep the later; a pad without a name stops the constructor.
  auto device = std::make_unique<DEV_DEVICE>("KV-PADS", std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(602), DEV_FAMILY_KOLVANEV),
                                             std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(6021)));
  auto pads = std::make_unique<DEV_PAD_INFO>();
  for (int gid : {5, 7}) {
    DEV_PAD pad;
    pad.set_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID, gid);
    pad.set_string_data(DEV_PAD_STRING_IC_DESIGN_NAME, "PIN_A");
    pads->add_pad(pad);
  }
  DEV_PAD_INFO* pad_info = pads.get();
  device->set_pad_info(std::move(pads));
  DMGR_UTILITY::set_current_device(std::move(device));
  module.reset(new HSSI_MODULE_KV());
  ASSERT_EQ(module->pad_by_name().size(), 1u);
  EXPECT_EQ(module->pad_by_name().at("PIN_A")->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID), 7);
  EXPECT_TRUE(module->create_device());  // a device without a die has nothing to model
  module.reset();
  pad_info->add_pad(DEV_PAD());
  EXPECT_EQ(expect_internal_error([&] { module.reset(new HSSI_MODULE_KV()); }).text(),
            "dev_pad->is_valid_string_enum(DEV_PAD_STRING_IC_DESIGN_NAME)");
}

// With the experimental autodisable on, a netlist without transceiver leaf atoms needs no module.
TEST_F(HssiModuleKvTest, AutodisableLooksForTransceiverAtoms) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("ftv_module_hssi_experimental_autodisable", "on");
    use_part("KV-S1");
    CDB_ATOM_NETLIST netlist;
    PFLOW_ENV::get()->set_netlist(&netlist);
    module.reset(new HSSI_MODULE_KV());
    EXPECT_FALSE(module->is_required());
    PFLOW_ENV::get()->set_netlist(nullptr);
  });
}

}  // namespace
