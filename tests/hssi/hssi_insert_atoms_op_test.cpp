#include "periph/hssi/hssi_insert_atoms_op.h"

#include <gtest/gtest.h>

#include "host/base/cfg.h"
#include "tests/hssi/hssi_netlist_ops_fixture.h"

namespace {

constexpr uint32_t MSG_MIXED_FANOUT = 16578;
constexpr uint32_t MSG_ACROSS_PARTITIONS = 178014;

}  // namespace

class HssiInsertAtomsOpTest : public NETLIST_OPS_TEST {
 protected:
  bool run() {
    HSSI_INSERT_ATOMS_OP op(&dev.m.data, dev.info.get(), nl(), amu(), &bpm);
    return op.work();
  }
  // A pin (pad, input buffer with its output) located at "PIN_<pad>" (none when empty).
  CDB_ATOM_NODE* pin(const std::string& name, const std::string& pad_name) {
    CDB_ATOM_NODE* pad = atom(name + "_pad", 207);
    CDB_ATOM_NODE* ibuf = atom(name + "_ibuf", 201);
    wire(pad, 116, ibuf, 10);
    out(ibuf, 114);
    if (!pad_name.empty()) locate(pad, "PIN_" + pad_name);
    return ibuf;
  }
  std::vector<std::pair<uint32_t, std::string>> posted() const {
    std::vector<std::pair<uint32_t, std::string>> result;
    for (const MSG_RECORD& r : msg_log()) result.emplace_back(r.id, r.text);
    return result;
  }

  NETLIST_OPS_DEVICE dev;
  BPM_BOUNDARY_PORT_MANAGER bpm;
};

// A dedicated reference-clock pin gets a divider even when it feeds nothing in the transceivers.
TEST_F(HssiInsertAtomsOpTest, DedicatedReferenceClockPinGetsADivider) {
  CDB_ATOM_NODE* ibuf = pin("ref", "REFCLK0");
  wire(pin("gpio", "GPIO0"), 114, atom("ff", 51), 7439);
  pin("unplaced", "");
  EXPECT_TRUE(run());
  EXPECT_EQ(amu()->journal(), (std::vector<std::string>{"create_atom hssi_refclk_divider FITTER_INSERTED",
                                                         "connect ref_ibuf:114/0 -> FITTER_INSERTED:2102/0"}));
  EXPECT_EQ(ibuf->get_output_term_by_type(DB_OPORT_BUFFER_OUT)->raw_iterm_fanout().size(), 1u);
}

// A buffer that drives a transceiver reference-clock input and a core register: a trivial divider
// (inserted or existing) takes both loads; a non-trivial one takes none and the user is told,
// naming the buffer and the loads; an existing divider is not duplicated.
TEST_F(HssiInsertAtomsOpTest, DividerTakesOverTheLoadsWhenTrivial) {
  struct CASE {
    const char* name;
    bool existing;
    int lvpecl;  // parameter 8984 of the existing divider
    bool result;
    std::vector<std::string> journal;
    std::vector<std::string> bpm_journal;
    std::vector<std::pair<uint32_t, std::string>> messages;
  };
  const CASE cases[] = {
      {"inserted", false, 0, true,
       {"create_atom hssi_refclk_divider FITTER_INSERTED", "connect b_ibuf:114/0 -> FITTER_INSERTED:2102/0",
        "connect FITTER_INSERTED:7790/0 -> mux:2103/0", "connect FITTER_INSERTED:7790/0 -> ff:7439/0"},
       {"source_replaced b_ibuf:114/0 -> FITTER_INSERTED:7790/0"},
       {}},
      {"existing trivial", true, 0, true,
       {"connect div:7790/0 -> mux:2103/0", "connect div:7790/0 -> ff:7439/0"},
       {"source_replaced b_ibuf:114/0 -> div:7790/0"},
       {}},
      {"existing non-trivial", true, 1, false, {}, {},
       {{MSG_MIXED_FANOUT, "The input buffer < b_ibuf > drives both HSSI atoms and non-HSSI atoms, however the specified input buffer "
                           "can drive only HSSI atoms. Use a separate input buffer to drive non-HSSI atoms < mux, ff >."}}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    reset_netlist();
    msg_log_clear();
    bpm = BPM_BOUNDARY_PORT_MANAGER();
    CDB_ATOM_NODE* ibuf = pin("b", "");
    if (c.existing) {
      CDB_ATOM_NODE* div = atom("div", 172);
      cga_current_interface()->set_enum_data(div, static_cast<CGA_ENUM_DATA_ENUM>(8984), c.lvpecl);
      wire(ibuf, 114, div, 2102);
      out(div, 7790);
    }
    CDB_ATOM_ITERM* to_mux = wire(ibuf, 114, atom("mux", 153), 2103);
    CDB_ATOM_ITERM* to_ff = wire(ibuf, 114, atom("ff", 51), 7439);
    EXPECT_EQ(run(), c.result);
    EXPECT_EQ(amu()->journal(), c.journal);
    EXPECT_EQ(bpm.journal(), c.bpm_journal);
    EXPECT_EQ(posted(), c.messages);
    const std::string driver = c.result ? (c.existing ? "div" : "FITTER_INSERTED") : "b_ibuf";
    EXPECT_EQ(to_mux->get_source()->get_atom()->get_string_hpath(), driver);
    EXPECT_EQ(to_ff->get_source()->get_atom()->get_string_hpath(), driver);
  }
}

// An existing divider that already drives a core register: the mixed fan-out error names the
// buffer and the register.
TEST_F(HssiInsertAtomsOpTest, MixedFanoutOfAnExistingDivider) {
  CDB_ATOM_NODE* ibuf = pin("b", "");
  CDB_ATOM_NODE* div = atom("div", 172);
  wire(ibuf, 114, div, 2102);
  wire(div, 7790, atom("ff", 51), 7439);
  EXPECT_FALSE(run());
  ASSERT_EQ(posted().size(), 1u);
  EXPECT_EQ(posted()[0].first, MSG_MIXED_FANOUT);
  EXPECT_NE(posted()[0].second.find("< b_ibuf >"), std::string::npos);
  EXPECT_NE(posted()[0].second.find("< ff >"), std::string::npos);
  EXPECT_TRUE(amu()->journal().empty());
}

// A divider of the user's inside a partition, fed by a buffer outside it: a user error, not an
// internal one.
TEST_F(HssiInsertAtomsOpTest, DividerInAnotherPartitionIsAUserError) {
  CDB_ATOM_NODE* ibuf = pin("b", "");
  CDB_ATOM_NODE* bb = atom("part", 5);
  CDB_ATOM_NETLIST* child = nl()->get_or_create_child_netlist(bb);
  CDB_ATOM_NODE* port = wys_create_atom(child, "part|port", static_cast<CDB_ATOM_TYPE>(6));
  CDB_ATOM_NODE* div = wys_create_atom(child, "part|div", static_cast<CDB_ATOM_TYPE>(172));
  cdb_hier_set_equivalent(wire(ibuf, 114, bb, 2101), out(port, 5101));
  wire(port, 5101, div, 2102);
  out(div, 7790);
  wire(ibuf, 114, atom("ff", 51), 7439);
  EXPECT_FALSE(run());
  ASSERT_EQ(posted().size(), 1u);
  EXPECT_EQ(posted()[0].first, MSG_ACROSS_PARTITIONS);
  EXPECT_TRUE(amu()->journal().empty());
}

// An RX pin used as a reference clock gets a PMA RX buffer in front of the CDR PLL's reference
// input.
TEST_F(HssiInsertAtomsOpTest, RxPinUsedAsReferenceClockGetsAnRxBuffer) {
  CDB_ATOM_NODE* ibuf = pin("rx", "RX0");
  CDB_ATOM_ITERM* refclk = wire(ibuf, 114, atom("cdr", 152), 3156);
  EXPECT_TRUE(run());
  CDB_ATOM_NODE* rx_buf = nl()->find_atom("rx_ibuf_PMA_RX_BUF_RARP_FITTER_INSERTED");
  ASSERT_NE(rx_buf, nullptr);
  EXPECT_EQ(refclk->get_source(), rx_buf->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(5104)));
  EXPECT_EQ(rx_buf->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(2897))->get_source(),
            ibuf->get_output_term_by_type(DB_OPORT_BUFFER_OUT));
  EXPECT_TRUE(rx_buf->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(8491))->is_gnd());
  EXPECT_EQ(enum_param(rx_buf, 8766), 6);
  ZTL_BOOL_VECTOR bits;
  ASSERT_TRUE(cga_current_interface()->get_bits_data(rx_buf, static_cast<CGA_BITS_DATA_ENUM>(2920), &bits));
  ASSERT_EQ(bits.size(), 8u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(bits.test(i), i == 3) << i;
  EXPECT_EQ(bpm.journal(), (std::vector<std::string>{"source_replaced rx_ibuf:114/0 -> rx_ibuf_PMA_RX_BUF_RARP_FITTER_INSERTED:5104/0"}));
}

TEST_F(HssiInsertAtomsOpTest, RxPinOptionOffInsertsNoRxBuffer) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("hssi_rw_rx_pin_as_refclk_supported", "off");
    CDB_ATOM_NODE* ibuf = pin("rx", "RX0");
    wire(ibuf, 114, atom("cdr", 152), 3156);
    EXPECT_TRUE(run());
    EXPECT_TRUE(amu()->journal().empty());
  });
}

// After placement: a CDR PLL inserted beside an RX buffer, with the loop-back connection.
TEST_F(HssiInsertAtomsOpTest, InsertedCdrPllForAnRxBuffer) {
  DMGR_UTILITY::set_current_device(std::make_unique<DEV_DEVICE>("D", std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(601), DEV_FAMILY_RW),
                                                                std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(6011))));
  PFLOW_ENV::get()->set_amu(amu());
  CDB_ATOM_NODE* rx_buf = atom("ch|rx_buf", 161);
  insert_rarp_cdr_pll(rx_buf);
  CDB_ATOM_NODE* cdr = nl()->find_atom("ch|rx_buf_PMA_CDR_PLL_RARP_FITTER_INSERTED");
  ASSERT_NE(cdr, nullptr);
  EXPECT_EQ(cdr->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(8471))->get_source(),
            rx_buf->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(7764)));
  EXPECT_EQ(enum_param(cdr, 8612), 2);
  EXPECT_EQ(enum_param(cdr, 7571), 1);
  const std::vector<std::string>& j = amu()->journal();
  ASSERT_GE(j.size(), 2u);
  EXPECT_EQ(j.front(), "create_atom hssi_pma_cdr_pll ch|rx_buf_PMA_CDR_PLL_RARP_FITTER_INSERTED");
  EXPECT_EQ(j[j.size() - 2], "create_oterm ch|rx_buf:7764/0 _RDLPBKP");
  EXPECT_EQ(j.back(), "connect ch|rx_buf:7764/0 -> ch|rx_buf_PMA_CDR_PLL_RARP_FITTER_INSERTED:8471/0");

  // A second CDR PLL joins the existing loop-back output.
  CDB_ATOM_NODE* other = atom("ch|cdr2", 152);
  EXPECT_TRUE(hssi_get_or_create_rdlpbkp_oterm(rx_buf, other));
  EXPECT_EQ(enum_param(other, 8612), 2);
  EXPECT_EQ(rx_buf->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(7764))->raw_iterm_fanout().size(), 2u);
  PFLOW_ENV::get()->reset();
  DMGR_UTILITY::set_current_device(nullptr);
}

// The pin reaches a transceiver reference-clock input before its own RX buffer: that buffer's
// output (made when the user's buffer has none yet) takes the reference clock over.
TEST_F(HssiInsertAtomsOpTest, ExistingRxBufferTakesOverTheReferenceClock) {
  CDB_ATOM_NODE* ibuf = pin("rx", "RX0");
  CDB_ATOM_ITERM* refclk = wire(ibuf, 114, atom("cdr", 152), 3156);
  CDB_ATOM_NODE* rx_buf = atom("rx_buf", 161);
  CDB_ATOM_ITERM* data = wire(ibuf, 114, rx_buf, 2897);
  EXPECT_TRUE(run());
  EXPECT_EQ(refclk->get_source(), rx_buf->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(5104)));
  EXPECT_EQ(data->get_source(), ibuf->get_output_term_by_type(DB_OPORT_BUFFER_OUT));
  EXPECT_EQ(amu()->journal(), (std::vector<std::string>{"create_oterm rx_buf:5104/0", "disconnect cdr:3156/0 (was rx_ibuf:114/0)",
                                                         "connect rx_buf:5104/0 -> cdr:3156/0"}));
}
