// The reference-counted symbol table and its lookups.
#include "periph/hssi/hssi_module_symbol_table.h"

#include <gtest/gtest.h>

#include "tests/hssi/hssi_framework_fixture.h"

// Checks that one shared symbol table lives exactly as long as references to it are held, and that
// its lookups turn element, port and index values into symbols with fixed texts. Each test pairs
// its acquire calls with release calls, because the table is reached through static functions and
// a leftover reference would outlive the test. The lookups go through the pointer that acquire
// returned, so they come before the last release.
class HssiSymbolTableTest : public HssiFrameworkTest {};

TEST_F(HssiSymbolTableTest, ReferenceCounting) {
  HSSI_MODULE_SYMBOL_TABLE::release();  // without a table: nothing happens
  EXPECT_EQ(HSSI_MODULE_SYMBOL_TABLE::get(), nullptr);

  HSSI_MODULE_SYMBOL_TABLE* table = HSSI_MODULE_SYMBOL_TABLE::acquire();
  EXPECT_EQ(HSSI_MODULE_SYMBOL_TABLE::acquire(), table);
  HSSI_MODULE_SYMBOL_TABLE::release();
  // Two acquires and one release leave a count of 1. The assertion ends the test here if the table
  // is gone, before the next line dereferences the pointer.
  ASSERT_EQ(HSSI_MODULE_SYMBOL_TABLE::get(), table);
  EXPECT_EQ(table->reference_count(), 1);
  HSSI_MODULE_SYMBOL_TABLE::release();
  EXPECT_EQ(HSSI_MODULE_SYMBOL_TABLE::get(), nullptr);
  EXPECT_NE(HSSI_MODULE_SYMBOL_TABLE::acquire(), nullptr);  // a later acquire makes a new one
  // The acquire above dropped its pointer but still took a reference, which this gives back.
  HSSI_MODULE_SYMBOL_TABLE::release();
}

TEST_F(HssiSymbolTableTest, Lookups) {
  HSSI_MODULE_SYMBOL_TABLE* table = HSSI_MODULE_SYMBOL_TABLE::acquire();
  const uint32_t symbols_before = FPP_SYMBOL::count();
  EXPECT_EQ(table->lookup(HINF_CLUSTER_TYPE_NONE), FPP_NULL);
  EXPECT_EQ(table->lookup_dev_pin(DEV_PIN_BOOL_DATA_NONE), FPP_NULL);
  EXPECT_EQ(FPP_SYMBOL::count(), symbols_before);  // neither touched the store

  EXPECT_EQ(table->lookup(HINF_CLUSTER_TYPE_RX_CHANNEL).text(), "HSSI_RX_CHANNEL_CLUSTER");
  EXPECT_EQ(table->lookup_dev_pin(static_cast<DEV_PIN_BOOL_DATA_ENUM>(4)).text(), "HSSI_DEV_PIN_PIN_BOOL_DATA_4");

  const HINF_ELEMENT_OPORT_INFO oport{DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, static_cast<DB_OUTPUT_PORT_TYPE>(7829), 5};
  // Counted afresh because the lookups above may have added symbols: the first port lookup must
  // add exactly one, the repeat none.
  const uint32_t before_first = FPP_SYMBOL::count();
  const FPP_SYMBOL to_pld = table->lookup_hssi_to_pld_in(oport);
  EXPECT_EQ(FPP_SYMBOL::count(), before_first + 1);
  EXPECT_EQ(to_pld.text(), "HSSI_TO_PLD_IN-HSSI_RX_PLD_PCS_INTERFACE-OPORT_7829-5");
  EXPECT_EQ(table->lookup_hssi_to_pld_in(oport), to_pld);
  EXPECT_EQ(FPP_SYMBOL::count(), before_first + 1);

  const HINF_ELEMENT_IPORT_INFO iport{DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, DB_IPORT_LPBKDATAIN, 2};
  // The port's own index, 2, comes before the separate argument, 7, in the text.
  EXPECT_EQ(table->lookup_pld_to_hssi_out(iport, 7).text(), "PLD_TO_HSSI_OUT-HSSI_TX_PLD_PCS_INTERFACE-IPORT_9284-2-7");
  HSSI_MODULE_SYMBOL_TABLE::release();
}

// The first rotated port stands for the group; an empty group is the host header's error.
TEST_F(HssiSymbolTableTest, LogicalInputPort) {
  HSSI_MODULE_SYMBOL_TABLE* table = HSSI_MODULE_SYMBOL_TABLE::acquire();
  use_families(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
  HINF_DEVICE_DATA* data = hssi_get_device_data();
  HOST_INTERNAL_ERROR e = expect_internal_error([&] { table->lookup_logical_iport(data->get_tx_cgb_clkcdr_rotated_iports()); });
  EXPECT_EQ(e.text(), "m_size > 0");
  EXPECT_EQ(e.source(), "hinf_const_array_wrapper_sys");

  // The higher port and index come first, so choosing the smallest instead of the first entry
  // would return 6799 with index 0 and fail.
  data->tx_cgb_clkcdr_rotated_iports() = {{static_cast<DB_INPUT_PORT_TYPE>(6801), 1}, {static_cast<DB_INPUT_PORT_TYPE>(6799), 0}};
  EXPECT_EQ(table->lookup_logical_iport(data->get_tx_cgb_clkcdr_rotated_iports()),
            PCC_TRANSLATOR::get()->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(6801), 1));
  HSSI_MODULE_SYMBOL_TABLE::release();
}
