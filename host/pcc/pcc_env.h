// The periphery placement environment: the current compilation context and the periphery
// layer's settings that modules query.
#pragma once

#include <string>

// The compilation context: names the current compilation (the design, else the part).
class PCC_CONTEXT {
 public:
  const std::string& get_name() const { return m_name; }
  void set_name(const std::string& name) { m_name = name; }

 private:
  std::string m_name;
};

class PCC_ENV {
 public:
  static PCC_ENV* get();

  // When on, the transceiver view enables every device element except the test atom, whatever
  // the design uses; off by default.
  bool is_enable_all_elements() const { return m_enable_all_elements; }
  void set_enable_all_elements(bool on) { m_enable_all_elements = on; }

  PCC_CONTEXT* get_context() { return &m_context; }

  void reset();

 private:
  PCC_ENV() = default;
  bool m_enable_all_elements = false;
  PCC_CONTEXT m_context;
};
