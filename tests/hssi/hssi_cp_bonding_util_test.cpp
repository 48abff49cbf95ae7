// The control-plane bonding group utility (costs, distances, spans) and the bonding parameter
// readers and writers of the three PCS kinds.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "periph/hssi/hssi_ctrl_plane_bonding_param_util.h"
#include "tests/support/host_fixture.h"

namespace {

class HssiCpBondingUtilTest : public HostTest {};

// Five channels at location ids 40, 41, 42, 43, 44 (channel index = position).
std::vector<int> five_channels() { return {40, 41, 42, 43, 44}; }

// With no channel used there is no run to measure from, so the results are fixed fallbacks. The
// cost is 3 for each channel, the same as one step away from a run.
TEST_F(HssiCpBondingUtilTest, FreeGroupCostsAndDistances) {
  HSSI_CP_BONDING_UTIL util(five_channels());
  ASSERT_EQ(util.num_channels(), 5);
  for (int id : five_channels()) {
    EXPECT_EQ(util.get_channel_cost(id), 3) << id;
    EXPECT_EQ(util.get_distance_to_last_used(id), -1) << id;
    // The expected value is the channel's index minus the group size, so it runs from -5 for
    // location 40 to -1 for 44. That is what remains when the search for the first used channel
    // finds none and yields its end bound, 5.
    EXPECT_EQ(util.get_distance_from_first_used(id), util.channel_index(id) - 5) << id;
  }
  EXPECT_EQ(util.get_used_channel_span(), 0);
  EXPECT_EQ(util.get_channel_cost(99), HSSI_CP_BONDING_UTIL::UNUSABLE_COST);
  EXPECT_EQ(util.get_channel_distance(40, 44), 4);
  EXPECT_EQ(util.get_channel_distance(44, 40), 4);
  EXPECT_EQ(util.get_channel_distance(40, 99), -1);
  // An id outside the group also gives -1, so -1 alone does not tell an unknown location from a
  // group with no used channel.
  EXPECT_EQ(util.get_distance_to_last_used(99), -1);
  EXPECT_EQ(util.get_distance_from_first_used(99), -1);
}

// A free channel costs 2 * d + 1, where d is its distance from the run of used channels and 0
// inside it. A usable master drops the added 1, so among equally distant channels the one with the
// master is cheapest.
TEST_F(HssiCpBondingUtilTest, CostsAroundAUsedRunWithMasters) {
  HSSI_CP_BONDING_UTIL util(five_channels());
  // Used: channels 1 and 3 (the run is 1..3). Channel 0 hosts a usable master, channel 4 a
  // master without the usable mark.
  util.set_channel_used(41);
  util.set_channel_used(43);
  util.set_channel_hosts_master(40);
  util.set_channel_master_usable(40);
  util.set_channel_hosts_master(44);
  util.set_channel_used(99);  // not in the group: nothing changes
  struct CASE {
    int location;
    int cost;
  };
  const CASE cases[] = {
      {40, 2},      // one below the run, usable master: 2 * 1 without the low bit
      {41, 10000},  // used
      {42, 1},      // free inside the run
      {43, 10000},  // used
      {44, 10000},  // hosts the master without the usable mark
  };
  for (const CASE& c : cases) EXPECT_EQ(util.get_channel_cost(c.location), c.cost) << c.location;
  // The span covers the whole run, free channels included: 1..3 gives 3 although only two channels
  // are used.
  EXPECT_EQ(util.get_used_channel_span(), 3);
  // The search goes from start towards end, up or down, and end itself is excluded. Going down to
  // index 0 therefore needs end -1. An empty range returns end, so 2, 2 yields 2 although channel
  // 2 is free.
  EXPECT_EQ(util.find_used_channel(0, 5), 1);
  EXPECT_EQ(util.find_used_channel(4, -1), 3);
  EXPECT_EQ(util.find_used_channel(2, 2), 2);
  // Channel 0 to the last used channel 3 is 3 - 0; below, channel 4 from the first used channel 1
  // is 4 - 1.
  EXPECT_EQ(util.get_distance_to_last_used(40), 3);
  EXPECT_EQ(util.get_distance_from_first_used(44), 3);

  // A cleared group is free again, with the same number of channels.
  util.clear_channel_flags();
  EXPECT_EQ(util.num_channels(), 5);
  // Cost 3 for 40 and 44 as well shows that the master marks are cleared along with the used
  // flags; if they stayed, 44 would still cost 10000.
  for (int id : five_channels()) EXPECT_EQ(util.get_channel_cost(id), 3) << id;
  EXPECT_EQ(util.get_used_channel_span(), 0);
}

// Here the run is the single channel 13, and cost rises by 2 per step on either side: 12 costs 3,
// 11 costs 5, and 10 and 16, both three steps away, cost 7.
TEST_F(HssiCpBondingUtilTest, DistanceGrowsAwayFromTheRun) {
  HSSI_CP_BONDING_UTIL util({10, 11, 12, 13, 14, 15, 16});
  util.set_channel_used(13);
  EXPECT_EQ(util.get_channel_cost(12), 3);
  EXPECT_EQ(util.get_channel_cost(11), 5);
  EXPECT_EQ(util.get_channel_cost(10), 7);
  EXPECT_EQ(util.get_channel_cost(16), 7);
}

TEST_F(HssiCpBondingUtilTest, EmptyGroup) {
  HSSI_CP_BONDING_UTIL util({});
  EXPECT_EQ(util.get_channel_cost(0), HSSI_CP_BONDING_UTIL::UNUSABLE_COST);
  EXPECT_EQ(util.get_channel_distance(0, 0), -1);
  EXPECT_EQ(util.get_distance_to_last_used(0), -1);
  EXPECT_EQ(util.get_distance_from_first_used(0), -1);
  // Unlike the lookups above, the span has no fallback for an empty group: start index 0 is
  // already outside a size of 0. A group that has channels but none used returns 0 instead.
  const HOST_INTERNAL_ERROR e = expect_internal_error([&] { util.get_used_channel_span(); });
  EXPECT_EQ(e.text(), "start >= 0 && start < static_cast<int>(m_channel_used.size())");
  EXPECT_EQ(e.source(), "periph/hssi/hssi_cp_bonding_util");
}

TEST_F(HssiCpBondingUtilTest, InternalErrors) {
  // The repeated id is not next to its first occurrence, so comparing neighbours would not be
  // enough to find it.
  const HOST_INTERNAL_ERROR duplicate = expect_internal_error([] { HSSI_CP_BONDING_UTIL util({1, 2, 1}); });
  EXPECT_EQ(duplicate.text(), "Duplicate location entries found during HSSI_CP_BONDING_UTIL initialization");
  HSSI_CP_BONDING_UTIL util(five_channels());
  // Each of the three calls breaks just one bound, so the text identifies the check that fired.
  // With five channels, start must be 0..4 and end -1..5.
  EXPECT_EQ(expect_internal_error([&] { util.find_used_channel(5, 5); }).text(),
            "start >= 0 && start < static_cast<int>(m_channel_used.size())");
  EXPECT_EQ(expect_internal_error([&] { util.find_used_channel(0, 6); }).text(), "end <= static_cast<int>(m_channel_used.size())");
  EXPECT_EQ(expect_internal_error([&] { util.find_used_channel(4, -2); }).text(), "end >= -1");
}

// ---------------------------------------------------------------------------------------------
// Bonding parameters

class HssiCpBondingParamTest : public HostTest {
 protected:
  CDB_ATOM_NODE* make_atom(const std::string& name) {
    return m_netlist.create_atom(name, CDB_ATOM_TYPE_NONE, CDB_ATOM_BASIC_TYPE_NONE, DEV_ELEMENT_INVALID);
  }
  // Returns the atom's stored parameters as id and value pairs in store order. std::get throws if
  // an entry holds something other than a long long, so this suits only atoms with enum
  // parameters.
  static std::vector<std::pair<int, long long>> enum_writes(const CDB_ATOM_NODE* atom) {
    std::vector<std::pair<int, long long>> writes;
    for (const CGA_PARAM_STORE::ENTRY& entry : atom->params().entries) writes.emplace_back(entry.id, std::get<long long>(entry.value));
    return writes;
  }
  CDB_ATOM_NETLIST m_netlist;
};

TEST_F(HssiCpBondingParamTest, WritesInOrder) {
  using WRITES = std::vector<std::pair<int, long long>>;
  const HSSI_10G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL pcs10g_tx;
  const HSSI_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL pcs8g_rx;
  const HSSI_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL pcs8g_tx;
  struct CASE {
    const char* name;
    const HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* util;
    int operation;  // 0 first side, 1 second side, 2 master, 3 not master
    WRITES writes;
  };
  // The side numbering differs by PCS kind: the first side is role 2 on 10G TX but 3 on both 8G
  // kinds, and the second side is the reverse. A slave set through set_master gets the second
  // side's role plus the parameters that only set_master writes.
  const CASE cases[] = {
      {"10g_first", &pcs10g_tx, 0, {{7913, 2}, {7907, 1}}},
      {"10g_second", &pcs10g_tx, 1, {{7913, 3}, {7907, 2}}},
      {"10g_master", &pcs10g_tx, 2, {{7913, 1}, {7923, 0}, {7921, 0}, {7907, 0}}},
      {"10g_slave", &pcs10g_tx, 3, {{7913, 3}, {7923, 1}, {7921, 1}, {7907, 2}}},
      {"8g_rx_first", &pcs8g_rx, 0, {{4832, 3}}},
      {"8g_rx_second", &pcs8g_rx, 1, {{4832, 2}}},
      {"8g_rx_master", &pcs8g_rx, 2, {{4832, 1}, {4831, 0}}},
      {"8g_rx_slave", &pcs8g_rx, 3, {{4832, 2}, {4831, 1}}},
      {"8g_tx_first", &pcs8g_tx, 0, {{4889, 3}}},
      {"8g_tx_second", &pcs8g_tx, 1, {{4889, 2}}},
      {"8g_tx_master", &pcs8g_tx, 2, {{4889, 1}, {4891, 0}}},
      {"8g_tx_slave", &pcs8g_tx, 3, {{4889, 2}, {4891, 1}}},
  };
  for (const CASE& c : cases) {
    // A fresh atom per case keeps the writes of earlier cases out of the comparison, which checks
    // order as well as values.
    CDB_ATOM_NODE* atom = make_atom(c.name);
    switch (c.operation) {
      case 0:
        c.util->set_slave_first_side(atom);
        break;
      case 1:
        c.util->set_slave_second_side(atom);
        break;
      default:
        // Operations 2 and 3 share this call; the comparison passes true for master and false for
        // slave.
        c.util->set_master(atom, c.operation == 2);
        break;
    }
    EXPECT_EQ(enum_writes(atom), c.writes) << c.name;
  }
}

TEST_F(HssiCpBondingParamTest, RolesAreRead) {
  const HSSI_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL util;
  CDB_ATOM_NODE* atom = make_atom("pcs");
  const struct {
    int role;
    bool master;
    bool bonded;
  } cases[] = {{0, false, false}, {1, true, true}, {2, false, true}, {3, false, true}};
  for (const auto& c : cases) {
    // The same atom is reused, so each pass must replace the previous role. Role 0 is unbonded, 1
    // is master, and 2 and 3 are slaves, which count as bonded.
    cga_current_interface()->set_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(4889), c.role);
    EXPECT_EQ(util.is_master(atom), c.master) << c.role;
    EXPECT_EQ(util.is_bonded(atom), c.bonded) << c.role;
  }
  // A 10G TX PCS role is its own parameter.
  const HSSI_10G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL pcs10g;
  // The atom still holds 8G role 3 from the last pass, which is not a master, so a true result can
  // only come from parameter 7913.
  cga_current_interface()->set_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(7913), 1);
  EXPECT_TRUE(pcs10g.is_master(atom));
}

TEST_F(HssiCpBondingParamTest, MissingRoleIsAnInternalError) {
  const HSSI_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL util;
  CDB_ATOM_NODE* atom = make_atom("pcs");
  // The new atom has no role parameter. A missing role is not read as unbonded; that needs an
  // explicit 0.
  const HOST_INTERNAL_ERROR e = expect_internal_error([&] { util.is_bonded(atom); });
  EXPECT_EQ(e.text(), "found_consumption");
  EXPECT_EQ(e.source(), "periph/hssi/hssi_ctrl_plane_bonding_param_util");
}

}  // namespace
