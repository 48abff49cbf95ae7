/*
 * Turns raw message texts and their arguments into finished messages, and keeps a record of each
 * posted message in one process-wide log. vfill_args builds the text and notes where the raw text
 * itself breaks lines; post() then checks the ids against the registry, copies the message tree
 * into a record and prints it through msg_format_record, which relies on those noted breaks. Ids
 * must therefore be registered before a message carrying them is posted. CUT_MSGR holds messages
 * until they are posted or handed to another owner. Internal errors leave as exceptions, and debug
 * lines go through a separate state with its own output.
 */
#include "host/msg/msg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "host/base/gen.h"
#include "host/netlist/cdb.h"

// ---------------------------------------------------------------------------------------------
// Placeholder filling

namespace {

struct PLACEHOLDER {
  std::size_t pos;  // index of '%'
  std::size_t len;  // length of "%N!x!"
  int number;
  char kind;  // 's' or 'd'
};

// Scans "%N!s!" / "%N!d!" placeholders; anything else is literal text.
std::vector<PLACEHOLDER> scan_placeholders(const std::string& text) {
  std::vector<PLACEHOLDER> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    std::size_t j = i + 1;
    int number = 0;
    // Accumulation stops once the number reaches 1000, so it cannot overflow. "%12345!s!" is read
    // up to 1234, the next character is '5' instead of '!', and the whole stays literal text.
    while (j < text.size() && text[j] >= '0' && text[j] <= '9' && number < 1000) {
      number = number * 10 + (text[j] - '0');
      ++j;
    }
    // Without digits, or with number 0, the '%' is literal: arguments count from 1.
    if (j == i + 1 || number == 0) continue;
    if (j + 2 < text.size() && text[j] == '!' && (text[j + 1] == 's' || text[j + 1] == 'd') &&
        text[j + 2] == '!') {
      // For "%12!s!" at i, j is i + 3 and the length 6. Moving i to the closing '!' lets the loop
      // resume just after the placeholder.
      out.push_back({i, j + 3 - i, number, text[j + 1]});
      i = j + 2;
    }
  }
  return out;
}

}  // namespace

void MSG_BASE::fill_args(const char* raw_text, ...) {
  va_list args;
  va_start(args, raw_text);
  vfill_args(raw_text, args);
  va_end(args);
}

void MSG_BASE::vfill_args(const char* raw_text, va_list args) {
  std::string raw = raw_text != nullptr ? raw_text : "";
  // Only the last '/' separates the id name, so "A/B/ID" gives the body "A/B" and the id name
  // "ID". Without a slash the whole raw text is the body and the id name is empty.
  std::size_t slash = raw.rfind('/');
  std::string body = slash == std::string::npos ? raw : raw.substr(0, slash);
  m_id_name = slash == std::string::npos ? std::string() : raw.substr(slash + 1);

  std::vector<PLACEHOLDER> holders = scan_placeholders(body);
  int max_number = 0;
  for (const auto& h : holders) max_number = std::max(max_number, h.number);
  // Indexed by placeholder number, with slot 0 unused; a kind of 0 marks a number that the text
  // never mentions. If one number appears with both kinds, the later placeholder decides how its
  // single argument is read.
  std::vector<char> kinds(static_cast<std::size_t>(max_number) + 1, 0);
  for (const auto& h : holders) kinds[static_cast<std::size_t>(h.number)] = h.kind;

  // Arguments come in ascending placeholder order; stop at a gap, whose type is unknown.
  std::vector<std::string> values(kinds.size());
  for (int n = 1; n <= max_number; ++n) {
    char kind = kinds[static_cast<std::size_t>(n)];
    // With "%1!s! %3!d!" the loop ends at 2, and placeholder 3 is filled with an empty text.
    if (kind == 0) break;
    if (kind == 's') {
      // Each va_arg type must match what the caller passed: a const char* for 's', a plain int for
      // 'd'.
      const char* s = va_arg(args, const char*);
      values[static_cast<std::size_t>(n)] = s != nullptr ? s : "";
    } else {
      values[static_cast<std::size_t>(n)] = std::to_string(va_arg(args, int));
    }
  }

  std::string out;
  out.reserve(body.size());
  m_line_breaks.clear();
  // Appends body[from, to), noting its line breaks at their place in the text.
  auto append_body = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      // Nothing of this stretch is in out yet, so out.size() is where it will start. With 5
      // characters in out and from = 8, a break at i = 10 is noted as position 7.
      if (body[i] == '\n') m_line_breaks.push_back(out.size() + (i - from));
    }
    out.append(body, from, to - from);
  };
  std::size_t at = 0;
  for (const auto& h : holders) {
    append_body(at, h.pos);
    // Values bypass append_body, which keeps an argument's line breaks out of m_line_breaks.
    out += values[static_cast<std::size_t>(h.number)];
    // In "Pin %1!s! of %2!s!" the first placeholder has position 4 and length 5, so copying
    // resumes at 9, with " of ".
    at = h.pos + h.len;
  }
  append_body(at, body.size());
  m_text = std::move(out);
}

// ---------------------------------------------------------------------------------------------
// Posting and the log

namespace {

struct LOG_STATE {
  std::vector<MSG_RECORD> records;
  FILE* output = stdout;
};

LOG_STATE& log_state() {
  // Never destroyed, so messages posted while static objects are being torn down still find the
  // log.
  static auto* s = new LOG_STATE;
  return *s;
}

// Copies the message and its sub-messages by value, so the record stays valid after the message is
// deleted, as CUT_MSGR::post() does right after posting. An inert sub-message is dropped together
// with everything below it.
MSG_RECORD make_record(const MSG_POST& msg) {
  MSG_RECORD r;
  r.type = msg.type();
  r.id = msg.id();
  r.id_name = msg.id_name();
  r.text = msg.text();
  r.line_breaks = msg.line_breaks();
  r.level = msg.severity_level();
  r.atoms = msg.atoms();
  for (const MSG_POST* sub : msg.sub_messages()) {
    if (sub != nullptr && !sub->is_null()) r.subs.push_back(make_record(*sub));
  }
  return r;
}

// A warning of severity level 1 is a critical warning: the user is told so on its line.
const char* type_word(const MSG_RECORD& record) {
  switch (record.type) {
    case MSG_POST_TYPE_ERROR:
      return "Error";
    case MSG_POST_TYPE_WARNING:
      return record.level == 1 ? "Critical Warning" : "Warning";
    case MSG_POST_TYPE_INFO:
      break;
  }
  return "Info";
}

}  // namespace

std::string msg_format_record(const MSG_RECORD& record, int depth) {
  const std::string indent(static_cast<std::size_t>(depth) * 4, ' ');
  std::string out = indent + type_word(record) + " (" + std::to_string(record.id) + "): ";
  // The lines the message itself breaks into, whatever its arguments held (names and values of
  // the design print as one line each).
  std::size_t at = 0;
  for (std::size_t pos : record.line_breaks) {
    // Positions that run backwards, lie past the end or don't point at a line break are ignored.
    // This also keeps at within the text's size, which the substr calls need.
    if (pos < at || pos >= record.text.size() || record.text[pos] != '\n') continue;
    // The text is cut at its own breaks before gen_printable sees it, so those breaks become real
    // lines. For "ab\ncd" with a break at 2, "ab" ends the first line and "cd" follows after the
    // indent.
    out += gen_printable(record.text.substr(at, pos - at)) + "\n" + indent;
    at = pos + 1;
  }
  out += gen_printable(record.text.substr(at)) + "\n";
  for (const auto& sub : record.subs) out += msg_format_record(sub, depth + 1);
  return out;
}

MSG_POST::~MSG_POST() {
  // Deleting a message deletes its whole tree, so a sub-message must be heap-allocated and belong
  // to one parent only.
  for (MSG_POST* sub : m_subs) delete sub;
}

namespace {

// A message (or one of its sub-messages) whose id nobody registered is a mistake of the poster:
// it stops the run instead of reaching the user with an id the catalogue does not know.
void check_registered(const MSG_POST& msg) {
  if (!msg_registered_type(msg.id(), nullptr)) {
    MSG_INTERNAL_ERROR::report("Message id " + std::to_string(msg.id()) + " is not registered", "MSG", "host/msg/msg", __LINE__);
  }
  for (const MSG_POST* sub : msg.sub_messages()) {
    if (sub != nullptr && !sub->is_null()) check_registered(*sub);
  }
}

}  // namespace

void MSG_POST::post() {
  if (is_null()) return;
  // The whole tree is checked before anything is recorded: an unregistered id deep inside throws
  // while the log is still untouched.
  check_registered(*this);
  LOG_STATE& s = log_state();
  s.records.push_back(make_record(*this));
  // A null output stops only the printing; the record is already in the log.
  if (s.output != nullptr) {
    std::string line = msg_format_record(s.records.back());
    std::fwrite(line.data(), 1, line.size(), s.output);
    std::fflush(s.output);
  }
}

void MSG_POST::add_msg(MSG_POST* sub) {
  if (sub != nullptr) m_subs.push_back(sub);
}

void MSG_POST::add_msg(const std::list<MSG_POST*>& subs) {
  for (MSG_POST* sub : subs) add_msg(sub);
}

// The reference shows the live log: later posts appear in it and may move its records, so don't
// keep references to single elements across a post.
const std::vector<MSG_RECORD>& msg_log() { return log_state().records; }
void msg_log_clear() { log_state().records.clear(); }
// The stream is borrowed and never closed here, so it must stay open while messages may be posted.
void msg_set_output(FILE* stream) { log_state().output = stream; }

// ---------------------------------------------------------------------------------------------
// Suppression index and registrar

MSG_INDEX* MSG_INDEX::get_default_index() {
  static auto* index = new MSG_INDEX;
  return index;
}

bool MSG_INDEX::is_suppressed(uint32_t id) const {
  return std::find(m_suppressed.begin(), m_suppressed.end(), id) != m_suppressed.end();
}

void MSG_INDEX::suppress(uint32_t id) {
  // Suppression isn't counted: after two calls for an id, one unsuppress lifts it.
  if (!is_suppressed(id)) m_suppressed.push_back(id);
}

void MSG_INDEX::unsuppress(uint32_t id) {
  m_suppressed.erase(std::remove(m_suppressed.begin(), m_suppressed.end(), id), m_suppressed.end());
}

void MSG_INDEX::clear() { m_suppressed.clear(); }

namespace {
std::map<uint32_t, MSG_POST_TYPE>& registry() {
  // Created on first use, so registrars that are static objects in other source files can fill it
  // whatever their initialization order, and never destroyed, so their destructors can still erase
  // from it.
  static auto* r = new std::map<uint32_t, MSG_POST_TYPE>;
  return *r;
}
}  // namespace

MSG_ID_REGISTRAR::MSG_ID_REGISTRAR(const uint32_t* ids, const MSG_POST_TYPE* types, uint32_t count)
    : m_ids(ids), m_count(count) {
  // Registering an id again replaces its type. The types are read only here, but the id array must
  // outlive the registrar, whose destructor reads it again.
  for (uint32_t i = 0; i < count; ++i) registry()[ids[i]] = types[i];
}

MSG_ID_REGISTRAR::~MSG_ID_REGISTRAR() {
  // Erasing goes by id alone: an id listed by two registrars is gone as soon as the first of them
  // ends.
  for (uint32_t i = 0; i < m_count; ++i) registry().erase(m_ids[i]);
}

uint32_t msg_registered_count() { return static_cast<uint32_t>(registry().size()); }

bool msg_registered_type(uint32_t id, MSG_POST_TYPE* type) {
  auto it = registry().find(id);
  if (it == registry().end()) return false;
  // Callers that only ask whether the id exists pass null, as check_registered does.
  if (type != nullptr) *type = it->second;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Collector

CUT_MSGR::~CUT_MSGR() { post(); }

void CUT_MSGR::add(MSG_POST* msg) {
  if (msg != nullptr) m_msgs.push_back(msg);
}

void CUT_MSGR::add(MSG_POST* msg, const CDB_ATOM_NODE* first, const CDB_ATOM_NODE* second) {
  if (msg == nullptr) return;
  for (const CDB_ATOM_NODE* atom : {first, second}) {
    // The path is stored as text now, so the message keeps no pointer to the atom.
    if (atom != nullptr) msg->add_atom(atom->get_string_hpath());
  }
  add(msg);
}

void CUT_MSGR::add_msg(MSG_POST* msg) { add(msg); }

void CUT_MSGR::post() {
  std::list<MSG_POST*> msgs;
  // The collector is emptied before the first post. If a post throws, the destructor finds no
  // messages to post a second time during unwinding.
  msgs.swap(m_msgs);
  for (MSG_POST* msg : msgs) {
    msg->post();
    delete msg;
  }
}

void CUT_MSGR::transfer_to(MSG_POST* parent) {
  std::list<MSG_POST*> msgs;
  msgs.swap(m_msgs);
  if (parent == nullptr) {
    // With no parent to take them, the messages are deleted without being posted.
    for (MSG_POST* msg : msgs) delete msg;
    return;
  }
  parent->add_msg(msgs);
}

// Splicing moves the list nodes and leaves the collector empty; whoever holds out must now delete
// the messages.
void CUT_MSGR::transfer_to(std::list<MSG_POST*>& out) { out.splice(out.end(), m_msgs); }

void CUT_MSGR::clear() {
  for (MSG_POST* msg : m_msgs) delete msg;
  m_msgs.clear();
}

// ---------------------------------------------------------------------------------------------
// Internal errors

HOST_INTERNAL_ERROR::HOST_INTERNAL_ERROR(std::string text, std::string domain, std::string source, int line)
    : std::runtime_error("Internal Error: " + text + " (" + domain + ", " + source + ":" + std::to_string(line) + ")"),
      m_text(std::move(text)),
      m_domain(std::move(domain)),
      m_source(std::move(source)),
      m_line(line) {}

void MSG_INTERNAL_ERROR::report(const std::string& text, const char* domain, const char* source, int line) {
  throw HOST_INTERNAL_ERROR(text, domain != nullptr ? domain : "", source != nullptr ? source : "", line);
}

// ---------------------------------------------------------------------------------------------
// Debug channel

namespace {
struct DEBUG_STATE {
  std::map<std::string, int> enabled;  // domain -> highest level shown
  bool capture = false;
  std::string captured;
  std::FILE* output = nullptr;  // null: stderr
};
DEBUG_STATE& debug_state() {
  static auto* s = new DEBUG_STATE;
  return *s;
}
}  // namespace

int msg_local_vdebug(const char* domain, int level, const char* format, va_list args) {
  DEBUG_STATE& s = debug_state();
  auto it = s.enabled.find(domain != nullptr ? domain : "");
  // A domain enabled at 2 shows levels up to 2 and drops 3. The test comes before formatting, so a
  // silent domain costs only a lookup.
  if (it == s.enabled.end() || level > it->second) return 0;
  // Each call is one debug line: callers pass lines with or without their line end.
  std::string text = stl_vsprintf(format, args);
  if (text.empty() || text.back() != '\n') text += '\n';
  if (s.capture) {
    s.captured += text;
  } else {
    std::fwrite(text.data(), 1, text.size(), s.output != nullptr ? s.output : stderr);
  }
  // The count includes a line end added above, and is the same for captured lines.
  return static_cast<int>(text.size());
}

void msg_debug_set_output(std::FILE* file) { debug_state().output = file; }

// Enabling a domain again replaces its level, even with a lower one.
void msg_debug_enable(const char* domain, int max_level) { debug_state().enabled[domain] = max_level; }
void msg_debug_disable_all() { debug_state().enabled.clear(); }
// Switching capture off keeps the text gathered so far, until msg_debug_clear_captured().
void msg_debug_capture(bool on) { debug_state().capture = on; }
const std::string& msg_debug_captured() { return debug_state().captured; }
void msg_debug_clear_captured() { debug_state().captured.clear(); }
