/*
 * Keeps one process-wide manager that owns at most one open project revision, and answers
 * assignment queries on atoms and their output terminals. A revision stores its instance and
 * global assignments in one list, finds them through an index keyed by instance pointer and
 * variable, and groups them into sections. Both kinds of write go through set_assignment. The
 * global getters require a read lock, so a caller takes read_lock, reads, then calls read_unlock.
 */
#include "host/assign/acf.h"

#include "host/msg/msg.h"
#include "host/netlist/cdb.h"

// The do/while wrapper makes the check a single statement, so it can stand in an unbraced if/else.
// __LINE__ expands where the macro is used, so the report points at the failed check.
#define ACF_ASSERT(cond) \
  do {                   \
    if (!(cond)) MSG_INTERNAL_ERROR::report(#cond, "ACF", "host/assign/acf", __LINE__); \
  } while (0)

namespace {
// Returned by reference so that creating, fetching and destroying the manager all act on the same
// pointer, which starts out null.
std::unique_ptr<ACF_MANAGER>& manager_slot() {
  static std::unique_ptr<ACF_MANAGER> manager;
  return manager;
}
}  // namespace

ACF_REVISION_MANAGER::ACF_REVISION_MANAGER() = default;
ACF_REVISION_MANAGER::~ACF_REVISION_MANAGER() = default;

// Returns at once instead of waiting, so the caller must test the result. Each success needs its
// own read_unlock: after two successes m_readers is 2, and write_lock is refused until both are
// released.
bool ACF_REVISION_MANAGER::read_lock() {
  if (m_writer) return false;
  ++m_readers;
  return true;
}

void ACF_REVISION_MANAGER::read_unlock() {
  ACF_ASSERT(m_readers > 0);
  --m_readers;
}

bool ACF_REVISION_MANAGER::write_lock() {
  if (m_writer || m_readers > 0) return false;
  m_writer = true;
  return true;
}

void ACF_REVISION_MANAGER::write_unlock() {
  ACF_ASSERT(m_writer);
  m_writer = false;
}

// Only a read lock counts here; holding the write lock does not satisfy the check.
void ACF_REVISION_MANAGER::require_read_lock(const char* what) const {
  if (m_readers <= 0)
    MSG_INTERNAL_ERROR::report(std::string(what) + " needs the revision's read lock", "ACF", "host/assign/acf",
                               __LINE__);
}

bool ACF_REVISION_MANAGER::has_global_assignment(ACF_VARIABLE_TYPE_ENUM variable) const {
  require_read_lock("has_global_assignment");
  // A null instance in the key marks a global assignment.
  return m_index.count({nullptr, variable}) != 0;
}

std::string ACF_REVISION_MANAGER::get_global_assignment(ACF_VARIABLE_TYPE_ENUM variable) const {
  require_read_lock("get_global_assignment");
  auto it = m_index.find({nullptr, variable});
  return it == m_index.end() ? std::string() : it->second->get_option()->get_value_str();
}

bool ACF_REVISION_MANAGER::get_global_bool_assignment(ACF_VARIABLE_TYPE_ENUM variable) const {
  require_read_lock("get_global_bool_assignment");
  auto it = m_index.find({nullptr, variable});
  bool value = false;
  // Text that does not read as a truth value gives false, the same answer as no assignment.
  if (it == m_index.end() || !it->second->get_option()->get_bool_value(&value)) return false;
  return value;
}

HDB_ASSIGNMENT* ACF_REVISION_MANAGER::set_global_assignment(ACF_VARIABLE_TYPE_ENUM variable, const std::string& value,
                                                            HDB_OPTION_VALUE_TYPE value_type) {
  return set_assignment(nullptr, variable, value, value_type, 0);
}

HDB_ASSIGNMENT* ACF_REVISION_MANAGER::set_instance_assignment(const HDB_INSTANCE_NAME* instance,
                                                              ACF_VARIABLE_TYPE_ENUM variable,
                                                              const std::string& value,
                                                              HDB_OPTION_VALUE_TYPE value_type, int section_type) {
  // Without this check a null instance would form the global key and overwrite the global
  // assignment.
  if (instance == nullptr) return nullptr;
  return set_assignment(instance, variable, value, value_type, section_type);
}

HDB_ASSIGNMENT* ACF_REVISION_MANAGER::set_assignment(const HDB_INSTANCE_NAME* instance,
                                                     ACF_VARIABLE_TYPE_ENUM variable, const std::string& value,
                                                     HDB_OPTION_VALUE_TYPE value_type, int section_type) {
  // Instances match by address, not by name, so a lookup must use the same HDB_INSTANCE_NAME
  // object.
  auto it = m_index.find({instance, variable});
  // Overwriting the option inside the existing object keeps pointers to the assignment valid. It
  // also stays in its first section, as section_type is used only for a new assignment.
  if (it != m_index.end()) {
    *it->second->get_option() = HDB_OPTION(variable, value_type, value);
    it->second->set_source("", 0);  // the new value's writer sets its own
    return it->second;
  }
  // The list owns the object; the index and the section hold plain pointers, which survive growth
  // of the vector because each assignment is allocated separately.
  m_assignments.push_back(std::make_unique<HDB_ASSIGNMENT>(instance, HDB_OPTION(variable, value_type, value)));
  HDB_ASSIGNMENT* assignment = m_assignments.back().get();
  m_index.emplace(std::make_pair(instance, static_cast<int>(variable)), assignment);
  get_or_create_section(section_type)->m_assignments.push_back(assignment);
  return assignment;
}

HDB_ASSIGNMENT* ACF_REVISION_MANAGER::find_instance_assignment(const HDB_INSTANCE_NAME* instance,
                                                               ACF_VARIABLE_TYPE_ENUM variable) const {
  // A null instance would otherwise find the global assignment.
  if (instance == nullptr) return nullptr;
  auto it = m_index.find({instance, variable});
  return it == m_index.end() ? nullptr : it->second;
}

HDB_OPTION* ACF_REVISION_MANAGER::find_instance_option(const HDB_INSTANCE_NAME* instance,
                                                       ACF_VARIABLE_TYPE_ENUM variable) const {
  HDB_ASSIGNMENT* assignment = find_instance_assignment(instance, variable);
  return assignment != nullptr ? assignment->get_option() : nullptr;
}

// Keeps one section per type: a linear search reuses a match, and a new type is appended.
HDB_SECTION* ACF_REVISION_MANAGER::get_or_create_section(int type) {
  for (HDB_SECTION* section : m_section_list)
    if (section->get_type() == type) return section;
  m_sections.push_back(std::make_unique<HDB_SECTION>(type));
  m_section_list.push_back(m_sections.back().get());
  return m_section_list.back();
}

ACF_MANAGER* ACF_MANAGER::get_acf_manager() { return manager_slot().get(); }

// Calling it again returns the existing manager with its open project untouched.
ACF_MANAGER* ACF_MANAGER::create_acf_manager() {
  if (!manager_slot()) manager_slot() = std::make_unique<ACF_MANAGER>();
  return manager_slot().get();
}

void ACF_MANAGER::destroy_acf_manager() { manager_slot().reset(); }

ACF_REVISION_MANAGER* ACF_MANAGER::open_project(const std::string& name) {
  m_project = name;
  // Replacing the revision destroys the previous one with its assignments and sections, so
  // pointers obtained from it must not be used afterwards.
  m_revision = std::make_unique<ACF_REVISION_MANAGER>();
  return m_revision.get();
}

void ACF_MANAGER::close_project() {
  m_project.clear();
  m_revision.reset();
}

HDB_OPTION* CUT_ACF_ASSIGNMENT_UTIL::get_option_from_acf(const CDB_ATOM_NODE* atom, ACF_VARIABLE_TYPE_ENUM variable) {
  if (atom == nullptr) return nullptr;
  return HDB_OPTION::generic_placement_resolution(atom->get_instance_name(), variable);
}

std::vector<std::pair<const CDB_ATOM_OTERM*, bool>> CUT_ACF_ASSIGNMENT_UTIL::get_acf_assignments(ACF_VARIABLE_TYPE_ENUM variable, bool /*pass_all*/,
                                                                                                const std::vector<CDB_ATOM_OTERM*>& terminals,
                                                                                                const CDB_ATOM_OTERM* terminal) {
  std::vector<std::pair<const CDB_ATOM_OTERM*, bool>> result;
  const auto answer = [&](const CDB_ATOM_OTERM* t) {
    // Null terminals get no entry, so results cannot be matched to the input by position. With
    // terminals {a, null, b} and terminal b, the result holds a, b, b.
    if (t == nullptr) return;
    const HDB_OPTION* option = get_option_from_acf(t->get_atom(), variable);
    bool value = false;
    // True needs all three: an option exists, its value reads as a truth value, and that value is
    // true.
    result.emplace_back(t, option != nullptr && option->get_bool_value(&value) && value);
  };
  for (const CDB_ATOM_OTERM* t : terminals) answer(t);
  answer(terminal);
  return result;
}
