#pragma once
// Time, frequency and data-rate values.
//
// A value is an exact integer in the base unit of its dimension (femtoseconds, hertz, bits per
// second) together with the unit it is shown in. Changing the unit never changes the quantity;
// conversions between units of one dimension are exact whenever the value is a whole number of
// base units.

#include <cstdint>
#include <string>

class BIG_TIME {
 public:
  enum TIME_UNIT : int {
    UNIT_NONE = 0,
    FS = 1,
    PS = 2,
    NS = 3,
    US = 4,
    MS = 5,
    S = 6,
    HZ = 7,
    KHZ = 8,
    MHZ = 9,
    GHZ = 10,
    BPS = 11,
    KBPS = 12,
    MBPS = 13,
    GBPS = 14,
    TIME_UNIT_MAX = 15,
  };
  enum DIMENSION : int { DIM_NONE, DIM_TIME, DIM_FREQUENCY, DIM_DATA_RATE };

  // Zero picoseconds.
  BIG_TIME() = default;
  // `count` whole units of `unit`.
  BIG_TIME(long long count, TIME_UNIT unit);
  // A number text ("14100", "6.5536", "-2.5e3") in `unit`; invalid (zero, no unit) when the text
  // is not a number or has more decimals than the unit resolves.
  BIG_TIME(const std::string& number, TIME_UNIT unit);
  // A number with a unit text ("6.5536 Gbps", "14100 Mhz", "800ps"; units in any case). A bare
  // number is a data rate in Mbps when `is_data_rate`, else a time in picoseconds. Invalid when
  // the text cannot be read.
  explicit BIG_TIME(const std::string& text, bool is_data_rate = false);

  static BIG_TIME from_base(long long base_value, TIME_UNIT unit);

  bool is_valid() const { return m_unit != UNIT_NONE; }
  TIME_UNIT get_unit() const { return m_unit; }
  DIMENSION get_dimension() const { return dimension_of(m_unit); }
  // The raw integer: femtoseconds, hertz or bits per second.
  long long get_time_value() const { return m_value; }

  // Shows the same quantity in another unit of its dimension; false (unchanged) for a unit of
  // another dimension.
  bool set_unit(TIME_UNIT unit);

  // The value as a number in `unit` (its own when UNIT_NONE) with at most `precision` decimals
  // (-1: the unit's maximum precision, which is exact), trailing zeros dropped; no unit text.
  std::string to_string_without_unit(TIME_UNIT unit = UNIT_NONE, int precision = -1) const;
  // The same followed by a space and the unit text ("5000 MHz").
  std::string to_string(int precision = -1) const;

  // Decimals needed to show a whole number of base units in `unit`.
  static int max_precision(TIME_UNIT unit);
  static DIMENSION dimension_of(TIME_UNIT unit);
  static const char* unit_text(TIME_UNIT unit);

  // Values compare by quantity (hertz and bits per second compare as numbers).
  friend bool operator==(const BIG_TIME& a, const BIG_TIME& b) { return a.m_value == b.m_value; }
  friend bool operator!=(const BIG_TIME& a, const BIG_TIME& b) { return a.m_value != b.m_value; }
  friend bool operator<(const BIG_TIME& a, const BIG_TIME& b) { return a.m_value < b.m_value; }
  friend bool operator>(const BIG_TIME& a, const BIG_TIME& b) { return a.m_value > b.m_value; }
  friend bool operator<=(const BIG_TIME& a, const BIG_TIME& b) { return a.m_value <= b.m_value; }
  friend bool operator>=(const BIG_TIME& a, const BIG_TIME& b) { return a.m_value >= b.m_value; }

 private:
  bool assign(const std::string& number, TIME_UNIT unit);

  long long m_value = 0;
  TIME_UNIT m_unit = PS;
};
