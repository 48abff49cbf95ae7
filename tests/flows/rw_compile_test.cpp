// Whole RW and RK compiles through hssi-fit (the placement verifier checks every placement the
// flow makes): where each channel's cells, pads and clocks land, and what an RK part builds.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ROW {
  std::string type;
  std::string location;
  std::string pin;
};

struct RUN {
  int status = -1;
  std::string output;
  std::map<std::string, ROW> placed;  // by instance
};

fs::path test_dir() {
  // One folder per test and process: the same test of another build tree may run at the same time.
  const fs::path dir = fs::path(::testing::TempDir()) / ("rw_compile_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                                         "_" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

// Runs hssi-fit on the design text and reads its placement table.
RUN compile(const std::string& text, const std::string& extra_args = "", const std::string& options = "") {
  const fs::path dir = test_dir();
  const fs::path design = dir / "design.hssi";
  std::ofstream(design) << text;
  const fs::path out = dir / "out.txt";
  // `options` go to the environment (HSSI_OPTIONS), read before the library loads.
  const std::string command = (options.empty() ? std::string() : "HSSI_OPTIONS='" + options + "' ") + "'" + HSSI_FIT + "' --design '" +
                              design.string() + "' --db-dir '" + (dir / "db").string() + "' " + extra_args + " > '" + out.string() + "' 2>&1";
  const int raw = std::system(command.c_str());
  RUN run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(out);
  std::stringstream all;
  all << in.rdbuf();
  run.output = all.str();
  std::istringstream lines(run.output);
  const std::regex row_re(R"(^  (\S+)\s+(\S+)\s+(\S+)(?:\s+(\S+))?\s*$)");
  std::string line;
  bool in_table = false;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (line.rfind("placed cells:", 0) == 0) {
      in_table = true;
      continue;
    }
    if (in_table && line.rfind("  ", 0) != 0) in_table = false;
    if (in_table && std::regex_match(line, m, row_re) && m[1] != "instance") run.placed[m[1]] = {m[2], m[3], m[4]};
  }
  return run;
}

std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string example(const std::string& name) { return read(fs::path(HSSI_SOURCE_DIR) / "examples" / name); }

// "S0_CH4" of a location "S0_CH4_..." or a pin "S0_CH4_RXP"; "" for anything else.
std::string channel_of(const std::string& location) {
  std::smatch m;
  static const std::regex re(R"(^(S\d+_CH\d+)_.*$)");
  return std::regex_match(location, m, re) ? std::string(m[1]) : "";
}

const char* const k_channel_cells[] = {"rx_ibuf", "rx_buf", "cdr", "rx_deser", "rx_pcspma", "rx_pcs", "rx_pldif", "tx_pldif",
                                       "tx_pcs", "tx_pcspma", "cgb", "tx_ser", "tx_buf", "tx_obuf"};

// Every cell of the channel lies in one device channel, its pads on that channel's RX and TX
// pins; returns the device channel.
std::string check_channel(const RUN& run, const std::string& path) {
  const auto rx = run.placed.find(path + "|rx_pad");
  const auto tx = run.placed.find(path + "|tx_pad");
  if (rx == run.placed.end() || tx == run.placed.end()) {
    ADD_FAILURE() << path << ": pads not placed";
    return "";
  }
  const std::string channel = channel_of(rx->second.pin);
  EXPECT_FALSE(channel.empty()) << path << " rx pad on " << rx->second.pin;
  EXPECT_EQ(rx->second.pin, channel + "_RXP");
  EXPECT_EQ(tx->second.pin, channel + "_TXP");
  for (const char* cell : k_channel_cells) {
    const auto it = run.placed.find(path + "|" + cell);
    if (it == run.placed.end()) {
      ADD_FAILURE() << path << "|" << cell << " not placed";
      continue;
    }
    EXPECT_EQ(channel_of(it->second.location), channel) << path << "|" << cell << " on " << it->second.location;
  }
  return channel;
}

TEST(RwCompile, DuplexChannelsPlaceOnTransceiverChannelsAndPins) {
  const RUN run = compile(example("rw_duplex.hssi"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("module: HSSI_RW_FPP_MODULE"), std::string::npos);
  EXPECT_NE(run.output.find("result: success"), std::string::npos);
  std::set<std::string> channels;
  for (const char* ch : {"ch0", "ch1", "ch2"}) channels.insert(check_channel(run, std::string("rw_duplex|") + ch));
  EXPECT_EQ(channels.size(), 3u);  // three distinct device channels
  // The reference clock's pad on a reference-clock pin, with its divider in the same input.
  const ROW& pad = run.placed.at("rw_duplex|rc0|pad");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(pad.pin, m, std::regex(R"(^(S0_REFCLK\d)_P$)"))) << pad.pin;
  EXPECT_EQ(run.placed.at("rw_duplex|rc0|div").location, std::string(m[1]) + "_HSSI_REFCLK_DIVIDER");
  EXPECT_EQ(run.placed.at("rw_duplex|lc0|pll").location, "S0_LC_PLL");
  // Every pad sits on a transceiver pin: none on a general-purpose one.
  for (const auto& [instance, row] : run.placed) {
    if (row.type == "IO_PAD") {
      EXPECT_EQ(row.pin.find("GPIO"), std::string::npos) << instance;
    }
  }
}

TEST(RwCompile, BondedGroupSharesTheMasterCgbOfItsTile) {
  const RUN run = compile(
      "design rw_bonded -part RW-S2\n"
      "rw_bonded_group rw_bonded|b rw_bonded|rc0 rw_bonded|lc0 4\n"
      "rw_duplex rw_bonded|x rw_bonded|rc0 rw_bonded|lc0\n");
  ASSERT_EQ(run.status, 0) << run.output;
  std::set<std::string> channels;
  for (const char* ch : {"b|ch0", "b|ch1", "b|ch2", "b|ch3", "x"}) channels.insert(check_channel(run, std::string("rw_bonded|") + ch));
  EXPECT_EQ(channels.size(), 5u);
  // The master CGB, the LC PLL and the reference clock sit in the strip of the bonded channels:
  // RW-S2's two strips lie in two columns, and a strip's lines reach only the strips beside it in
  // its column.
  const std::string strip = run.placed.at("rw_bonded|b|ch0|cgb").location.substr(0, 3);
  EXPECT_EQ(run.placed.at("rw_bonded|b|mcgb").location.rfind(strip + "MASTER_CGB", 0), 0u) << run.placed.at("rw_bonded|b|mcgb").location;
  EXPECT_EQ(run.placed.at("rw_bonded|lc0|pll").location, strip + "LC_PLL");
  for (const char* ch : {"b|ch1", "b|ch2", "b|ch3", "x"}) {
    EXPECT_EQ(run.placed.at(std::string("rw_bonded|") + ch + "|cgb").location.substr(0, 3), strip) << ch;
  }
}

// A report table "TITLE: N" with rows "  INSTANCE  clk_divtx_deskew S": the settings by instance,
// and N (-1 when the table is missing).
std::map<std::string, int> deskew_table(const std::string& output, const std::string& title, int* count) {
  std::map<std::string, int> settings;
  *count = -1;
  std::istringstream lines(output);
  const std::regex row_re(R"(^  (\S+)  clk_divtx_deskew (\d+)$)");
  std::smatch m;
  bool in_table = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(title + ": ", 0) == 0) {
      *count = std::stoi(line.substr(title.size() + 2));
      in_table = true;
    } else if (in_table && std::regex_match(line, m, row_re)) {
      settings[m[1]] = std::stoi(m[2]);
    } else {
      in_table = false;
    }
  }
  return settings;
}

// The timing step's table and the final settings' table.
std::pair<std::map<std::string, int>, std::map<std::string, int>> deskew_tables(const std::string& output, int* written_count,
                                                                                int* final_count) {
  return {deskew_table(output, "timing deskew", written_count), deskew_table(output, "deskew settings", final_count)};
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const char* const k_twelve_channels = "design b12 -part RW-S4\nrw_bonded_group b12|g b12|rc0 b12|lc0 12\n";

// Twelve PCS-bonded channels over two tiles on one master CGB. After the post-placement step the
// flow's timing step builds the timing netlist of the placed routes and runs the transmit-deskew
// operation: every serializer gets its setting from the timing walk, in the report and in the
// written netlist. The channels of the tile above the master CGB's reach its clock over one more
// line (100 ps in the stand-in's timing model) and are the latest (setting 1); those of the master
// CGB's tile make up 100 ps: on RW-S4 (speed grade 6 at 0 and -40 degrees) the settings delay 0,
// 42, 84, 125 ps, so setting 3. (The bonding feature's own estimate gave them setting 2.)
TEST(RwCompile, TwelveBondedChannelsOverTwoTilesGetDeskewSettingsFromTheTimingWalk) {
  const fs::path netlist = test_dir() / "final.hssi";
  const RUN run = compile(k_twelve_channels, "--write-netlist '" + netlist.string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("step timing_deskew: ok\n"), std::string::npos);
  const std::string master_tile = run.placed.at("b12|g|mcgb").location.substr(0, 3);
  int written_count = 0;
  int final_count = 0;
  const auto [written, final_settings] = deskew_tables(run.output, &written_count, &final_count);
  EXPECT_EQ(written_count, 12);
  EXPECT_EQ(final_count, 12);
  const std::string text = read_text(netlist);
  std::set<std::string> tiles;
  for (int i = 0; i < 12; ++i) {
    const std::string ch = "b12|g|ch" + std::to_string(i);
    check_channel(run, ch);
    const std::string tile = run.placed.at(ch + "|cgb").location.substr(0, 3);
    tiles.insert(tile);
    const int setting = tile == master_tile ? 3 : 1;
    const auto w = written.find(ch + "|tx_ser");
    ASSERT_NE(w, written.end()) << ch;
    EXPECT_EQ(w->second, setting) << ch << " in " << tile;
    EXPECT_EQ(final_settings.at(ch + "|tx_ser"), setting) << ch;
    EXPECT_NE(text.find("param " + ch + "|tx_ser enum 8957 " + std::to_string(setting) + "\n"), std::string::npos) << ch;
  }
  EXPECT_EQ(tiles.size(), 2u);
}

// A channel whose clock route enters a block without timing data has an unknown delay: the timing
// walk leaves its serializer unwritten (with the bonding feature's estimate off, it has no setting
// at all) and the other eleven keep the settings of their true lags.
TEST(RwCompile, ChannelWithUnknownDelayIsLeftUnwritten) {
  const fs::path netlist = test_dir() / "final.hssi";
  const RUN run = compile(k_twelve_channels,
                          "--set hssi_pcs_bonding_dskew_support=off --set host_timing_unknown_delay_locations=S1_CH2_HSSI_PMA_TX_CGB "
                          "--write-netlist '" + netlist.string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("result: success"), std::string::npos);
  const std::string master_tile = run.placed.at("b12|g|mcgb").location.substr(0, 3);
  int written_count = 0;
  int final_count = 0;
  const auto [written, final_settings] = deskew_tables(run.output, &written_count, &final_count);
  EXPECT_EQ(written_count, 11);
  EXPECT_EQ(final_count, 11);
  const std::string text = read_text(netlist);
  int unknown = 0;
  for (int i = 0; i < 12; ++i) {
    const std::string ch = "b12|g|ch" + std::to_string(i);
    const std::string location = run.placed.at(ch + "|cgb").location;
    if (location == "S1_CH2_HSSI_PMA_TX_CGB") {
      ++unknown;
      EXPECT_EQ(written.count(ch + "|tx_ser"), 0u) << ch;
      EXPECT_EQ(final_settings.count(ch + "|tx_ser"), 0u) << ch;
      EXPECT_EQ(text.find("param " + ch + "|tx_ser enum 8957 "), std::string::npos) << ch;
      continue;
    }
    const int setting = location.substr(0, 3) == master_tile ? 3 : 1;
    EXPECT_EQ(written.count(ch + "|tx_ser") ? written.at(ch + "|tx_ser") : -1, setting) << ch << " on " << location;
    EXPECT_NE(text.find("param " + ch + "|tx_ser enum 8957 " + std::to_string(setting) + "\n"), std::string::npos) << ch;
  }
  EXPECT_EQ(unknown, 1);
}

// RW-S5's speed grade is none of the delay map's. Without a bonded group nothing needs the map:
// the timing step runs, writes nothing and the compile succeeds.
TEST(RwCompile, UnknownSpeedGradeSucceedsAndWarnsForBondedGroups) {
  const RUN run = compile(
      "design s5 -part RW-S5\n"
      "rw_duplex s5|ch0 s5|rc0 s5|lc0\n"
      "rw_duplex s5|ch1 s5|rc0 s5|lc0\n");
  ASSERT_EQ(run.status, 0) << run.output;
  check_channel(run, "s5|ch0");
  check_channel(run, "s5|ch1");
  EXPECT_NE(run.output.find("step timing_deskew: ok\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\ntiming deskew: 0\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("result: success"), std::string::npos);

  // A bonded group: the timing step warns, naming the group, the part and its speed grade, and
  // writes nothing; the serializers keep the bonding feature's settings from the placement.
  const RUN bonded = compile("design s5b -part RW-S5\nrw_bonded_group s5b|g s5b|rc0 s5b|lc0 2\n");
  ASSERT_EQ(bonded.status, 0) << bonded.output;
  EXPECT_NE(bonded.output.find("Warning (178031): The transmit deskew settings of the 2 bonded channels of s5b|g|ch0|tx_pcs follow their "
                               "placement only: part RW-S5 has speed grade 3, for which the Fitter has no deskew delays\n"),
            std::string::npos)
      << bonded.output;
  int written_count = 0;
  int final_count = 0;
  const auto [written, final_settings] = deskew_tables(bonded.output, &written_count, &final_count);
  EXPECT_EQ(written_count, 0);
  EXPECT_EQ(final_count, 2);
  EXPECT_EQ(final_settings.count("s5b|g|ch0|tx_ser"), 1u);
  EXPECT_EQ(final_settings.count("s5b|g|ch1|tx_ser"), 1u);
}

// The tile index of a location "S<t>_...".
int tile_index(const std::string& location) { return std::stoi(location.substr(1, location.find('_') - 1)); }

// PCS-bonded groups of 2 to 18 channels on one master CGB and one reference clock, which reaches
// three tiles' CDR PLLs: the master CGB's lines run along its column, so the group and its master
// CGB share a column (the lower half of the tiles, rounded up, is the first).
// The timing walk gives every channel of one tile one setting, and the master CGB's tile, which
// the clock reaches over one line fewer, the higher one. A master CGB located in the middle tile
// of a three-tile group clocks both tiles beside it. A group that needs a fourth tile has no
// reference clock reaching all its CDR PLLs.
TEST(RwCompile, BondedGroupsPlaceOverTheTilesTheirMasterCgbReaches) {
  struct CASE {
    const char* part;
    int count;
    const char* first_pin;  // the first channel's RX pin, or ""
    int tiles;
    int master_tile;  // -1: any
    const char* master_location = "";  // the master CGB's location assignment, or ""
  };
  for (const CASE& c : {CASE{"RW-S4", 2, "", 1, -1}, CASE{"RW-S4", 6, "PIN_S0_CH0_RXP", 1, 0}, CASE{"RW-S8", 8, "PIN_S0_CH5_RXP", 3, 0},
                        CASE{"RW-S8", 8, "PIN_S0_CH5_RXP", 3, 1, "S1_MASTER_CGB0"}, CASE{"RW-S8", 13, "PIN_S0_CH3_RXP", 3, 1, "S1_MASTER_CGB1"},
                        CASE{"RW-S4", 12, "", 2, -1}, CASE{"RW-S8", 18, "PIN_S0_CH0_RXP", 3, 0}}) {
    SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.count) + " " + c.master_location);
    std::string text = "design b -part " + std::string(c.part) + "\nrw_bonded_group b|g b|rc0 b|lc0 " + std::to_string(c.count) + "\n";
    if (*c.first_pin != '\0') text += "assign b|g|ch0|rx_pad LOCATION " + std::string(c.first_pin) + "\n";
    if (*c.master_location != '\0') text += "assign b|g|mcgb LOCATION " + std::string(c.master_location) + "\n";
    const RUN run = compile(text);
    ASSERT_EQ(run.status, 0) << run.output;
    const int master = tile_index(run.placed.at("b|g|mcgb").location);
    const int first_column_tiles = (std::stoi(std::string(c.part).substr(4)) + 1) / 2;
    if (c.master_tile >= 0) {
      EXPECT_EQ(master, c.master_tile);
    }
    if (*c.master_location != '\0') {
      EXPECT_EQ(run.placed.at("b|g|mcgb").location, c.master_location);
    }
    int written_count = 0;
    int final_count = 0;
    const auto [written, final_settings] = deskew_tables(run.output, &written_count, &final_count);
    EXPECT_EQ(written_count, c.count);
    std::map<int, std::set<int>> settings_by_tile;
    for (int i = 0; i < c.count; ++i) {
      const std::string ch = "b|g|ch" + std::to_string(i);
      check_channel(run, ch);
      const int tile = tile_index(run.placed.at(ch + "|cgb").location);
      EXPECT_EQ(tile < first_column_tiles, master < first_column_tiles) << ch;
      ASSERT_EQ(written.count(ch + "|tx_ser"), 1u) << ch;
      settings_by_tile[tile].insert(written.at(ch + "|tx_ser"));
    }
    EXPECT_EQ(static_cast<int>(settings_by_tile.size()), c.tiles);
    for (const auto& [tile, settings] : settings_by_tile) {
      ASSERT_EQ(settings.size(), 1u) << "tile " << tile;
      const int setting = *settings.begin();
      EXPECT_GE(setting, 1);
      EXPECT_LE(setting, 14);
      if (tile != master) {
        EXPECT_LT(setting, *settings_by_tile.at(master).begin()) << "tile " << tile;
      }
    }
  }
  const RUN far = compile("design f -part RW-S8\nrw_bonded_group f|g f|rc0 f|lc0 19\n");
  EXPECT_EQ(far.status, 1) << far.output;
  // Counted before the search: one reference clock reaches three tiles' eighteen CDR PLLs.
  EXPECT_NE(far.output.find("19 instances fed by f|rc0|div need Channel PLL locations of their own that f|rc0|div reaches, "
                            "and it reaches at most 18"),
            std::string::npos)
      << far.output;
}

// Two bonded groups in one tile, each on a master CGB of its own: the tile's two master CGBs
// drive xN lines of their own.
TEST(RwCompile, TwoBondedGroupsShareATile) {
  const RUN run = compile(
      "design b2 -part RW-S4\n"
      "rw_bonded_group b2|a b2|rc0 b2|lc0 3\n"
      "rw_bonded_group b2|b b2|rc0 b2|lc0 3\n"
      "assign b2|a|ch0|rx_pad LOCATION PIN_S0_CH0_RXP\n"
      "assign b2|b|ch0|rx_pad LOCATION PIN_S0_CH3_RXP\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string a = run.placed.at("b2|a|mcgb").location;
  const std::string b = run.placed.at("b2|b|mcgb").location;
  EXPECT_NE(a, b);
  for (const std::string group : {"a", "b"}) {
    for (int i = 0; i < 3; ++i) {
      const std::string ch = "b2|" + group + "|ch" + std::to_string(i);
      EXPECT_EQ(check_channel(run, ch), "S0_CH" + std::to_string(i + (group == "a" ? 0 : 3)));
    }
  }
  EXPECT_EQ(tile_index(a), 0);
  EXPECT_EQ(tile_index(b), 0);
}

// RW-S4's second column of tiles (S2, S3) is the floorplan's right strip and the first (S0, S1) its
// left one, row by row; a group whose reference clock is locked to a pin of the second column is
// floorplanned and placed there, a free group in the first, and a bonded group keeps its chain in
// the column where its first channel is locked.
TEST(RwCompile, SecondColumnIsTheFloorplansRightStrip) {
  const RUN run = compile(
      "design s4 -part RW-S4 -default_io_standard 7\n"
      "foreach ch {ch0 ch1 ch2} { rw_duplex s4|a|$ch s4|a|rc0 s4|a|lc0 }\n"
      "foreach ch {ch0 ch1} { rw_duplex s4|b|$ch s4|b|rc0 s4|b|lc0 }\n"
      "rw_bonded_group s4|g s4|g_rc s4|g_lc 6\n"
      "assign s4|b|rc0|pad LOCATION PIN_S3_REFCLK0_P\n"
      "assign s4|g|ch0|tx_pad LOCATION PIN_S2_CH0_TXP\n",
      "--set hssi_debug_msg=on");
  ASSERT_EQ(run.status, 0) << run.output;
  // The device floorplan: "Channel_<n>: <pin>(<left location>)   <pin>(<right location>)".
  const std::regex row_re(R"(Info \(11711\): Channel_(\d+): \S+\((S(\d+)_CH\d+_[RT]XP)\)\s+\S+\((S(\d+)_CH\d+_[RT]XP)\))");
  std::istringstream lines(run.output.substr(0, run.output.find("End of HSSI Device Floorplan")));
  std::string line;
  std::smatch m;
  int rows = 0;
  while (std::getline(lines, line)) {
    if (!std::regex_search(line, m, row_re)) continue;
    ++rows;
    const int n = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[3]), n / 6) << line;
    EXPECT_EQ(std::stoi(m[5]), 2 + n / 6) << line;
  }
  EXPECT_EQ(rows, 24);  // 12 channels a side, a TX and an RX row each
  for (int i = 0; i < 3; ++i) EXPECT_LE(tile_index(check_channel(run, "s4|a|ch" + std::to_string(i))), 1);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(tile_index(check_channel(run, "s4|b|ch" + std::to_string(i))), 3);
  EXPECT_NE(run.output.find("\n  s4|b|ch0|tx_pad  S3_CH"), std::string::npos) << "floorplan lines:\n" << run.output;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(check_channel(run, "s4|g|ch" + std::to_string(i)), "S2_CH" + std::to_string(i));
  EXPECT_EQ(tile_index(run.placed.at("s4|g|mcgb").location), 2);
}

// An RJ channel locked into the second column: the right strip has RJ channels (every tile's first
// triplet), so the floorplanner's side rule lets an RJ channel on one place, without claiming that
// the side has no RJ location; one locked to a non-RJ channel of either column is refused by the
// floorplanner's RJ location rule, which names the channel by its transmit pad and the location and
// lists the RJ locations of both columns.
TEST(RwCompile, RjChannelInTheSecondColumn) {
  struct CASE {
    const char* channel;
    int status;
  };
  for (const CASE& c : {CASE{"S1_CH1", 0}, CASE{"S1_CH4", 1}, CASE{"S0_CH4", 1}}) {
    SCOPED_TRACE(c.channel);
    const RUN run = compile(std::string("design rjl -part RW-S2 -default_io_standard 7\nrw_txpll rjl|pll0 rjl|rc0\n"
                                        "rw_duplex rjl|c0 rjl|rc0 rjl|pll0\nparam rjl|c0|cdr enum 8618 1\n") +
                            "assign rjl|c0|rx_pad LOCATION PIN_" + c.channel + "_RXP\nassign rjl|c0|tx_pad LOCATION PIN_" + c.channel + "_TXP\n");
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(run.output.find("(13117)"), std::string::npos) << run.output;
    if (c.status == 0) {
      EXPECT_EQ(check_channel(run, "rjl|c0"), c.channel);
    } else {
      // The message's own line break starts the list of every RJ location, both columns'.
      EXPECT_NE(run.output.find(std::string("Error (13114): rjl|c0|tx_pad is a RJ channel, and is assigned to location ") + c.channel +
                                "_TXP, which is a non-RJ location.\n  S0_CH0_TXP S0_CH0_RXP S0_CH1_TXP S0_CH1_RXP S0_CH2_TXP S0_CH2_RXP "
                                "S1_CH0_TXP S1_CH0_RXP S1_CH1_TXP S1_CH1_RXP S1_CH2_TXP S1_CH2_RXP  are valid RJ channel locations.\n"),
                std::string::npos)
          << run.output;
    }
  }
}

// A channel whose netlist takes the LC PLL's clock at CGB input 6801, which the LC PLL's line does
// not reach: after placement the written netlist has the clock on the input the router used (9605)
// with the CGB's selector naming it (8951: 0 names 6801, 2 names 9605); a channel that names 9605
// keeps it; the report lists the move. Compiling the written netlist again writes the same
// connections.
TEST(RwCompile, RotatedClockInputIsWrittenOnItsPhysicalPort) {
  const fs::path netlist = test_dir() / "final.hssi";
  const RUN run = compile(
      "design r -part RW-S1\n"
      "rw_duplex r|ch0 r|rc0 r|lc0 -clock_input 6801\n"
      "param r|ch0|cgb enum 8951 0\n"
      "rw_duplex r|ch1 r|rc0 r|lc0\n"
      "param r|ch1|cgb enum 8951 2\n",
      "--write-netlist '" + netlist.string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  check_channel(run, "r|ch0");
  check_channel(run, "r|ch1");
  const std::string written = read(netlist);
  for (const char* ch : {"r|ch0", "r|ch1"}) {
    const std::string cgb = std::string(ch) + "|cgb";
    EXPECT_NE(written.find("connect r|lc0|pll:10644 " + cgb + ":9605\n"), std::string::npos) << ch;
    EXPECT_EQ(written.find("connect r|lc0|pll:10644 " + cgb + ":6801\n"), std::string::npos) << ch;
    EXPECT_NE(written.find("param " + cgb + " enum 8951 2\n"), std::string::npos) << ch;
  }
  // Only ch0's input moved, and the report says so.
  EXPECT_NE(run.output.find("rotations: 1\n  round 1  r|ch0|cgb  IPORT_6801/0 -> IPORT_9605/0  enum 8951 = 2\n"), std::string::npos)
      << run.output;
  const fs::path again = test_dir() / "again.hssi";
  const RUN second = compile(written, "--write-netlist '" + again.string() + "'");
  ASSERT_EQ(second.status, 0) << second.output;
  const std::string rewritten = read(again);
  EXPECT_NE(rewritten.find("connect r|lc0|pll:10644 r|ch0|cgb:9605\n"), std::string::npos);
  EXPECT_NE(rewritten.find("param r|ch0|cgb enum 8951 2\n"), std::string::npos);
}

// After placement each reference-clock divider's core-clock parameter (8983) says whether its
// clock also reaches the core: on for the divider that clocks a core register, off for the one
// that only clocks its transceiver PLLs (even when the netlist said on). The fixed paths between
// the transceivers and the core are handed to the router.
TEST(RwCompile, DividerCoreClockSettingFollowsItsLoads) {
  const fs::path netlist = test_dir() / "final.hssi";
  const RUN run = compile(
      "design r -part RW-S2\n"
      "rw_duplex r|ch0 r|rc0 r|lc0\n"
      "atom r|ff reg\n"
      "connect r|rc0|div:7790 r|ff:21\n"
      "rw_duplex r|ch1 r|rc1 r|lc1\n"
      "param r|rc1|div enum 8983 1\n",
      "--write-netlist '" + netlist.string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  check_channel(run, "r|ch0");
  check_channel(run, "r|ch1");
  const std::string written = read(netlist);
  EXPECT_NE(written.find("param r|rc0|div enum 8983 1\n"), std::string::npos) << written;
  EXPECT_NE(written.find("param r|rc1|div enum 8983 0\n"), std::string::npos) << written;
  EXPECT_EQ(written.find("param r|rc1|div enum 8983 1\n"), std::string::npos);
  EXPECT_EQ(run.output.find("routing-element paths: 0\n"), std::string::npos) << run.output;
}

// RX pins used as reference clocks on their own (clock-only receive channels: pad, input buffer
// and RX buffer). A buffer whose loop-back clock drives nothing gets a CDR PLL of its own after
// the first placement, connected on 8471 with 8612 = 2, which a second round places in the
// buffer's channel; the duplex channel beside it (which keeps its data path) gets none. A buffer
// whose loop-back clock drives a CDR PLL of its channel keeps it, in one round.
TEST(RwCompile, RxPinReferenceClockGetsACdrPllOfItsOwn) {
  const fs::path netlist = test_dir() / "final.hssi";
  const RUN run = compile("design r -part RW-S1\nrw_duplex r|ch0 r|rc0 r|lc0\nrw_rx_pin_refclk r|pin\n",
                          "--write-netlist '" + netlist.string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("rounds: 2\n"), std::string::npos) << run.output;
  check_channel(run, "r|ch0");
  const std::string inserted = "r|pin|rx_buf_PMA_CDR_PLL_RARP_FITTER_INSERTED";
  const auto pad = run.placed.find("r|pin|pad");
  const auto cdr = run.placed.find(inserted);
  ASSERT_NE(pad, run.placed.end());
  ASSERT_NE(cdr, run.placed.end()) << run.output;
  EXPECT_EQ(channel_of(cdr->second.location), channel_of(pad->second.pin));
  EXPECT_EQ(run.placed.count("r|pin|rx_buf"), 1u);
  const std::string written = read(netlist);
  EXPECT_NE(written.find("connect r|pin|rx_buf:7764 " + inserted + ":8471\n"), std::string::npos) << written;
  EXPECT_NE(written.find("param " + inserted + " enum 8612 2\n"), std::string::npos);
  EXPECT_EQ(written.find("r|ch0|rx_buf_PMA_CDR_PLL_RARP"), std::string::npos);

  const RUN kept = compile("design r -part RW-S1\nrw_rx_pin_refclk r|pin\natom r|pin|cdr hssi_pma_cdr_pll_rw\n"
                           "connect r|pin|rx_buf:7764 r|pin|cdr:8471\nparam r|pin|cdr enum 8612 2\n");
  ASSERT_EQ(kept.status, 0) << kept.output;
  EXPECT_NE(kept.output.find("rounds: 1\n"), std::string::npos) << kept.output;
  EXPECT_EQ(kept.output.find("RARP_FITTER_INSERTED"), std::string::npos);
  EXPECT_EQ(channel_of(kept.placed.at("r|pin|cdr").location), channel_of(kept.placed.at("r|pin|pad").pin));
}

// An RX buffer whose loop-back clock drives the tile's LC PLL directly cannot reach the LC PLL's
// location from its channel: the compile fails with an error naming the buffer, its location and
// the LC PLL's.
TEST(RwCompile, RxPinReferenceClockThatCannotBeWiredFails) {
  const RUN run = compile("design r -part RW-S1\nrw_rx_pin_refclk r|pin\natom r|pll hssi_pma_lc_pll_rw\nconnect r|pin|rx_buf:7764 r|pll:3156\n");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("step post_process_legal_placement: failed\n"), std::string::npos) << run.output;
  const std::regex error(R"(Error \(178051\): RX buffer r\|pin\|rx_buf \(placed at (S0_CH\d_HSSI_PMA_RX_BUF)\) takes its RX pin as a )"
                         R"(reference clock, but its loop-back clock drives r\|pll, placed at S0_LC_PLL, outside the buffer's channel)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(run.output, m, error)) << run.output;
  EXPECT_EQ(channel_of(m[1]), channel_of(run.placed.count("r|pin|pad") ? run.placed.at("r|pin|pad").pin : std::string("?")));
}

// A feedback-compensation PLL keeps its bonded channels in one tile: a seventh channel is the
// user's error, and the compile fails.
TEST(RwCompile, FeedbackPllGroupBeyondATileFails) {
  const RUN run = compile(
      "design f7 -part RW-S4\n"
      "rw_bonded_group f7|g f7|rc0 f7|lc0 7 -feedback\n");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Error (12822): At least 7 PCS bonding channels (for example, f7|g|ch6|tx_pcs) are driven by feedback "
                            "compensation PLL, which exceeds tile size 6"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("result: failed"), std::string::npos);
}

// "hssi_advanced_bonding_assert_zero_span" demands that bonded channels keep to one six-pack: a
// group on a feedback-compensation PLL (span 0) compiles with it, and one without is refused as
// bad input naming the option and the group's master CGB, not stopped by an internal error.
TEST(RwCompile, ZeroSpanDemandRefusesAGroupWithoutFeedbackPll) {
  const std::string demand = "option hssi_advanced_bonding_assert_zero_span on\n";
  const RUN kept = compile("design f3 -part RW-S4\n" + demand + "rw_bonded_group f3|g f3|rc0 f3|lc0 3 -feedback\n");
  ASSERT_EQ(kept.status, 0) << kept.output;
  EXPECT_NE(kept.output.find("result: success"), std::string::npos) << kept.output;
  // The six-pack of a channel location "S<strip>_CH<n>_...": the strip and n / 6.
  const auto six_pack = [&](const std::string& cell) {
    std::smatch m;
    static const std::regex re(R"(^S(\d+)_CH(\d+)_.*$)");
    const std::string location = kept.placed.count(cell) ? kept.placed.at(cell).location : "";
    return std::regex_match(location, m, re) ? m[1].str() + "/" + std::to_string(std::stoi(m[2]) / 6) : "unplaced " + cell;
  };
  EXPECT_EQ(six_pack("f3|g|ch0|tx_pcs"), six_pack("f3|g|ch1|tx_pcs"));
  EXPECT_EQ(six_pack("f3|g|ch0|tx_pcs"), six_pack("f3|g|ch2|tx_pcs"));

  const RUN refused = compile("design s3 -part RW-S4\n" + demand + "rw_bonded_group s3|g s3|rc0 s3|lc0 3\n");
  EXPECT_EQ(refused.status, 2) << refused.output;
  EXPECT_NE(refused.output.find("option hssi_advanced_bonding_assert_zero_span=on: the bonded channels of master CGB s3|g|mcgb are "
                                "not clocked by a feedback compensation PLL"),
            std::string::npos)
      << refused.output;
  EXPECT_EQ(refused.output.find("Internal Error"), std::string::npos) << refused.output;
}

// A hard IP that asks for listen-before-talk lands on the only capable site (tile 0's second,
// while a plain hard IP takes the first free one); a test atom lands on a site of its IP type,
// whatever the case of either text.
TEST(RwCompile, HardIpAndTestAtomsLandOnMatchingSites) {
  const RUN run = compile(R"(design rw_sites -part RW-S2
rw_duplex rw_sites|ch0 rw_sites|rc0 rw_sites|pll0
atom rw_sites|hip hssi_pcie_hip_rw
atom rw_sites|hip_lbt hssi_pcie_hip_rw
param rw_sites|hip_lbt enum 8114 1
atom rw_sites|t_pma hssi_te_test
param rw_sites|t_pma string 50 hssi_pma_test
atom rw_sites|t_pma_caps hssi_te_test
param rw_sites|t_pma_caps string 50 HSSI_Pma_TEST
)");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("result: success"), std::string::npos);
  EXPECT_EQ(run.placed.at("rw_sites|hip_lbt").location, "S0_PCIE_HIP1");
  EXPECT_EQ(run.placed.at("rw_sites|hip").location, "S0_PCIE_HIP0");
  const std::set<std::string> test_sites = {run.placed.at("rw_sites|t_pma").location, run.placed.at("rw_sites|t_pma_caps").location};
  EXPECT_EQ(test_sites, (std::set<std::string>{"S0_TE_TEST1", "S1_TE_TEST1"}));
}

// Three channels whose receive halves are RJ, pinned into one triplet on one LC PLL: the
// floorplanner refuses the third RJ channel on the PLL's output before placement (the placer's
// triplet message is the RJ feature's own test); with "rw_hssi_rj_can_use_all_channel" on (read
// when the library loads) the same design places.
std::string rj_triplet_design() {
  std::string text = "design rw_rj -part RW-S1\nrw_txpll rw_rj|pll0 rw_rj|rc0\n";
  for (int c = 0; c < 3; ++c) {
    const std::string ch = "rw_rj|c" + std::to_string(c);
    text += "rw_duplex " + ch + " rw_rj|rc0 rw_rj|pll0\nparam " + ch + "|cdr enum 8618 1\n";
    text += "assign " + ch + "|rx_pad LOCATION PIN_S0_CH" + std::to_string(c) + "_RXP\n";
    text += "assign " + ch + "|tx_pad LOCATION PIN_S0_CH" + std::to_string(c) + "_TXP\n";
  }
  return text;
}

TEST(RwCompile, ThreeRjChannelsInOneTripletFail) {
  const RUN run = compile(rj_triplet_design());
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Error (12850): HRB PLL \"rw_rj|pll0|pll\", which uses 16G output, can connect up to two channels in the adjacent triplet."),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("step pre_placement_legality_checks: failed"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("step place:"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("result: failed"), std::string::npos);
}

TEST(RwCompile, ThreeRjChannelsInOneTripletPlaceWhenAllChannelsMayBeUsed) {
  const RUN run = compile(rj_triplet_design(), "", "rw_hssi_rj_can_use_all_channel=on");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("result: success"), std::string::npos);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(check_channel(run, "rw_rj|c" + std::to_string(c)), "S0_CH" + std::to_string(c));
}

// Three RJ channels pinned into one triplet of RW-S2, two on the LC PLL and the third on the tile's
// CMU fractional PLL (so no PLL rule refuses them first): the RJ feature refuses the third with the
// triplet error and one line per channel half of the triplet, in pair order; either option that
// lifts the RJ limit lets the same design place.
TEST(RwCompile, ThirdRjChannelInATripletIsRefusedByTheRjRule) {
  std::string text = "design rj -part RW-S2\nrw_txpll rj|pll0 rj|rc0\nrw_duplex rj|c0 rj|rc0 rj|pll0\nrw_duplex rj|c1 rj|rc0 rj|pll0\n"
                     "rw_duplex rj|c2 rj|rc0 rj|fp -fpll_output 0\n";
  for (int c = 0; c < 3; ++c) {
    const std::string ch = "rj|c" + std::to_string(c);
    text += "param " + ch + "|cdr enum 8618 1\nassign " + ch + "|rx_pad LOCATION PIN_S0_CH" + std::to_string(c) + "_RXP\nassign " + ch +
            "|tx_pad LOCATION PIN_S0_CH" + std::to_string(c) + "_TXP\n";
  }
  const RUN refused = compile(text);
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("Error (13054): Design requires 3 channels in a triplet, but only 2 channels are allowed when there are RJ channels\n"
                                "    Info (13055): Channel rj|c0|rx_pad at location S0_CH0_RXP (GXB_RX_CH0P_CLK) is a RJ RX channel\n"
                                "    Info (13055): Channel rj|c0|tx_pad at location S0_CH0_TXP (GXB_TX_CH0P) is a RJ TX channel\n"
                                "    Info (13055): Channel rj|c1|rx_pad at location S0_CH1_RXP (GXB_RX_CH1P_CLK) is a RJ RX channel\n"
                                "    Info (13055): Channel rj|c1|tx_pad at location S0_CH1_TXP (GXB_TX_CH1P) is a RJ TX channel\n"
                                "    Info (13055): Channel rj|c2|tx_pad at location S0_CH2_TXP (GXB_TX_CH2P) is a RJ TX channel\n"),
            std::string::npos)
      << refused.output;
  EXPECT_NE(refused.output.find("result: failed"), std::string::npos);
  for (const char* option : {"rw_hssi_rj_can_use_all_channel=on", "cut_rw_hssi_allow_rj_on_any_part=on"}) {
    SCOPED_TRACE(option);
    const RUN run = compile(text, "", option);
    ASSERT_EQ(run.status, 0) << run.output;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(check_channel(run, "rj|c" + std::to_string(c)), "S0_CH" + std::to_string(c));
  }
}

// The design of the generic shape procs on RW-S1 and the same design in the rw_ forms: what the
// generic procs build is the RW shapes.
std::string generic_design() { return read(fs::path(HSSI_SOURCE_DIR) / "tests" / "flows" / "designs" / "rw_generic_shapes.hssi"); }
const char* const k_rw_form_of_generic_design =
    "design rw_generic -part RW-S1 -default_io_standard 7\n"
    "rw_refclk rw_generic|rc0\n"
    "rw_txpll rw_generic|lc0 rw_generic|rc0\n"
    "rw_fpll rw_generic|fp rw_generic|rc0\n"
    "foreach ch {ch0 ch1} { rw_duplex rw_generic|$ch rw_generic|rc0 rw_generic|lc0 }\n"
    "rw_bonded_group rw_generic|bg rw_generic|rc0 rw_generic|lc0 2\n"
    "rw_duplex rw_generic|f0 rw_generic|rc0 rw_generic|fp -fpll_output 0\n"
    "assign rw_generic|ch0|rx_pad LOCATION PIN_S0_CH3_RXP\n";

TEST(RwCompile, GenericShapeProcsPlaceAsTheRwForms) {
  const RUN run = compile(generic_design());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("module: HSSI_RW_FPP_MODULE"), std::string::npos);
  // 3 reference-clock atoms, the LC PLL, the fractional PLL, 5 channels of 16 atoms, the master CGB.
  EXPECT_NE(run.output.find("design: rw_generic (86 atoms, 1 assignments)"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("result: success"), std::string::npos);
  std::set<std::string> channels;
  for (const char* ch : {"ch0", "ch1", "bg|ch0", "bg|ch1", "f0"}) channels.insert(check_channel(run, std::string("rw_generic|") + ch));
  EXPECT_EQ(channels.size(), 5u);
  EXPECT_EQ(check_channel(run, "rw_generic|ch0"), "S0_CH3");
  // The fractional PLL's output 0 reaches only channel 0's CGB.
  EXPECT_EQ(check_channel(run, "rw_generic|f0"), "S0_CH0");
  EXPECT_EQ(run.placed.at("rw_generic|lc0|pll").type, "HSSI_PMA_LC_PLL_RW");
  EXPECT_EQ(run.placed.at("rw_generic|fp|pll").type, "CMU_FPLL");
  EXPECT_EQ(run.placed.at("rw_generic|bg|mcgb").type, "HSSI_PMA_MASTER_CGB_RW");

  const RUN rw_form = compile(k_rw_form_of_generic_design);
  ASSERT_EQ(rw_form.status, 0) << rw_form.output;
  ASSERT_EQ(rw_form.placed.size(), run.placed.size());
  for (const auto& [instance, row] : run.placed) {
    const auto it = rw_form.placed.find(instance);
    ASSERT_NE(it, rw_form.placed.end()) << instance;
    EXPECT_EQ(it->second.type, row.type) << instance;
    EXPECT_EQ(it->second.location, row.location) << instance;
  }
}

// On an RK part the generic procs build the same RW shapes, whose pads the I/O module places on
// general-purpose pins (without the transceiver pin assignment, which no such pin meets).
TEST(RwCompile, GenericShapeProcsOnAnRkPart) {
  std::string text = generic_design();
  const std::string from = "-part RW-S1";
  text.replace(text.find(from), from.size(), "-part RK-S1");
  const std::string assignment = "assign rw_generic|ch0|rx_pad LOCATION PIN_S0_CH3_RXP\n";
  ASSERT_NE(text.find(assignment), std::string::npos);
  text.erase(text.find(assignment), assignment.size());
  const RUN run = compile(text);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("module: HSSI_RK_FPP_MODULE"), std::string::npos);
  EXPECT_NE(run.output.find("design: rw_generic (86 atoms, 0 assignments)"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("result: success"), std::string::npos);
  int pads = 0;
  for (const auto& [instance, row] : run.placed) {
    EXPECT_EQ(row.type.rfind("IO_", 0), 0u) << instance << " is a " << row.type;
    if (row.type == "IO_PAD") {
      ++pads;
      EXPECT_EQ(row.pin.find("_GPIO"), 2u) << instance << " on " << row.pin;
    }
  }
  EXPECT_EQ(pads, 1 + 5 * 2);  // the reference clock's and each channel's two
}

// An RK part carries the RW device; the RK module builds no transceiver model, so the I/O module
// alone places the pads, on general-purpose pins.
TEST(RwCompile, RkPartRunsRkStepsWithoutTransceiverCells) {
  std::string text = example("rw_duplex.hssi");
  const std::string from = "-part RW-S1";
  text.replace(text.find(from), from.size(), "-part RK-S1");
  const RUN run = compile(text);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("module: HSSI_RK_FPP_MODULE"), std::string::npos);
  EXPECT_NE(run.output.find("family: 41"), std::string::npos);
  EXPECT_NE(run.output.find("result: success"), std::string::npos);
  ASSERT_FALSE(run.placed.empty());
  for (const auto& [instance, row] : run.placed) {
    EXPECT_EQ(row.type.rfind("IO_", 0), 0u) << instance << " is a " << row.type;
    if (row.type == "IO_PAD") {
      EXPECT_EQ(row.pin.find("_GPIO"), 2u) << instance << " on " << row.pin;
    }
  }
  EXPECT_EQ(run.placed.count("rw_duplex|ch0|cdr"), 0u);
}

}  // namespace

namespace {

// The report's voltage rows: (supply, region) -> millivolts.
std::map<std::pair<int, int>, int> voltages_of(const RUN& run) {
  std::map<std::pair<int, int>, int> out;
  std::istringstream lines(run.output);
  const std::regex row_re(R"(^  supply (\d+) region (\d+): (-?\d+) mV$)");
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, m, row_re)) out[{std::stoi(m[1]), std::stoi(m[2])}] = std::stoi(m[3]);
  }
  return out;
}

// The tile index of a location "S<k>_...".
int tile_of(const std::string& location) {
  std::smatch m;
  return std::regex_match(location, m, std::regex(R"(^S(\d+)_.*$)")) ? std::stoi(m[1]) : -1;
}

// The texts of the lines of a message and of the lines indented below it.
std::vector<std::string> message_block(const std::string& output, const std::string& head) {
  std::vector<std::string> out;
  std::istringstream lines(output);
  std::string line;
  bool in = false;
  while (std::getline(lines, line)) {
    if (line.rfind(head, 0) == 0) {
      in = true;
    } else if (in && line.rfind("    ", 0) != 0) {
      break;
    }
    if (in) out.push_back(line);
  }
  return out;
}

std::size_t count_with(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

}  // namespace

// Two channels whose TX buffers accept different voltages of the transmit supply (19) land in
// tiles behind different power nets. The chip database's end state over every region and supply
// matches the table the device's package implies: a tile region's supplies that the package lacks
// read -1; a used strip's tiles read the voltage of their nets (the transmit nets the voltage of
// their own channel, 1.0V where no channel chose), an unused strip's 0; the strip supply reads
// 900 mV in the side region of a used strip and 0 in the other.
TEST(RwCompile, TwoTransmitVoltagesLandBehindTwoPowerNets) {
  const RUN run = compile(
      "design v -part RW-S4 -default_io_standard 7\n"
      "rw_duplex v|a v|rc0 v|lc0\n"
      "rw_duplex v|b v|rc1 v|lc1\n"
      "supply_voltages v|a|tx_buf 19 10\n"
      "supply_voltages v|b|tx_buf 19 14\n");
  ASSERT_EQ(run.status, 0) << run.output;
  check_channel(run, "v|a");
  check_channel(run, "v|b");
  const int ta = tile_of(run.placed.at("v|a|tx_buf").location);
  const int tb = tile_of(run.placed.at("v|b|tx_buf").location);
  ASSERT_GE(ta, 0);
  ASSERT_GE(tb, 0);
  EXPECT_NE(ta, tb);
  auto strip = [](int tile) { return tile >= 2 ? 1 : 0; };  // RW-S4: tiles 0-1 in the left column
  std::map<std::pair<int, int>, int> expected;
  for (int t = 0; t < 4; ++t) {
    const int region = 20 + t;
    const bool used = strip(t) == strip(ta) || strip(t) == strip(tb);
    for (int supply = 0; supply < 82; ++supply) {
      if (supply == 19) {
        expected[{supply, region}] = !used ? 0 : t == ta ? 1000 : t == tb ? 1100 : 1000;
      } else if (supply == 21 || supply == 22) {
        expected[{supply, region}] = used ? (supply == 21 ? 1000 : 1800) : 0;
      } else if (supply != 23) {
        expected[{supply, region}] = -1;
      }
    }
  }
  const bool left_used = strip(ta) == 0 || strip(tb) == 0;
  const bool right_used = strip(ta) == 1 || strip(tb) == 1;
  expected[{23, 17}] = left_used ? 900 : 0;
  expected[{23, 18}] = right_used ? 900 : 0;
  const std::map<std::pair<int, int>, int> actual = voltages_of(run);
  EXPECT_EQ(actual.size(), expected.size());
  for (const auto& [key, mv] : expected) {
    const auto it = actual.find(key);
    if (it == actual.end()) {
      ADD_FAILURE() << "no row for supply " << key.first << " region " << key.second;
    } else {
      EXPECT_EQ(it->second, mv) << "supply " << key.first << " region " << key.second;
    }
  }
}

// Two channels on one LC PLL (so in one tile, behind one transmit net) that accept no common
// transmit voltage have no legal placement.
TEST(RwCompile, ChannelsOnOneNetWithoutCommonVoltageAreUnplaceable) {
  const std::string design =
      "design v -part RW-S2 -default_io_standard 7\n"
      "rw_duplex v|a v|rc0 v|lc0\n"
      "rw_duplex v|b v|rc0 v|lc0\n"
      "supply_voltages v|a|tx_buf 19 10\n"
      "supply_voltages v|b|tx_buf 19 14\n";
  const RUN run = compile(design);
  EXPECT_NE(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("result: failed"), std::string::npos) << run.output;
  EXPECT_TRUE(voltages_of(run).empty());
  // Both pinned into tile 0: the refusal names both channels, their voltages and the supply by
  // its user name.
  const RUN pinned = compile(design + "assign v|a|rx_pad LOCATION PIN_S0_CH0_RXP\nassign v|b|rx_pad LOCATION PIN_S0_CH1_RXP\n");
  EXPECT_EQ(pinned.status, 1) << pinned.output;
  EXPECT_NE(pinned.output.find("Error (178033): Can't place HSSI duplex channel v|b|tx_pad: it accepts 1.1V on the VCCT_TRB supply, "
                               "but HSSI duplex channel v|a|tx_pad, placed on that supply's power net, accepts only 1.0V\n"),
            std::string::npos)
      << pinned.output;
}

// An xN bonded group over tiles 0 and 1 whose tiles' transmit nets were narrowed to 1.0V and 1.1V
// finds no common voltage: one error for the transmit supply over the two tiles, a line per tile
// with the voltage it allows and a line per channel below it, and the xN source. The lone channel's
// tile still gets its voltage, and the step's failure fails the compile.
TEST(RwCompile, XnGroupWithoutCommonVoltageFailsAndKeepsTheOtherTiles) {
  const RUN run = compile(
      "design x -part RW-S4 -default_io_standard 7\n"
      "rw_bonded_group x|g x|rc0 x|lc0 8\n"
      "supply_voltages x|g|ch0|tx_buf 19 10\n"
      "supply_voltages x|g|ch7|tx_buf 19 14\n"
      "rw_duplex x|solo x|rc1 x|lc1\n");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("step post_process_legal_placement: failed"), std::string::npos) << run.output;
  ASSERT_EQ(tile_of(run.placed.at("x|g|ch0|tx_buf").location), 0) << run.output;
  ASSERT_EQ(tile_of(run.placed.at("x|g|ch7|tx_buf").location), 1);
  const std::vector<std::string> block =
      message_block(run.output, "Error (14508): Cannot find a common voltage setting for the VCCT_TRB power supply on transceiver channel(s) using xN routing in the following 2 tiles");
  ASSERT_FALSE(block.empty()) << run.output;
  EXPECT_EQ(count_with(block, "Info (14509)"), 2u);
  EXPECT_EQ(count_with(block, "Transceiver tile 0 (S0_HSSI_STRIP) allows these voltages after placement: 1.0V"), 1u);
  EXPECT_EQ(count_with(block, "Transceiver tile 1 (S1_HSSI_STRIP) allows these voltages after placement: 1.1V"), 1u);
  // Six RX and six TX channels in tile 0, two of each in tile 1.
  EXPECT_EQ(count_with(block, "Info (14510)"), 16u);
  EXPECT_EQ(count_with(block, "x|g|ch0|tx_pad placed at S0_CH0_TXP (GXB_TX_CH0P) allows these voltages: 1.0V"), 1u);
  EXPECT_EQ(count_with(block, "x|g|ch7|tx_pad placed at S1_CH1_TXP (GXB_TX_CH7P) allows these voltages: 1.1V"), 1u);
  EXPECT_EQ(count_with(block, "Info (14511): Transceiver xN routing spans tile(s) 0 to 1 with source x|g|mcgb at S0_MASTER_CGB0"), 1u);
  EXPECT_EQ(run.output.find("Error (14508)"), run.output.rfind("Error (14508)"));  // one error: the high supply (22) agrees
  const std::map<std::pair<int, int>, int> v = voltages_of(run);
  const int solo = tile_of(run.placed.at("x|solo|tx_buf").location);
  ASSERT_GE(solo, 2);
  EXPECT_EQ(v.at({19, 20 + solo}), 1000);
  EXPECT_EQ(v.at({22, 20 + solo}), 1800);
}

// Atoms for which the voltage rules find no voltage: a run of transmit-supply failures without
// a user assignment gets one header and a line per atom; a conflicting user assignment gets its
// own error with the valid setting for the atom's data rate, and makes the next run repeat the
// header. The design step fails.
TEST(RwCompile, VoltageRuleFailuresNameTheirInstances) {
  const RUN run = compile(
      "design m -part RW-S2 -default_io_standard 7\n"
      "foreach ch {c0 c1 c2 c3} { rw_duplex m|$ch m|rc0 m|lc0 }\n"
      "supply_voltages m|c0|tx_buf 19 8\n"
      "supply_voltages m|c1|tx_buf 19 8\n"
      "supply_voltages m|c2|tx_buf 19 10\n"
      "param m|c2|tx_buf int 7219 14\n"
      "param m|c2|tx_buf time 7500 {10 Gbps}\n"
      "supply_voltages m|c3|tx_buf 19 8\n");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("step create_design: failed"), std::string::npos) << run.output;
  std::vector<std::string> order;
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    for (const char* id : {"(15249)", "(15250)", "(14498)", "(14499)"}) {
      if (line.find(id) != std::string::npos) order.push_back(std::string(id) + (line.find("m|c") != std::string::npos ? line.substr(line.find("m|c"), 4) : ""));
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"(15249)", "(15250)m|c0", "(15250)m|c1", "(14498)m|c2", "(14499)", "(15249)", "(15250)m|c3"})) << run.output;
  EXPECT_NE(run.output.find("illegal voltage assignment of 1.1V for the VCCR_TRB/VCCT_TRB pin for HSSI block instance m|c2|tx_buf"), std::string::npos);
  EXPECT_NE(run.output.find("Valid voltage setting is 1.0V for datarate 10 Gbps."), std::string::npos) << run.output;
}

// A reference clock locked to a dedicated reference-clock pin of either tile places there: the RW
// package names those pins "REFCLK<t>_<k>" (and the RX P pins, which can carry a reference clock,
// "GXB_RX_CH<c>P_CLK").
TEST(RwCompile, ReferenceClockLockedToItsDedicatedPinPlaces) {
  for (const char* pin : {"S0_REFCLK0_P", "S1_REFCLK0_P", "S1_REFCLK1_P"}) {
    SCOPED_TRACE(pin);
    const RUN run = compile(std::string("design rfl -part RW-S2\nrw_duplex rfl|ch0 rfl|rc0 rfl|lc0\nassign rfl|rc0|pad LOCATION PIN_") + pin + "\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.placed.at("rfl|rc0|pad").pin, pin);
    EXPECT_EQ(run.output.find("12344"), std::string::npos) << run.output;
    check_channel(run, "rfl|ch0");
  }
}

// PMA aux atoms located on one block share it: the merging gives them one group that counts them,
// so a third atom, left to the placer, takes the tile's other block. Unlocated, each atom is a group
// of its own, and three do not fit the tile's two blocks. An assignment to a block of another kind
// is ignored, naming it.
TEST(RwCompile, PmaAuxAtomsLocatedOnOneBlockShareIt) {
  const std::string base = "design aux -part RW-S1\nrw_duplex aux|ch0 aux|rc0 aux|lc0\nforeach a {a b c} { atom aux|$a hssi_pma_aux }\n";
  const RUN located = compile(base + "assign aux|a LOCATION S0_HSSI_PMA_AUX1\nassign aux|b LOCATION S0_HSSI_PMA_AUX1\n");
  ASSERT_EQ(located.status, 0) << located.output;
  EXPECT_EQ(located.placed.at("aux|a").location, "S0_HSSI_PMA_AUX1");
  EXPECT_EQ(located.placed.at("aux|b").location, "S0_HSSI_PMA_AUX1");
  EXPECT_EQ(located.placed.at("aux|c").location, "S0_HSSI_PMA_AUX0");
  EXPECT_EQ(located.output.find("170101"), std::string::npos) << located.output;

  const RUN unlocated = compile(base);
  EXPECT_EQ(unlocated.status, 1) << unlocated.output;
  EXPECT_NE(unlocated.output.find("Can't place transceiver auxiliary block aux|"), std::string::npos) << unlocated.output;

  const RUN other_kind = compile(base + "assign aux|a LOCATION S0_HSSI_PMA_AUX1\nassign aux|b LOCATION S0_HSSI_PMA_AUX1\n"
                                        "assign aux|c LOCATION S0_MASTER_CGB0\n");
  ASSERT_EQ(other_kind.status, 0) << other_kind.output;
  EXPECT_NE(other_kind.output.find("Warning (170101): Ignored location assignment S0_MASTER_CGB0 to aux|c"), std::string::npos)
      << other_kind.output;
  EXPECT_NE(other_kind.output.find(": the location is a site of another kind of block than the instance\n"), std::string::npos)
      << other_kind.output;
  EXPECT_EQ(other_kind.placed.at("aux|c").location, "S0_HSSI_PMA_AUX0");
}

// PMA microcontrollers located in the two columns of RW-S2, the channel in the first: the power
// feature powers the second column's microcontroller down (8967 = 1) and the first's up (0), and
// the debug log reports each as it was written.
TEST(RwCompile, PmUcPowerDownFollowsItsColumnAndIsLogged) {
  const fs::path log = test_dir() / "debug.log";
  const fs::path netlist = test_dir() / "netlist.hssi";
  const RUN run = compile(
      "design uc -part RW-S2\nrw_duplex uc|ch0 uc|rc0 uc|lc0\nassign uc|ch0|rx_pad LOCATION PIN_S0_CH0_RXP\n"
      "atom uc|far hssi_pma_uc\nassign uc|far LOCATION S1_HSSI_PMA_UC0\natom uc|near hssi_pma_uc\nassign uc|near LOCATION S0_HSSI_PMA_UC0\n",
      "--debug-log '" + log.string() + "' --write-netlist '" + netlist.string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string written = read(netlist);
  EXPECT_NE(written.find("\nparam uc|far enum 8967 1\n"), std::string::npos) << written;
  EXPECT_NE(written.find("\nparam uc|near enum 8967 0\n"), std::string::npos) << written;
  const std::string debug = read(log);
  EXPECT_NE(debug.find("PM_UC uc|far is Powered Down, GID: "), std::string::npos) << debug;
  EXPECT_NE(debug.find("PM_UC uc|near is Powered Up, GID: "), std::string::npos) << debug;
  EXPECT_EQ(debug.find("PM_UC uc|far is Powered Up"), std::string::npos) << debug;
}

// A fully used RK tile (a reference clock and six duplex channels: thirteen pads) places: the RK
// module builds no transceiver model, and the part has three general-purpose pins per channel row.
TEST(RwCompile, FullyUsedRkTilePlaces) {
  std::string text = "design rkfull -part RK-S1\n";
  for (int i = 0; i < 6; ++i) text += "rw_duplex rkfull|c" + std::to_string(i) + " rkfull|rc0 rkfull|lc0\n";
  const RUN run = compile(text);
  ASSERT_EQ(run.status, 0) << run.output;
  std::set<std::string> pins;
  for (const auto& [instance, row] : run.placed) {
    if (row.type != "IO_PAD") continue;
    EXPECT_EQ(row.pin.find("_GPIO"), 2u) << instance << " on " << row.pin;
    pins.insert(row.pin);
  }
  EXPECT_EQ(pins.size(), 13u);
}

// XCVR_FPLL_OUTPUT_PORT names the CMU fractional PLL's output 0 to 3; any other value is an error
// naming the PLL and the value, before placement.
TEST(RwCompile, FpllOutputPortOutOfRangeIsNamed) {
  for (const char* value : {"3", "7", "-5"}) {
    SCOPED_TRACE(value);
    const RUN run = compile(std::string("design fp -part RW-S1\nrw_fpll fp|fp fp|rc0\nrw_duplex fp|a fp|rc0 fp|fp -fpll_output 0\n"
                                        "assign fp|fp|pll XCVR_FPLL_OUTPUT_PORT ") + value + "\n");
    if (std::string(value) == "3") {
      ASSERT_EQ(run.status, 0) << run.output;
      EXPECT_NE(run.output.find("  round 1  fp|fp|pll  OPORT_4541/0 -> OPORT_4541/3"), std::string::npos) << run.output;
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(std::string("Error (178032): Can't place fp|fp|pll: its assignment XCVR_FPLL_OUTPUT_PORT = ") + value +
                              " names no clock output of this CMU fractional PLL, whose outputs are 0 to 3\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("step create_design: failed"), std::string::npos) << run.output;
  }
}

// An input the router reached by another port of its rotation group is moved there after placement,
// and the move is in the report with its round and the selector's new value: an RX pin's loop-back
// written at its CDR PLL's loop-back input 8471 reaches the PLL over the tile's reference-clock line
// at 3156, the group's preferred input.
TEST(RwCompile, InputRotationIsReported) {
  const fs::path json = test_dir() / "report.json";
  const RUN run = compile(
      "design lp -part RW-S1 -default_io_standard 7\n"
      "rw_rx_pin_refclk lp|p0\n"
      "rw_rx_pin_refclk lp|p1\n"
      "atom lp|p1|cdr hssi_pma_cdr_pll_rw\n"
      "connect lp|p1|rx_buf:7764 lp|p1|cdr:8471\n"
      "param lp|p1|cdr enum 8612 2\n",
      "--report '" + json.string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("rotations: 1\n  round 1  lp|p1|cdr  IPORT_8471/0 -> IPORT_3156/0  enum 8612 = 1\n"), std::string::npos)
      << run.output;
  EXPECT_NE(read(json).find("{\"instance\": \"lp|p1|cdr\", \"logical_port\": \"IPORT_8471/0\", \"physical_port\": \"IPORT_3156/0\", "
                            "\"parameters\": [\"enum 8612 = 1\"], \"round\": 1}"),
            std::string::npos)
      << read(json);
}

// The FIFO clock of bonded channels from a core clock mux: a mux left to the placer takes the
// tile's low-power clock mux and the bonding feature warns once, naming the mux (two channels
// share it); one whose clock type is global sits on the large periphery clock network and raises
// nothing; unbonded channels on the low-power mux raise nothing either.
TEST(RwCompile, BondedFifoClockOnTheLowPowerClockNetworkWarns) {
  struct CASE {
    const char* name;
    const char* shape;
    const char* clock_type;  // "" for none
    const char* mux_location;
    bool warns;
  };
  const CASE cases[] = {
      {"bonded, placer's choice", "rw_bonded_group lp|g lp|rc0 lp|lc0 2\n", "", "S0_LPCLK_MUX", true},
      {"bonded, global", "rw_bonded_group lp|g lp|rc0 lp|lc0 2\n", "param lp|mux enum 41 0\n", "S0_CLKMUX", false},
      {"unbonded", "rw_duplex lp|g|ch0 lp|rc0 lp|lc0\nrw_duplex lp|g|ch1 lp|rc0 lp|lc0\n", "", "S0_LPCLK_MUX", false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const RUN run = compile(std::string("design lp -part RW-S1\n") + c.shape +
                            "atom lp|ff core_ff\natom lp|mux core_clkmux\nconnect lp|ff:5112 lp|mux:71\n" + c.clock_type +
                            "connect lp|mux:22 lp|g|ch0|tx_pldif:2578\nconnect lp|mux:22 lp|g|ch1|tx_pldif:2578\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.placed.at("lp|mux").location, c.mux_location);
    const std::string warning =
        "Critical Warning (16393): Due to large clock skew, the bonding channel FIFO PLD_TX_CLK or PLD_RX_CLK signal can't use the LPCLK clock "
        "network. Assign a different global clock network to signal < lp|mux >.\n";
    const std::size_t at = run.output.find(warning);
    EXPECT_EQ(at != std::string::npos, c.warns) << run.output;
    if (at != std::string::npos) {
      EXPECT_EQ(run.output.find(warning, at + 1), std::string::npos) << run.output;
    }
  }
}
