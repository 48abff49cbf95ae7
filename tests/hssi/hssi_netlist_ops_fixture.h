// A small hand-made transceiver device and a netlist builder for the tests of the pre-placement
// netlist operations.
#pragma once

#include <memory>
#include <string>

#include "host/assign/acf.h"
#include "host/assign/dloc.h"
#include "host/netlist/amm.h"
#include "host/netlist/bpm.h"
#include "host/netlist/cga.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/cclk.h"
#include "host/periph/cio.h"
#include "periph/hssi/hssi_device_info.h"
#include "tests/hssi/hssi_device_fixtures.h"
#include "tests/support/host_fixture.h"

// Device: the core clock buffer (518, section 0) with its clock input 71 and output 22; a PMA
// deserializer 1890 whose clock output 7765 reaches the clock buffer's input only; a TX PCS-PMA
// interface 1897 whose outputs 7837 and 10609 reach the core; a CDR PLL 1851 whose reference
// clock 3156 the clock buffer's output reaches (8471 rotates with 3156); a PMA RX buffer 1889
// whose output 5104 reaches the CDR PLL's 3156; a reference-clock divider 1894 whose output 7790
// reaches the CDR reference-clock mux 1888 (input 2103); PMA aux 1887 and UC 1953 blocks, two
// each unless given (a count of 0 leaves the element out of the device).
class NETLIST_OPS_DEVICE {
 public:
  explicit NETLIST_OPS_DEVICE(int aux_blocks = 2, int uc_blocks = 2) {
    using P = MINI_DEVICE::PORT;
    const DYGR_PORT_KIND I = DYGR_PORT_INPUT, O = DYGR_PORT_OUTPUT;
    m.data.section_table().insert(m.data.section_table().begin(), {HINF_DEVICE_SECTION_0, {DEV_ELEMENT_CORE_CLOCK_BUFFER}, {}});
    m.element(DEV_ELEMENT_CORE_CLOCK_BUFFER, {P{I, 71}, P{O, 22}});
    m.element(DEV_ELEMENT_HSSI_PMA_RX_DESER, {P{O, 7765}});
    m.element(DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, {P{O, 7837}, P{O, 10609}});
    m.element(DEV_ELEMENT_CDR_PLL, {P{I, 3156}, P{I, 3169}, P{I, 8471}});
    m.element(DEV_ELEMENT_HSSI_PMA_RX_BUF, {P{I, 2897}, P{O, 5104}});
    m.element(DEV_ELEMENT_HSSI_REFCLK_DIVIDER, {P{I, 2102}, P{O, 7790}});
    m.element(DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX, {P{I, 2103}});
    if (aux_blocks > 0) m.element(DEV_ELEMENT_HSSI_PMA_AUX, {P{O, 7731}});
    if (uc_blocks > 0) m.element(DEV_ELEMENT_HSSI_PMA_UC, {P{O, 9562}});
    const int clkbuf = m.block(DEV_ELEMENT_CORE_CLOCK_BUFFER);
    const int deser = m.block(DEV_ELEMENT_HSSI_PMA_RX_DESER);
    const int tx = m.block(DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE);
    const int cdr = m.block(DEV_ELEMENT_CDR_PLL);
    const int rxbuf = m.block(DEV_ELEMENT_HSSI_PMA_RX_BUF);
    const int div = m.block(DEV_ELEMENT_HSSI_REFCLK_DIVIDER);
    const int mux = m.block(DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX);
    for (int i = 0; i < aux_blocks; ++i) m.block(DEV_ELEMENT_HSSI_PMA_AUX);
    for (int i = 0; i < uc_blocks; ++i) m.block(DEV_ELEMENT_HSSI_PMA_UC);
    m.chain({m.out(deser, 7765), m.wire(), m.in(clkbuf, 71)});
    m.chain({m.out(clkbuf, 22), m.wire(), m.in(cdr, 3156)});
    m.chain({m.out(tx, 7837), m.wire(), m.re(tv::E_CSINK)});
    m.chain({m.out(tx, 10609), m.wire(), m.re(tv::E_CSINK)});
    m.chain({m.out(rxbuf, 5104), m.wire(), m.in(cdr, 3156)});
    m.chain({m.out(div, 7790), m.wire(), m.in(mux, 2103)});
    m.data.iport_rotation_infos().push_back({DEV_ELEMENT_CDR_PLL, {{DB_IPORT_CDR_PLL_REFCLK, 0}, {static_cast<DB_INPUT_PORT_TYPE>(8471), 0}},
                                             {DB_MAX_INPUT_PORT_TYPE, 0}});
    m.data.set_refclk_insertion_ports({static_cast<DB_INPUT_PORT_TYPE>(2102), 0}, {DBS_TRANSLATOR::get_oport_symbol_by_type(DB_OPORT_REFCLKOUT), 0},
                                      {static_cast<DB_INPUT_PORT_TYPE>(2897), 0},
                                      {DBS_TRANSLATOR::get_oport_symbol_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(5104)), 0});
    m.data.rx_pin_refclk_elements() = {DEV_ELEMENT_CDR_PLL};
    m.finish();
    // Pads: a dedicated reference-clock pin, a transceiver RX pin and a general-purpose pin, each
    // with a location name of the part's translator.
    auto pads = std::make_unique<DEV_PAD_INFO>();
    int gid = 0x7fff0000;
    for (const auto& [name, refclk_capable, dedicated] : {std::tuple{"REFCLK0", true, true}, {"RX0", true, false}, {"GPIO0", false, false}}) {
      DEV_PAD pad;
      pad.set_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID, gid);
      if (refclk_capable) pad.set_bool_data(DEV_PAD_BOOL_REFCLK_CAPABLE, true);
      if (dedicated) pad.set_bool_data(DEV_PAD_BOOL_DEDICATED_REFCLK, true);
      pads->add_pad(pad);
      dloc_get_translator(m.device->get_part_info()->get_part())->add_pad(name, gid++);
    }
    m.device->set_pad_info(std::move(pads));
    info = std::make_unique<HSSI_DEVICE_INFO>(m.device.get(), &m.data, true, false);
    info->init(all_elements_enabled());
  }

  MINI_DEVICE m;
  std::unique_ptr<HSSI_DEVICE_INFO> info;
};

// A netlist with the helpers the tests use to build it.
class NETLIST_OPS_TEST : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    CCLK_PROMOTION_RULE::clear_rules();
    CIO_IO_STANDARD_CHANGER::clear_change_log();
  }

  // Starts over with an empty netlist (for tables of cases in one test).
  void reset_netlist() {
    m_netlist = std::make_unique<CDB_ATOM_NETLIST>();
    m_amu = std::make_unique<AMM_ATOM_MOD_UTILITY>(m_netlist.get());
    CCLK_PROMOTION_RULE::clear_rules();
    CIO_IO_STANDARD_CHANGER::clear_change_log();
  }
  CDB_ATOM_NETLIST* nl() const { return m_netlist.get(); }
  AMM_ATOM_MOD_UTILITY* amu() const { return m_amu.get(); }

  CDB_ATOM_NODE* atom(const std::string& path, int type) {
    CDB_ATOM_NODE* a = wys_create_atom(nl(), path, static_cast<CDB_ATOM_TYPE>(type));
    EXPECT_NE(a, nullptr) << path;
    return a;
  }
  CDB_ATOM_OTERM* out(CDB_ATOM_NODE* a, int port, int index = 0) {
    return a->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(port), static_cast<uint16_t>(index));
  }
  CDB_ATOM_ITERM* in(CDB_ATOM_NODE* a, int port, int index = 0) {
    return a->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(port), static_cast<uint16_t>(index));
  }
  // Connects output (port) of `src` to input (port) of `dst`; returns the input term.
  CDB_ATOM_ITERM* wire(CDB_ATOM_NODE* src, int oport, CDB_ATOM_NODE* dst, int iport, int iindex = 0) {
    CDB_ATOM_ITERM* t = in(dst, iport, iindex);
    out(src, oport)->insert_fanout(t);
    return t;
  }
  // Gives the atom's instance a location assignment ("PIN_<pad>").
  static void locate(const CDB_ATOM_NODE* a, const std::string& location) {
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager() != nullptr ? ACF_MANAGER::get_acf_manager() : ACF_MANAGER::create_acf_manager();
    if (!acf->is_project_open()) acf->open_project("netlist_ops");
    acf->get_revision_manager()->set_instance_assignment(a->get_instance_name(), ACF_LOCATION, location);
  }
  static int enum_param(const CDB_ATOM_NODE* a, int id) {
    int v = -1;
    cga_current_interface()->get_enum_data(a, static_cast<CGA_ENUM_DATA_ENUM>(id), &v);
    return v;
  }
  static std::vector<std::string> rule_texts() {
    std::vector<std::string> texts;
    for (const auto& rule : CCLK_PROMOTION_RULE::rules()) texts.push_back(rule->text());
    return texts;
  }

  std::unique_ptr<CDB_ATOM_NETLIST> m_netlist = std::make_unique<CDB_ATOM_NETLIST>();
  std::unique_ptr<AMM_ATOM_MOD_UTILITY> m_amu = std::make_unique<AMM_ATOM_MOD_UTILITY>(m_netlist.get());
};
