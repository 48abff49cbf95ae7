// The netlist clustering utility: clusters by the device data's rules (through sub-clusters and by
// merging), its queries, the factory behind the host's creation hook, and the JSON dump.
#include "periph/hssi/hssi_netlist_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/base/mem.h"
#include "host/devices/rw_numbers.h"
#include "host/netlist/cdb.h"
#include "tests/hssi/hssi_framework_fixture.h"

namespace {

constexpr auto TEST_FAMILY = static_cast<DEV_FAMILY_ENUM>(77);
constexpr DB_OUTPUT_PORT_TYPE OUT_1 = static_cast<DB_OUTPUT_PORT_TYPE>(5101);
constexpr DB_OUTPUT_PORT_TYPE OUT_2 = static_cast<DB_OUTPUT_PORT_TYPE>(5102);
constexpr DB_INPUT_PORT_TYPE IN_1 = static_cast<DB_INPUT_PORT_TYPE>(2101);
constexpr DB_INPUT_PORT_TYPE IN_2 = static_cast<DB_INPUT_PORT_TYPE>(2102);

DEV_ELEMENT_ENUM E(int e) { return static_cast<DEV_ELEMENT_ENUM>(e); }
HINF_CLUSTER_TYPE_ENUM T(int t) { return static_cast<HINF_CLUSTER_TYPE_ENUM>(t); }

// The test family's rules. Type 7: A -> B, C -> D, then B -> C, which joins the two clusters the
// first two connections made. Type 8: E -> A through A's CDR PLL cluster, which A never has, so A
// is held directly by a cluster of each type; F -> E, then E -> B, whose source side names a CDR
// PLL cluster and whose destination side names none, so B comes in with the cluster it is in.
void fill_test_family(HINF_DEVICE_DATA* data) {
  data->netlist_clustering_infos() = {{HINF_CLUSTER_TYPE_RX_CHANNEL,
                                       {{E(1001), OUT_1, HINF_CLUSTER_TYPE_NONE, E(1002), IN_1, HINF_CLUSTER_TYPE_NONE},
                                        {E(1003), OUT_1, HINF_CLUSTER_TYPE_NONE, E(1004), IN_1, HINF_CLUSTER_TYPE_NONE},
                                        {E(1002), OUT_2, HINF_CLUSTER_TYPE_NONE, E(1003), IN_2, HINF_CLUSTER_TYPE_NONE}}},
                                      {HINF_CLUSTER_TYPE_TX_CHANNEL,
                                       {{E(1005), OUT_1, HINF_CLUSTER_TYPE_NONE, E(1001), IN_2, HINF_CLUSTER_TYPE_CDR_PLL},
                                        {E(1006), OUT_1, HINF_CLUSTER_TYPE_NONE, E(1005), IN_1, HINF_CLUSTER_TYPE_NONE},
                                        {E(1005), OUT_2, HINF_CLUSTER_TYPE_CDR_PLL, E(1002), IN_2, HINF_CLUSTER_TYPE_NONE}}}};
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

class HssiNetlistUtilTest : public HssiFrameworkTest {
 protected:
  void SetUp() override {
    HssiFrameworkTest::SetUp();
    hinf_register_device_data_filler(TEST_FAMILY, fill_test_family);
    dir = std::filesystem::temp_directory_path() / ("hssi_netlist_util_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    gen_set_db_dir_path(dir.string());
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    HssiFrameworkTest::TearDown();
  }

  CDB_ATOM_NODE* atom(const std::string& name, int element) {
    return netlist.create_atom(name, CDB_ATOM_TYPE_NONE, CDB_ATOM_BASIC_TYPE_NONE, E(element), CDB_ATOM_KIND_NORMAL);
  }
  static void connect(CDB_ATOM_NODE* src, int oport, CDB_ATOM_NODE* dst, int iport) {
    src->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(oport))->insert_fanout(dst->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(iport)));
  }
  std::unique_ptr<HSSI_NETLIST_UTIL> make(DEV_FAMILY_ENUM family) {
    auto util = std::make_unique<HSSI_NETLIST_UTIL>(family, family);
    util->build_clusters(&netlist);
    return util;
  }
  static std::vector<CDB_ATOM_ID> ids(const std::vector<CDB_ATOM_NODE*>& atoms) {
    std::vector<CDB_ATOM_ID> out;
    for (const CDB_ATOM_NODE* a : atoms) out.push_back(a->get_id());
    return out;
  }

  CDB_ATOM_NETLIST netlist;
  std::filesystem::path dir;
};

// A netlist without transceiver atoms: no cluster of any type, an empty dump named without a tag,
// and an internal error for a type outside the enumeration.
TEST_F(HssiNetlistUtilTest, NetlistWithoutTransceiverAtoms) {
  use_part("RW-S1");
  atom("core|reg", 1338);
  std::unique_ptr<HSSI_NETLIST_UTIL> util = make(DEV_FAMILY_RW);
  for (int t = 0; t < HINF_CLUSTER_TYPE_MAX; ++t) EXPECT_EQ(util->get_clusters(T(t)), nullptr) << t;
  EXPECT_EQ(util->find_ancestor_cluster(HINF_CLUSTER_TYPE_RX_CHANNEL, *netlist.nodes().begin()), nullptr);
  util->dump("");
  EXPECT_EQ(read_file((dir / "hssi_clusters.txt").string()), "{\n\t\"atoms\" : [\n\n\t],\n\t\"clusters\" : [\n\n\t]\n}\n");
  for (int bad : {-1, static_cast<int>(HINF_CLUSTER_TYPE_MAX)}) {
    const HOST_INTERNAL_ERROR e = expect_internal_error([&] { util->get_clusters(T(bad)); });
    EXPECT_EQ(e.text(), "type >= 0 && type < HINF_CLUSTER_TYPE_MAX");
  }
}

// Two clusters that a later connection of the same record joins become one: the survivor holds
// every atom, every atom finds it, and the type holds one cluster.
TEST_F(HssiNetlistUtilTest, ConnectionsThroughDifferentPartnersMerge) {
  CDB_ATOM_NODE* a = atom("a", 1001);
  CDB_ATOM_NODE* b = atom("b", 1002);
  CDB_ATOM_NODE* c = atom("c", 1003);
  CDB_ATOM_NODE* d = atom("d", 1004);
  CDB_ATOM_NODE* lone = atom("lone", 1004);  // its input is driven by the wrong port
  connect(a, OUT_1, b, IN_1);
  connect(c, OUT_1, d, IN_1);
  connect(b, OUT_2, c, IN_2);
  connect(a, OUT_2, lone, IN_1);
  std::unique_ptr<HSSI_NETLIST_UTIL> util = make(TEST_FAMILY);
  const std::vector<CUT_HSSI_CLUSTER*>* clusters = util->get_clusters(HINF_CLUSTER_TYPE_RX_CHANNEL);
  ASSERT_NE(clusters, nullptr);
  ASSERT_EQ(clusters->size(), 1u);
  EXPECT_EQ(ids(clusters->front()->get_atoms()), ids({a, b, c, d}));
  for (CDB_ATOM_NODE* x : {a, b, c, d}) EXPECT_EQ(util->find_ancestor_cluster(HINF_CLUSTER_TYPE_RX_CHANNEL, x), clusters->front());
  EXPECT_EQ(util->find_ancestor_cluster(HINF_CLUSTER_TYPE_RX_CHANNEL, lone), nullptr);
  EXPECT_EQ(util->find_ancestor_cluster(HINF_CLUSTER_TYPE_TX_CHANNEL, a), nullptr);
}

// A duplex channel and a reference-clock input on the RW tables: each pin's pad and buffer form an
// input cluster, which the RX channel and the reference-clock input take in as a child; the
// channel's halves form RX and TX clusters, which the duplex rule joins as children of one duplex
// cluster. The dump numbers the clusters by type, names parents and children by number, and
// escapes names.
TEST_F(HssiNetlistUtilTest, RwDuplexChannelAndReferenceClock) {
  use_part("RW-S1");
  using namespace rw;
  CDB_ATOM_NODE* rxpad = atom("ch|rx\"pad\\", DEV_ELEMENT_IO_PAD);
  CDB_ATOM_NODE* rxibuf = atom("ch|rx_ibuf", DEV_ELEMENT_IO_INPUT_BUFFER);
  CDB_ATOM_NODE* rxbuf = atom("ch|rx_buf", DEV_ELEMENT_HSSI_PMA_RX_BUF);
  CDB_ATOM_NODE* cdr = atom("ch|cdr", E_CDR_PLL);
  CDB_ATOM_NODE* deser = atom("ch|deser", DEV_ELEMENT_HSSI_PMA_RX_DESER);
  CDB_ATOM_NODE* ser = atom("ch|ser", DEV_ELEMENT_HSSI_PMA_TX_SER);
  CDB_ATOM_NODE* txbuf = atom("ch|tx_buf", DEV_ELEMENT_HSSI_PMA_TX_BUF);
  CDB_ATOM_NODE* cgb = atom("ch|cgb", DEV_ELEMENT_HSSI_PMA_TX_CGB);
  CDB_ATOM_NODE* refpad = atom("ref|pad", DEV_ELEMENT_IO_PAD);
  CDB_ATOM_NODE* refibuf = atom("ref|ibuf", DEV_ELEMENT_IO_INPUT_BUFFER);
  CDB_ATOM_NODE* divider = atom("ref|div", DEV_ELEMENT_HSSI_REFCLK_DIVIDER);
  connect(rxpad, OPORT_PAD_OUT, rxibuf, IPORT_IBUF_IN);
  connect(rxibuf, OPORT_BUF_OUT, rxbuf, IPORT_RX_PIN);
  connect(rxbuf, OPORT_DATA_OUT, cdr, IPORT_CDR_RX_DATA);
  connect(cdr, 4270, deser, 3079);
  connect(ser, OPORT_DATA_OUT, txbuf, IPORT_DATA_IN);
  connect(cgb, rw::OPORT_CGB_CLOCK, ser, 3077);
  connect(ser, DB_OPORT_TX_SER_FBCLK, cdr, IPORT_CDR_FBCLK);
  connect(refpad, OPORT_PAD_OUT, refibuf, IPORT_IBUF_IN);
  connect(refibuf, OPORT_BUF_OUT, divider, IPORT_DIVIDER_REFCLK);
  std::unique_ptr<HSSI_NETLIST_UTIL> util = make(DEV_FAMILY_RW);

  const auto* rx = util->get_clusters(HINF_CLUSTER_TYPE_RX_CHANNEL);
  const auto* tx = util->get_clusters(HINF_CLUSTER_TYPE_TX_CHANNEL);
  const auto* duplex = util->get_clusters(HINF_CLUSTER_TYPE_DUPLEX_CHANNEL);
  const auto* refclk = util->get_clusters(HINF_CLUSTER_TYPE_REFCLK);
  const auto* pins = util->get_clusters(HINF_CLUSTER_TYPE_IO_INPUT);
  ASSERT_TRUE(rx && tx && duplex && refclk && pins);
  ASSERT_EQ(pins->size(), 2u);
  ASSERT_EQ(rx->size(), 1u);
  ASSERT_EQ(tx->size(), 1u);
  ASSERT_EQ(duplex->size(), 1u);
  ASSERT_EQ(refclk->size(), 1u);
  EXPECT_EQ(ids((*pins)[0]->get_atoms()), ids({rxpad, rxibuf}));
  EXPECT_EQ(ids((*pins)[1]->get_atoms()), ids({refpad, refibuf}));
  EXPECT_EQ(ids(rx->front()->get_atoms()), ids({rxbuf, cdr, deser}));
  EXPECT_EQ(rx->front()->get_children(), (std::vector<CUT_HSSI_CLUSTER*>{(*pins)[0]}));
  EXPECT_EQ(ids(tx->front()->get_atoms()), ids({ser, txbuf, cgb}));
  EXPECT_TRUE(duplex->front()->get_atoms().empty());
  EXPECT_EQ(duplex->front()->get_children(), (std::vector<CUT_HSSI_CLUSTER*>{tx->front(), rx->front()}));
  EXPECT_EQ(util->find_ancestor_cluster(HINF_CLUSTER_TYPE_DUPLEX_CHANNEL, deser), duplex->front());
  EXPECT_EQ(util->find_ancestor_cluster(HINF_CLUSTER_TYPE_DUPLEX_CHANNEL, cgb), duplex->front());
  EXPECT_EQ(util->find_ancestor_cluster(HINF_CLUSTER_TYPE_DUPLEX_CHANNEL, rxpad), duplex->front());
  EXPECT_EQ(ids(refclk->front()->get_atoms()), ids({divider}));
  EXPECT_EQ(refclk->front()->get_children(), (std::vector<CUT_HSSI_CLUSTER*>{(*pins)[1]}));
  EXPECT_EQ(util->find_ancestor_cluster(HINF_CLUSTER_TYPE_REFCLK, refibuf), refclk->front());
  EXPECT_EQ(util->find_ancestor_cluster(HINF_CLUSTER_TYPE_RX_CHANNEL, refibuf), nullptr);
  EXPECT_EQ(util->find_ancestor_cluster(HINF_CLUSTER_TYPE_DUPLEX_CHANNEL, refibuf), nullptr);
  EXPECT_TRUE(duplex->front()->find_atom(txbuf));
  EXPECT_FALSE(duplex->front()->find_atom(divider));

  util->dump("rw");
  const std::string text = read_file((dir / "hssi_clusters_rw.txt").string());
  // Clusters by type: the pins (4) are 0 and 1, the reference clock (5) 2, RX 3, TX 4, duplex 5.
  const std::string refclk_cluster = std::string("\t\t{\n\t\t\t\"id\" : 2,\n\t\t\t\"type\" : \"HSSI_REFCLK_CLUSTER\",\n") +
                                     "\t\t\t\"parents\" : [ ],\n\t\t\t\"children\" : [ 1 ],\n\t\t\t\"atoms\" : [ " +
                                     std::to_string(divider->get_id()) + " ]\n\t\t},\n";
  EXPECT_NE(text.find(refclk_cluster), std::string::npos) << text;
  EXPECT_NE(text.find("\"type\" : \"HSSI_DUPLEX_CHANNEL_CLUSTER\",\n\t\t\t\"parents\" : [ ],\n\t\t\t\"children\" : [ 4, 3 ],"),
            std::string::npos);
  EXPECT_NE(text.find("\"id\" : 3,\n\t\t\t\"type\" : \"HSSI_RX_CHANNEL_CLUSTER\",\n\t\t\t\"parents\" : [ 5 ],\n\t\t\t\"children\" : [ 0 ],"),
            std::string::npos);
  EXPECT_NE(text.find("\"name\" : \"ch|rx\\\"pad\\\\\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\t\t}\n\t],\n\t\"clusters\""), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 9), "\t\t}\n\t]\n}\n");
}

// An atom held directly by clusters of two types is listed once among the dump's atoms, with its
// element's name, and both clusters list it.
TEST_F(HssiNetlistUtilTest, AtomOfTwoClusterTypesIsDumpedOnce) {
  CDB_ATOM_NODE* a = atom("a", 1001);
  CDB_ATOM_NODE* b = atom("b", 1002);
  CDB_ATOM_NODE* e = atom("e", 1005);
  connect(a, OUT_1, b, IN_1);
  connect(e, OUT_1, a, IN_2);
  std::unique_ptr<HSSI_NETLIST_UTIL> util = make(TEST_FAMILY);
  ASSERT_NE(util->get_clusters(HINF_CLUSTER_TYPE_TX_CHANNEL), nullptr);
  EXPECT_EQ(ids(util->get_clusters(HINF_CLUSTER_TYPE_TX_CHANNEL)->front()->get_atoms()), ids({e, a}));
  EXPECT_EQ(ids(util->get_clusters(HINF_CLUSTER_TYPE_RX_CHANNEL)->front()->get_atoms()), ids({a, b}));
  util->dump("x");
  const std::string text = read_file((dir / "hssi_clusters_x.txt").string());
  const std::string id = std::to_string(a->get_id());
  const std::string object = "\t\t{\n\t\t\t\"id\" : " + id + ",\n\t\t\t\"type\" : \"ELEMENT_1001\",\n\t\t\t\"name\" : \"a\"\n\t\t},\n";
  const std::size_t first = text.find(object);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("\"id\" : " + id + ",\n\t\t\t\"type\" : \"ELEMENT", first + object.size()), std::string::npos) << text;
  // The atoms in cluster order: a and b of the RX cluster (type 7), then e.
  EXPECT_LT(text.find("\"name\" : \"b\""), text.find("\"name\" : \"e\""));
}

// A connection whose source is already clustered brings its destination in by the destination's
// side of the rule: B has no sub-cluster type there, so its RX cluster (A and B) becomes a child of
// the TX cluster of F and E, and A is found in that TX cluster through it.
TEST_F(HssiNetlistUtilTest, ClusteredSourceTakesTheDestinationBySideOfItsOwn) {
  CDB_ATOM_NODE* a = atom("a", 1001);
  CDB_ATOM_NODE* b = atom("b", 1002);
  CDB_ATOM_NODE* e = atom("e", 1005);
  CDB_ATOM_NODE* f = atom("f", 1006);
  connect(a, OUT_1, b, IN_1);
  connect(f, OUT_1, e, IN_1);
  connect(e, OUT_2, b, IN_2);
  std::unique_ptr<HSSI_NETLIST_UTIL> util = make(TEST_FAMILY);
  const std::vector<CUT_HSSI_CLUSTER*>* tx = util->get_clusters(HINF_CLUSTER_TYPE_TX_CHANNEL);
  const std::vector<CUT_HSSI_CLUSTER*>* rx = util->get_clusters(HINF_CLUSTER_TYPE_RX_CHANNEL);
  ASSERT_TRUE(tx != nullptr && rx != nullptr);
  ASSERT_EQ(tx->size(), 1u);
  ASSERT_EQ(rx->size(), 1u);
  EXPECT_EQ(ids(tx->front()->get_atoms()), ids({f, e}));
  EXPECT_EQ(tx->front()->get_children(), std::vector<CUT_HSSI_CLUSTER*>{rx->front()});
  EXPECT_EQ(ids(rx->front()->get_atoms()), ids({a, b}));
  for (CDB_ATOM_NODE* x : {a, b, e, f}) EXPECT_EQ(util->find_ancestor_cluster(HINF_CLUSTER_TYPE_TX_CHANNEL, x), tx->front()) << x->get_string_hpath();
}

// The factory behind the host's hook makes clustered utilities and frees them with their clusters.
TEST_F(HssiNetlistUtilTest, FactoryInstalledInTheHostHook) {
  use_part("RW-S1");
  EXPECT_EQ(CUT_HSSI_NETLIST_UTIL::create(&netlist, DEV_FAMILY_RW, DEV_FAMILY_RW), nullptr);  // no factory yet
  CDB_ATOM_NODE* a = atom("a", 1001);
  CDB_ATOM_NODE* b = atom("b", 1002);
  connect(a, OUT_1, b, IN_1);
  const int live_before = mem_live_count("HSSI");
  hssi_install_netlist_util_factory();
  CUT_HSSI_NETLIST_UTIL* util = CUT_HSSI_NETLIST_UTIL::create(&netlist, TEST_FAMILY, TEST_FAMILY);
  ASSERT_NE(util, nullptr);
  ASSERT_NE(util->get_clusters(HINF_CLUSTER_TYPE_RX_CHANNEL), nullptr);
  EXPECT_EQ(util->find_ancestor_cluster(HINF_CLUSTER_TYPE_RX_CHANNEL, b), util->get_clusters(HINF_CLUSTER_TYPE_RX_CHANNEL)->front());
  EXPECT_GT(mem_live_count("HSSI"), live_before);
  CUT_HSSI_NETLIST_UTIL::destroy(util);
  CUT_HSSI_NETLIST_UTIL::destroy(nullptr);
  EXPECT_EQ(mem_live_count("HSSI"), live_before);
  CUT_HSSI_NETLIST_UTIL::set_factory(nullptr);
}
