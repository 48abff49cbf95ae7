// The reconfiguration operation's parts that need no placement: the memory words and their
// limits, the selector conversions, the memory-file format, the arbiter-register names, the
// merge log's calling pattern and the atom lists of merged cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/assign/hdb.h"
#include "host/base/cfg.h"
#include "host/msg/msg.h"
#include "host/netlist/mio_file.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_reconfig_merge_log.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "tests/hssi/hssi_framework_fixture.h"

namespace {

// Checks the word, selector, name and list helpers behind the reconfiguration operation against
// literal expected values. The fixture registers its own netlist and one device family in the
// shared PFLOW_ENV, and tests that need atoms create them in that netlist by path and type name.
// HSSI_RECONFIG_OP is reached through one shared pointer: a test that needs it calls create()
// first, and TearDown destroys whatever is left. Rejected input is checked by the exact text of
// the internal error, after which the same test carries on with its objects.
class HssiReconfigOpTest : public HssiFrameworkTest {
 protected:
  void SetUp() override {
    HssiFrameworkTest::SetUp();
    // The arbiter-register lookup depends on the base family and raises an internal error for one
    // it doesn't support, so a family is set before each test body; a test may switch it later.
    PFLOW_ENV::get()->set_base_family(DEV_FAMILY_TERMOLAV);
    PFLOW_ENV::get()->set_netlist(&m_netlist);
  }
  void TearDown() override {
    // Only some tests create the operation, hence the null check. It goes first, while the
    // environment still points at a live netlist.
    if (HSSI_RECONFIG_OP::get_op() != nullptr) HSSI_RECONFIG_OP::destroy();
    // The environment holds the address of a fixture member, so it must be cleared before the
    // fixture is destroyed.
    PFLOW_ENV::get()->set_netlist(nullptr);
    HssiFrameworkTest::TearDown();
  }
  CDB_ATOM_NODE* atom(const std::string& path, const char* type) {
    // The type lookup is dereferenced at once, so the name must be one that WYS_INFO knows.
    return wys_create_atom(&m_netlist, path, WYS_INFO::find_type_by_name(type)->type);
  }
  CDB_ATOM_NETLIST m_netlist;
};

std::string encode(unsigned word_size, uint64_t interface_id, uint64_t channel) {
  std::string word;
  hssi_reconfig_encode_location_word(word_size, interface_id, channel, &word);
  return word;
}

// Builds a whole 32-bit word as the operation's helpers do: one field per index in list order,
// then padding up to the word size. An index too wide for its field fails in the append, before
// any padding.
std::string index_word(const std::vector<uint64_t>& indices, unsigned field) {
  std::string word;
  for (uint64_t i : indices) hssi_reconfig_append_index_bits(i, field, &word);
  hssi_reconfig_pad_word(32, &word);
  return word;
}

TEST_F(HssiReconfigOpTest, MemoryWordsAndTheirLimits) {
  // The channel takes the lowest three bits and the interface number the bits above: 5 * 8 + 2 =
  // 42, which is 101010, with zeros on the left up to the word size.
  EXPECT_EQ(encode(32, 5, 2), "00000000000000000000000000101010");
  EXPECT_EQ(encode(32, 5, 7), "00000000000000000000000000101111");
  uint64_t interface_id = 0, channel = 0;
  hssi_reconfig_decode_location_word(32, encode(32, 5, 2), &interface_id, &channel);
  EXPECT_EQ(interface_id, 5u);
  EXPECT_EQ(channel, 2u);
  // An exact fit: 31 needs all five bits that an 8-bit word leaves above the channel.
  hssi_reconfig_decode_location_word(8, encode(8, 31, 6), &interface_id, &channel);
  EXPECT_EQ(interface_id, 31u);
  EXPECT_EQ(channel, 6u);
  // Each index is put in front of the earlier ones, so the first one ends up in the lowest bits.
  // Five 5-bit fields fill 25 bits and the padding adds 7 zeros on the left.
  EXPECT_EQ(index_word({0, 1, 2, 3, 4}, 5), "00000000010000011000100000100000");
  EXPECT_EQ(index_word({24, 0, 31, 31, 31}, 5), "0000000" "11111" "11111" "11111" "00000" "11000");
  // With 4-bit fields the five indices take 20 bits, leaving 12 for padding. Reading from the
  // right gives 5, 1, 15, 15, 15.
  EXPECT_EQ(index_word({5, 1, 15, 15, 15}, 4), "000000000000" "1111" "1111" "1111" "0001" "0101");
  // Values beyond their fields stop the run.
  EXPECT_EQ(expect_internal_error([] { encode(32, 1ull << 29, 0); }).text(), "interface_id_str_size <= bits_available_for_interface_id");
  EXPECT_EQ(expect_internal_error([] { encode(32, 0, 8); }).text(), "channel_id_str_size <= bits_available_for_channel_id");
  // Three bits are used up by the channel, so the word size itself is rejected even though both
  // numbers are zero.
  EXPECT_EQ(expect_internal_error([] { encode(3, 0, 0); }).text(), "bits_available_for_interface_id > 0");
  // 32 is the first value that needs six bits, as 16 below is the first that needs five.
  EXPECT_EQ(expect_internal_error([] { index_word({32}, 5); }).text(), "physical_index_str_size <= mem_bits_used_for_index");
  EXPECT_EQ(expect_internal_error([] { index_word({16}, 4); }).text(), "physical_index_str_size <= mem_bits_used_for_index");
  // Padding only lengthens a word: one that is already over the word size is an error and is not
  // cut.
  EXPECT_EQ(expect_internal_error([] {
              std::string word(33, '0');
              hssi_reconfig_pad_word(32, &word);
            }).text(),
            "current_str_size <= word_size");
}

TEST_F(HssiReconfigOpTest, SelectorValuesToPhysicalInputs) {
  struct CASE {
    int value;
    long long cdr;  // -1: internal error
    long long lc;
  };
  // Values 5 and 26 map to the value minus 5 in both conversions. The two differ at 3 and 4, which
  // give 24 and 25 for the CDR but 22 and 23 for the LC. The CDR reaches 22 and 23 through 27 and
  // 28 instead, values the LC conversion rejects. 29 gives 31 in both, and 2 and 30 lie just
  // outside the accepted range.
  for (const CASE& c : std::vector<CASE>{{2, -1, -1}, {3, 24, 22}, {4, 25, 23}, {5, 0, 0}, {26, 21, 21}, {27, 22, -1}, {28, 23, -1}, {29, 31, 31}, {30, -1, -1}}) {
    if (c.cdr < 0) {
      EXPECT_EQ(expect_internal_error([&] { get_physical_index_num_for_cdr_refclk_sel_enum(c.value); }).text(),
                "Unexpected enum in get_physical_index_num_for_cdr_refclk_sel_enum()");
    } else {
      EXPECT_EQ(get_physical_index_num_for_cdr_refclk_sel_enum(c.value), static_cast<uint64_t>(c.cdr)) << c.value;
    }
    if (c.lc < 0) {
      EXPECT_EQ(expect_internal_error([&] { get_physical_index_num_for_lc_refclk_sel_enum(c.value); }).text(),
                "Unexpected enum in get_physical_index_num_for_lc_refclk_sel_enum()");
    } else {
      EXPECT_EQ(get_physical_index_num_for_lc_refclk_sel_enum(c.value), static_cast<uint64_t>(c.lc)) << c.value;
    }
  }
  const CDB_ATOM_NODE* kv_cgb = atom("kv|cgb", "hssi_kv_pma_tx_cgb");
  const CDB_ATOM_NODE* tv_cgb = atom("tv|cgb", "hssi_pma_tx_cgb");
  // Indexed by selector value: 0 gives input 4, 5 gives input 0. Values 0 to 9 are a permutation
  // of inputs 0 to 9, and 10 gives 15. Both CGB atom types share the table.
  const std::vector<uint64_t> table565 = {4, 5, 3, 1, 2, 0, 8, 7, 9, 6, 15};
  for (int v = 0; v <= 10; ++v) {
    EXPECT_EQ(get_physical_index_num_for_x1_clock_sel_enum(kv_cgb, v), table565[v]) << v;
    EXPECT_EQ(get_physical_index_num_for_x1_clock_sel_enum(tv_cgb, v), table565[v]) << v;
  }
  EXPECT_EQ(expect_internal_error([&] { get_physical_index_num_for_x1_clock_sel_enum(kv_cgb, 11); }).text(),
            "Unexpected enum in get_physical_index_num_for_x1_clock_sel_enum()");
  const CDB_ATOM_NODE* buffer = atom("tv|tx_buf", "hssi_pma_tx_buf");
  // Selector 0 is valid for a CGB, so the error here comes from the atom's type alone.
  EXPECT_EQ(expect_internal_error([&] { get_physical_index_num_for_x1_clock_sel_enum(buffer, 0); }).text(), "atom->is_hssi_pma_tx_cgb()");
}

TEST_F(HssiReconfigOpTest, MemoryFileFormat) {
  MIO_DATA data;
  std::string error;
  // Blank lines and text after # are skipped, both on lines of their own and behind a value.
  ASSERT_TRUE(mio_parse("# map\nwidth 4\n\ndepth 2  # two words\n0 1010\n1 0001 # last\n", &data, &error)) << error;
  EXPECT_EQ(data.word_size, 4u);
  EXPECT_EQ(data.words, (std::vector<std::string>{"1010", "0001"}));
  // Formatting and parsing again must give the same words; the formatted text itself is not
  // compared, so its layout is free to change.
  MIO_DATA again;
  ASSERT_TRUE(mio_parse(mio_format(data), &again, &error));
  EXPECT_EQ(again.words, data.words);
  struct BAD {
    const char* text;
    const char* error;
  };
  for (const BAD& b : std::vector<BAD>{
           {"", "line 1: expected \"width W\""},
           {"width 0\n", "line 1: expected \"width W\" with W from 1 to 64"},
           {"width 65\n", "line 1: expected \"width W\" with W from 1 to 64"},
           {"width 4\ndepth x\n", "line 2: expected \"depth N\" with N from 1 to 1048576"},
           {"width 4\ndepth 2\n0 1010\n", "line 4: expected 2 words, found 1"},
           {"width 4\ndepth 2\n0 1010\n2 0000\n", "line 4: expected address 1"},
           {"width 4\ndepth 1\n0 10101\n", "line 3: expected 4 binary digits"},
           {"width 4\ndepth 1\n0 10a1\n", "line 3: expected 4 binary digits"},
           {"width 4\ndepth 1\n0 1010\n1 1010\n", "line 4: expected no more than 1 words"},
           {"width 4\ndepth 1\n0 1010 extra\n", "line 3: expected \"ADDRESS BITS\""},
       }) {
    EXPECT_FALSE(mio_parse(b.text, &data, &error)) << b.text;
    EXPECT_EQ(error, b.error) << b.text;
  }
}

// The logical interface number in an arbiter register's name: the digits in brackets right after
// the family's arbiter level.
TEST_F(HssiReconfigOpTest, LogicalInterfaceNumberFromArbiterRegisterNames) {
  HDB_INSTANCE_NAME::get("c")->set_unit_name("vel_xcvr_reconfig");
  // Unit names are attached to hierarchy levels by path, and the lookups below recognise a level
  // by its unit name, so these must be set before the operation is asked.
  HDB_INSTANCE_NAME::get("c|t5")->set_unit_name("tv_xcvr_reconfig_basic");
  struct CASE {
    const char* level;
    int number;
  };
  HSSI_RECONFIG_OP::create();
  HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
  // Empty brackets count as 0, while a missing bracket, a non-digit or seven digits give -1.
  for (const CASE& c : std::vector<CASE>{{"pif[12]", 12}, {"pif[1a]", -1}, {"pif[]", 0}, {"pif", -1}, {"pif[1234567]", -1}, {"pif[7", -1}}) {
    const std::string level = std::string("c|t5|") + c.level;
    HDB_INSTANCE_NAME::get(level)->set_unit_name("vel_xcvr_arbiter");
    const CDB_ATOM_NODE* reg = atom(level + "|grant", "reg");
    EXPECT_EQ(op->get_logical_interface_number_from_ff(reg), c.number) << c.level;
  }
  // Without the arbiter's unit the name has no fragment; a logic cell is no register.
  EXPECT_EQ(op->get_logical_interface_number_from_ff(atom("c|t5|q[3]|grant", "reg")), -1);
  // This path lies below the arbiter level named in the loop, so only the atom's type can cause
  // the -1.
  EXPECT_EQ(op->get_logical_interface_number_from_ff(atom("c|t5|pif[12]|logic", "lcell")), -1);
  // The channel-map memory is found by its unit level.
  HDB_INSTANCE_NAME::get("c|t5|lif")->set_unit_name("tv_xrbasic_lif");
  EXPECT_TRUE(op->is_channel_map_ram(atom("c|t5|lif|ram|bit0", "ram_slice")));
  // Same atom type and depth as the line before, but the level has no unit name, so the memory is
  // not recognised.
  EXPECT_FALSE(op->is_channel_map_ram(atom("c|t5|other|ram|bit0", "ram_slice")));
  PFLOW_ENV::get()->set_base_family(DEV_FAMILY_RW);
  // The operation is replaced after the family change. Creating it under this family succeeds; the
  // error comes from the lookup, even for a register outside any arbiter.
  HSSI_RECONFIG_OP::destroy();
  HSSI_RECONFIG_OP::create();
  EXPECT_EQ(expect_internal_error([&] { HSSI_RECONFIG_OP::get_op()->get_logical_interface_number_from_ff(atom("c|t5|x", "reg")); }).text(),
            "Unsupported family");
}

TEST_F(HssiReconfigOpTest, MergedCellsAtomLists) {
  HSSI_RECONFIG_LOCATION_CELL cell;
  for (uint64_t id : {5, 9, 5}) cell.add_atom_id(id);
  // One entry is removed per call, the last match, and the kept id goes to the end: {5, 9, 5}
  // becomes {5, 9} and then {5, 9, 7}.
  cell.replace_atom_id(5, 7);
  EXPECT_EQ(cell.get_atom_ids(), (std::vector<uint64_t>{5, 9, 7}));
  cell.replace_atom_id(9, 7);  // the kept atom is appended even when present
  EXPECT_EQ(cell.get_atom_ids(), (std::vector<uint64_t>{5, 7, 7}));
  // The previous call took out the only 9, so there is nothing left to replace.
  EXPECT_EQ(expect_internal_error([&] { cell.replace_atom_id(9, 1); }).text(), "found_removed_atom_id");
  // Decisions map a kept atom to the atoms merged into it; the index turns this round, so 12 and
  // 13 both lead back to 11.
  HSSI_RECONFIG_MERGE_DECISIONS decisions;
  decisions[11].push_back(12);
  decisions[20].push_back(21);
  decisions[11].push_back(13);
  const HSSI_RECONFIG_REMOVED_INDEX index = hssi_reconfig_removed_index(decisions);
  EXPECT_EQ(index.at(12), std::vector<uint64_t>{11});
  EXPECT_EQ(index.at(13), std::vector<uint64_t>{11});
  EXPECT_EQ(index.at(21), std::vector<uint64_t>{20});
  EXPECT_EQ(decisions.begin()->first, 11u);
}

// The merge log announces cells, then their survivor; announcing twice is an internal error,
// without an operation the log records nothing.
TEST_F(HssiReconfigOpTest, MergeLogCallingPattern) {
  FPP_DESIGN design;
  const CDB_ATOM_NODE* a = atom("m|a", "hssi_fxmm_interface");
  FPP_CELL* cell = design.create_cell(FPP_SYMBOL::use("FXMM"), "a", a->get_id());
  {
    HSSI_RECONFIG_MERGE_LOG log;  // no operation
    log.update_cells_to_merge(nullptr, {cell});
    // A repeated announcement is accepted here only because no operation exists; the same call
    // further down is an error.
    log.update_cells_to_merge(nullptr, {cell});
    log.update_merged_cell(nullptr, cell);
    EXPECT_FALSE(log.merge_decision_recorded());
  }
  HSSI_RECONFIG_OP::create();
  HSSI_RECONFIG_MERGE_LOG log;
  log.update_cells_to_merge(nullptr, {cell});
  EXPECT_EQ(expect_internal_error([&] { log.update_cells_to_merge(nullptr, {cell}); }).text(),
            "Multiple update_cells_to_merge() called without calling update_merged_cell()");
  // The rejected second announcement leaves the first one pending, so this call still completes
  // it.
  log.update_merged_cell(nullptr, cell);  // the survivor alone: nothing to record
  EXPECT_FALSE(log.merge_decision_recorded());
}

}  // namespace
