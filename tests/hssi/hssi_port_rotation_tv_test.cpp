// The TERMOLAV clock-input rotation on hand-made netlists: term moves at once and buffered, the
// conflict-free commit with its closing moves, the refusals that keep users' connections, and the
// select-parameter fix-ups (immediate and deferred).
#include "periph/hssi/hssi_port_rotation_tv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/netlist/amm.h"
#include "host/netlist/cut_clk_sel_mapper.h"
#include "host/netlist/wys_info.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "tests/hssi/hssi_tv_module_fixture.h"

namespace {

DB_INPUT_PORT_TYPE ip(int p) { return static_cast<DB_INPUT_PORT_TYPE>(p); }

int cgb_value(int port) {
  return CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER().map_from_input_port_for_logical_to_physical_params(CDB_ATOM_TYPE_NONE, 7, ip(port),
                                                                                                            0);
}
int refclk_value(int port) {
  return CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER().map_from_input_port(static_cast<CDB_CDR_REFCLK_SELECT_ENUM*>(nullptr),
                                                                              CDB_ATOM_TYPE_NONE, 7, ip(port), 0);
}

class TvRotationTest : public TvModuleTest {
 protected:
  void SetUp() override {
    TvModuleTest::SetUp();
    use_config(config(1));
    m_netlist = std::make_unique<CDB_ATOM_NETLIST>();
    m_amu = std::make_unique<AMM_ATOM_MOD_UTILITY>(m_netlist.get());
    PFLOW_ENV::get()->set_netlist(m_netlist.get());
    PFLOW_ENV::get()->set_amu(m_amu.get());
    make_module();
    m_rotation = std::make_unique<HSSI_TERMOLAV_PORT_ROTATION>(m_module.get());
  }
  void TearDown() override {
    m_rotation.reset();
    HSSI_LOGICAL_PHYSICAL_MAPPING::destroy();
    TvModuleTest::TearDown();
  }

  CDB_ATOM_NODE* make(int type, const std::string& name) { return wys_create_atom(m_netlist.get(), name, static_cast<CDB_ATOM_TYPE>(type)); }
  // A clock source (an LC PLL's output) driving the atom's input.
  CDB_ATOM_ITERM* drive(CDB_ATOM_NODE* atom, int port, const std::string& source, int bit = 0) {
    CDB_ATOM_NODE* src = m_netlist->find_atom(source);
    if (src == nullptr) src = make(157, source);
    CDB_ATOM_ITERM* iterm = atom->add_iterm(ip(port), static_cast<uint16_t>(bit));
    EXPECT_TRUE(m_amu->connect(src->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(10644)), iterm));
    return iterm;
  }
  // The source atom's name of the term on (port, bit), "" when open, "-" when there is no term.
  static std::string on(const CDB_ATOM_NODE* atom, int port, int bit = 0) {
    const CDB_ATOM_ITERM* t = atom->get_input_term_by_type(ip(port), static_cast<uint16_t>(bit));
    if (t == nullptr) return "-";
    if (t->is_gnd()) return "GND";
    return t->get_source() != nullptr ? t->get_source()->get_atom()->get_string_hpath() : "";
  }
  // Every ordered slot holds a term of its own port (bit 0) or none, and every term on an ordered
  // port sits in that port's slot: what a move must keep so that look-ups find the moved terms.
  static ::testing::AssertionResult slots_consistent(const CDB_ATOM_NODE* atom) {
    const std::vector<DB_INPUT_PORT_TYPE>& ports = WYS_INFO::get_ordered_inputs(atom->get_atom_type());
    for (int i = 0; i < atom->get_ordered_input_count(); ++i) {
      const CDB_ATOM_ITERM* t = atom->get_ordered_input(i);
      if (t != nullptr && (t->get_any_usage_as() != ports[static_cast<std::size_t>(i)] || t->get_literal_index() != 0)) {
        return ::testing::AssertionFailure() << "slot of " << ports[static_cast<std::size_t>(i)] << " holds " << t->get_string_hpath();
      }
    }
    for (const CDB_ATOM_ITERM* t : atom->get_iterms()) {
      const int position = atom->get_ordered_input_position(t->get_any_usage_as());
      if (position >= 0 && t->get_literal_index() == 0 && atom->get_ordered_input(position) != t) {
        return ::testing::AssertionFailure() << t->get_string_hpath() << " is not in its slot";
      }
    }
    return ::testing::AssertionSuccess();
  }
  static int param(const CDB_ATOM_NODE* atom, int id) {
    int value = -1;
    EXPECT_TRUE(cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(id), &value));
    return value;
  }
  void set_param(CDB_ATOM_NODE* atom, int id, int value) { m_amu->set_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(id), value); }

  std::unique_ptr<CDB_ATOM_NETLIST> m_netlist;
  std::unique_ptr<AMM_ATOM_MOD_UTILITY> m_amu;
  std::unique_ptr<HSSI_TERMOLAV_PORT_ROTATION> m_rotation;
};

TEST_F(TvRotationTest, BufferedCycleOfThreeSwapsCommitsWithItsClosingMove) {
  CDB_ATOM_NODE* cgb = make(154, "cgb");
  drive(cgb, 6801, "a");
  drive(cgb, 6799, "b");
  drive(cgb, 6800, "c");
  set_param(cgb, 5023, cgb_value(6801));

  m_rotation->rotate_iterm(cgb, ip(6801), 0, ip(6799), 0);
  m_rotation->rotate_iterm(cgb, ip(6799), 0, ip(6800), 0);
  // Buffered: nothing moved yet.
  EXPECT_EQ(on(cgb, 6801) + on(cgb, 6799) + on(cgb, 6800), "abc");
  ASSERT_EQ(m_rotation->get_buffered_swaps().size(), 1u);

  const std::vector<HSSI_PORT_SWAP> sorted = m_rotation->sort_swaps(cgb, m_rotation->get_buffered_swaps().begin()->second);
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[2].old_iport_type, ip(6800));  // the closing move: 6800's own term goes to 6801
  EXPECT_EQ(sorted[2].new_iport_type, ip(6801));

  m_rotation->unbuffer_swaps();
  EXPECT_EQ(on(cgb, 6799), "a");
  EXPECT_EQ(on(cgb, 6800), "b");
  EXPECT_EQ(on(cgb, 6801), "c");
  EXPECT_EQ(cgb->get_iterms().size(), 3u);
  EXPECT_TRUE(slots_consistent(cgb));
  // The x1 select followed its port 6801 to 6799.
  EXPECT_EQ(param(cgb, 5023), cgb_value(6799));
  EXPECT_TRUE(m_rotation->get_buffered_swaps().empty());
}

TEST_F(TvRotationTest, MoveOntoAFreePortAndARepeatedBufferedMove) {
  CDB_ATOM_NODE* cgb = make(154, "cgb");
  drive(cgb, 6801, "a");
  m_rotation->rotate_iterm(cgb, ip(6801), 0, ip(9605), 0);
  EXPECT_EQ(on(cgb, 6801), "a");
  // The same move again is carried out at once.
  m_rotation->rotate_iterm(cgb, ip(6801), 0, ip(9605), 0);
  EXPECT_EQ(on(cgb, 9605), "a");
  EXPECT_EQ(on(cgb, 6801), "-");
  m_rotation->unbuffer_swaps();
  EXPECT_EQ(on(cgb, 9605), "a");
  EXPECT_EQ(cgb->get_iterms().size(), 1u);
  // An open or undriven input is not moved.
  m_rotation->rotate_iterm(cgb, ip(6800), 0, ip(6799), 0);
  EXPECT_TRUE(m_rotation->get_buffered_swaps().empty());
}

TEST_F(TvRotationTest, AnInputRotatedTwiceIsAnInternalError) {
  CDB_ATOM_NODE* cgb = make(154, "cgb");
  drive(cgb, 6801, "a");
  m_rotation->rotate_iterm(cgb, ip(6801), 0, ip(6799), 0);
  m_rotation->rotate_iterm(cgb, ip(6801), 0, ip(6800), 0);
  EXPECT_EQ(expect_internal_error([&] { m_rotation->unbuffer_swaps(); }).text(), "Port already rotated to some port.");
}

TEST_F(TvRotationTest, TwoInputsOntoOnePortTieOffOnlyARedundantCopy) {
  // One signal on two inputs that both route to 9605: the second copy is tied off.
  CDB_ATOM_NODE* same = make(154, "same");
  drive(same, 6801, "a");
  drive(same, 6800, "a");
  m_rotation->rotate_iterm(same, ip(6801), 0, ip(9605), 0);
  m_rotation->rotate_iterm(same, ip(6800), 0, ip(9605), 0);
  m_rotation->unbuffer_swaps();
  EXPECT_EQ(on(same, 9605), "a");
  EXPECT_EQ(on(same, 6800), "GND");
  EXPECT_TRUE(slots_consistent(same));

  // Two different signals onto one port: an error naming the atom and ports, nothing tied off.
  CDB_ATOM_NODE* two = make(154, "two");
  drive(two, 6801, "a");
  drive(two, 6800, "b");
  m_rotation->rotate_iterm(two, ip(6801), 0, ip(9605), 0);
  m_rotation->rotate_iterm(two, ip(6800), 0, ip(9605), 0);
  const HOST_INTERNAL_ERROR e = expect_internal_error([&] { m_rotation->unbuffer_swaps(); });
  EXPECT_EQ(e.text(), "Inputs IPORT_6801 and IPORT_6800 of two, driven by different sources, both rotate to IPORT_9605");
  EXPECT_EQ(on(two, 6800), "b");
}

TEST_F(TvRotationTest, ImmediateMovesExchangeWithAnOpenTermAndRefuseADrivenOne) {
  // The LC PLL's reference inputs are not buffered: moves happen at once.
  CDB_ATOM_NODE* pll = make(157, "pll");
  drive(pll, 9625, "a");
  CDB_ATOM_ITERM* open = pll->add_iterm(ip(9626));
  m_rotation->rotate_iterm(pll, ip(9625), 0, ip(9626), 0);
  EXPECT_EQ(on(pll, 9626), "a");
  EXPECT_EQ(pll->get_input_term_by_type(ip(9625)), open);
  EXPECT_TRUE(m_rotation->get_buffered_swaps().empty());
  EXPECT_TRUE(slots_consistent(pll));

  // Onto an input that carries the same signal: the moving copy is released.
  CDB_ATOM_NODE* dup = make(157, "dup");
  drive(dup, 9625, "a");
  drive(dup, 9626, "a");
  m_rotation->rotate_iterm(dup, ip(9625), 0, ip(9626), 0);
  EXPECT_EQ(on(dup, 9625), "");
  EXPECT_EQ(on(dup, 9626), "a");

  // Onto an input driven by another source: an error, the user's connection stays.
  CDB_ATOM_NODE* busy = make(157, "busy");
  drive(busy, 9625, "a");
  drive(busy, 9626, "b");
  EXPECT_EQ(expect_internal_error([&] { m_rotation->rotate_iterm(busy, ip(9625), 0, ip(9626), 0); }).text(),
            "Input busy:9625/0 of busy cannot move to IPORT_9626 0, which another source drives");
  EXPECT_EQ(on(busy, 9625) + on(busy, 9626), "ab");
}

TEST_F(TvRotationTest, BundleRowMovesItsSixPortsAndTheBondedSelect) {
  CDB_ATOM_NODE* cgb = make(154, "cgb");
  const int row6813[] = {6813, 6809, 6817, 6821, 6805, 6825};
  const int row6816[] = {6816, 6812, 6820, 6824, 6808, 6828};
  for (int i = 0; i < 6; ++i) drive(cgb, row6813[i], "x" + std::to_string(i));
  set_param(cgb, 5020, 1);  // bonded
  for (int i = 0; i < 6; ++i) m_rotation->rotate_iterm_bus(cgb, ip(row6813[i]), ip(row6816[i]));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(on(cgb, row6816[i]), "x" + std::to_string(i)) << row6816[i];
    EXPECT_EQ(on(cgb, row6813[i]), "-") << row6813[i];
  }
  EXPECT_TRUE(slots_consistent(cgb));
  m_rotation->fixup_atom_parameters_for_iterm_rotation(cgb, ip(6813), 0, ip(6816), 0);
  EXPECT_EQ(param(cgb, 5024), 0);
  // Ports of different widths do not move.
  EXPECT_EQ(expect_internal_error([&] { m_rotation->rotate_iterm_bus(cgb, ip(6801), ip(6813)); }).text(),
            "old_port_map_value.size == new_port_map_value.size");
}

// Moves between ordered inputs (one slot per port, bit 0 only) and the unordered fan-in.
TEST_F(TvRotationTest, MovesKeepTheOrderedSlots) {
  // Ordered onto a free ordered input: the term changes slots.
  CDB_ATOM_NODE* pll = make(157, "pll");
  CDB_ATOM_ITERM* ref = drive(pll, 9625, "a");
  m_rotation->rotate_iterm(pll, ip(9625), 0, ip(9626), 0);
  EXPECT_EQ(pll->get_ordered_input(pll->get_ordered_input_position(ip(9626))), ref);
  EXPECT_EQ(on(pll, 9625) + "/" + on(pll, 9626), "-/a");
  EXPECT_TRUE(slots_consistent(pll));
  // Ordered onto an unordered input: the term leaves its slot for the fan-in.
  m_rotation->rotate_iterm(pll, ip(9626), 0, ip(3361), 0);
  EXPECT_EQ(on(pll, 9626) + "/" + on(pll, 3361), "-/a");
  EXPECT_TRUE(slots_consistent(pll));
  // Unordered (the CGB's two-bit x1 input, bit 1) onto an ordered one, at once.
  CDB_ATOM_NODE* cgb = make(154, "cgb");
  drive(cgb, 6801, "b", 1);
  m_rotation->rotate_iterm(cgb, ip(6801), 1, ip(6803), 0);
  m_rotation->rotate_iterm(cgb, ip(6801), 1, ip(6803), 0);
  m_rotation->unbuffer_swaps();
  EXPECT_EQ(on(cgb, 6801, 1) + "/" + on(cgb, 6803), "-/b");
  EXPECT_TRUE(slots_consistent(cgb));
  // An ordered input has bit 0 only.
  CDB_ATOM_NODE* bad = make(157, "bad");
  drive(bad, 9625, "a");
  EXPECT_EQ(expect_internal_error([&] { m_rotation->rotate_iterm(bad, ip(9625), 0, ip(9626), 1); }).text(), "new_iport_index == 0");
}

TEST_F(TvRotationTest, ImmediateParameterFixUps) {
  CDB_ATOM_NODE* mux = make(153, "mux");
  CDB_ATOM_NODE* pll = make(157, "pll");
  CDB_ATOM_NODE* cgb = make(154, "cgb");
  m_rotation->fixup_atom_parameters_for_iterm_rotation(mux, ip(6726), 0, ip(6728), 0);
  EXPECT_EQ(param(mux, 4958), refclk_value(6728));
  m_rotation->fixup_atom_parameters_for_iterm_rotation(pll, ip(9625), 0, ip(9626), 0);
  EXPECT_EQ(param(pll, 12868), 1);
  // The CDR ATT reference-clock select and the PMA AUX calibration-clock source (a bit of a bus).
  CDB_ATOM_NODE* att = m_netlist->create_atom("att", CDB_ATOM_TYPE_NONE, CDB_ATOM_BASIC_TYPE_NONE, DEV_ELEMENT_HSSI_CDR_ATT_REFCLK_SELECT_MUX);
  m_rotation->fixup_atom_parameters_for_iterm_rotation(att, ip(6726), 0, ip(6728), 0);
  EXPECT_EQ(param(att, 12654), 2);
  CDB_ATOM_NODE* aux = make(150, "aux");
  m_rotation->fixup_atom_parameters_for_iterm_rotation(aux, ip(6724), 0, ip(6724), 7);
  EXPECT_EQ(param(aux, 4953), 7);
  m_rotation->fixup_atom_parameters_for_iterm_rotation(aux, ip(6724), 7, ip(6722), 0);
  EXPECT_EQ(param(aux, 4953), 11);
  for (CDB_ATOM_NODE* a : {att, aux}) {
    EXPECT_EQ(expect_internal_error([&] { m_rotation->fixup_atom_parameters_for_iterm_rotation(a, ip(6726), 0, ip(6729), 0); }).text(),
              "Unrecognised port type")
        << a->get_string_hpath();
  }
  m_rotation->fixup_atom_parameters_for_iterm_rotation(cgb, ip(6801), 0, ip(9605), 0);
  EXPECT_EQ(param(cgb, 5023), cgb_value(9605));
  // A non-bonded CGB moved off its xN input takes an x1 value.
  m_rotation->fixup_atom_parameters_for_iterm_rotation(cgb, ip(6815), 0, ip(6816), 0);
  EXPECT_EQ(param(cgb, 5023), cgb_value(6816));
  EXPECT_EQ(expect_internal_error([&] { m_rotation->fixup_atom_parameters_for_iterm_rotation(cgb, ip(6803), 0, ip(6801), 0); }).text(),
            "Unrecognised port type");
  EXPECT_EQ(expect_internal_error([&] { m_rotation->fixup_atom_parameters_for_iterm_rotation(make(161, "rx"), ip(6353), 0, ip(6353), 0); })
                .text(),
            "Unrecognised atom type");
}

TEST_F(TvRotationTest, BufferedMuxGetsItsSelectOnlyWhenTheSelectedPortMoved) {
  CDB_ATOM_NODE* mux = make(153, "mux");
  drive(mux, 6726, "a");
  drive(mux, 6727, "b");
  set_param(mux, 4958, refclk_value(6727));
  // A move of the input the select does not name leaves it.
  m_rotation->rotate_iterm(mux, ip(6726), 0, ip(6728), 0);
  m_rotation->fixup_atom_parameters_for_iterm_rotation(mux, ip(6726), 0, ip(6728), 0);
  EXPECT_EQ(param(mux, 4958), refclk_value(6727));
  m_rotation->unbuffer_swaps();
  EXPECT_EQ(param(mux, 4958), refclk_value(6727));
  EXPECT_EQ(on(mux, 6728) + on(mux, 6727), "ab");

  // A move of the selected input carries the select with it.
  m_rotation->rotate_iterm(mux, ip(6727), 0, ip(6726), 0);
  m_rotation->fixup_atom_parameters_for_iterm_rotation(mux, ip(6727), 0, ip(6726), 0);
  EXPECT_EQ(param(mux, 4958), refclk_value(6727));  // buffered: left to the deferred fix-up
  m_rotation->unbuffer_swaps();
  EXPECT_EQ(param(mux, 4958), refclk_value(6726));
  EXPECT_EQ(on(mux, 6726), "b");

  set_param(mux, 4958, 2);
  m_rotation->rotate_iterm(mux, ip(6726), 0, ip(6727), 0);
  EXPECT_EQ(expect_internal_error([&] { m_rotation->unbuffer_swaps(); }).text(), "Incorrect value of the CDR_REFCLK_SELECT ENUM");
}

// The module reads a reference-clock mux's select value back to its port with its own table; it must
// agree with the host's mapper, which writes the value, on every value, and name no port outside 3..26.
TEST(TvRefclkSelectTable, AgreesWithTheMapperOnEveryValue) {
  for (int value = 3; value <= 26; ++value) {
    const DB_INPUT_PORT_TYPE port = HSSI_PORT_ROTATION::refclk_select_to_iport(value);
    ASSERT_NE(port, DB_MAX_INPUT_PORT_TYPE) << value;
    EXPECT_EQ(refclk_value(port), value) << value;
  }
  const std::pair<int, int> pinned[] = {{3, 6727}, {4, 6726}, {7, 6731}, {15, 6730}, {18, 6742}, {26, 6741}};
  for (const auto& [value, port] : pinned) EXPECT_EQ(HSSI_PORT_ROTATION::refclk_select_to_iport(value), ip(port)) << value;
  for (int value : {-1, 0, 2, 27, 30}) EXPECT_EQ(HSSI_PORT_ROTATION::refclk_select_to_iport(value), DB_MAX_INPUT_PORT_TYPE) << value;
}

TEST_F(TvRotationTest, DeferredCgbSelectForSingleAndDualSources) {
  const CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER mapper;
  const int gen2 = cgb_value(6801);
  const int gen3 = cgb_value(6799);
  const int dual = mapper.get_dual_clk_sel(gen2, gen3);
  EXPECT_TRUE(m_rotation->is_cgb_clock_source_without_iport(dual));
  EXPECT_FALSE(m_rotation->is_cgb_clock_source_without_iport(gen2));
  const struct {
    const char* name;
    int value;
    bool gen3_term;  // both dual ports carry a signal (Gen3 mode)
    int from;
    int to;
    int expected;
  } cases[] = {
      {"single, selected port moved", gen2, false, 6801, 9605, cgb_value(9605)},
      {"single, other port moved", gen2, false, 6799, 9605, gen2},
      {"Gen3, Gen3 port moved", dual, true, 6799, 9606, mapper.get_dual_clk_sel(gen2, cgb_value(9606))},
      {"Gen3, Gen2 port moved", dual, true, 6801, 9605, mapper.get_dual_clk_sel(cgb_value(9605), gen3)},
      {"Gen2, Gen2 port moved", dual, false, 6801, 9605, cgb_value(9605)},
      {"Gen2, only Gen3 port moved", dual, false, 6799, 9606, dual},
  };
  int n = 0;
  for (const auto& c : cases) {
    CDB_ATOM_NODE* cgb = make(154, "cgb" + std::to_string(n++));
    drive(cgb, 6801, "g2");
    if (c.gen3_term) drive(cgb, 6799, "g3");
    set_param(cgb, 5023, c.value);
    HSSI_PORT_SWAP swap;
    swap.old_iport_type = ip(c.from);
    swap.new_iport_type = ip(c.to);
    m_rotation->fixup_params_for_deferred_atoms(cgb, {swap});
    EXPECT_EQ(param(cgb, 5023), c.expected) << c.name;
  }
}

}  // namespace

// Several moves of one atom made as one permutation: terms that trade places keep their signals,
// an open term on a target takes the place left at the end of its chain, and a target held by a
// signal that does not move is refused.
TEST_F(TvRotationTest, MovesOfOneAtomAreMadeAsOnePermutation) {
  using MOVE = HSSI_PORT_ROTATION::TERM_MOVE;
  // Two bits of a bus input trade places (one after the other, the second would land on a
  // driven bit), and an ordered input moves onto an ordered one that moves on in turn.
  CDB_ATOM_NODE* pll = make(157, "pll");
  drive(pll, 3361, "a", 7);
  drive(pll, 3361, "b", 3);
  drive(pll, 9625, "c");
  drive(pll, 9626, "d");
  m_rotation->move_iterms(pll, {MOVE{ip(3361), 7, ip(3361), 3}, MOVE{ip(3361), 3, ip(3361), 7}, MOVE{ip(9625), 0, ip(9626), 0},
                                MOVE{ip(9626), 0, ip(3361), 0}});
  EXPECT_EQ(on(pll, 3361, 3) + on(pll, 3361, 7), "ab");
  EXPECT_EQ(on(pll, 9625) + "/" + on(pll, 9626) + "/" + on(pll, 3361, 0), "-/c/d");
  EXPECT_EQ(pll->get_iterms().size(), 4u);
  EXPECT_TRUE(slots_consistent(pll));

  // An open term on the target of a chain a -> b -> free takes the chain's free end.
  CDB_ATOM_NODE* chain = make(157, "chain");
  drive(chain, 3361, "a", 1);
  drive(chain, 3361, "b", 2);
  CDB_ATOM_ITERM* open = chain->add_iterm(ip(3361), 4);
  m_rotation->move_iterms(chain, {MOVE{ip(3361), 2, ip(3361), 4}, MOVE{ip(3361), 1, ip(3361), 2}});
  EXPECT_EQ(on(chain, 3361, 2) + on(chain, 3361, 4), "ab");
  EXPECT_EQ(chain->get_input_term_by_type(ip(3361), 1), open);

  // A target that keeps another signal: refused, nothing moved.
  CDB_ATOM_NODE* busy = make(157, "busy");
  drive(busy, 3361, "a", 1);
  drive(busy, 3361, "b", 2);
  EXPECT_EQ(expect_internal_error([&] { m_rotation->move_iterms(busy, {MOVE{ip(3361), 1, ip(3361), 2}}); }).text(),
            "Input IPORT_3361 1 of busy cannot move to IPORT_3361 2, which another source drives");
  EXPECT_EQ(on(busy, 3361, 1) + on(busy, 3361, 2), "ab");
  // Two moves onto one input, or off one input.
  EXPECT_EQ(expect_internal_error([&] {
              m_rotation->move_iterms(busy, {MOVE{ip(3361), 1, ip(3361), 5}, MOVE{ip(3361), 2, ip(3361), 5}});
            }).text(),
            "Two inputs of busy move to IPORT_3361 5");
  EXPECT_EQ(expect_internal_error([&] {
              m_rotation->move_iterms(busy, {MOVE{ip(3361), 1, ip(3361), 5}, MOVE{ip(3361), 1, ip(3361), 6}});
            }).text(),
            "Input IPORT_3361 1 of busy moves to two inputs");
}
