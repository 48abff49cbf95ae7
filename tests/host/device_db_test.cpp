// The stand-in device database as the device steps read it: one model served through the die,
// placement, routing and pad views, generated TV-S<N> parts, and the transceiver tables.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/device/dev_device.h"
#include "host/device/dev_device_db_dump.h"
#include "host/device/dygr_route_info.h"
#include "host/device/hinf_device_data.h"
#include "host/devices/part_table.h"
#include "host/devices/tv_generator.h"
#include "host/devices/tv_numbers.h"
#include "tests/support/host_fixture.h"

namespace {

std::unique_ptr<DEV_DEVICE> generate(const TV_CONFIG& config, const char* name = "TV-TEST") {
  return tv_generate_device(config, name, std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(601), DEV_FAMILY_TERMOLAV),
                            std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(6011)));
}

TV_CONFIG strips(int n) {
  TV_CONFIG c;
  c.strips = n;
  return c;
}

}  // namespace

class DeviceDbTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    device = generate(strips(2));
    die = device->get_die_info();
    place = die->get_dygr_die_info()->get_place_info();
    route = die->get_dygr_die_info()->route_info_data();
    hierarchy = place->get_hierarchy_info();
  }

  // The block of an element with a name.
  int block_named(DEV_ELEMENT_ENUM element, const std::string& name) const {
    for (int i = 0; i < place->get_num_element(element); ++i) {
      if (die->get_name(place->get_global_id(element, i)) == name) return place->get_global_id(element, i);
    }
    ADD_FAILURE() << "no block " << name;
    return -1;
  }

  int port_re(int block, DYGR_PORT_KIND kind, int type) const {
    const DYGR_PLACE_BLOCK* b = place->get_block(block);
    for (const DYGR_BLK_PORT_INFO& p : b->get_physical_implementation()->get_port_info_list()) {
      if (p.get_type() == kind && p.get_port_type_index() == type) {
        return route->get_global_id(p.get_element(), b->get_x(), b->get_y(), b->get_sub_location(), p.get_element_base_index());
      }
    }
    return -1;
  }

  std::unique_ptr<DEV_DEVICE> device;
  DEV_DIE_INFO* die = nullptr;
  DYGR_PLACE_INFO* place = nullptr;
  DYGR_ROUTE_INFO* route = nullptr;
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = nullptr;
};

// The die enumerates place blocks and routing elements from the same tables as the placement
// and routing information; descriptors and names resolve for both kinds of gid.
TEST_F(DeviceDbTest, DieServesBlocksAndRoutingElementsFromOneModel) {
  int elements_with_instances = 0;
  for (const DEV_ELEMENT_DESC* d : die->get_element_descs()) {
    const DEV_ELEMENT_ENUM e = d->get_element_enum();
    const bool blocks = place->get_num_element(e) != 0;
    const int n = blocks ? place->get_num_element(e) : route->get_num_instances(e);
    ASSERT_EQ(die->get_num_instances(e), n) << e;
    for (int i = 0; i < n; ++i) {
      const int gid = die->get_instance_global_id(e, i);
      ASSERT_EQ(gid, blocks ? place->get_global_id(e, i) : route->get_instance_global_id(e, i));
      ASSERT_EQ(die->get_element_desc(gid), d);
    }
    elements_with_instances += n != 0 ? 1 : 0;
  }
  EXPECT_EQ(elements_with_instances, 51);  // every descriptor but the mapped core element
  EXPECT_EQ(device->get_basic_info()->get_element_by_enum(DEV_ELEMENT_HSSI_PMA_TX_CGB), die->get_element_desc_by_enum(DEV_ELEMENT_HSSI_PMA_TX_CGB));
  EXPECT_EQ(device->get_basic_info()->get_element_by_enum(DEV_ELEMENT_TEST_ATOM), nullptr);
  EXPECT_TRUE(die->get_element_desc_by_enum(tv::E_CSINK)->get_bool_data(DEV_ELEMENT_BOOL_DIRECT));
  EXPECT_EQ(die->get_element_desc_by_enum(tv::E_CSINK)->get_int_data(DEV_ELEMENT_INT_KIND), tv::KIND_CORE_SINK);
  EXPECT_FALSE(die->get_element_desc_by_enum(DEV_ELEMENT_CDR_PLL)->is_valid_int_enum(DEV_ELEMENT_INT_KIND));

  const int cgb = block_named(DEV_ELEMENT_HSSI_PMA_TX_CGB, "S1_CH2_HSSI_PMA_TX_CGB");
  const int re = port_re(cgb, DYGR_PORT_OUTPUT, 7776);
  EXPECT_EQ(die->get_name(re), "RE1911@0,8,4#10");
  EXPECT_EQ(die->get_name(re + 1), "RE1910@0,8,5#0") << "the next port element of the window: the serializer's (10551 is not routed)";
  // Gids between windows and past the last record name nothing.
  const int gap = static_cast<int>(route->get_window_size()) - 1;
  EXPECT_FALSE(die->is_global_id_enabled(gap));
  EXPECT_EQ(die->get_element_desc(gap), nullptr);
  EXPECT_EQ(die->get_name(gap), "");
  EXPECT_EQ(place->get_block(DYGR_PLACE_INFO::gid_of(static_cast<uint32_t>(place->block_count()))), nullptr);
  EXPECT_FALSE(die->is_global_id_enabled(block_named(DEV_ELEMENT_HSSI_SUPERBLOCK, "SUPERBLOCK_1")));
  EXPECT_TRUE(die->is_global_id_enabled(block_named(DEV_ELEMENT_HSSI_SUPERBLOCK, "SUPERBLOCK_0")));
}

// Routing elements of strip s lie in window s, the core interface in the window after the last
// strip; inside a window, port elements come before wires, drivers and lines.
TEST_F(DeviceDbTest, RouteRecordsLieInWindowsPerStrip) {
  const uint32_t window = route->get_window_size();
  EXPECT_EQ(window, 4096u);
  const int ser = block_named(DEV_ELEMENT_HSSI_PMA_TX_SER, "S1_CH0_HSSI_PMA_TX_SER");
  const int fb = port_re(ser, DYGR_PORT_OUTPUT, 7787);
  EXPECT_EQ(static_cast<uint32_t>(fb) / window, 1u);
  const DYGR_ROUTE_RECORD rec = route->get_route_record(fb);
  ASSERT_TRUE(rec);
  // 7787 reaches the wire into its PCS-PMA interface's 6833, the triplet's reference line and the
  // channel's B driver, in that order.
  ASSERT_EQ(rec.get_num_fanouts(), 3u);
  const DYGR_ROUTE_RECORD line = route->get_route_record(static_cast<int>(rec.get_fanout_gid(1)));
  const DYGR_ROUTE_RECORD driver = route->get_route_record(static_cast<int>(rec.get_fanout_gid(2)));
  EXPECT_EQ(route->get_route_record(static_cast<int>(rec.get_fanout_gid(0))).get_element_type(), tv::E_HWIRE);
  EXPECT_EQ(line.get_element_type(), tv::E_HLINE);
  EXPECT_EQ(route->get_blc_identifiers(line.get_element_type(), line.get_index()), "REF_LINE");
  EXPECT_EQ(route->get_blc_identifiers(driver.get_element_type(), driver.get_index()), "CH0_IQTXRXCLK_B_RE");
  EXPECT_GT(rec.get_fanout_gid(1), rec.get_fanout_gid(2)) << "lines after drivers";
  EXPECT_EQ(rec.get_fanout_gid(0), rec.get_base_gid() + static_cast<uint32_t>(rec.get_fanout_offset(0)));
  const DYGR_LOCATION at = route->get_driver_location(fb, false);
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 6);
  EXPECT_EQ(at.sub_position, 5);

  const int core_sink = route->get_global_id(tv::E_CSINK, 1, 3, 1, 0);
  EXPECT_EQ(static_cast<uint32_t>(core_sink) / window, 2u);
  EXPECT_EQ(route->get_global_id(tv::E_CSINK, 1, 3, 1, 1), -1);
  EXPECT_EQ(route->get_route_record(core_sink).get_num_fanouts(), 0u);
  EXPECT_EQ(route->get_blc_identifiers(tv::E_HWIRE, 0), "");
  // The triplet's own routing elements name their block element, 827; other types name none.
  EXPECT_EQ(route->get_blc_element(tv::E_TRIPLET_RE), DEV_ELEMENT_HSSI_REFCLK_BLOCK);
  EXPECT_EQ(route->get_blc_element(tv::E_HLINE), DEV_ELEMENT_INVALID);
}

// The routing information is there once loaded; loading again changes nothing.
TEST_F(DeviceDbTest, RoutingDataLoadsOnRequest) {
  DYGR_DIE_INFO* dygr = die->get_dygr_die_info();
  EXPECT_FALSE(dygr->is_data_loaded(DYGR_DATA_ROUTE));
  EXPECT_EQ(dygr->get_route_info(), nullptr);
  EXPECT_NE(dygr->get_place_info(), nullptr);
  dygr->load_data(DYGR_DATA_ROUTE);
  dygr->load_data(DYGR_DATA_ROUTE);
  EXPECT_TRUE(dygr->is_data_loaded(DYGR_DATA_ROUTE));
  EXPECT_EQ(dygr->get_route_info(), route);
}

// Child-block lists replace what the caller's list held; recursive lists are in pre-order;
// find_parent looks above the block only.
TEST_F(DeviceDbTest, BlockHierarchyQueries) {
  const int triplet = block_named(tv::E_PMA_TRIPLET, "S0_T1_PMA_TRIPLET");
  std::vector<int> list{12345};
  hierarchy->get_child_blocks(triplet, DEV_ELEMENT_HSSI_PMA_TX_CGB, list, false);
  EXPECT_TRUE(list.empty()) << "the CGBs sit below the PMA TX channels";
  hierarchy->get_child_blocks(triplet, DEV_ELEMENT_HSSI_PMA_TX_CGB, list, true);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(die->get_name(list[0]), "S0_CH3_HSSI_PMA_TX_CGB");
  EXPECT_EQ(die->get_name(list[2]), "S0_CH5_HSSI_PMA_TX_CGB");
  hierarchy->get_child_blocks(triplet, DEV_ELEMENT_INVALID, list, false);
  std::vector<std::string> names;
  for (int b : list) names.push_back(die->get_name(b));
  EXPECT_EQ(names.front(), "S0_T1_LC_PLL");
  EXPECT_EQ(names.size(), 9u);  // the LC PLL, its LC mux, the third-kind PLL and three channels of two composite blocks (PMA, PCS)
  int n = 0;
  for (int c = hierarchy->get_first_child(triplet); c != -1; c = hierarchy->get_next_sibling(c)) EXPECT_EQ(c, list[n++]);

  const int pad = block_named(DEV_ELEMENT_IO_PAD, "S0_CH4_TXN");
  EXPECT_EQ(die->get_name(hierarchy->find_parent(pad, DEV_ELEMENT_HSSI_STRIP)), "S0_HSSI_STRIP");
  EXPECT_EQ(hierarchy->find_parent(pad, DEV_ELEMENT_IO_PAD), -1);
  const int strip = block_named(DEV_ELEMENT_HSSI_STRIP, "S0_HSSI_STRIP");
  EXPECT_EQ(hierarchy->find_parent(strip, DEV_ELEMENT_HSSI_STRIP), -1);
  EXPECT_EQ(hierarchy->get_parent(strip), -1);
  EXPECT_EQ(hierarchy->get_parent(-1), -1);
  hierarchy->get_child_blocks(-1, DEV_ELEMENT_INVALID, list, true);
  EXPECT_TRUE(list.empty());
}

// Hand-made routing information: inside a window the rank classes come in order, whatever order
// they were added in, and each keeps the order its REs were added in; an empty window keeps its
// gid range; fan-outs keep their order.
TEST_F(HostTest, RouteInfoNumbersEachWindowByRankClassThenCreation) {
  DYGR_ROUTE_INFO route;
  const DEV_ELEMENT_ENUM e = tv::E_HWIRE;
  const int w2_c1_first = route.add_re(2, e, 0, 0, 0, 0, 1);
  const int w0_c3_first = route.add_re(0, e, 0, 1, 0, 0, 3);
  const int w0_c0 = route.add_re(0, e, 0, 2, 0, 0, 0);
  const int w2_c0 = route.add_re(2, e, 0, 3, 0, 0, 0);
  const int w0_c3_second = route.add_re(0, e, 0, 4, 0, 0, 3);
  const int w2_c1_second = route.add_re(2, e, 0, 5, 0, 0, 1);
  route.add_fanout(w0_c3_second, w2_c1_first);
  route.add_fanout(w0_c3_second, w0_c0);
  route.add_fanout(w2_c1_first, w0_c3_second);
  route.add_fanout(w2_c1_second, w0_c0);  // the last record's fan-outs end where the list ends
  route.add_fanout(w2_c1_second, w2_c1_second);
  EXPECT_EQ(expect_internal_error([&] { route.add_re(0, e, 0, 6, 0, 0, 256); }).domain(), "DEV");
  EXPECT_EQ(expect_internal_error([&] { route.add_re(0, e, 0, 6, 0, 0, -1); }).domain(), "DEV");
  route.finish();

  ASSERT_EQ(route.get_window_size(), 4096u);
  const std::vector<std::pair<int, int>> expected = {{w0_c0, 0},     {w0_c3_first, 1},     {w0_c3_second, 2},
                                                     {w2_c0, 8192}, {w2_c1_first, 8193}, {w2_c1_second, 8194}};
  ASSERT_EQ(route.get_num_records(), 6);
  ASSERT_EQ(route.get_num_instances(e), 6);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto [handle, gid] = expected[i];
    EXPECT_EQ(route.gid_of_handle(handle), gid) << "handle " << handle;
    EXPECT_EQ(route.get_record_global_id(static_cast<int>(i)), gid);
    EXPECT_EQ(route.get_instance_global_id(e, static_cast<int>(i)), gid);
    const DYGR_ROUTE_RECORD record = route.get_route_record(gid);
    ASSERT_TRUE(record);
    EXPECT_EQ(route.get_global_id(e, record.get_x(), record.get_y(), 0, 0), gid);
  }
  // Each record's fan-outs in the order added, through the record and through the fan-out range
  // alone (which a gid with bit 31 set also finds).
  const std::vector<std::pair<int, std::vector<uint32_t>>> fanouts = {{0, {}},    {1, {}},    {2, {8193, 0}},
                                                                      {8192, {}}, {8193, {2}}, {8194, {0, 8194}}};
  for (const auto& [gid, want] : fanouts) {
    const DYGR_ROUTE_RECORD record = route.get_route_record(gid);
    const DYGR_FANOUT_RANGE range = route.get_fanouts(gid | static_cast<int>(0x80000000u));
    ASSERT_EQ(record.get_num_fanouts(), want.size()) << gid;
    ASSERT_EQ(range.count, want.size()) << gid;
    for (uint32_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(record.get_fanout_gid(i), want[i]) << gid << " fan-out " << i;
      EXPECT_EQ(static_cast<uint32_t>(gid) + static_cast<uint32_t>(range.offsets[i]), want[i]) << gid << " fan-out " << i;
    }
  }
  EXPECT_EQ(route.get_fanouts(3).count, 0u);
  EXPECT_EQ(route.get_fanouts(4096).count, 0u);
  EXPECT_FALSE(route.get_route_record(3)) << "past window 0's REs";
  EXPECT_FALSE(route.get_route_record(4096)) << "window 1 is empty";
}

// Record index <-> gid on windows of mixed sizes: empty ones (leading, inner, several in a row,
// trailing), windows smaller than the look-up's blocks, and windows larger than them. Every record
// maps to the gid of its window and rank and back; gids that fall in a window's unused range or in
// an empty window have no record.
TEST_F(HostTest, RouteInfoMapsRecordsToGidsAcrossWindowsOfMixedSizes) {
  const std::vector<std::vector<int>> cases = {
      {0, 1, 70, 0, 0, 200, 3, 5000, 130, 0},  // blocks of 512 records: many windows start inside one
      {300, 0, 129, 4200, 0, 0, 1000, 500},    // blocks of 512 records
      {4096, 5000, 4096},                      // blocks of 4096 records, a window size of 8192
      {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},    // blocks at their least (64 records), all in one
  };
  for (const std::vector<int>& sizes : cases) {
    DYGR_ROUTE_INFO route;
    for (int w = 0; w < static_cast<int>(sizes.size()); ++w) {
      for (int i = 0; i < sizes[w]; ++i) route.add_re(w, tv::E_HWIRE, w, i / 64, i % 64, 0);
    }
    route.finish();
    const uint32_t window_size = route.get_window_size();
    int r = 0;
    for (int w = 0; w < static_cast<int>(sizes.size()); ++w) {
      for (int i = 0; i < sizes[w]; ++i, ++r) {
        const int gid = route.get_record_global_id(r);
        ASSERT_EQ(gid, static_cast<int>(w * window_size) + i) << "window " << w << " rank " << i;
        ASSERT_EQ(route.get_record_index(gid), r);
        ASSERT_EQ(route.get_route_record(gid).get_x(), w);
      }
      EXPECT_EQ(route.get_record_index(static_cast<int>(w * window_size) + sizes[w]), -1) << "past window " << w;
    }
    ASSERT_EQ(route.get_num_records(), r);
    EXPECT_EQ(route.get_record_index(static_cast<int>(sizes.size() * window_size)), -1) << "past the last window";
  }
}

// Routing-element look-ups by position on hand-made grids: a compact grid (looked up per grid
// cell, where several REs share a cell) and one with an RE far apart (searched whole); another
// element, sub-position or index at a known position, and positions beside or past the REs, name
// none.
TEST_F(HostTest, RouteInfoFindsRoutingElementsByPosition) {
  struct RE {
    DEV_ELEMENT_ENUM element;
    int x, y, sub, index;
  };
  const DEV_ELEMENT_ENUM a = tv::E_HWIRE;
  const DEV_ELEMENT_ENUM b = tv::E_HLINE;
  for (const int far : {3, 3000}) {
    // Index -2 sorts before 3 and 7 at its position, as a signed number.
    const std::vector<RE> res = {{a, 1, 2, 0, 7}, {b, 1, 2, 0, 0}, {a, 1, 2, 0, 3},  {a, 1, 2, 1, 3},
                                 {a, 0, 0, 0, 0}, {a, far, far, 0, 0}, {a, 1, 2, 0, -2}};
    DYGR_ROUTE_INFO route;
    std::vector<int> handles;
    // A twin of the first RE in a later window, added first: the look-up names the lesser gid.
    const int twin = route.add_re(1, a, 1, 2, 0, 7);
    for (const RE& re : res) handles.push_back(route.add_re(0, re.element, re.x, re.y, re.sub, re.index));
    route.finish();
    ASSERT_GT(route.gid_of_handle(twin), route.gid_of_handle(handles[0]));
    for (std::size_t i = 0; i < res.size(); ++i) {
      const RE& re = res[i];
      EXPECT_EQ(route.get_global_id(re.element, re.x, re.y, re.sub, re.index), route.gid_of_handle(handles[i])) << i << " far " << far;
    }
    const std::vector<RE> absent = {{b, 1, 2, 0, 7}, {a, 1, 2, 2, 3}, {a, 1, 2, 0, 4}, {a, 1, 2, 0, -1}, {a, 2, 2, 0, 7},
                                    {a, 1, 3, 0, 7}, {a, far + 1, 0, 0, 0}, {a, 0, far + 1, 0, 0}, {a, -1, 2, 0, 7}};
    for (const RE& re : absent) {
      EXPECT_EQ(route.get_global_id(re.element, re.x, re.y, re.sub, re.index), -1) << re.x << "," << re.y << "," << re.sub << "," << re.index;
    }
    // is_global_id_at answers as the look-up does: each RE is at its own key and at no other, and
    // the twin is not at the key the look-up gives to the lesser gid.
    EXPECT_FALSE(route.is_global_id_at(route.gid_of_handle(twin), a, 1, 2, 0, 7));
    for (std::size_t i = 0; i < res.size(); ++i) {
      for (std::size_t j = 0; j < res.size(); ++j) {
        const RE& re = res[j];
        EXPECT_EQ(route.is_global_id_at(route.gid_of_handle(handles[i]), re.element, re.x, re.y, re.sub, re.index), i == j) << i << " at " << j;
      }
    }
  }
}

// Without twins the RE's own record answers is_global_id_at; it must still agree with the look-up,
// also for keys that the record's 16-bit fields cannot hold and for gids that name no RE.
TEST_F(HostTest, RouteInfoTellsWhetherARoutingElementIsAtAKey) {
  const DEV_ELEMENT_ENUM a = tv::E_HWIRE;
  const DEV_ELEMENT_ENUM b = tv::E_HLINE;
  DYGR_ROUTE_INFO route;
  const int h0 = route.add_re(0, a, 1, 2, 0, 7);
  const int h1 = route.add_re(0, b, 1, 2, 0, 7);
  const int h2 = route.add_re(1, a, -1, 2, 3, -2);
  route.finish();
  const int g0 = route.gid_of_handle(h0);
  const int g1 = route.gid_of_handle(h1);
  const int g2 = route.gid_of_handle(h2);
  EXPECT_TRUE(route.is_global_id_at(g0, a, 1, 2, 0, 7));
  EXPECT_TRUE(route.is_global_id_at(g1, b, 1, 2, 0, 7));
  EXPECT_TRUE(route.is_global_id_at(g2, a, -1, 2, 3, -2));
  struct KEY {
    int gid;
    DEV_ELEMENT_ENUM element;
    int x, y, sub, index;
    bool at;
  };
  // Keys past 16 bits alias as the look-up's do (x + 65536 is x); gid -1 is "at" every empty key.
  const std::vector<KEY> keys = {{g0, b, 1, 2, 0, 7, false},         {g0, a, 2, 2, 0, 7, false},      {g0, a, 1, 3, 0, 7, false},
                                 {g0, a, 1, 2, 1, 7, false},         {g0, a, 1, 2, 0, 8, false},      {g0, a, 1 + 65536, 2, 0, 7, true},
                                 {g2, a, 65535, 2, 3, -2, true},     {g2, a, -1, 2, 3 + 65536, -2, true}, {g0 + 1000, a, 1, 2, 0, 7, false},
                                 {-1, a, 9, 9, 0, 0, true},          {g0 | INT32_MIN, a, 1, 2, 0, 7, false}};
  for (const KEY& k : keys) {
    EXPECT_EQ(route.get_global_id(k.element, k.x, k.y, k.sub, k.index) == k.gid, k.at) << k.gid << " " << k.x << "," << k.y << "," << k.sub;
    EXPECT_EQ(route.is_global_id_at(k.gid, k.element, k.x, k.y, k.sub, k.index), k.at) << k.gid << " " << k.x << "," << k.y << "," << k.sub;
  }
}

// Block look-ups by position on hand-made grids: a compact grid (looked up per grid cell) and one
// whose two blocks lie far apart (searched whole); positions beside, between and past the blocks
// name none.
TEST_F(HostTest, PlaceInfoFindsBlocksByPosition) {
  struct CASE {
    int x, y, sub;
    int block;  // index into the blocks made, -1 for none
  };
  const std::vector<std::vector<std::array<int, 3>>> layouts = {{{0, 0, 1}, {1, 2, 3}, {1, 2, 5}, {3, 0, 0}},
                                                                {{0, 0, 1}, {1, 2, 3}, {1, 2, 5}, {3000, 4000, 0}}};
  for (const auto& layout : layouts) {
    DYGR_PLACE_INFO place;
    std::vector<int> gids;
    for (const auto& [x, y, sub] : layout) gids.push_back(place.add_block(DEV_ELEMENT_CDR_PLL, x, y, sub, -1));
    place.add_block(DEV_ELEMENT_CDR_PLL, 1, 2, 3, -1);  // a twin of block 1: the look-up names the first
    place.finish();
    const auto [far_x, far_y, far_sub] = layout.back();
    const std::vector<CASE> cases = {{0, 0, 1, 0},  {1, 2, 3, 1},  {1, 2, 5, 2},     {far_x, far_y, far_sub, 3}, {1, 2, 4, -1},
                                     {1, 2, 6, -1}, {2, 2, 3, -1}, {1, 3, 3, -1},    {0, 0, 0, -1},             {-1, 2, 3, -1},
                                     {1, -2, 3, -1}, {far_x + 1, 0, 0, -1}, {0, far_y + 1, 1, -1}};
    for (const CASE& c : cases) {
      const int want = c.block < 0 ? -1 : gids[c.block];
      EXPECT_EQ(place.get_block_global_id(c.x, c.y, c.sub), want) << c.x << "," << c.y << "," << c.sub << " far " << far_x;
      EXPECT_EQ(place.get_global_id(DEV_ELEMENT_CDR_PLL, c.x, c.y, c.sub), want);
    }
  }
}

// Positions and interface names of the grid.
TEST_F(DeviceDbTest, GridPositionsAndInterfaceNames) {
  const int cdr = block_named(DEV_ELEMENT_CDR_PLL, "S1_CH1_CDR_PLL");
  EXPECT_EQ(place->get_global_id(DEV_ELEMENT_CDR_PLL, 0, 7, 2), cdr);
  EXPECT_EQ(place->get_block_global_id(0, 7, 2), cdr);
  EXPECT_EQ(place->get_global_id(DEV_ELEMENT_LC_PLL, 0, 7, 2), -1);
  EXPECT_EQ(place->get_block_global_id(0, 7, 40), -1);
  const DYGR_BLK_INTERFACES_INFO* names = place->get_blk_interfaces_info();
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ(names->get_interface_name(1, 11, DYGR_INTERFACE_TYPE_CORE), "CORE_IF");
  EXPECT_STREQ(names->get_interface_name(1, 12, DYGR_INTERFACE_TYPE_CORE), "OTHER");
  EXPECT_STREQ(names->get_interface_name(0, 11, DYGR_INTERFACE_TYPE_CORE), "HSSI");
  EXPECT_STREQ(names->get_interface_name(2, 5, DYGR_INTERFACE_TYPE_CORE), "HSSI");
  EXPECT_STREQ(names->get_interface_name(2, 5, 2), "");
  EXPECT_STREQ(names->get_interface_name(4, 0, DYGR_INTERFACE_TYPE_CORE), "");
  EXPECT_STREQ(names->get_interface_name(0, -1, DYGR_INTERFACE_TYPE_CORE), "");
  EXPECT_EQ(place->get_block_type(DEV_ELEMENT_HSSI_STRIP)->get_blc_re_type(), tv::E_HLINE);
  EXPECT_EQ(place->get_block_type(tv::E_PMA_TRIPLET)->get_blc_re_type(), tv::E_TRIPLET_RE);
  EXPECT_EQ(place->get_block_type(DEV_ELEMENT_HSSI_PMA_TX_CGB)->get_blc_re_type(), DEV_ELEMENT_INVALID);
  EXPECT_EQ(place->get_block_type(DEV_ELEMENT_TEST_ATOM), nullptr);
}

// Pads, die data and voltages.
TEST_F(DeviceDbTest, PadsDieDataAndVoltages) {
  const DEV_PAD_INFO* pads = device->get_pad_info();
  const int rxp = block_named(DEV_ELEMENT_IO_PAD, "S1_CH0_RXP");
  const DEV_PAD* pad = pads->get_pad_by_global_id(rxp);
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->get_string_data(DEV_PAD_STRING_IC_DESIGN_NAME), "S1_CH0_RXP");
  EXPECT_TRUE(pad->get_bool_data(DEV_PAD_BOOL_REFCLK_CAPABLE));
  EXPECT_TRUE(pad->is_valid_bool_enum(DEV_PAD_BOOL_DEDICATED_REFCLK));
  EXPECT_FALSE(pad->get_bool_data(DEV_PAD_BOOL_DEDICATED_REFCLK));
  EXPECT_EQ(pad->get_int_data(DEV_PAD_INT_CHANNEL_NUMBER), 6);
  EXPECT_FALSE(pads->get_pad_by_global_id(block_named(DEV_ELEMENT_IO_PAD, "S1_CH0_RXN"))->is_valid_bool_enum(DEV_PAD_BOOL_DEDICATED_REFCLK));
  EXPECT_EQ(pads->get_pad(pads->get_num_pads()), nullptr);

  // Strip 0 has the only hard IP of a two-strip device; it can configure the device.
  ASSERT_EQ(place->get_num_element(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP), 1);
  const int hip = place->get_global_id(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP, 0);
  EXPECT_TRUE(die->can_give_bool_data(hip, DEV_DIE_BOOL_HIP_CAN_CONFIGURE_DEVICE));
  EXPECT_TRUE(die->get_bool_data(hip, DEV_DIE_BOOL_HIP_CAN_CONFIGURE_DEVICE));
  EXPECT_EQ(die->get_string_data(hip, DEV_DIE_STRING_HIP_RESET_PAD_NAME), "S0_PERST");
  EXPECT_FALSE(die->can_give_string_data(hip, DEV_DIE_STRING_TEST_ATOM_ELEMENT));

  // Every pad is found by its block's gid.
  for (int i = 0; i < pads->get_num_pads(); ++i) {
    const DEV_PAD* p = pads->get_pad(i);
    ASSERT_TRUE(p->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID)) << i;
    EXPECT_EQ(pads->get_pad_by_global_id(p->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID)), p) << i;
  }

  DEV_PAD twin = *pad;
  DEV_PAD_INFO copy;
  copy.add_pad(twin);
  EXPECT_EQ(expect_internal_error([&] { copy.add_pad(twin); }).text(), "one pad per global id");

  const auto& dual = device->get_basic_info()->get_legal_voltages(static_cast<DEV_POWER_SUPPLY_ENUM>(9));
  ASSERT_EQ(dual.size(), 2u);
  EXPECT_STREQ(dstr_get_debug_string(dual[1]), "1_1V");
  EXPECT_TRUE(device->get_basic_info()->get_legal_voltages(static_cast<DEV_POWER_SUPPLY_ENUM>(5)).empty());
  for (DEV_VOLTAGE_ENUM v : {dual[0], dual[1], DEV_VOLTAGE_AUTO, static_cast<DEV_VOLTAGE_ENUM>(12)}) {
    EXPECT_EQ(dstr_get_dev_voltage_enum_by_string(dstr_get_debug_string(v)), v);
  }
  for (const char* text : {"", "1_2V", "VOLTAGE_", "VOLTAGE_x1", "auto"}) EXPECT_EQ(dstr_get_dev_voltage_enum_by_string(text), DEV_VOLTAGE_INVALID) << text;
}

// Pads by gid: block gids (filed by block index, in any order, far apart), gids of no block
// (-1, a routing element's), gids with no pad, a pad without a gid; a pad's address holds while
// more pads are added, and a gid takes one pad whichever way it is filed.
TEST_F(HostTest, PadInfoFindsPadsByGlobalId) {
  const int far_block = static_cast<int>(0x80000000u | 70000u);
  const std::vector<int> gids = {static_cast<int>(0x80000005u), static_cast<int>(0x80000002u), far_block, -1, 12, static_cast<int>(0x80000000u | (1u << 25))};
  DEV_PAD_INFO pads;
  std::vector<const DEV_PAD*> added;
  for (int gid : gids) {
    DEV_PAD pad;
    pad.set_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID, gid);
    added.push_back(pads.add_pad(pad));
  }
  added.push_back(pads.add_pad(DEV_PAD()));
  for (int i = 0; i < 5000; ++i) {
    DEV_PAD pad;
    pad.set_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID, static_cast<int>(0x80000000u | static_cast<uint32_t>(100 + i)));
    pads.add_pad(pad);
  }
  ASSERT_EQ(pads.get_num_pads(), 5007);
  for (std::size_t i = 0; i < gids.size(); ++i) {
    EXPECT_EQ(pads.get_pad(static_cast<int>(i)), added[i]) << i;
    EXPECT_EQ(pads.get_pad_by_global_id(gids[i]), added[i]) << gids[i];
  }
  EXPECT_EQ(pads.get_pad(6), added[6]);
  EXPECT_EQ(pads.get_pad_by_global_id(static_cast<int>(0x80000000u | 5099u))->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID),
            static_cast<int>(0x80000000u | 5099u));
  for (int none : {static_cast<int>(0x80000003u), static_cast<int>(0x80000000u | 80000u), 13, 0, static_cast<int>(0x80000000u | (1u << 26))}) {
    EXPECT_EQ(pads.get_pad_by_global_id(none), nullptr) << none;
  }
  for (int gid : {static_cast<int>(0x80000002u), 12, static_cast<int>(0x80000000u | (1u << 25))}) {
    DEV_PAD twin;
    twin.set_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID, gid);
    EXPECT_EQ(expect_internal_error([&] { pads.add_pad(twin); }).text(), "one pad per global id") << gid;
  }
}

// TV-S<N> names, the parts made from them, and what a bad configuration gets.
TEST_F(DeviceDbTest, GeneratedPartNames) {
  struct CASE {
    const char* name;
    int strips;  // 0: not a generated part
  };
  for (const CASE& k : {CASE{"TV-S1", 1}, CASE{"TV-S12", 12}, CASE{"TV-S256", 256}, CASE{"TV-S1024", 1024}, CASE{"TV-S0", 0},
                        CASE{"TV-S01", 0}, CASE{"TV-S1025", 0}, CASE{"TV-S", 0}, CASE{"tv-s2", 0}, CASE{"TV-S2x", 0}, CASE{"TV-S-2", 0},
                        CASE{"TV-S99999", 0}}) {
    TV_CONFIG c;
    EXPECT_EQ(tv_parse_part_name(k.name, &c), k.strips != 0) << k.name;
    if (k.strips != 0) {
      EXPECT_EQ(c.strips, k.strips) << k.name;
    }
    const PART_RECORD* part = find_part(k.name);
    EXPECT_EQ(part != nullptr, k.strips != 0) << k.name;
    if (part != nullptr) {
      EXPECT_EQ(part->strips, k.strips);
    }
  }
  const PART_RECORD* s12 = find_part("TV-S12");
  EXPECT_EQ(find_part(std::string("TV-S") + "12"), s12) << "made once";
  EXPECT_STREQ(s12->name, "TV-S12");
  EXPECT_NE(s12->part, find_part("TV-S1")->part);
  make_current_device(*s12);
  EXPECT_EQ(DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info()->get_num_element(DEV_ELEMENT_HSSI_STRIP), 12);
  DMGR_UTILITY::set_current_device(nullptr);

  TV_CONFIG bad;
  bad.strips = 3000;
  EXPECT_EQ(tv_check_config(bad), "too many channels for the placement grid");
  EXPECT_EQ(expect_internal_error([&] { generate(bad); }).domain(), "DEV");
  bad.strips = 1;
  bad.wire_len = -1;
  EXPECT_EQ(tv_check_config(bad), "a connection cannot have fewer than no wires");
}

// The family's tables: look-ups, the host-header internal error of an empty constant table, and
// tables filled only for a device that has a database.
TEST_F(DeviceDbTest, TransceiverTables) {
  HINF_DEVICE_DATA data(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
  tv_fill_device_data(&data);
  const auto ip = [](int v) { return static_cast<DB_INPUT_PORT_TYPE>(v); };
  const auto op = [](int v) { return static_cast<DB_OUTPUT_PORT_TYPE>(v); };
  const HINF_IPORT_ROTATION_INFO* group = data.find_iport_rotation_info(DEV_ELEMENT_HSSI_PMA_TX_CGB, ip(9606), 0);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->iports.size(), 9u);
  EXPECT_EQ(group->preferred.port_type, 6801);
  EXPECT_EQ(data.find_iport_rotation_info(DEV_ELEMENT_HSSI_PMA_TX_CGB, ip(9606), 1), nullptr);
  EXPECT_EQ(data.find_iport_rotation_info(DEV_ELEMENT_HSSI_PMA_TX_SER, ip(6801), 0), nullptr);
  EXPECT_EQ(data.find_oport_rotation_info(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, op(7851), 0),
            data.find_first_oport_rotation_info(HINF_CLUSTER_TYPE_TX_CHANNEL));
  EXPECT_EQ(data.find_first_oport_rotation_info(HINF_CLUSTER_TYPE_DUPLEX_CHANNEL), nullptr);
  // A reference-clock cluster joins its pins' I/O cluster, through their input buffer, to the divider.
  const std::vector<HINF_CLUSTER_CONNECTION>& refclk = data.find_cluster_info(HINF_CLUSTER_TYPE_REFCLK)->connections;
  ASSERT_EQ(refclk.size(), 1u);
  EXPECT_EQ(refclk[0].src_element, DEV_ELEMENT_IO_INPUT_BUFFER);
  EXPECT_EQ(refclk[0].src_parent_type, HINF_CLUSTER_TYPE_IO);
  EXPECT_EQ(refclk[0].dst_element, DEV_ELEMENT_HSSI_REFCLK_DIVIDER);
  EXPECT_EQ(data.find_cp_bonding_info(DEV_ELEMENT_HSSI_8G_RX_PCS)->get_cluster_type(), HINF_CLUSTER_TYPE_RX_CHANNEL);
  EXPECT_TRUE(data.is_mergeable(DEV_ELEMENT_HSSI_PMA_AUX));
  EXPECT_FALSE(data.is_mergeable(DEV_ELEMENT_HSSI_8G_TX_PCS));
  EXPECT_EQ(data.get_section_elements(HINF_DEVICE_SECTION_HSSI), std::vector<DEV_ELEMENT_ENUM>{DEV_ELEMENT_HSSI_STRIP});
  EXPECT_TRUE(data.get_section_elements(HINF_DEVICE_SECTION_5).empty());
  data.section_elements(HINF_DEVICE_SECTION_5).push_back(DEV_ELEMENT_HSSI_PMA_AUX);
  EXPECT_EQ(data.get_section_table().back().section, HINF_DEVICE_SECTION_5);
  EXPECT_STREQ(hinf_get_debug_string(static_cast<HINF_CLUSTER_TYPE_ENUM>(9)), "HINF_CLUSTER_TYPE_9");

  HINF_CP_BONDING_INFO empty(DEV_ELEMENT_HSSI_8G_TX_PCS, HINF_CLUSTER_TYPE_TX_CHANNEL, {});
  const HOST_INTERNAL_ERROR e = expect_internal_error([&] { (void)empty.get_ports()[0]; });
  EXPECT_EQ(e.text(), "m_size > 0");
  EXPECT_EQ(e.source(), "hinf_const_array_wrapper_sys");

  // The registered filler: tables for a current device with a database, none without.
  HINF_DEVICE_DATA* none = hinf_device_data_create(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
  EXPECT_TRUE(none->get_section_table().empty());
  hinf_device_data_destroy(none);
  make_current_device(*find_part("TV-S1"));
  HINF_DEVICE_DATA* filled = hinf_device_data_create(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
  EXPECT_EQ(filled->get_cluster_infos().size(), 6u);
  hinf_device_data_destroy(filled);
  DMGR_UTILITY::set_current_device(nullptr);
}

// The dump is a pure function of the configuration, and its counts grow with the strips.
TEST_F(DeviceDbTest, DumpIsStableAndCounts) {
  const std::string a = dev_dump_device_db(*generate(strips(3)), nullptr);
  const std::string b = dev_dump_device_db(*generate(strips(3)), nullptr);
  EXPECT_EQ(a, b);
  EXPECT_NE(a.find("\ncounts elements 52 blocks 772 routing_elements 3425 fanouts 3009 pads 119\n"), std::string::npos) << a.substr(0, 200);
  EXPECT_NE(a.find("\nblock 0x80000000 706 S0_HSSI_STRIP at 1,0,30 parent -\n"), std::string::npos);
  EXPECT_NE(a.find(" 1913 0,0,71 #5 IQTXRXCLK_RE[0] -> "), std::string::npos);
  EXPECT_NE(a.find("\nblock 0x80000303 1060 SUPERBLOCK_1 at 3,1,0 parent - disabled\n"), std::string::npos);
}
