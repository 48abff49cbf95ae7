// The design-file writer: a netlist written as a design file reads back as the same netlist.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/netlist/amm.h"
#include "host/netlist/cut_atom_dumper.h"
#include "host/netlist/design_file.h"
#include "host/netlist/design_file_writer.h"
#include "host/netlist/wys_info.h"
#include "tests/support/host_fixture.h"

namespace {

class DesignFileWriterTest : public HostTest {
 protected:
  static void read(const std::string& text, DESIGN_FILE* d) {
    std::string error;
    ASSERT_TRUE(hssi_design_file_read_text(text, "in.hssi", d, &error, DESIGN_FILE_LIMITS(), false)) << error << "\n" << text;
  }
  static std::string write(const DESIGN_FILE& d) {
    std::string text;
    std::string error;
    EXPECT_TRUE(hssi_design_file_write_text(*d.netlist, d.name, d.part, d.chip->get_default_io_standard(), d.assignments, d.options, &text,
                                            &error))
        << error;
    return text;
  }
};

// Every kind of content: shapes, a black box with hierarchy ports both ways, parameters of every
// kind (a text with Tcl's special characters), ties, an open input, an inverted global connection,
// an active-low input, an atom whose name holds Tcl's special characters, option settings, and
// instance and global assignments of every value type (one on an atom inside the black box).
constexpr const char* k_design = R"(design {my design} -part TV-S1 -default_io_standard 7
tv_duplex top|ch0 top|rc0 top|lc0
atom top|src io_ibuf
atom top|bb black_box
atom top|bb|in hier_port
atom top|bb|ff core_ff
atom top|bb|out hier_port
connect top|src:114 top|bb:7
hierport top|bb:7 top|bb|in:5
connect top|bb|in:5 top|bb|ff:7439 -invert -global 1
param top|bb|ff time 5 {625 MHz}
param top|bb|ff bits 2920 8'b00001000
param top|bb|ff string 77 {a b {c} $d [e] "f" \g;}
param top|bb|ff bool 12 1
param top|bb|ff int 343 -5
active_low top|bb|ff 7439
set odd {top|odd$[x]{y}"z\w;}
atom $odd core_ff
tie $odd:7439 vcc
tie top|src:10/1 logical_gnd
unconnected top|ch0|cgb:6813
option ftv_module_hssi_enable_merging off
option ftv_disconnect_fxmms {a "b" [c] $d}
assign top|ch0|rx_pad LOCATION PIN_S0_CH1_RXP
assign top|bb|ff 4242 7 -type int
assign $odd XCVR_RECONFIG_GROUP {g $0 [x]}
assign -global 4243 on -type bool
)";

// The assignments as "target variable value type" rows.
std::vector<std::string> assignment_rows(const DESIGN_FILE& d) {
  std::vector<std::string> rows;
  for (const DESIGN_ASSIGNMENT& a : d.assignments) {
    rows.push_back(a.target + " " + std::to_string(static_cast<int>(a.variable)) + " " + a.value + " " +
                   std::to_string(static_cast<int>(a.value_type)));
  }
  return rows;
}

TEST_F(DesignFileWriterTest, WrittenNetlistReadsBackAsTheSameNetlist) {
  DESIGN_FILE first;
  read(k_design, &first);
  const std::string text = write(first);
  DESIGN_FILE second;
  read(text, &second);
  EXPECT_EQ(second.name, "my design");
  EXPECT_EQ(second.part, "TV-S1");
  EXPECT_EQ(second.chip->get_default_io_standard(), 7);
  EXPECT_EQ(second.atom_count, first.atom_count);
  EXPECT_EQ(second.connection_count, first.connection_count);
  EXPECT_EQ(second.param_count, first.param_count);
  EXPECT_EQ(CUT_ATOM_DUMPER::netlist_text(second.netlist.get(), true), CUT_ATOM_DUMPER::netlist_text(first.netlist.get(), true));
  EXPECT_EQ(write(second), text);
  EXPECT_EQ(second.options, first.options);
  EXPECT_EQ(assignment_rows(second), assignment_rows(first));
  ASSERT_EQ(second.assignments.size(), 4u);
  EXPECT_EQ(second.assignments[0].variable, ACF_LOCATION);
  EXPECT_EQ(second.assignments[3].target, "");
  EXPECT_EQ(second.assignments[3].value_type, HDB_VALUE_BOOL);
  // Spot checks of meaning: the inverted global connection through the hierarchy port, the tie and
  // the odd name.
  const CDB_ATOM_ITERM* clock = second.netlist->find_atom("top|bb|ff")->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(7439));
  ASSERT_NE(clock, nullptr);
  EXPECT_TRUE(clock->is_inverted());
  EXPECT_EQ(clock->get_global(), 1);
  EXPECT_EQ(clock->get_source(CDB_TRAVERSE)->get_atom(), second.netlist->find_atom("top|src"));
  EXPECT_FALSE(second.netlist->find_atom("top|bb|ff")->is_active_high(static_cast<DB_INPUT_PORT_TYPE>(7439)));
  const CDB_ATOM_NODE* odd = second.netlist->find_atom("top|odd$[x]{y}\"z\\w;");
  ASSERT_NE(odd, nullptr);
  EXPECT_TRUE(odd->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(7439))->is_vcc());
}

// What the steps changed is what is written: an atom merged into another is gone, its loads moved,
// and an assignment to it is left out while the others stay.
TEST_F(DesignFileWriterTest, ChangesOfTheNetlistAreWritten) {
  DESIGN_FILE d;
  read("design d -part TV-S1\ntv_duplex d|ch0 d|rc0 d|lc0\ntv_duplex d|ch1 d|rc0 d|lc0\n"
       "assign d|ch1|cdrmux XCVR_RECONFIG_GROUP g1\nassign d|ch1|rx_pad LOCATION PIN_S0_CH1_RXP\n",
       &d);
  AMM_ATOM_MOD_UTILITY amu(d.netlist.get());
  CDB_ATOM_NODE* keep = d.netlist->find_atom("d|ch0|cdrmux");
  CDB_ATOM_NODE* gone = d.netlist->find_atom("d|ch1|cdrmux");
  CDB_ATOM_NODE* merged = nullptr;
  ASSERT_TRUE(amu.merge_atoms({keep, gone}, keep, &merged));
  DESIGN_FILE again;
  read(write(d), &again);
  EXPECT_EQ(again.netlist->find_atom("d|ch1|cdrmux"), nullptr);
  EXPECT_EQ(again.atom_count, d.atom_count - 1);
  EXPECT_EQ(again.netlist->find_atom("d|ch1|cdr")->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(3156))->get_source()->get_atom(),
            again.netlist->find_atom("d|ch0|cdrmux"));
  ASSERT_EQ(again.assignments.size(), 1u);
  EXPECT_EQ(again.assignments[0].target, "d|ch1|rx_pad");
  EXPECT_EQ(again.assignments[0].value, "PIN_S0_CH1_RXP");
}

// A name the reader would refuse is reported, not written.
TEST_F(DesignFileWriterTest, UnwritableNameIsRefused) {
  DESIGN_FILE d;
  read("design d -part TV-S1\n", &d);
  ASSERT_NE(wys_create_atom(d.netlist.get(), "d|a b", WYS_INFO::find_type_by_name("core_ff")->type), nullptr);
  std::string text = "untouched";
  std::string error;
  EXPECT_FALSE(hssi_design_file_write_text(*d.netlist, d.name, d.part, 0, d.assignments, d.options, &text, &error));
  EXPECT_EQ(text, "untouched");
  EXPECT_NE(error.find("d|a b"), std::string::npos) << error;
}

}  // namespace
