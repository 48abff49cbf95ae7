// The netlist preprocessor's own steps: PMA_AUX and PMA_UC insertion and the names of inserted
// atoms, the test atoms' ground sweep, the master switch and the broken invariants.
#include "periph/hssi/hssi_preprocess_netlist.h"

#include <gtest/gtest.h>

#include "host/base/cfg.h"
#include "host/msg/msg.h"
#include "periph/hssi/hssi_fxmm_util.h"
#include "tests/hssi/hssi_netlist_ops_fixture.h"

class HssiPreprocessNetlistTest : public NETLIST_OPS_TEST {
 protected:
  void SetUp() override {
    NETLIST_OPS_TEST::SetUp();
    PFLOW_ENV::get()->set_base_family(DEV_FAMILY_RW);
    PFLOW_ENV::get()->set_user_family(DEV_FAMILY_RW);
  }
  void TearDown() override {
    HSSI_FXMM_UTIL::delete_instance();
    PFLOW_ENV::get()->reset();
    NETLIST_OPS_TEST::TearDown();
  }
  bool run() {
    HSSI_PREPROCESS_NETLIST op(&dev->m.data, dev->info.get(), nl(), amu(), nullptr);
    return op.work();
  }
  CDB_ATOM_NODE* te_test(const std::string& name, const std::string& ip_type) {
    CDB_ATOM_NODE* a = atom(name, 300);
    cga_current_interface()->set_string_data(a, CGA_STRING_TE_TEST_ATOM_IP_TYPE, ip_type);
    return a;
  }
  std::vector<std::string> created() const {
    std::vector<std::string> names;
    for (const std::string& line : amu()->journal()) {
      if (line.rfind("create_atom ", 0) == 0) names.push_back(line.substr(12));
    }
    return names;
  }

  std::unique_ptr<NETLIST_OPS_DEVICE> dev = std::make_unique<NETLIST_OPS_DEVICE>(8, 8);
};

// Outside IP partitions, every PMA aux and micro-controller block the design leaves unused gets an
// atom named by its index; test atoms of IP type "HSSI_AUX_BOT" reserve an aux and a UC block,
// "HSSI_AUX_TOP" an aux block only, any other IP type (also in another case) nothing.
TEST_F(HssiPreprocessNetlistTest, InsertsTheUnusedAuxiliaryBlocks) {
  cfg_set_value("hssi_rw_create_pma_aux_in_ip_partition", "off");
  atom("aux_a", 150);
  atom("aux_b", 150);
  te_test("te_bot", "HSSI_AUX_BOT");
  te_test("te_top", "HSSI_AUX_TOP");
  te_test("te_lower", "hssi_aux_top");
  EXPECT_TRUE(run());
  // 8 aux blocks less 2 atoms and 2 reserved; 8 UC blocks less 1 reserved.
  EXPECT_EQ(created(), (std::vector<std::string>{
                           "hssi_pma_aux VELMAR_RESERVED_FITTER_INSERTED_PMA_AUX0", "hssi_pma_aux VELMAR_RESERVED_FITTER_INSERTED_PMA_AUX1",
                           "hssi_pma_aux VELMAR_RESERVED_FITTER_INSERTED_PMA_AUX2", "hssi_pma_aux VELMAR_RESERVED_FITTER_INSERTED_PMA_AUX3",
                           "hssi_pma_uc VELMAR_RESERVED_FITTER_INSERTED_PMA_UC0",
                           "hssi_pma_uc VELMAR_RESERVED_FITTER_INSERTED_PMA_UC1", "hssi_pma_uc VELMAR_RESERVED_FITTER_INSERTED_PMA_UC2",
                           "hssi_pma_uc VELMAR_RESERVED_FITTER_INSERTED_PMA_UC3", "hssi_pma_uc VELMAR_RESERVED_FITTER_INSERTED_PMA_UC4",
                           "hssi_pma_uc VELMAR_RESERVED_FITTER_INSERTED_PMA_UC5", "hssi_pma_uc VELMAR_RESERVED_FITTER_INSERTED_PMA_UC6"}));
  const CDB_ATOM_NODE* aux = nl()->find_atom("VELMAR_RESERVED_FITTER_INSERTED_PMA_AUX3");
  ASSERT_NE(aux, nullptr);
  EXPECT_NE(aux->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(9430)), nullptr);
  EXPECT_EQ(enum_param(aux, 7571), 0);  // no current device
}

// In IP partitions the inserted atoms go beside a template: an existing PMA aux atom (all under one
// name, which the utility makes unique) or, failing that, the first transceiver atom; without any
// nothing is inserted.
TEST_F(HssiPreprocessNetlistTest, InsertedAtomsFollowTheirTemplateInIpPartitions) {
  atom("ip|aux", 150);
  EXPECT_TRUE(run());
  // 7 aux atoms beside the existing one, 8 UC atoms beside the first transceiver atom (the same).
  const std::vector<std::string> names = created();
  ASSERT_EQ(names.size(), 15u);
  EXPECT_EQ(names[0], "hssi_pma_aux ip|FITTER_INSERTED_PMA_AUX");
  EXPECT_EQ(names[6], "hssi_pma_aux ip|FITTER_INSERTED_PMA_AUX~6");
  EXPECT_EQ(names[7], "hssi_pma_uc ip|FITTER_INSERTED_PMA_UC");
  EXPECT_EQ(names[14], "hssi_pma_uc ip|FITTER_INSERTED_PMA_UC~7");
  // No transceiver atom, no FXMM-related atom: nothing is inserted.
  reset_netlist();
  atom("core|ff", 51);
  EXPECT_TRUE(run());
  EXPECT_TRUE(created().empty());
}

// In IP partitions without a transceiver atom: an FXMM-related I/O atom serves as the template; an
// input buffer whose reference-voltage type is 4 or 5 allows atoms under reserved names; one of
// another type allows nothing.
TEST_F(HssiPreprocessNetlistTest, InsertedAtomsWithoutATransceiverTemplate) {
  const struct {
    const char* what;
    int type;
    int vref;  // of an input buffer (-1: not set)
    const char* first;
  } cases[] = {
      {"FXMM-related atom", 189, -1, "hssi_pma_aux io|FITTER_INSERTED_PMA_AUX"},
      {"input buffer of type 5", 201, 5, "hssi_pma_aux VELMAR_RESERVED_FITTER_INSERTED_PMA_AUX0"},
      {"input buffer of type 4", 201, 4, "hssi_pma_aux VELMAR_RESERVED_FITTER_INSERTED_PMA_AUX0"},
      {"input buffer of type 3", 201, 3, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    reset_netlist();
    HSSI_FXMM_UTIL::delete_instance();
    CDB_ATOM_NODE* a = k.type == 201 ? atom("io|ibuf", 201)
                                     : nl()->create_atom("io|x", static_cast<CDB_ATOM_TYPE>(k.type), static_cast<CDB_ATOM_BASIC_TYPE>(k.type),
                                                         DEV_ELEMENT_INVALID);
    if (k.vref >= 0) cga_current_interface()->set_enum_data(a, static_cast<CGA_ENUM_DATA_ENUM>(40), k.vref);
    EXPECT_TRUE(run());
    const std::vector<std::string> names = created();
    if (k.first == nullptr) {
      EXPECT_TRUE(names.empty());
      continue;
    }
    ASSERT_EQ(names.size(), 16u);  // all 8 aux and 8 UC blocks are unused
    EXPECT_EQ(names[0], k.first);
  }
}

TEST_F(HssiPreprocessNetlistTest, DeviceWithoutAuxiliaryBlocks) {
  dev = std::make_unique<NETLIST_OPS_DEVICE>(0, 0);
  cfg_set_value("hssi_rw_create_pma_aux_in_ip_partition", "off");
  EXPECT_TRUE(run());
  EXPECT_TRUE(amu()->journal().empty());
}

TEST_F(HssiPreprocessNetlistTest, SweepsGroundedTestAtomInputs) {
  // The options it sets are read once per process.
  in_own_process([&] {
    CDB_ATOM_NODE* te = te_test("te", "HSSI_AUX_TOP");
    for (int bit = 0; bit < 3; ++bit) te->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(2117), static_cast<uint16_t>(bit))->set_tie(CDB_ITERM_TIE_GND);
    te->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(2117), 3)->set_tie(CDB_ITERM_TIE_VCC);
    cfg_set_value("hssi_rw_enable_insert_pma_aux_op", "off");
    cfg_set_value("hssi_rw_enable_insert_pma_uc_op", "off");
    EXPECT_TRUE(run());
    for (int bit = 0; bit < 3; ++bit) EXPECT_FALSE(te->get_iterms()[bit]->is_connected()) << bit;
    EXPECT_TRUE(te->get_iterms()[3]->is_vcc());
  });
}

// Switched off, the preprocessor changes nothing and does not fail the RW step.
TEST_F(HssiPreprocessNetlistTest, MasterOptionOffChangesNothing) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("hssi_rw_fpp_module_enable_netlist_preprocessor", "off");
    cfg_set_value("hssi_rw_create_pma_aux_in_ip_partition", "off");
    CDB_ATOM_NODE* te = te_test("te", "HSSI_AUX_BOT");
    te->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(2117))->set_tie(CDB_ITERM_TIE_GND);
    EXPECT_TRUE(run());
    EXPECT_TRUE(amu()->journal().empty());
    EXPECT_TRUE(te->get_iterms()[0]->is_gnd());
  });
}

// A test atom without its IP type is the user's netlist: each such atom is named and the run
// fails; the test atoms with one are counted as before and the other steps still run.
TEST_F(HssiPreprocessNetlistTest, TestAtomWithoutIpTypeIsNamed) {
  cfg_set_value("hssi_rw_create_pma_aux_in_ip_partition", "off");
  te_test("te_ok", "HSSI_AUX_BOT");
  CDB_ATOM_NODE* bare = atom("ip|te_bare", 300);
  bare->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(2117))->set_tie(CDB_ITERM_TIE_GND);
  atom("te_bare2", 300);
  msg_log_clear();
  EXPECT_FALSE(run());
  std::vector<std::string> posted;
  for (const MSG_RECORD& m : msg_log()) posted.push_back(m.id_name + ": " + m.text);
  const std::string why = ": this test atom has no IP type, so the Fitter cannot tell which transceiver blocks it reserves";
  EXPECT_EQ(posted, (std::vector<std::string>{"EHSSI_TE_TEST_ATOM_WITHOUT_IP_TYPE: Can't place ip|te_bare" + why,
                                              "EHSSI_TE_TEST_ATOM_WITHOUT_IP_TYPE: Can't place te_bare2" + why}));
  // 8 aux blocks less the one that te_ok reserves; the bare atoms reserve nothing.
  EXPECT_EQ(created().size(), 7u + 7u);
  EXPECT_FALSE(bare->get_iterms()[0]->is_connected());
}

TEST_F(HssiPreprocessNetlistTest, BrokenInvariantsAreInternalErrors) {
  cfg_set_value("hssi_rw_create_pma_aux_in_ip_partition", "off");
  nl()->remove_name_service();
  EXPECT_EQ(expect_internal_error([&] { run(); }).text(), "ns != 0");
}
