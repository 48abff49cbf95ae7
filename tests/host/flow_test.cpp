#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/flow/flow.h"

namespace {

// Every control character and every byte that is not UTF-8 is escaped, so the report parses
// whatever a message held; well-formed multi-byte characters pass unchanged.
TEST(FlowJsonReport, EscapesControlAndNonUtf8Bytes) {
  struct CASE {
    std::string text;
    std::string json;
  };
  const CASE cases[] = {
      {"plain \"q\" \\", "\"plain \\\"q\\\" \\\\\""},
      {"a\x1b[2J", "\"a\\u001b[2J\""},
      {"del\x7f", "\"del\\u007f\""},
      {"\xff\xfe", "\"\\u00ff\\u00fe\""},
      {"nul \xc0\x80!", "\"nul \\u0000!\""},
      {"cut \xe2\x82", "\"cut \\u00e2\\u0082\""},
      {"surrogate \xed\xa0\x80", "\"surrogate \\u00ed\\u00a0\\u0080\""},
      {"euro \xe2\x82\xac, \xf0\x9f\x98\x80", "\"euro \xe2\x82\xac, \xf0\x9f\x98\x80\""},
  };
  for (const CASE& c : cases) {
    FLOW_REPORT report;
    report.exit_status = FLOW_EXIT_BAD_INPUT;
    report.error = c.text;
    const std::string json = flow_format_json_report(report, {});
    EXPECT_NE(json.find("\"error\": " + c.json + "\n"), std::string::npos) << json;
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A regular file is replaced whole, keeping its mode, with no temporary file left; a device is
// written directly and its failure reported.
TEST(FlowWriteOutput, ReplacesWholeOrReportsTheFailure) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("hssi_flow_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "out.txt";
  std::ofstream(file) << "old text that is longer";
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
  std::string error;
  ASSERT_TRUE(flow_write_output(file.string(), "new", &error)) << error;
  EXPECT_EQ(read_file(file), "new");
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

  EXPECT_FALSE(flow_write_output("/dev/full", "text", &error));
  EXPECT_EQ(error, "No space left on device");
  EXPECT_FALSE(flow_write_output((dir / "no" / "such").string(), "text", &error));
  EXPECT_EQ(error, "No such file or directory");
  std::filesystem::remove_all(dir);
}

// The ports moved after placement are listed under "rotations" in both reports; none when nothing
// moved.
TEST(FlowReport, ListsTheRotatedPorts) {
  FLOW_REPORT report;
  report.rounds = 1;
  EXPECT_NE(flow_format_report(report, {}).find("rotations: 0\n"), std::string::npos);
  EXPECT_NE(flow_format_json_report(report, {}).find("\"rotations\": [],"), std::string::npos);
  report.rotations.push_back({"d|ch0|cgb", "IPORT_6801/0", "IPORT_9605/0", {"enum 5023 = 4", "enum 5029 = 4"}});
  report.rotations.push_back({"d|ch1|cdrmux", "IPORT_6726/0", "IPORT_6727/0", {}});
  EXPECT_NE(flow_format_report(report, {}).find("rotations: 2\n"
                                                "  d|ch0|cgb  IPORT_6801/0 -> IPORT_9605/0  enum 5023 = 4, enum 5029 = 4\n"
                                                "  d|ch1|cdrmux  IPORT_6726/0 -> IPORT_6727/0\n"),
            std::string::npos);
  const std::string json = flow_format_json_report(report, {});
  EXPECT_NE(json.find("\"rotations\": [\n    {\"instance\": \"d|ch0|cgb\", \"logical_port\": \"IPORT_6801/0\", \"physical_port\": "
                      "\"IPORT_9605/0\", \"parameters\": [\"enum 5023 = 4\", \"enum 5029 = 4\"]},\n    {\"instance\": \"d|ch1|cdrmux\""),
            std::string::npos)
      << json;
}

}  // namespace
