/*
 * Keeps the process's single record database and two test switches in one shared state.
 * load_database must run before get_database gives anything but null, and add_entry then appends
 * records that entries reads back. reset destroys the database, so pointers obtained earlier must
 * not be used after it.
 */
#include "host/periph/logdb.h"

#include <memory>

#include "host/msg/msg.h"

namespace {
// The database's own messages, registered while the library is loaded.
constexpr uint32_t k_cannot_open_id = 170201u;
constexpr uint32_t k_refused_id = 170202u;
// Both arrays run in the same order: the first id is posted as a warning, the second as an error.
const uint32_t k_logdb_msg_ids[] = {k_cannot_open_id, k_refused_id};
const MSG_POST_TYPE k_logdb_msg_types[] = {MSG_POST_TYPE_WARNING, MSG_POST_TYPE_ERROR};
const MSG_ID_REGISTRAR k_logdb_msg_registrar(k_logdb_msg_ids, k_logdb_msg_types, 2);

struct STATE {
  std::unique_ptr<LOGDB_DATABASE> database;
  bool unavailable = false;
  bool refuse = false;
};
STATE& state() {
  static STATE s;
  return s;
}
}  // namespace

void LOGDB_DATABASE::load_database() {
  STATE& s = state();
  // An open database wins over the unavailable switch, which therefore matters only before the
  // first load or after a reset.
  if (s.database != nullptr) return;
  if (s.unavailable) {
    MSG_W msg(nullptr);
    msg.fill_args("The logging database cannot be opened: its records are not kept/WLOGDB_CANNOT_OPEN");
    msg.set_id(k_cannot_open_id);
    msg.post();
    return;
  }
  s.database = std::make_unique<LOGDB_DATABASE>();
}

LOGDB_DATABASE* LOGDB_DATABASE::get_database() { return state().database.get(); }

bool LOGDB_DATABASE::add_entry(const LOGDB_DATABASE_ENTRY& entry) {
  if (state().refuse) {
    std::string texts;
    // Texts "a" and "b" are joined as "a, b".
    for (const std::string& t : entry.texts) texts += (texts.empty() ? "" : ", ") + t;
    MSG_E msg(nullptr);
    msg.fill_args("The logging database refused a record of kind %1!d!: %2!s!/ELOGDB_ENTRY_REFUSED", entry.kind, texts.c_str());
    msg.set_id(k_refused_id);
    msg.post();
    return false;
  }
  m_entries.push_back(entry);
  return true;
}

std::vector<LOGDB_DATABASE_ENTRY> LOGDB_DATABASE::entries(int kind) const {
  std::vector<LOGDB_DATABASE_ENTRY> out;
  for (const LOGDB_DATABASE_ENTRY& e : m_entries) {
    if (e.kind == kind) out.push_back(e);
  }
  return out;
}

void LOGDB_DATABASE::reset() {
  STATE& s = state();
  s.database.reset();
  // The switches are cleared too, so a test must set them after the reset.
  s.unavailable = false;
  s.refuse = false;
}

void LOGDB_DATABASE::set_unavailable_for_test(bool unavailable) { state().unavailable = unavailable; }
void LOGDB_DATABASE::set_refuse_entries_for_test(bool refuse) { state().refuse = refuse; }
