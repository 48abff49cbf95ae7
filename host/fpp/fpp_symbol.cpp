#include "host/fpp/fpp_symbol.h"

#include <deque>
#include <unordered_map>

namespace {

// The store is a function-local static so that symbols can be made from static initialisers of
// any translation unit. Names live in a deque so that references returned by text() stay valid.
struct SYMBOL_STORE {
  std::deque<std::string> names{std::string()};
  std::unordered_map<std::string, uint32_t> ids;
};

SYMBOL_STORE& store() {
  static SYMBOL_STORE* s = new SYMBOL_STORE();  // never destroyed: symbols outlive every user
  return *s;
}

}  // namespace

const FPP_SYMBOL FPP_SYMBOL::NULL_VALUE{};

FPP_SYMBOL FPP_SYMBOL::use(const std::string& name) {
  if (name.empty()) return FPP_SYMBOL();
  SYMBOL_STORE& s = store();
  auto [it, inserted] = s.ids.try_emplace(name, static_cast<uint32_t>(s.names.size()));
  if (inserted) s.names.push_back(name);
  return FPP_SYMBOL(it->second);
}

FPP_SYMBOL FPP_SYMBOL::lookup(const std::string& name) {
  if (name.empty()) return FPP_SYMBOL();
  const SYMBOL_STORE& s = store();
  auto it = s.ids.find(name);
  return it == s.ids.end() ? FPP_SYMBOL() : FPP_SYMBOL(it->second);
}

FPP_SYMBOL FPP_SYMBOL::create(const std::string& name) { return use(name); }

const std::string& FPP_SYMBOL::text() const { return store().names[m_id]; }

uint32_t FPP_SYMBOL::count() { return static_cast<uint32_t>(store().names.size() - 1); }
