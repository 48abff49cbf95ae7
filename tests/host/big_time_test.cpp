/*
 * Checks that BIG_TIME reads text into a whole number of base units (hertz, bits per second or
 * femtoseconds) and that showing it in another unit leaves that number alone.
 */
#include <gtest/gtest.h>

#include "host/base/big_time.h"

namespace {

TEST(BigTimeTest, TextsReadIntoExactBaseUnits) {
  struct CASE {
    const char* text;
    // Passed to the constructor with the text; with it set, the bare "3200" is read as Mbps,
    // giving 3200 × 10^6.
    bool data_rate;
    bool valid;
    // Times count femtoseconds, so 800 ps is 800 × 1000 = 800000; a rejected text must leave 0
    // here.
    long long base;
    BIG_TIME::TIME_UNIT unit;
  };
  const CASE cases[] = {
      {"6.5536 Gbps", true, true, 6553600000LL, BIG_TIME::GBPS},
      {"14100 Mhz", false, true, 14100000000LL, BIG_TIME::MHZ},
      {"800ps", false, true, 800000, BIG_TIME::PS},
      {"1.5 ns", false, true, 1500000, BIG_TIME::NS},
      {"3200", true, true, 3200000000LL, BIG_TIME::MBPS},
      {"2.5e3 kHz", false, true, 2500000, BIG_TIME::KHZ},
      {"0.0000005 Hz", false, true, 0, BIG_TIME::HZ},  // below one base unit: rounds to 0
      {"1 parsec", false, false, 0, BIG_TIME::UNIT_NONE},
      {"fast Gbps", true, false, 0, BIG_TIME::UNIT_NONE},
      {"99999999999 Gbps", true, false, 0, BIG_TIME::UNIT_NONE},  // does not fit
  };
  for (const CASE& c : cases) {
    BIG_TIME t(c.text, c.data_rate);
    EXPECT_EQ(t.is_valid(), c.valid) << c.text;
    EXPECT_EQ(t.get_time_value(), c.base) << c.text;
    EXPECT_EQ(t.get_unit(), c.unit) << c.text;
  }
}

TEST(BigTimeTest, ShownInAnyUnitOfItsDimensionWithoutChangingTheQuantity) {
  BIG_TIME t("5060", BIG_TIME::MHZ);
  EXPECT_EQ(t.to_string(), "5060 MHz");
  EXPECT_EQ(t.to_string_without_unit(BIG_TIME::GHZ), "5.06");
  // The second argument limits the decimals: 5.06 rounds to 5.1.
  EXPECT_EQ(t.to_string_without_unit(BIG_TIME::GHZ, 1), "5.1");
  EXPECT_EQ(t.to_string_without_unit(BIG_TIME::KHZ), "5060000");
  EXPECT_TRUE(t.set_unit(BIG_TIME::GHZ));
  EXPECT_EQ(t.get_time_value(), 5060000000LL);
  // A frequency cannot become a time, and the refused call must keep the GHZ set before.
  EXPECT_FALSE(t.set_unit(BIG_TIME::NS));
  EXPECT_EQ(t.get_unit(), BIG_TIME::GHZ);
  EXPECT_EQ(BIG_TIME(-125, BIG_TIME::PS).to_string_without_unit(BIG_TIME::NS), "-0.125");
  EXPECT_TRUE(BIG_TIME("14100 MHz", false) > BIG_TIME("14.0 GHz", false));
  EXPECT_TRUE(BIG_TIME("4.9152 Gbps", true) == BIG_TIME("4915.2", BIG_TIME::MBPS));
}

}  // namespace
