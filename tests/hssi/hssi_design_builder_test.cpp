// The design builder on the generated TERMOLAV device TV-S1 (its transceiver view built in RW or
// TV mode): which links it asks for, how it classifies the inputs and outputs that meet the core,
// test-atom translation, and its failure paths. A recorder stands in for the adapter.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "host/devices/part_table.h"
#include "host/devices/tv_generator.h"
#include "host/devices/tv_numbers.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/wys_info.h"
#include "periph/hssi/hssi_design_builder.h"
#include "periph/hssi/hssi_rw_fpp_module.h"
#include "periph/hssi/hssi_util.h"
#include "tests/hssi/hssi_device_fixtures.h"
#include "tests/hssi/hssi_framework_fixture.h"
#include "tests/hssi/hssi_netlist_terms.h"

namespace {

using IP = HINF_ELEMENT_IPORT_INFO;
using OP = HINF_ELEMENT_OPORT_INFO;
using IPS = std::set<IP>;

IP ip(int element, int type, int index = 0) {
  return {static_cast<DEV_ELEMENT_ENUM>(element), static_cast<DB_INPUT_PORT_TYPE>(type), static_cast<uint16_t>(index)};
}
OP op(int element, int type, int index = 0) {
  return {static_cast<DEV_ELEMENT_ENUM>(element), static_cast<DB_OUTPUT_PORT_TYPE>(type), static_cast<uint16_t>(index)};
}
IPS cgb_clock_inputs() {
  IPS s;
  for (int t : {6801, 6799, 6800, 9605, 9606, 6813, 6814, 6815, 6816}) s.insert(ip(1892, t));
  return s;
}

// Records what the builder asks for.
struct RECORDER : HSSI_DESIGN_BUILDER_IF {
  void create_atom_cell(CDB_ATOM_NODE* atom) override { cells.push_back(atom); }
  void create_pld_to_hssi_link(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* iterm, const IP& iport) override {
    to_hssi.emplace_back(driver, iterm, iport);
  }
  void create_hssi_to_pld_link(CDB_ATOM_OTERM* oterm, const OP& oport) override { to_pld.emplace_back(oterm, oport); }
  void create_hssi_to_core_link(CDB_ATOM_OTERM* oterm) override { to_core.push_back(oterm); }
  bool has_pld_link(CDB_ATOM_ITERM* iterm, OP* oport) override {
    if (iterm != clock_fed) return false;
    *oport = op(518, 22);
    return true;
  }
  bool create_cluster(const HINF_CLUSTER_INFO& info) override {
    clusters.push_back(info.type);
    return info.type != failing_cluster;
  }
  void cluster_te_test_atom(CDB_ATOM_OTERM* oterm, const std::vector<CDB_ATOM_ITERM*>& iterms) override { te.emplace_back(oterm, iterms); }
  void create_link(const OP& src, const IPS& dsts) override { links.emplace_back(src, dsts); }

  // The destination sets of the create_link calls from `src`, in order.
  std::vector<IPS> links_from(const OP& src) const {
    std::vector<IPS> out;
    for (const auto& [s, d] : links) {
      if (s == src) out.push_back(d);
    }
    return out;
  }

  std::vector<CDB_ATOM_NODE*> cells;
  std::vector<std::tuple<CDB_ATOM_OTERM*, CDB_ATOM_ITERM*, IP>> to_hssi;
  std::vector<std::pair<CDB_ATOM_OTERM*, OP>> to_pld;
  std::vector<CDB_ATOM_OTERM*> to_core;
  std::vector<HINF_CLUSTER_TYPE_ENUM> clusters;
  std::vector<std::pair<CDB_ATOM_OTERM*, std::vector<CDB_ATOM_ITERM*>>> te;
  std::vector<std::pair<OP, IPS>> links;
  CDB_ATOM_ITERM* clock_fed = nullptr;
  HINF_CLUSTER_TYPE_ENUM failing_cluster = HINF_CLUSTER_TYPE_MAX;
};

}  // namespace

class HssiDesignBuilderTest : public HssiFrameworkTest {
 protected:
  void SetUp() override {
    HssiFrameworkTest::SetUp();
    use_part("RW-S1");
    PFLOW_ENV::get()->set_netlist(&netlist);
  }
  void TearDown() override {
    module.reset();
    HssiFrameworkTest::TearDown();
  }

  // TV-S1 current with its tables (edited first when asked), the view built in the mode given.
  HSSI_DEVICE_INFO* build_view(bool rw, const std::function<void(HINF_DEVICE_DATA&)>& edit = {}) {
    make_current_device(*find_part("TV-S1"));
    tv_fill_device_data(hssi_get_device_data());
    if (edit) edit(*hssi_get_device_data());
    hssi_get_util()->init_device_info(DMGR_UTILITY::get_current_device(), nullptr, rw, true);
    module.reset(new HSSI_RW_FPP_MODULE());
    return hssi_get_util()->get_device_info();
  }
  bool run(HSSI_DESIGN_BUILDER_IF* recorder, bool link_all, bool common_in = false) {
    HSSI_DESIGN_BUILDER builder(&netlist, hssi_get_device_data(), hssi_get_util()->get_device_info(), recorder, module.get(), link_all,
                                common_in);
    return builder.build();
  }
  CDB_ATOM_NODE* atom(const std::string& name, int type) { return wys_create_atom(&netlist, name, static_cast<CDB_ATOM_TYPE>(type)); }

  CDB_ATOM_NETLIST netlist;
  MODULE_PTR<HSSI_RW_FPP_MODULE> module;
};

// Which ports get a create_link, with which destinations: control-plane bonding outputs and
// cluster-covered connections only when everything is linked, rotated partners always, and one
// call per port of an output rotation group. None of it depends on the atoms.
TEST_F(HssiDesignBuilderTest, LinkSets) {
  // A rotation group around the RX deserializer's input 6784, which the RX cluster covers.
  build_view(true, [](HINF_DEVICE_DATA& data) {
    data.iport_rotation_infos().push_back({DEV_ELEMENT_HSSI_PMA_RX_DESER, {{static_cast<DB_INPUT_PORT_TYPE>(6784), 0}, {static_cast<DB_INPUT_PORT_TYPE>(3081), 0}}, {}});
  });
  const IPS to_core_and_plls = {ip(518, 71), ip(819, 5432), ip(1851, 3169)};
  const IPS pld_bus = {ip(1898, 6888, 0), ip(1898, 6888, 1)};
  const IPS tx_clock = {ip(518, 71), ip(819, 5432), ip(1851, 3169), ip(1896, 6867)};
  struct CASE {
    OP src;
    std::vector<IPS> some;  // link_all false
    std::vector<IPS> all;   // link_all true
  };
  const CASE cases[] = {
      {op(1882, 7569), {}, {{ip(1882, 6553)}}},                                   // control-plane bonding
      {op(1892, 4194), {}, {{ip(1893, 3077)}}},                                   // covered by the TX cluster
      {op(1851, 4270), {{ip(1890, 3081)}}, {{ip(1890, 3081), ip(1890, 6784)}}},  // covered, its partner stays
      {op(1851, 6890), {cgb_clock_inputs()}, {cgb_clock_inputs()}},               // widened by rotation
      // The output rotation group (1895/7795, 1896/7829): each entry links once per group port.
      {op(1895, 7795), {to_core_and_plls, pld_bus}, {to_core_and_plls, pld_bus}},
      {op(1896, 7829), {to_core_and_plls, pld_bus}, {to_core_and_plls, pld_bus}},
      // 1898/7851 reaches nothing itself but shares 1897/7837's rotation group.
      {op(1897, 7837), {tx_clock}, {tx_clock}},
      {op(1898, 7851), {tx_clock}, {tx_clock}},
  };
  RECORDER some;
  RECORDER all;
  EXPECT_TRUE(run(&some, false));
  EXPECT_TRUE(run(&all, true));
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.src.element) + "/" + std::to_string(c.src.port_type));
    EXPECT_EQ(some.links_from(c.src), c.some);
    EXPECT_EQ(all.links_from(c.src), c.all);
  }
  // Without transceiver atoms: no cell or core call, every cluster info still offered.
  EXPECT_TRUE(some.cells.empty() && some.to_hssi.empty() && some.to_pld.empty() && some.te.empty());
  // The ATT pair comes before the standard transmit channel, so that an ATT channel leads its group.
  EXPECT_EQ(some.clusters, (std::vector<HINF_CLUSTER_TYPE_ENUM>{HINF_CLUSTER_TYPE_CDR_PLL, HINF_CLUSTER_TYPE_RX_CHANNEL,
                                                                HINF_CLUSTER_TYPE_TX_ATT_CHANNEL, HINF_CLUSTER_TYPE_RX_ATT_CHANNEL,
                                                                HINF_CLUSTER_TYPE_TX_CHANNEL, HINF_CLUSTER_TYPE_REFCLK}));

  // The interface's own bodies make nothing and answer true.
  HSSI_DESIGN_BUILDER_IF defaults;
  EXPECT_TRUE(run(&defaults, true));
}

// A failed cluster: every info is still offered, no link is asked for, and the restriction mode
// was opened and closed (closing once more would be an internal error).
TEST_F(HssiDesignBuilderTest, FailedClusterStopsLinks) {
  build_view(true);
  RECORDER recorder;
  recorder.failing_cluster = HINF_CLUSTER_TYPE_RX_CHANNEL;
  EXPECT_FALSE(run(&recorder, true));
  EXPECT_EQ(recorder.clusters.size(), 6u);
  EXPECT_TRUE(recorder.links.empty());
  EXPECT_FALSE(module->is_restricted());
  EXPECT_EQ(expect_internal_error([&] { module->remove_restrict(); }).text(), "m_restrict_depth > 0");
}

// Inputs that the core drives: sourced, open, grounded (ignorable or not), tied high, fed
// through a clock buffer; shared groups and ports the core reaches one way only.
TEST_F(HssiDesignBuilderTest, CoreInputsAndOutputs) {
  HSSI_DEVICE_INFO* info = build_view(true, [](HINF_DEVICE_DATA& data) { data.ignored_if_gnd_pld_iports().push_back(ip(1898, 9680)); });
  CDB_ATOM_NODE* core = atom("core", 51);
  CDB_ATOM_NODE* rx_pld = atom("rx_pld", 117);
  CDB_ATOM_NODE* tx_pcspma = atom("tx_pcspma", 169);
  CDB_ATOM_NODE* a1 = atom("a1", 118);
  CDB_ATOM_NODE* a2 = atom("a2", 118);
  CDB_ATOM_NODE* a3 = atom("a3", 118);
  CDB_ATOM_NODE* a4 = atom("a4", 118);
  CDB_ATOM_NODE* a5 = atom("a5", 118);
  CDB_ATOM_OTERM* core_out = out(core, 5112);
  core_out->insert_fanout(in(a1, 6888, 0));                 // from the core: linked to the group's first port
  out(rx_pld, 7829)->insert_fanout(in(a1, 6888, 1));        // from inside: nothing
  in(a1, 9680);                                             // open: nothing
  in(a2, 9680)->set_tie(CDB_ITERM_TIE_LOGICAL_GND);         // grounded, ignorable: nothing
  in(a3, 9680, 0)->set_tie(CDB_ITERM_TIE_VCC);              // tied high: counted (one path)
  core_out->insert_fanout(in(a4, 9680));                    // from the core: counted
  CDB_ATOM_ITERM* clocked = in(a5, 6888, 0);
  out(tx_pcspma, 7837)->insert_fanout(clocked);             // would be inside, but fed through a clock buffer
  out(tx_pcspma, 7837)->insert_fanout(in(core, 7439));      // also leaves for the core
  out(tx_pcspma, 7837)->insert_fanout(in(rx_pld, 6867));    // and stays inside
  info->set_pld_to_hssi_path_cnt(9);                        // reset by the step

  RECORDER recorder;
  recorder.clock_fed = clocked;
  EXPECT_TRUE(run(&recorder, true));
  ASSERT_EQ(recorder.to_hssi.size(), 2u);
  EXPECT_EQ(recorder.to_hssi[0], std::make_tuple(core_out, in(a1, 6888, 0), ip(1898, 6888, 0)));
  EXPECT_EQ(recorder.to_hssi[1], std::make_tuple(out(tx_pcspma, 7837), clocked, ip(1898, 6888, 0)));
  EXPECT_EQ(info->get_pld_to_hssi_path_cnt(), 2u);  // a3 and a4
  ASSERT_EQ(recorder.to_pld.size(), 1u);
  EXPECT_EQ(recorder.to_pld[0], std::make_pair(out(tx_pcspma, 7837), op(1897, 7837)));
  EXPECT_TRUE(recorder.to_core.empty());
  EXPECT_EQ(info->get_hssi_to_pld_path_cnt(), 0u);

  // A grounded input the device data does not mark as ignorable is counted too.
  in(a2, 9680)->set_tie(CDB_ITERM_TIE_LOGICAL_GND);
  hssi_get_device_data()->ignored_if_gnd_pld_iports().clear();
  RECORDER again;
  again.clock_fed = clocked;
  EXPECT_TRUE(run(&again, true, true));
  EXPECT_EQ(info->get_pld_to_hssi_path_cnt(), 3u);
  EXPECT_EQ(again.to_core, (std::vector<CDB_ATOM_OTERM*>{out(tx_pcspma, 7837)}));  // the common core input
  EXPECT_TRUE(again.to_pld.empty());
}

// A view built in TV mode makes no core links and leaves the counts alone.
TEST_F(HssiDesignBuilderTest, TvModeSkipsCoreLinks) {
  HSSI_DEVICE_INFO* info = build_view(false);
  CDB_ATOM_NODE* core = atom("core", 51);
  CDB_ATOM_NODE* a1 = atom("a1", 118);
  out(core, 5112)->insert_fanout(in(a1, 6888, 0));
  info->set_pld_to_hssi_path_cnt(7);
  RECORDER recorder;
  EXPECT_TRUE(run(&recorder, false));
  EXPECT_EQ(recorder.cells, (std::vector<CDB_ATOM_NODE*>{a1}));  // the core atom's element has no section
  EXPECT_TRUE(recorder.to_hssi.empty());
  EXPECT_EQ(info->get_pld_to_hssi_path_cnt(), 7u);
}

// An atom of an element that the view eliminated stops the build with an internal error.
TEST_F(HssiDesignBuilderTest, EliminatedElement) {
  make_current_device(*find_part("TV-S1"));
  tv_fill_device_data(hssi_get_device_data());
  ZTL_BOOL_VECTOR enabled(DEV_ELEMENT_MAX);
  enabled.fill_all(true);
  enabled.set(DEV_ELEMENT_HSSI_PMA_TX_SER, false);
  HSSI_DEVICE_INFO view(DMGR_UTILITY::get_current_device(), hssi_get_device_data(), true, true);
  view.init(enabled);
  module.reset(new HSSI_RW_FPP_MODULE());
  CDB_ATOM_NODE* ser = atom("top|ser", 170);
  RECORDER recorder;
  HSSI_DESIGN_BUILDER builder(&netlist, hssi_get_device_data(), &view, &recorder, module.get(), true, false);
  const HOST_INTERNAL_ERROR e = expect_internal_error([&] { builder.build(); });
  EXPECT_EQ(e.text(), "HSSI_DEVICE_INFO eliminated element HSSI_PMA_TX_SER but atom id " + std::to_string(ser->get_id()) +
                          " (top|ser) still uses this element - if this is an auto-inserted atom, then the element needs to be added "
                          "to HSSI device data (HSSI_RW_AUTO_INSERTED_ELEMENT_ARRAY)");
  EXPECT_EQ(e.source(), "periph/hssi/hssi_design_builder");
}

// A test atom stands for the element its string parameter 50 names.
TEST_F(HssiDesignBuilderTest, TestAtomTranslation) {
  CDB_ATOM_NODE* te = atom("te", 300);
  EXPECT_EQ(hssi_translate_atom_element(te), DEV_ELEMENT_TEST_ATOM);  // no parameter
  cga_current_interface()->set_string_data(te, CGA_STRING_TE_TEST_ATOM_IP_TYPE, "HSSI_PMA_TX_SER");
  EXPECT_EQ(hssi_translate_atom_element(te), DEV_ELEMENT_HSSI_PMA_TX_SER);
  cga_current_interface()->set_string_data(te, CGA_STRING_TE_TEST_ATOM_IP_TYPE, "NO_SUCH_ELEMENT");
  EXPECT_EQ(hssi_translate_atom_element(te), DEV_ELEMENT_INVALID);
  EXPECT_EQ(hssi_translate_atom_element(atom("ser", 170)), DEV_ELEMENT_HSSI_PMA_TX_SER);  // not a test atom: its own
}

// Test-atom links on a hand-made device whose test atom stands for an 8G TX PCS: its output 4778
// reaches the TX core interface's input 9680, and that block's output 7792 reaches the test
// atom's input 6353. Output side: one call per output with a table entry, holding the fan-out
// inputs (by their translated element) that the entry lists, also none. Input side: one call
// per input that a non-test atom drives through a listed connection, holding that input alone.
TEST_F(HssiDesignBuilderTest, TestAtomLinkShapes) {
  const auto tx_pcs = DEV_ELEMENT_HSSI_8G_TX_PCS;
  const auto tx_pld = DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE;
  MINI_DEVICE mini;
  mini.element(DEV_ELEMENT_TEST_ATOM, {{DYGR_PORT_OUTPUT, 4778}, {DYGR_PORT_INPUT, 6353}});
  mini.element(tx_pld, {{DYGR_PORT_OUTPUT, 7792}, {DYGR_PORT_INPUT, 9680}, {DYGR_PORT_INPUT, 6888}});
  const int t = mini.block(DEV_ELEMENT_TEST_ATOM);
  const int r = mini.block(tx_pld);
  mini.chain({mini.out(t, 4778), mini.wire(), mini.in(r, 9680)});
  mini.chain({mini.out(r, 7792), mini.wire(), mini.in(t, 6353)});
  mini.finish();
  mini.die->set_string_data(t, DEV_DIE_STRING_TEST_ATOM_ELEMENT, dstr_get_debug_string(tx_pcs));
  HSSI_DEVICE_INFO view(mini.device.get(), &mini.data, false, false);
  view.init(all_elements_enabled());
  ASSERT_NE(view.find_te_test_oport_dst_iport_set(op(tx_pcs, 4778)), nullptr);
  make_current_device(*find_part("TV-S1"));
  module.reset(new HSSI_RW_FPP_MODULE());

  const auto stands_for = [](CDB_ATOM_NODE* te, const char* element) {
    cga_current_interface()->set_string_data(te, CGA_STRING_TE_TEST_ATOM_IP_TYPE, element);
    return te;
  };
  CDB_ATOM_NODE* te1 = stands_for(atom("te1", 300), "HSSI_8G_TX_PCS");
  CDB_ATOM_NODE* te2 = stands_for(atom("te2", 300), "HSSI_8G_TX_PCS");
  CDB_ATOM_NODE* te3 = stands_for(atom("te3", 300), "HSSI_TX_PLD_PCS_INTERFACE");
  CDB_ATOM_NODE* pld1 = atom("pld1", 118);
  CDB_ATOM_NODE* pld2 = atom("pld2", 118);
  // te1's output: listed inputs of a real atom and of a test atom standing for the listed
  // element are collected in fan-out order; an unlisted input and a listed port of another
  // element are not.
  CDB_ATOM_OTERM* te1_out = out(te1, 4778);
  for (CDB_ATOM_ITERM* i : {in(pld1, 9680), in(pld1, 6888), in(te3, 9680), in(te2, 6353)}) te1_out->insert_fanout(i);
  out(te1, 5114)->insert_fanout(in(pld2, 9680));  // an output without an entry: no call
  out(te2, 4778)->insert_fanout(in(pld2, 6888));  // an entry, nothing listed reached: a call with none
  out(pld1, 7792)->insert_fanout(in(te1, 6353));  // listed for the element te1 stands for
  out(pld2, 7792)->insert_fanout(in(te3, 6353));  // te3 stands for another element: not listed
  out(pld2, 5106)->insert_fanout(in(te1, 2117));  // a source without an entry

  RECORDER recorder;
  HSSI_DESIGN_BUILDER builder(&netlist, &mini.data, &view, &recorder, module.get(), false, false);
  EXPECT_TRUE(builder.build());
  using CALL = std::pair<CDB_ATOM_OTERM*, std::vector<CDB_ATOM_ITERM*>>;
  const std::vector<CALL> expected = {
      {te1_out, {in(pld1, 9680), in(te3, 9680)}},  // te1's outputs, then its inputs
      {out(pld1, 7792), {in(te1, 6353)}},
      {out(te2, 4778), {}},  // te2's input is fed by a test atom: no input-side call
  };
  EXPECT_EQ(recorder.te, expected);
}

// A hand-made device in RW mode that offers one path each way: the TX core interface's output
// 7851 reaches a core sink by a plain wire, and its input 9680 is fed by a core source through a
// mux whose other branch is ignored. 7792 reaches the core through a mux that also feeds a wire,
// and a rotation group lets 9680 stand for 6883, which the TX PCS-PMA interface's 7837 reaches.
// An output leaving by the one path is counted, not linked; an input fed from inside through a
// one-path port records its source atom; one fed from the core is counted.
TEST_F(HssiDesignBuilderTest, OnePathToTheCore) {
  const auto tx_pld = DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE;
  const auto tx_pcspma = DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE;
  MINI_DEVICE mini;
  mini.element(tx_pld, {{DYGR_PORT_OUTPUT, 7851}, {DYGR_PORT_OUTPUT, 7792}, {DYGR_PORT_INPUT, 9680}, {DYGR_PORT_INPUT, 6883}});
  mini.element(tx_pcspma, {{DYGR_PORT_OUTPUT, 7837}});
  const int p = mini.block(tx_pld);
  const int d = mini.block(tx_pcspma);
  mini.chain({mini.out(p, 7851), mini.wire(), mini.re(tv::E_CSINK)});
  const int mux = mini.wire();
  mini.chain({mini.out(p, 7792), mux, mini.re(tv::E_CSINK)});
  mini.edge(mux, mini.wire());
  const int mux_9680 = mini.wire();
  mini.chain({mini.re(tv::E_CSRC), mux_9680, mini.in(p, 9680)});
  mini.edge(mux_9680, mini.re(MINI_DEVICE::FANOUT_IGNORED));
  mini.chain({mini.out(d, 7837), mini.wire(), mini.in(p, 6883)});
  mini.finish();
  mini.data.iport_rotation_infos().push_back({tx_pld, {{static_cast<DB_INPUT_PORT_TYPE>(9680), 0}, {static_cast<DB_INPUT_PORT_TYPE>(6883), 0}}, {}});
  HSSI_DEVICE_INFO view(mini.device.get(), &mini.data, true, true);
  view.init(all_elements_enabled());
  ASSERT_EQ(view.get_oports_unique_to_core(), std::set<OP>{op(tx_pld, 7851)});
  ASSERT_EQ(view.get_iports_unique_from_core(), IPS{ip(tx_pld, 9680)});
  make_current_device(*find_part("TV-S1"));
  module.reset(new HSSI_RW_FPP_MODULE());

  CDB_ATOM_NODE* core = atom("core", 51);
  CDB_ATOM_NODE* pld1 = atom("pld1", 118);
  CDB_ATOM_NODE* pld2 = atom("pld2", 118);
  CDB_ATOM_NODE* pcspma = atom("pcspma", 169);
  out(pld1, 7851)->insert_fanout(in(core, 7439));    // the one path out: counted
  out(pld1, 7792)->insert_fanout(in(core, 7440));    // a path of several: linked
  out(pcspma, 7837)->insert_fanout(in(pld1, 9680));  // from inside into the one path in: recorded
  out(core, 5112)->insert_fanout(in(pld2, 9680));    // from the core by the one path: counted

  RECORDER recorder;
  HSSI_DESIGN_BUILDER builder(&netlist, &mini.data, &view, &recorder, module.get(), true, false);
  EXPECT_TRUE(builder.build());
  EXPECT_EQ(view.get_hssi_to_pld_path_cnt(), 1u);
  EXPECT_EQ(recorder.to_pld, (std::vector<std::pair<CDB_ATOM_OTERM*, OP>>{{out(pld1, 7792), op(tx_pld, 7792)}}));
  EXPECT_TRUE(recorder.to_core.empty());
  EXPECT_EQ(view.get_pld_to_hssi_path_cnt(), 1u);
  EXPECT_TRUE(recorder.to_hssi.empty());
  EXPECT_EQ(view.get_unique_core_iport_source_atoms(), (std::set<uint32_t>{pcspma->get_id()}));
}
