#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include <unistd.h>

#include "host/assign/acf.h"
#include "host/base/cfg.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_dumper.h"
#include "host/netlist/design_file.h"
#include "host/netlist/design_file_internal.h"
#include "host/netlist/design_file_writer.h"
#include "host/netlist/wys_info.h"
#include "tests/support/host_fixture.h"

namespace {

class DesignFileTest : public HostTest {
 protected:
  void TearDown() override {
    ACF_MANAGER::destroy_acf_manager();
    std::filesystem::remove_all(dir());
    HostTest::TearDown();
  }

  static std::filesystem::path dir() {
    return std::filesystem::temp_directory_path() / ("hssi_design_test_" + std::to_string(::getpid()));
  }

  // Writes `text` to a file of the test's own temporary directory and returns its path.
  std::string write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(dir());
    std::string path = (dir() / name).string();
    std::ofstream(path) << text;
    return path;
  }

  // A design of the family-neutral shapes (::hssi_design::neutral_refclk, ..., and fxmm on an RW
  // part) with assignments.
  static std::string example_path() {
    const char* root = std::getenv("HSSI_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/tests/host/generic_duplex_design.hssi";
  }

  static const CDB_ATOM_NODE* driver(const DESIGN_FILE& d, const std::string& term_atom, int port, int index = 0) {
    const CDB_ATOM_NODE* atom = d.netlist->find_atom(term_atom);
    if (atom == nullptr) return nullptr;
    const CDB_ATOM_ITERM* t = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port), static_cast<uint16_t>(index));
    return t != nullptr && t->get_source() != nullptr ? t->get_source()->get_atom() : nullptr;
  }
};

TEST_F(DesignFileTest, ExampleBuildsChannelsWithTheirPllsAndReferenceClocks) {
  DESIGN_FILE d;
  std::string error;
  ASSERT_TRUE(hssi_design_file_read(example_path(), &d, &error)) << error;
  EXPECT_EQ(d.name, "tv_duplex");
  EXPECT_EQ(d.part, "RW-S1");
  EXPECT_EQ(d.chip->get_default_io_standard(), 7);
  // 2 reference clocks x 3 atoms, 2 PLLs x 2 atoms, 3 channels x 17 atoms, 1 FXMM interface.
  EXPECT_EQ(d.atom_count, 6u + 4u + 51u + 1u);
  EXPECT_EQ(d.netlist->size(), d.atom_count);
  EXPECT_EQ(d.assignments.size(), 4u);

  const std::string t = "tv_duplex|";
  // Receive path and CDR reference clock of a channel.
  EXPECT_EQ(driver(d, t + "ch1|rx_buf", 2897), d.netlist->find_atom(t + "ch1|rx_ibuf"));
  EXPECT_EQ(driver(d, t + "ch1|cdrmux", 2103, 0), d.netlist->find_atom(t + "rc0|div"));
  // Transmit clocks: ch0 and ch1 from the LC PLL, ch2 from the CDR PLL; the first channel on a
  // PLL closes its feedback loop.
  EXPECT_EQ(driver(d, t + "ch0|cgb", 6801, 0), d.netlist->find_atom(t + "lc0|pll"));
  EXPECT_EQ(driver(d, t + "ch1|cgb", 6801, 0), d.netlist->find_atom(t + "lc0|pll"));
  EXPECT_EQ(driver(d, t + "ch2|cgb", 6801, 0), d.netlist->find_atom(t + "cmu2|pll"));
  EXPECT_EQ(driver(d, t + "lc0|pll", 5432), d.netlist->find_atom(t + "ch0|tx_ser"));
  EXPECT_EQ(driver(d, t + "cmu2|pll", 3169), d.netlist->find_atom(t + "ch2|tx_ser"));
  EXPECT_EQ(driver(d, t + "cmu2|mux", 2103, 0), d.netlist->find_atom(t + "rc1|div"));
  // The FXMM interface reaches both buffers.
  EXPECT_EQ(driver(d, t + "ch0|tx_buf", 3361), d.netlist->find_atom(t + "fx0"));
  EXPECT_EQ(driver(d, t + "ch0|rx_buf", 3361), d.netlist->find_atom(t + "fx0"));

  // Options and assignments take effect only now that the file was read.
  EXPECT_TRUE(cfg_is_on("ftv_module_hssi_enable_merging", false));
  ACF_REVISION_MANAGER* rev = ACF_MANAGER::get_acf_manager()->get_revision_manager();
  ASSERT_NE(rev, nullptr);
  HDB_OPTION* loc = HDB_LOCATION_OPTION::get_option(d.netlist->find_atom(t + "ch0|rx_pad")->get_instance_name());
  EXPECT_EQ(HDB_LOCATION_OPTION::get_value(loc), "PIN_S0_CH0_RXP");
  HDB_OPTION* group =
      CUT_ACF_ASSIGNMENT_UTIL::get_option_from_acf(d.netlist->find_atom(t + "ch0|rx_pad"), ACF_XCVR_RECONFIG_GROUP);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->get_value_str(), "g0");
}

// Without a kind, each family's shapes make its first transmit PLL kind: an LC PLL on TERMOLAV and
// RW, a CDR PLL on KOLVANEV (whose channels no LC PLL can clock).
TEST_F(DesignFileTest, ShapesDefaultTransmitPllKindPerFamily) {
  const struct {
    const char* part;
    const char* pll_type;
  } cases[] = {{"TV-S1", "hssi_lc_pll"}, {"KV-S1", "hssi_pma_cdr_pll"}, {"RW-S1", "hssi_pma_lc_pll_rw"}};
  for (const auto& c : cases) {
    for (const char* shape : {"txpll top|p top|rc", "duplex top|ch top|rc top|p"}) {
      std::string path = write("kind.hssi", std::string("design k -part ") + c.part + "\n" + shape + "\n");
      DESIGN_FILE d;
      std::string error;
      ASSERT_TRUE(hssi_design_file_read(path, &d, &error)) << c.part << " " << shape << ": " << error;
      EXPECT_EQ(WYS_INFO::get_wysiwyg_string_name(d.netlist->find_atom("top|p|pll")->get_atom_type()), std::string(c.pll_type))
          << c.part << " " << shape;
    }
  }
}

TEST_F(DesignFileTest, ShapesBondedGroupAndFxmm) {
  std::string path = write("bonded.hssi", R"(design b -part RW-S1
::hssi_design::neutral_bonded_group top|bg top|rc top|pll 3 -pll cdr
fxmm top|fx top|bg|ch0|cgb top|pll|pll
)");
  DESIGN_FILE d;
  std::string error;
  ASSERT_TRUE(hssi_design_file_read(path, &d, &error)) << error;
  EXPECT_EQ(WYS_INFO::get_wysiwyg_string_name(d.netlist->find_atom("top|pll|pll")->get_atom_type()),
            std::string("hssi_pma_cdr_pll"));
  // Only the master CGB takes the PLL's clock; the slaves take the master's.
  EXPECT_EQ(driver(d, "top|bg|ch0|cgb", 6801, 0), d.netlist->find_atom("top|pll|pll"));
  for (const char* slave : {"top|bg|ch1|cgb", "top|bg|ch2|cgb"}) {
    EXPECT_EQ(driver(d, slave, 6801, 0), nullptr) << slave;
    EXPECT_EQ(driver(d, slave, 6813), d.netlist->find_atom("top|bg|ch0|cgb")) << slave;
  }
  // The control-plane bonding chain and its roles.
  EXPECT_EQ(driver(d, "top|bg|ch1|tx_pcs", 6553), d.netlist->find_atom("top|bg|ch0|tx_pcs"));
  EXPECT_EQ(driver(d, "top|bg|ch2|tx_pcs", 6553), d.netlist->find_atom("top|bg|ch1|tx_pcs"));
  EXPECT_EQ(driver(d, "top|bg|ch1|tx_pcs", 6554), d.netlist->find_atom("top|bg|ch2|tx_pcs"));
  int role = 0;
  ASSERT_TRUE(cga_current_interface()->get_enum_data(d.netlist->find_atom("top|bg|ch2|tx_pcs"),
                                                     static_cast<CGA_ENUM_DATA_ENUM>(4889), &role));
  EXPECT_EQ(role, 2);
  EXPECT_EQ(driver(d, "top|pll|pll", 3361), d.netlist->find_atom("top|fx"));
}

// On a TERMOLAV part the shape procs build what the tv_ procs build, on a KOLVANEV part what the
// kv_ procs build, every kind the two families share and every option included: both files give
// the same netlist, written back as the same text.
TEST_F(DesignFileTest, ShapesFollowTheFamilyOfThePart) {
  const std::string body =
      "%refclk t|rc0\n"
      "%txpll t|cp0 t|rc0 cdr\n"
      "%duplex t|ch0 t|rc0 t|cp0\n"
      "%duplex t|ch1 t|rc1 t|cp1 -pll cdr\n"
      "%duplex t|ch2 t|rc0 t|cp0 -pcs 8g\n"
      "%bonded_group t|bg t|rc0 t|cp2 3 -pll cdr\n";
  std::map<std::string, std::string> family_texts;
  for (const auto& [part, prefix] : {std::pair{"TV-S2", "tv_"}, std::pair{"KV-S2", "kv_"}}) {
    std::string texts[2];
    for (int own = 0; own < 2; ++own) {
      std::string text = "design t -part " + std::string(part) + "\n" + body;
      for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at)) text.replace(at, 1, own ? prefix : "");
      DESIGN_FILE d;
      std::string error;
      ASSERT_TRUE(hssi_design_file_read(write("shapes.hssi", text), &d, &error)) << error;
      ASSERT_TRUE(hssi_design_file_write_text(*d.netlist, d.name, d.part, 0, {}, {}, &texts[own], &error)) << error;
      ACF_MANAGER::destroy_acf_manager();
    }
    EXPECT_EQ(texts[0], texts[1]) << part;
    // The reference clock's buffer drives the divider's input 9622 (the KV device grows the
    // TERMOLAV device).
    EXPECT_NE(texts[0].find("connect t|rc0|ibuf:114 t|rc0|div:9622"), std::string::npos) << texts[0];
    family_texts[part] = texts[0];
  }
  // The KOLVANEV shapes differ in the CDR reference-clock mux and the TX CGB, in the CGB input a
  // bonded slave takes its master's clock on, in the CGB's serial clock into the serializer, and in
  // the inputs by which the receive path enters the deserializer, the PCS-PMA and the PLD-PCS
  // interfaces.
  const std::string& tv = family_texts["TV-S2"];
  const std::string& kv = family_texts["KV-S2"];
  for (const auto& [text, mux, cgb, slave] :
       {std::tuple{&tv, "hssi_pma_cdr_refclk_select_mux", "hssi_pma_tx_cgb", "t|bg|ch0|cgb:7776 t|bg|ch1|cgb:6815"},
        std::tuple{&kv, "hssi_kv_pma_cdr_refclk_select_mux", "hssi_kv_pma_tx_cgb", "t|bg|ch0|cgb:7776 t|bg|ch1|cgb:6814"}}) {
    EXPECT_NE(text->find("atom t|ch0|cdrmux " + std::string(mux)), std::string::npos) << *text;
    EXPECT_NE(text->find("atom t|cp1|mux " + std::string(mux)), std::string::npos) << *text;
    EXPECT_NE(text->find("atom t|bg|ch2|cgb " + std::string(cgb)), std::string::npos) << *text;
    EXPECT_NE(text->find("connect " + std::string(slave)), std::string::npos) << *text;
  }
  EXPECT_EQ(kv.find("hssi_pma_tx_cgb"), std::string::npos);
  EXPECT_EQ(kv.find("hssi_pma_cdr_refclk_select_mux"), std::string::npos);
  EXPECT_NE(kv.find("\nconnect t|ch0|cgb:7775 t|ch0|tx_ser:3076\n"), std::string::npos);
  EXPECT_EQ(kv.find("cgb:4194"), std::string::npos);
  // Line for line the same netlist otherwise.
  std::string kv_as_tv = kv;
  for (const auto& [from, to] : {std::pair{std::string("hssi_kv_pma_cdr_refclk_select_mux"), std::string("hssi_pma_cdr_refclk_select_mux")},
                                 std::pair{std::string("hssi_kv_pma_tx_cgb"), std::string("hssi_pma_tx_cgb")},
                                 std::pair{std::string("cgb:6814"), std::string("cgb:6815")}, std::pair{std::string("KV-S2"), std::string("TV-S2")},
                                 std::pair{std::string("cgb:7775"), std::string("cgb:4194")}, std::pair{std::string("tx_ser:3076"), std::string("tx_ser:3077")},
                                 std::pair{std::string("rx_deser:3079"), std::string("rx_deser:6784")},
                                 std::pair{std::string("rx_pcspma:6834"), std::string("rx_pcspma:6833")},
                                 std::pair{std::string("rx_pldif:6843"), std::string("rx_pldif:6842")}}) {
    for (std::size_t at = kv_as_tv.find(from); at != std::string::npos; at = kv_as_tv.find(from, at + to.size())) kv_as_tv.replace(at, from.size(), to);
  }
  // Only TERMOLAV's transmit clock path, as the 0PPM core-clock walk follows it, differs.
  for (const char* line : {"\nconnect t|ch0|tx_pcs:4778 t|ch0|tx_pldif:6842\n", "\nconnect t|ch0|tx_ser:7787 t|ch0|tx_pcspma:6833\n",
                           "\nconnect t|ch2|tx_pcs:4778 t|ch2|tx_pldif:6842\n",
                           "\nunconnected t|ch0|tx_pad:116\n"}) {
    EXPECT_NE(tv.find(line), std::string::npos) << line;
    EXPECT_EQ(kv.find(line), std::string::npos) << line;
  }
  std::string tv_without_walk;
  std::istringstream tv_lines(tv);
  for (std::string line; std::getline(tv_lines, line);) {
    bool walk = false;
    for (const char* port : {"tx_pldif:6842", "tx_pldif:9615", "tx_pcspma:9616", "tx_pcspma:6833", "tx_pad:116"}) {
      walk = walk || (line.size() >= std::strlen(port) && line.compare(line.size() - std::strlen(port), std::string::npos, port) == 0);
    }
    if (!walk) tv_without_walk += line + "\n";
  }
  EXPECT_EQ(kv_as_tv, tv_without_walk);
}

// A KOLVANEV third-kind TX PLL takes its reference clock through the PLL reference-clock select
// and a stage; the TERMOLAV-only blocks (here a 10G TX PCS and an LC PLL) are refused on a
// KOLVANEV part at the line that writes them, and kept on a TERMOLAV part.
TEST_F(DesignFileTest, KolvanevShapesBuildKolvanevBlocksOnly) {
  DESIGN_FILE d;
  std::string error;
  ASSERT_TRUE(hssi_design_file_read_text("design t -part KV-S2\nkv_txpll t|p3 t|rc0 pll3\n", "t.hssi", &d, &error)) << error;
  std::string text;
  ASSERT_TRUE(hssi_design_file_write_text(*d.netlist, d.name, d.part, 0, {}, {}, &text, &error)) << error;
  for (const char* line : {"\natom t|p3|sel hssi_kv_pll_refclk_select\n", "\nconnect t|rc0|div:7790 t|p3|sel:3300\n",
                           "\nconnect t|p3|sel:4513 t|p3|ref:3261\n", "\nconnect t|p3|ref:5121 t|p3|pll:6988\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  EXPECT_EQ(text.find("lc_refclk_select_mux"), std::string::npos) << text;
  ACF_MANAGER::destroy_acf_manager();
  struct CASE {
    const char* part;
    const char* body;
    bool ok;
  };
  for (const CASE& c : {CASE{"KV-S2", "kv_duplex t|ch0 t|rc0 t|cp0\nkv_duplex t|ch1 t|rc0 t|cp0 -pcs 10g\n", false},
                        CASE{"KV-S2-F17", "atom t|lc hssi_lc_pll\n", false}, CASE{"TV-S2", "atom t|lc hssi_lc_pll\n", true},
                        CASE{"TV-S2", "tv_duplex t|ch1 t|rc0 t|cp0 -pcs 10g\n", true}}) {
    DESIGN_FILE e;
    error.clear();
    const bool ok = hssi_design_file_read_text(std::string("design t -part ") + c.part + "\n" + c.body, "t.hssi", &e, &error);
    EXPECT_EQ(ok, c.ok) << c.part << " " << c.body << error;
    if (!c.ok) {
      EXPECT_NE(error.find(std::string("is a TERMOLAV block that the part ") + c.part + " does not have"), std::string::npos) << error;
      EXPECT_NE(error.find(std::string("t.hssi:") + (c.body[0] == 'k' ? "3" : "2") + ":"), std::string::npos) << error;
    }
    ACF_MANAGER::destroy_acf_manager();
  }
}

// On an RW or RK part the shape procs build the rw_ shapes: "lc" and "fpll" name rw_txpll and
// rw_fpll, and a channel on a CMU fractional PLL takes the PLL's next free clock output. The
// generic file and the file of rw_ forms give the same netlist, written back as the same text.
TEST_F(DesignFileTest, ShapesOnRwAndRkPartsAreTheRwShapes) {
  const std::string generic =
      "refclk t|rc0\n"
      "txpll t|lc0 t|rc0\n"
      "duplex t|ch0 t|rc0 t|lc0\n"
      "duplex t|ch1 t|rc0 t|lc0 -clock_input 6801\n"
      "duplex t|ch2 t|rc1 t|lc1 -pll lc -pcs 8g\n"
      "bonded_group t|bg t|rc0 t|lc2 3 -feedback -pcs 8g\n"
      "txpll t|fp t|rc0 fpll\n"
      "duplex t|f0 t|rc0 t|fp -fpll_output 0\n"
      "duplex t|f1 t|rc0 t|fp\n"
      "duplex t|f2 t|rc0 t|fq -pll fpll\n";
  const std::string rw =
      "rw_refclk t|rc0\n"
      "rw_txpll t|lc0 t|rc0\n"
      "rw_duplex t|ch0 t|rc0 t|lc0\n"
      "rw_duplex t|ch1 t|rc0 t|lc0 -clock_input 6801\n"
      "rw_duplex t|ch2 t|rc1 t|lc1\n"
      "rw_bonded_group t|bg t|rc0 t|lc2 3 -feedback\n"
      "rw_fpll t|fp t|rc0\n"
      "rw_duplex t|f0 t|rc0 t|fp -fpll_output 0\n"
      "rw_duplex t|f1 t|rc0 t|fp -fpll_output 1\n"
      "rw_duplex t|f2 t|rc0 t|fq -fpll_output 0\n";
  for (const char* part : {"RW-S2", "RK-S2"}) {
    std::string texts[2];
    std::size_t atoms[2] = {0, 0};
    for (int own = 0; own < 2; ++own) {
      DESIGN_FILE d;
      std::string error;
      const std::string text = "design t -part " + std::string(part) + "\n" + (own ? rw : generic);
      ASSERT_TRUE(hssi_design_file_read(write("rw_shapes.hssi", text), &d, &error)) << error;
      ASSERT_TRUE(hssi_design_file_write_text(*d.netlist, d.name, d.part, 0, {}, {}, &texts[own], &error)) << error;
      atoms[own] = d.atom_count;
      if (!own) {
        // The channels on the fractional PLLs take outputs 1 (0 is taken by name) and 0.
        EXPECT_EQ(driver(d, "t|f1|cgb", 6799), d.netlist->find_atom("t|fp|pll"));
        EXPECT_EQ(driver(d, "t|f2|cgb", 6799), d.netlist->find_atom("t|fq|pll"));
      }
      ACF_MANAGER::destroy_acf_manager();
    }
    // 2 reference clocks x 3 atoms, 3 LC PLLs, 2 fractional PLLs, 9 channels x 16 atoms, 1 master CGB.
    EXPECT_EQ(atoms[0], 6u + 3u + 2u + 9u * 16u + 1u) << part;
    EXPECT_EQ(texts[0], texts[1]) << part;
    const std::string& t = texts[0];
    for (const char* line : {"\natom t|lc0|pll hssi_pma_lc_pll_rw\n", "\natom t|fq|pll hssi_pma_cmu_fpll_rw\n",
                             "\natom t|bg|mcgb hssi_pma_master_cgb_rw\n", "\nconnect t|fp|pll:4541/1 t|f1|cgb:6799\n",
                             "\nconnect t|lc0|pll:10644 t|ch1|cgb:6801\n", "\nconnect t|bg|mcgb:9472 t|lc2|pll:5432\n"}) {
      EXPECT_NE(t.find(line), std::string::npos) << part << " lacks" << line << t;
    }
    // None of the family-neutral shapes' atoms.
    for (const char* type : {"hssi_lc_pll", "hssi_pma_lc_refclk_select_mux", "hssi_pma_cdr_refclk_select_mux"}) {
      EXPECT_EQ(t.find(std::string(" ") + type + "\n"), std::string::npos) << part << " " << type;
    }
  }
}

TEST_F(DesignFileTest, BlackBoxesHoldChildNetlistsJoinedByHierarchyPorts) {
  std::string path = write("bbox.hssi", R"(design h -part TV-S1
atom top|src io_ibuf
atom top|bb black_box
atom top|bb|in hier_port
atom top|bb|ff core_ff
connect top|src:114 top|bb:7
hierport top|bb:7 top|bb|in:5
connect top|bb|in:5 top|bb|ff:7439
param top|bb|ff time 5 {625 MHz}
param top|bb|ff bits 2920 8'b00001000
atom top|bb|inner black_box
atom top|bb|inner|x|deep core_ff
atom top|bbx|y core_ff
)");
  DESIGN_FILE d;
  std::string error;
  ASSERT_TRUE(hssi_design_file_read(path, &d, &error)) << error;
  const CDB_ATOM_NODE* bb = d.netlist->find_atom("top|bb");
  const CDB_ATOM_NODE* ff = d.netlist->find_atom("top|bb|ff");
  ASSERT_NE(bb->get_child_netlist(), nullptr);
  EXPECT_EQ(ff->get_netlist(), bb->get_child_netlist());
  EXPECT_EQ(d.netlist->size(), 3u);  // top|src, the black box and top|bbx|y, which is not below it
  EXPECT_EQ(d.netlist->find_atom("top|bbx|y")->get_netlist(), d.netlist.get());
  // The innermost black box above a path takes the atom.
  const CDB_ATOM_NODE* inner = d.netlist->find_atom("top|bb|inner");
  EXPECT_EQ(inner->get_netlist(), bb->get_child_netlist());
  ASSERT_NE(inner->get_child_netlist(), nullptr);
  EXPECT_EQ(d.netlist->find_atom("top|bb|inner|x|deep")->get_netlist(), inner->get_child_netlist());
  // The register's driver, through the hierarchy port, is the buffer outside.
  EXPECT_EQ(ff->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(7439))->get_source(CDB_TRAVERSE)->get_atom(),
            d.netlist->find_atom("top|src"));
  BIG_TIME f;
  ASSERT_TRUE(cga_current_interface()->get_time_data(ff, CGA_TIME_OUTPUT_CLOCK_FREQUENCY, &f));
  EXPECT_EQ(f.get_time_value(), 625000000);
  ZTL_BOOL_VECTOR bits;
  ASSERT_TRUE(cga_current_interface()->get_bits_data(ff, static_cast<CGA_BITS_DATA_ENUM>(2920), &bits));
  ASSERT_EQ(bits.size(), 8u);
  EXPECT_TRUE(bits.test(3));
  EXPECT_FALSE(bits.test(0));
}

TEST_F(DesignFileTest, MistakesNameFileLineAndWhatWasExpected) {
  struct CASE {
    const char* text;
    int line;
    const char* expected;
  };
  const CASE cases[] = {
      {"design d -part TV-S1\natom a io_pad\nset x [list a\n", 3, "missing close-bracket"},
      {"design d -part TV-S1\n\natom a io_pda\n", 3, "expected an atom type"},
      {"atom a io_pad\n", 1, "expected \"design NAME -part PART\" before this command"},
      {"design d -part TV-XX\n", 1, "expected a known part"},
      {"# nothing\n", 1, "expected \"design NAME -part PART\""},
      {"design d -part TV-S1\natom a io_pad\natom a io_pad\n", 3, "is declared already"},
      {"design d -part TV-S1\natom a io_pad\natom b io_ibuf\nconnect a:116 b:11\n", 4,
       "expected an input port of io_ibuf"},
      {"design d -part TV-S1\natom a io_pad\natom b io_ibuf\nconnect a:116 b:10\nconnect a:116 b:10\n", 5,
       "already driven by a:116/0"},
      {"design d -part TV-S1\nconnect a:116 b:10\n", 2, "no atom \"a\""},
      {"design d -part TV-S1\natom a io_pad\nparam a time 5 625\n", 3, "with its unit"},
      {"design d -part TV-S1\natom a io_pad\nassign a NO_SUCH_VARIABLE 1\n", 3, "expected an assignment variable"},
      {"design d -part TV-S1 -part TV-S2\n", 1, "expected -part once, it is given twice"},
      // Options are checked as --set checks them: known name, value of its kind and range.
      {"design d -part TV-S1\noption ftv_module_hssi_enable_merging maybe\n", 2,
       "expected a truth value (on, off, true, false, yes, no, 1 or 0) for option ftv_module_hssi_enable_merging, got \"maybe\""},
      {"design d -part TV-S1\noption ftv_module_hssi_pcie_hip_x1_lc_pll_index 99999999999999999999\n", 2,
       "expected an integer from 0 to 2 for option ftv_module_hssi_pcie_hip_x1_lc_pll_index"},
      {"design d -part TV-S1\n\noption no_such_opt 1\n", 3, "expected an option that the system reads, got \"no_such_opt\""},
      {"design d -part TV-S1\natom a io_pad\natom b io_ibuf\nconnect a:116 b:10 -global 1 -global 2\n", 4,
       "expected -global once, it is given twice"},
      // Inside procedures: the macro's mistake is shown at the calling line, a proc of the file's
      // own at the line inside it.
      {"design d -part TV-S1\n\nduplex top|ch0 top|rc top|pll -pll xyz\n", 3, "expected a PLL kind"},
      // The shape procs on a part whose family has no shapes, and before the part is known.
      {"design d -part KV-S1-F17\n\nduplex top|ch0 top|rc top|pll\n", 3,
       "expected a part of a family with design shapes (TERMOLAV, KOLVANEV, RW, RK) for \"duplex\", the part's family KOLVANEV F17 has none yet"},
      {"design d -part KV-S1-F17\nforeach i {0 1} {\n  txpll p$i rc\n}\n", 3, "for \"txpll\", the part's family KOLVANEV F17 has none yet"},
      {"design d -part KV-S1-F17\nbonded_group g rc pll 2\n", 2, "for \"bonded_group\", the part's family KOLVANEV F17"},
      // The shape procs on RW and RK parts refuse the kinds and options that the RW shapes lack.
      {"design d -part RW-S1\nrefclk rc\nforeach i {0 1} {\n  txpll p$i rc [lindex {lc cdr} $i]\n}\n", 4,
       "expected a transmit PLL kind of the RW family (lc or fpll), got \"cdr\""},
      {"design d -part RK-S1\ntxpll p rc pll3\n", 2, "expected a transmit PLL kind of the RW family (lc or fpll), got \"pll3\""},
      {"design d -part RW-S1\nduplex ch0 rc pll -pll cdr\n", 2,
       "expected a transmit PLL kind of the RW family for duplex (lc or fpll), got \"cdr\""},
      {"design d -part RW-S1\nduplex ch0 rc pll -pcs 10g\n", 2, "expected an RW TX PCS kind (8g), got \"10g\""},
      {"design d -part RW-S1\nduplex ch0 rc pll -bond x6\n", 2,
       "expected an option of duplex on the RW family (-pll, -master, -pcs, -clock_input, -fpll_output), got \"-bond\""},
      {"design d -part RW-S1\nduplex ch0 rc pll -pll\n", 2, "expected a value after \"-pll\""},
      {"design d -part RK-S1\nbonded_group g rc pll 2 -master x|cgb\n", 2,
       "expected an option of bonded_group on the RW family (-pll, -pcs, -feedback), got \"-master\""},
      {"design d -part RW-S1\nbonded_group g rc pll 2 -pll fpll\n", 2,
       "expected a transmit PLL kind of the RW family for bonded_group (lc), got \"fpll\""},
      {"design d -part RW-S1\ntxpll pll rc fpll\nbonded_group g rc pll 2\n", 3,
       "expected an LC PLL at \"pll|pll\" for an RW bonded group, got hssi_pma_cmu_fpll_rw"},
      {"design d -part RW-S1\ntxpll f rc fpll\nforeach c {0 1 2 3 4} { duplex ch$c rc f }\n", 3,
       "expected a free clock output of the CMU fractional PLL \"f|pll\" (it clocks four channels, one per output)"},
      {"design d -part KV-S1\nkv_duplex top|ch0 top|rc top|pll -pll xyz\n", 2, "expected a PLL kind (cdr, pll3), got \"xyz\""},
      // No KOLVANEV channel compiles on an LC PLL: the KOLVANEV shapes do not offer one.
      {"design d -part KV-S1\ntxpll p rc lc\n", 2, "expected a PLL kind (cdr, pll3), got \"lc\""},
      {"design d -part KV-S1\ntxpll p rc cdr pll3\n", 2, "expected at most one PLL kind after the reference clock, got \"cdr pll3\""},
      {"design d -part KV-S1\nbonded_group g rc pll 1\n", 2, "expected a channel count of at least 2, got \"1\""},
      {"refclk rc\n", 1, "expected \"design NAME -part PART\" before this command"},
      // The family-named shapes on a part of another family.
      {"design d -part RW-S1\n\ntv_duplex top|ch0 top|rc top|pll\n", 3,
       "expected a part of the family TERMOLAV for \"tv_duplex\", the part's family is RW"},
      {"design d -part TV-S1\nrw_bonded_group g rc pll 2\n", 2,
       "expected a part of the family RW or RK for \"rw_bonded_group\", the part's family is TERMOLAV"},
      {"design d -part TV-S1\nkv_duplex top|ch0 top|rc top|pll\n", 2,
       "expected a part of the family KOLVANEV or KOLVANEV F17 for \"kv_duplex\", the part's family is TERMOLAV"},
      {"design d -part KV-S1\ntv_refclk rc\n", 2, "expected a part of the family TERMOLAV for \"tv_refclk\", the part's family is KOLVANEV"},
      {"design d -part TV-S1\ntv_duplex top|ch0 top|rc top|pll -pcs 40g\n", 2, "expected a TX PCS kind (8g or 10g), got \"40g\""},
      {"design d -part TV-S2\nbonded_group g rc pll 3\npcie_hip hip g|ch0 g|ch1 g|ch2\n", 3,
       "expected 1, 2, 4 or 8 channels for the PCI Express hard IP \"hip\", got 3"},
      {"design d -part TV-S2\npcie_hip hip\n", 2, "expected 1, 2, 4 or 8 channels for the PCI Express hard IP \"hip\", got 0"},
      // The TERMOLAV hard IP on the other families' parts.
      {"design d -part KV-S2\nrefclk rc\npcie_hip hip ch0\n", 3,
       "expected kv_pcie_hip for a PCI Express hard IP on a part of the family KOLVANEV (\"pcie_hip\" builds the TERMOLAV hard IP)"},
      {"design d -part RW-S1\npcie_hip hip ch0\n", 2, "expected a part of the family TERMOLAV for \"pcie_hip\", the part's family is RW"},
      {"design d -part TV-S1\nproc two {p} {\n  atom $p|a io_pad\n  atom $p|b no_type\n}\ntwo x\n", 4,
       "expected an atom type"},
      {"design d -part TV-S1\nproc two {p} {\n  atom $p|a io_pad\n  atomx $p|b\n}\n\ntwo x\n", 4,
       "invalid command name \"atomx\""},
  };
  for (const CASE& c : cases) {
    std::string path = write("bad.hssi", c.text);
    DESIGN_FILE d;
    std::string error;
    EXPECT_FALSE(hssi_design_file_read(path, &d, &error)) << c.text;
    std::string prefix = path + ":" + std::to_string(c.line) + ": ";
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error << "\n  wanted prefix " << prefix;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(d.netlist, nullptr);
  }
  EXPECT_EQ(ACF_MANAGER::get_acf_manager(), nullptr);
}

TEST_F(DesignFileTest, MachineAccessIsRefusedBeforeAnythingRuns) {
  const std::string marker = write("marker", "");
  std::filesystem::remove(marker);
  struct CASE {
    std::string text;
    int line;
    const char* word;
  };
  const CASE cases[] = {
      {"design d -part TV-S1\noption ftv_disconnect_fxmms seen\nexec touch " + marker + "\n", 3, "\"exec\""},
      {"design d -part TV-S1\noption ftv_disconnect_fxmms seen\nproc p {} {\n  set f [open " + marker + " w]\n}\n", 4, "\"open\""},
      {"design d -part TV-S1\noption ftv_disconnect_fxmms seen\nforeach x {1} { ::socket localhost 1 }\n", 3, "\"socket\""},
      {"design d -part TV-S1\noption ftv_disconnect_fxmms seen\nsource " + marker + "\n", 3, "\"source\""},
  };
  for (const CASE& c : cases) {
    std::string path = write("machine.hssi", c.text);
    DESIGN_FILE d;
    std::string error;
    EXPECT_FALSE(hssi_design_file_read(path, &d, &error)) << c.text;
    EXPECT_EQ(error.rfind(path + ":" + std::to_string(c.line) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.word), std::string::npos) << error;
  }
  EXPECT_FALSE(cfg_has_value("ftv_disconnect_fxmms"));
  EXPECT_FALSE(std::filesystem::exists(marker));

  // A command name built at run time is not in the safe interpreter either.
  std::string path = write("dynamic.hssi", "design d -part TV-S1\n\n[string cat ex ec] touch " + marker + "\n");
  DESIGN_FILE d;
  std::string error;
  EXPECT_FALSE(hssi_design_file_read(path, &d, &error));
  EXPECT_EQ(error, path + ":3: invalid command name \"exec\"");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(DesignFileTest, EndlessScriptStopsAtTheTimeLimit) {
  std::string path = write("loop.hssi", "design d -part TV-S1\nwhile 1 {}\n");
  DESIGN_FILE d;
  std::string error;
  DESIGN_FILE_LIMITS limits;
  limits.seconds = 1;
  EXPECT_FALSE(hssi_design_file_read(path, &d, &error, limits));
  EXPECT_EQ(error, path + ":2: expected the design script to finish within 1 seconds");
}

// The reading process reads a failed script's outcome first and builds nothing of what it did
// (atom ids are never reused, so a replay would have taken 2000 of them).
TEST_F(DesignFileTest, FailedScriptIsNotReplayed) {
  const std::string text = "design d -part TV-S1\nfor {set i 0} {$i < 2000} {incr i} { atom a$i io_pad }\natom a0 io_pad\n";
  CDB_ATOM_NETLIST probe;
  const CDB_ATOM_TYPE pad = static_cast<CDB_ATOM_TYPE>(51);
  const CDB_ATOM_ID before = wys_create_atom(&probe, "before", pad)->get_id();
  DESIGN_FILE d;
  std::string error;
  EXPECT_FALSE(hssi_design_file_read_text(text, "f.hssi", &d, &error, DESIGN_FILE_LIMITS(), true));
  EXPECT_EQ(error, "f.hssi:3: expected a new atom path, \"a0\" is declared already");
  EXPECT_EQ(wys_create_atom(&probe, "after", pad)->get_id(), before + 1) << "the failed script was replayed";
}

// Evaluated in this process or in a child, the same text gives the same design or the same
// mistake: the child's result is replayed and checked here.
TEST_F(DesignFileTest, InProcessAndIsolatedReadsAgree) {
  const std::string good = "design d -part TV-S1\nforeach i {0 1} { duplex top|ch$i rc pll }\noption ftv_disconnect_fxmms v\n";
  const std::string bad = "design d -part TV-S1\natom a io_pad\nproc p {} {\n  atom a io_pad\n}\np\n";
  for (const bool isolated : {false, true}) {
    DESIGN_FILE d;
    std::string error;
    ASSERT_TRUE(hssi_design_file_read_text(good, "good.hssi", &d, &error, DESIGN_FILE_LIMITS(), isolated)) << error;
    EXPECT_EQ(d.atom_count, 2 * 17 + 3 + 2u);
    EXPECT_EQ(d.netlist->find_atom("top|ch1|cgb")->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(6801))->get_source()->get_atom(),
              d.netlist->find_atom("pll|pll"));
    EXPECT_EQ(d.options.size(), 1u);
    EXPECT_EQ(d.path, "good.hssi");
    ACF_MANAGER::destroy_acf_manager();

    DESIGN_FILE e;
    EXPECT_FALSE(hssi_design_file_read_text(bad, "bad.hssi", &e, &error, DESIGN_FILE_LIMITS(), isolated));
    EXPECT_EQ(error, "bad.hssi:4: expected a new atom path, \"a\" is declared already");
  }
}

// Each assignment keeps the file and the line that made it, also through the child process's
// record: a command of the file, one in a loop, one in a proc of the file (the line inside it),
// a global one, and a second assignment of the same variable, which takes the later line.
TEST_F(DesignFileTest, AssignmentsKeepTheFileAndLineThatMadeThem) {
  const std::string text = R"(design d -part TV-S1
atom a io_pad
atom b io_pad
assign a LOCATION PIN_S0_CH0_RXP
foreach p {a b} {
  assign $p IO_STANDARD 7
}
proc pin {p v} {

  assign $p XCVR_RECONFIG_GROUP $v
}
pin b g1
assign -global 4711 on
assign a LOCATION PIN_S0_CH0_TXP
)";
  const struct {
    const char* target;
    ACF_VARIABLE_TYPE_ENUM variable;
    const char* value;
    int line;
  } expected[] = {
      {"a", ACF_LOCATION, "PIN_S0_CH0_TXP", 14},   {"a", ACF_IO_STANDARD, "7", 6},
      {"b", ACF_IO_STANDARD, "7", 6},               {"b", ACF_XCVR_RECONFIG_GROUP, "g1", 10},
      {nullptr, static_cast<ACF_VARIABLE_TYPE_ENUM>(4711), "on", 13},
  };
  for (const bool isolated : {true, false}) {
    DESIGN_FILE d;
    std::string error;
    ASSERT_TRUE(hssi_design_file_read_text(text, "lines.hssi", &d, &error, DESIGN_FILE_LIMITS(), isolated)) << error;
    const auto& made = ACF_MANAGER::get_acf_manager()->get_revision_manager()->get_assignments();
    ASSERT_EQ(made.size(), std::size(expected));
    for (std::size_t i = 0; i < made.size(); ++i) {
      const HDB_ASSIGNMENT& a = *made[i];
      SCOPED_TRACE(testing::Message() << "assignment " << i << (isolated ? ", child process" : ", in process"));
      EXPECT_EQ(a.is_global() ? std::string() : a.get_target()->get_string_hpath(), expected[i].target ? expected[i].target : "");
      EXPECT_EQ(a.get_option()->get_variable_type(), expected[i].variable);
      EXPECT_EQ(a.get_option()->get_value_str(), expected[i].value);
      EXPECT_EQ(a.get_source_file(), "lines.hssi");
      EXPECT_EQ(a.get_source_line(), expected[i].line);
    }
    ACF_MANAGER::destroy_acf_manager();
  }
}

TEST_F(DesignFileTest, DataWordsThatLookLikeCommandsAreKept) {
  std::string path = write("words.hssi", R"(design d -part TV-S1
atom a io_pad
param a string 50 {open drain}
assign a IO_STANDARD {exec style}
)");
  DESIGN_FILE d;
  std::string error;
  ASSERT_TRUE(hssi_design_file_read(path, &d, &error)) << error;
  std::string value;
  ASSERT_TRUE(cga_current_interface()->get_string_data(d.netlist->find_atom("a"), CGA_STRING_TE_TEST_ATOM_IP_TYPE, &value));
  EXPECT_EQ(value, "open drain");
}

// Values that no design has are refused at their line: a negative time, a bit string longer than
// 4096 bits (with or without its width). The bounds themselves pass.
TEST_F(DesignFileTest, ImplausibleParameterValuesAreRefusedAtTheirLine) {
  const std::string head = "design d -part TV-S1\natom a io_pad\n";
  struct CASE {
    std::string text;
    const char* expected;
  };
  const CASE cases[] = {
      {"param a time 7 {-5 ns}\n", "expected a time, frequency or data rate of 0 or more, got \"-5 ns\""},
      {"param a time 7 {-1 MHz}\n", "of 0 or more, got \"-1 MHz\""},
      {"param a bits 8 [string repeat 1 4097]\n", "expected a bit string of at most 4096 bits (\"8'b00001000\"), got \"1111"},
      {"param a bits 8 4097'b[string repeat 1 4097]\n", "expected a bit string of at most 4096 bits"},
  };
  for (const bool isolated : {false, true}) {
    for (const CASE& c : cases) {
      DESIGN_FILE d;
      std::string error;
      EXPECT_FALSE(hssi_design_file_read_text(head + c.text, "t.hssi", &d, &error, DESIGN_FILE_LIMITS(), isolated)) << c.text;
      EXPECT_EQ(error.rfind("t.hssi:3: ", 0), 0u) << error;
      EXPECT_NE(error.find(c.expected), std::string::npos) << error;
      EXPECT_LT(error.size(), 200u) << "a long value is cut in the message";
    }
  }
  DESIGN_FILE d;
  std::string error;
  ASSERT_TRUE(hssi_design_file_read_text(head + "param a time 7 {0 ps}\nparam a bits 8 4096'b[string repeat 1 4096]\n", "t.hssi", &d,
                                         &error))
      << error;
  ZTL_BOOL_VECTOR bits;
  ASSERT_TRUE(cga_current_interface()->get_bits_data(d.netlist->find_atom("a"), static_cast<CGA_BITS_DATA_ENUM>(8), &bits));
  EXPECT_EQ(bits.size(), 4096u);
}

// The reader's own commands (the line helper, the shapes' helpers, the proc that records where
// procedures start) stay the reader's: a script that redefines, renames or deletes one, or adds a
// procedure to the reader's namespace, stops there, also inside catch, and sets nothing after.
TEST_F(DesignFileTest, ScriptCannotRedefineTheReadersOwnCommands) {
  const std::string head = "design d -part TV-S1\natom a io_pad\n";
  struct CASE {
    std::string text;
    const char* expected;
  };
  const CASE cases[] = {
      {"proc ::hssi_design::where {} { return 1 }\n", "leave the design reader's own command \"::hssi_design::where\" as it is"},
      {"catch {rename ::hssi_design::where {}}\n", "own command \"::hssi_design::where\" as it is"},
      {"catch {rename proc p}\n", "own command \"::proc\" as it is"},
      {"namespace eval ::hssi_design {\n  proc channel_options {cmd options} { return {lc {} 8g} }\n}\n",
       "own command \"::hssi_design::channel_options\" as it is"},
      {"catch {namespace delete ::hssi_design}\n", "the design reader's own command \"::hssi_design::"},
      {"proc ::hssi_design::info {args} { return 1 }\n",
       "expected a procedure outside ::hssi_design, the design reader's own namespace, got \"::hssi_design::info\""},
  };
  for (const bool isolated : {false, true}) {
    for (const CASE& c : cases) {
      DESIGN_FILE d;
      std::string error;
      EXPECT_FALSE(hssi_design_file_read_text(head + c.text + "option ftv_disconnect_fxmms after\natom a io_pad\n", "t.hssi", &d, &error,
                                              DESIGN_FILE_LIMITS(), isolated))
          << c.text;
      EXPECT_EQ(error.rfind("t.hssi:3: ", 0), 0u) << error;
      EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
  }
  EXPECT_FALSE(cfg_has_value("ftv_disconnect_fxmms"));
}

// Of foreach and lmap only the body is a script: their braced lists are data, even when a word
// names a command that the file may not call.
TEST_F(DesignFileTest, ForeachAndLmapListsAreData) {
  DESIGN_FILE d;
  std::string error;
  ASSERT_TRUE(hssi_design_file_read_text("design d -part TV-S1\nforeach {k v} {load exec} { set last $k$v }\n"
                                         "set l [lmap k {open socket} { set k }]\noption ftv_disconnect_fxmms $last/$l\n",
                                         "t.hssi", &d, &error))
      << error;
  EXPECT_EQ(cfg_get_value("ftv_disconnect_fxmms"), "loadexec/open socket");
  // The body is still looked into.
  EXPECT_FALSE(hssi_design_file_read_text("design d -part TV-S1\nforeach k {a} { load $k }\n", "t.hssi", &d, &error));
  EXPECT_EQ(error, "t.hssi:2: expected design commands only: \"load\" reaches beyond the design script and is not allowed in a design file");
}

// The reading process checks every change the evaluating process hands back, as the script's
// command checked it: records that name atoms never declared, numbers out of range, changes that
// do not check and broken records are refused by what they are, and nothing of them crashes.
TEST_F(DesignFileTest, HandedBackRecordsAreCheckedBeforeTheyChangeTheDesign) {
  using namespace design_file_detail;
  DESIGN_FILE shape;
  std::string error;
  ASSERT_TRUE(hssi_design_file_read_text("design d -part TV-S1\nrefclk t|rc0\n", "t.hssi", &shape, &error)) << error;
  const std::string ibuf = WYS_INFO::get_wysiwyg_string_name(shape.netlist->find_atom("t|rc0|ibuf")->get_atom_type());
  const std::string div = WYS_INFO::get_wysiwyg_string_name(shape.netlist->find_atom("t|rc0|div")->get_atom_type());
  ACF_MANAGER::destroy_acf_manager();
  RECORDER recorder;
  const OUTCOME evaluated = evaluate("design d -part TV-S1\natom a " + ibuf + "\natom b " + div +
                                         "\nconnect a:114 b:9622 -invert\nparam b int 77 -5\ntie b:9621 vcc\nunconnected b:7790\nunconnected a:10/1\n",
                                     DESIGN_FILE_LIMITS(), &recorder, false);
  ASSERT_TRUE(evaluated.ok) << evaluated.message;
  recorder.finish(true, 0, "");
  const std::string good = recorder.bytes();
  {
    DESIGN_FILE d;
    d.netlist = std::make_unique<CDB_ATOM_NETLIST>();
    d.chip = std::make_unique<CDB_CHIP_DB_ENTRY>(d.netlist.get());
    d.bpm = std::make_unique<BPM_BOUNDARY_PORT_MANAGER>();
    OUTCOME out;
    ASSERT_TRUE(apply_records(good, &d, &out)) << out.message;
    EXPECT_EQ(d.atom_count, 2u);
    EXPECT_EQ(d.connection_count, 2u);
    EXPECT_EQ(driver(d, "b", 9622), d.netlist->find_atom("a"));
    const CDB_ATOM_ITERM* in = d.netlist->find_atom("b")->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(9622));
    EXPECT_TRUE(in->is_inverted());
    EXPECT_TRUE(d.netlist->find_atom("b")->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(9621))->is_vcc());
    EXPECT_NE(d.netlist->find_atom("b")->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(7790)), nullptr);
    const CDB_ATOM_ITERM* open = d.netlist->find_atom("a")->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(10), 1);
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->is_connected());
    const CGA_PARAM_STORE::ENTRY* param = d.netlist->find_atom("b")->params().find(CGA_KIND_INT, 77);
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(std::get<long long>(param->value), -5);
  }
  // The records without the end mark (no words, success, line 0, no message).
  const std::string body = good.substr(0, good.size() - 16);
  auto with = [&](const std::function<void(RECORDER*)>& add) {
    RECORDER r;
    add(&r);
    r.finish(true, 0, "");
    return body + r.bytes();
  };
  auto word = [](std::string* s, uint32_t v) { s->append(reinterpret_cast<const char*>(&v), sizeof(v)); };
  std::string words_of_atom;  // "atom c <type>" as words, the way the other commands cross
  for (uint32_t v : {3u, 0u}) word(&words_of_atom, v);
  for (const std::string& w : {std::string("atom"), std::string("c"), ibuf}) {
    word(&words_of_atom, static_cast<uint32_t>(w.size()));
    words_of_atom += w;
  }
  const std::string pad_type = std::to_string(static_cast<int>(shape.netlist->find_atom("t|rc0|ibuf")->get_atom_type()));
  const struct {
    const char* what;
    std::string records;
    std::string expected;
  } cases[] = {
      {"atom never declared", with([](RECORDER* r) { r->add(RECORD_CONNECT, {0, 114, 0, 7, 9622, 0, 0}); }),
       "a change that does not check: expected an atom declared before, got atom number 7"},
      {"global type 3", with([](RECORDER* r) { r->add(RECORD_CONNECT, {0, 114, 0, 1, 9620, 0, 6}); }),
       "a change that does not check: expected an inversion and a global type 0, 1 or 2, got 6"},
      {"port past the range", with([](RECORDER* r) { r->add(RECORD_CONNECT, {0, 0x80000000u, 0, 1, 9620, 0, 0}); }),
       "a change that does not check: expected a port and bit of a term, got 2147483648/0"},
      {"bit past the range", with([](RECORDER* r) { r->add(RECORD_UNCONNECTED, {1, 9620, 0x10000}); }),
       "a change that does not check: expected a port and bit of a term, got 9620/65536"},
      {"port the type lacks", with([](RECORDER* r) { r->add(RECORD_CONNECT, {1, 114, 0, 0, 9622, 0, 0}); }),
       "a change that does not check: expected an output port of " + div + ", \"b:114\" is none"},
      {"driven twice", with([](RECORDER* r) { r->add(RECORD_CONNECT, {0, 114, 0, 1, 9622, 0, 0}); }),
       "a change that does not check: expected an undriven input term, b:9622/0 is already driven by a:114/0"},
      {"tie to nothing", with([](RECORDER* r) { r->add(RECORD_TIE, {1, 9620, 0, CDB_ITERM_TIE_NONE}); }),
       "a change that does not check: expected gnd, vcc, logical_gnd or logical_vcc, got tie number " +
           std::to_string(static_cast<int>(CDB_ITERM_TIE_NONE))},
      {"parameter kind", with([](RECORDER* r) { r->add(RECORD_PARAM, {0, 6, 1}, "1"); }),
       "a change that does not check: expected a parameter kind, got kind number 6"},
      {"parameter number 0", with([](RECORDER* r) { r->add(RECORD_PARAM, {0, 0, 0}, "1"); }),
       "a change that does not check: expected a parameter number, got 0"},
      {"parameter value", with([](RECORDER* r) { r->add(RECORD_PARAM, {0, 0, 5}, "x"); }),
       "a change that does not check: expected an integer, got \"x\""},
      {"atom type", with([](RECORDER* r) { r->add(RECORD_ATOM, {0xffffu}, "c"); }),
       "a change that does not check: expected an atom type, got type number 65535"},
      {"atom path", with([&](RECORDER* r) { r->add(RECORD_ATOM, {static_cast<uint32_t>(std::stoi(pad_type))}, "c d"); }),
       "a change that does not check: expected an atom path, got \"c d\""},
      {"atom declared twice", with([&](RECORDER* r) { r->add(RECORD_ATOM, {static_cast<uint32_t>(std::stoi(pad_type))}, "a"); }),
       "a change that does not check: expected a new atom path, \"a\" is declared already"},
      {"unknown kind", body + std::string("\x09\x00\x00\x80", 4), "a record of an unknown kind (9)"},
      {"cut off in a record", body + std::string("\x02\x00\x00\x80\x00\x00", 6), "an incomplete result"},
      {"text past the end", with([](RECORDER* r) { r->add(RECORD_PARAM, {0, 3, 9}, "s"); }).substr(0, body.size() + 20),
       "an incomplete result"},
      {"a netlist change as words", body + words_of_atom + good.substr(good.size() - 16), "a change that does not check: an unknown command \"atom\""},
  };
  for (const auto& c : cases) {
    DESIGN_FILE d;
    d.netlist = std::make_unique<CDB_ATOM_NETLIST>();
    d.chip = std::make_unique<CDB_CHIP_DB_ENTRY>(d.netlist.get());
    d.bpm = std::make_unique<BPM_BOUNDARY_PORT_MANAGER>();
    OUTCOME out;
    EXPECT_FALSE(apply_records(c.records, &d, &out)) << c.what;
    EXPECT_FALSE(out.ok) << c.what;
    EXPECT_EQ(out.message, "the design reader handed back " + c.expected) << c.what;
  }
}

}  // namespace
