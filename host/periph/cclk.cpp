/*
 * Keeps the process-wide list of clock promotion rules and tells whether an input terminal may be
 * promoted to a clock network automatically. Each create overload builds a rule for one kind of
 * subject, fills in the fields that kind uses and hands it to add(), which stores it. The rule's
 * kind later decides which of those fields text() reads. Rules stay in creation order and live
 * until clear_rules() is called.
 */
#include "host/periph/cclk.h"

#include "host/netlist/cdb.h"

namespace {

std::vector<std::unique_ptr<CCLK_PROMOTION_RULE>>& store() {
  static std::vector<std::unique_ptr<CCLK_PROMOTION_RULE>> rules;
  return rules;
}

std::string join(const std::vector<int>& values) {
  std::string s;
  for (int v : values) s += (s.empty() ? "" : ",") + std::to_string(v);
  // An empty list is written as {} so that it stays visible in the rule text; 1 and 2 give "1,2".
  return s.empty() ? "{}" : s;
}

std::string iterm_text(const CDB_ATOM_ITERM* iterm) { return iterm != nullptr ? iterm->get_string_hpath() : "(null)"; }

}  // namespace

// A null domain becomes an empty string, because a std::string must not be built from a null
// pointer.
CCLK_PROMOTION_RULE::CCLK_PROMOTION_RULE(KIND kind, const char* domain, bool flag, std::vector<int> clock_types, int priority, int group)
    : m_kind(kind), m_domain(domain != nullptr ? domain : ""), m_flag(flag), m_clock_types(std::move(clock_types)), m_priority(priority),
      m_group(group) {}

CCLK_PROMOTION_RULE* CCLK_PROMOTION_RULE::add(std::unique_ptr<CCLK_PROMOTION_RULE> rule) {
  store().push_back(std::move(rule));
  // The list owns the rule and the caller only borrows it. Growing the list moves the owning
  // pointers but not the rules, so the returned pointer stays good until clear_rules().
  return store().back().get();
}

CCLK_PROMOTION_RULE* CCLK_PROMOTION_RULE::create(const std::set<DB_INPUT_PORT_TYPE>& iports, DEV_ELEMENT_ENUM element, const char* domain,
                                                 bool flag, const std::vector<int>& clock_types, int priority, int group) {
  std::unique_ptr<CCLK_PROMOTION_RULE> rule(new CCLK_PROMOTION_RULE(ELEMENT_IPORTS, domain, flag, clock_types, priority, group));
  rule->m_element = element;
  // Coming from a set, the ports are in ascending order without duplicates, so equal sets give
  // equal rule text.
  rule->m_iports.assign(iports.begin(), iports.end());
  return add(std::move(rule));
}

CCLK_PROMOTION_RULE* CCLK_PROMOTION_RULE::create(const CDB_ATOM_ITERM* iterm, const char* domain, bool flag,
                                                 const std::vector<int>& clock_types, int priority, int group) {
  std::unique_ptr<CCLK_PROMOTION_RULE> rule(new CCLK_PROMOTION_RULE(ITERM, domain, flag, clock_types, priority, group));
  // The single terminal is stored even when null, so text() can read the front element and write
  // "(null)" for it.
  rule->m_iterms = {iterm};
  return add(std::move(rule));
}

CCLK_PROMOTION_RULE* CCLK_PROMOTION_RULE::create(const std::vector<CDB_ATOM_ITERM*>& iterms, const char* domain, bool flag,
                                                 const std::vector<int>& clock_types, int priority, int group) {
  std::unique_ptr<CCLK_PROMOTION_RULE> rule(new CCLK_PROMOTION_RULE(ITERMS, domain, flag, clock_types, priority, group));
  rule->m_iterms.assign(iterms.begin(), iterms.end());
  return add(std::move(rule));
}

// For this kind the rule's flag holds driven_by_core, and text() prints it under the same "flag"
// label as for the others.
CCLK_PROMOTION_RULE* CCLK_PROMOTION_RULE::create(const CDB_ATOM_OTERM* oterm, const char* domain, bool driven_by_core,
                                                 const std::vector<int>& clock_types, int priority, int group) {
  std::unique_ptr<CCLK_PROMOTION_RULE> rule(new CCLK_PROMOTION_RULE(OTERM, domain, driven_by_core, clock_types, priority, group));
  rule->m_oterm = oterm;
  return add(std::move(rule));
}

const std::string& CCLK_PROMOTION_RULE::text() const {
  // The text is built on the first call and then reused, so a field changed after that would not
  // show in it.
  if (!m_text.empty()) return m_text;
  std::string subject;
  switch (m_kind) {
    case ELEMENT_IPORTS: subject = "element " + std::to_string(m_element) + " iports " + join(m_iports); break;
    case ITERM: subject = "iterm " + iterm_text(m_iterms.front()); break;
    case ITERMS:
      subject = "iterms ";
      for (std::size_t i = 0; i < m_iterms.size(); ++i) subject += (i != 0 ? "," : "") + iterm_text(m_iterms[i]);
      break;
    case OTERM: subject = "oterm " + (m_oterm != nullptr ? m_oterm->get_string_hpath() : std::string("(null)")); break;
  }
  m_text = subject + " " + m_domain + " flag " + (m_flag ? "1" : "0") + " types " + join(m_clock_types) + " priority " +
           std::to_string(m_priority) + " group " + std::to_string(m_group);
  return m_text;
}

std::vector<int> CCLK_PROMOTION_RULE::get_ordered_clock_type_vector(bool prefer_global) {
  // Regional stays in the middle either way; the preference only decides whether global or
  // periphery is tried first.
  if (prefer_global) return {CDB_CLKBUF_CLOCK_TYPE_GLOBAL, CDB_CLKBUF_CLOCK_TYPE_REGIONAL, CDB_CLKBUF_CLOCK_TYPE_PERIPHERY};
  return {CDB_CLKBUF_CLOCK_TYPE_PERIPHERY, CDB_CLKBUF_CLOCK_TYPE_REGIONAL, CDB_CLKBUF_CLOCK_TYPE_GLOBAL};
}

const std::vector<std::unique_ptr<CCLK_PROMOTION_RULE>>& CCLK_PROMOTION_RULE::rules() { return store(); }

// Destroys the rules themselves, so pointers returned by create() must not be used afterwards.
void CCLK_PROMOTION_RULE::clear_rules() { store().clear(); }

bool CCLK::is_iterm_valid_clock_autopromotion_candidate(const CDB_ATOM_ITERM* iterm) {
  // A terminal without a source has no signal to promote. The atom tests below then turn down
  // terminals on I/O buffers and pads.
  if (iterm == nullptr || iterm->get_source(CDB_TRAVERSE) == nullptr) return false;
  const CDB_ATOM_NODE* atom = iterm->get_atom();
  return !atom->is_io_ibuf() && !atom->is_io_obuf() && !atom->is_io_pad();
}
