#pragma once
// What the design reader's sources share: the record of design changes that the evaluating process
// hands back, the outcome of a script, and the steps each source provides (design_file.cpp reads
// and checks a script, design_file_shapes.cpp holds the design language's procs,
// design_file_process.cpp runs a script in a bounded child process and reads the file).
#include <tcl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "host/netlist/design_file.h"

namespace design_file_detail {

// The design commands that change the design are recorded as they succeed: the record is what the
// evaluating process hands back, and what is applied to the caller's design. The numbers are
// 32-bit words. The many changes of the netlist are compact records: a tag of k_compact_record
// and the record's kind, its numbers, then for an atom or a parameter a length and the text. An
// atom is named by its place in the order of declaration, so its path crosses once. The other
// changes are a record of words: the number of words, the line of the file the command stands at
// (0 when the command does not keep it), then each word as a length and its bytes.
constexpr uint32_t k_compact_record = 0x80000000u;
enum RECORD_KIND : uint32_t {
  RECORD_ATOM = 1,     // type, then the path
  RECORD_CONNECT,      // source atom, port, bit, destination atom, port, bit, 1 when inverted + 2 x global
  RECORD_TIE,          // atom, port, bit, CDB_ITERM_TIE_ENUM
  RECORD_UNCONNECTED,  // atom, port, bit
  RECORD_PARAM,        // atom, kind (PARAM_KIND), parameter, then the value's text
  RECORD_KIND_END
};
// How many numbers a compact record of each kind holds, and whether a text follows.
constexpr uint32_t k_record_numbers[RECORD_KIND_END] = {0, 1, 7, 4, 3, 3};
constexpr bool k_record_text[RECORD_KIND_END] = {false, true, false, false, false, true};

class RECORDER {
 public:
  explicit RECORDER(int fd = -1) : m_fd(fd) {}
  void add(int line, int objc, Tcl_Obj* const objv[]) {
    put(static_cast<uint32_t>(objc));
    put(static_cast<uint32_t>(line));
    for (int i = 0; i < objc; ++i) {
      int length = 0;
      const char* bytes = Tcl_GetStringFromObj(objv[i], &length);
      put(static_cast<uint32_t>(length));
      m_buffer.append(bytes, static_cast<std::size_t>(length));
    }
    flush_when_full();
  }
  // A compact record: its numbers, then its text where the kind has one.
  void add(RECORD_KIND kind, std::initializer_list<uint32_t> numbers, std::string_view text = {}) {
    put(k_compact_record | kind);
    for (uint32_t v : numbers) put(v);
    if (k_record_text[kind]) {
      put(static_cast<uint32_t>(text.size()));
      m_buffer.append(text);
    }
    flush_when_full();
  }
  // The end mark: a record of no words, then the outcome.
  void finish(bool ok, int line, const std::string& message) {
    put(0);
    put(ok ? 1 : 0);
    put(static_cast<uint32_t>(line));
    put(static_cast<uint32_t>(message.size()));
    m_buffer += message;
    if (m_fd >= 0) flush();
  }
  const std::string& bytes() const { return m_buffer; }
  int fd() const { return m_fd; }
  void flush() {
    for (std::size_t done = 0; done < m_buffer.size();) {
      const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(4);  // the reading process is gone
      done += static_cast<std::size_t>(n);
    }
    m_buffer.clear();
  }

 private:
  void put(uint32_t v) { m_buffer.append(reinterpret_cast<const char*>(&v), sizeof(v)); }
  void flush_when_full() {
    if (m_fd >= 0 && m_buffer.size() >= (1u << 16)) flush();
  }
  int m_fd;
  std::string m_buffer;
};

struct OUTCOME {
  bool ok = false;
  int line = 0;
  std::string message;  // "what was expected", without FILE:LINE
};

// Procs of the design language and the line bookkeeping. Errors raised in these procs are
// reported at the line of the file that called them.
extern const char* const k_prelude;

// Runs the design script `raw` in a safe interpreter; each design change that succeeds goes to
// `recorder`. The interpreter is left to the process when `keep_interp` (a process that ends
// right after needs no tear-down of what the script built).
OUTCOME evaluate(const std::string& raw, const DESIGN_FILE_LIMITS& limits, RECORDER* recorder, bool keep_interp);

// Evaluates in a child process bounded in CPU time, memory and wall-clock time; `records` gets
// what it hands back. False with `outcome` set when the child did not end on its own.
bool evaluate_in_child(const std::string& raw, const DESIGN_FILE_LIMITS& limits, std::string* records, OUTCOME* outcome);

// Applies the records an evaluation handed back to `design`, checking each change as the script's
// command did; a script that failed is not applied, its outcome is the answer. False with
// `outcome` set on a failed script or on records that are incomplete or do not check.
bool apply_records(const std::string& records, DESIGN_FILE* design, OUTCOME* outcome);

// Reads the whole file once. A directory is refused; a pipe, a terminal or a device is read
// without blocking beyond the time limit; nothing larger than the memory limit is taken.
bool read_text(const std::string& path, const DESIGN_FILE_LIMITS& limits, std::string* text, std::string* error);

}  // namespace design_file_detail
