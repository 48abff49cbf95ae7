// The periphery layer stand-in: the translator, the module's host defaults, the part table and
// the directory paths.
#include <gtest/gtest.h>

#include "host/base/fio.h"
#include "host/device/dev_device.h"
#include "host/devices/part_table.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_translator.h"
#include "tests/support/host_fixture.h"

// The translator is one shared object behind get(), so the test resets it before it starts and
// again after changing a flag. Without the second reset, a pad marked unplaceable could carry over
// into later tests of the same process.
TEST(PccTranslator, ElementsAndPorts) {
  PCC_TRANSLATOR* t = PCC_TRANSLATOR::get();
  t->reset();
  const FPP_SYMBOL pad = t->dev_element_enum_to_symbol(DEV_ELEMENT_IO_PAD);
  EXPECT_EQ(pad.text(), "IO_PAD");
  EXPECT_EQ(t->symbol_to_dev_element_enum(pad), DEV_ELEMENT_IO_PAD);
  // A plain number cast to the enum also survives the round trip: 1234 becomes a symbol and comes
  // back as 1234. The bounds INVALID and MAX have no symbol and give FPP_NULL.
  EXPECT_EQ(t->symbol_to_dev_element_enum(t->dev_element_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(1234))), 1234);
  EXPECT_EQ(t->dev_element_enum_to_symbol(DEV_ELEMENT_INVALID), FPP_NULL);
  EXPECT_EQ(t->dev_element_enum_to_symbol(DEV_ELEMENT_MAX), FPP_NULL);
  EXPECT_EQ(t->symbol_to_dev_element_enum(FPP_SYMBOL::use("NOT_AN_ELEMENT")), DEV_ELEMENT_INVALID);

  // Clearing the flag hides the element in both directions, so even the symbol fetched earlier no
  // longer maps back to the pad.
  t->set_element_placeable(DEV_ELEMENT_IO_PAD, false);
  EXPECT_EQ(t->dev_element_enum_to_symbol(DEV_ELEMENT_IO_PAD), FPP_NULL);
  EXPECT_EQ(t->symbol_to_dev_element_enum(pad), DEV_ELEMENT_INVALID);
  t->reset();

  // Bit 0 yields the bare port name, while a higher bit appends its index in brackets, so bit 3
  // gives IPORT_9284[3]. An output port with the same number 9284 must still get a different
  // symbol.
  EXPECT_EQ(t->iport_enum_to_symbol(DB_IPORT_LPBKDATAIN, 0).text(), "IPORT_9284");
  EXPECT_EQ(t->iport_enum_to_symbol(DB_IPORT_LPBKDATAIN, 3).text(), "IPORT_9284[3]");
  EXPECT_NE(t->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(9284), 0), t->iport_enum_to_symbol(DB_IPORT_LPBKDATAIN, 0));
  EXPECT_EQ(t->oport_enum_to_symbol_pair(DEV_ELEMENT_HSSI_REFCLK_DIVIDER, DB_OPORT_REFCLKOUT, 1),
            FPP_SYMBOL_PAIR(t->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_REFCLK_DIVIDER), t->oport_enum_to_symbol(DB_OPORT_REFCLKOUT, 1)));
}

namespace {

class TEST_MODULE : public PCC_MODULE {
 public:
  const std::string& name() const override { return m_name; }
  std::string m_name = "TEST_MODULE";
};

}  // namespace

TEST(PccModule, HostDefaults) {
  auto* module = new TEST_MODULE();
  EXPECT_TRUE(module->create_device());
  EXPECT_TRUE(module->post_process_legal_placement());
  EXPECT_TRUE(module->is_required());
  FPP_CELL* cell = module->create_cell(FPP_SYMBOL::use("HSSI_TX_CHANNEL_CLUSTER"), "ch0");
  EXPECT_EQ(module->user_name(cell, false), "ch0");
  EXPECT_EQ(module->user_name(cell, true), "HSSI transmit channel ch0");  // the type's user description
  // A cluster is named by the user's atom inside it, a pad before any other.
  FPP_CELL* cgb = module->get_fpp_design()->create_cell(FPP_SYMBOL::use("HSSI_PMA_TX_CGB"), "ch0|cgb", 7);
  // The atom sits two levels down, cell to inner to cgb, so naming the outer cell has to search
  // through the nested cluster.
  FPP_CELL* inner = module->create_cell(FPP_SYMBOL::use("TEST_CLUSTER"), "TEST_CLUSTER~0");
  inner->add_child(cgb);
  cell->add_child(inner);
  EXPECT_EQ(module->user_name(cell, true), "HSSI transmit channel ch0|cgb");
  // The pad joins last and still wins over the CGB atom found before. The inner cluster does not
  // contain the pad, so its name stays ch0|cgb.
  cell->add_child(module->get_fpp_design()->create_cell(FPP_SYMBOL::use("IO_PAD"), "ch0|tx_pad", 8));
  EXPECT_EQ(module->user_name(cell, false), "ch0|tx_pad");
  EXPECT_EQ(module->user_name(inner, false), "ch0|cgb");
  EXPECT_EQ(module->user_ip_name(cell), "ch0");
  std::vector<FPP_LOCATION*> candidates;
  EXPECT_EQ(module->next_cell_to_place(cell, {cell}), nullptr);
  // The 7 is a marker: the default answers true and must leave both the cost and the message
  // pointer as the caller set them.
  int cost = 7;
  MSG_POST* message = nullptr;
  EXPECT_TRUE(module->can_likely_place(cell, nullptr, &cost, &message));
  EXPECT_EQ(cost, 7);
  EXPECT_EQ(message, nullptr);
  const auto pair = module->iport_enum_to_symbol(cell->type(), DB_IPORT_LPBKDATAIN, 2);
  EXPECT_EQ(pair, FPP_SYMBOL_PAIR(cell->type(), PCC_TRANSLATOR::get()->iport_enum_to_symbol(DB_IPORT_LPBKDATAIN, 2)));
  cell->add_requirement(FPP_SYMBOL::use("R"));
  // A clone takes over the name and the requirement R, but it must carry no payload.
  FPP_CELL* copy = module->clone_cell(cell);
  EXPECT_EQ(copy->name(), "ch0");
  EXPECT_TRUE(copy->has_requirement(FPP_SYMBOL::use("R"), FPP_NULL));
  EXPECT_EQ(copy->payload(), FPP_NO_PAYLOAD);
  module->reset_design();
  EXPECT_TRUE(module->get_fpp_design()->get_cells().empty());
  delete static_cast<PCC_MODULE*>(module);
}

TEST(PartTable, PartsMakeTheirDevicesCurrent) {
  for (const char* name : {"TV-S1", "KV-S1", "RW-S1", "RK-S1"}) {
    const PART_RECORD* part = find_part(name);
    ASSERT_NE(part, nullptr) << name;
    make_current_device(*part);
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->get_name(), name);
    EXPECT_EQ(device->get_basic_info()->get_family_enum(), part->family);
    EXPECT_TRUE(DEV_PART_MANAGER::test_device_trait_of(device->get_basic_info()->get_device_enum(),
                                                       DEV_DEVICE_TRAIT_HSSI_PLACEMENT_MODULE));
    EXPECT_EQ(DEV_FAMILY_MANAGER::get_base_family_enum(part->family), part->family);
  }
  // Part names are matched case-sensitively, so the lower-case spelling finds nothing.
  EXPECT_EQ(find_part("tv-s1"), nullptr);
  // The current device is global state, so the last part's device is dropped here to keep it out
  // of later tests.
  DMGR_UTILITY::set_current_device(nullptr);
}

TEST(FioPath, DatabaseDirectory) {
  gen_reset_dir_paths();
  EXPECT_EQ(gen_get_db_dir_path().get_full_path(), "./db");
  gen_set_project_dir_path("/work/proj");
  // The path is a local copy: the base name and extension set on it do not stick to the stored
  // directory. The fetch after the next directory change therefore yields x without the nld
  // extension.
  FIO_PATH path = gen_get_db_dir_path();
  path.set_base_name("top_T_3");
  path.set_extension("nld");
  EXPECT_EQ(path.get_full_path(), "/work/proj/db/top_T_3.nld");
  // An explicit database directory replaces the project-based one outright: no db level is
  // appended, and the trailing slash is not doubled.
  gen_set_db_dir_path("/tmp/elsewhere/");
  path = gen_get_db_dir_path();
  path.set_base_name("x");
  EXPECT_EQ(path.get_full_path(), "/tmp/elsewhere/x");
  gen_reset_dir_paths();
}
