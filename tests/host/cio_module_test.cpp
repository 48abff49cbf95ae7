// The I/O module's design side: pads with their buffers under GPIO-requiring IO_CLUSTER cells,
// differential pads sharing one cluster, cells for core clock buffers.
#include <gtest/gtest.h>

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
