// Interned names of the placement framework: location and cell types, ports, requirements and
// resources. A symbol is a small handle into a process-wide store; the null symbol (id 0) names
// nothing. Symbols are never removed, so a handle stays valid for the whole process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class FPP_SYMBOL {
 public:
  // The null symbol. Constant-initialised, so file-scope symbols are usable during static
  // initialisation of other translation units.
  constexpr FPP_SYMBOL() noexcept = default;

  // The symbol of `name`, created when absent. The empty name is the null symbol's.
  static FPP_SYMBOL use(const std::string& name);
  // The existing symbol of `name`, or the null symbol.
  static FPP_SYMBOL lookup(const std::string& name);
  // A symbol for `name`. Names are unique: creating a name that exists returns its symbol.
  static FPP_SYMBOL create(const std::string& name);

  static const FPP_SYMBOL NULL_VALUE;

  // The symbol's name; "" for the null symbol.
  const std::string& text() const;
  // Store index: 0 for null, then creation order (so ordering by id is deterministic).
  uint32_t id() const noexcept { return m_id; }
  bool is_null() const noexcept { return m_id == 0; }
  explicit operator bool() const noexcept { return m_id != 0; }

  friend constexpr bool operator==(FPP_SYMBOL a, FPP_SYMBOL b) noexcept { return a.m_id == b.m_id; }
  friend constexpr bool operator!=(FPP_SYMBOL a, FPP_SYMBOL b) noexcept { return a.m_id != b.m_id; }
  friend constexpr bool operator<(FPP_SYMBOL a, FPP_SYMBOL b) noexcept { return a.m_id < b.m_id; }

  // Number of symbols in the store (the null symbol excluded).
  static uint32_t count();

 private:
  constexpr explicit FPP_SYMBOL(uint32_t id) noexcept : m_id(id) {}
  uint32_t m_id = 0;
};

inline constexpr FPP_SYMBOL FPP_NULL{};

template <>
struct std::hash<FPP_SYMBOL> {
  std::size_t operator()(FPP_SYMBOL s) const noexcept { return std::hash<uint32_t>()(s.id()); }
};
