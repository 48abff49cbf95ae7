// Reconfiguration-group assignments and FXMM interface merging: the records read from the
// interfaces and their pins, and the merge of each group, on design files.
#include "periph/hssi/hssi_preprocess_netlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/netlist/cdb.h"
#include "tests/hssi/hssi_rw_design_fixture.h"

class HssiReconfigGroupTest : public HssiRwDesignTest {
 protected:
  void make_op() {
    op = std::make_unique<HSSI_PREPROCESS_NETLIST>(hssi_get_device_data(), info.get(), design.netlist.get(), amu.get(), design.bpm.get());
  }

  // The receive and transmit paths from an interface to its pins, as the preprocessor's walk uses them.
  const HSSI_FXMM_PATH rx_rows = hssi_fxmm_receive_path(DEV_FAMILY_RW);
  const HSSI_FXMM_PATH tx_rows = hssi_fxmm_transmit_path(DEV_FAMILY_RW);

  // Reads every interface's groups, as the preprocessor's walk does, then merges; posts the
  // collected messages. The two answers.
  std::pair<bool, bool> run() {
    CUT_MSGR msgr;
    bool read_ok = true;
    std::vector<CDB_ATOM_NODE*> interfaces;
    for (CDB_ATOM_NODE* atom : design.netlist->nodes(CDB_TRAVERSE)) {
      if (atom->is_hssi_fxmm_if()) interfaces.push_back(atom);
    }
    for (CDB_ATOM_NODE* atom : interfaces) {
      read_ok &= op->read_reconfig_group_assignments(&msgr, atom, rx_rows.data(), 3, tx_rows.data(), 3);
    }
    const bool merge_ok = op->merge_fxmm_interfaces(&msgr);
    msgr.post();
    return {read_ok, merge_ok};
  }

  std::unique_ptr<HSSI_PREPROCESS_NETLIST> op;
};

// The first group is invalid (two receive-only interfaces); the second still merges, and only the
// first is reported as a failure.
TEST_F(HssiReconfigGroupTest, InvalidGroupDoesNotStopTheNextOne) {
  read_file("tests/hssi/designs/rw_reconfig_groups.hssi");
  make_op();
  CDB_ATOM_NODE* tx_fxmm = atom("ch2|tx_fxmm");
  const auto [read_ok, merge_ok] = run();
  EXPECT_TRUE(read_ok);
  EXPECT_FALSE(merge_ok);
  EXPECT_EQ(posted(), (std::vector<std::string>{
                          "EHSSI_HSSI_XCVR_RECONFIG_GROUP_ZSF_FOR_TWO_RX_MSG: Invalid XCVR_RECONFIG_GROUP .zsf setting \"bad\" for merging "
                          "Ferrox Memory-Mapped interface of two RX-only channels \"ch0|rx_fxmm\" and \"ch1|rx_fxmm\".",
                          "IHSSI_HSSI_XCVR_RECONFIG_GROUP_MERGED_MSG: Merged HSSI Ferrox Memory-Mapped interface instances "
                          "\"ch2|tx_fxmm\" and \"ch2|rx_fxmm\" into single Ferrox Memory-Mapped Interface."}));
  // The receive interface is gone; the transmit one reconfigures both buffers of channel 2.
  EXPECT_EQ(atom("ch2|rx_fxmm"), nullptr);
  ASSERT_EQ(atom("ch2|tx_fxmm"), tx_fxmm);
  std::vector<std::string> reached;
  for (CDB_ATOM_ITERM* t : tx_fxmm->get_output_term_by_type(DB_OPORT_FXMM_OUT)->iterm_fanout()) reached.push_back(t->get_string_hpath());
  EXPECT_EQ(reached, (std::vector<std::string>{"ch2|tx_buf:3361/0", "ch2|rx_buf:3361/0"}));
  // Both receive-only interfaces of the bad group stay.
  EXPECT_NE(atom("ch0|rx_fxmm"), nullptr);
  EXPECT_NE(atom("ch1|rx_fxmm"), nullptr);
}

// The reading rules and the lone and crowded groups, each on a small design of channels with FXMM
// interfaces: the records made, the messages and both answers.
TEST_F(HssiReconfigGroupTest, GroupRecordsAndReports) {
  struct CASE {
    const char* what;
    const char* body;
    std::vector<std::string> records;  // "group: interface / member @ location"
    std::vector<std::string> messages;
    bool read_ok;
    bool merge_ok;
  };
  const std::string conflict_error =
      "EHSSI_HSSI_XCVR_RECONFIG_GROUP_CONFLICTING_ZSF_MSG: User specified different group names for the same Transceiver Ferrox "
      "Memory-Mapped interface \"ch0|rx_fxmm\".";
  const CASE cases[] = {
      {"the interface and its pin name different groups",
       "fxmm ch0|rx_fxmm ch0|rx_buf\nassign ch0|rx_fxmm XCVR_RECONFIG_GROUP g1\nassign ch0|rx_pad XCVR_RECONFIG_GROUP g2\n",
       {"g1: ch0|rx_fxmm / ch0|rx_fxmm @ "},
       {conflict_error,
        "  IHSSI_HSSI_XCVR_RECONFIG_GROUP_ZSF_FXMM_IF: Assignment \"ch0|rx_fxmm\" is set to Transceiver Ferrox Memory-Mapped interface "
        "group \"g1\".",
        "  IHSSI_HSSI_XCVR_RECONFIG_GROUP_ZSF_PIN: Assignment \"g2\" is set to Transceiver I/O Pin \"ch0|rx_pad\".",
        "WHSSI_HSSI_XCVR_RECONFIG_GROUP_ONE_ZSF_MSG: Only one XCVR_RECONFIG_GROUP \"g1\" .zsf setting for interface instance "
        "\"ch0|rx_fxmm\". Check .zsf setting's validness."},
       false, true},
      {"only the pin names the group, with its location",
       "fxmm ch0|rx_fxmm ch0|rx_buf\nassign ch0|rx_pad XCVR_RECONFIG_GROUP g\nassign ch0|rx_pad LOCATION PIN_S0_CH0_RXP\n",
       {"g: ch0|rx_fxmm / ch0|rx_pad @ S0_CH0_RXP"},
       {"WHSSI_HSSI_XCVR_RECONFIG_GROUP_ONE_ZSF_MSG: Only one XCVR_RECONFIG_GROUP \"g\" .zsf setting for interface instance "
        "\"ch0|rx_pad\". Check .zsf setting's validness."},
       true, true},
      {"three interfaces in one group",
       "foreach i {0 1 2} { fxmm ch$i|tx_fxmm ch$i|tx_buf; assign ch$i|tx_fxmm XCVR_RECONFIG_GROUP g }\n",
       {"g: ch0|tx_fxmm / ch0|tx_fxmm @ ", "g: ch1|tx_fxmm / ch1|tx_fxmm @ ", "g: ch2|tx_fxmm / ch2|tx_fxmm @ "},
       {"EHSSI_HSSI_XCVR_RECONFIG_GROUP_ZSF_INVALID_MSG: Ferrox Memory-Mapped interface for XCVR_RECONFIG_GROUP .zsf setting \"g\" "
        "to instance \"ch0|tx_fxmm\" is invalid.",
        "EHSSI_HSSI_XCVR_RECONFIG_GROUP_ZSF_INVALID_MSG: Ferrox Memory-Mapped interface for XCVR_RECONFIG_GROUP .zsf setting \"g\" "
        "to instance \"ch1|tx_fxmm\" is invalid.",
        "EHSSI_HSSI_XCVR_RECONFIG_GROUP_ZSF_INVALID_MSG: Ferrox Memory-Mapped interface for XCVR_RECONFIG_GROUP .zsf setting \"g\" "
        "to instance \"ch2|tx_fxmm\" is invalid."},
       true, false},
      {"a transmit and a receive interface whose pins name the group and have locations",
       "fxmm ch0|tx_fxmm ch0|tx_buf\nfxmm ch0|rx_fxmm ch0|rx_buf\n"
       "foreach p {tx_pad rx_pad} { assign ch0|$p XCVR_RECONFIG_GROUP g }\n"
       "assign ch0|tx_pad LOCATION PIN_S0_CH1_TXP\nassign ch0|rx_pad LOCATION PIN_S0_CH0_RXP\n",
       {"g: ch0|tx_fxmm / ch0|tx_pad @ S0_CH1_TXP", "g: ch0|rx_fxmm / ch0|rx_pad @ S0_CH0_RXP"},
       {"IHSSI_HSSI_XCVR_RECONFIG_GROUP_AND_LOC_ZSF: You specified location assignments for transceiver Ferrox Memory-Mapped "
        "interface group\"g\". If the Fitter reports placement errors for the merged transceiver Ferrox Memory-Mapped interface, "
        "check whether the two locations map to the same physical transceiver channel.",
        "  IHSSI_HSSI_XCVR_RECONFIG_GROUP_AND_LOC_ZSF_FOR_FXMM1: Transceiver Ferrox Memory-Mapped interface group \"g\" specified "
        "for the first transceiver Ferrox Memory-Mapped interface \"ch0|tx_pad\".",
        "  IHSSI_HSSI_XCVR_RECONFIG_GROUP_AND_LOC_ZSF_FOR_FXMM2: Transceiver Ferrox Memory-Mapped interface group \"g\" specified "
        "for the second transceiver Ferrox Memory-Mapped interface \"ch0|rx_pad\".",
        "IHSSI_HSSI_XCVR_RECONFIG_GROUP_MERGED_MSG: Merged HSSI Ferrox Memory-Mapped interface instances \"ch0|tx_fxmm\" and "
        "\"ch0|rx_fxmm\" into single Ferrox Memory-Mapped Interface."},
       true, true},
      {"the same pair with a location on only one pin: no location report",
       "fxmm ch0|tx_fxmm ch0|tx_buf\nfxmm ch0|rx_fxmm ch0|rx_buf\n"
       "foreach p {tx_pad rx_pad} { assign ch0|$p XCVR_RECONFIG_GROUP g }\nassign ch0|tx_pad LOCATION PIN_S0_CH1_TXP\n",
       {"g: ch0|tx_fxmm / ch0|tx_pad @ S0_CH1_TXP", "g: ch0|rx_fxmm / ch0|rx_pad @ "},
       {"IHSSI_HSSI_XCVR_RECONFIG_GROUP_MERGED_MSG: Merged HSSI Ferrox Memory-Mapped interface instances \"ch0|tx_fxmm\" and "
        "\"ch0|rx_fxmm\" into single Ferrox Memory-Mapped Interface."},
       true, true},
      {"an interface of a combined kind",
       "fxmm ch0|fxmm ch0|rx_buf ch0|tx_buf\nassign ch0|fxmm XCVR_RECONFIG_GROUP g\n", {}, {}, true, true},
      {"two transmit-only interfaces",
       "foreach i {0 1} { fxmm ch$i|tx_fxmm ch$i|tx_buf; assign ch$i|tx_fxmm XCVR_RECONFIG_GROUP g }\n",
       {"g: ch0|tx_fxmm / ch0|tx_fxmm @ ", "g: ch1|tx_fxmm / ch1|tx_fxmm @ "},
       {"EHSSI_HSSI_XCVR_RECONFIG_GROUP_ZSF_FOR_TWO_TX_MSG: Invalid XCVR_RECONFIG_GROUP .zsf setting \"g\" for Ferrox Memory-Mapped "
        "interface merging of two transceiver (TX)-only channels \"ch0|tx_fxmm\" and \"ch1|tx_fxmm\"."},
       true, false},
  };
  for (const CASE& k : cases) {
    SCOPED_TRACE(k.what);
    msg_log_clear();
    read_text(std::string("design t -part RW-S1\nrw_refclk ref0\nrw_txpll pll0 ref0\nforeach i {0 1 2} { rw_duplex ch$i ref0 pll0 }\n") + k.body);
    make_op();
    CUT_MSGR msgr;
    bool read_ok = true;
    for (CDB_ATOM_NODE* a : design.netlist->nodes(CDB_TRAVERSE)) {
      if (a->is_hssi_fxmm_if()) read_ok &= op->read_reconfig_group_assignments(&msgr, a, rx_rows.data(), 3, tx_rows.data(), 3);
    }
    std::vector<std::string> records;
    for (const HSSI_RECONFIG_GROUP_RECORD& r : op->get_reconfig_group_records()) {
      records.push_back(r.group_name + ": " + r.fxmm_if_atom->get_string_hpath() + " / " + r.member_atom->get_string_hpath() + " @ " +
                        (r.location_gid != -1 ? DMGR_UTILITY::get_current_device()->get_die_info()->get_name(r.location_gid) : ""));
    }
    EXPECT_EQ(records, k.records);
    const bool merge_ok = op->merge_fxmm_interfaces(&msgr);
    msgr.post();
    EXPECT_EQ(posted(), k.messages);
    EXPECT_EQ(read_ok, k.read_ok);
    EXPECT_EQ(merge_ok, k.merge_ok);
  }
}

// The preprocessor reads an interface's groups only inside a partition of the host's boundary-port
// manager that is not of kind 3: without a manager, outside every partition and in kind-3
// partitions nothing is read, reported or merged.
TEST_F(HssiReconfigGroupTest, GroupsAreReadOnlyInsidePartitionsOfTheBoundaryPortManager) {
  // The options it sets are read once per process.
  in_own_process([&] {
    cfg_set_value("hssi_rw_enable_insert_pma_aux_op", "off");
    cfg_set_value("hssi_rw_enable_insert_pma_uc_op", "off");
    struct CASE {
      const char* what;
      bool manager;
      int kind;  // of the partitions of ch0 to ch2; -1 for none
      bool merged;
    };
    const CASE cases[] = {
        {"no boundary-port manager", false, -1, false},
        {"a manager without partitions", true, -1, false},
        {"partitions of kind 3", true, 3, false},
        {"partitions of kind 0", true, 0, true},
    };
    for (const CASE& k : cases) {
      SCOPED_TRACE(k.what);
      msg_log_clear();
      HSSI_FXMM_UTIL::delete_instance();
      read_file("tests/hssi/designs/rw_reconfig_groups.hssi");
      if (k.kind >= 0) {
        for (const char* ch : {"ch0", "ch1", "ch2"}) design.bpm->add_partition(ch, k.kind);
      }
      PFLOW_ENV::get()->set_bpm(k.manager ? design.bpm.get() : nullptr);
      make_op();
      const bool ok = op->work();
      std::size_t interfaces = 0;
      for (CDB_ATOM_NODE* a : design.netlist->nodes(CDB_TRAVERSE)) interfaces += a->is_hssi_fxmm_if() ? 1 : 0;
      if (k.merged) {
        // The bad group fails the run; the good one merged into ch2|tx_fxmm.
        EXPECT_FALSE(ok);
        EXPECT_EQ(msg_log().size(), 2u);
        EXPECT_EQ(op->get_reconfig_groups().size(), 2u);
        EXPECT_EQ(interfaces, 3u);
        EXPECT_EQ(atom("ch2|rx_fxmm"), nullptr);
      } else {
        EXPECT_TRUE(ok);
        EXPECT_TRUE(msg_log().empty());
        EXPECT_TRUE(op->get_reconfig_group_records().empty());
        EXPECT_EQ(interfaces, 4u);
        EXPECT_TRUE(amu->journal().empty());
      }
      // The manager, when there is one, is opened around the walk and closed again.
      if (k.manager) {
        EXPECT_FALSE(design.bpm->is_open());
        EXPECT_EQ(design.bpm->journal(), (std::vector<std::string>{"open", "close"}));
      }
    }
  });
}

// An interface that two groups name (through its RX buffer and through its pin) is merged away in
// the first group; the second group works on the interface that absorbed it and never on the
// deleted atom.
TEST_F(HssiReconfigGroupTest, InterfaceInTwoGroupsIsFollowedToItsSurvivor) {
  read_text(
      "design t -part RW-S1\nrw_refclk ref0\nrw_txpll pll0 ref0\nforeach i {0 1 2} { rw_duplex ch$i ref0 pll0 }\n"
      "fxmm ch2|tx_fxmm ch2|tx_buf\nfxmm ch1|tx_fxmm ch1|tx_buf\nfxmm ch2|rx_fxmm ch2|rx_buf\n"
      "assign ch2|tx_fxmm XCVR_RECONFIG_GROUP a\nassign ch2|rx_buf XCVR_RECONFIG_GROUP a\n"
      "assign ch1|tx_fxmm XCVR_RECONFIG_GROUP b\nassign ch2|rx_pad XCVR_RECONFIG_GROUP b\n");
  make_op();
  CDB_ATOM_NODE* ch1_tx = atom("ch1|tx_fxmm");
  const auto [read_ok, merge_ok] = run();
  EXPECT_TRUE(read_ok);
  EXPECT_TRUE(merge_ok);
  ASSERT_EQ(op->get_reconfig_groups().size(), 2u);
  // Group "a" merges ch2's receive interface into its transmit one; group "b" then pairs ch1's
  // transmit interface with that survivor.
  EXPECT_EQ(amu->journal(), (std::vector<std::string>{"merge ch2|tx_fxmm ch2|rx_fxmm -> ch2|tx_fxmm",
                                                      "merge ch1|tx_fxmm ch2|tx_fxmm -> ch1|tx_fxmm"}));
  ASSERT_EQ(posted().size(), 2u);
  EXPECT_NE(posted()[1].find("\"ch1|tx_fxmm\" and \"ch2|tx_fxmm\""), std::string::npos);
  EXPECT_EQ(atom("ch2|rx_fxmm"), nullptr);
  EXPECT_EQ(atom("ch2|tx_fxmm"), nullptr);
  std::vector<std::string> reached;
  for (CDB_ATOM_ITERM* t : ch1_tx->get_output_term_by_type(DB_OPORT_FXMM_OUT)->iterm_fanout()) reached.push_back(t->get_string_hpath());
  EXPECT_EQ(reached, (std::vector<std::string>{"ch1|tx_buf:3361/0", "ch2|tx_buf:3361/0", "ch2|rx_buf:3361/0"}));
}

// Which kinds of interface one group may pair: a transmitter with a receiver or a CDR PLL, a master
// CGB with an LC PLL merge; two of a kind get the message of that kind, other pairs the general
// one. Each interface names the group itself.
TEST_F(HssiReconfigGroupTest, PairsOfKinds) {
  const std::string targets[] = {"ch0|tx_buf", "ch0|rx_buf", "mcgb", "lcpll", "cdr"};  // by kind below
  enum { TX, RX, MCGB, LCPLL, CDR };
  const struct {
    int first, second;
    const char* message;  // the id of the one message posted
  } cases[] = {
      {TX, RX, "IHSSI_HSSI_XCVR_RECONFIG_GROUP_MERGED_MSG"},
      {MCGB, LCPLL, "IHSSI_HSSI_XCVR_RECONFIG_GROUP_MERGED_MSG"},
      {CDR, TX, "IHSSI_HSSI_XCVR_RECONFIG_GROUP_MERGED_MSG"},
      {MCGB, MCGB, "EHSSI_HSSI_XCVR_RECONFIG_GROUP_ZSF_FOR_TWO_MCGB_MSG"},
      {LCPLL, LCPLL, "EHSSI_HSSI_XCVR_RECONFIG_GROUP_ZSF_FOR_TWO_LCPLL_MSG"},
      {CDR, CDR, "EHSSI_HSSI_XCVR_RECONFIG_GROUP_ZSF_FOR_TWO_CDRPLL_MSG"},
      {TX, MCGB, "EHSSI_HSSI_XCVR_RECONFIG_GROUP_ZSF_ERROR_MSG"},
      {RX, LCPLL, "EHSSI_HSSI_XCVR_RECONFIG_GROUP_ZSF_ERROR_MSG"},
  };
  for (const auto& k : cases) {
    const bool merges = std::string(k.message) == "IHSSI_HSSI_XCVR_RECONFIG_GROUP_MERGED_MSG";
    SCOPED_TRACE(k.message + (" " + std::to_string(k.first)) + " " + std::to_string(k.second));
    msg_log_clear();
    // Two copies of each target kind, so that two interfaces of one kind reach different atoms.
    std::string text =
        "design t -part RW-S1\nrefclk ref0\ntxpll pll0 ref0\nduplex ch0 ref0 pll0\nduplex ch1 ref0 pll0\n"
        "foreach n {mcgb mcgb1} { atom $n hssi_pma_tx_cgb }\nforeach n {lcpll lcpll1} { atom $n hssi_lc_pll }\n"
        "foreach n {cdr cdr1} { atom $n hssi_pma_cdr_pll_rw }\n";
    auto target = [&](int kind, bool again) {
      std::string t = targets[kind];
      if (!again) return t;
      return t.rfind("ch0|", 0) == 0 ? "ch1|" + t.substr(4) : t + "1";
    };
    text += "fxmm f1 " + target(k.first, false) + "\nfxmm f2 " + target(k.second, k.first == k.second) + "\n";
    text += "foreach f {f1 f2} { assign $f XCVR_RECONFIG_GROUP g }\n";
    read_text(text);
    make_op();
    const auto [read_ok, merge_ok] = run();
    EXPECT_TRUE(read_ok);
    EXPECT_EQ(merge_ok, merges);
    ASSERT_EQ(msg_log().size(), 1u);
    EXPECT_EQ(msg_log()[0].id_name, k.message);
    // The messages name both interfaces, the first record's first.
    const std::string& text_posted = msg_log()[0].text;
    EXPECT_LT(text_posted.find("\"f1\""), text_posted.find("\"f2\"")) << text_posted;
    EXPECT_NE(text_posted.find("\"f2\""), std::string::npos) << text_posted;
    if (!merges) {
      EXPECT_LT(text_posted.find("\"g\""), text_posted.find("\"f1\"")) << text_posted;  // the group comes first
    }
    EXPECT_EQ(atom("f2") == nullptr, merges);
    ASSERT_NE(atom("f1"), nullptr);
    if (merges) {
      // The survivor reconfigures both targets.
      std::size_t reached = 0;
      for (const CDB_ATOM_ITERM* t : atom("f1")->get_output_term_by_type(DB_OPORT_FXMM_OUT)->iterm_fanout()) reached += t != nullptr ? 1 : 0;
      EXPECT_EQ(reached, 2u);
    }
  }
}

// How two interfaces of one group are merged, by the class of an input they both use (3351
// compared, 3362 a user input, 3383 ignored, 3360 any other), with two core flip-flops as drivers:
// whether they merge, and what drives the bit on the interface that is kept (ch0|tx_fxmm, the
// first). Interfaces that use different bits of one bus cannot be aligned: the merge fails with
// the user's message, not an internal error.
TEST_F(HssiReconfigGroupTest, MergeByInputClass) {
  const struct {
    const char* what;
    const char* wiring;
    const char* kept_bit;  // port/bit of the kept interface
    bool merged;
    const char* driver;  // of kept_bit after the run
  } cases[] = {
      {"compared input, same driver", "connect ff0:5112 ch0|tx_fxmm:3351\nconnect ff0:5112 ch0|rx_fxmm:3351\n", "3351/0", true, "ff0"},
      {"compared input, different drivers", "connect ff0:5112 ch0|tx_fxmm:3351\nconnect ff1:5112 ch0|rx_fxmm:3351\n", "3351/0", false, "ff0"},
      {"user input on the kept one", "connect ff0:5112 ch0|tx_fxmm:3362/0\ntie ch0|rx_fxmm:3362/0 gnd\n", "3362/0", true, "ff0"},
      {"user input on the absorbed one", "tie ch0|tx_fxmm:3362/0 gnd\nconnect ff1:5112 ch0|rx_fxmm:3362/0\n", "3362/0", true, "ff1"},
      {"ignored input", "connect ff0:5112 ch0|tx_fxmm:3383\nconnect ff1:5112 ch0|rx_fxmm:3383\n", "3383/0", true, "ff0"},
      {"other input, grounded on the kept one", "tie ch0|tx_fxmm:3360 gnd\nconnect ff1:5112 ch0|rx_fxmm:3360\n", "3360/0", true, "ff1"},
      // Equivalent (3360 is not compared), but no merge joins two drivers of one input.
      {"other input, both driven", "connect ff0:5112 ch0|tx_fxmm:3360\nconnect ff1:5112 ch0|rx_fxmm:3360\n", "3360/0", false, "ff0"},
      {"other input, one driven, the other open", "connect ff0:5112 ch0|tx_fxmm:3360\n", "3360/0", true, "ff0"},
      {"different bits of one bus", "connect ff0:5112 ch0|tx_fxmm:3362/0\nconnect ff1:5112 ch0|rx_fxmm:3362/1\n", "3362/0", false, "ff0"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    msg_log_clear();
    read_text(std::string("design t -part RW-S1\nrefclk ref0\ntxpll pll0 ref0\nduplex ch0 ref0 pll0\n"
                          "fxmm ch0|tx_fxmm ch0|tx_buf\nfxmm ch0|rx_fxmm ch0|rx_buf\natom ff0 core_ff\natom ff1 core_ff\n"
                          "foreach f {tx_fxmm rx_fxmm} { assign ch0|$f XCVR_RECONFIG_GROUP g }\n") +
              k.wiring);
    make_op();
    const auto [read_ok, merge_ok] = run();
    EXPECT_TRUE(read_ok);
    EXPECT_EQ(merge_ok, k.merged);
    ASSERT_EQ(msg_log().size(), 1u);
    EXPECT_EQ(msg_log()[0].id_name,
              k.merged ? "IHSSI_HSSI_XCVR_RECONFIG_GROUP_MERGED_MSG" : "EHSSI_HSSI_XCVR_RECONFIG_GROUP_MERGE_FAIL_MSG");
    EXPECT_EQ(atom("ch0|rx_fxmm") == nullptr, k.merged);
    const CDB_ATOM_NODE* kept = atom("ch0|tx_fxmm");
    ASSERT_NE(kept, nullptr);
    const std::string bit = k.kept_bit;
    const CDB_ATOM_ITERM* term = kept->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(std::stoi(bit.substr(0, 4))),
                                                              static_cast<uint16_t>(std::stoi(bit.substr(5))));
    ASSERT_NE(term, nullptr);
    ASSERT_NE(term->get_source(), nullptr);
    EXPECT_EQ(term->get_source()->get_atom()->get_string_hpath(), k.driver);
  }
}
