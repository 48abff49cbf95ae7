// The periphery placement environment: the current compilation context and the periphery
// layer's settings that modules query.
#pragma once

#include <string>

class FPP_DESIGN;
class FPP_DEVICE;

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

  // The placer design and device of the module that works on the transceivers now (set by the
  // module before services that need them; null until then).
  FPP_DESIGN* get_current_fpp_design() const { return m_fpp_design; }
  FPP_DEVICE* get_current_fpp_device() const { return m_fpp_device; }
  void set_current_fpp(FPP_DESIGN* design, FPP_DEVICE* device) {
    m_fpp_design = design;
    m_fpp_device = device;
  }

  void reset();

 private:
  PCC_ENV() = default;
  bool m_enable_all_elements = false;
  PCC_CONTEXT m_context;
  FPP_DESIGN* m_fpp_design = nullptr;
  FPP_DEVICE* m_fpp_device = nullptr;
};
