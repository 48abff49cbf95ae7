// The design builder's adapter on the placement framework, and the two together on TV-S1 (its
// view in RW mode): atom cells with merge requirements, the PLD interface cell and the numbering
// of core drivers, clock-buffer links, clusters with their bonded-pad requirement, links.
#include <gtest/gtest.h>

#include "host/devices/part_table.h"
#include "host/devices/tv_generator.h"
#include "host/devices/tv_numbers.h"
#include "host/fpp/fpp_design.h"
#include "host/netlist/cdb.h"
#include "host/netlist/wys_info.h"
#include "host/periph/cio_module.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "periph/hssi/hssi_design_builder.h"
#include "periph/hssi/hssi_fpp_design_builder_if.h"
#include "periph/hssi/hssi_rw_fpp_module.h"
#include "periph/hssi/hssi_util.h"
#include "tests/hssi/hssi_framework_fixture.h"
#include "tests/hssi/hssi_netlist_terms.h"

namespace {

HINF_ELEMENT_IPORT_INFO ip(int element, int type, int index = 0) {
  return {static_cast<DEV_ELEMENT_ENUM>(element), static_cast<DB_INPUT_PORT_TYPE>(type), static_cast<uint16_t>(index)};
}
FPP_SYMBOL element_symbol(int element) { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(element)); }

}  // namespace

class HssiFppDesignBuilderIfTest : public HssiFrameworkTest {
 protected:
  void SetUp() override {
    HssiFrameworkTest::SetUp();
    use_part("RW-S1");
    PFLOW_ENV::get()->set_netlist(&netlist);
    make_current_device(*find_part("TV-S1"));
    tv_fill_device_data(hssi_get_device_data());
    hssi_get_util()->init_device_info(DMGR_UTILITY::get_current_device(), nullptr, true, true);
    module.reset(new HSSI_RW_FPP_MODULE());
  }
  void TearDown() override {
    module.reset();
    HssiFrameworkTest::TearDown();
  }

  std::unique_ptr<HSSI_FPP_DESIGN_BUILDER_IF> adapter(PCC_MERGE_ATOM_GROUPS* groups, bool bonded_pads) {
    return std::make_unique<HSSI_FPP_DESIGN_BUILDER_IF>(module.get(), module->get_common_symbols(), design(), groups, bonded_pads);
  }
  FPP_DESIGN* design() const { return module->get_fpp_design(); }
  CDB_ATOM_NODE* atom(const std::string& name, int type) { return wys_create_atom(current, name, static_cast<CDB_ATOM_TYPE>(type)); }
  FPP_CELL* cell(const CDB_ATOM_NODE* a) const { return design()->get_cell_by_payload(a->get_id()); }
  // The last number of the links' source ports ("PLD_TO_HSSI_OUT-...-<n>").
  static std::vector<std::string> driver_numbers(const std::vector<FPP_LINK*>& links) {
    std::vector<std::string> numbers;
    for (const FPP_LINK* l : links) {
      const std::string& port = l->source_port().text();
      numbers.push_back(port.substr(port.rfind('-') + 1));
    }
    return numbers;
  }

  CDB_ATOM_NETLIST netlist;
  CDB_ATOM_NETLIST* current = &netlist;
  MODULE_PTR<HSSI_RW_FPP_MODULE> module;
};

// One cell per atom, one merge requirement with it.
TEST_F(HssiFppDesignBuilderIfTest, AtomCellOnceWithMergeRequirement) {
  CDB_ATOM_NODE* aux = atom("aux", 150);
  const DEV_ELEMENT_ENUM mergeable[] = {DEV_ELEMENT_HSSI_PMA_AUX};
  PCC_MERGE_ATOM_GROUPS groups("HSSI", nullptr, std::begin(mergeable), std::end(mergeable));
  groups.add_atoms_from_design(&netlist);
  auto a = adapter(&groups, false);
  a->create_atom_cell(aux);
  a->create_atom_cell(aux);
  ASSERT_EQ(design()->get_cells().size(), 1u);
  FPP_CELL* c = cell(aux);
  EXPECT_EQ(c->type(), element_symbol(1887));
  EXPECT_EQ(c->requirement(FPP_SYMBOL::lookup("MERGE_GROUP"), FPP_NULL).count, 1);
}

// Distinct drivers of one core-fed input group are numbered in the order met; a driver keeps its
// number, the opposite polarity (as the port sees it) is another driver, and so is no driver.
TEST_F(HssiFppDesignBuilderIfTest, PldDriverNumbering) {
  CDB_ATOM_NODE* d1 = atom("d1", 51);
  CDB_ATOM_NODE* d2 = atom("d2", 51);
  CDB_ATOM_NODE* d3 = atom("d3", 51);
  std::vector<CDB_ATOM_NODE*> sinks;
  for (int i = 0; i < 8; ++i) sinks.push_back(atom("tx_pld" + std::to_string(i), 118));
  auto a = adapter(nullptr, false);
  for (CDB_ATOM_NODE* s : sinks) a->create_atom_cell(s);
  const HINF_ELEMENT_IPORT_INFO group = ip(1898, 6888, 0);
  struct CASE {
    CDB_ATOM_NODE* driver;
    bool inverted;
    bool active_low;
  };
  const CASE cases[] = {{d1, false, false}, {d2, false, false}, {d1, false, false}, {d3, false, false},
                        {d1, true, false},  {d1, true, true},   {nullptr, false, false}, {nullptr, false, false}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    CDB_ATOM_ITERM* term = in(sinks[i], 6888, 0);
    term->set_inverted(cases[i].inverted);
    if (cases[i].active_low) sinks[i]->set_active_low(term->get_any_usage_as(), true);
    a->create_pld_to_hssi_link(cases[i].driver != nullptr ? out(cases[i].driver, 5112) : nullptr, term, group);
  }
  const auto& links = design()->get_links();
  ASSERT_EQ(links.size(), std::size(cases));
  // d1 inverted at an active-low port reads as d1 itself.
  EXPECT_EQ(driver_numbers(links), (std::vector<std::string>{"0", "1", "0", "2", "3", "0", "4", "4"}));
  EXPECT_EQ(links[0]->source_port().text(), "PLD_TO_HSSI_OUT-" + std::string(dstr_get_debug_string(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE)) +
                                                "-" + DBS_TRANSLATOR::get_iport_type_name(group.port_type) + "-0-0");
  FPP_CELL* core = a->get_pld_interface_cell();
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(design()->get_cells(module->get_common_symbols()->HSSI_PLD_INTERFACE).size(), 1u);
  for (std::size_t i = 0; i < links.size(); ++i) {
    EXPECT_EQ(links[i]->source_cell(), core);
    EXPECT_EQ(links[i]->destination_cell(), cell(sinks[i]));
  }
  // A new adapter numbers afresh, with a core cell of its own.
  auto b = adapter(nullptr, false);
  b->create_pld_to_hssi_link(out(d3, 5112), in(sinks[0], 6888, 0), group);
  EXPECT_EQ(driver_numbers({design()->get_links().back()}), (std::vector<std::string>{"0"}));
  EXPECT_EQ(design()->get_cells(module->get_common_symbols()->HSSI_PLD_INTERFACE).size(), 2u);
}

// Outputs to the core: their own port, or the common one; an atom without a cell is skipped.
TEST_F(HssiFppDesignBuilderIfTest, LinksToTheCore) {
  CDB_ATOM_NODE* tx = atom("tx_pcspma", 169);
  CDB_ATOM_NODE* loose = atom("loose", 169);
  auto a = adapter(nullptr, false);
  a->create_atom_cell(tx);
  a->create_hssi_to_pld_link(out(tx, 7837), {DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, static_cast<DB_OUTPUT_PORT_TYPE>(7837), 0});
  a->create_hssi_to_core_link(out(tx, 7837));
  a->create_hssi_to_core_link(out(loose, 7837));
  const auto& links = design()->get_links();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0]->source_cell(), cell(tx));
  EXPECT_EQ(links[0]->destination_port().text().rfind("HSSI_TO_PLD_IN-", 0), 0u);
  EXPECT_EQ(links[1]->destination_port(), module->get_common_symbols()->HSSI_TO_PLD_IN);
  EXPECT_EQ(links[0]->destination_cell(), links[1]->destination_cell());
  EXPECT_EQ(links[0]->source_port(), PCC_TRANSLATOR::get()->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(7837), 0));
}

// Only a link from the core clock buffer's clock output counts as a core link of an input.
TEST_F(HssiFppDesignBuilderIfTest, HasPldLink) {
  CDB_ATOM_NODE* sink = atom("tx_pld", 118);
  CDB_ATOM_NODE* other = atom("tx_pld2", 118);
  auto a = adapter(nullptr, false);
  a->create_atom_cell(sink);
  a->create_atom_cell(other);
  const FPP_SYMBOL_PAIR clock = PCC_TRANSLATOR::get()->oport_enum_to_symbol_pair(DEV_ELEMENT_CORE_CLOCK_BUFFER, DB_OPORT_CLKBUF_OUT, 0);
  FPP_CELL* clkbuf = design()->create_cell(clock.first, "clkbuf");
  FPP_CELL* not_clock = design()->create_cell(element_symbol(1338), "ff");
  const FPP_SYMBOL port = module->iport_enum_to_symbol(element_symbol(1898), static_cast<DB_INPUT_PORT_TYPE>(6888), 0).second;
  FPP_LINK::create(not_clock, clock.second, cell(other), port);
  FPP_LINK::create(clkbuf, PCC_TRANSLATOR::get()->oport_enum_to_symbol(DB_OPORT_CLKBUF_OUT, 1), cell(other), port);
  HINF_ELEMENT_OPORT_INFO found{};
  EXPECT_FALSE(a->has_pld_link(in(other, 6888), &found));
  FPP_LINK::create(clkbuf, clock.second, cell(sink), port);
  EXPECT_TRUE(a->has_pld_link(in(sink, 6888), &found));
  EXPECT_EQ(found, (HINF_ELEMENT_OPORT_INFO{DEV_ELEMENT_CORE_CLOCK_BUFFER, DB_OPORT_CLKBUF_OUT, 0}));
  EXPECT_FALSE(a->has_pld_link(in(atom("no_cell", 118), 6888), &found));
  EXPECT_EQ(expect_internal_error([&] { a->has_pld_link(nullptr, &found); }).text(), "iterm != NULL");
}

// Builder and adapter together: a reference-clock cluster takes its pins' I/O cluster (both pads
// with their input buffer, made by the I/O module) and (with the RW flag) requires the pads
// bonded; a cluster without pads requires nothing; links land on the cells.
TEST_F(HssiFppDesignBuilderIfTest, BuildMakesClustersAndLinks) {
  for (bool bonded : {false, true}) {
    SCOPED_TRACE(bonded);
    module->reset_design();
    auto local = std::make_unique<CDB_ATOM_NETLIST>();
    current = local.get();
    PFLOW_ENV::get()->set_netlist(current);
    CDB_ATOM_NODE* p = atom("rc|p", 207);
    CDB_ATOM_NODE* n = atom("rc|n", 207);
    CDB_ATOM_NODE* ibuf = atom("rc|ibuf", 201);
    CDB_ATOM_NODE* div = atom("rc|div", 172);
    out(p, tv::OPORT_PAD_OUT)->insert_fanout(in(ibuf, tv::IPORT_IBUF_IN, 0));
    out(n, tv::OPORT_PAD_OUT)->insert_fanout(in(ibuf, tv::IPORT_IBUF_IN, 1));
    out(ibuf, tv::OPORT_IBUF_OUT)->insert_fanout(in(div, tv::IPORT_REFCLK_DIV_IN));
    CDB_ATOM_NODE* mux = atom("ch|mux", 153);
    CDB_ATOM_NODE* cdr = atom("ch|cdr", 152);
    out(mux, 4513)->insert_fanout(in(cdr, 3156));
    CDB_ATOM_NODE* cgb = atom("ch|cgb", 154);
    out(cdr, 6890)->insert_fanout(in(cgb, 6799));  // reaches the CGB's clock inputs: a link
    CIO_PERIPH_MODULE::create_design(design(), current);
    auto a = adapter(nullptr, bonded);
    HSSI_DESIGN_BUILDER builder(current, hssi_get_device_data(), hssi_get_util()->get_device_info(), a.get(), module.get(), true, false);
    EXPECT_TRUE(builder.build());

    const FPP_SYMBOL refclk = FPP_SYMBOL::lookup("HSSI_REFCLK_CLUSTER");
    ASSERT_EQ(design()->get_cells(refclk).size(), 1u);
    FPP_CELL* rc = design()->get_cells(refclk).front();
    FPP_CELL* pins = cell(p)->parent();
    ASSERT_NE(pins, nullptr);
    EXPECT_EQ(pins->type(), FPP_SYMBOL::lookup("IO_CLUSTER"));
    EXPECT_EQ(pins->children(), (std::vector<FPP_CELL*>{cell(p), cell(ibuf), cell(n)}));
    EXPECT_EQ(rc->children(), (std::vector<FPP_CELL*>{pins, cell(div)}));
    const FPP_SYMBOL bonded_pads = module->get_common_symbols()->HSSI_BONDED_IO_PADS;
    EXPECT_EQ(rc->requirement(bonded_pads, FPP_NULL).count, bonded ? 2 : 0);
    FPP_CELL* cdr_cluster = cell(cdr)->parent();
    ASSERT_NE(cdr_cluster, nullptr);
    EXPECT_EQ(cdr_cluster->type(), FPP_SYMBOL::lookup("CDR_PLL_MUX_CLUSTER"));
    EXPECT_EQ(cell(mux)->parent(), cdr_cluster);
    EXPECT_FALSE(cdr_cluster->has_requirement(bonded_pads));

    std::vector<FPP_LINK*> cdr_links = cell(cdr)->get_links(PCC_TRANSLATOR::get()->oport_enum_to_symbol(DB_OPORT_CLKCDR, 0));
    ASSERT_EQ(cdr_links.size(), 1u);
    EXPECT_EQ(cdr_links[0]->destination_cell(), cell(cgb));
    PFLOW_ENV::get()->set_netlist(&netlist);
    current = &netlist;
  }
}
