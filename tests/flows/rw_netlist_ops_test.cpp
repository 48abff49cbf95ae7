// The RW family's pre-placement netlist operations run in the RW module's order (atom insertion,
// default I/O standards, core-clock promotion, preprocessing) on design files. Each design's run
// is compared with its expected file: the answers of the operations, the modification journal,
// the boundary-port notices, the posted messages, the core-clock rules, the I/O-standard changes
// and the resulting netlist listing. The tests also check what the results mean (who drives
// what, which atoms were inserted), so that a stale expected file is not the only guard.
// HSSI_REGENERATE_EXPECTED=1 rewrites the expected files instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/assign/acf.h"
#include "host/devices/part_table.h"
#include "host/msg/msg.h"
#include "host/netlist/amm.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_dumper.h"
#include "host/netlist/design_file.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/cclk.h"
#include "host/periph/cio.h"
#include "periph/hssi/hssi_core_clock_op.h"
#include "periph/hssi/hssi_default_io_std_op.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_fxmm_util.h"
#include "periph/hssi/hssi_insert_atoms_op.h"
#include "periph/hssi/hssi_netlist_util.h"
#include "periph/hssi/hssi_preprocess_netlist.h"
#include "periph/hssi/hssi_util.h"
#include "tests/support/host_fixture.h"

#ifndef HSSI_NETLIST_OPS_DIR
#error "HSSI_NETLIST_OPS_DIR names the directory of the design and expected files"
#endif

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts the clusterings made through the installed factory, which it hands the work to.
class COUNTING_NETLIST_UTIL_FACTORY final : public CUT_HSSI_NETLIST_UTIL_FACTORY {
 public:
  CUT_HSSI_NETLIST_UTIL* create(CDB_ATOM_NETLIST* netlist, DEV_FAMILY_ENUM base_family, DEV_FAMILY_ENUM user_family) override {
    ++made;
    return inner->create(netlist, base_family, user_family);
  }
  void destroy(CUT_HSSI_NETLIST_UTIL* util) override { inner->destroy(util); }

  CUT_HSSI_NETLIST_UTIL_FACTORY* inner = nullptr;
  int made = 0;
};

}  // namespace

class RwNetlistOpsTest : public HostTest {
 protected:
  void TearDown() override {
    HSSI_FXMM_UTIL::delete_instance();
    CUT_HSSI_NETLIST_UTIL::set_factory(nullptr);
    PFLOW_ENV::get()->reset();
    hssi_destroy_util();
    hssi_destroy_device_data();
    DMGR_UTILITY::set_current_device(nullptr);
    HostTest::TearDown();
  }

  // Reads the design, makes its part current and runs the operations in the RW order;
  // returns the run's record and compares it with (or writes) the expected file.
  std::string run(const std::string& name) {
    const std::string dir = HSSI_NETLIST_OPS_DIR;
    std::string error;
    EXPECT_TRUE(hssi_design_file_read(dir + "/" + name + ".hssi", &design, &error)) << error;
    make_current_device(*find_part(design.part));
    PFLOW_ENV* env = PFLOW_ENV::get();
    env->set_base_family(DEV_FAMILY_RW);
    env->set_user_family(DEV_FAMILY_RW);
    env->set_netlist(design.netlist.get());
    env->set_chip_db_entry(design.chip.get());
    amu = std::make_unique<AMM_ATOM_MOD_UTILITY>(design.netlist.get());
    env->set_amu(amu.get());
    env->set_bpm(design.bpm.get());
    CCLK_PROMOTION_RULE::clear_rules();
    CIO_IO_STANDARD_CHANGER::clear_change_log();
    hssi_install_netlist_util_factory();
    counting.inner = CUT_HSSI_NETLIST_UTIL::get_factory();
    CUT_HSSI_NETLIST_UTIL::set_factory(&counting);
    hssi_get_util()->init_device_info(DMGR_UTILITY::get_current_device(), design.netlist.get(), true, true);
    HSSI_DEVICE_INFO* info = hssi_get_util()->get_device_info();
    HINF_DEVICE_DATA* data = hssi_get_device_data();
    if (edit_device_data) edit_device_data(data);
    CDB_ATOM_NETLIST* netlist = design.netlist.get();

    std::string record;
    const auto answer = [&](const char* op, bool ok) { record += std::string(op) + ": " + (ok ? "true" : "false") + "\n"; };
    answer("HSSI_INSERT_ATOMS_OP", HSSI_INSERT_ATOMS_OP(data, info, netlist, amu.get(), design.bpm.get()).work());
    answer("HSSI_DEFAULT_IO_STD_OP", HSSI_DEFAULT_IO_STD_OP(data, design.chip.get(), netlist, amu.get(), false).work());
    answer("HSSI_CORE_CLOCK_OP", HSSI_CORE_CLOCK_OP(data, info, netlist, true).work());
    const int made_before = counting.made;
    answer("HSSI_PREPROCESS_NETLIST", HSSI_PREPROCESS_NETLIST(data, info, netlist, amu.get(), design.bpm.get()).work());
    clusterings_in_preprocessing = counting.made - made_before;
    record += "journal:\n";
    for (const std::string& line : amu->journal()) record += "  " + line + "\n";
    record += "boundary ports:\n";
    for (const std::string& line : design.bpm->journal()) record += "  " + line + "\n";
    record += "messages:\n";
    for (const MSG_RECORD& m : msg_log()) record += "  " + msg_format_record(m) + "\n";
    record += "core-clock rules:\n";
    for (const auto& rule : CCLK_PROMOTION_RULE::rules()) record += "  " + rule->text() + "\n";
    record += "I/O standards:\n";
    for (const std::string& line : CIO_IO_STANDARD_CHANGER::change_log()) record += "  " + line + "\n";
    record += "netlist:\n" + CUT_ATOM_DUMPER::netlist_text(netlist, true);

    const std::string expected_path = dir + "/" + name + ".expected";
    const char* regenerate = std::getenv("HSSI_REGENERATE_EXPECTED");
    if (regenerate != nullptr && std::string(regenerate) == "1") {
      std::ofstream(expected_path, std::ios::binary | std::ios::trunc) << record;
    } else {
      EXPECT_EQ(record, read_file(expected_path)) << "expected file " << expected_path;
    }
    return record;
  }

  CDB_ATOM_NODE* atom(const std::string& path) const { return design.netlist->find_atom(path); }
  const CDB_ATOM_NODE* driver_of(const std::string& path, int port, int index = 0) const {
    const CDB_ATOM_ITERM* t = atom(path)->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port), static_cast<uint16_t>(index));
    return t != nullptr && t->get_source() != nullptr ? t->get_source()->get_atom() : nullptr;
  }
  static int io_standard(const CDB_ATOM_NODE* pad) {
    int v = -1;
    cga_current_interface()->get_enum_data(pad, CGA_ENUM_IO_STANDARD, &v);
    return v;
  }

  DESIGN_FILE design;
  std::unique_ptr<AMM_ATOM_MOD_UTILITY> amu;
  COUNTING_NETLIST_UTIL_FACTORY counting;
  int clusterings_in_preprocessing = -1;
  // Changes the transceiver device data before the operations run.
  std::function<void(HINF_DEVICE_DATA*)> edit_device_data;
};

// The reference-clock buffer gets a divider that takes the CDR PLLs' reference inputs and the core
// register; the pins get the transceiver standards but the one with the user's standard; the
// channels' clock outputs become promotion rules and the inputs outside the core clock's reach
// one rule.
TEST_F(RwNetlistOpsTest, DuplexChannels) {
  const std::string record = run("rw_duplex");
  EXPECT_NE(record.find("HSSI_INSERT_ATOMS_OP: true\n"), std::string::npos);
  const CDB_ATOM_NODE* divider = atom("rc0|FITTER_INSERTED");
  ASSERT_NE(divider, nullptr);
  EXPECT_EQ(divider->get_default_dev_element(), DEV_ELEMENT_HSSI_REFCLK_DIVIDER);
  EXPECT_EQ(driver_of("rc0|FITTER_INSERTED", 9632), atom("rc0|ibuf"));
  for (const char* load : {"ch0|cdr", "ch1|cdr"}) EXPECT_EQ(driver_of(load, 3156), divider) << load;
  EXPECT_EQ(driver_of("rc0|ff", 7439), divider);
  EXPECT_EQ(io_standard(atom("ch0|rx_pad")), 61);
  EXPECT_EQ(io_standard(atom("ch0|tx_pad")), 62);
  EXPECT_EQ(io_standard(atom("ch1|tx_pad")), 33);
  EXPECT_EQ(io_standard(atom("rc0|pad")), 61);
  std::size_t oterm_rules = 0;
  for (const auto& rule : CCLK_PROMOTION_RULE::rules()) oterm_rules += rule->kind() == CCLK_PROMOTION_RULE::OTERM ? 1 : 0;
  EXPECT_EQ(oterm_rules, 4u);  // the deserializer's and the TX interface's clocks of two channels
}

// A divider with logic keeps the buffer's other loads and the user is told; a divider that
// already clocks a core register is the mixed fan-out error.
TEST_F(RwNetlistOpsTest, ReferenceClockFaults) {
  const std::string record = run("rw_refclk_faults");
  EXPECT_NE(record.find("HSSI_INSERT_ATOMS_OP: false\n"), std::string::npos);
  ASSERT_EQ(msg_log().size(), 2u);
  EXPECT_EQ(msg_log()[0].id, 16578u);
  EXPECT_NE(msg_log()[0].text.find("< rc0|ibuf >"), std::string::npos);
  EXPECT_NE(msg_log()[0].text.find("< ch0|cdr >"), std::string::npos);
  EXPECT_NE(msg_log()[1].text.find("< rc1|ibuf >"), std::string::npos);
  EXPECT_NE(msg_log()[1].text.find("< rc1|ff >"), std::string::npos);
  EXPECT_EQ(driver_of("ch0|cdr", 3156), atom("rc0|ibuf"));
}

// RX pins as reference clocks: an inserted RX buffer for channel 2, channel 1's own RX buffer for
// channel 0's CDR PLL.
TEST_F(RwNetlistOpsTest, RxPinsAsReferenceClocks) {
  run("rw_rx_pin_refclk");
  const CDB_ATOM_NODE* inserted = atom("ch2|rx_ibuf_PMA_RX_BUF_RARP_FITTER_INSERTED");
  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(driver_of("ch2|cdr", 3156), inserted);
  EXPECT_EQ(driver_of("ch2|rx_ibuf_PMA_RX_BUF_RARP_FITTER_INSERTED", 2897), atom("ch2|rx_ibuf"));
  EXPECT_EQ(driver_of("ch0|cdr", 3156), atom("ch1|rx_buf"));
  EXPECT_EQ(driver_of("ch1|rx_buf", 2897), atom("ch1|rx_ibuf"));
}

// Preprocessing: the unused PMA aux and UC blocks get atoms, the test atom's grounded inputs are
// left open, the invalid reconfiguration group is reported and the valid one merged; the pair in a
// partition of kind 3 is not read.
TEST_F(RwNetlistOpsTest, Preprocessing) {
  const std::string record = run("rw_preprocess");
  EXPECT_NE(record.find("HSSI_CORE_CLOCK_OP: true\nHSSI_PREPROCESS_NETLIST: false\n"), std::string::npos);

  // Four blocks of each kind: one aux atom and the test atom's reservation leave two aux blocks;
  // the test atom reserves one UC block. The inserted atoms sit beside their templates (the
  // existing aux atom; the first transceiver atom for UC) and carry the silicon revision.
  std::vector<const CDB_ATOM_NODE*> aux;
  std::vector<const CDB_ATOM_NODE*> uc;
  for (const CDB_ATOM_NODE* a : design.netlist->nodes(CDB_TRAVERSE)) {
    if (a->is_hssi_pma_aux()) aux.push_back(a);
    if (a->is_hssi_pma_uc()) uc.push_back(a);
  }
  ASSERT_EQ(aux.size(), 3u);
  ASSERT_EQ(uc.size(), 3u);
  EXPECT_EQ(aux[0], atom("aux0"));
  EXPECT_EQ(aux[1], atom("FITTER_INSERTED_PMA_AUX"));
  EXPECT_EQ(aux[2], atom("FITTER_INSERTED_PMA_AUX~1"));
  for (const CDB_ATOM_NODE* a : uc) EXPECT_EQ(a->get_string_hpath().rfind("ref0|FITTER_INSERTED_PMA_UC", 0), 0u) << a->get_string_hpath();
  for (const CDB_ATOM_NODE* a : {aux[1], aux[2], uc[0], uc[2]}) {
    int rev = -1;
    EXPECT_TRUE(cga_current_interface()->get_enum_data(a, static_cast<CGA_ENUM_DATA_ENUM>(7571), &rev));
    EXPECT_EQ(rev, 1) << a->get_string_hpath();
  }

  // The test atom's grounded inputs are open, its VCC input stays.
  const CDB_ATOM_NODE* te = atom("te");
  for (int bit = 0; bit < 3; ++bit) EXPECT_FALSE(te->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(2117), static_cast<uint16_t>(bit))->is_connected()) << bit;
  EXPECT_TRUE(te->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(2117), 3)->is_vcc());

  // Only the invalid group is an error; the valid one merged into the transmit interface, which now
  // reconfigures both buffers of channel 2; the interfaces of the bad and the skipped groups stay.
  ASSERT_EQ(msg_log().size(), 2u);
  EXPECT_EQ(msg_log()[0].id_name, "EHSSI_HSSI_XCVR_RECONFIG_GROUP_ZSF_FOR_TWO_RX_MSG");
  EXPECT_NE(msg_log()[0].text.find("\"bad\""), std::string::npos);
  EXPECT_NE(msg_log()[0].text.find("\"ch0|rx_fxmm\" and \"ch1|rx_fxmm\""), std::string::npos);
  EXPECT_EQ(msg_log()[1].id_name, "IHSSI_HSSI_XCVR_RECONFIG_GROUP_MERGED_MSG");
  EXPECT_NE(msg_log()[1].text.find("\"ch2|tx_fxmm\" and \"ch2|rx_fxmm\""), std::string::npos);
  EXPECT_EQ(atom("ch2|rx_fxmm"), nullptr);
  EXPECT_EQ(driver_of("ch2|tx_buf", 3361), atom("ch2|tx_fxmm"));
  EXPECT_EQ(driver_of("ch2|rx_buf", 3361), atom("ch2|tx_fxmm"));
  for (const char* path : {"ch0|rx_fxmm", "ch1|rx_fxmm", "ch3|tx_fxmm", "ch3|rx_fxmm"}) EXPECT_NE(atom(path), nullptr) << path;
  EXPECT_EQ(driver_of("ch3|rx_buf", 3361), atom("ch3|rx_fxmm"));
  // Without atoms of the pairing types no clustering is made for the merges.
  EXPECT_EQ(clusterings_in_preprocessing, 0);
}

// Receive-transmit pairing: a transmitter merged with a receiver into one reconfiguration group
// takes its grounded input 682 from the pair source of the receiver's channel, when the pair
// sink's input 8155 is grounded too; a used sink input or a transmit input tied high blocks it.
// The clustering it reads is made once for the merging pass and kept through the rewirings: no
// clustering rule names the pair source's output 9052 or the transmit input 682.
TEST_F(RwNetlistOpsTest, ReceiveTransmitPairing) {
  const std::string record = run("rw_pair_rewire");
  EXPECT_NE(record.find("HSSI_PREPROCESS_NETLIST: true\n"), std::string::npos);
  ASSERT_EQ(msg_log().size(), 4u);
  for (const MSG_RECORD& m : msg_log()) EXPECT_EQ(m.id_name, "IHSSI_HSSI_XCVR_RECONFIG_GROUP_MERGED_MSG") << m.text;

  auto input = [&](const char* path, int port) {
    return atom(path)->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port), 0);
  };
  auto fanout_of_9052 = [&](const char* path) {
    return atom(path)->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(9052), 0)->raw_iterm_fanout();
  };
  // The crossed groups: each transmitter is fed by the other channel's receiver.
  EXPECT_EQ(driver_of("ch0|tx_buf", 682), atom("ch1|pair_src"));
  EXPECT_EQ(driver_of("ch1|tx_buf", 682), atom("ch0|pair_src"));
  using FANOUT = std::vector<CDB_ATOM_ITERM*>;
  EXPECT_EQ(fanout_of_9052("ch0|pair_src"), (FANOUT{input("ch0|pair_ff", 2120), input("ch1|tx_buf", 682)}));
  EXPECT_EQ(fanout_of_9052("ch1|pair_src"), (FANOUT{input("ch1|pair_ff", 2120), input("ch0|tx_buf", 682)}));
  EXPECT_FALSE(input("ch0|tx_buf", 682)->is_gnd());
  // Blocked: channel 2's sink is driven, channel 3's transmit input is tied high.
  EXPECT_TRUE(input("ch2|tx_buf", 682)->is_gnd());
  EXPECT_EQ(fanout_of_9052("ch2|pair_src"), (FANOUT{input("ch2|pair_ff", 2120), input("ch2|pair_sink", 8155)}));
  EXPECT_TRUE(input("ch3|tx_buf", 682)->is_vcc());
  EXPECT_EQ(fanout_of_9052("ch3|pair_src"), FANOUT{input("ch3|pair_ff", 2120)});
  for (const char* sink : {"ch0|pair_sink", "ch1|pair_sink", "ch3|pair_sink"}) EXPECT_TRUE(input(sink, 8155)->is_gnd()) << sink;
  // The surviving interface of each group reconfigures both buffers.
  EXPECT_EQ(driver_of("ch0|tx_buf", 3361), driver_of("ch1|rx_buf", 3361));
  EXPECT_EQ(driver_of("ch1|tx_buf", 3361), driver_of("ch0|rx_buf", 3361));
  EXPECT_EQ(clusterings_in_preprocessing, 1);
}

// A clustering rule that names the pairing's connection makes each rewiring (g0 and g1) cluster
// again; the netlist comes out the same.
TEST_F(RwNetlistOpsTest, ReceiveTransmitPairingReclustersWhenARuleNamesTheConnection) {
  edit_device_data = [](HINF_DEVICE_DATA* data) {
    data->netlist_clustering_infos().push_back(
        {HINF_CLUSTER_TYPE_RX_CHANNEL,
         {{static_cast<DEV_ELEMENT_ENUM>(1955), static_cast<DB_OUTPUT_PORT_TYPE>(9052), HINF_CLUSTER_TYPE_NONE, DEV_ELEMENT_HSSI_PMA_TX_BUF,
           static_cast<DB_INPUT_PORT_TYPE>(682), HINF_CLUSTER_TYPE_NONE}}});
  };
  run("rw_pair_rewire");
  EXPECT_EQ(driver_of("ch0|tx_buf", 682), atom("ch1|pair_src"));
  EXPECT_EQ(clusterings_in_preprocessing, 3);
}
