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

}  // namespace
