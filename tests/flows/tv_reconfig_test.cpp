// Reconfiguration controllers end to end: hssi-fit compiles TERMOLAV designs whose FXMM interfaces
// a `tv_reconfig_controller` serves, in a folder of their own; the tests read the user's memory
// file, the copy under --db-dir, the written netlist and the JSON report. hssi-fit runs the
// placement verifier on every placement (a violation fails the compile).
#include <unistd.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string bits(unsigned long long value, int width) {
  std::string out;
  for (int i = width - 1; i >= 0; --i) out += ((value >> i) & 1) != 0 ? '1' : '0';
  return out;
}

// A memory of `depth` 32-bit words whose interface i has its location word (physical interface
// 5 + i, channel i % 7) at 4 i and a marker word (0xABCD0000 + i) at 4 i + 3.
std::string memory(int depth) {
  std::string text = "# the controller's channel map\nwidth 32\ndepth " + std::to_string(depth) + "\n";
  for (int a = 0; a < depth; ++a) {
    const int i = a / 4;
    std::string word = bits(0, 32);
    if (a % 4 == 0) word = bits(5 + i, 29) + bits(i % 7, 3);
    if (a % 4 == 3) word = bits(0xABCD0000ull + i, 32);
    text += std::to_string(a) + " " + word + "\n";
  }
  return text;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string a, b;
    if (w >> a >> b && a != "width" && a != "depth" && a[0] != '#') words.push_back(b);
  }
  return words;
}

// Two duplex channels a and b on pins of channels 1 and 2 of strip 0, each with its FXMM
// interface (fxa, fxb) on its buffers and CDR; `controller` adds the controller line.
std::string design(const std::string& controller, const std::string& extra = "") {
  return "design tv_reconfig -part TV-S1\n"
         "tv_refclk r|rc0\n"
         "tv_txpll r|lc0 r|rc0 lc\n"
         "foreach ch {a b} { tv_duplex r|$ch r|rc0 r|lc0 }\n"
         "fxmm r|fxa r|a|tx_buf r|a|rx_buf r|a|cdr\n"
         "fxmm r|fxb r|b|tx_buf r|b|rx_buf r|b|cdr\n" +
         controller +
         "assign r|rc0|pad LOCATION PIN_S0_REFCLK_P\n"
         "assign r|a|rx_pad LOCATION PIN_S0_CH1_RXP\n"
         "assign r|a|tx_pad LOCATION PIN_S0_CH1_TXP\n"
         "assign r|b|rx_pad LOCATION PIN_S0_CH2_RXP\n"
         "assign r|b|tx_pad LOCATION PIN_S0_CH2_TXP\n" +
         extra;
}

class TvReconfigFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test and process: another build's run of the same test may share TempDir().
    m_dir = fs::path(::testing::TempDir()) / ("tv_reconfig_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                                              std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Runs hssi-fit on `text` (written as design.hssi) and returns its exit status.
  // `outputs` replaces the report and netlist the run writes by default.
  int run(const std::string& text, const std::string& options = "", const std::string& outputs = "--report report.json --write-netlist netlist.hssi") {
    write_file(m_dir / "design.hssi", text);
    const std::string command = std::string("cd '") + m_dir.string() + "' && '" + HSSI_FIT + "' --design design.hssi --db-dir '" +
                                (m_dir / "db").string() + "' " + outputs + " " + options + " > out.txt 2>&1";
    const int raw = std::system(command.c_str());
    m_out = read_file(m_dir / "out.txt");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  std::vector<fs::path> db_files() const {
    std::vector<fs::path> out;
    if (fs::exists(m_dir / "db")) {
      for (const auto& e : fs::directory_iterator(m_dir / "db")) {
        if (e.path().filename().string().rfind("reconfig_map_", 0) == 0) out.push_back(e.path());
      }
    }
    return out;
  }

  fs::path m_dir;
  std::string m_out;
};

TEST_F(TvReconfigFlow, ControllerOverTwoDuplexChannels) {
  const std::string user = memory(16);
  write_file(m_dir / "map.mif", user);
  ASSERT_EQ(run(design("tv_reconfig_controller r|rc map.mif {r|fxa 0 r|fxb 1}\n")), 0) << m_out;
  EXPECT_NE(m_out.find("Found 1 Transceiver Reconfiguration Controllers"), std::string::npos) << m_out;
  // The user's file is as it was; the copy holds the mapping.
  EXPECT_EQ(read_file(m_dir / "map.mif"), user);
  const fs::path copy = m_dir / "db" / "reconfig_map_0.mif";
  ASSERT_TRUE(fs::exists(copy)) << m_out;
  const std::vector<std::string> words = words_of(read_file(copy));
  ASSERT_EQ(words.size(), 16u);
  // Interfaces 0 and 1 keep their physical interfaces (5 and 6) and take the channel of their
  // pads (channels 1 and 2 of the strip); the unused interfaces 2 and 3 are marked with channel 7.
  EXPECT_EQ(words[0], bits(5, 29) + bits(1, 3));
  EXPECT_EQ(words[4], bits(6, 29) + bits(2, 3));
  EXPECT_EQ(words[8], bits(7, 29) + bits(7, 3));
  EXPECT_EQ(words[12], bits(8, 29) + bits(7, 3));
  // The CDR reference-clock words hold five 5-bit fields and the CGB words five 4-bit fields;
  // the words no cell owns keep their value.
  for (int i : {0, 1}) {
    EXPECT_EQ(words[4 * i + 1].substr(0, 7), "0000000") << i;
    EXPECT_EQ(words[4 * i + 2].substr(0, 12), "000000000000") << i;
    EXPECT_EQ(words[4 * i + 3], bits(0xABCD0000ull + i, 32)) << i;
  }
  EXPECT_EQ(words[9], bits(0, 32));
  // The written netlist's RAM slices name the copy; the placed atoms carry their channel.
  const std::string netlist = read_file(m_dir / "netlist.hssi");
  const std::string copy_path = fs::weakly_canonical(copy).string();
  EXPECT_NE(netlist.find("param r|rc|t5|lif|ram|bit0 string 1 " + copy_path), std::string::npos) << netlist.substr(0, 2000);
  EXPECT_EQ(netlist.find("map.mif"), std::string::npos);
  EXPECT_NE(netlist.find("param r|a|tx_buf int 452 1"), std::string::npos);
  EXPECT_NE(netlist.find("param r|b|rx_buf int 452 2"), std::string::npos);
  EXPECT_NE(netlist.find("unit r|rc vel_xcvr_reconfig"), std::string::npos);
  // The report lists the log's rows: per interface two channel records (with their pads) and
  // the FXMM record.
  EXPECT_NE(m_out.find("reconfig log: 6"), std::string::npos) << m_out;
  EXPECT_NE(m_out.find("0 | vel_xcvr_reconfig | 0 | REGULAR RX/TX Channel | Channel | r|a|tx_pad"), std::string::npos) << m_out;
  EXPECT_NE(m_out.find("0 | vel_xcvr_reconfig | 1 | REGULAR RX/TX Channel | FXMM | r|fxb"), std::string::npos) << m_out;
  const std::string json = read_file(m_dir / "report.json");
  EXPECT_NE(json.find("\"reconfig_log\": [\n    [\"0\", \"vel_xcvr_reconfig\", \"0\""), std::string::npos) << json;
}

// Two FXMM interfaces of one controller on one channel, fxa on a's transmitter and fxa2 on its
// receiver, are two logical interfaces that the placement merges into one physical interface:
// the copy gives both the kept interface's physical id, each with the channel of its own pads.
// The same logical number on both is the user's error.
TEST_F(TvReconfigFlow, InterfacesMergedOnOneChannelShareAPhysicalInterface) {
  const std::string whole = "fxmm r|fxa r|a|tx_buf r|a|rx_buf r|a|cdr\n";
  std::string text = design("tv_reconfig_controller r|rc map.mif {r|fxa 0 r|fxa2 1 r|fxb 2}\n");
  ASSERT_NE(text.find(whole), std::string::npos);
  text.replace(text.find(whole), whole.size(), "fxmm r|fxa r|a|tx_buf\nfxmm r|fxa2 r|a|rx_buf r|a|cdr\n");
  const std::string user = memory(16);
  write_file(m_dir / "map.mif", user);
  ASSERT_EQ(run(text), 0) << m_out;
  EXPECT_NE(m_out.find("merges: 1\n  round 1  S0_CH1_HSSI_FXMM_INTERFACE  r|fxa <- r|fxa2\n"), std::string::npos) << m_out;
  EXPECT_EQ(read_file(m_dir / "map.mif"), user);
  const std::vector<std::string> words = words_of(read_file(m_dir / "db" / "reconfig_map_0.mif"));
  ASSERT_EQ(words.size(), 16u);
  // Interfaces 0 and 1 share physical interface 5 (fxa's), on channel 1; fxb keeps its own (7)
  // on channel 2; interface 3 is unused.
  EXPECT_EQ(words[0], bits(5, 29) + bits(1, 3));
  EXPECT_EQ(words[4], bits(5, 29) + bits(1, 3));
  EXPECT_EQ(words[8], bits(7, 29) + bits(2, 3));
  EXPECT_EQ(words[12], bits(8, 29) + bits(7, 3));
  // One interface is left on the channel, with both sides as its loads and the address logic of
  // interface 0; interface 1's address logic drives nothing.
  const std::string netlist = read_file(m_dir / "netlist.hssi");
  EXPECT_EQ(netlist.find("atom r|fxa2 "), std::string::npos);
  EXPECT_EQ(netlist.find(" r|fxa2:"), std::string::npos);
  for (const char* line : {"connect r|fxa:4620 r|a|tx_buf:3361", "connect r|fxa:4620 r|a|rx_buf:3361", "connect r|rc|t5|addr0:12 r|fxa:3354",
                           "param r|a|rx_buf int 452 1", "param r|a|tx_buf int 452 1"}) {
    EXPECT_NE(netlist.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(netlist.find("connect r|rc|t5|addr1:12"), std::string::npos);

  fs::remove_all(m_dir / "db");
  const std::string same = std::regex_replace(text, std::regex("r\\|fxa2 1"), "r|fxa2 0");
  ASSERT_EQ(run(same), 1) << m_out;
  EXPECT_NE(m_out.find("Fitter found two transceiver PHY IP component blocks associated with the Transceiver Reconfiguration Controller "
                       "interface id: 0"),
            std::string::npos)
      << m_out;
  EXPECT_NE(m_out.find("Ferrox Memory Map block r|fxa2 (associated with channel block r|a|rx_buf)"), std::string::npos) << m_out;
  EXPECT_NE(m_out.find("Ferrox Memory Map block r|fxa (associated with channel block r|a|tx_buf)"), std::string::npos) << m_out;
  EXPECT_TRUE(db_files().empty());
}

TEST_F(TvReconfigFlow, WrittenNetlistCompilesAgainOnItsCopy) {
  write_file(m_dir / "map.mif", memory(16));
  ASSERT_EQ(run(design("tv_reconfig_controller r|rc map.mif {r|fxa 0 r|fxb 1}\n")), 0) << m_out;
  const std::string first = read_file(m_dir / "db" / "reconfig_map_0.mif");
  fs::copy_file(m_dir / "netlist.hssi", m_dir / "again.hssi");
  ASSERT_EQ(run(read_file(m_dir / "again.hssi")), 0) << m_out;
  // The copy is recognised as the system's own: no second copy, the same words.
  EXPECT_EQ(db_files().size(), 1u);
  EXPECT_EQ(read_file(m_dir / "db" / "reconfig_map_0.mif"), first);
}

TEST_F(TvReconfigFlow, MissingControllerIsReportedAndStrictModeFails) {
  ASSERT_EQ(run(design("")), 0) << m_out;
  EXPECT_NE(m_out.find("Fitter was unable to find Transceiver Reconfiguration Controllers associated with the following 2 transceiver PHY IP "
                       "component blocks"),
            std::string::npos)
      << m_out;
  EXPECT_NE(m_out.find("Ferrox Memory Map block r|fxa"), std::string::npos) << m_out;
  EXPECT_NE(m_out.find("Ferrox Memory Map block r|fxb"), std::string::npos) << m_out;
  ASSERT_EQ(run(design(""), "--set hssi_strict_reconfig_controller=on"), 1) << m_out;
  EXPECT_NE(m_out.find("Fitter errors out for missed reconfiguration controller."), std::string::npos) << m_out;
  EXPECT_NE(m_out.find("step create_design: failed"), std::string::npos) << m_out;
}

// A memory file that is missing, malformed or too short is the user's error, named, and nothing
// is written under the database directory.
TEST_F(TvReconfigFlow, BadMemoryFilesAreUserErrors) {
  struct CASE {
    const char* what;
    std::string text;  // empty: no file
    std::string expected;
  };
  const std::vector<CASE> cases = {
      {"missing", "", "Fitter cannot read the .mif "},
      {"malformed", "width 32\ndepth 2\n0 0101\n1 " + bits(0, 32) + "\n", "Reason: line 3: expected 32 binary digits"},
      {"more words than its depth", "width 32\ndepth 1\n0 " + bits(0, 32) + "\n1 " + bits(0, 32) + "\n",
       "Reason: line 4: expected no more than 1 words"},
      {"fewer words than its depth", "width 32\ndepth 16\n0 " + bits(0, 32) + "\n", "Fitter cannot read the .mif "},
      {"too short for interface 1", memory(4), "Internal translation memory content map of the specified transceiver reconfiguration "
                                               "controller (VEL_XCVR_RECONFIG) has 4 words. The number of words must be at least 8"},
      {"16-bit words", "width 16\ndepth 8\n" + [] {
         std::string t;
         for (int a = 0; a < 8; ++a) t += std::to_string(a) + " " + bits(0, 16) + "\n";
         return t;
       }(),
       "has a word size of 16. The correct word size is 32"},
  };
  for (const CASE& c : cases) {
    fs::remove_all(m_dir / "db");
    fs::remove(m_dir / "map.mif");
    if (!c.text.empty()) write_file(m_dir / "map.mif", c.text);
    const int status = run(design("tv_reconfig_controller r|rc map.mif {r|fxa 0 r|fxb 1}\n"));
    EXPECT_TRUE(status == 1 || status == 2) << c.what << ": " << status << "\n" << m_out;
    EXPECT_NE(m_out.find(c.expected), std::string::npos) << c.what << "\n" << m_out;
    if (c.expected.rfind("Fitter cannot read", 0) == 0 || c.expected.rfind("Reason", 0) == 0) {
      EXPECT_NE(m_out.find("Fitter cannot read the .mif "), std::string::npos) << c.what;
      EXPECT_NE(m_out.find("map.mif"), std::string::npos) << c.what;
    }
    EXPECT_EQ(m_out.find("Internal Error"), std::string::npos) << c.what << "\n" << m_out;
    EXPECT_TRUE(db_files().empty()) << c.what;
    if (!c.text.empty()) {
      EXPECT_EQ(read_file(m_dir / "map.mif"), c.text) << c.what;
    }
  }
}

// A memory file that is a pipe is refused as unreadable, without waiting for a writer.
TEST_F(TvReconfigFlow, PipeAsMemoryFileIsRefused) {
  ASSERT_EQ(::mkfifo((m_dir / "map.mif").c_str(), 0600), 0);
  const int status = run(design("tv_reconfig_controller r|rc map.mif {r|fxa 0 r|fxb 1}\n"));
  EXPECT_TRUE(status == 1 || status == 2) << status << "\n" << m_out;
  EXPECT_NE(m_out.find("Fitter cannot read the .mif "), std::string::npos) << m_out;
  EXPECT_NE(m_out.find("map.mif"), std::string::npos) << m_out;
  EXPECT_TRUE(db_files().empty());
}

// A copy never takes the name of one of the run's own outputs under the database directory: the
// output keeps what it was asked for and the copy takes the next number.
TEST_F(TvReconfigFlow, CopySkipsANameClaimedByAnOutput) {
  write_file(m_dir / "map.mif", memory(16));
  fs::create_directories(m_dir / "db");
  ASSERT_EQ(run(design("tv_reconfig_controller r|rc map.mif {r|fxa 0 r|fxb 1}\n"), "--dump-design db/reconfig_map_0.mif"), 0) << m_out;
  const std::vector<std::string> copy = words_of(read_file(m_dir / "db" / "reconfig_map_1.mif"));
  ASSERT_EQ(copy.size(), 16u);
  EXPECT_EQ(copy[0], bits(5, 29) + bits(1, 3));
  const std::string dump = read_file(m_dir / "db" / "reconfig_map_0.mif");
  EXPECT_FALSE(dump.empty());
  EXPECT_EQ(dump.find("width 32"), std::string::npos) << dump.substr(0, 200);
}

// A user file whose path merely holds the copies' name is still the user's: it is copied, never
// written.
TEST_F(TvReconfigFlow, UserFileNamedLikeACopyIsNotWritten) {
  fs::create_directories(m_dir / "ip" / "db");
  const std::string user = memory(16);
  write_file(m_dir / "ip" / "db" / "reconfig_map_0.mif", user);
  ASSERT_EQ(run(design("tv_reconfig_controller r|rc ip/db/reconfig_map_0.mif {r|fxa 0 r|fxb 1}\n")), 0) << m_out;
  EXPECT_EQ(read_file(m_dir / "ip" / "db" / "reconfig_map_0.mif"), user);
  ASSERT_EQ(db_files().size(), 1u);
  EXPECT_EQ(words_of(read_file(m_dir / "db" / "reconfig_map_0.mif"))[0], bits(5, 29) + bits(1, 3));
}

// A memory whose slices read different files is refused, naming the controller and both files,
// before anything is copied; a slice whose content differs from its file is named with the file.
// Either way the user's files stay as they were and nothing is written under --db-dir.
TEST_F(TvReconfigFlow, SlicesThatDisagreeWithTheMemoryFileAreRefused) {
  std::string user = memory(12);
  user = std::regex_replace(user, std::regex("\n0 [01]{32}\n"), "\n0 " + bits(5, 29) + bits(0, 3) + "\n");
  write_file(m_dir / "map.mif", user);
  const std::string zero = "width 32\ndepth 12\n" + [] {
    std::string t;
    for (int a = 0; a < 12; ++a) t += std::to_string(a) + " " + bits(0, 32) + "\n";
    return t;
  }();
  write_file(m_dir / "zero.mif", zero);
  const std::string controller = "tv_reconfig_controller r|rc map.mif {r|fxa 0 r|fxb 1}\n";
  const std::string zero_path = (m_dir / "zero.mif").string();
  for (const char* slice : {"bit31", "bit5"}) {
    fs::remove_all(m_dir / "db");
    ASSERT_EQ(run(design(controller, std::string("param r|rc|t5|lif|ram|") + slice + " string 1 " + zero_path + "\n")), 1) << slice << m_out;
    EXPECT_NE(m_out.find("Error (184061): The RAM slices of the transceiver reconfiguration controller (VEL_XCVR_RECONFIG) associated with block "
                         "r|vel_xcvr_reconfig:rc|tv_xcvr_reconfig_basic:t5|tv_xrbasic_lif:lif|ram|bit0 read different .mif files: " +
                         fs::weakly_canonical(m_dir / "map.mif").string() + " and " + zero_path + " (read by " +
                         "r|vel_xcvr_reconfig:rc|tv_xcvr_reconfig_basic:t5|tv_xrbasic_lif:lif|ram|" + slice + ")"),
              std::string::npos)
        << slice << m_out;
    EXPECT_EQ(m_out.find("Internal Error"), std::string::npos) << m_out;
    EXPECT_TRUE(db_files().empty()) << slice;
    EXPECT_EQ(read_file(m_dir / "map.mif"), user);
    EXPECT_EQ(read_file(m_dir / "zero.mif"), zero);
  }
  // Slice 3 holds ones where its file's column holds zeros.
  fs::remove_all(m_dir / "db");
  ASSERT_EQ(run(design(controller, "param r|rc|t5|lif|ram|bit3 bits 9101 111111111111\n")), 1) << m_out;
  EXPECT_NE(m_out.find("Error (12367): RAM content is different from the mif. RAM: r|rc|t5|lif|ram|bit3 MIF file:  " +
                       fs::weakly_canonical(m_dir / "map.mif").string()),
            std::string::npos)
      << m_out;
  EXPECT_EQ(m_out.find("Error (12367): RAM content is different from the mif. RAM: r|rc|t5|lif|ram|bit2 "), std::string::npos) << m_out;
  EXPECT_NE(m_out.find("step create_design: failed"), std::string::npos) << m_out;
  EXPECT_TRUE(db_files().empty());
  EXPECT_EQ(read_file(m_dir / "map.mif"), user);
}

// A user's file that lies in the database directory under a copy's name is the user's: it is
// read, never written, and the copy takes the next free name; a link at a copy's name is replaced
// by the copy, its target left as it was.
TEST_F(TvReconfigFlow, UserFilesInTheDatabaseDirectoryAreNotWritten) {
  fs::create_directories(m_dir / "db");
  const std::string user = memory(16);
  write_file(m_dir / "db" / "reconfig_map_0.mif", user);
  ASSERT_EQ(run(design("tv_reconfig_controller r|rc db/reconfig_map_0.mif {r|fxa 0 r|fxb 1}\n")), 0) << m_out;
  EXPECT_EQ(read_file(m_dir / "db" / "reconfig_map_0.mif"), user);
  const std::vector<std::string> words = words_of(read_file(m_dir / "db" / "reconfig_map_1.mif"));
  ASSERT_EQ(words.size(), 16u) << m_out;
  EXPECT_EQ(words[0], bits(5, 29) + bits(1, 3));
  EXPECT_EQ(words[8], bits(7, 29) + bits(7, 3));
  // Compiled again, the written netlist reuses its copy and still leaves the user's file alone.
  fs::copy_file(m_dir / "netlist.hssi", m_dir / "again.hssi");
  ASSERT_EQ(run(read_file(m_dir / "again.hssi")), 0) << m_out;
  EXPECT_EQ(db_files().size(), 2u);
  EXPECT_EQ(read_file(m_dir / "db" / "reconfig_map_0.mif"), user);

  fs::remove_all(m_dir / "db");
  fs::create_directories(m_dir / "db");
  write_file(m_dir / "map.mif", user);
  write_file(m_dir / "elsewhere.mif", user);
  fs::create_symlink(m_dir / "elsewhere.mif", m_dir / "db" / "reconfig_map_0.mif");
  ASSERT_EQ(run(design("tv_reconfig_controller r|rc map.mif {r|fxa 0 r|fxb 1}\n")), 0) << m_out;
  EXPECT_FALSE(fs::is_symlink(m_dir / "db" / "reconfig_map_0.mif"));
  EXPECT_EQ(words_of(read_file(m_dir / "db" / "reconfig_map_0.mif"))[0], bits(5, 29) + bits(1, 3));
  EXPECT_EQ(read_file(m_dir / "elsewhere.mif"), user);
  EXPECT_EQ(read_file(m_dir / "map.mif"), user);
}

// The memory file is an input of the run: an output that names it is refused before the run.
TEST_F(TvReconfigFlow, MemoryFileIsNeverReplaced) {
  const std::string user = memory(16);
  const std::string text = design("tv_reconfig_controller r|rc map.mif {r|fxa 0 r|fxb 1}\n");
  // The JSON report is written on a refused run too, so it must know which path was refused.
  for (const char* option : {"--dump-design ./map.mif", "--report map.mif", "--write-netlist map.mif"}) {
    SCOPED_TRACE(option);
    write_file(m_dir / "map.mif", user);
    EXPECT_EQ(run(text, option, std::string(option).rfind("--dump", 0) == 0 ? "--report report.json --write-netlist netlist.hssi" : ""), 2) << m_out;
    EXPECT_NE(m_out.find(std::string(option) + " is the memory file of r|rc|t5|lif|ram|bit0: an output never replaces an input"),
              std::string::npos)
        << m_out;
    EXPECT_EQ(read_file(m_dir / "map.mif"), user);
  }
  EXPECT_FALSE(fs::exists(m_dir / "netlist.hssi"));
}

// Two controllers get two copies, numbered in controller order, each with its own words.
TEST_F(TvReconfigFlow, TwoControllersTwoCopies) {
  write_file(m_dir / "one.mif", memory(8));
  std::string other = memory(8);
  other = std::regex_replace(other, std::regex("\n0 [01]{32}\n"), "\n0 " + bits(20, 29) + bits(0, 3) + "\n");
  write_file(m_dir / "two.dat", other);
  ASSERT_EQ(run(design("tv_reconfig_controller r|rc1 one.mif {r|fxa 0}\ntv_reconfig_controller r|rc2 two.dat {r|fxb 0}\n")), 0) << m_out;
  EXPECT_NE(m_out.find("Found 2 Transceiver Reconfiguration Controllers"), std::string::npos) << m_out;
  const std::vector<std::string> first = words_of(read_file(m_dir / "db" / "reconfig_map_0.mif"));
  const std::vector<std::string> second = words_of(read_file(m_dir / "db" / "reconfig_map_1.dat"));
  ASSERT_EQ(first.size(), 8u);
  ASSERT_EQ(second.size(), 8u);
  EXPECT_EQ(first[0], bits(5, 29) + bits(1, 3));
  EXPECT_EQ(second[0], bits(20, 29) + bits(2, 3));
  EXPECT_EQ(second[4], bits(6, 29) + bits(7, 3));  // unused in the second controller
}

}  // namespace
