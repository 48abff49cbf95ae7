// The TV module's user texts (type words, cell names) and its explanations of failed placements,
// on designs that the design builder made on generated TV parts.
#include <gtest/gtest.h>

#include "host/base/cfg.h"
#include "host/device/dev_die_info.h"
#include "host/netlist/bpm.h"
#include "periph/hssi/hssi_msgs.h"
#include "tests/hssi/hssi_tv_design_fixture.h"

namespace {

// A message as id and text, its sub-messages after it as "  id text".
std::string describe(const MSG_POST* msg) {
  if (msg == nullptr) return "none";
  std::string out = std::to_string(msg->id()) + " " + msg->text();
  for (const MSG_POST* sub : msg->sub_messages()) out += "\n  " + std::to_string(sub->id()) + " " + sub->text();
  return out;
}

}  // namespace

class TvUserTextTest : public TvDesignTest {
 protected:
  void SetUp() override {
    TvDesignTest::SetUp();
    PFLOW_ENV::get()->set_bpm(&m_bpm);
  }
  // A bonded group of three, a channel on a CDR PLL used as transmit PLL, a channel on a
  // transmit PLL of the third kind, an FXMM interface.
  void load_design() {
    load("design d -part TV-S1\ntv_bonded_group d|g d|rc0 d|lc0 3\ntv_duplex d|x d|rc1 d|cmu -pll cdr\ntv_duplex d|y d|rc0 d|p3 -pll pll3\n"
         "fxmm d|fx d|x|tx_buf\n");
    build_linked();
  }
  FPP_LINK* link_between(FPP_CELL* src, FPP_CELL* dst) {
    for (FPP_LINK* l : src->links())
      if (l->source_cell() == src && l->destination_cell() == dst) return l;
    return nullptr;
  }
  // The module's explanation of a failure, as text.
  std::string explain(FPP_FAILED_CONSTRAINT failure, FPP_MSG_OVERRIDE* out = nullptr) {
    FPP_MSG_OVERRIDE override_msg;
    m_module->user_error(failure, override_msg);
    const std::string text = describe(override_msg.message);
    if (out != nullptr) {
      *out = override_msg;
      out->message = nullptr;
    }
    delete override_msg.message;
    return text;
  }
  static FPP_FAILED_CONSTRAINT requirement(FPP_CELL* cell, FPP_SYMBOL name, FPP_SYMBOL value, int detail = 1) {
    FPP_FAILED_CONSTRAINT f;
    f.kind = FPP_FAILED_CONSTRAINT::REQUIREMENT;
    f.cell = cell;
    f.requirement = name;
    f.requirement_value = value;
    f.detail = detail;
    return f;
  }
  // A routing failure of the link found while placing its source (detail 6) or destination.
  static FPP_FAILED_CONSTRAINT routing(FPP_LINK* link, int detail, bool at_source) {
    FPP_FAILED_CONSTRAINT f;
    f.kind = FPP_FAILED_CONSTRAINT::LINK;
    f.link = link;
    f.cell = at_source ? link->source_cell() : link->destination_cell();
    f.detail = detail;
    return f;
  }
  // Two partitions that keep their transceivers apart.
  void add_separating_partitions() {
    m_bpm.add_partition("d|g", 3);
    m_bpm.add_partition("d|x", 3);
  }
  FPP_CELL* hip_cluster(const char* type) {
    FPP_CELL* cluster = design()->create_cell(FPP_SYMBOL::use(type), std::string(type) + "~0");
    cluster->add_child(design()->create_cell(element_symbol(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP), "d|hip"));
    return cluster;
  }

  BPM_BOUNDARY_PORT_MANAGER m_bpm;
};

// The words of each type; element types outside the table speak through the device's user
// string of a transceiver element and answer false otherwise, leaving the text alone.
TEST_F(TvUserTextTest, UserTypeTable) {
  load_design();
  auto* m = m_module.get();
  struct ROW {
    FPP_SYMBOL type;
    const char* text;
  };
  const ROW rows[] = {
      {m->HSSI_TX_CHANNEL_CLUSTER, "Transmitter channel"},
      {m->HSSI_RX_CHANNEL_CLUSTER, "Receiver channel"},
      {FPP_SYMBOL::use("HSSI_TX_ATT_CHANNEL_CLUSTER"), "ATT Transmitter channel"},
      {FPP_SYMBOL::use("HSSI_RX_ATT_CHANNEL_CLUSTER"), "ATT Receiver channel"},
      {m->HSSI_REFCLK_CLUSTER, "HSSI reference clock input"},
      {FPP_SYMBOL::use("HSSI_SIX_PACK_CLUSTER"), "Bonded channel group"},
      {element_symbol(DEV_ELEMENT_CDR_PLL), "Channel PLL"},
      {m->CDR_PLL_MUX_CLUSTER, "Channel PLL"},
      {m->CDR_PLL_CHANNEL_CLUSTER, "Channel PLL"},
      {m->HSSI_PCIE_HIP_X1_CLUSTER, "PCI Express HIP (in x1 mode)"},
      {FPP_SYMBOL::use("HSSI_PCIE_HIP_X2_CLUSTER"), "PCI Express HIP (in x2 mode)"},
      {m->HSSI_PCIE_HIP_X4_CLUSTER, "PCI Express HIP (in x4 mode)"},
      {m->HSSI_PCIE_HIP_X8_CLUSTER, "PCI Express HIP (in x8 mode)"},
      {element_symbol(DEV_ELEMENT_HSSI_FXMM_INTERFACE), "HSSI FXMM Interface"},
  };
  for (const ROW& row : rows) {
    std::string text = "unchanged";
    EXPECT_TRUE(m->user_type(row.type, &text)) << row.type.text();
    EXPECT_EQ(text, row.text);
  }
  const FPP_SYMBOL cgb = element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  for (FPP_SYMBOL type : {cgb, element_symbol(DEV_ELEMENT_CORE_CLOCK_BUFFER), FPP_SYMBOL::use("IO_CLUSTER")}) {
    std::string text = "unchanged";
    EXPECT_FALSE(m->user_type(type, &text)) << type.text();
    EXPECT_EQ(text, "unchanged");
  }
  m->get_dev_die_info()->add_element_desc(DEV_ELEMENT_HSSI_PMA_TX_CGB)->set_string_data(2, "Transmit clock divider");
  std::string text;
  EXPECT_TRUE(m->user_type(cgb, &text));
  EXPECT_EQ(text, "Transmit clock divider");
  EXPECT_EQ(expect_internal_error([&] { m->user_type(cgb, nullptr); }).text(), "name != NULL");
}

// Cells by the user's names: channels by their pad, channel PLLs by the PLL with CMU or CDR (two
// blanks before the name), bonded groups by the master CGB, hard IP by the hard-IP atom. A channel
// without a channel pad falls back to the framework's name, which names the pad inside it and
// never starts with a blank.
TEST_F(TvUserTextTest, UserNames) {
  load_design();
  auto* m = m_module.get();
  FPP_CELL* six_pack = design()->create_cell(FPP_SYMBOL::use("HSSI_SIX_PACK_CLUSTER"), "six_pack");
  six_pack->add_child(tx("d|g|ch1"));
  six_pack->add_child(tx("d|g|ch2"));
  FPP_CELL* x4 = hip_cluster("HSSI_PCIE_HIP_X4_CLUSTER");
  cell("d|x|rx_pad")->add_requirement(FPP_SYMBOL::use("NEGATIVE_PAD"), FPP_NULL);
  struct CASE {
    FPP_CELL* cell;
    const char* with_type;
    const char* without_type;
  };
  const std::string rx_x = "d|x|rx_pad";
  const std::string rx_x_typed = "Receiver channel " + rx_x;
  const CASE cases[] = {
      {tx("d|g|ch1"), "Transmitter channel for I/O d|g|ch1|tx_pad", "d|g|ch1|tx_pad"},
      {rx("d|g|ch0"), "Receiver channel for I/O d|g|ch0|rx_pad", "d|g|ch0|rx_pad"},
      {rx("d|x"), rx_x_typed.c_str(), rx_x.c_str()},
      {cluster_of("d|cmu|pll", m->CDR_PLL_MUX_CLUSTER), "Channel PLL (CMU)  d|cmu|pll", "d|cmu|pll"},
      {cluster_of("d|x|cdr", m->CDR_PLL_MUX_CLUSTER), "Channel PLL (CDR)  d|x|cdr", "d|x|cdr"},
      {six_pack, "Bonded channel group with Central Clock Divider d|g|ch0|cgb", "d|g|ch0|cgb"},
      {x4, "PCI Express HIP (in x4 mode) d|hip", "d|hip"},
      {cell("d|g|ch0|cgb"), "d|g|ch0|cgb", "d|g|ch0|cgb"},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(m->user_name(c.cell, true), c.with_type) << c.cell->name();
    EXPECT_EQ(m->user_name(c.cell, false), c.without_type) << c.cell->name();
  }
  EXPECT_EQ(m->user_ip_name(tx("d|g|ch1")), tx("d|g|ch1")->name());
  x4->add_child(design()->create_cell(element_symbol(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP), "d|hip2"));
  EXPECT_EQ(expect_internal_error([&] { m->user_name(x4, true); }).text(), "pcie_hip_cells.size() == 1");
}

// Failed requirements: merge groups (second flag), FXMM groups, Linkboot and power supplies; two
// separating partitions turn only the merge explanations into the partition message.
TEST_F(TvUserTextTest, ResourceFailureMatrix) {
  load_design();
  auto* m = m_module.get();
  FPP_CELL* fx = cell("d|fx");
  FPP_CELL* tx_buf = cell("d|x|tx_buf");
  FPP_CELL* hip = hip_cluster("HSSI_PCIE_HIP_X1_CLUSTER")->children().front();
  FPP_FAILED_CONSTRAINT merge = requirement(fx, FPP_SYMBOL::use("MERGE_GROUP"), FPP_NULL);
  merge.tried_locations = m->get_fpp_device()->get_locations(fx->type());
  const std::string tried = std::to_string(merge.tried_locations.size());
  const FPP_SYMBOL voltage = FPP_SYMBOL::use("VOLTAGE_10");
  struct CASE {
    const char* what;
    FPP_FAILED_CONSTRAINT failure;
    std::string expected;
    std::string with_partitions;
  };
  const std::unique_ptr<MSG_POST> partition_msg(hssi_make_msg_zic_cannot_merge_across_partitions());
  const std::string partitions = "178014 " + partition_msg->text();
  const std::string power = "178007 Could not find location for d|x|tx_buf that satisfies the VCC_HSSI_RX requirement of 1.0V";
  const CASE cases[] = {
      {"merge group", merge, "170003 Can't place HSSI FXMM Interface d|fx: it cannot share any of the " + tried + " locations tried with the cells placed there",
       partitions},
      {"FXMM group", requirement(fx, FPP_SYMBOL::use("HSSI_FXMM_INTERFACE_GROUP"), FPP_NULL),
       "178013 Node is not compatible with other nodes placed at the same location either because there are too few available HSSI FXMM "
       "Interface locations, or the nodes belong to different transceiver reconfiguration groups, or both.",
       partitions},
      {"Linkboot", requirement(hip, m->LBT_HIP, FPP_NULL), "178010 Could not find location for d|hip that supports Linkboot",
       "178010 Could not find location for d|hip that supports Linkboot"},
      {"power", requirement(tx_buf, HSSI_MODULE::s_power_supply_symbols[0], voltage), power, power},
      {"other requirement", requirement(tx_buf, FPP_SYMBOL::use("HSSI"), FPP_NULL), "none", "none"},
  };
  FPP_MSG_OVERRIDE flags;
  for (const CASE& c : cases) EXPECT_EQ(explain(c.failure), c.expected) << c.what;
  explain(merge, &flags);
  EXPECT_TRUE(flags.merge_group_failure);
  EXPECT_FALSE(flags.suppress_placer_text);
  explain(cases[1].failure, &flags);
  EXPECT_FALSE(flags.merge_group_failure);
  FPP_FAILED_CONSTRAINT other_kind = merge;
  other_kind.kind = 2;
  EXPECT_EQ(explain(other_kind), "none");

  // One separating partition is not enough; the FXMM cell's port signal says the same.
  m_bpm.add_partition("d|g", 3);
  EXPECT_EQ(explain(cases[1].failure), cases[1].expected);
  EXPECT_EQ(m->user_error_port_signal(fx, 0, nullptr), nullptr);
  m_bpm.add_partition("d|x", 3);
  for (const CASE& c : cases) EXPECT_EQ(explain(c.failure), c.with_partitions) << c.what;
  std::unique_ptr<MSG_POST> signal(m->user_error_port_signal(fx, 0, nullptr));
  ASSERT_NE(signal, nullptr);
  EXPECT_EQ(signal->id(), 178014u);
  EXPECT_EQ(m->user_error_port_signal(tx_buf, 0, nullptr), nullptr);

  EXPECT_EQ(expect_internal_error([&] { explain(requirement(hip, m->LBT_HIP, FPP_NULL, 2)); }).text(), "Unexpected resource failure for LBT_HIP");
}

// Failed routes by kind of link and detail code: the message, the link's other end and where the
// related cells were placed; reference clocks blocked by restrictions only suppress the placer's
// text; codes the explanations do not expect leave the placer's own message.
TEST_F(TvUserTextTest, RoutingFailureMatrix) {
  load_design();
  auto* m = m_module.get();
  FPP_DEVICE* dev = m->get_fpp_device();
  // Where the related cells sit: the CMU PLL, the LC PLL, channel d|x's pads, ch1's transmit pad.
  FPP_CELL* cmu = cell("d|cmu|pll");
  design()->place(cmu, dev->get_locations(cmu->type()).front());
  for (const char* pad : {"d|x|tx_pad", "d|x|rx_pad", "d|g|ch1|tx_pad", "d|rc0|pad"}) {
    const std::vector<FPP_LOCATION*> sites = dev->get_locations(cell(pad)->type());
    for (FPP_LOCATION* site : sites) {
      if (site->get_cells().empty()) {
        design()->place(cell(pad), site);
        break;
      }
    }
  }
  const auto where = [](FPP_CELL* c) { return c->user_cdesc() + " was placed in location " + std::string(c->location()->name()); };
  FPP_LINK* pll_clock = link_between(cmu, cell("d|x|cgb"));
  FPP_CELL* lc = cell("d|lc0|pll");
  FPP_LINK* lc_clock = link_between(lc, cell("d|g|ch0|cgb"));
  design()->place(lc, dev->get_locations(lc->type()).front());
  FPP_LINK* p3_clock = link_between(cell("d|p3|pll"), cell("d|y|cgb"));
  FPP_LINK* refclk = link_between(cell("d|rc0|div"), cell("d|g|ch0|cdrmux"));
  FPP_LINK* duplex = link_between(tx("d|x"), rx("d|x"));
  FPP_LINK* bonding = link_between(cell("d|g|ch0|cgb"), cell("d|g|ch1|cgb"));
  FPP_LINK* cp_pair = FPP_LINK::create(tx("d|g|ch0"), m->OPORT_CP_BONDING, tx("d|g|ch1"), m->IPORT_CP_BONDING);
  FPP_LINK* cp_self = FPP_LINK::create(tx("d|g|ch1"), m->OPORT_CP_BONDING, tx("d|g|ch1"), m->IPORT_CP_BONDING);
  ASSERT_TRUE(pll_clock && lc_clock && p3_clock && refclk && duplex && bonding);
  // Channel clusters are named by the user's pads, in the main texts and in the host's
  // sub-message on the link's other end; a transmit clock line's ends are the PLL and the
  // channel, not the CGB inside it.
  struct CASE {
    const char* what;
    FPP_FAILED_CONSTRAINT failure;
    std::string expected;
  };
  const CASE cases[] = {
      {"PLL clock, at the PLL", routing(pll_clock, 6, true),
       "178001 Could not find x1 clock line from the Channel PLL (CMU)  d|cmu|pll to destination Transmitter channel for I/O d|x|tx_pad\n"
       "  170002 The connection goes to d|x|cgb (not placed)\n"
       "  178011 " + where(cmu) + "\n  178011 " + where(cell("d|x|tx_pad"))},
      {"PLL clock, at the channel", routing(pll_clock, 7, false),
       "178001 Could not find x1 clock line from source Channel PLL (CMU)  d|cmu|pll to the Transmitter channel for I/O d|x|tx_pad\n"
       "  170002 The connection comes from Channel PLL d|cmu|pll (placed in location " + fpp_location_user_name(cmu->location()) + ")\n"
       "  178011 " + where(cmu) + "\n  178011 " + where(cell("d|x|tx_pad"))},
      {"PLL clock, unexpected code", routing(pll_clock, 9, true), "none"},
      {"PLL clock, other code", routing(pll_clock, 8, true), "none"},
      {"LC PLL clock, at the channel", routing(lc_clock, 7, false),
       "178001 Could not find x1 clock line from source LC PLL d|lc0|pll to the Transmitter channel for I/O d|g|ch0|tx_pad\n"
       "  170002 The connection comes from LC PLL d|lc0|pll (placed in location " + fpp_location_user_name(lc->location()) + ")\n"
       "  178011 " + where(lc)},
      {"LC PLL clock, at the PLL", routing(lc_clock, 6, true),
       "178001 Could not find x1 clock line from the LC PLL d|lc0|pll to destination Transmitter channel for I/O d|g|ch0|tx_pad\n"
       "  170002 The connection goes to d|g|ch0|cgb (not placed)\n"
       "  178011 " + where(lc)},
      {"third-kind PLL clock, at the channel", routing(p3_clock, 7, false),
       "178001 Could not find x1 clock line from source d|p3|pll to the Transmitter channel for I/O d|y|tx_pad\n"
       "  170002 The connection comes from d|p3|pll (not placed)"},
      {"LC PLL clock, restricted", routing(lc_clock, 8, false), "none"},
      {"LC PLL clock, no port node", routing(lc_clock, 9, false), "none"},
      {"reference clock", routing(refclk, 7, false),
       "178002 Could not find reference clock network from source d|rc0|div to the d|g|ch0|cdrmux\n"
       "  170002 The connection comes from d|rc0|div (not placed)\n  178011 " + where(cell("d|rc0|pad"))},
      {"reference clock, code 1", routing(refclk, 1, true),
       "178002 Could not find reference clock network from the d|rc0|div to destination d|g|ch0|cdrmux\n"
       "  170002 The connection goes to d|g|ch0|cdrmux (not placed)\n  178011 " +
           where(cell("d|rc0|pad"))},
      {"reference clock, unexpected code", routing(refclk, 9, true), "none"},
      {"duplex", routing(duplex, 6, true),
       "178003 Could not find duplex location to place duplex channel consisting of the Transmitter channel for I/O d|x|tx_pad and "
       "destination Receiver channel for I/O d|x|rx_pad\n"
       "  170002 The connection goes to Receiver channel for I/O d|x|rx_pad (not placed)\n"
       "  178011 " + where(cell("d|x|tx_pad")) + "\n  178011 " + where(cell("d|x|rx_pad"))},
      {"duplex, unexpected code", routing(duplex, 1, true), "none"},
      {"bonding clock", routing(bonding, 6, true),
       "178004 Could not find location for destination d|g|ch1|cgb that enable routing of bonding clock lines\n"
       "  170002 The connection goes to d|g|ch1|cgb (not placed)"},
      {"bonding clock, restricted", routing(bonding, 8, true), "none"},
      {"control-plane bonding pair", routing(cp_pair, 7, false),
       "178006 Could not find locations for source Transmitter channel for I/O d|g|ch0|tx_pad and the Transmitter channel for I/O "
       "d|g|ch1|tx_pad that enable routing of control-plane bonding signals\n"
       "  170002 The connection comes from Transmitter channel for I/O d|g|ch0|tx_pad (not placed)\n  178011 " + where(cell("d|g|ch1|tx_pad"))},
      {"control-plane bonding to itself", routing(cp_self, 9, true),
       "178005 Could not find location for the Transmitter channel for I/O d|g|ch1|tx_pad that enable routing of control-plane "
       "bonding signals\n"
       "  170002 The connection goes to Transmitter channel for I/O d|g|ch1|tx_pad (not placed)\n  178011 " + where(cell("d|g|ch1|tx_pad"))},
  };
  for (const CASE& c : cases) EXPECT_EQ(explain(c.failure), c.expected) << c.what;

  FPP_MSG_OVERRIDE flags;
  EXPECT_EQ(explain(routing(refclk, 8, false), &flags), "none");
  EXPECT_TRUE(flags.suppress_placer_text);
  EXPECT_FALSE(flags.merge_group_failure);
  explain(routing(pll_clock, 6, true), &flags);
  EXPECT_FALSE(flags.suppress_placer_text);
}

// The hard IP's reset pin: one line per location tried, the cells already there, and the pad
// locations that could serve.
TEST_F(TvUserTextTest, ResetPinOfTheHardIp) {
  load_design();
  auto* m = m_module.get();
  FPP_CELL* hip = hip_cluster("HSSI_PCIE_HIP_X1_CLUSTER")->children().front();
  FPP_CELL* pad = design()->create_cell(m->IO_PAD, "d|perst");
  FPP_LINK* perst = FPP_LINK::create(pad, FPP_SYMBOL::use("OPORT_116"), hip, FPP_SYMBOL::use("IPORT_5996"));
  std::vector<FPP_LOCATION*> pads = m->get_fpp_device()->get_locations(m->IO_PAD);
  ASSERT_GE(pads.size(), 2u);
  design()->place(cell("d|x|tx_pad"), pads[1]);
  FPP_FAILED_CONSTRAINT f = routing(perst, 6, true);
  f.tried_locations = {pads[0], pads[1]};
  std::string expected = "10104 Unable to find a path between I/O pad and PINPERST port of PCI Express Hard IP.\n"
                         "  10151 \"" + std::string(pads[0]->name()) + "\" is not a legal location for \"d|perst\" connected to PINPERSTN of PCI Express Hard IP.\n"
                         "  10151 \"" + std::string(pads[1]->name()) + "\" is not a legal location for \"d|perst\" connected to PINPERSTN of PCI Express Hard IP.\n"
                         "  184055 Already placed at this location: d|x|tx_pad";
  const std::map<int, std::string>& names = m->get_hip_pad_location_names();
  if (!names.empty()) {
    std::string list;
    for (const auto& [gid, name] : names) list += (list.empty() ? "" : ", ") + name;
    expected += "\n  10371 " + std::to_string(names.size()) + " potential location" + (names.size() == 1 ? "" : "s") + " for I/O pad: " + list + ".";
  }
  EXPECT_EQ(explain(f), expected);
}

// Asked for, the unexpected codes of transmit-PLL, reference-clock and duplex routes are internal
// errors.
TEST_F(TvUserTextTest, VerifiedOverridesTurnUnexpectedCodesIntoInternalErrors) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("fpp_verify_error_overrides", "on");
    load_design();
    FPP_LINK* pll_clock = link_between(cell("d|cmu|pll"), cell("d|x|cgb"));
    FPP_LINK* refclk = link_between(cell("d|rc0|div"), cell("d|g|ch0|cdrmux"));
    FPP_LINK* duplex = link_between(tx("d|x"), rx("d|x"));
    EXPECT_EQ(expect_internal_error([&] { explain(routing(pll_clock, 1, true)); }).text(), "Unexpected routing failure from TX-PLL");
    EXPECT_EQ(expect_internal_error([&] { explain(routing(refclk, 9, true)); }).text(), "Unexpected routing failure from REF_IQCLK");
    EXPECT_EQ(expect_internal_error([&] { explain(routing(duplex, 9, true)); }).text(), "Unexpected routing failure for duplex channels");
  });
}
