#include "periph/hssi/hssi_default_io_std_op.h"

#include <gtest/gtest.h>

#include "tests/hssi/hssi_netlist_ops_fixture.h"

namespace {

constexpr int CHIP_DEFAULT = 5;
constexpr int HSSI_IN = 50;
constexpr int HSSI_OUT = 60;
constexpr int USER_STANDARD = 33;

}  // namespace

// Pins behind input buffers that feed the RX buffer's input 2897, and behind output buffers fed
// by the TX interface's output 7837, get the transceiver standards when they still have the
// chip's default (or none); any other pin keeps its standard.
TEST_F(NETLIST_OPS_TEST, DefaultIoStandardsOfTransceiverPins) {
  HINF_DEVICE_DATA data(DEV_FAMILY_RW, DEV_FAMILY_RW);
  data.cluster_infos().push_back(
      {HINF_CLUSTER_TYPE_RX_CHANNEL,
       {{DEV_ELEMENT_IO_INPUT_BUFFER, DB_OPORT_BUFFER_OUT, HINF_CLUSTER_TYPE_NONE, DEV_ELEMENT_HSSI_PMA_RX_BUF,
         static_cast<DB_INPUT_PORT_TYPE>(2897), HINF_CLUSTER_TYPE_NONE}}});
  data.cluster_infos().push_back(
      {HINF_CLUSTER_TYPE_TX_CHANNEL,
       {{DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, static_cast<DB_OUTPUT_PORT_TYPE>(7837), HINF_CLUSTER_TYPE_NONE,
         DEV_ELEMENT_IO_OUTPUT_BUFFER, DB_IPORT_BUFFER_IN, HINF_CLUSTER_TYPE_NONE}}});
  data.set_hssi_io_standards(HSSI_IN, HSSI_OUT);

  struct CASE {
    bool set_directly;
    std::vector<std::string> changes;  // what the standard changer records
  };
  const CASE cases[] = {{false, {"pad_default 5 -> 50 reason 1", "pad_p unset -> 50 reason 1", "pad_n 1 -> 50 reason 1", "pad_out 5 -> 60 reason 1"}},
                        {true, {}}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.set_directly);
    reset_netlist();
    CDB_CHIP_DB_ENTRY chip(nl());
    chip.set_default_io_standard(CHIP_DEFAULT);
    const auto pin = [&](const std::string& name, int standard) {
      CDB_ATOM_NODE* pad = atom(name, 207);
      if (standard >= 0) cga_current_interface()->set_enum_data(pad, CGA_ENUM_IO_STANDARD, standard);
      return pad;
    };
    // Single-ended input at the chip default.
    CDB_ATOM_NODE* pad_default = pin("pad_default", CHIP_DEFAULT);
    CDB_ATOM_NODE* ibuf = atom("ibuf", 201);
    wire(pad_default, 116, ibuf, 10);
    wire(ibuf, 114, atom("rxbuf", 161), 2897);
    // Differential input: both pads change.
    CDB_ATOM_NODE* pad_p = pin("pad_p", -1);
    CDB_ATOM_NODE* pad_n = pin("pad_n", 1);
    CDB_ATOM_NODE* ibuf_diff = atom("ibuf_diff", 201);
    wire(pad_p, 116, ibuf_diff, 10, 0);
    wire(pad_n, 116, ibuf_diff, 10, 1);
    wire(ibuf_diff, 114, atom("rxbuf_diff", 161), 2897);
    // A user's standard stays.
    CDB_ATOM_NODE* pad_user = pin("pad_user", USER_STANDARD);
    CDB_ATOM_NODE* ibuf_user = atom("ibuf_user", 201);
    wire(pad_user, 116, ibuf_user, 10);
    wire(ibuf_user, 114, atom("rxbuf_user", 161), 2897);
    // An input buffer that feeds a core register only.
    CDB_ATOM_NODE* pad_core = pin("pad_core", CHIP_DEFAULT);
    CDB_ATOM_NODE* ibuf_core = atom("ibuf_core", 201);
    wire(pad_core, 116, ibuf_core, 10);
    wire(ibuf_core, 114, atom("ff", 51), 7439);
    // Outputs: from 7837 (a buffered output) and from 10609 (not one).
    CDB_ATOM_NODE* tx = atom("tx", 169);
    CDB_ATOM_NODE* obuf = atom("obuf", 202);
    wire(tx, 7837, obuf, 9);
    CDB_ATOM_NODE* pad_out = pin("pad_out", CHIP_DEFAULT);
    wire(obuf, 114, pad_out, 2101);
    CDB_ATOM_NODE* obuf_other = atom("obuf_other", 202);
    wire(tx, 10609, obuf_other, 9);
    CDB_ATOM_NODE* pad_other = pin("pad_other", CHIP_DEFAULT);
    wire(obuf_other, 114, pad_other, 2101);

    HSSI_DEFAULT_IO_STD_OP op(&data, &chip, nl(), amu(), c.set_directly);
    EXPECT_TRUE(op.work());
    EXPECT_EQ(enum_param(pad_default, CGA_ENUM_IO_STANDARD), HSSI_IN);
    EXPECT_EQ(enum_param(pad_p, CGA_ENUM_IO_STANDARD), HSSI_IN);
    EXPECT_EQ(enum_param(pad_n, CGA_ENUM_IO_STANDARD), HSSI_IN);
    EXPECT_EQ(enum_param(pad_user, CGA_ENUM_IO_STANDARD), USER_STANDARD);
    EXPECT_EQ(enum_param(pad_core, CGA_ENUM_IO_STANDARD), CHIP_DEFAULT);
    EXPECT_EQ(enum_param(pad_out, CGA_ENUM_IO_STANDARD), HSSI_OUT);
    EXPECT_EQ(enum_param(pad_other, CGA_ENUM_IO_STANDARD), CHIP_DEFAULT);
    EXPECT_EQ(CIO_IO_STANDARD_CHANGER::change_log(), c.changes);
  }
}
