// Whole KOLVANEV compilations through hssi-fit that the restrictions shape: a four-lane hard IP,
// CPRI channels on a family-17 part. Every run places through the placement verifier.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/flows/design_dump_reader.h"

using namespace design_dump;

namespace {

std::string design(const char* name) { return std::string(HSSI_SOURCE_DIR) + "/tests/flows/designs/" + name; }

}  // namespace

// The hard IP and its four lanes form one x4 cluster, which lands on the run of channels its lane
// chain gives; its reset pin, which no assignment places, lands on the one pad that reaches the
// hard IP's PINPERSTN input and routes there. Every cell is placed and the verifier passes.
TEST(KvRestrictionsFlow, HardIpOfFourLanes) {
  int status = -1;
  const std::string report = ::testing::TempDir() + "/kv_hard_ip_x4.json";
  const DUMP d = run_and_read(design("kv_hard_ip_x4.hssi"), &status, "--report '" + report + "'");
  EXPECT_EQ(status, 0) << d.output;
  EXPECT_NE(d.output.find("\nresult: success\n"), std::string::npos) << d.output;
  const std::string t = "kv_hard_ip_x4|";
  const int cluster = d.root_of(t + "hip");
  EXPECT_EQ(d.cells.at(cluster).type, "HSSI_PCIE_HIP_X4_CLUSTER");
  // Lane i on the strip's channel i, where the hard IP's lane outputs reach.
  for (int lane = 0; lane < 4; ++lane) {
    const std::string ch = t + "l" + std::to_string(lane) + "|";
    SCOPED_TRACE(ch);
    EXPECT_EQ(d.root_of(ch + "tx_pcs"), cluster);
    EXPECT_EQ(d.root_of(ch + "rx_pcs"), cluster);
    EXPECT_EQ(location_of(d.output, ch + "tx_pldif"), "S0_CH" + std::to_string(lane) + "_HSSI_TX_PLD_PCS_INTERFACE");
  }
  EXPECT_EQ(location_of(d.output, t + "hip"), "S0_HIP");
  // The reset pin: linked from the pad to the hard IP, on the reset pad the die names for S0_HIP,
  // and routed through that pad's PINPERSTN node.
  EXPECT_EQ(d.destinations(d.id_of(t + "perst|pad"), "OPORT_PINPERSTN"), std::vector<int>{d.id_of(t + "hip")});
  EXPECT_EQ(location_of(d.output, t + "perst|pad"), "S0_PERST");
  EXPECT_EQ(location_of(d.output, t + "perst|ibuf"), "S0_PERST_IO_INPUT_BUFFER");
  std::ifstream in(report);
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(json.find("\"link\": \"kv_hard_ip_x4|perst|pad.OPORT_PINPERSTN -> kv_hard_ip_x4|hip.IPORT_5996\", "
                      "\"nodes\": [\"S0_PERST.OPORT_PINPERSTN\", \"S0_HIP.IPORT_5996\"]"),
            std::string::npos)
      << json;
}

// Four CPRI channels at 6.144 Gbps on a family-17 part whose one six-pack holds six transmit
// channels: it takes at most three of them, so the fourth has no legal channel and the placement
// fails with the six-pack's limit (12630) as its error, naming the six-pack and where each of the
// three channels that fill it sits; no placement breaks the limit.
TEST(KvRestrictionsFlow, CpriChannelsKeepTheSixPackLimit) {
  int status = -1;
  const DUMP d = run_and_read(design("kv_cpri_f17.hssi"), &status);
  std::set<std::string> placed;
  for (const char* ch : {"ch0", "ch1", "ch2", "ch3"}) {
    const std::string at = location_of(d.output, std::string("kv_cpri_f17|") + ch + "|tx_pldif");
    if (!at.empty()) placed.insert(at);
  }
  EXPECT_LE(placed.size(), 3u) << d.output;
  EXPECT_NE(status, 0) << d.output;
  EXPECT_EQ(d.output.find("\nresult: success\n"), std::string::npos) << d.output;
  // The module's rule leads: its error names the six-pack by its channels' pins, then the channels
  // that fill it (three duplex channels, six pads), then the channel the placer could not place.
  const std::size_t limit = d.output.find(
      "Error (12630): There are CPRI 6G channels at the six pack of S0_CH0_TXP, S0_CH1_TXP, S0_CH2_TXP, S0_CH3_TXP, S0_CH4_TXP, "
      "S0_CH5_TXP. Only three channels can be placed inside six pack.\n");
  ASSERT_NE(limit, std::string::npos) << d.output;
  int channel_lines = 0;
  for (std::size_t at = d.output.find("    Info (178011): kv_cpri_f17|ch", limit); at != std::string::npos;
       at = d.output.find("    Info (178011): kv_cpri_f17|ch", at + 1)) {
    ++channel_lines;
  }
  EXPECT_EQ(channel_lines, 6) << d.output;
  const std::size_t refused = d.output.find("    Info (170008): Transmitter channel for I/O kv_cpri_f17|ch", limit);
  ASSERT_NE(refused, std::string::npos) << d.output;
  const std::string line = d.output.substr(refused, d.output.find('\n', refused) - refused);
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(    Info \(170008\): Transmitter channel for I/O kv_cpri_f17\|ch[0-3]\|tx_pad could not be placed: )"
                                                R"(the placement module refused every Transmitter channel location)")))
      << line;
  EXPECT_EQ(d.output.find("Error (170001)"), std::string::npos) << d.output;
}
