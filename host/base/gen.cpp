#include "host/base/gen.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

std::string stl_vsprintf(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  std::vector<char> buf(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, args);
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string stl_sprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = stl_vsprintf(format, args);
  va_end(args);
  return s;
}

std::string gen_itoa(long long value) { return std::to_string(value); }

int gen_strcmp(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return (a == nullptr ? 0 : 1) - (b == nullptr ? 0 : 1);
  return std::strcmp(a, b);
}

int gen_stricmp(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return (a == nullptr ? 0 : 1) - (b == nullptr ? 0 : 1);
  return strcasecmp(a, b);
}

namespace {
bool s_is_host_application = false;
}  // namespace

bool gen_is_host_application() { return s_is_host_application; }
void gen_set_host_application(bool is_host) { s_is_host_application = is_host; }

namespace {
std::map<std::string, GEN_PROFILER::ENTRY>& profile() {
  static auto* m = new std::map<std::string, GEN_PROFILER::ENTRY>;
  return *m;
}
long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

GEN_PROFILER::GEN_PROFILER(const char* label) : m_label(label), m_start_ns(now_ns()) {}

GEN_PROFILER::~GEN_PROFILER() {
  ENTRY& e = profile()[m_label];
  ++e.calls;
  e.seconds += static_cast<double>(now_ns() - m_start_ns) * 1e-9;
}

const std::map<std::string, GEN_PROFILER::ENTRY>& GEN_PROFILER::entries() { return profile(); }

void GEN_PROFILER::reset() { profile().clear(); }

std::size_t gen_utf8_sequence_length(const char* p, std::size_t n) {
  if (n == 0) return 0;
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  if (b[0] < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the second byte's range
  if (b[0] >= 0xc2 && b[0] <= 0xdf) {
    length = 2;
  } else if (b[0] >= 0xe0 && b[0] <= 0xef) {
    length = 3;
    if (b[0] == 0xe0) low = 0xa0;
    if (b[0] == 0xed) high = 0x9f;  // no surrogates
  } else if (b[0] >= 0xf0 && b[0] <= 0xf4) {
    length = 4;
    if (b[0] == 0xf0) low = 0x90;
    if (b[0] == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (n < length || b[1] < low || b[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (b[i] < 0x80 || b[i] > 0xbf) return 0;
  return length;
}

namespace {

// The code point of a well-formed UTF-8 sequence of n bytes.
unsigned code_point(const unsigned char* b, std::size_t n) {
  if (n == 1) return b[0];
  unsigned cp = b[0] & (0x7f >> n);
  for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (b[i] & 0x3f);
  return cp;
}

// Characters that steer a terminal or reorder the text around them: the C1 controls, the line and
// paragraph separators and the bidirectional marks, embeddings, overrides and isolates.
bool is_steering(unsigned cp) {
  return (cp >= 0x80 && cp <= 0x9f) || cp == 0x61c || cp == 0x200e || cp == 0x200f || (cp >= 0x2028 && cp <= 0x202e) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

// Control characters and bytes that are not UTF-8 as "\xHH", C1 controls, separators and
// bidirectional controls as "\uHHHH", so that a message is one line of text in its own order
// whatever the file held; the interpreter's NUL (C0 80) as "\x00".
std::string gen_printable(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = gen_utf8_sequence_length(text.data() + i, text.size() - i);
    char hex[12];
    if (c == 0xc0 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
      out += "\\x00";
      i += 2;
    } else if (n == 0 || c < 0x20 || c == 0x7f) {
      std::snprintf(hex, sizeof(hex), "\\x%02x", c);
      out += hex;
      ++i;
    } else if (n > 1 && is_steering(code_point(reinterpret_cast<const unsigned char*>(text.data() + i), n))) {
      std::snprintf(hex, sizeof(hex), "\\u%04x", code_point(reinterpret_cast<const unsigned char*>(text.data() + i), n));
      out += hex;
      i += n;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}
