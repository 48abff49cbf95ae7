/*
 * Reads, converts and prints quantities kept as whole femtoseconds, hertz or bits per second. Text
 * passes from the constructors through assign() to parse_number(), which scales the digits by the
 * unit's entry in k_units without floating point; to_string_without_unit() divides by powers of
 * ten from the same table on the way out. Input that cannot be read leaves zero with UNIT_NONE,
 * the mark that is_valid() tests.
 */
#include "host/base/big_time.h"

#include <cctype>
#include <cstdlib>
#include <limits>

#include "host/base/gen.h"

namespace {

struct UNIT_INFO {
  const char* text;
  int decimals;  // log10 of the base units per unit
  BIG_TIME::DIMENSION dimension;
};

// Indexed directly by TIME_UNIT, so the rows must keep the order of the enumeration; the first row
// stands for UNIT_NONE.
constexpr UNIT_INFO k_units[BIG_TIME::TIME_UNIT_MAX] = {
    {"", 0, BIG_TIME::DIM_NONE},         {"fs", 0, BIG_TIME::DIM_TIME},
    {"ps", 3, BIG_TIME::DIM_TIME},       {"ns", 6, BIG_TIME::DIM_TIME},
    {"us", 9, BIG_TIME::DIM_TIME},       {"ms", 12, BIG_TIME::DIM_TIME},
    {"s", 15, BIG_TIME::DIM_TIME},       {"Hz", 0, BIG_TIME::DIM_FREQUENCY},
    {"kHz", 3, BIG_TIME::DIM_FREQUENCY}, {"MHz", 6, BIG_TIME::DIM_FREQUENCY},
    {"GHz", 9, BIG_TIME::DIM_FREQUENCY}, {"bps", 0, BIG_TIME::DIM_DATA_RATE},
    {"Kbps", 3, BIG_TIME::DIM_DATA_RATE}, {"Mbps", 6, BIG_TIME::DIM_DATA_RATE},
    {"Gbps", 9, BIG_TIME::DIM_DATA_RATE},
};

bool valid_unit(BIG_TIME::TIME_UNIT unit) { return unit > BIG_TIME::UNIT_NONE && unit < BIG_TIME::TIME_UNIT_MAX; }

// The largest power asked for here is 15, the decimals of "s"; a long long holds powers up to
// 10^18.
long long pow10(int n) {
  long long p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// Reads "[-+]digits[.digits][e[-+]digits]" exactly into base units (10^decimals per unit),
// rounding half away from zero below one base unit. False on malformed text or overflow.
bool parse_number(const std::string& text, int decimals, long long* out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string digits;
  int scale = 0;  // value = digits * 10^(scale)
  bool any = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) digits += text[i++], any = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) digits += text[i++], --scale, any = true;
  }
  if (!any) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) exp_negative = text[i++] == '-';
    if (i >= text.size()) return false;
    int exp = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      exp = exp * 10 + (text[i++] - '0');
      // The cap keeps `exp` from overflowing on a long run of digits.
      if (exp > 100) return false;
    }
    scale += exp_negative ? -exp : exp;
  }
  if (i != text.size()) return false;
  // From here the scale counts base units. "6.5536" in Gbps has digits 65536 and scale -4; adding
  // 9 gives 5, so the result is 65536 * 10^5 = 6553600000 bps.
  scale += decimals;
  // Drop the digits below one base unit, remembering the first for rounding.
  int round_digit = 0;
  while (scale < 0 && !digits.empty()) {
    round_digit = digits.back() - '0';
    digits.pop_back();
    ++scale;
  }
  if (scale < 0) digits.clear();
  long long value = 0;
  constexpr long long k_max = std::numeric_limits<long long>::max();
  for (char c : digits) {
    // Tested before multiplying: `value` may be at most (k_max - digit) / 10 for value * 10 +
    // digit to fit. The sign is applied last, and negating a magnitude up to k_max cannot
    // overflow.
    if (value > (k_max - (c - '0')) / 10) return false;
    value = value * 10 + (c - '0');
  }
  for (; scale > 0; --scale) {
    if (value > k_max / 10) return false;
    value *= 10;
  }
  if (round_digit >= 5) {
    if (value == k_max) return false;
    ++value;
  }
  *out = negative ? -value : value;
  return true;
}

}  // namespace

BIG_TIME::BIG_TIME(long long count, TIME_UNIT unit) {
  if (!valid_unit(unit)) {
    // Must be set explicitly, since the member's default is PS and would make the value a valid
    // zero.
    m_unit = UNIT_NONE;
    return;
  }
  m_unit = unit;
  // For example, 3 NS is stored as 3 * 10^6 = 3000000 fs.
  m_value = count * pow10(k_units[unit].decimals);
}

BIG_TIME::BIG_TIME(const std::string& number, TIME_UNIT unit) { assign(number, unit); }

BIG_TIME::BIG_TIME(const std::string& text, bool is_data_rate) {
  std::size_t end = text.size();
  while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  // Walks back over the trailing letters: "6.5536 Gbps" splits before the G, and the space is then
  // trimmed off the number. "1e3" ends in a digit, so its unit text is empty and the default unit
  // applies.
  std::size_t split = end;
  while (split > 0 && std::isalpha(static_cast<unsigned char>(text[split - 1]))) --split;
  // An exponent letter belongs to the number ("1e3" has no unit).
  std::string unit_text = text.substr(split, end - split);
  std::size_t begin = 0;
  while (begin < split && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  std::size_t number_end = split;
  while (number_end > begin && std::isspace(static_cast<unsigned char>(text[number_end - 1]))) --number_end;
  std::string number = text.substr(begin, number_end - begin);
  TIME_UNIT unit = is_data_rate ? MBPS : PS;
  if (!unit_text.empty()) {
    unit = UNIT_NONE;
    // Starts past UNIT_NONE, whose text is empty. No two unit texts differ in case alone, so the
    // first match is the only one.
    for (int u = FS; u < TIME_UNIT_MAX; ++u) {
      if (gen_stricmp(unit_text.c_str(), k_units[u].text) == 0) {
        unit = static_cast<TIME_UNIT>(u);
        break;
      }
    }
    // "ms" is milliseconds; "Ms" or "MS" is no unit of ours either way.
    if (unit == MS && unit_text != "ms") unit = UNIT_NONE;
  }
  assign(number, unit);
}

bool BIG_TIME::assign(const std::string& number, TIME_UNIT unit) {
  long long value = 0;
  if (!valid_unit(unit) || !parse_number(number, k_units[unit].decimals, &value)) {
    // A failure overwrites both members, so no earlier quantity or unit survives it.
    m_value = 0;
    m_unit = UNIT_NONE;
    return false;
  }
  m_value = value;
  m_unit = unit;
  return true;
}

BIG_TIME BIG_TIME::from_base(long long base_value, TIME_UNIT unit) {
  BIG_TIME t;
  // The value is taken as base units and not scaled: 1500000 with NS is 1.5 ns. With an invalid
  // unit the number is kept, but is_valid() is false.
  t.m_value = base_value;
  t.m_unit = valid_unit(unit) ? unit : UNIT_NONE;
  return t;
}

bool BIG_TIME::set_unit(TIME_UNIT unit) {
  // A valid unit never has DIM_NONE, so a value without a unit is refused here and cannot become
  // valid this way.
  if (!valid_unit(unit) || dimension_of(unit) != dimension_of(m_unit)) return false;
  m_unit = unit;
  return true;
}

int BIG_TIME::max_precision(TIME_UNIT unit) { return valid_unit(unit) ? k_units[unit].decimals : 0; }

BIG_TIME::DIMENSION BIG_TIME::dimension_of(TIME_UNIT unit) {
  return valid_unit(unit) ? k_units[unit].dimension : DIM_NONE;
}

const char* BIG_TIME::unit_text(TIME_UNIT unit) { return valid_unit(unit) ? k_units[unit].text : ""; }

std::string BIG_TIME::to_string_without_unit(TIME_UNIT unit, int precision) const {
  if (unit == UNIT_NONE) unit = m_unit;
  int decimals = max_precision(unit);
  if (precision < 0 || precision > decimals) precision = decimals;
  // Negating in unsigned arithmetic also works for the lowest long long, whose magnitude has no
  // signed counterpart.
  unsigned long long magnitude = m_value < 0 ? 0ULL - static_cast<unsigned long long>(m_value)
                                             : static_cast<unsigned long long>(m_value);
  // Round to `precision` decimals, half away from zero.
  unsigned long long step = static_cast<unsigned long long>(pow10(decimals - precision));
  // With 1235000 fs shown in NS at precision 2, step is 10^4: the quotient is 123 and the
  // remainder 5000 is exactly half, so it becomes 124 and prints as "1.24".
  unsigned long long rounded = magnitude / step + (step > 1 && magnitude % step * 2 >= step ? 1 : 0);
  unsigned long long per_unit = static_cast<unsigned long long>(pow10(precision));
  std::string s = std::to_string(rounded / per_unit);
  if (precision > 0) {
    std::string frac = std::to_string(rounded % per_unit);
    // Restores the leading zeros that to_string() drops: 1050000 fs in NS leaves the remainder
    // 50000, padded to "050000" and trimmed to "05", for "1.05".
    frac.insert(0, static_cast<std::size_t>(precision) - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) s += "." + frac;
  }
  // A negative value that rounds to zero prints as "0", not "-0".
  if (m_value < 0 && rounded != 0) s.insert(0, "-");
  return s;
}

std::string BIG_TIME::to_string(int precision) const {
  return to_string_without_unit(m_unit, precision) + " " + unit_text(m_unit);
}
