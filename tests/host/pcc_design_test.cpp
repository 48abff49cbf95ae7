// The periphery layer's design operations: clustering and linking by rules, one pair at a time,
// the restriction mode, atom duplication, merge groups and the rule dump.
#include <gtest/gtest.h>

#include <tuple>

#include "host/base/fio.h"
#include "host/fpp/fpp_design.h"
#include "host/msg/msg.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_compare_atoms.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pcc_bonding_log.h"
#include "host/pcc/pcc_cluster_info.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_translator.h"
#include "host/pcc/pflow_env.h"
#include "tests/support/host_fixture.h"

namespace {

class TEST_MODULE : public PCC_MODULE {
 public:
  const std::string& name() const override { return m_name; }
  std::string m_name = "TEST_MODULE";
};

constexpr CDB_ATOM_TYPE k_mux = static_cast<CDB_ATOM_TYPE>(153);  // element 1888, out 5102
constexpr CDB_ATOM_TYPE k_cdr = static_cast<CDB_ATOM_TYPE>(152);  // element 1851, out 6890
constexpr CDB_ATOM_TYPE k_cgb = static_cast<CDB_ATOM_TYPE>(154);  // element 1892
constexpr CDB_ATOM_TYPE k_aux = static_cast<CDB_ATOM_TYPE>(150);  // element 1887
constexpr CDB_ATOM_TYPE k_uc = static_cast<CDB_ATOM_TYPE>(171);   // element 1953
constexpr DB_OUTPUT_PORT_TYPE MUX_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(5102);
constexpr DB_OUTPUT_PORT_TYPE CDR_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(6890);
constexpr DB_INPUT_PORT_TYPE CDR_REF = static_cast<DB_INPUT_PORT_TYPE>(3156);
constexpr DB_INPUT_PORT_TYPE CGB_CLK = static_cast<DB_INPUT_PORT_TYPE>(6801);

}  // namespace

class PccDesignTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    PCC_TRANSLATOR::get()->reset();
    PFLOW_ENV::get()->reset();
    PFLOW_ENV::get()->set_netlist(&netlist);
    PFLOW_ENV::get()->set_amu(&amu);
    module = std::make_unique<TEST_MODULE>();
  }
  void TearDown() override {
    module.reset();
    PFLOW_ENV::get()->reset();
    HostTest::TearDown();
  }

  FPP_DESIGN* design() const { return module->get_fpp_design(); }
  static FPP_SYMBOL sym(CDB_ATOM_TYPE type) {
    return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(WYS_INFO::get_type_info(type)->element);
  }
  // An atom with its cell (of the atom's element).
  CDB_ATOM_NODE* atom(const std::string& name, CDB_ATOM_TYPE type) {
    CDB_ATOM_NODE* a = wys_create_atom(&netlist, name, type);
    module->create_cell(sym(type), a);
    return a;
  }
  FPP_CELL* cell(const CDB_ATOM_NODE* a) const { return design()->get_cell_by_payload(a->get_id()); }
  static void wire(CDB_ATOM_NODE* src, DB_OUTPUT_PORT_TYPE oport, CDB_ATOM_NODE* dst, DB_INPUT_PORT_TYPE iport, uint16_t iindex = 0) {
    CDB_ATOM_OTERM* o = src->get_output_term_by_type(oport);
    if (o == nullptr) o = src->add_oterm(oport);
    CDB_ATOM_ITERM* i = dst->get_input_term_by_type(iport, iindex);
    if (i == nullptr) i = dst->add_iterm(iport, iindex);
    o->insert_fanout(i);
  }
  PCC_CLUSTER_INFO rule(FPP_SYMBOL type, CDB_ATOM_TYPE src, DB_OUTPUT_PORT_TYPE oport, CDB_ATOM_TYPE dst, DB_INPUT_PORT_TYPE iport) {
    PCC_CLUSTER_INFO info(type);
    info.add_connection(PCC_CLUSTERING_CONNECTION(sym(src), oport, sym(dst), iport, false));
    return info;
  }

  CDB_ATOM_NETLIST netlist;
  AMM_ATOM_MOD_UTILITY amu{&netlist};
  std::unique_ptr<TEST_MODULE> module;
  FPP_SYMBOL CLUSTER = FPP_SYMBOL::use("TEST_CLUSTER");
  FPP_SYMBOL OUTER = FPP_SYMBOL::use("TEST_OUTER_CLUSTER");
};

// Two matched cells with no cluster get a new one; a third joins it; a cell already inside a
// cluster of another type brings that whole cluster (its top ancestor) along.
TEST_F(PccDesignTest, ClusterCellsBuildsTrees) {
  CDB_ATOM_NODE* mux = atom("mux", k_mux);
  CDB_ATOM_NODE* cdr = atom("cdr", k_cdr);
  CDB_ATOM_NODE* cgb = atom("cgb", k_cgb);
  CDB_ATOM_NODE* lone = atom("lone", k_cdr);  // drives nothing
  wire(mux, MUX_OUT, cdr, CDR_REF);
  wire(cdr, CDR_OUT, cgb, CGB_CLK, 1);

  EXPECT_TRUE(module->cluster_cells(rule(CLUSTER, k_mux, MUX_OUT, k_cdr, CDR_REF)));
  FPP_CELL* inner = cell(mux)->parent();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->type(), CLUSTER);
  EXPECT_EQ(inner->name(), "TEST_CLUSTER~0");
  EXPECT_EQ(inner->children(), (std::vector<FPP_CELL*>{cell(mux), cell(cdr)}));
  EXPECT_EQ(cell(lone)->parent(), nullptr);

  EXPECT_TRUE(module->cluster_cells(rule(OUTER, k_cdr, CDR_OUT, k_cgb, CGB_CLK)));
  FPP_CELL* outer = cell(cgb)->parent();
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->children(), (std::vector<FPP_CELL*>{inner, cell(cgb)}));
  EXPECT_EQ(cell(mux)->ancestor(OUTER), outer);
  EXPECT_EQ(design()->get_cells(OUTER).size(), 1u);

  // The same rule again changes nothing.
  EXPECT_TRUE(module->cluster_cells(rule(OUTER, k_cdr, CDR_OUT, k_cgb, CGB_CLK)));
  EXPECT_EQ(design()->get_cells(OUTER).size(), 1u);
  EXPECT_EQ(outer->children().size(), 2u);
}

// A connection that joins two clusters of the type folds the second into the first.
TEST_F(PccDesignTest, ClusterCellsMergesClusters) {
  CDB_ATOM_NODE* mux_a = atom("mux_a", k_mux);
  CDB_ATOM_NODE* cdr_a = atom("cdr_a", k_cdr);
  CDB_ATOM_NODE* cdr_b = atom("cdr_b", k_cdr);
  CDB_ATOM_NODE* cgb_b = atom("cgb_b", k_cgb);
  wire(mux_a, MUX_OUT, cdr_a, CDR_REF);
  wire(cdr_b, CDR_OUT, cgb_b, CGB_CLK);
  wire(mux_a, MUX_OUT, cdr_b, CDR_REF);
  PCC_CLUSTER_INFO info(CLUSTER);
  info.add_connection(PCC_CLUSTERING_CONNECTION(sym(k_cdr), CDR_OUT, sym(k_cgb), CGB_CLK, false));
  EXPECT_TRUE(module->cluster_cells(info));
  PCC_CLUSTER_INFO first(CLUSTER);
  first.add_connection(PCC_CLUSTERING_CONNECTION(sym(k_mux), MUX_OUT, 0, sym(k_cdr), CDR_REF, 0, false));
  EXPECT_TRUE(module->cluster_cells(first));  // mux_a -> cdr_a makes a second cluster, mux_a -> cdr_b joins both
  ASSERT_EQ(design()->get_cells(CLUSTER).size(), 1u);
  FPP_CELL* cluster = design()->get_cells(CLUSTER).front();
  for (CDB_ATOM_NODE* a : {mux_a, cdr_a, cdr_b, cgb_b}) EXPECT_EQ(cell(a)->parent(), cluster) << a->get_string_hpath();
}

// A pair whose join would put a cluster under its own descendant fails, and the call goes on.
TEST_F(PccDesignTest, ClusterCellsConflictFails) {
  CDB_ATOM_NODE* mux = atom("mux", k_mux);
  CDB_ATOM_NODE* cdr = atom("cdr", k_cdr);
  CDB_ATOM_NODE* cdr2 = atom("cdr2", k_cdr);
  wire(mux, MUX_OUT, cdr, CDR_REF);
  wire(mux, MUX_OUT, cdr2, CDR_REF);
  // mux sits in a CLUSTER that itself lies under an OUTER holding cdr.
  FPP_CELL* inner = module->create_cell(CLUSTER, "inner");
  FPP_CELL* outer = module->create_cell(OUTER, "outer");
  inner->add_child(cell(mux));
  outer->add_child(inner);
  outer->add_child(cell(cdr));
  FPP_CELL* other = module->create_cell(CLUSTER, "other");
  other->add_child(outer);
  // Clustering mux with cdr into CLUSTER: mux's CLUSTER is "inner", cdr's is "other", which holds
  // inner: no legal fold. cdr2 still joins.
  EXPECT_FALSE(module->cluster_cells(rule(CLUSTER, k_mux, MUX_OUT, k_cdr, CDR_REF)));
  EXPECT_EQ(cell(cdr2)->ancestor(CLUSTER), inner);
  EXPECT_EQ(cell(mux)->ancestor(CLUSTER), inner);
}

// With the null type the rule links: the module's port mapping names the ports, the holders are
// the cells' ancestors of the mapped types, and a link is made once.
TEST_F(PccDesignTest, NullTypeLinksOnceThroughPortMapping) {
  CDB_ATOM_NODE* cdr = atom("cdr", k_cdr);
  CDB_ATOM_NODE* cgb = atom("cgb", k_cgb);
  CDB_ATOM_NODE* cgb2 = atom("cgb2", k_cgb);
  wire(cdr, CDR_OUT, cgb, CGB_CLK, 1);
  wire(cdr, CDR_OUT, cgb2, CGB_CLK, 0);
  PCC_CLUSTER_INFO info;
  info.add_connection(PCC_CLUSTERING_CONNECTION(sym(k_cdr), CDR_OUT, 0, sym(k_cgb), CGB_CLK, 1, true));
  EXPECT_TRUE(module->cluster_cells(info));
  EXPECT_TRUE(module->cluster_cells(info));
  const auto& links = design()->get_links();
  ASSERT_EQ(links.size(), 1u);  // only bit 1 matches; the repeat made nothing
  EXPECT_EQ(links[0]->source_cell(), cell(cdr));
  EXPECT_EQ(links[0]->source_port(), PCC_TRANSLATOR::get()->oport_enum_to_symbol(CDR_OUT, 0));
  EXPECT_EQ(links[0]->destination_cell(), cell(cgb));
  EXPECT_EQ(links[0]->destination_port(), PCC_TRANSLATOR::get()->iport_enum_to_symbol(CGB_CLK, 1));
  EXPECT_TRUE(cell(cgb)->parent() == nullptr && cell(cdr)->parent() == nullptr);

  // cluster_pair does the same for one pair, and reports the cells it touched.
  std::vector<FPP_CELL*> group;
  EXPECT_TRUE(module->cluster_pair(cell(cdr), CDR_OUT, 0, cell(cgb2), CGB_CLK, 0, FPP_NULL,
                                   PCC_CLUSTERING_CONNECTION(sym(k_cdr), CDR_OUT, 0, sym(k_cgb), CGB_CLK, 0, true), &group, nullptr));
  EXPECT_EQ(design()->get_links().size(), 2u);
  EXPECT_EQ(group, (std::vector<FPP_CELL*>{cell(cdr), cell(cgb2)}));
  PCC_CELL_CLUSTER_MAP map;
  EXPECT_TRUE(module->cluster_pair(cell(cdr), CDR_OUT, 0, cell(cgb2), CGB_CLK, 0, CLUSTER,
                                   PCC_CLUSTERING_CONNECTION(sym(k_cdr), CDR_OUT, 0, sym(k_cgb), CGB_CLK, 0, true), nullptr, &map));
  EXPECT_EQ(map.at(cell(cdr)), cell(cgb2)->parent());
  EXPECT_EQ(module->cluster_pair_log().size(), 2u);
}

// Clustering reads the source terms from an index kept between calls: a term, an atom cell or a
// netlist that changes between two calls is seen by the second, and a removed cell is skipped.
TEST_F(PccDesignTest, ClusterCellsSeesChangesBetweenCalls) {
  CDB_ATOM_NODE* cdr = atom("cdr", k_cdr);
  CDB_ATOM_NODE* cgb = atom("cgb", k_cgb);
  const PCC_CLUSTER_INFO info = rule(CLUSTER, k_cdr, CDR_OUT, k_cgb, CGB_CLK);
  EXPECT_TRUE(module->cluster_cells(info));
  EXPECT_EQ(cell(cgb)->parent(), nullptr);  // no term yet

  wire(cdr, CDR_OUT, cgb, CGB_CLK);  // a new output term
  EXPECT_TRUE(module->cluster_cells(info));
  FPP_CELL* first = cell(cgb)->parent();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cell(cdr)->parent(), first);

  CDB_ATOM_NODE* cdr2 = wys_create_atom(&netlist, "cdr2", k_cdr);
  CDB_ATOM_NODE* cgb2 = atom("cgb2", k_cgb);
  wire(cdr2, CDR_OUT, cgb2, CGB_CLK);
  EXPECT_TRUE(module->cluster_cells(info));
  EXPECT_EQ(cell(cgb2)->parent(), nullptr);  // cdr2 has no cell yet
  module->create_cell(sym(k_cdr), cdr2);     // a new atom cell, nothing else changed
  EXPECT_TRUE(module->cluster_cells(info));
  FPP_CELL* second = cell(cgb2)->parent();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);

  // A removed source cell is not clustered again; the other pairs still are.
  CDB_ATOM_NODE* cgb3 = atom("cgb3", k_cgb);
  wire(cdr2, CDR_OUT, cgb3, CGB_CLK);
  design()->remove_cell(cell(cdr));
  EXPECT_TRUE(module->cluster_cells(info));
  EXPECT_EQ(cell(cgb3)->parent(), second);
  EXPECT_EQ(first->children(), (std::vector<FPP_CELL*>{cell(cgb)}));

  // Another netlist (here one without atoms) is read instead of the first: a connection made in
  // the first after the switch, which changes no term list, is not clustered.
  CDB_ATOM_NODE* cgb4 = atom("cgb4", k_cgb);
  EXPECT_TRUE(module->cluster_cells(info));
  CDB_ATOM_NETLIST other;
  PFLOW_ENV::get()->set_netlist(&other);
  wire(cdr2, CDR_OUT, cgb4, CGB_CLK);
  EXPECT_TRUE(module->cluster_cells(info));
  EXPECT_EQ(cell(cgb4)->parent(), nullptr);
  PFLOW_ENV::get()->set_netlist(&netlist);
  EXPECT_TRUE(module->cluster_cells(info));
  EXPECT_EQ(cell(cgb4)->parent(), second);
}

// A module releases the index once its clustering is done; a later call builds it again and
// sees the terms as they are then.
TEST_F(PccDesignTest, ClusterCellsAfterTheIndexIsReleased) {
  CDB_ATOM_NODE* cdr = atom("cdr", k_cdr);
  CDB_ATOM_NODE* cgb = atom("cgb", k_cgb);
  CDB_ATOM_NODE* cgb2 = atom("cgb2", k_cgb);
  wire(cdr, CDR_OUT, cgb, CGB_CLK);
  const PCC_CLUSTER_INFO info = rule(CLUSTER, k_cdr, CDR_OUT, k_cgb, CGB_CLK);
  module->release_source_index();  // before any call: nothing to free
  EXPECT_TRUE(module->cluster_cells(info));
  FPP_CELL* cluster = cell(cgb)->parent();
  ASSERT_NE(cluster, nullptr);

  module->release_source_index();
  wire(cdr, CDR_OUT, cgb2, CGB_CLK);
  EXPECT_TRUE(module->cluster_cells(info));
  EXPECT_EQ(cell(cgb2)->parent(), cluster);
  EXPECT_EQ(cluster->children(), (std::vector<FPP_CELL*>{cell(cdr), cell(cgb), cell(cgb2)}));
}

// One type's source terms serve calls on each of its ports and indices: the second port's terms
// come from the index built by the first call, and only the asked index is clustered.
TEST_F(PccDesignTest, ClusterCellsServesEachPortOfAType) {
  constexpr DB_OUTPUT_PORT_TYPE CDR_OTHER = static_cast<DB_OUTPUT_PORT_TYPE>(4270);
  CDB_ATOM_NODE* cdr = atom("cdr", k_cdr);
  CDB_ATOM_NODE* cgb_out = atom("cgb_out", k_cgb);
  CDB_ATOM_NODE* cgb_other0 = atom("cgb_other0", k_cgb);
  CDB_ATOM_NODE* cgb_other1 = atom("cgb_other1", k_cgb);
  wire(cdr, CDR_OUT, cgb_out, CGB_CLK);
  cdr->add_oterm(CDR_OTHER, 0)->insert_fanout(cgb_other0->add_iterm(CGB_CLK));
  cdr->add_oterm(CDR_OTHER, 1)->insert_fanout(cgb_other1->add_iterm(CGB_CLK));

  EXPECT_TRUE(module->cluster_cells(rule(CLUSTER, k_cdr, CDR_OUT, k_cgb, CGB_CLK)));
  FPP_CELL* cluster = cell(cdr)->parent();
  ASSERT_NE(cluster, nullptr);
  EXPECT_EQ(cluster->children(), (std::vector<FPP_CELL*>{cell(cdr), cell(cgb_out)}));

  PCC_CLUSTER_INFO other(OUTER);
  other.add_connection(PCC_CLUSTERING_CONNECTION(sym(k_cdr), CDR_OTHER, 1, sym(k_cgb), CGB_CLK, PCC_ANY_INDEX, false));
  EXPECT_TRUE(module->cluster_cells(other));
  FPP_CELL* outer = cell(cgb_other1)->parent();
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->type(), OUTER);
  EXPECT_EQ(outer->children(), (std::vector<FPP_CELL*>{cluster, cell(cgb_other1)}));
  EXPECT_EQ(cell(cgb_other0)->parent(), nullptr);  // index 0 was not asked for
}

TEST_F(PccDesignTest, RestrictionModeBalances) {
  EXPECT_FALSE(module->is_restricted());
  module->init_restrict();
  module->init_restrict();
  module->remove_restrict();
  EXPECT_TRUE(module->is_restricted());
  module->remove_restrict();
  EXPECT_FALSE(module->is_restricted());
  EXPECT_EQ(expect_internal_error([&] { module->remove_restrict(); }).text(), "m_restrict_depth > 0");
}

// Copies keep connections among themselves, take outside sources as they are, and leave the
// originals' fan-out alone.
TEST_F(PccDesignTest, DuplicateAtoms) {
  CDB_ATOM_NODE* mux = atom("top|mux", k_mux);
  CDB_ATOM_NODE* cdr = atom("top|cdr", k_cdr);
  CDB_ATOM_NODE* cgb = atom("top|cgb", k_cgb);
  wire(mux, MUX_OUT, cdr, CDR_REF);
  wire(cdr, CDR_OUT, cgb, CGB_CLK);
  cdr->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(3361))->set_tie(CDB_ITERM_TIE_VCC);
  cgb->get_input_term_by_type(CGB_CLK)->set_inverted(true);
  std::vector<CDB_ATOM_NODE*> copies;
  ASSERT_TRUE(module->duplicate_atoms({cdr, cgb}, copies));
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0]->get_string_hpath(), "top|cdr_DUP");
  EXPECT_EQ(copies[0]->get_atom_type(), k_cdr);
  EXPECT_EQ(copies[0]->get_input_term_by_type(CDR_REF)->get_source(), mux->get_output_term_by_type(MUX_OUT));
  EXPECT_EQ(copies[0]->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(3361))->get_tie(), CDB_ITERM_TIE_VCC);
  const CDB_ATOM_ITERM* copy_clk = copies[1]->get_input_term_by_type(CGB_CLK);
  EXPECT_EQ(copy_clk->get_source(), copies[0]->get_output_term_by_type(CDR_OUT));
  EXPECT_TRUE(copy_clk->is_inverted());
  EXPECT_EQ(cdr->get_output_term_by_type(CDR_OUT)->raw_iterm_fanout().size(), 1u);
  EXPECT_EQ(cell(copies[0]), nullptr);  // cells come with the next design build
}

// A text for the user names a copy by the atom the user wrote, and says what the copy is: a
// dummy channel's atom by the channel it fills (its call's first copy is the record's instance).
TEST_F(PccDesignTest, CopiesAreNamedByTheirOriginals) {
  CDB_ATOM_NODE* ser = atom("top|ch0|ser", k_cdr);
  CDB_ATOM_NODE* cgb = atom("top|ch0|cgb", k_cgb);
  CDB_ATOM_NODE* aux = atom("top|aux", k_aux);
  std::vector<CDB_ATOM_NODE*> copies;
  ASSERT_TRUE(module->duplicate_atoms({ser, cgb}, copies));
  ASSERT_TRUE(module->duplicate_atoms({aux}, copies));
  ASSERT_EQ(copies.size(), 3u);
  pcc_record_dummy_channel({"top|ch0|ser_DUP", "top|pll|cgb"});
  EXPECT_EQ(pcc_user_atom_name("top|ch0|cgb_DUP"), "top|ch0|cgb (its copy in the dummy channel added to the channel of top|pll|cgb)");
  EXPECT_EQ(pcc_user_atom_name("top|ch0|ser_DUP"), "top|ch0|ser (its copy in the dummy channel added to the channel of top|pll|cgb)");
  EXPECT_EQ(pcc_user_atom_name("top|aux_DUP"), "top|aux (a copy of it that the placement module added)");
  EXPECT_EQ(pcc_user_atom_name("top|ch0|cgb"), "top|ch0|cgb");
  // The cells of the next design build carry the same names in the module's default user name.
  FPP_CELL* copy_cell = module->create_cell(sym(k_cgb), copies[1]);
  ASSERT_NE(copy_cell, nullptr);
  EXPECT_EQ(module->user_name(copy_cell, false), "top|ch0|cgb (its copy in the dummy channel added to the channel of top|pll|cgb)");
  // A new compilation forgets the copies: a name the user wrote ending in _DUP is the user's.
  pcc_clear_dummy_channels();
  EXPECT_EQ(pcc_user_atom_name("top|ch0|cgb_DUP"), "top|ch0|cgb_DUP");
}

// Atoms of the mergeable elements form groups by the checker; a cell gets its atom's group.
TEST_F(PccDesignTest, MergeGroups) {
  CDB_ATOM_NODE* aux1 = atom("aux1", k_aux);
  CDB_ATOM_NODE* aux2 = atom("aux2", k_aux);
  CDB_ATOM_NODE* uc = atom("uc", k_uc);
  CDB_ATOM_NODE* cdr = atom("cdr", k_cdr);
  struct SPLIT : PCC_MERGE_LEGALITY {
    bool can_merge(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const override { return b->get_string_hpath() != "aux2" && a != b; }
  };
  const DEV_ELEMENT_ENUM mergeable[] = {DEV_ELEMENT_HSSI_PMA_AUX, DEV_ELEMENT_HSSI_PMA_UC};
  PCC_MERGE_ATOM_GROUPS plain("HSSI", nullptr, std::begin(mergeable), std::end(mergeable));
  plain.add_atoms_from_design(&netlist);
  EXPECT_EQ(plain.groups(), (std::vector<std::vector<uint32_t>>{{aux1->get_id(), aux2->get_id()}, {uc->get_id()}}));
  EXPECT_EQ(plain.group_of(cdr->get_id()), -1);

  SPLIT split;
  PCC_MERGE_ATOM_GROUPS groups("HSSI", &split, std::begin(mergeable), std::end(mergeable));
  groups.add_atoms_from_design(&netlist);
  EXPECT_NE(groups.group_of(aux1->get_id()), groups.group_of(aux2->get_id()));

  const FPP_SYMBOL merge = FPP_SYMBOL::use("MERGE_GROUP");
  EXPECT_TRUE(plain.add_requirement(cell(aux2)));
  EXPECT_FALSE(plain.add_requirement(cell(cdr)));
  EXPECT_TRUE(cell(aux2)->has_requirement(merge, FPP_NULL));
  EXPECT_EQ(cell(aux2)->requirement(merge, FPP_NULL).group, plain.group_of(aux1->get_id()));
  EXPECT_FALSE(cell(cdr)->has_requirement(merge));
  FPP_CELL* copy = module->create_cell(sym(k_aux), "aux_copy");
  EXPECT_TRUE(plain.add_requirement(copy, uc, 2));
  EXPECT_EQ(copy->requirement(merge, FPP_NULL).group, plain.group_of(uc->get_id()));
  EXPECT_EQ(copy->requirement(merge, FPP_NULL).count, 2);
  plain.clear();
  EXPECT_FALSE(plain.add_requirement(cell(aux1)));
}

// The TERMOLAV legality groups equivalent atoms only (same type, parameters and input signals),
// with equal merge keys for the atoms it accepts: CGBs a and b on the same CDR output share a
// group; c on another CDR, d with another parameter value, e with an inverted clock and f with
// an open clock each start their own.
TEST_F(PccDesignTest, TermolavMergeLegalityGroupsEquivalentAtoms) {
  CDB_ATOM_NODE* cdr1 = atom("cdr1", k_cdr);
  CDB_ATOM_NODE* cdr2 = atom("cdr2", k_cdr);
  std::vector<CDB_ATOM_NODE*> cgbs;
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) cgbs.push_back(atom(name, k_cgb));
  for (int i : {0, 1, 3, 4}) wire(cdr1, CDR_OUT, cgbs[i], CGB_CLK);
  wire(cdr2, CDR_OUT, cgbs[2], CGB_CLK);
  cgbs[5]->add_iterm(CGB_CLK, 0);
  cga_current_interface()->set_enum_data(cgbs[3], static_cast<CGA_ENUM_DATA_ENUM>(4889), 2);
  cgbs[4]->get_input_term_by_type(CGB_CLK, 0)->set_inverted(true);

  const CUT_TERMOLAV_HSSI_MERGE_LEGALITY legality;
  EXPECT_TRUE(legality.can_merge(cgbs[0], cgbs[1]));
  EXPECT_EQ(legality.merge_key(cgbs[0]), legality.merge_key(cgbs[1]));
  EXPECT_EQ(legality.merge_key(cgbs[0]), legality.merge_key(cgbs[3]));  // parameters are not in the key
  for (int other : {2, 3, 4, 5}) EXPECT_FALSE(legality.can_merge(cgbs[0], cgbs[other])) << other;

  const DEV_ELEMENT_ENUM mergeable[] = {DEV_ELEMENT_HSSI_PMA_TX_CGB};
  PCC_MERGE_ATOM_GROUPS groups("HSSI", &legality, std::begin(mergeable), std::end(mergeable));
  groups.add_atoms_from_design(&netlist);
  std::vector<std::vector<uint32_t>> expected = {{cgbs[0]->get_id(), cgbs[1]->get_id()}};
  for (int i : {2, 3, 4, 5}) expected.push_back({cgbs[static_cast<std::size_t>(i)]->get_id()});
  EXPECT_EQ(groups.groups(), expected);
  EXPECT_EQ(groups.group_of(cdr1->get_id()), -1);
}

// The KOLVANEV legality ignores the clock-select parameters of its own TX CGB (565), not of the
// TERMOLAV one, and still compares every other parameter.
TEST_F(PccDesignTest, KolvanevMergeLegalityIgnoresItsCgbSelects) {
  CDB_ATOM_NODE* cdr = atom("cdr", k_cdr);
  std::vector<CDB_ATOM_NODE*> kv;
  for (const char* name : {"k0", "k1", "k2"}) kv.push_back(atom(name, CDB_ATOM_KOLVANEV_HSSI_PMA_TX_CGB_ENUM));
  for (CDB_ATOM_NODE* a : kv) wire(cdr, CDR_OUT, a, CGB_CLK);
  cga_current_interface()->set_enum_data(kv[1], static_cast<CGA_ENUM_DATA_ENUM>(5023), 3);
  cga_current_interface()->set_enum_data(kv[2], static_cast<CGA_ENUM_DATA_ENUM>(4889), 2);
  const CUT_KOLVANEV_HSSI_MERGE_LEGALITY kv_rules;
  EXPECT_TRUE(kv_rules.can_merge(kv[0], kv[1]));
  EXPECT_FALSE(kv_rules.can_merge(kv[0], kv[2]));
  EXPECT_FALSE(CUT_TERMOLAV_HSSI_MERGE_LEGALITY().can_merge(kv[0], kv[1]));
}

// FXMM interfaces under the TERMOLAV legality: the address and select inputs (3354, 3360) do not
// count between interfaces that one controller's write data (3362) reach; other write data, none
// at all, or another clock (3351) keep them apart.
TEST_F(PccDesignTest, TermolavLegalityExcusesTheAddressLogicOfOneController) {
  constexpr CDB_ATOM_TYPE k_fxmm = static_cast<CDB_ATOM_TYPE>(119);
  constexpr CDB_ATOM_TYPE k_lcell = static_cast<CDB_ATOM_TYPE>(52);
  constexpr DB_OUTPUT_PORT_TYPE LCELL_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(12);
  struct CASE {
    const char* name;
    int write_data_a, write_data_b;  // source number, -1: none
    int address_a, address_b;
    int clock_a, clock_b;
    bool merges;
  };
  const std::vector<CASE> cases = {
      {"one controller, own address logic", 0, 0, 1, 2, -1, -1, true},
      {"two controllers", 0, 3, 1, 2, -1, -1, false},
      {"no write data, own address logic", -1, -1, 1, 2, -1, -1, false},
      {"no write data, one address logic", -1, -1, 1, 1, -1, -1, true},
      {"one controller, two clocks", 0, 0, 1, 2, 4, 5, false},
  };
  const CUT_TERMOLAV_HSSI_MERGE_LEGALITY legality;
  const CUT_KOLVANEV_HSSI_MERGE_LEGALITY kv_legality;
  int n = 0;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CDB_ATOM_NODE*> sources;
    for (int i = 0; i < 6; ++i) sources.push_back(wys_create_atom(&netlist, "src" + std::to_string(n++), k_lcell));
    CDB_ATOM_NODE* a = atom("fxa" + std::to_string(n), k_fxmm);
    CDB_ATOM_NODE* b = atom("fxb" + std::to_string(n), k_fxmm);
    for (const auto& [fx, write_data, address, clock] : {std::tuple(a, c.write_data_a, c.address_a, c.clock_a), std::tuple(b, c.write_data_b, c.address_b, c.clock_b)}) {
      if (write_data >= 0) {
        for (uint16_t j = 0; j < 16; ++j) wire(sources[static_cast<std::size_t>(write_data)], LCELL_OUT, fx, DB_IPORT_FXMMWRITEDATA, j);
      }
      wire(sources[static_cast<std::size_t>(address)], LCELL_OUT, fx, DB_IPORT_FXMMADDRESS);
      wire(sources[static_cast<std::size_t>(address)], LCELL_OUT, fx, DB_IPORT_FXMM_BUS_3);
      if (clock >= 0) wire(sources[static_cast<std::size_t>(clock)], LCELL_OUT, fx, DB_IPORT_FXMM_BUS_1);
    }
    EXPECT_EQ(legality.can_merge(a, b), c.merges);
    EXPECT_EQ(legality.can_merge(b, a), c.merges);
    EXPECT_EQ(kv_legality.can_merge(a, b), c.merges);
    if (c.merges) {
      EXPECT_EQ(legality.merge_key(a), legality.merge_key(b));
    }
  }
}

// Two FXMM interfaces of one controller placed together merge into the first: with the FXMM flag
// the inputs are united, the kept atom keeping its own address and select drivers and the other's
// being cut; without it the differing drivers make the utility refuse the merge.
TEST_F(PccDesignTest, FxmmMergeKeepsTheKeptInterfacesAddressLogic) {
  constexpr CDB_ATOM_TYPE k_fxmm = static_cast<CDB_ATOM_TYPE>(119);
  constexpr CDB_ATOM_TYPE k_lcell = static_cast<CDB_ATOM_TYPE>(52);
  constexpr DB_OUTPUT_PORT_TYPE LCELL_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(12);
  constexpr DB_OUTPUT_PORT_TYPE FXMM_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(4620);
  constexpr DB_INPUT_PORT_TYPE RECONFIG_IN = static_cast<DB_INPUT_PORT_TYPE>(3361);
  for (const bool fxmm_flag : {false, true}) {
    SCOPED_TRACE(fxmm_flag ? "FXMM merge" : "plain merge");
    const std::string run = fxmm_flag ? "f|" : "p|";
    CDB_ATOM_NODE* wdata = wys_create_atom(&netlist, run + "wdata", k_lcell);
    CDB_ATOM_NODE* addr0 = wys_create_atom(&netlist, run + "addr0", k_lcell);
    CDB_ATOM_NODE* addr1 = wys_create_atom(&netlist, run + "addr1", k_lcell);
    CDB_ATOM_NODE* tx = wys_create_atom(&netlist, run + "tx", k_cdr);
    CDB_ATOM_NODE* rx = wys_create_atom(&netlist, run + "rx", k_cdr);
    CDB_ATOM_NODE* a = atom(run + "fxa", k_fxmm);
    CDB_ATOM_NODE* b = atom(run + "fxb", k_fxmm);
    for (const auto& [fx, addr, target] : {std::tuple(a, addr0, tx), std::tuple(b, addr1, rx)}) {
      wire(wdata, LCELL_OUT, fx, DB_IPORT_FXMMWRITEDATA);
      wire(addr, LCELL_OUT, fx, DB_IPORT_FXMMADDRESS);
      wire(addr, LCELL_OUT, fx, DB_IPORT_FXMM_BUS_3);
      wire(fx, FXMM_OUT, target, RECONFIG_IN);
    }
    FPP_LOCATION* location = module->get_fpp_device()->create_location(sym(k_fxmm), run + "FX");
    design()->place(cell(a), location);
    design()->place(cell(b), location);
    const std::vector<FPP_LOCATION*> locations = {location};
    const CUT_TERMOLAV_HSSI_MERGE_LEGALITY legality;
    const bool merged = module->merge_atoms_with_custom_checker(sym(k_fxmm), &legality, nullptr, &locations, fxmm_flag);
    EXPECT_EQ(merged, fxmm_flag);
    if (!fxmm_flag) {
      EXPECT_NE(netlist.find_atom(run + "fxb"), nullptr);
      EXPECT_EQ(b->get_input_term_by_type(DB_IPORT_FXMMADDRESS)->get_source(), addr1->get_output_term_by_type(LCELL_OUT));
      continue;
    }
    EXPECT_EQ(netlist.find_atom(run + "fxb"), nullptr);
    for (const DB_INPUT_PORT_TYPE port : {DB_IPORT_FXMMADDRESS, DB_IPORT_FXMM_BUS_3}) {
      EXPECT_EQ(a->get_input_term_by_type(port)->get_source(), addr0->get_output_term_by_type(LCELL_OUT)) << port;
    }
    EXPECT_EQ(a->get_input_term_by_type(DB_IPORT_FXMMWRITEDATA)->get_source(), wdata->get_output_term_by_type(LCELL_OUT));
    EXPECT_TRUE(addr1->get_output_term_by_type(LCELL_OUT)->raw_iterm_fanout().empty());
    EXPECT_EQ(wdata->get_output_term_by_type(LCELL_OUT)->raw_iterm_fanout().size(), 1u);
    for (const CDB_ATOM_NODE* target : {tx, rx}) {
      EXPECT_EQ(target->get_input_term_by_type(RECONFIG_IN)->get_source(), a->get_output_term_by_type(FXMM_OUT)) << target->get_string_hpath();
    }
  }
}

TEST_F(PccDesignTest, ClusterInfoCsv) {
  PCC_CLUSTER_INFO cluster(CLUSTER, "first");
  cluster.add_connection(PCC_CLUSTERING_CONNECTION(sym(k_mux), MUX_OUT, sym(k_cdr), CDR_REF, false));
  PCC_CLUSTER_INFO link(FPP_NULL, "DUPLEX_CONN_LINK");
  link.add_connection(PCC_CLUSTERING_CONNECTION(sym(k_cdr), CDR_OUT, 0, sym(k_cgb), CGB_CLK, 2, true));
  EXPECT_EQ(PCC_CLUSTER_INFO::to_csv({cluster, link}),
            "cluster_type,name,src_type,oport,oindex,dst_type,iport,iindex,required\n"
            "TEST_CLUSTER,first,HSSI_PMA_CDR_REFCLK_SELECT_MUX,5102,*,CDR_PLL,3156,*,0\n"
            "LINK,DUPLEX_CONN_LINK,CDR_PLL,6890,0,HSSI_PMA_TX_CGB,6801,2,1\n");
  // A database directory that cannot be made: the failure is posted as a warning.
  gen_set_db_dir_path("/dev/null/db");
  EXPECT_FALSE(PCC_CLUSTER_INFO::dump_csv({cluster}, "x.csv"));
  gen_reset_dir_paths();
  ASSERT_FALSE(msg_log().empty());
  EXPECT_EQ(msg_log().back().text, "Cannot write the debug file /dev/null/db/x.csv: Not a directory");
}
