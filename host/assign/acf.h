#pragma once
// The assignment manager: the open project's revision with its instance and global assignments,
// and the revision's read and write locks.

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/assign/hdb.h"

class ACF_REVISION_MANAGER {
 public:
  ACF_REVISION_MANAGER();
  ~ACF_REVISION_MANAGER();
  ACF_REVISION_MANAGER(const ACF_REVISION_MANAGER&) = delete;
  ACF_REVISION_MANAGER& operator=(const ACF_REVISION_MANAGER&) = delete;

  // Locks: any number of readers, or one writer. A read lock is refused (false) while the write
  // lock is held, the write lock while any lock is held. Unlocking a lock that is not held is an
  // internal error.
  bool read_lock();
  void read_unlock();
  bool is_read_locked() const { return m_readers > 0; }
  bool write_lock();
  void write_unlock();
  bool is_write_locked() const { return m_writer; }

  // Global assignments. Reading needs the read lock (an internal error otherwise), so that a
  // reader never sees a revision that a writer is changing.
  bool has_global_assignment(ACF_VARIABLE_TYPE_ENUM variable) const;
  // The value text; empty when not assigned.
  std::string get_global_assignment(ACF_VARIABLE_TYPE_ENUM variable) const;
  // The value read as a truth value; false when not assigned or not a truth value.
  bool get_global_bool_assignment(ACF_VARIABLE_TYPE_ENUM variable) const;

  // Writing (as the project's settings are read in, or by the plug-in's assignment passes).
  // Assigning a variable again replaces the value in place. Null `instance` is refused (null).
  HDB_ASSIGNMENT* set_global_assignment(ACF_VARIABLE_TYPE_ENUM variable, const std::string& value,
                                        HDB_OPTION_VALUE_TYPE value_type = HDB_VALUE_STRING);
  HDB_ASSIGNMENT* set_instance_assignment(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable,
                                          const std::string& value,
                                          HDB_OPTION_VALUE_TYPE value_type = HDB_VALUE_STRING, int section_type = 0);

  // The option of `variable` assigned to `instance`, or null.
  HDB_OPTION* find_instance_option(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable) const;
  HDB_ASSIGNMENT* find_instance_assignment(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable) const;

  // Sections in creation order; every assignment stands in one.
  HDB_SECTION* get_or_create_section(int type);
  const std::vector<HDB_SECTION*>& get_sections() const { return m_section_list; }
  // All assignments (instance and global) in the order they were first made.
  const std::vector<std::unique_ptr<HDB_ASSIGNMENT>>& get_assignments() const { return m_assignments; }

 private:
  struct KEY_HASH {
    std::size_t operator()(const std::pair<const HDB_INSTANCE_NAME*, int>& k) const {
      return std::hash<const void*>()(k.first) * 31u + std::hash<int>()(k.second);
    }
  };
  HDB_ASSIGNMENT* set_assignment(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable,
                                 const std::string& value, HDB_OPTION_VALUE_TYPE value_type, int section_type);
  void require_read_lock(const char* what) const;

  int m_readers = 0;
  bool m_writer = false;
  std::vector<std::unique_ptr<HDB_ASSIGNMENT>> m_assignments;
  std::unordered_map<std::pair<const HDB_INSTANCE_NAME*, int>, HDB_ASSIGNMENT*, KEY_HASH> m_index;
  std::vector<std::unique_ptr<HDB_SECTION>> m_sections;
  std::vector<HDB_SECTION*> m_section_list;
};

class ACF_MANAGER {
 public:
  // The process's assignment manager; null until one is created.
  static ACF_MANAGER* get_acf_manager();
  static ACF_MANAGER* create_acf_manager();
  static void destroy_acf_manager();

  // A project is open while it has a revision.
  bool is_project_open() const { return m_revision != nullptr; }
  const std::string& get_project_name() const { return m_project; }
  // Opens a project with an empty revision (closing any open one).
  ACF_REVISION_MANAGER* open_project(const std::string& name);
  void close_project();
  // The open revision, or null.
  ACF_REVISION_MANAGER* get_revision_manager() const { return m_revision.get(); }

 private:
  std::string m_project;
  std::unique_ptr<ACF_REVISION_MANAGER> m_revision;
};

// The assignments of an atom's instance.
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CUT_ACF_ASSIGNMENT_UTIL {
 public:
  // The option of `variable` assigned to the atom's instance in the open revision, or null.
  static HDB_OPTION* get_option_from_acf(const CDB_ATOM_NODE* atom, ACF_VARIABLE_TYPE_ENUM variable);
  // For each terminal (the listed ones, then `terminal`): the terminal and whether the variable is
  // assigned a true value on its atom's instance. `pass_all` is the host's flag (true: every
  // terminal is answered).
  static std::vector<std::pair<const CDB_ATOM_OTERM*, bool>> get_acf_assignments(ACF_VARIABLE_TYPE_ENUM variable, bool pass_all,
                                                                                 const std::vector<CDB_ATOM_OTERM*>& terminals,
                                                                                 const CDB_ATOM_OTERM* terminal);
  static HDB_OPTION_VALUE_TYPE get_option_value_type(const HDB_OPTION* option) {
    return option != nullptr ? option->get_value_type() : HDB_VALUE_NONE;
  }
};
