#pragma once
// Typed atom parameters and the parameter interface (cga_current_interface()).
//
// Each kind of parameter (enumerated, integer, truth value, text, time, bit vector) has its own
// identifier space. A read answers false when the atom has no value of that kind and identifier
// and leaves the holder as it was, so callers' starting values stand.

#include <string>
#include <variant>
#include <vector>

#include "host/base/big_time.h"
#include "host/base/ztl_bool_vector.h"

class CDB_ATOM_NODE;

// Identifier spaces (open enumerations; the named ones are those the plug-in names).
enum CGA_ENUM_DATA_ENUM : int { CGA_ENUM_NONE = 0, CGA_ENUM_IO_STANDARD = 15, CGA_ENUM_LCVCO_SEL = 12866 };
enum CGA_INT_DATA_ENUM : int { CGA_INT_NONE = 0, CGA_INT_L_COUNTER = 343 };
enum CGA_BOOL_DATA_ENUM : int { CGA_BOOL_NONE = 0 };
enum CGA_STRING_DATA_ENUM : int { CGA_STRING_NONE = 0, CGA_STRING_TE_TEST_ATOM_IP_TYPE = 50 };
enum CGA_TIME_DATA_ENUM : int { CGA_TIME_NONE = 0, CGA_TIME_OUTPUT_CLOCK_FREQUENCY = 5 };
enum CGA_BITS_DATA_ENUM : int { CGA_BITS_NONE = 0 };

// Values of enumerated parameters that the plug-in names as types.
enum CDB_PM_POWER_MODE_ENUM : int { CDB_PM_POWER_MODE_0 = 0, CDB_PM_POWER_MODE_1 = 1, CDB_PM_POWER_MODE_2 = 2, CDB_PM_POWER_MODE_MAX = 3 };

enum CGA_PARAM_KIND : int {
  CGA_KIND_ENUM = 0,
  CGA_KIND_INT,
  CGA_KIND_BOOL,
  CGA_KIND_STRING,
  CGA_KIND_TIME,
  CGA_KIND_BITS,
  CGA_KIND_MAX,
};
// "enum", "int", "bool", "string", "time", "bits"
const char* cga_kind_name(CGA_PARAM_KIND kind);

// The parameter values of one atom, in the order they were first set.
struct CGA_PARAM_STORE {
  using VALUE = std::variant<long long, std::string, BIG_TIME, ZTL_BOOL_VECTOR>;
  struct ENTRY {
    CGA_PARAM_KIND kind;
    int id;
    VALUE value;
  };
  std::vector<ENTRY> entries;

  const ENTRY* find(CGA_PARAM_KIND kind, int id) const;
  void set(CGA_PARAM_KIND kind, int id, VALUE value);
  bool erase(CGA_PARAM_KIND kind, int id);
  // "enum 41 = 6", "string 50 = HSSI_AUX_BOT", "time 5 = 5000 MHz", "bits 2920 = 00001000"
  static std::string entry_text(const ENTRY& entry);
};

class CGA_INTERFACE {
 public:
  bool get_enum_data(const CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM id, int* value) const;
  bool get_int_data(const CDB_ATOM_NODE* atom, CGA_INT_DATA_ENUM id, int* value) const;
  bool get_bool_data(const CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM id, bool* value) const;
  bool get_string_data(const CDB_ATOM_NODE* atom, CGA_STRING_DATA_ENUM id, std::string* value) const;
  bool get_time_data(const CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM id, BIG_TIME* value) const;
  bool get_bits_data(const CDB_ATOM_NODE* atom, CGA_BITS_DATA_ENUM id, ZTL_BOOL_VECTOR* value) const;

  // Direct writes (netlist edits that should be journalled go through AMM_ATOM_MOD_UTILITY).
  // False for a null atom.
  bool set_enum_data(CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM id, int value) const;
  bool set_int_data(CDB_ATOM_NODE* atom, CGA_INT_DATA_ENUM id, int value) const;
  bool set_bool_data(CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM id, bool value) const;
  bool set_string_data(CDB_ATOM_NODE* atom, CGA_STRING_DATA_ENUM id, const std::string& value) const;
  bool set_time_data(CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM id, const BIG_TIME& value) const;
  bool set_bits_data(CDB_ATOM_NODE* atom, CGA_BITS_DATA_ENUM id, const ZTL_BOOL_VECTOR& value) const;
};

CGA_INTERFACE* cga_current_interface();

// Debug text of an enumerated parameter value: "<id>=<value>".
std::string astr_get_debug_string(CGA_ENUM_DATA_ENUM id, int value);
