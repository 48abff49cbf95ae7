#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/assign/acf.h"
#include "host/assign/dloc.h"
#include "host/netlist/bpm.h"
#include "tests/support/host_fixture.h"

namespace {

class AssignTest : public HostTest {
 protected:
  void TearDown() override {
    ACF_MANAGER::destroy_acf_manager();
    HostTest::TearDown();
  }
};

TEST_F(AssignTest, ReadLockExcludesWritersAndGuardsGlobalReads) {
  ACF_REVISION_MANAGER* rev = ACF_MANAGER::create_acf_manager()->open_project("p");
  rev->set_global_assignment(ACF_AUTONOMOUS_PCIE_HIP, "on");
  EXPECT_NE(expect_internal_error([&] { (void)rev->get_global_bool_assignment(ACF_AUTONOMOUS_PCIE_HIP); })
                .text()
                .find("read lock"),
            std::string::npos);
  ASSERT_TRUE(rev->write_lock());
  EXPECT_FALSE(rev->read_lock());
  rev->write_unlock();
  ASSERT_TRUE(rev->read_lock());
  ASSERT_TRUE(rev->read_lock());
  EXPECT_FALSE(rev->write_lock());
  EXPECT_TRUE(rev->get_global_bool_assignment(ACF_AUTONOMOUS_PCIE_HIP));
  EXPECT_FALSE(rev->has_global_assignment(ACF_XCVR_RECONFIG_GROUP));
  rev->read_unlock();
  rev->read_unlock();
  EXPECT_FALSE(rev->is_read_locked());
  EXPECT_EQ(expect_internal_error([&] { rev->read_unlock(); }).text(), "m_readers > 0");
}

TEST_F(AssignTest, InstanceAssignmentsReplaceInPlaceAndKeepOrder) {
  ACF_REVISION_MANAGER* rev = ACF_MANAGER::create_acf_manager()->open_project("p");
  HDB_INSTANCE_NAME* pad = HDB_INSTANCE_NAME::get("top|ch0|rx_pad");
  EXPECT_EQ(HDB_INSTANCE_NAME::get("top|ch0|rx_pad"), pad);
  EXPECT_EQ(pad->get_parent(), HDB_INSTANCE_NAME::get("top|ch0"));
  EXPECT_EQ(pad->get_name(), "rx_pad");
  rev->set_instance_assignment(pad, ACF_LOCATION, "PIN_RX0")->set_source("a.hssi", 3);
  rev->set_instance_assignment(pad, ACF_XCVR_RECONFIG_GROUP, "g0");
  rev->set_instance_assignment(pad, ACF_LOCATION, "PIN_RX1");
  ASSERT_EQ(rev->get_assignments().size(), 2u);
  EXPECT_EQ(rev->get_assignments()[0]->get_option()->get_value_str(), "PIN_RX1");
  // The replaced value's source does not stay with the new value.
  EXPECT_EQ(rev->get_assignments()[0]->get_source_file(), "");
  EXPECT_EQ(rev->get_assignments()[0]->get_source_line(), 0);
  EXPECT_EQ(HDB_LOCATION_OPTION::get_value(HDB_LOCATION_OPTION::get_option(pad)), "PIN_RX1");
  EXPECT_EQ(HDB_LOCATION_OPTION::get_option(pad->get_parent()), nullptr);
  EXPECT_EQ(rev->get_sections().size(), 1u);
  ACF_MANAGER::get_acf_manager()->close_project();
  EXPECT_EQ(HDB_LOCATION_OPTION::get_option(pad), nullptr);
}

// Names are made in blocks: thousands of them, made between look-ups of earlier ones, keep their
// objects and paths (a name that moved when its store grew fails here, under AddressSanitizer
// too), and a path made again gives the object made first.
TEST_F(AssignTest, InstanceNamesStayPutAsManyAreMade) {
  std::vector<std::pair<HDB_INSTANCE_NAME*, std::string>> made;
  for (int i = 0; i < 5000; ++i) {
    const std::string path = "stay|ch" + std::to_string(i) + "|tx_pad";
    made.emplace_back(HDB_INSTANCE_NAME::get(path), path);
    if (i % 97 == 0) {
      ASSERT_EQ(HDB_INSTANCE_NAME::get(made[i / 2].second), made[i / 2].first);
    }
  }
  for (std::size_t i = 0; i < made.size(); ++i) {
    const auto& [name, path] = made[i];
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->get_string_hpath(), path);
    EXPECT_EQ(HDB_INSTANCE_NAME::get(path), name);
    EXPECT_EQ(HDB_INSTANCE_NAME::find(path), name);
    // Serials are dense in the order the names were made.
    if (i > 0) {
      EXPECT_EQ(name->get_serial(), made[i - 1].first->get_serial() + 1) << path;
    }
  }
  EXPECT_EQ(made[7].first->get_parent(), HDB_INSTANCE_NAME::get("stay|ch7"));
  EXPECT_EQ(HDB_INSTANCE_NAME::get(""), nullptr);
  // A look-up makes no name: a path only looked up is still unknown afterwards.
  EXPECT_EQ(HDB_INSTANCE_NAME::find("stay|ch5000|tx_pad"), nullptr);
  EXPECT_EQ(HDB_INSTANCE_NAME::find("stay|ch5000|tx_pad"), nullptr);
  EXPECT_EQ(HDB_INSTANCE_NAME::find("stay|ch1|tx_pa"), nullptr);
  EXPECT_EQ(HDB_INSTANCE_NAME::find(""), nullptr);
  // Units belong to their name alone; an empty unit clears it.
  made[3].first->set_unit_name("tv_xcvr");
  EXPECT_EQ(made[3].first->get_unit_name_str(), "tv_xcvr");
  EXPECT_EQ(made[4].first->get_unit_name_str(), "");
  made[3].first->set_unit_name("");
  EXPECT_EQ(made[3].first->get_unit_name_str(), "");
}

TEST_F(AssignTest, LocationTranslatorReadsPadNamesOfItsPart) {
  DLOC_TRANSLATOR* t = dloc_get_translator(static_cast<DEV_PART_ENUM>(6011));
  t->add_pad("RX0", 0x80000012);
  DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
  int gid = 0;
  EXPECT_TRUE(t->parse("pin_RX0", &element, &gid));
  EXPECT_EQ(element, DEV_ELEMENT_IO_PAD);
  EXPECT_EQ(gid, static_cast<int>(0x80000012));
  for (const char* bad : {"PIN_rx0", "RX0", "PIN_", "IOBANK_3A"}) EXPECT_FALSE(t->parse(bad, &element, &gid)) << bad;
  EXPECT_FALSE(dloc_get_translator(static_cast<DEV_PART_ENUM>(6021))->parse("PIN_RX0", &element, &gid));
  // The text written for a pad is the one read back; a pad's name given to another pad is that one's.
  EXPECT_EQ(t->location_text(static_cast<int>(0x80000012)), "PIN_RX0");
  EXPECT_EQ(t->location_text(7), "");
  t->add_pad("RX0", 0x80000013);
  EXPECT_EQ(t->location_text(static_cast<int>(0x80000012)), "");
  EXPECT_EQ(t->location_text(static_cast<int>(0x80000013)), "PIN_RX0");
  EXPECT_EQ(t->pad_count(), 1u);
}

// The translator's tables grow as a part's pads are registered: every pad still reads both ways
// after many growths, a name given again moves to its new pad, and clearing forgets every pad.
TEST_F(AssignTest, LocationTranslatorKeepsEveryPadOfALargePart) {
  DLOC_TRANSLATOR* t = dloc_get_translator(static_cast<DEV_PART_ENUM>(6012));
  const int pads = 5000;
  const auto gid_of = [](int i) { return static_cast<int>(0x80000000u + static_cast<uint32_t>(i) * 3u); };
  for (int i = 0; i < pads; ++i) t->add_pad("S" + std::to_string(i / 48) + "_CH" + std::to_string(i % 48) + "P", gid_of(i));
  t->add_pad("S0_CH0P", 17);
  EXPECT_EQ(t->pad_count(), static_cast<std::size_t>(pads));
  for (int i = 0; i < pads; ++i) {
    const std::string name = "S" + std::to_string(i / 48) + "_CH" + std::to_string(i % 48) + "P";
    int gid = 0;
    ASSERT_TRUE(t->parse("PIN_" + name, nullptr, &gid)) << name;
    EXPECT_EQ(gid, i == 0 ? 17 : gid_of(i)) << name;
    EXPECT_EQ(t->location_text(gid_of(i)), i == 0 ? "" : "PIN_" + name) << name;
  }
  EXPECT_EQ(t->location_text(17), "PIN_S0_CH0P");
  EXPECT_FALSE(t->parse("PIN_S0_CH48P", nullptr, nullptr));
  t->clear();
  EXPECT_EQ(t->pad_count(), 0u);
  EXPECT_FALSE(t->parse("PIN_S1_CH1P", nullptr, nullptr));
  EXPECT_EQ(t->location_text(gid_of(49)), "");
}

TEST_F(AssignTest, PartitionsByLongestRoot) {
  BPM_BOUNDARY_PORT_MANAGER bpm;
  int top = bpm.add_partition("top", 0);
  int fx = bpm.add_partition("top|fx", 3);
  EXPECT_EQ(bpm.get_partition_index("top|fx|a"), fx);
  EXPECT_EQ(bpm.get_partition_index("top|fxb"), top);
  EXPECT_EQ(bpm.get_partition_index("other"), -1);
  EXPECT_EQ(bpm.get_partition_index("top|fx"), fx);
  EXPECT_EQ(bpm.get_partition_index("to"), -1);
  // A root given again keeps its first partition.
  bpm.add_partition("top|fx", 0);
  EXPECT_EQ(bpm.get_partition_index("top|fx|a"), fx);
  EXPECT_EQ(bpm.get_partition_kind(fx), 3);
  EXPECT_EQ(bpm.get_partition_kind(7), -1);
  EXPECT_EQ(expect_internal_error([&] { bpm.close(); }).text(), "m_open_depth > 0");
}

}  // namespace
