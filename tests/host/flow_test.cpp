#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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

// Placements and routes name their texts by id: records that share a text (a cell type, a routing
// node on two routes) print it each time, a placement without a pad prints no pin, and a name
// with a control character is shown escaped in the text report.
TEST(FlowReport, ListsPlacementsAndRoutesByTheirTexts) {
  FLOW_REPORT report;
  FLOW_TEXTS& t = report.texts;
  const FLOW_TEXT_ID pad_type = t.add("PAD");
  const FLOW_TEXT_ID shared = t.add("S0_REFCLK_LINE");
  report.placements.push_back({t.add("d|rc|pad"), pad_type, t.add("PAD_3"), t.add("REFCLK0")});
  report.placements.push_back({t.add("d|b\x01"), pad_type, t.add("PAD_4"), 0});
  // Links and location nodes are names followed by ".PORT" pieces; a node of its own name has no
  // port piece.
  const FLOW_TEXT_ID out = t.add(".OUT"), clk = t.add(".CLK"), rc = t.add("rc"), ch0 = t.add("CH0");
  report.route_nodes = {{t.add("PAD_3"), out}, {shared, 0}, {ch0, clk}, {shared, 0}, {t.add("CH1"), clk}};
  report.routes.push_back({{rc, out}, {ch0, clk}, 0, 3});
  report.routes.push_back({{rc, out}, {t.add("ch\x01"), clk}, 3, 2});
  EXPECT_EQ(t[0], "");
  const std::string text = flow_format_report(report, {});
  EXPECT_NE(text.find("placed cells: 2\n"
                      "  instance  cell type  location  pin\n"
                      "  d|rc|pad  PAD        PAD_3     REFCLK0\n"
                      "  d|b\\x01   PAD        PAD_4\n"),
            std::string::npos)
      << text;
  const std::string json = flow_format_json_report(report, {});
  EXPECT_NE(json.find("{\"instance\": \"d|b\\u0001\", \"type\": \"PAD\", \"location\": \"PAD_4\", \"pin\": \"\"}"), std::string::npos)
      << json;
  EXPECT_NE(json.find("\"routes\": [\n    {\"link\": \"rc.OUT -> CH0.CLK\", \"nodes\": [\"PAD_3.OUT\", \"S0_REFCLK_LINE\", \"CH0.CLK\"]},\n"
                      "    {\"link\": \"rc.OUT -> ch\\u0001.CLK\", \"nodes\": [\"S0_REFCLK_LINE\", \"CH1.CLK\"]}\n  ]"),
            std::string::npos)
      << json;
}

// A large report reaches its sink in pieces of whole rows (whole lines in the text report), none
// much above 64 KB, and the pieces hold every row once, in order.
TEST(FlowReport, StreamsALargeReportInWholeLinePieces) {
  FLOW_REPORT report;
  report.rounds = 1;
  const int cells = 5000;
  const FLOW_TEXT_ID type = report.texts.add("HSSI_PMA_RX");
  for (int i = 0; i < cells; ++i) {
    const std::string n = std::to_string(i);
    report.placements.push_back({report.texts.add("d|ch" + n + "|rx_pma"), type, report.texts.add("S" + n + "_RX_PMA"), 0});
    report.floorplan.push_back({"d|ch" + n, "S" + n + "_CH0", "", ""});
  }
  for (const bool json : {false, true}) {
    std::vector<std::string> pieces;
    const auto sink = [&pieces](std::string_view piece) { pieces.emplace_back(piece); };
    if (json) {
      flow_write_json_report(report, {}, sink);
    } else {
      flow_write_report(report, {}, sink);
    }
    ASSERT_GE(pieces.size(), 3u) << json;
    std::string whole;
    for (const std::string& piece : pieces) {
      EXPECT_LT(piece.size(), 65536u + 256u) << json;
      // A JSON piece ends after an array element (its lines start with the separator).
      const char end = piece.back();
      EXPECT_TRUE(json ? end == '}' || end == ']' || end == '\n' : end == '\n') << json << " " << end;
      whole += piece;
    }
    EXPECT_EQ(whole, json ? flow_format_json_report(report, {}) : flow_format_report(report, {}));
    // Every cell's row once, the last one before the result.
    std::size_t rows = 0;
    std::size_t last = 0;
    const std::string row = json ? "{\"instance\": \"d|ch" : "  d|ch";
    for (std::size_t at = whole.find(row); at != std::string::npos; at = whole.find(row, at + 1)) {
      ++rows;
      last = at;
    }
    EXPECT_EQ(rows, 2u * cells) << json;  // the placements and the floorplan
    EXPECT_NE(whole.find(json ? "\"instance\": \"d|ch4999|rx_pma\"" : "  d|ch4999|rx_pma  HSSI_PMA_RX  S4999_RX_PMA\n"), std::string::npos);
    EXPECT_LT(last, whole.find(json ? "\"verdict\"" : "result: ")) << json;
  }
}

// The ports moved after placement are listed under "rotations" in both reports, each with its
// round; none when nothing moved.
TEST(FlowReport, ListsTheRotatedPorts) {
  FLOW_REPORT report;
  report.rounds = 1;
  EXPECT_NE(flow_format_report(report, {}).find("rotations: 0\n"), std::string::npos);
  EXPECT_NE(flow_format_json_report(report, {}).find("\"rotations\": [],"), std::string::npos);
  report.rounds = 2;
  report.rotations.push_back({"d|ch0|cgb", "IPORT_6801/0", "IPORT_9605/0", {"enum 5023 = 4", "enum 5029 = 4"}, 1});
  report.rotations.push_back({"d|ch1|cdrmux", "IPORT_6726/0", "IPORT_6727/0", {}, 2});
  EXPECT_NE(flow_format_report(report, {}).find("rotations: 2\n"
                                                "  round 1  d|ch0|cgb  IPORT_6801/0 -> IPORT_9605/0  enum 5023 = 4, enum 5029 = 4\n"
                                                "  round 2  d|ch1|cdrmux  IPORT_6726/0 -> IPORT_6727/0\n"),
            std::string::npos);
  const std::string json = flow_format_json_report(report, {});
  EXPECT_NE(json.find("\"rotations\": [\n    {\"instance\": \"d|ch0|cgb\", \"logical_port\": \"IPORT_6801/0\", \"physical_port\": "
                      "\"IPORT_9605/0\", \"parameters\": [\"enum 5023 = 4\", \"enum 5029 = 4\"], \"round\": 1},\n    {\"instance\": "
                      "\"d|ch1|cdrmux\", \"logical_port\": \"IPORT_6726/0\", \"physical_port\": \"IPORT_6727/0\", \"parameters\": [], \"round\": 2}"),
            std::string::npos)
      << json;
}

// The post-placement pass's writes: a count and a row per entry in the text report, an array each
// in the JSON report (empty ones too).
TEST(FlowReport, ListsThePostPlacementWrites) {
  FLOW_REPORT report;
  report.rounds = 1;
  const std::string none = flow_format_report(report, {});
  EXPECT_NE(none.find("fxmm bits moved: 0\nvoltages: 0\ndeskew settings: 0\nmerges: 0\n"), std::string::npos) << none;
  EXPECT_NE(flow_format_json_report(report, {}).find("\"fxmm_moves\": [],\n  \"voltages\": [],\n  \"deskew\": [],\n  \"timing_deskew\": [],\n  \"merges\": [],"),
            std::string::npos);
  // The timing step's table only when the step ran.
  EXPECT_EQ(none.find("timing deskew"), std::string::npos) << none;
  report.rounds = 2;
  report.fxmm_moves.push_back({"d|fx", "d|ch1|rx_pcs", "IPORT_3353", 5, 86, 2});
  report.voltages.push_back({9, 1, 1100});
  report.deskew.push_back({"d|ch0|tx_ser", 3});
  report.timing_deskew_ran = true;
  report.timing_deskew.push_back({"d|ch0|tx_ser", 3});
  report.merges.push_back({"S0_CH0_HSSI_PMA_TX_CGB", "d|lc0|cgb", {"d|ch0|cgb", "d|ch1|cgb"}, 1});
  const std::string text = flow_format_report(report, {});
  EXPECT_NE(text.find("fxmm bits moved: 1\n  round 2  d|fx  IPORT_3353/5 -> IPORT_3353/86  from d|ch1|rx_pcs\n"
                      "voltages: 1\n  supply 9 region 1: 1100 mV\n"
                      "deskew settings: 1\n  d|ch0|tx_ser  clk_divtx_deskew 3\n"
                      "timing deskew: 1\n  d|ch0|tx_ser  clk_divtx_deskew 3\n"
                      "merges: 1\n  round 1  S0_CH0_HSSI_PMA_TX_CGB  d|lc0|cgb <- d|ch0|cgb, d|ch1|cgb\n"),
            std::string::npos)
      << text;
  const std::string json = flow_format_json_report(report, {});
  for (const char* expected :
       {"\"fxmm_moves\": [\n    {\"instance\": \"d|fx\", \"source\": \"d|ch1|rx_pcs\", \"port\": \"IPORT_3353\", \"from_bit\": 5, \"to_bit\": 86, \"round\": 2}\n  ]",
        "\"voltages\": [\n    {\"supply\": 9, \"region\": 1, \"millivolts\": 1100}\n  ]",
        "\"deskew\": [\n    {\"instance\": \"d|ch0|tx_ser\", \"setting\": 3}\n  ]",
        "\"timing_deskew\": [\n    {\"instance\": \"d|ch0|tx_ser\", \"setting\": 3}\n  ]",
        "\"merges\": [\n    {\"location\": \"S0_CH0_HSSI_PMA_TX_CGB\", \"kept\": \"d|lc0|cgb\", \"merged\": [\"d|ch0|cgb\", \"d|ch1|cgb\"], \"round\": 1}\n  ]"}) {
    EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
  }
}

}  // namespace
