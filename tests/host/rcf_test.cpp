// The stand-in router's constraint parser: what it accepts, what it refuses, and that a quoted
// name comes back exactly.
#include <gtest/gtest.h>

#include <string>

#include "host/periph/rcf.h"

TEST(RcfParser, ReadsSignalsAndDestinations) {
  RCF_INTERFACE_WRAPPER rcf;
  const std::string text =
      "section global_data {\n\tdevice = TV-S1;\n}\n\n"
      "signal_name = top|a:7765/0 {\n\tzero_or_more, *;\n\tCH0_IQTXRXCLK_A_RE[2];\n\tzero_or_more, *;\n\tdest = ( top|b , IPORT_3169 );\n\n"
      "\tbranch_anywhere;\n\tzero_or_more, *;\n\tCH0_IQTXRXCLK_A_RE[2];\n\tdest = ( \"top|c;}\\n\\\"\" , IPORT_5432 );\n}\n";
  // The global_data section adds no signal, and the zero_or_more wildcards leave no entry in a
  // path, so one named element remains. Each dest closes a route, which is why branch_anywhere
  // marks the second destination only. Inside quotes, the semicolon and brace are plain
  // characters, and the escapes become a newline and a quote.
  ASSERT_TRUE(rcf.parse_rcf_string(text)) << rcf.last_error();
  ASSERT_EQ(rcf.get_signals().size(), 1u);
  const RCF_SIGNAL& s = rcf.get_signals()[0];
  EXPECT_EQ(s.name, "top|a:7765/0");
  ASSERT_EQ(s.destinations.size(), 2u);
  EXPECT_EQ(s.destinations[0].path, (std::vector<std::string>{"CH0_IQTXRXCLK_A_RE[2]"}));
  EXPECT_FALSE(s.destinations[0].branch_anywhere);
  EXPECT_EQ(s.destinations[1].atom, "top|c;}\n\"");
  EXPECT_EQ(s.destinations[1].port, "IPORT_5432");
  EXPECT_TRUE(s.destinations[1].branch_anywhere);
}

TEST(RcfParser, RefusesMalformedTextAndKeepsNothingOfIt) {
  const char* bad[] = {
      "signal_name = a { dest = ( b , c ); ",               // block not closed
      "signal_name = a { dest = ( b c ); }",                // missing comma
      "signal_name = a { X; }",                             // route without a destination
      "signal_name = \"a { dest = ( b , c ); }",            // unterminated quote
      "signal_name = \"a\\q\" { }",                         // bad escape
      "signal_name = a { zero_or_more, b; dest = ( b , c ); }",
      "dest = ( b , c );",                                  // statement outside a block
  };
  for (const char* text : bad) {
    RCF_INTERFACE_WRAPPER rcf;
    // A valid block precedes each bad text, so the empty signal list below proves that a failure
    // also discards what had already parsed.
    EXPECT_FALSE(rcf.parse_rcf_string(std::string("signal_name = ok { dest = ( x , y ); }\n") + text)) << text;
    EXPECT_TRUE(rcf.get_signals().empty()) << text;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // error text begins with a line reference.
    EXPECT_EQ(rcf.last_error().rfind("line ", 0), 0u) << rcf.last_error();
  }
}

TEST(RcfParser, QuotingRoundTrips) {
  for (const std::string name : {"plain|name:1/0", "", "a b", "a}b", "a\nb", "q\"\\", "x;y(z),=w"}) {
    const std::string quoted = rcf_quote_name(name);
    // A name with bars, colons and slashes needs no quotes and must come back unchanged. For the
    // other names the quoted form itself is not pinned down, only that it parses back to the same
    // text.
    if (name == "plain|name:1/0") {
      EXPECT_EQ(quoted, name);
    }
    RCF_INTERFACE_WRAPPER rcf;
    // The quoted name stands both as the signal name and as the destination atom, so both parser
    // positions are tried. An empty name has to produce visible text here, or the statement would
    // have no name at all.
    ASSERT_TRUE(rcf.parse_rcf_string("signal_name = " + quoted + " { dest = ( " + quoted + " , p ); }")) << quoted << rcf.last_error();
    ASSERT_EQ(rcf.get_signals().size(), 1u);
    EXPECT_EQ(rcf.get_signals()[0].name, name);
    EXPECT_EQ(rcf.get_signals()[0].destinations.at(0).atom, name);
  }
}
