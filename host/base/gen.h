// General utilities of the host: formatting, string comparison, scoped profiling.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <map>
#include <string>

#define HOST_PRINTF_FORMAT(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

std::string stl_sprintf(const char* format, ...) HOST_PRINTF_FORMAT(1, 2);
std::string stl_vsprintf(const char* format, va_list args) HOST_PRINTF_FORMAT(1, 0);

std::string gen_itoa(long long value);
int gen_strcmp(const char* a, const char* b);   // null sorts before any text
// The length of the well-formed UTF-8 sequence at `p` (of at most `n` bytes), 0 when there is none.
std::size_t gen_utf8_sequence_length(const char* p, std::size_t n);
// The text as one printable line: control characters (line ends included) and bytes that are not
// UTF-8 as "\xHH", Tcl's NUL (C0 80) as "\x00".
std::string gen_printable(const std::string& text);
int gen_stricmp(const char* a, const char* b);  // ASCII case-insensitive

// Whether the running program is the host application (the fitter flow), as opposed to a Tcl
// shell or a test program that loaded a plug-in. Set by the flow before it loads plug-ins.
bool gen_is_host_application();
void gen_set_host_application(bool is_host);

// Scoped profiler: counts how often each label ran and the time spent under it.
class GEN_PROFILER {
 public:
  explicit GEN_PROFILER(const char* label);
  ~GEN_PROFILER();
  GEN_PROFILER(const GEN_PROFILER&) = delete;
  GEN_PROFILER& operator=(const GEN_PROFILER&) = delete;

  struct ENTRY {
    long calls = 0;
    double seconds = 0.0;
  };
  static const std::map<std::string, ENTRY>& entries();
  static void reset();

 private:
  std::string m_label;
  long long m_start_ns;
};
