/*
 * Stores typed parameters on atoms and reads them back through one shared accessor object. A value
 * sits in its atom's CGA_PARAM_STORE under a pair of kind and id, so the same id can occur under
 * two kinds without a clash. Setters write into that store; getters look there first, and a few
 * ids have a default for when nothing is stored. The LC PLL defaults are supplied on each read and
 * not written back. Enums, ints and bools share long long as their stored type.
 */
#include "host/netlist/cga.h"

#include "host/netlist/cdb.h"
#include "host/netlist/cut_clk_sel_mapper.h"

namespace {

// Indexed by the numeric value of CGA_PARAM_KIND, so the order must follow that enum.
constexpr const char* k_kind_names[CGA_KIND_MAX] = {"enum", "int", "bool", "string", "time", "bits"};

// Null stands for three cases alike: no atom, no entry, or an entry whose variant holds a type
// other than T. T must therefore match what the setter stored, which is long long for enum, int
// and bool.
template <class T>
const T* find_value(const CDB_ATOM_NODE* atom, CGA_PARAM_KIND kind, int id) {
  if (atom == nullptr) return nullptr;
  const CGA_PARAM_STORE::ENTRY* entry = atom->params().find(kind, id);
  return entry != nullptr ? std::get_if<T>(&entry->value) : nullptr;
}

// Defaults of the LC PLL's frequency parameters, read until the atom sets them: an output
// frequency of 5000 MHz with L counter 1 and the VCO that is not the 14G one, which passes every
// frequency rule of every position.
bool is_lc_pll(const CDB_ATOM_NODE* atom) { return atom != nullptr && atom->get_default_dev_element() == DEV_ELEMENT_LC_PLL; }

constexpr long long k_lc_pll_default_mhz = 5000;
constexpr int k_lc_pll_default_l_counter = 1;
constexpr int k_lc_pll_default_vco = 1;

}  // namespace

const char* cga_kind_name(CGA_PARAM_KIND kind) {
  return kind >= 0 && kind < CGA_KIND_MAX ? k_kind_names[kind] : "";
}

// The result points into `entries`, so don't hold it across set() or erase(), which can move or
// remove the entry.
const CGA_PARAM_STORE::ENTRY* CGA_PARAM_STORE::find(CGA_PARAM_KIND kind, int id) const {
  for (const ENTRY& e : entries)
    if (e.kind == kind && e.id == id) return &e;
  return nullptr;
}

// Replacing in place keeps one entry per pair of kind and id, at its old position; a new pair goes
// to the end.
void CGA_PARAM_STORE::set(CGA_PARAM_KIND kind, int id, VALUE value) {
  for (ENTRY& e : entries) {
    if (e.kind == kind && e.id == id) {
      e.value = std::move(value);
      return;
    }
  }
  entries.push_back(ENTRY{kind, id, std::move(value)});
}

bool CGA_PARAM_STORE::erase(CGA_PARAM_KIND kind, int id) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->kind == kind && it->id == id) {
      entries.erase(it);
      // The loop must end here, since erasing can invalidate `it`. One removal is enough because
      // set() keeps pairs unique.
      return true;
    }
  }
  return false;
}

std::string CGA_PARAM_STORE::entry_text(const ENTRY& entry) {
  std::string text = std::string(cga_kind_name(entry.kind)) + " " + std::to_string(entry.id) + " = ";
  if (const long long* v = std::get_if<long long>(&entry.value)) {
    text += std::to_string(*v);
  } else if (const std::string* s = std::get_if<std::string>(&entry.value)) {
    text += *s;
  } else if (const BIG_TIME* t = std::get_if<BIG_TIME>(&entry.value)) {
    text += t->to_string();
  } else if (const ZTL_BOOL_VECTOR* b = std::get_if<ZTL_BOOL_VECTOR>(&entry.value)) {
    // Highest index first, as in binary notation: three bits with only bit 0 set print as 001.
    // Testing i - 1 lets the unsigned counter stop at 0, and an empty vector adds nothing.
    for (uint32_t i = b->size(); i > 0; --i) text += b->test(i - 1) ? '1' : '0';
  }
  return text;
}

bool CGA_INTERFACE::get_enum_data(const CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM id, int* value) const {
  if (value == nullptr) return false;
  const long long* v = find_value<long long>(atom, CGA_KIND_ENUM, id);
  // A stored value beats this default, and the default beats the general fallback in
  // cut_clk_sel_default_enum.
  if (v == nullptr && id == CGA_ENUM_LCVCO_SEL && is_lc_pll(atom)) {
    *value = k_lc_pll_default_vco;
    return true;
  }
  if (v == nullptr) return cut_clk_sel_default_enum(atom, id, value);
  *value = static_cast<int>(*v);
  return true;
}

bool CGA_INTERFACE::get_int_data(const CDB_ATOM_NODE* atom, CGA_INT_DATA_ENUM id, int* value) const {
  const long long* v = find_value<long long>(atom, CGA_KIND_INT, id);
  // An LC PLL with no stored L counter reads as 1 with a true result, so the caller can't tell the
  // default from a stored 1.
  if (v == nullptr && value != nullptr && id == CGA_INT_L_COUNTER && is_lc_pll(atom)) {
    *value = k_lc_pll_default_l_counter;
    return true;
  }
  if (v == nullptr || value == nullptr) return false;
  *value = static_cast<int>(*v);
  return true;
}

bool CGA_INTERFACE::get_bool_data(const CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM id, bool* value) const {
  const long long* v = find_value<long long>(atom, CGA_KIND_BOOL, id);
  if (v == nullptr || value == nullptr) return false;
  *value = *v != 0;
  return true;
}

bool CGA_INTERFACE::get_string_data(const CDB_ATOM_NODE* atom, CGA_STRING_DATA_ENUM id, std::string* value) const {
  const std::string* v = find_value<std::string>(atom, CGA_KIND_STRING, id);
  if (v == nullptr || value == nullptr) return false;
  *value = *v;
  return true;
}

bool CGA_INTERFACE::get_time_data(const CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM id, BIG_TIME* value) const {
  const BIG_TIME* v = find_value<BIG_TIME>(atom, CGA_KIND_TIME, id);
  // Only this id has a default; other unset times return false and leave `*value` alone.
  if (v == nullptr && value != nullptr && id == CGA_TIME_OUTPUT_CLOCK_FREQUENCY && is_lc_pll(atom)) {
    *value = BIG_TIME(k_lc_pll_default_mhz, BIG_TIME::MHZ);
    return true;
  }
  if (v == nullptr || value == nullptr) return false;
  *value = *v;
  return true;
}

bool CGA_INTERFACE::get_bits_data(const CDB_ATOM_NODE* atom, CGA_BITS_DATA_ENUM id, ZTL_BOOL_VECTOR* value) const {
  const ZTL_BOOL_VECTOR* v = find_value<ZTL_BOOL_VECTOR>(atom, CGA_KIND_BITS, id);
  if (v == nullptr || value == nullptr) return false;
  *value = *v;
  return true;
}

bool CGA_INTERFACE::set_enum_data(CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM id, int value) const {
  if (atom == nullptr) return false;
  // Widened to long long because get_enum_data asks the variant for exactly that type and would
  // take another one as unset.
  atom->params().set(CGA_KIND_ENUM, id, static_cast<long long>(value));
  return true;
}

bool CGA_INTERFACE::set_int_data(CDB_ATOM_NODE* atom, CGA_INT_DATA_ENUM id, int value) const {
  if (atom == nullptr) return false;
  atom->params().set(CGA_KIND_INT, id, static_cast<long long>(value));
  return true;
}

bool CGA_INTERFACE::set_bool_data(CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM id, bool value) const {
  if (atom == nullptr) return false;
  // Stored as 1 or 0, which is also how entry_text prints a bool.
  atom->params().set(CGA_KIND_BOOL, id, static_cast<long long>(value ? 1 : 0));
  return true;
}

bool CGA_INTERFACE::set_string_data(CDB_ATOM_NODE* atom, CGA_STRING_DATA_ENUM id, const std::string& value) const {
  if (atom == nullptr) return false;
  atom->params().set(CGA_KIND_STRING, id, value);
  return true;
}

bool CGA_INTERFACE::set_time_data(CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM id, const BIG_TIME& value) const {
  if (atom == nullptr) return false;
  atom->params().set(CGA_KIND_TIME, id, value);
  return true;
}

bool CGA_INTERFACE::set_bits_data(CDB_ATOM_NODE* atom, CGA_BITS_DATA_ENUM id, const ZTL_BOOL_VECTOR& value) const {
  if (atom == nullptr) return false;
  // The store takes its own copy, so the caller may change its vector afterwards.
  atom->params().set(CGA_KIND_BITS, id, value);
  return true;
}

CGA_INTERFACE* cga_current_interface() {
  // Built on the first call and shared by all callers, who must not delete it.
  static CGA_INTERFACE iface;
  return &iface;
}

std::string astr_get_debug_string(CGA_ENUM_DATA_ENUM id, int value) {
  // Both parts are plain numbers: id 5 with value 3 gives "5=3".
  return std::to_string(static_cast<int>(id)) + "=" + std::to_string(value);
}
