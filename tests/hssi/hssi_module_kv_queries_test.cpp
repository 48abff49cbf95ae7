// The KOLVANEV module's clock-source queries: the transmit PLL behind a CGB, the CDR PLL's output
// 6891 (made on request) and the source of an input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/hssi/hssi_kv_module_fixture.h"

namespace {

// Two CDR PLLs on one CGB (6801 and 6803), a second CGB on nothing, and an input tied to VCC.
const std::string k_two_plls = R"(design d -part KV-S1
kv_refclk d|rc0
kv_txpll d|a d|rc0 cdr
kv_txpll d|b d|rc0 cdr
atom d|cgb hssi_kv_pma_tx_cgb
atom d|idle hssi_kv_pma_tx_cgb
connect d|a|pll:6890 d|cgb:6801
connect d|b|pll:6890 d|cgb:6803
tie d|idle:6801 vcc
)";

}  // namespace

using KvQueriesTest = KvDesignTest;

TEST_F(KvQueriesTest, TransmitPllOfACgbIsTheLastDrivenInputSearched) {
  load(k_two_plls);
  CDB_ATOM_NODE* b = atom("d|b|pll");
  EXPECT_EQ(module->find_tx_pll_atom_of_cgb(atom("d|cgb")), b);
  EXPECT_EQ(module->find_tx_pll_atom_of_cgb(atom("d|idle")), nullptr);
  std::vector<CDB_ATOM_NODE*> plls{atom("d|a|pll")};
  module->find_tx_pll_atoms_of_cgbs(&plls, {atom("d|cgb"), atom("d|idle"), atom("d|cgb")});
  EXPECT_EQ(plls, (std::vector<CDB_ATOM_NODE*>{b, b}));
  EXPECT_EQ(expect_internal_error([&] { module->find_tx_pll_atom_of_cgb(nullptr); }).text(), "atom != NULL");
  EXPECT_EQ(expect_internal_error([&] { module->find_tx_pll_atoms_of_cgbs(nullptr, {}); }).text(), "pll_atom_list != NULL");
}

TEST_F(KvQueriesTest, PllOutputTermIsMadeOnlyOnRequest) {
  load(k_two_plls);
  CDB_ATOM_NODE* a = atom("d|a|pll");
  CDB_ATOM_NODE* b = atom("d|b|pll");
  constexpr auto k_out = static_cast<DB_OUTPUT_PORT_TYPE>(6891);
  ASSERT_EQ(a->get_output_term_by_type(k_out, 0), nullptr);
  EXPECT_EQ(module->get_pll_output_term(a, false), nullptr);
  EXPECT_EQ(a->get_output_term_by_type(k_out, 0), nullptr);
  CDB_ATOM_OTERM* made = module->get_pll_output_term(a, true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made, a->get_output_term_by_type(k_out, 0));
  EXPECT_EQ(made->get_atom(), a);
  // An existing term is returned, never made twice.
  EXPECT_EQ(module->get_pll_output_term(a, true), made);
  EXPECT_EQ(module->get_pll_output_term(a, false), made);
  // The list form keeps the atoms' order and leaves out the PLLs without the term.
  std::vector<CDB_ATOM_OTERM*> terms{nullptr};
  module->get_pll_output_terms(&terms, {b, a}, false);
  EXPECT_EQ(terms, std::vector<CDB_ATOM_OTERM*>{made});
  module->get_pll_output_terms(&terms, {b, a}, true);
  ASSERT_EQ(terms.size(), 2u);
  EXPECT_EQ(terms[0], b->get_output_term_by_type(k_out, 0));
  EXPECT_EQ(terms[1], made);
  EXPECT_EQ(expect_internal_error([&] { module->get_pll_output_term(atom("d|cgb"), true); }).text(), "PLL must be either CDR or LC");
  EXPECT_EQ(expect_internal_error([&] { module->get_pll_output_term(nullptr, false); }).text(), "atom != NULL");
  EXPECT_EQ(expect_internal_error([&] { module->get_pll_output_terms(nullptr, {a}, false); }).text(), "oterm_list != NULL");
}

TEST_F(KvQueriesTest, InputSourceIgnoresTiedAndOpenInputs) {
  load(k_two_plls);
  EXPECT_EQ(module->find_input_source_atom(atom("d|cgb"), static_cast<DB_INPUT_PORT_TYPE>(6801)), atom("d|a|pll"));
  EXPECT_EQ(module->find_input_source_atom(atom("d|idle"), static_cast<DB_INPUT_PORT_TYPE>(6801)), nullptr);
  EXPECT_EQ(module->find_input_source_atom(atom("d|cgb"), static_cast<DB_INPUT_PORT_TYPE>(6799)), nullptr);
  EXPECT_EQ(expect_internal_error([&] { module->find_input_source_atom(nullptr, static_cast<DB_INPUT_PORT_TYPE>(6801)); }).text(), "atom != NULL");
}
