// The I/O module: on the design side pads with their buffers under GPIO-requiring IO_CLUSTER
// cells, differential pads sharing one cluster, cells for core clock buffers; on the device side
// the IO_CLUSTER locations of the device's pin groups.
#include <gtest/gtest.h>

#include <memory>

#include "host/device/dev_device.h"
#include "host/device/dygr_route_info.h"
#include "host/assign/acf.h"
#include "host/devices/tv_generator.h"
#include "host/fpp/fpp_device.h"

#include "host/fpp/fpp_design.h"
#include "host/netlist/cdb.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pcc_translator.h"
#include "host/periph/cio_module.h"
#include "tests/support/host_fixture.h"

namespace {

CDB_ATOM_NODE* make(CDB_ATOM_NETLIST& n, const std::string& name, int type) {
  return wys_create_atom(&n, name, static_cast<CDB_ATOM_TYPE>(type));
}
void wire(CDB_ATOM_NODE* src, int oport, CDB_ATOM_NODE* dst, int iport, uint16_t index = 0) {
  CDB_ATOM_OTERM* o = src->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(oport));
  if (o == nullptr) o = src->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(oport));
  o->insert_fanout(dst->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(iport), index));
}

}  // namespace

class CioModuleTest : public HostTest {};

TEST_F(CioModuleTest, ClustersPadsWithBuffers) {
  PCC_TRANSLATOR::get()->reset();
  CDB_ATOM_NETLIST netlist;
  CDB_ATOM_NODE* rx_pad = make(netlist, "rx_pad", 207);
  CDB_ATOM_NODE* rx_ibuf = make(netlist, "rx_ibuf", 201);
  CDB_ATOM_NODE* tx_obuf = make(netlist, "tx_obuf", 202);
  CDB_ATOM_NODE* tx_pad = make(netlist, "tx_pad", 207);
  CDB_ATOM_NODE* p_pad = make(netlist, "p_pad", 207);
  CDB_ATOM_NODE* n_pad = make(netlist, "n_pad", 207);
  CDB_ATOM_NODE* diff = make(netlist, "diff_ibuf", 201);
  CDB_ATOM_NODE* clk = make(netlist, "clkbuf", 50);
  CDB_ATOM_NODE* ff = make(netlist, "ff", 51);
  CDB_ATOM_NODE* placed = make(netlist, "placed_pad", 207);
  wire(rx_pad, 116, rx_ibuf, 10);
  wire(tx_obuf, 114, tx_pad, 2101);
  wire(p_pad, 116, diff, 10, 0);
  wire(n_pad, 116, diff, 10, 1);

  FPP_DESIGN design;
  const FPP_SYMBOL pad_type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(DEV_ELEMENT_IO_PAD);
  design.create_cell(pad_type, "placed_pad", placed->get_id());  // another module's cell stays alone
  EXPECT_EQ(CIO_PERIPH_MODULE::create_design(&design, &netlist), 11);  // 3 clusters, 4 pads, 3 buffers, 1 clock buffer

  const FPP_SYMBOL io_cluster = FPP_SYMBOL::lookup("IO_CLUSTER");
  const FPP_SYMBOL gpio = FPP_SYMBOL::lookup("GPIO");
  ASSERT_TRUE(io_cluster && gpio && FPP_SYMBOL::lookup("HSSI") && FPP_SYMBOL::lookup("DIFF_IO_IN"));
  const auto& clusters = design.get_cells(io_cluster);
  ASSERT_EQ(clusters.size(), 3u);
  auto cell = [&](const CDB_ATOM_NODE* a) { return design.get_cell_by_payload(a->get_id()); };
  struct CASE {
    FPP_CELL* cluster;
    std::vector<const CDB_ATOM_NODE*> members;
    bool differential;
  };
  for (const CASE& c : {CASE{clusters[0], {rx_pad, rx_ibuf}, false}, CASE{clusters[1], {tx_pad, tx_obuf}, false},
                        CASE{clusters[2], {p_pad, diff, n_pad}, true}}) {
    SCOPED_TRACE(c.cluster->name());
    std::vector<FPP_CELL*> members;
    for (const CDB_ATOM_NODE* a : c.members) members.push_back(cell(a));
    EXPECT_EQ(c.cluster->children(), members);
    EXPECT_TRUE(c.cluster->has_requirement(gpio, FPP_NULL));
    EXPECT_EQ(c.cluster->has_requirement(FPP_SYMBOL::lookup("DIFF_IO_IN"), FPP_NULL), c.differential);
  }
  EXPECT_EQ(clusters[0]->name(), "rx_pad~IO_CLUSTER");
  EXPECT_EQ(cell(placed)->parent(), nullptr);
  ASSERT_NE(cell(clk), nullptr);
  EXPECT_EQ(cell(clk)->type(), PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(518)));
  EXPECT_EQ(cell(ff), nullptr);

  // A second run makes nothing new.
  EXPECT_EQ(CIO_PERIPH_MODULE::create_design(&design, &netlist), 0);
}

// The I/O module's device side on a generated TV-S2: a cluster location per enabled pin group
// with its pads and buffer in block order. Transceiver pins offer HSSI with the differential
// direction and mark the N pad negative; general-purpose pins offer GPIO alone. A block that
// already has a location keeps it; a disabled group or block gets none.
TEST_F(CioModuleTest, DeviceClustersFollowThePinGroups) {
  PCC_TRANSLATOR::get()->reset();
  TV_CONFIG config;
  config.strips = 2;
  std::unique_ptr<DEV_DEVICE> dev = tv_generate_device(config, "TV-S2", std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(601), DEV_FAMILY_TERMOLAV),
                                                       std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(6011)));
  DEV_DIE_INFO* die = dev->get_die_info();
  const DYGR_PLACE_INFO* place = die->get_dygr_die_info()->get_place_info();
  auto gid_named = [&](const std::string& name) {
    for (uint32_t i = 0; i < place->block_count(); ++i) {
      if (die->get_name(DYGR_PLACE_INFO::gid_of(i)) == name) return DYGR_PLACE_INFO::gid_of(i);
    }
    return -1;
  };
  die->set_enabled(gid_named("S1_GPIO3_IO_PINS"), false);
  die->set_enabled(gid_named("S1_CH0_TX_IO_OUTPUT_BUFFER"), false);

  FPP_DEVICE device;
  const FPP_SYMBOL pad_type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(DEV_ELEMENT_IO_PAD);
  FPP_LOCATION* existing = device.create_location(pad_type, "made before", gid_named("S0_CH1_RXP"));
  // 12 channels with an RX and a TX group, 2 reference clocks, the ATT pair, 24 general-purpose
  // pins, less one, and the one hard IP's reset pins.
  EXPECT_EQ(CIO_PERIPH_MODULE::create_device(&device, dev.get()), 24 + 2 + 2 + 23 + 1);

  auto cluster = [&](const std::string& name) -> const FPP_LOCATION* {
    for (const FPP_LOCATION* l : device.get_locations(FPP_SYMBOL::lookup("IO_CLUSTER"))) {
      if (l->name() == name) return l;
    }
    return nullptr;
  };
  auto resources = [](const FPP_LOCATION* l) {
    std::vector<std::string> out;
    for (const FPP_LOCATION::RESOURCE_REF& r : l->resources()) out.push_back(r.resource->name().text());
    return out;
  };
  struct CASE {
    const char* group;
    std::vector<std::string> children;
    std::vector<std::string> offers;
  };
  const CASE cases[] = {
      {"S0_CH0_RX_IO_PINS", {"S0_CH0_RXP", "S0_CH0_RXN", "S0_CH0_RX_IO_INPUT_BUFFER"}, {"HSSI", "IOSTD", "DIFF_IO_IN"}},
      {"S1_CH5_TX_IO_PINS", {"S1_CH5_TXP", "S1_CH5_TXN", "S1_CH5_TX_IO_OUTPUT_BUFFER"}, {"HSSI", "IOSTD", "DIFF_IO_OUT"}},
      {"S1_REFCLK_IO_PINS", {"S1_REFCLK_P", "S1_REFCLK_N", "S1_REFCLK_IO_INPUT_BUFFER"}, {"HSSI", "IOSTD", "DIFF_IO_IN"}},
      {"S1_GPIO11_IO_PINS", {"S1_GPIO11", "S1_GPIO11_IO_INPUT_BUFFER", "S1_GPIO11_IO_OUTPUT_BUFFER"}, {"GPIO", "IOSTD"}},
      {"S0_PERST_IO_PINS", {"S0_PERST", "S0_PERST_IO_INPUT_BUFFER", "S0_PERST_IO_OUTPUT_BUFFER"}, {"GPIO", "IOSTD"}},
      {"S0_CH1_RX_IO_PINS", {"made before", "S0_CH1_RXN", "S0_CH1_RX_IO_INPUT_BUFFER"}, {"HSSI", "IOSTD", "DIFF_IO_IN"}},
      {"S1_CH0_TX_IO_PINS", {"S1_CH0_TXP", "S1_CH0_TXN"}, {"HSSI", "IOSTD"}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.group);
    const FPP_LOCATION* l = cluster(c.group);
    ASSERT_NE(l, nullptr);
    std::vector<std::string> children;
    for (const FPP_LOCATION* child : l->children()) children.push_back(std::string(child->name()));
    EXPECT_EQ(children, c.children);
    EXPECT_EQ(resources(l), c.offers);
    // The second pad of a pair is the negative one.
    for (std::size_t i = 0; i < l->children().size(); ++i) {
      const FPP_LOCATION* child = l->children()[i];
      EXPECT_EQ(child->has_resource(FPP_SYMBOL::lookup("NEGATIVE_PAD")), c.offers.front() == "HSSI" && i == 1) << child->name();
      EXPECT_EQ(child->gid(), gid_named(child == existing ? "S0_CH1_RXP" : std::string(child->name())));
    }
  }
  EXPECT_EQ(cluster("S1_GPIO3_IO_PINS"), nullptr);
  EXPECT_EQ(existing->parents().size(), 1u);
  // With PMA AUX blocks the reset pin group's buffer has no routing: no port node of its own.
  EXPECT_TRUE(cluster("S0_PERST_IO_PINS")->port_nodes().empty());

  // Every pin group is wired inside: pad to input buffer, output buffer to pad; a pair's N pad
  // takes the buffer's second bit.
  const std::vector<FPP_LOCATION*>& gpio = cluster("S1_GPIO11_IO_PINS")->children();
  PCC_TRANSLATOR* t = PCC_TRANSLATOR::get();
  const FPP_RR_NODE* pad_out = gpio[0]->rr_node(t->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(116), 0));
  const FPP_RR_NODE* obuf_out = gpio[2]->rr_node(t->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(114), 0));
  ASSERT_NE(pad_out, nullptr);
  ASSERT_NE(obuf_out, nullptr);
  EXPECT_EQ(pad_out->fanout(), std::vector<FPP_RR_NODE*>{gpio[1]->rr_node(t->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(10), 0))});
  EXPECT_EQ(obuf_out->fanout(), std::vector<FPP_RR_NODE*>{gpio[0]->rr_node(t->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(2101), 0))});
  EXPECT_NE(obuf_out->fanout().front(), nullptr);
  const std::vector<FPP_LOCATION*>& rx = cluster("S0_CH0_RX_IO_PINS")->children();
  for (int k : {0, 1}) {
    const FPP_RR_NODE* out = rx[static_cast<std::size_t>(k)]->rr_node(t->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(116), 0));
    ASSERT_NE(out, nullptr) << k;
    EXPECT_EQ(out->fanout(), std::vector<FPP_RR_NODE*>{rx[2]->rr_node(t->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(10), k))}) << k;
    EXPECT_NE(out->fanout().front(), nullptr) << k;
  }
  EXPECT_EQ(cluster("S0_CH0_RX_IO_PINS")->x(), 0);

  // A pad in no pin group gets a location of its own, in no cluster.
  config.faults = {TV_FAULT::HIP_RESET_PAD_OUTSIDE_PIN_GROUP};
  std::unique_ptr<DEV_DEVICE> lone = tv_generate_device(config, "TV-S2", std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(601), DEV_FAMILY_TERMOLAV),
                                                        std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(6011)));
  FPP_DEVICE lone_device;
  EXPECT_EQ(CIO_PERIPH_MODULE::create_device(&lone_device, lone.get()), 24 + 2 + 2 + 24);
  const DYGR_PLACE_INFO* lone_place = lone->get_die_info()->get_dygr_die_info()->get_place_info();
  const FPP_LOCATION* perst = nullptr;
  for (int i = 0; i < lone_place->get_num_element(DEV_ELEMENT_IO_PAD); ++i) {
    const int gid = lone_place->get_global_id(DEV_ELEMENT_IO_PAD, i);
    if (lone->get_die_info()->get_name(gid) == "S0_PERST") perst = lone_device.get_location_by_payload(gid);
  }
  ASSERT_NE(perst, nullptr);
  EXPECT_EQ(perst->type(), pad_type);
  EXPECT_TRUE(perst->parents().empty());

  // A device record without a die has no pins.
  DEV_DEVICE bare("TV-BARE", nullptr, nullptr);
  EXPECT_EQ(CIO_PERIPH_MODULE::create_device(&device, &bare), 0);
}

// Without PMA AUX blocks a hard IP's reset pad sits in a pin group whose input buffer's output is
// routed on: that routing element's node is the cluster's port (not the buffer's), so that the
// routing leaves the device's pins at the cluster. The other groups keep no node of their own.
TEST_F(CioModuleTest, ResetPinGroupOwnsItsRoutedOutput) {
  PCC_TRANSLATOR::get()->reset();
  TV_CONFIG config;
  config.strips = 2;
  config.pma_aux = false;
  std::unique_ptr<DEV_DEVICE> dev = tv_generate_device(config, "TV-S2-NA", std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(65002), DEV_FAMILY_TERMOLAV),
                                                       std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(650002)));
  FPP_DEVICE device;
  // 12 channels with an RX and a TX group, 2 reference clocks, the ATT pair, 24 general-purpose
  // pins and the one hard IP's reset pins.
  EXPECT_EQ(CIO_PERIPH_MODULE::create_device(&device, dev.get()), 24 + 2 + 2 + 24 + 1);
  const FPP_SYMBOL out114 = PCC_TRANSLATOR::get()->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(114), 0);
  std::vector<std::string> owners;
  const FPP_LOCATION* reset_group = nullptr;
  for (const FPP_LOCATION* l : device.get_locations(FPP_SYMBOL::lookup("IO_CLUSTER"))) {
    if (l->port_nodes().empty()) continue;
    owners.push_back(std::string(l->name()));
    reset_group = l;
  }
  ASSERT_EQ(owners, std::vector<std::string>{"S0_PERST_IO_PINS"});
  std::vector<std::string> children;
  for (const FPP_LOCATION* child : reset_group->children()) children.push_back(std::string(child->name()));
  EXPECT_EQ(children, (std::vector<std::string>{"S0_PERST", "S0_PERST_IO_INPUT_BUFFER", "S0_PERST_IO_OUTPUT_BUFFER"}));
  const FPP_RR_NODE* node = reset_group->rr_node(out114);
  ASSERT_NE(node, nullptr);
  const FPP_LOCATION* ibuf = reset_group->children()[1];
  EXPECT_EQ(ibuf->rr_node(out114), nullptr);
  // The node stands for the buffer's output routing element: the one that reaches the hard IP.
  const DYGR_ROUTE_INFO* route = dev->get_die_info()->get_dygr_die_info()->route_info_data();
  ASSERT_NE(node->gid(), FPP_NO_GID);
  EXPECT_EQ(device.get_rr_node_by_payload(node->gid()), node);
  const DYGR_ROUTE_RECORD rec = route->get_route_record(node->gid());
  EXPECT_EQ(rec.get_x(), ibuf->x());
  EXPECT_EQ(rec.get_y(), ibuf->y());
  EXPECT_EQ(rec.get_sub_position(), ibuf->z());
  EXPECT_EQ(rec.get_num_fanouts(), 1u);
}

// I/O standards: each pin group offers the standards its pins take, by their debug strings (the
// device's list; every standard the stand-in names where the device lists none), and a pad's I/O
// standard assignment makes its cluster require that standard, named by its user string, its debug
// string in any case or its number; a standard the stand-in does not name adds nothing.
TEST_F(CioModuleTest, IoStandards) {
  PCC_TRANSLATOR::get()->reset();
  TV_CONFIG config;
  std::unique_ptr<DEV_DEVICE> dev = tv_generate_device(config, "TV-S1", std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(601), DEV_FAMILY_TERMOLAV),
                                                       std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(6011)));
  const DYGR_PLACE_INFO* place = dev->get_die_info()->get_dygr_die_info()->get_place_info();
  for (uint32_t i = 0; i < place->block_count(); ++i) {
    const int gid = DYGR_PLACE_INFO::gid_of(i);
    if (dev->get_die_info()->get_name(gid) == "S0_GPIO1_IO_PINS") dev->get_die_info()->set_string_data(gid, DEV_DIE_STRING_IO_STANDARDS, "");
  }
  FPP_DEVICE device;
  CIO_PERIPH_MODULE::create_device(&device, dev.get());
  const FPP_SYMBOL iostd = FPP_SYMBOL::lookup("IOSTD");
  ASSERT_TRUE(iostd);
  auto offered = [&](const std::string& group) {
    std::vector<std::string> out;
    for (const FPP_LOCATION* l : device.get_locations(FPP_SYMBOL::lookup("IO_CLUSTER"))) {
      if (l->name() != group) continue;
      for (const FPP_LOCATION::RESOURCE_REF& r : l->resources()) {
        if (r.resource->name() != iostd) continue;
        for (FPP_SYMBOL option : r.resource->options()) out.push_back(option.text());
      }
    }
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(offered("S0_CH0_RX_IO_PINS"), V{"HSSI_DIFFERENTIAL_IO"});
  EXPECT_EQ(offered("S0_CH2_TX_IO_PINS"), V{"HSSI_DIFFERENTIAL_IO"});
  EXPECT_EQ(offered("S0_REFCLK_IO_PINS"), (V{"HSSI_DIFFERENTIAL_IO", "LVDS", "HCSL"}));
  EXPECT_EQ(offered("S0_GPIO0_IO_PINS"), (V{"LVCMOS_1_8V", "LVDS"}));
  // An empty list takes nothing.
  EXPECT_EQ(offered("S0_GPIO1_IO_PINS"), V{});

  CDB_ATOM_NETLIST netlist;
  ACF_REVISION_MANAGER* revision = ACF_MANAGER::create_acf_manager()->open_project("p");
  struct CASE {
    const char* pad;
    const char* assignment;  // null: none
    const char* required;    // null: no requirement
  };
  const CASE cases[] = {{"user", "High Speed Differential I/O", "HSSI_DIFFERENTIAL_IO"}, {"debug", "hcsl", "HCSL"},
                        {"number", "3", "LVDS"}, {"unknown", "SSTL-15", nullptr}, {"unnamed number", "7", nullptr}, {"none", nullptr, nullptr}};
  for (const CASE& c : cases) {
    CDB_ATOM_NODE* pad = make(netlist, c.pad, 207);
    if (c.assignment != nullptr) revision->set_instance_assignment(pad->get_instance_name(), ACF_IO_STANDARD, c.assignment);
  }
  // A differential pair's pads share their cluster, which requires the standard once.
  CDB_ATOM_NODE* p_pad = make(netlist, "p_pad", 207);
  CDB_ATOM_NODE* n_pad = make(netlist, "n_pad", 207);
  wire(p_pad, 116, make(netlist, "diff_ibuf", 201), 10, 0);
  wire(n_pad, 116, netlist.find_atom("diff_ibuf"), 10, 1);
  for (CDB_ATOM_NODE* pad : {p_pad, n_pad}) revision->set_instance_assignment(pad->get_instance_name(), ACF_IO_STANDARD, "LVDS");
  FPP_DESIGN design;
  CIO_PERIPH_MODULE::create_design(&design, &netlist);
  auto required = [&](const CDB_ATOM_NODE* pad) {
    std::vector<std::string> out;
    for (const FPP_REQUIREMENT& r : design.get_cell_by_payload(pad->get_id())->parent()->requirements()) {
      if (r.name == iostd) out.push_back(r.value.symbol().text());
    }
    return out;
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.pad);
    EXPECT_EQ(required(netlist.find_atom(c.pad)), c.required != nullptr ? V{c.required} : V{});
  }
  EXPECT_EQ(required(p_pad), V{"LVDS"});
  ACF_MANAGER::destroy_acf_manager();
}
