// The shared TV-RW module layer: construction, port-symbol translation and the module services.
#include "periph/hssi/hssi_module_base.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "host/base/cfg.h"
#include "host/netlist/cdb.h"
#include "host/devices/tv_generator.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_rw_fpp_module.h"
#include "tests/hssi/hssi_framework_fixture.h"

namespace {

// Exercises the services of the shared module layer through a concrete RW module that the tests
// build for themselves. Set-up picks part RW-S1. A test that needs the transceiver view builds it
// first and the module second, then adds cells, locations and routing nodes to the module's own
// design and device and compares what the services return. Broken preconditions are caught by
// expect_internal_error(), which hands back the error so that its text and source can be compared.
// Translator, current device, families and hierarchical mode are process-wide state, so the order
// of steps inside a test matters.
FPP_SYMBOL element_symbol(DEV_ELEMENT_ENUM element) { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element); }

}  // namespace

// Common fixture, also the base of the routing and dump fixtures below. Whether a test calls
// build_device_info() decides which behaviour it sees: port translation and the placement check
// both depend on the view being there.
class HssiModuleBaseTest : public HssiFrameworkTest {
 protected:
  void SetUp() override {
    // The base set-up runs first and the part is chosen on top of it, so a test starts on RW-S1
    // until it changes the device or the families itself.
    HssiFrameworkTest::SetUp();
    use_part("RW-S1");
  }

  // The RW module keeps every body of the shared layer.
  static MODULE_PTR<HSSI_RW_FPP_MODULE> make_module() { return MODULE_PTR<HSSI_RW_FPP_MODULE>(new HSSI_RW_FPP_MODULE()); }

  // Makes the generated TERMOLAV device TV-S1 current, with its interface tables (the families
  // stay RW), and builds the transceiver view in RW mode with logical port bundles. Call it before
  // making the module, which keeps the current device.
  static HSSI_DEVICE_INFO* build_device_info() {
    // The result of find_part() is dereferenced at once, so TV-S1 must be a known part. The steps
    // build on each other: the device becomes current, its data tables are filled, and only then
    // is the view initialised for that current device.
    make_current_device(*find_part("TV-S1"));
    tv_fill_device_data(hssi_get_device_data());
    hssi_get_util()->init_device_info(DMGR_UTILITY::get_current_device(), nullptr, true, true);
    return hssi_get_util()->get_device_info();
  }
};

// Pointer equality at the end shows that the module works on the shared device data and the shared
// symbol table, not on copies of its own.
TEST_F(HssiModuleBaseTest, ConstructionFillsTheSymbols) {
  auto module = make_module();
  const HSSI_FPP_COMMON_SYMBOLS* symbols = module->get_common_symbols();
  // The pad symbol is checked in two ways, against the translator's answer for the element and by
  // its text. The port symbols further down belong to no single element, so their text is all
  // there is to compare.
  EXPECT_EQ(symbols->IO_PAD, element_symbol(DEV_ELEMENT_IO_PAD));
  EXPECT_EQ(symbols->IO_PAD.text(), "IO_PAD");
  EXPECT_EQ(symbols->IO_OUTPUT_BUFFER.text(), "IO_OUTPUT_BUFFER");
  EXPECT_EQ(symbols->IO_INPUT_BUFFER.text(), "IO_INPUT_BUFFER");
  EXPECT_EQ(symbols->HSSI_IPORT_LOGICAL_BUNDLE.text(), "HSSI_IPORT_LOGICAL_BUNDLE");
  EXPECT_EQ(symbols->HSSI_NO_ROTATE_OPORT.text(), "HSSI_NO_ROTATE_OPORT");
  EXPECT_EQ(module->get_device_data(), hssi_get_device_data());
  EXPECT_EQ(module->get_symbol_table(), HSSI_MODULE_SYMBOL_TABLE::get());
}

// An I/O element without a placement type stops the construction, and the symbol table
// reference taken so far is given back.
TEST_F(HssiModuleBaseTest, ConstructionErrorsNameTheMissingSymbol) {
  // One round per I/O element; the text is both the trace label and the exact error text expected,
  // which is the bare symbol name.
  struct CASE {
    DEV_ELEMENT_ENUM element;
    const char* text;
  };
  for (const CASE& c : {CASE{DEV_ELEMENT_IO_PAD, "IO_PAD"}, CASE{DEV_ELEMENT_IO_OUTPUT_BUFFER, "IO_OUTPUT_BUFFER"},
                        CASE{DEV_ELEMENT_IO_INPUT_BUFFER, "IO_INPUT_BUFFER"}}) {
    SCOPED_TRACE(c.text);
    // Resetting the translator undoes the previous round's change, so just one element lacks a
    // placement type at a time. Without it IO_PAD would still be unplaceable in the second round
    // and could be the name reported instead of IO_OUTPUT_BUFFER.
    PCC_TRANSLATOR::get()->reset();
    PCC_TRANSLATOR::get()->set_element_placeable(c.element, false);
    HOST_INTERNAL_ERROR e = expect_internal_error([] { make_module(); });
    EXPECT_EQ(e.text(), c.text);
    EXPECT_EQ(e.domain(), "HSSI");
    EXPECT_EQ(e.source(), "periph/hssi/hssi_fpp_common_symbols");
    // While a module is alive get() returns its table, as ConstructionFillsTheSymbols checks. Null
    // here means the failed constructor left no reference behind, and the next round starts from
    // the same state.
    EXPECT_EQ(HSSI_MODULE_SYMBOL_TABLE::get(), nullptr);
  }
}

TEST_F(HssiModuleBaseTest, TrivialServiceBodies) {
  auto module = make_module();
  // A real element and DEV_ELEMENT_INVALID give the same number, so callers can't use this result
  // to tell a valid element from an invalid one.
  EXPECT_EQ(module->map_dev_element(DEV_ELEMENT_HSSI_PMA_AUX), 810);
  EXPECT_EQ(module->map_dev_element(DEV_ELEMENT_INVALID), 810);
  FPP_CELL* cell = module->get_fpp_design()->create_cell(element_symbol(DEV_ELEMENT_HSSI_8G_TX_PCS), "tx");
  // In the shared layer a TX PCS cell has neither partner nor group, and null is the ordinary
  // answer, not an error. The TV module's tests expect real partners and groups from the same two
  // calls.
  EXPECT_EQ(module->get_paired_channel_cell(cell), nullptr);
  EXPECT_EQ(module->get_design_element_group(cell), nullptr);
  EXPECT_TRUE(module->register_can_likely_place_feature(cell, nullptr));
}

// Without a transceiver view (only the KOLVANEV utility answers so) the translator's pair is
// used; with one, bundled ports of transceiver blocks become the logical-bundle port.
TEST_F(HssiModuleBaseTest, PortSymbolTranslationWithoutDeviceInfo) {
  auto module = make_module();
  // The families change only after the module exists, so construction runs under the set-up's
  // families and just the lookups run under KOLVANEV.
  use_families(DEV_FAMILY_KOLVANEV, DEV_FAMILY_KOLVANEV);
  const FPP_SYMBOL cgb = element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  // The answer is a pair: first the element's symbol, passed through unchanged, then the symbol
  // for the port and its index, here port 6801 with index 2.
  const auto in = module->iport_enum_to_symbol(cgb, static_cast<DB_INPUT_PORT_TYPE>(6801), 2);
  EXPECT_EQ(in.first, cgb);
  EXPECT_EQ(in.second, PCC_TRANSLATOR::get()->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(6801), 2));
  // This variant takes the element enum instead of its symbol and translates it itself, which is
  // why the first half must equal the symbol looked up above.
  const auto out = module->element_oport_to_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB, DB_OPORT_TX_CGB_TO_SLAVE, 0);
  EXPECT_EQ(out.first, cgb);
  EXPECT_EQ(out.second, PCC_TRANSLATOR::get()->oport_enum_to_symbol(DB_OPORT_TX_CGB_TO_SLAVE, 0));
}

// In TV-S1 the deserializer's output 4198 reaches the RX PCS-PMA interface input 6833 one to one,
// with no rotation group: a logical bundle. The TX CGB's clock input 6801 is rotatable.
TEST_F(HssiModuleBaseTest, PortSymbolTranslationWithDeviceInfo) {
  HSSI_DEVICE_INFO* info = build_device_info();
  auto module = make_module();
  const auto rx_pcs = DEV_ELEMENT_HSSI_PMA_RX_DESER;
  const auto rx_pld = DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE;
  const auto in_6833 = static_cast<DB_INPUT_PORT_TYPE>(6833);
  const auto out_4778 = static_cast<DB_OUTPUT_PORT_TYPE>(4198);
  const auto in_6801 = static_cast<DB_INPUT_PORT_TYPE>(6801);
  // These are assertions because the expectations below hold only if the view really puts both
  // ports in a logical bundle. If the tables changed, the test stops here and doesn't blame the
  // translation.
  ASSERT_TRUE(info->is_iport_in_logical_bundle(rx_pld, in_6833, 0));
  ASSERT_TRUE(info->is_oport_in_logical_bundle(rx_pcs, out_4778, 0));
  const HSSI_FPP_COMMON_SYMBOLS* symbols = module->get_common_symbols();
  PCC_TRANSLATOR* translator = PCC_TRANSLATOR::get();

  // Only the port half of the pair is replaced. Input 6833 with index 0 becomes the general
  // HSSI_IPORT_LOGICAL_BUNDLE symbol, while the element half still names the interface block;
  // outputs work the same way with their own bundle symbol.
  EXPECT_EQ(module->iport_enum_to_symbol(element_symbol(rx_pld), in_6833, 0),
            FPP_SYMBOL_PAIR(element_symbol(rx_pld), symbols->HSSI_IPORT_LOGICAL_BUNDLE));
  EXPECT_EQ(module->oport_enum_to_symbol(element_symbol(rx_pcs), out_4778, 0),
            FPP_SYMBOL_PAIR(element_symbol(rx_pcs), symbols->HSSI_OPORT_LOGICAL_BUNDLE));
  const FPP_SYMBOL cgb = element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  // Being in a transceiver block isn't enough: 6801 is in no logical bundle, so the translator's
  // own pair comes back even though the view exists.
  EXPECT_EQ(module->iport_enum_to_symbol(cgb, in_6801, 0), translator->iport_enum_to_symbol_pair(DEV_ELEMENT_HSSI_PMA_TX_CGB, in_6801, 0));
  // The core clock buffer is no transceiver block.
  EXPECT_EQ(module->element_iport_to_symbol(DEV_ELEMENT_CORE_CLOCK_BUFFER, DB_IPORT_CLKBUF_IN, 0),
            translator->iport_enum_to_symbol_pair(DEV_ELEMENT_CORE_CLOCK_BUFFER, DB_IPORT_CLKBUF_IN, 0));
}

// No view is built here, and under this utility that is an error, not a reason to fall back to the
// translator as under KOLVANEV. The error source is the utility, so the check sits there and not
// in the module.
TEST_F(HssiModuleBaseTest, PortSymbolTranslationNeedsTheViewUnderTheTvUtility) {
  auto module = make_module();
  HOST_INTERNAL_ERROR e = expect_internal_error(
      [&] { module->iport_enum_to_symbol(element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB), DB_IPORT_LPBKDATAIN, 0); });
  EXPECT_EQ(e.text(), "m_device_info != NULL");
  EXPECT_EQ(e.source(), "periph/hssi/hssi_util");
}

// A small routing graph around source location S (type A, port P) and destinations of type B
// at port Q:
//   s -> n1 -> d1(D1:Q), n1 -> r(D2:R, wrong port)
//   s -> x(W:Q, type C) -> d2(D2:Q)        x ends its branch
//   s -> n2 -> n3 -> d3(D3:Q)              three hops
//   s -> n4 -> d1                          a second path to D1
//   s -> d4(D4:Q)                          one hop
class HssiRoutingSearchTest : public HssiModuleBaseTest {
 protected:
  void SetUp() override {
    HssiModuleBaseTest::SetUp();
    module = make_module();
    FPP_DEVICE* dev = module->get_fpp_device();
    A = FPP_SYMBOL::use("A");
    B = FPP_SYMBOL::use("B");
    C = FPP_SYMBOL::use("C");
    P = FPP_SYMBOL::use("P");
    Q = FPP_SYMBOL::use("Q");
    R = FPP_SYMBOL::use("R");
    S = dev->create_location(A, "S");
    D1 = dev->create_location(B, "D1");
    D2 = dev->create_location(B, "D2");
    D3 = dev->create_location(B, "D3");
    D4 = dev->create_location(B, "D4");
    W = dev->create_location(C, "W");
    // A node with a location and a port can match a search. The nodes made with a null location
    // and FPP_NULL are plain routing that the search passes through, each costing one hop.
    FPP_RR_NODE* s = dev->create_rr_node(S, P);
    FPP_RR_NODE* n1 = dev->create_rr_node(nullptr, FPP_NULL);
    FPP_RR_NODE* n2 = dev->create_rr_node(nullptr, FPP_NULL);
    FPP_RR_NODE* n3 = dev->create_rr_node(nullptr, FPP_NULL);
    FPP_RR_NODE* n4 = dev->create_rr_node(nullptr, FPP_NULL);
    FPP_RR_NODE* d1 = dev->create_rr_node(D1, Q);
    FPP_RR_NODE* r = dev->create_rr_node(D2, R);
    FPP_RR_NODE* d2 = dev->create_rr_node(D2, Q);
    FPP_RR_NODE* d3 = dev->create_rr_node(D3, Q);
    FPP_RR_NODE* d4 = dev->create_rr_node(D4, Q);
    FPP_RR_NODE* x = dev->create_rr_node(W, Q);
    // The order of these calls is part of the test: results come out in the order the fan-outs of
    // s were connected (n1, x, n2, n4, d4), so moving a line changes the lists expected below.
    dev->connect(s, n1);
    dev->connect(s, x);
    dev->connect(s, n2);
    dev->connect(s, n4);
    dev->connect(s, d4);
    dev->connect(n1, d1);
    // Node r has the right location type B but port R, so it must not be reported when B at Q is
    // wanted.
    dev->connect(n1, r);
    // This is the only way to D2 at port Q. D2 turning up in a result would mean that the search
    // had walked on through x, which sits at location W.
    dev->connect(x, d2);
    dev->connect(n2, n3);
    dev->connect(n3, d3);
    dev->connect(n4, d1);
  }

  MODULE_PTR<HSSI_RW_FPP_MODULE> module;
  // A, B and C serve as location types, P, Q and R as port types.
  FPP_SYMBOL A, B, C, P, Q, R;
  FPP_LOCATION *S, *D1, *D2, *D3, *D4, *W;
};

TEST_F(HssiRoutingSearchTest, DestinationsByDepth) {
  struct CASE {
    int depth;
    std::vector<FPP_LOCATION*> expected;
  };
  // Depth counts edges from s. One edge reaches only D4; two add D1 twice, through n1 and through
  // n4, since a destination is listed once per path and duplicates stay. Three add D3 through n2
  // and n3, placed between the two D1 entries because n2 was connected between n1 and n4. Depth 9
  // gives the same list as 3, as no path is longer.
  for (const CASE& c : {CASE{1, {D4}}, CASE{2, {D1, D1, D4}}, CASE{3, {D1, D3, D1, D4}}, CASE{9, {D1, D3, D1, D4}}}) {
    std::vector<FPP_LOCATION*> out;
    module->find_rr_destinations(S, P, B, Q, out, c.depth);
    EXPECT_EQ(out, c.expected) << "depth " << c.depth;
  }
}

TEST_F(HssiRoutingSearchTest, DestinationsAppendAndMissingPortLeavesOutAlone) {
  // The list starts with W in it to show that the search adds to the caller's vector and doesn't
  // clear it. Callers that want a fresh result must empty it themselves.
  std::vector<FPP_LOCATION*> out{W};
  module->find_rr_destinations(S, P, B, Q, out, 1);
  EXPECT_EQ(out, (std::vector<FPP_LOCATION*>{W, D4}));
  module->find_rr_destinations(S, R, B, Q, out, 5);  // S has no node for R
  EXPECT_EQ(out, (std::vector<FPP_LOCATION*>{W, D4}));
  module->find_rr_destinations(S, P, C, Q, out, 5);  // W itself is found, not what lies past it
  EXPECT_EQ(out, (std::vector<FPP_LOCATION*>{W, D4, W}));
}

TEST_F(HssiRoutingSearchTest, SourcesMirrorTheSearchOverFanIns) {
  std::vector<FPP_LOCATION*> out;
  module->find_rr_sources(D1, Q, A, P, out, 1);
  EXPECT_TRUE(out.empty());  // both fan-ins of d1 are routing nodes without a location
  // Two hops back lead from d1 through n1 and through n4 to the same s, so S is listed once for
  // each path, as in the forward search.
  module->find_rr_sources(D1, Q, A, P, out, 2);
  EXPECT_EQ(out, (std::vector<FPP_LOCATION*>{S, S}));
  out.clear();
  // S lies only two hops behind d2, well within the limit of 5, but the single fan-in is x at W. W
  // doesn't match type A, and a node with a location ends the branch whether it matches or not.
  module->find_rr_sources(D2, Q, A, P, out, 5);  // W stops the walk back
  EXPECT_TRUE(out.empty());
}

TEST_F(HssiRoutingSearchTest, PreconditionTexts) {
  std::vector<FPP_LOCATION*> out;
  struct CASE {
    std::function<void()> call;
    const char* text;
  };
  // Each entry breaks one argument and leaves the others valid, so the text identifies the check
  // that fired. Location type and port type of the far end share one condition, hence the same
  // text for either being null. Zero and negative depths are both refused.
  const std::vector<CASE> cases = {
      {[&] { module->find_rr_destinations(nullptr, P, B, Q, out, 1); }, "src_loc != NULL"},
      {[&] { module->find_rr_destinations(S, FPP_NULL, B, Q, out, 1); }, "src_port_type != FPP_NULL"},
      {[&] { module->find_rr_destinations(S, P, FPP_NULL, Q, out, 1); }, "dst_loc_type != FPP_NULL && dst_port_type != FPP_NULL"},
      {[&] { module->find_rr_destinations(S, P, B, FPP_NULL, out, 1); }, "dst_loc_type != FPP_NULL && dst_port_type != FPP_NULL"},
      {[&] { module->find_rr_destinations(S, P, B, Q, out, 0); }, "max_rr_depth > 0"},
      {[&] { module->find_rr_sources(nullptr, Q, A, P, out, 1); }, "dst_loc != NULL"},
      {[&] { module->find_rr_sources(D1, FPP_NULL, A, P, out, 1); }, "dst_port_type != FPP_NULL"},
      {[&] { module->find_rr_sources(D1, Q, A, FPP_NULL, out, 1); }, "src_loc_type != FPP_NULL && src_port_type != FPP_NULL"},
      {[&] { module->find_rr_sources(D1, Q, A, P, out, -1); }, "max_rr_depth > 0"},
  };
  for (const CASE& c : cases) {
    HOST_INTERNAL_ERROR e = expect_internal_error(c.call);
    EXPECT_EQ(e.text(), c.text);
    EXPECT_EQ(e.source(), "periph/hssi/hssi_module_base");
  }
  // The checks come before any result is stored: none of the failed calls added to the shared
  // list.
  EXPECT_TRUE(out.empty());
}

TEST_F(HssiModuleBaseTest, AreAllCellsPlaced) {
  // The view is needed because the check consults it as soon as it meets an unplaced cell; the
  // next test shows the error without it.
  build_device_info();
  auto module = make_module();
  FPP_DESIGN* design = module->get_fpp_design();
  FPP_DEVICE* device = module->get_fpp_device();
  EXPECT_TRUE(module->are_all_cells_placed());  // empty design

  FPP_CELL* io = design->create_cell(FPP_SYMBOL::use("IO_CLUSTER"), "io");
  EXPECT_TRUE(module->are_all_cells_placed());  // not a transceiver element
  // The mode is a process-wide switch, so it is turned off again before the steps that rely on the
  // ordinary rule.
  ZHD_ROOT::get()->set_zhd_mode(true);
  EXPECT_FALSE(module->are_all_cells_placed());  // the hierarchical mode counts every cell
  ZHD_ROOT::get()->set_zhd_mode(false);

  const FPP_SYMBOL cgb_type = element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  FPP_CELL* cgb = design->create_cell(cgb_type, "cgb");
  EXPECT_FALSE(module->are_all_cells_placed());
  design->place(cgb, device->create_location(cgb_type, "CGB_X0"));
  // The io cell is still unplaced at this point. Placing the one transceiver cell is enough in the
  // ordinary mode.
  EXPECT_TRUE(module->are_all_cells_placed());
  design->place(io, device->create_location(io->type(), "IO_X0"));
  ZHD_ROOT::get()->set_zhd_mode(true);
  EXPECT_TRUE(module->are_all_cells_placed());
}

TEST_F(HssiModuleBaseTest, AreAllCellsPlacedNeedsTheViewForAnUnplacedCell) {
  auto module = make_module();
  use_families(DEV_FAMILY_KOLVANEV, DEV_FAMILY_KOLVANEV);  // a utility without a view
  // The cell must be unplaced to reach the check for the view. An unplaced cell of this same type
  // is simply passed over in the test above, where the view exists.
  module->get_fpp_design()->create_cell(FPP_SYMBOL::use("IO_CLUSTER"), "io");
  HOST_INTERNAL_ERROR e = expect_internal_error([&] { module->are_all_cells_placed(); });
  EXPECT_EQ(e.text(), "device_info != NULL");
}

TEST_F(HssiModuleBaseTest, ChannelPadQueriesSkipNegativePads) {
  auto module = make_module();
  const FPP_SYMBOL io_pad = module->get_common_symbols()->IO_PAD;
  const FPP_SYMBOL negative = FPP_SYMBOL::use("NEGATIVE_PAD");
  FPP_DESIGN* design = module->get_fpp_design();
  FPP_CELL* channel = design->create_cell(FPP_SYMBOL::use("HSSI_TX_CHANNEL_CLUSTER"), "ch");
  FPP_CELL* io = design->create_cell(FPP_SYMBOL::use("IO_CLUSTER"), "io");
  FPP_CELL* n_pad = design->create_cell(io_pad, "pad_n");
  // The pad hangs two levels below the channel, under the I/O cluster, so a search of the direct
  // children alone would not find it.
  channel->add_child(io);
  io->add_child(n_pad);
  // A requirement with the NEGATIVE_PAD key and a null value is what marks a cell as a negative
  // pad. With this as the only pad, the query returns null instead of the wrong pad.
  n_pad->add_requirement(negative, FPP_NULL);
  EXPECT_EQ(module->get_channel_io_pad_cell(channel), nullptr);

  FPP_CELL* p_pad = design->create_cell(io_pad, "pad_p");
  io->add_child(p_pad);
  p_pad->add_requirement(negative, FPP_SYMBOL::use("SOME_VALUE"));  // only the null value marks it
  EXPECT_EQ(module->get_channel_io_pad_cell(channel), p_pad);

  FPP_DEVICE* device = module->get_fpp_device();
  FPP_LOCATION* site = device->create_location(FPP_SYMBOL::use("HSSI_TX_CHANNEL_CLUSTER"), "CH_X0");
  FPP_LOCATION* n_loc = device->create_location(io_pad, "PAD_N");
  site->add_child(n_loc);
  // On the device side the mark is a resource of the location, not a requirement. The negative pad
  // is added first again, so returning the first pad found would fail the last check.
  n_loc->add_resource(negative);
  EXPECT_EQ(module->get_channel_io_pad_location(site), nullptr);
  FPP_LOCATION* p_loc = device->create_location(io_pad, "PAD_P");
  site->add_child(p_loc);
  EXPECT_EQ(module->get_channel_io_pad_location(site), p_loc);
}

TEST_F(HssiModuleBaseTest, ClusterOtermWithIterms) {
  build_device_info();
  auto module = make_module();
  CDB_ATOM_NETLIST netlist;
  auto atom = [&](const char* name, DEV_ELEMENT_ENUM element) {
    return netlist.create_atom(name, CDB_ATOM_TYPE_NONE, CDB_ATOM_BASIC_TYPE_NONE, element);
  };
  CDB_ATOM_NODE* divider = atom("div", DEV_ELEMENT_HSSI_REFCLK_DIVIDER);
  CDB_ATOM_NODE* ch_a = atom("ch_a", DEV_ELEMENT_HSSI_PMA_TX_CGB);
  CDB_ATOM_NODE* ch_b = atom("ch_b", DEV_ELEMENT_HSSI_PMA_TX_CGB);  // has no cell
  CDB_ATOM_NODE* ch_c = atom("ch_c", DEV_ELEMENT_HSSI_PMA_RX_BUF);
  // Output index 1 and, further down, input index 3 differ from the other indices, so a swapped or
  // dropped index would show in the log.
  CDB_ATOM_OTERM* out = divider->add_oterm(DB_OPORT_REFCLKOUT, 1);
  CDB_ATOM_ITERM* in_a = ch_a->add_iterm(DB_IPORT_REFCLK_AUX_IN, 0);
  CDB_ATOM_ITERM* in_b = ch_b->add_iterm(DB_IPORT_REFCLK_AUX_IN, 0);
  CDB_ATOM_ITERM* in_c = ch_c->add_iterm(DB_IPORT_LPBKDATAIN, 3);
  // Giving the atom to create_cell() ties the cell to it. Clustering starts from netlist terminals
  // and needs this tie to get from a terminal's atom to its cell.
  FPP_CELL* div_cell = module->create_cell(element_symbol(DEV_ELEMENT_HSSI_REFCLK_DIVIDER), divider);
  FPP_CELL* a_cell = module->create_cell(element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB), ch_a);
  FPP_CELL* c_cell = module->create_cell(element_symbol(DEV_ELEMENT_HSSI_PMA_RX_BUF), ch_c);

  // Three inputs give two pairs: ch_b has no cell, so in_b is skipped without an error and the
  // order of the remaining two is kept.
  module->cluster_oterm_with_iterms(out, {in_a, in_b, in_c});
  // The log is held by reference, so the size checks at the end of the test see pairs added by
  // later calls.
  const auto& log = module->cluster_pair_log();
  ASSERT_EQ(log.size(), 2u);
  struct EXPECTED {
    FPP_CELL* dst;
    DB_INPUT_PORT_TYPE iport;
    uint16_t iindex;
  };
  const EXPECTED expected[] = {{a_cell, DB_IPORT_REFCLK_AUX_IN, 0}, {c_cell, DB_IPORT_LPBKDATAIN, 3}};
  for (std::size_t i = 0; i < 2; ++i) {
    const PCC_CLUSTER_PAIR_RECORD& r = log[i];
    EXPECT_EQ(r.src_cell, div_cell);
    EXPECT_EQ(r.oport, DB_OPORT_REFCLKOUT);
    EXPECT_EQ(r.oindex, 1);
    EXPECT_EQ(r.dst_cell, expected[i].dst);
    EXPECT_EQ(r.iport, expected[i].iport);
    EXPECT_EQ(r.iindex, expected[i].iindex);
    EXPECT_EQ(r.cluster_type, FPP_NULL);
    // The connection repeats the pair in terms of cell types, where the record itself names the
    // cells; ports and indices must agree in both.
    EXPECT_EQ(r.connection.src_type, div_cell->type());
    EXPECT_EQ(r.connection.oport, DB_OPORT_REFCLKOUT);
    EXPECT_EQ(r.connection.oindex, 1);
    EXPECT_EQ(r.connection.dst_type, expected[i].dst->type());
    EXPECT_EQ(r.connection.iport, expected[i].iport);
    EXPECT_EQ(r.connection.iindex, expected[i].iindex);
    EXPECT_TRUE(r.connection.required);
    EXPECT_FALSE(r.with_cell_group);
    EXPECT_FALSE(r.with_cluster_map);
  }

  // Each pair became a link from the divider's output to the input it feeds.
  const auto& links = module->get_fpp_design()->get_links();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0]->source_cell(), div_cell);
  EXPECT_EQ(links[0]->destination_cell(), a_cell);
  EXPECT_EQ(links[1]->destination_cell(), c_cell);

  // A source atom without a cell clusters nothing, even with a null input in the list.
  module->cluster_oterm_with_iterms(ch_b->add_oterm(DB_OPORT_REFCLKOUT, 0), {in_a, nullptr});
  // With no source cell the inputs aren't examined, which is why the null one raises nothing here
  // but does two calls later, where the source has a cell.
  EXPECT_EQ(log.size(), 2u);

  EXPECT_EQ(expect_internal_error([&] { module->cluster_oterm_with_iterms(nullptr, {in_a}); }).text(), "oterm != NULL");
  EXPECT_EQ(expect_internal_error([&] { module->cluster_oterm_with_iterms(out, {in_a, nullptr}); }).text(), "iterm != NULL");
  EXPECT_EQ(log.size(), 3u);  // the pair before the null input was clustered
}

class HssiDumpTest : public HssiModuleBaseTest {
 protected:
  void SetUp() override {
    HssiModuleBaseTest::SetUp();
    // The process id in the name keeps test processes running at the same time out of each other's
    // directories. The tree is removed before it is created, in case an earlier process with the
    // same id left one.
    root = std::filesystem::temp_directory_path() / ("hssi_dump_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "db");
    gen_set_db_dir_path((root / "db").string());
    // The chip entry is built on the netlist, and the environment gets plain pointers to both. The
    // fixture owns them, and since chip is declared after netlist it is destroyed first.
    netlist = std::make_unique<CDB_ATOM_NETLIST>();
    chip = std::make_unique<CDB_CHIP_DB_ENTRY>(netlist.get());
    PFLOW_ENV::get()->set_netlist(netlist.get());
    PFLOW_ENV::get()->set_chip_db_entry(chip.get());
  }
  void TearDown() override {
    std::filesystem::remove_all(root);
    HssiModuleBaseTest::TearDown();
  }

  // Every file under the test's root, relative to it.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      // Directories aren't listed, so an empty db directory gives an empty list. A file written
      // beside db instead of in it would appear without the db/ prefix.
      if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), root).string());
    }
    // Directory iteration has no defined order; sorting makes the list comparable with a fixed
    // one.
    std::sort(out.begin(), out.end());
    return out;
  }

  std::filesystem::path root;
  std::unique_ptr<CDB_ATOM_NETLIST> netlist;
  std::unique_ptr<CDB_CHIP_DB_ENTRY> chip;
};

TEST_F(HssiDumpTest, FileNameAndOverwrite) {
  PCC_ENV::get()->get_context()->set_name("top_rev");
  auto module = make_module();
  // Debug output and its capture must both be on before the dump, as the message with the target
  // path is read back afterwards.
  msg_debug_enable("HSSI", 2);
  msg_debug_capture(true);
  module->dump_atom_netlist("T", 3);
  // The name is built from context name, tag and id joined by underscores: top_rev, T and 3 give
  // top_rev_T_3.nld.
  const std::filesystem::path file = root / "db" / "top_rev_T_3.nld";
  EXPECT_EQ(files(), std::vector<std::string>{"db/top_rev_T_3.nld"});
  EXPECT_NE(msg_debug_captured().find("Dumping atom netlist for T with id 3 to " + file.string()), std::string::npos);

  const auto size_before = std::filesystem::file_size(file);
  // One more atom makes the second dump longer. A larger size under the same single name shows
  // that the file was written again and not kept or numbered anew.
  netlist->create_atom("added_after_first_dump", CDB_ATOM_TYPE_NONE, CDB_ATOM_BASIC_TYPE_NONE, DEV_ELEMENT_HSSI_PMA_AUX);
  module->dump_atom_netlist("T", 3);
  EXPECT_EQ(files(), std::vector<std::string>{"db/top_rev_T_3.nld"});
  EXPECT_GT(std::filesystem::file_size(file), size_before);
}

// The context name comes from the host: no name places the dump outside the database directory.
TEST_F(HssiDumpTest, ContextNameCannotLeaveTheDatabaseDirectory) {
  struct CASE {
    const char* context;
    const char* tag;
    const char* file;
  };
  // Slashes, backslashes and spaces become underscores, and so do leading dots: "../escape" turns
  // into "___escape". Dots further in stay, as in "rev.1" and the tag "x/../y", which becomes
  // "x_.._y". Context and tag are treated separately, so the dot of ".tag" is replaced although it
  // ends up in the middle of the file name.
  for (const CASE& c : {CASE{"../escape", "T", "db/___escape_T_1.nld"}, CASE{"..", "T", "db/___T_1.nld"},
                        CASE{"/abs/path", "T", "db/_abs_path_T_1.nld"}, CASE{"a b\\c", "x/../y", "db/a_b_c_x_.._y_1.nld"},
                        CASE{"rev.1", ".tag", "db/rev.1__tag_1.nld"}}) {
    SCOPED_TRACE(c.context);
    // Emptying db for each round means the list holds only this round's file. The comparison
    // covers the whole root, so a dump that landed one level up would be noticed, and one outside
    // the root would leave the list empty.
    std::filesystem::remove_all(root / "db");
    std::filesystem::create_directories(root / "db");
    PCC_ENV::get()->get_context()->set_name(c.context);
    auto module = make_module();
    module->dump_atom_netlist(c.tag, 1);
    EXPECT_EQ(files(), std::vector<std::string>{c.file});
  }
}
