#pragma once
// Hierarchy names and assignment records of the assignment database.
//
// Instance names are interned: one object per hierarchical path for the life of the process, so
// that names compare by pointer and atoms, assignments and messages can share them.

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/assign/acf_variable_type.h"

// Flags of a name made for the compiler's own instances (0x4000: made by the fitter). The
// stand-in's names are plain paths and keep no flags.
enum HDB_INSTANCE_NAME_FLAG : int { HDB_INSTANCE_NAME_FLAG_NONE = 0 };
// The source files an instance name comes from (the stand-in records none).
struct HDB_SOURCE_COMPONENTS {
  std::vector<std::string> files;
};

class HDB_INSTANCE_NAME {
 public:
  // The name of `hpath` ("top|ch0|rx_pad"); the same path always gives the same object. An empty
  // path is refused (null).
  static HDB_INSTANCE_NAME* get(const std::string& hpath);
  // The name of `hpath` if one was made, else null (makes none).
  static HDB_INSTANCE_NAME* find(std::string_view hpath);

  // The full hierarchical path. The short path is the same text here (the stand-in has no
  // library or entity prefixes to drop).
  const std::string& get_string_hpath() const { return m_hpath; }
  const std::string& get_short_hpath() const { return m_hpath; }
  // The last component ("rx_pad").
  std::string get_name() const;
  // The enclosing instance, or null at the top.
  HDB_INSTANCE_NAME* get_parent() const;
  // The unit (entity) that the instance is of, "" when none is known. A level with a unit is
  // written "UNIT:NAME" in the names that name the unit levels (PFLOW_NETLIST_UTILS).
  const std::string& get_unit_name_str() const;
  void set_unit_name(const std::string& unit);
  // The name `name` directly below this one.
  HDB_INSTANCE_NAME* create_child(const std::string& name) const;
  // The name `name` below `parent`, or at the top for a null parent; null for an empty name.
  static HDB_INSTANCE_NAME* create_child(const HDB_INSTANCE_NAME* parent, const std::string& name, HDB_INSTANCE_NAME_FLAG flag, int,
                                         bool, const HDB_SOURCE_COMPONENTS& components);

  // A number of the name's own, dense from 0 in the order the process made its names: tables
  // over names index by it.
  uint32_t get_serial() const { return m_serial; }

  HDB_INSTANCE_NAME(const HDB_INSTANCE_NAME&) = delete;
  HDB_INSTANCE_NAME& operator=(const HDB_INSTANCE_NAME&) = delete;
  HDB_INSTANCE_NAME(std::string hpath, uint32_t serial) : m_hpath(std::move(hpath)), m_serial(serial) {}

 private:
  // The few names with a unit keep it in a table beside the names.
  std::string m_hpath;
  uint32_t m_serial;
};

// The instance a compilation step works on (the action point): the hierarchy it is rooted at
// (null: the top) and its source components.
class HDB_ACTION_PT_INSTANCE {
 public:
  HDB_INSTANCE_NAME* get_rooted_at() const { return m_rooted_at; }
  void set_rooted_at(HDB_INSTANCE_NAME* name) { m_rooted_at = name; }
  const HDB_SOURCE_COMPONENTS& get_source_components() const { return m_components; }

 private:
  HDB_INSTANCE_NAME* m_rooted_at = nullptr;
  HDB_SOURCE_COMPONENTS m_components;
};

// The name service of a netlist: the action point under which new instance names are made.
class HDB_NAME_SERVICE {
 public:
  HDB_ACTION_PT_INSTANCE* get_current_action_point_instance() { return &m_action_point; }

 private:
  HDB_ACTION_PT_INSTANCE m_action_point;
};

enum HDB_OPTION_VALUE_TYPE : int {
  HDB_VALUE_NONE = 0,
  HDB_VALUE_INT = 1,
  HDB_VALUE_STRING = 2,
  HDB_VALUE_BOOL = 3,
};

// The value of one assignment.
class HDB_OPTION {
 public:
  HDB_OPTION(ACF_VARIABLE_TYPE_ENUM variable, HDB_OPTION_VALUE_TYPE value_type, std::string value)
      : m_variable(variable), m_value_type(value_type), m_value(std::move(value)) {}

  ACF_VARIABLE_TYPE_ENUM get_variable_type() const { return m_variable; }
  HDB_OPTION_VALUE_TYPE get_value_type() const { return m_value_type; }
  // The value as written.
  const std::string& get_value_str() const { return m_value; }
  // Integer and truth readings of the value; false when it does not read as one.
  bool get_int_value(long long* value) const;
  bool get_bool_value(bool* value) const;

  // The option of `variable` assigned to `instance` in the open revision (or null). The remaining
  // arguments select the host's inheritance rules; the stand-in's assignments are not inherited,
  // so they do not change the answer.
  static HDB_OPTION* generic_placement_resolution(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable,
                                                  bool inherit = false, int flags = 0);

 private:
  ACF_VARIABLE_TYPE_ENUM m_variable;
  HDB_OPTION_VALUE_TYPE m_value_type;
  std::string m_value;
};

// Integer assignments of an instance.
class HDB_INT_OPTION {
 public:
  // The value of `variable` assigned to `instance`, -1 when there is none or it is not an integer.
  static int get_int_option(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable);
};

// The location assignment of an instance.
class HDB_LOCATION_OPTION {
 public:
  // The LOCATION option of `instance` in the open revision, or null.
  static HDB_OPTION* get_option(const HDB_INSTANCE_NAME* instance);
  // The location text of the option ("PIN_RX0"); empty for null.
  static std::string get_value(const HDB_OPTION* option);
  // The assignment text the location translator parses (the location text itself).
  static std::string create_asgn_string(const std::string& value) { return value; }
};

// Host flags of an assignment: in force (5) and given for a netlist instance (15), both set on
// every instance assignment read from the project; made by the compiler (12) and kept for this
// compilation only (14), set on the assignments the compiler adds (a written netlist leaves those
// out: it writes the project's assignments alone).
enum HDB_ASSIGNMENT_FLAG : int {
  HDB_ASSIGNMENT_FLAG_ENABLED = 5,
  HDB_ASSIGNMENT_FLAG_COMPILER_MADE = 12,
  HDB_ASSIGNMENT_FLAG_NOT_SAVED = 14,
  HDB_ASSIGNMENT_FLAG_INSTANCE = 15,
};

// One assignment: target instance (null for a global assignment), its option and host flags.
class HDB_ASSIGNMENT {
 public:
  static constexpr int FLAG_MAX = 32;
  HDB_ASSIGNMENT(const HDB_INSTANCE_NAME* target, HDB_OPTION option) : m_target(target), m_option(std::move(option)) {}

  const HDB_INSTANCE_NAME* get_target() const { return m_target; }
  bool is_global() const { return m_target == nullptr; }
  HDB_OPTION* get_option() { return &m_option; }
  const HDB_OPTION* get_option() const { return &m_option; }
  // Where the assignment was written: a design file and its line (empty and 0 when it was made
  // by the compiler itself).
  const std::string& get_source_file() const { return m_source_file; }
  int get_source_line() const { return m_source_line; }
  void set_source(std::string file, int line) {
    m_source_file = std::move(file);
    m_source_line = line;
  }
  bool test_flag(int flag) const { return flag >= 0 && flag < FLAG_MAX && m_flags.test(static_cast<std::size_t>(flag)); }
  void set_flag(int flag, bool on = true) {
    if (flag >= 0 && flag < FLAG_MAX) m_flags.set(static_cast<std::size_t>(flag), on);
  }

 private:
  const HDB_INSTANCE_NAME* m_target;
  HDB_OPTION m_option;
  std::string m_source_file;
  int m_source_line = 0;
  std::bitset<FLAG_MAX> m_flags;
};

// A section of a revision's assignments, in the order they were made.
class HDB_SECTION {
 public:
  explicit HDB_SECTION(int type) : m_type(type) {}
  int get_type() const { return m_type; }
  const std::vector<HDB_ASSIGNMENT*>& get_assignments() const { return m_assignments; }

 private:
  friend class ACF_REVISION_MANAGER;
  int m_type;
  std::vector<HDB_ASSIGNMENT*> m_assignments;
};
