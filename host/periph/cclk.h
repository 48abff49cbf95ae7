#pragma once
// The core-clock promotion module's rule store. Periphery modules hand it promotion rules before
// placement: which clock outputs may be promoted to which clock networks, and which inputs must
// not be promoted. The stand-in keeps the rules, in the order they were made, for the rest of the
// compilation; it does not promote anything itself.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/device/dev_element.h"
#include "host/netlist/db_port_types.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

// Clock networks a clock buffer may drive; -1 stands for "no promotion".
enum CDB_CLKBUF_CLOCK_TYPE_ENUM : int {
  CDB_CLKBUF_CLOCK_TYPE_NONE = -1,
  CDB_CLKBUF_CLOCK_TYPE_GLOBAL = 0,
  CDB_CLKBUF_CLOCK_TYPE_REGIONAL = 1,
  CDB_CLKBUF_CLOCK_TYPE_PERIPHERY = 6,
};

class CCLK_PROMOTION_RULE {
 public:
  enum KIND { ELEMENT_IPORTS, ITERM, ITERMS, OTERM };

  // Rules over an element's input ports (an empty set: all of them), one input term, a list of
  // input terms, or a clock output. Each returns the rule it added to the store.
  static CCLK_PROMOTION_RULE* create(const std::set<DB_INPUT_PORT_TYPE>& iports, DEV_ELEMENT_ENUM element, const char* domain,
                                     bool flag, const std::vector<int>& clock_types, int priority, int group);
  static CCLK_PROMOTION_RULE* create(const CDB_ATOM_ITERM* iterm, const char* domain, bool flag, const std::vector<int>& clock_types,
                                     int priority, int group);
  static CCLK_PROMOTION_RULE* create(const std::vector<CDB_ATOM_ITERM*>& iterms, const char* domain, bool flag,
                                     const std::vector<int>& clock_types, int priority, int group);
  static CCLK_PROMOTION_RULE* create(const CDB_ATOM_OTERM* oterm, const char* domain, bool driven_by_core,
                                     const std::vector<int>& clock_types, int priority, int group);

  // The clock networks in the order promotion tries them: global, regional, periphery (with
  // `prefer_global`), else periphery, regional, global.
  static std::vector<int> get_ordered_clock_type_vector(bool prefer_global);

  // Every rule made since the store was last cleared, in order.
  static const std::vector<std::unique_ptr<CCLK_PROMOTION_RULE>>& rules();
  static void clear_rules();

  KIND kind() const { return m_kind; }
  bool flag() const { return m_flag; }
  int priority() const { return m_priority; }
  const std::vector<int>& clock_types() const { return m_clock_types; }
  // One stable line: "element 1888 iports {} HSSI flag 1 types -1 priority -1 group -1",
  // "iterm top|a:2107/0 ...", "iterms top|a:2107/0,top|b:2107/0 ...", "oterm top|a:7795/0 ...".
  // Made when first asked (a rule over many terms is made often and read seldom), so the terms
  // a rule names must still exist then.
  const std::string& text() const;

 private:
  CCLK_PROMOTION_RULE(KIND kind, const char* domain, bool flag, std::vector<int> clock_types, int priority, int group);
  static CCLK_PROMOTION_RULE* add(std::unique_ptr<CCLK_PROMOTION_RULE> rule);

  KIND m_kind;
  std::string m_domain;
  bool m_flag;
  std::vector<int> m_clock_types;
  int m_priority;
  int m_group;
  // The subject: an element with input-port types, or the terms.
  DEV_ELEMENT_ENUM m_element = DEV_ELEMENT_INVALID;
  std::vector<int> m_iports;
  std::vector<const CDB_ATOM_ITERM*> m_iterms;
  const CDB_ATOM_OTERM* m_oterm = nullptr;
  mutable std::string m_text;
};

class CCLK {
 public:
  // Whether the core-clock module may promote the signal on an input term on its own: the term
  // is driven (through hierarchy ports) and its atom is no I/O buffer or pad, which never take a
  // promoted clock.
  static bool is_iterm_valid_clock_autopromotion_candidate(const CDB_ATOM_ITERM* iterm);
};
