// Message service: message objects with placeholder filling, posting into a process-wide log that
// tests read (and printing as the host prints), the suppression index, the id registrar, message
// collectors, internal errors and the local debug channel.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/base/gen.h"
#include "host/base/mem.h"

enum MSG_POST_TYPE : int { MSG_POST_TYPE_ERROR = 0, MSG_POST_TYPE_INFO = 1, MSG_POST_TYPE_WARNING = 2 };

class MSG_REPORT;  // the host's report section a message may belong to; always null here

class MSG_BASE {
 public:
  virtual ~MSG_BASE() = default;
  MEM_TRACKED_CLASS_OPERATORS

  // Fills the message from a raw text "TEXT/ID": "%N!s!" takes the N-th argument as a text
  // (const char*), "%N!d!" as an int; the variadic arguments come in ascending order of N, and a
  // placeholder may stand more than once and in any order. The id is split off at the last '/'.
  void fill_args(const char* raw_text, ...);
  void vfill_args(const char* raw_text, va_list args);

  void set_id(uint32_t id) { m_id = id; }
  void set_severity_level(int level) { m_level = level; }

  uint32_t id() const { return m_id; }
  int severity_level() const { return m_level; }
  const std::string& text() const { return m_text; }
  const std::string& id_name() const { return m_id_name; }
  // The positions in text() of the line breaks that the raw text itself holds (an argument's
  // line breaks are not among them).
  const std::vector<std::size_t>& line_breaks() const { return m_line_breaks; }

 private:
  std::string m_text;
  std::vector<std::size_t> m_line_breaks;
  std::string m_id_name;
  uint32_t m_id = 0;
  int m_level = 0;  // 0: the host's default
};

class MSG_POST : public MSG_BASE {
 public:
  // The report a message belongs to is named by its maker; this host posts every message into
  // the one message log, so it keeps only the type.
  MSG_POST(MSG_POST_TYPE type, MSG_REPORT* /*report*/) : m_type(type) {}
  ~MSG_POST() override;
  MSG_POST(const MSG_POST&) = delete;
  MSG_POST& operator=(const MSG_POST&) = delete;

  // Records the message (with its sub-messages) in the log and prints it. Inert messages show
  // nothing. A message or sub-message whose id is not registered is an internal error (domain
  // "MSG"), and nothing is posted.
  void post();

  // Sub-messages are owned by the message and posted under it.
  void add_msg(MSG_POST* sub);
  void add_msg(const std::list<MSG_POST*>& subs);

  MSG_POST_TYPE type() const { return m_type; }
  virtual bool is_null() const { return false; }
  const std::vector<MSG_POST*>& sub_messages() const { return m_subs; }

  // The atoms the message is about, by hierarchy path: its location context, which the report
  // lists with the message.
  void add_atom(std::string hpath) { m_atoms.push_back(std::move(hpath)); }
  const std::vector<std::string>& atoms() const { return m_atoms; }

 private:
  MSG_POST_TYPE m_type;
  std::vector<MSG_POST*> m_subs;
  std::vector<std::string> m_atoms;
};

class MSG_E : public MSG_POST {
 public:
  explicit MSG_E(MSG_REPORT* report) : MSG_POST(MSG_POST_TYPE_ERROR, report) {}
};
class MSG_W : public MSG_POST {
 public:
  explicit MSG_W(MSG_REPORT* report) : MSG_POST(MSG_POST_TYPE_WARNING, report) {}
};
class MSG_I : public MSG_POST {
 public:
  explicit MSG_I(MSG_REPORT* report) : MSG_POST(MSG_POST_TYPE_INFO, report) {}
};
// Inert messages: no text, no id; posting shows nothing.
class MSG_W_NULL : public MSG_W {
 public:
  MSG_W_NULL() : MSG_W(nullptr) {}
  bool is_null() const override { return true; }
};
class MSG_I_NULL : public MSG_I {
 public:
  MSG_I_NULL() : MSG_I(nullptr) {}
  bool is_null() const override { return true; }
};

// One posted message as the log keeps it.
struct MSG_RECORD {
  MSG_POST_TYPE type = MSG_POST_TYPE_INFO;
  uint32_t id = 0;
  std::string id_name;
  std::string text;
  std::vector<std::size_t> line_breaks;  // the message's own line breaks in text (MSG_BASE::line_breaks)
  int level = 0;
  std::vector<MSG_RECORD> subs;
  std::vector<std::string> atoms;  // hierarchy paths of the atoms the message is about
};

const std::vector<MSG_RECORD>& msg_log();
void msg_log_clear();
// Posted messages are printed to the stream (stdout by default); null stops printing.
void msg_set_output(FILE* stream);
// "Error (178003): text", "Warning (...)", "Critical Warning (...)" (a warning of severity level 1),
// "Info (...)"; sub-messages follow indented. The message's own line breaks start a new line at the
// message's indentation; every other control character of the text (an argument's line break
// included) prints escaped, so that no argument can add or forge a line.
std::string msg_format_record(const MSG_RECORD& record, int depth = 0);

class MSG_INDEX {
 public:
  static MSG_INDEX* get_default_index();
  bool is_suppressed(uint32_t id) const;
  void suppress(uint32_t id);
  void unsuppress(uint32_t id);
  void clear();

 private:
  std::vector<uint32_t> m_suppressed;
};

// Registers message ids with their post types for as long as the object lives.
class MSG_ID_REGISTRAR {
 public:
  MSG_ID_REGISTRAR(const uint32_t* ids, const MSG_POST_TYPE* types, uint32_t count);
  ~MSG_ID_REGISTRAR();
  MSG_ID_REGISTRAR(const MSG_ID_REGISTRAR&) = delete;
  MSG_ID_REGISTRAR& operator=(const MSG_ID_REGISTRAR&) = delete;

 private:
  const uint32_t* m_ids;
  uint32_t m_count;
};
// Number of ids registered now, and the type of one id (false when it is not registered).
uint32_t msg_registered_count();
bool msg_registered_type(uint32_t id, MSG_POST_TYPE* type);

class CDB_ATOM_NODE;

// Collects messages during a step. add and add_msg both take ownership and keep the order;
// post() posts and deletes them all; transfer_to moves them, in order, under another message or
// into a list. What is still held when the collector ends is posted then, so nothing is lost.
class CUT_MSGR {
 public:
  explicit CUT_MSGR(int mode = 0) : m_mode(mode) {}
  ~CUT_MSGR();
  CUT_MSGR(const CUT_MSGR&) = delete;
  CUT_MSGR& operator=(const CUT_MSGR&) = delete;

  void add(MSG_POST* msg);
  // Adds the message with the atoms it is about (null ones are left out) as its location context.
  void add(MSG_POST* msg, const CDB_ATOM_NODE* first, const CDB_ATOM_NODE* second = nullptr);
  void add_msg(MSG_POST* msg);
  void post();
  void transfer_to(MSG_POST* parent);
  void transfer_to(std::list<MSG_POST*>& out);
  void clear();  // deletes without posting
  std::size_t size() const { return m_msgs.size(); }
  bool empty() const { return m_msgs.empty(); }
  int mode() const { return m_mode; }

 private:
  int m_mode;
  std::list<MSG_POST*> m_msgs;
};

// The exception by which the stand-in reports an internal error; the flow catches it at the top.
class HOST_INTERNAL_ERROR : public std::runtime_error {
 public:
  HOST_INTERNAL_ERROR(std::string text, std::string domain, std::string source, int line);
  const std::string& text() const { return m_text; }
  const std::string& domain() const { return m_domain; }
  const std::string& source() const { return m_source; }
  int line() const { return m_line; }

 private:
  std::string m_text;
  std::string m_domain;
  std::string m_source;
  int m_line;
};

class MSG_INTERNAL_ERROR {
 public:
  [[noreturn]] static void report(const std::string& text, const char* domain, const char* source, int line);
};

// The local debug channel. Each call writes one line (a line end is added when the text lacks
// one) to stderr, for domains switched on at a level at least the line's; tests may capture the
// lines instead. Returns the number of characters written.
int msg_local_vdebug(const char* domain, int level, const char* format, va_list args) HOST_PRINTF_FORMAT(3, 0);
void msg_debug_enable(const char* domain, int max_level);
void msg_debug_disable_all();
void msg_debug_capture(bool on);  // captured lines are kept, not printed
// Where the debug lines go (null: stderr); the caller keeps the file open while lines may come.
void msg_debug_set_output(std::FILE* file);
const std::string& msg_debug_captured();
void msg_debug_clear_captured();
