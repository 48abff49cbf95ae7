// Fixture of the TERMOLAV design-side tests: a design file read onto its generated TV part, a TV
// module after its device step, and the design's leaf cells and clusters built by the design
// builder with the TV flags (after the I/O module's cells, as the flow does).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_design_dump.h"
#include "host/fpp/fpp_device.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/design_file.h"
#include "host/pcc/pcc_cluster_info.h"
#include "host/pcc/pcc_strip_clusters.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "periph/hssi/hssi_design_builder.h"
#include "periph/hssi/hssi_fpp_design_builder_if.h"
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_module_design_creator.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_util.h"
#include "tests/hssi/hssi_framework_fixture.h"

// The module with the state the design-side tests look at made public.
class TEST_TV_DESIGN_MODULE : public HSSI_MODULE {
 public:
  using HSSI_MODULE::CDR_PLL_CHANNEL_CLUSTER;
  using HSSI_MODULE::CDR_PLL_MUX_CLUSTER;
  using HSSI_MODULE::CORE_ROUTING;
  using HSSI_MODULE::HSSI_DEDICATED_REFCLK;
  using HSSI_MODULE::HSSI_NO_XN_ROUTE;
  using HSSI_MODULE::HSSI_PCIE_HIP_X1_CLUSTER;
  using HSSI_MODULE::HSSI_PCIE_HIP_X4_CLUSTER;
  using HSSI_MODULE::HSSI_PCIE_HIP_X8_CLUSTER;
  using HSSI_MODULE::HSSI_REFCLK_CLUSTER;
  using HSSI_MODULE::HSSI_RX_CHANNEL_CLUSTER;
  using HSSI_MODULE::HSSI_TX_CHANNEL_CLUSTER;
  using HSSI_MODULE::IPORT_CDR_PLL_CP_BONDING;
  using HSSI_MODULE::IPORT_CP_BONDING;
  using HSSI_MODULE::IPORT_RX_DUPLEX_IN;
  using HSSI_MODULE::IPORT_TX_DUPLEX_IN;
  using HSSI_MODULE::IPORT_X6_ONLY_BONDING;
  using HSSI_MODULE::LBT_HIP;
  using HSSI_MODULE::MERGE_GROUP;
  using HSSI_MODULE::IO_PAD;
  using HSSI_MODULE::LC_PLL_CHANNEL_CLUSTER;
  using HSSI_MODULE::GPIO;
  using HSSI_MODULE::HSSI_FXMM_INTERFACE_GROUP;
  using HSSI_MODULE::IO_CLUSTER;
  using HSSI_MODULE::JTAG_PAD;
  using HSSI_MODULE::PROGRAMMING_PAD;
  using HSSI_MODULE::m_hssi_err_msg;
  using HSSI_MODULE::m_bonded_groups;
  using HSSI_MODULE::m_cell_to_bonded_group;
  using HSSI_MODULE::m_hssi_atoms;
  using HSSI_MODULE::m_location_to_cp_bonding_util;
  using HSSI_MODULE::m_tx_channel_duplicates;
  using HSSI_MODULE::m_refclk_rx_clusters;
  using HSSI_MODULE::m_refclk_tx_clusters;
  using HSSI_MODULE::OPORT_CDR_PLL_CP_BONDING;
  using HSSI_MODULE::OPORT_CP_BONDING;
  using HSSI_MODULE::OPORT_PINPERSTN;
  using HSSI_MODULE::OPORT_RX_DUPLEX_OUT;
  using HSSI_MODULE::OPORT_TX_DUPLEX_OUT;
  using HSSI_MODULE::OPORT_X6_ONLY_BONDING;
  using HSSI_MODULE::s_tx_channel_duplicated;
};

class TvDesignTest : public HssiFrameworkTest {
 protected:
  void TearDown() override {
    m_creator.reset();
    if (m_module) m_module->cleanup_design();
    if (m_module) m_module->cleanup_device();
    m_module.reset();
    TEST_TV_DESIGN_MODULE::s_tx_channel_duplicated = false;
    HssiFrameworkTest::TearDown();
  }

  // Reads the design text onto its part and runs the module's device step.
  void load(const std::string& text) {
    std::string error;
    ASSERT_TRUE(hssi_design_file_read_text(text, "test.hssi", &m_design, &error)) << error;
    make_current_device(*find_part(m_design.part));
    use_families(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
    PFLOW_ENV::get()->set_netlist(m_design.netlist.get());
    PFLOW_ENV::get()->set_chip_db_entry(m_design.chip.get());
    m_amu = std::make_unique<AMM_ATOM_MOD_UTILITY>(m_design.netlist.get());
    PFLOW_ENV::get()->set_amu(m_amu.get());
    m_module.reset(new TEST_TV_DESIGN_MODULE());
    fpp_make_core_routing(m_module->get_fpp_device());
    CIO_PERIPH_MODULE::create_device(m_module->get_fpp_device(), DMGR_UTILITY::get_current_device());
    ASSERT_TRUE(m_module->create_device());
    pcc_make_strip_clusters(m_module->get_fpp_device(), DMGR_UTILITY::get_current_device());
    m_creator = std::make_unique<HSSI_MODULE_DESIGN_CREATOR>(m_module.get());
  }

  // The design builder's cells and clusters (I/O module's cells first).
  void build_cells() {
    m_module->reset_design();
    m_creator = std::make_unique<HSSI_MODULE_DESIGN_CREATOR>(m_module.get());
    CIO_PERIPH_MODULE::create_design(design(), m_design.netlist.get());
    HSSI_FPP_DESIGN_BUILDER_IF adapter(m_module.get(), m_module->get_common_symbols(), design(), nullptr, false);
    HSSI_DESIGN_BUILDER builder(m_design.netlist.get(), m_module->get_device_data(), hssi_get_util()->get_device_info(), &adapter,
                                m_module.get(), false, false);
    builder.build();
  }
  // Cells, clusters and the TV duplex link rule.
  void build_linked() {
    build_cells();
    std::vector<PCC_CLUSTER_INFO> infos;
    m_creator->init_clustering_rules(&infos);
    m_module->init_restrict();
    for (const PCC_CLUSTER_INFO& info : infos) ASSERT_TRUE(m_module->cluster_cells(info));
    m_module->remove_restrict();
    m_creator->create_rx_duplex_return_links(m_module->HSSI_RX_CHANNEL_CLUSTER);
  }

  // A link from a core cell into the PLD interface's clock input 6888, as a core clock makes it.
  void link_pld_clock(const std::string& core_path, const std::string& pld_interface_path) {
    FPP_CELL* pld = cell(pld_interface_path);
    const FPP_SYMBOL port = m_module->iport_enum_to_symbol(pld->type(), static_cast<DB_INPUT_PORT_TYPE>(6888), 0).second;
    FPP_LINK::create(cell(core_path), FPP_SYMBOL::use("OPORT_22"), pld, port, 0);
  }

  FPP_DESIGN* design() const { return m_module->get_fpp_design(); }
  CDB_ATOM_NODE* atom(const std::string& path) const {
    for (CDB_ATOM_NODE* a : m_design.netlist->nodes(CDB_TRAVERSE))
      if (a->get_string_hpath() == path) return a;
    return nullptr;
  }
  FPP_CELL* cell(const std::string& atom_path) const {
    CDB_ATOM_NODE* a = atom(atom_path);
    return a != nullptr ? design()->get_cell_by_payload(a->get_id()) : nullptr;
  }
  FPP_CELL* cell_named(const std::string& name) const {
    for (FPP_CELL* c : design()->get_cells())
      if (c->name() == name) return c;
    return nullptr;
  }
  // The cluster of the type that holds the atom's cell.
  FPP_CELL* cluster_of(const std::string& atom_path, FPP_SYMBOL type) const {
    FPP_CELL* c = cell(atom_path);
    return c != nullptr ? c->ancestor(type) : nullptr;
  }
  static FPP_SYMBOL element_symbol(int element) {
    return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(element));
  }
  // The links that leave the cell at the port, as destination cells.
  static std::vector<FPP_CELL*> destinations(const FPP_CELL* c, FPP_SYMBOL port) {
    std::vector<FPP_CELL*> out;
    for (const FPP_LINK* l : c->get_links(port))
      if (l->source_cell() == c && l->source_port() == port) out.push_back(l->destination_cell());
    return out;
  }
  std::string dump() const { return fpp_dump_design(*design()); }
  // The channel's TX and RX channel clusters (by its PCS blocks), each linked to the other once
  // through its duplex ports; returns them.
  std::pair<FPP_CELL*, FPP_CELL*> expect_duplex_pair(const std::string& channel) const {
    SCOPED_TRACE(channel);
    FPP_CELL* tx = cluster_of(channel + "|tx_pcs", m_module->HSSI_TX_CHANNEL_CLUSTER);
    FPP_CELL* rx = cluster_of(channel + "|rx_pcs", m_module->HSSI_RX_CHANNEL_CLUSTER);
    EXPECT_NE(tx, nullptr);
    EXPECT_NE(rx, nullptr);
    if (tx != nullptr && rx != nullptr) {
      EXPECT_EQ(destinations(tx, m_module->OPORT_TX_DUPLEX_OUT), std::vector<FPP_CELL*>{rx});
      EXPECT_EQ(destinations(rx, m_module->OPORT_RX_DUPLEX_OUT), std::vector<FPP_CELL*>{tx});
    }
    return {tx, rx};
  }

  // The TX channel-cluster locations of the bonding group that covers the most channels, in
  // channel order.
  std::vector<FPP_LOCATION*> bonding_channels() {
    // The widest group that TX channel locations map to (a later bonding record's groups take over
    // the map entries of an earlier one's).
    HSSI_CP_BONDING_UTIL* widest = nullptr;
    for (FPP_LOCATION* l : m_module->get_fpp_device()->get_locations(m_module->HSSI_TX_CHANNEL_CLUSTER)) {
      HSSI_CP_BONDING_UTIL* u = m_module->get_cp_bonding_util_of_location(l->id());
      if (u != nullptr && (widest == nullptr || u->num_channels() > widest->num_channels())) widest = u;
    }
    std::vector<FPP_LOCATION*> out(static_cast<std::size_t>(widest->num_channels()), nullptr);
    for (FPP_LOCATION* l : m_module->get_fpp_device()->get_locations(m_module->HSSI_TX_CHANNEL_CLUSTER)) {
      const int i = widest->channel_index(l->id());
      if (i >= 0 && m_module->get_cp_bonding_util_of_location(l->id()) == widest) out[static_cast<std::size_t>(i)] = l;
    }
    return out;
  }
  // The TX and RX channel clusters of a channel made by tv_duplex.
  FPP_CELL* tx(const std::string& ch) { return cluster_of(ch + "|tx_pcs", m_module->HSSI_TX_CHANNEL_CLUSTER); }
  FPP_CELL* rx(const std::string& ch) { return cluster_of(ch + "|rx_pcs", m_module->HSSI_RX_CHANNEL_CLUSTER); }

  DESIGN_FILE m_design;
  std::unique_ptr<AMM_ATOM_MOD_UTILITY> m_amu;
  MODULE_PTR<TEST_TV_DESIGN_MODULE> m_module;
  std::unique_ptr<HSSI_MODULE_DESIGN_CREATOR> m_creator;
};
