/*
 * Maps pad names to die global ids and back through two linear-probed tables that index one shared
 * list of records. add_pad() appends a record and points both tables at it; parse() goes from a
 * text to a gid, and location_text() from a gid back to a text. The tables have no slots until the
 * first add_pad(), so both readers test for that before they probe.
 */
#include "host/assign/dloc.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_map>

#include <strings.h>

#include "host/msg/msg.h"

// The mask needs a power-of-two table size, and the probe ends on an unknown name only because
// add_pad() keeps half the slots empty. It must not run on a table without slots.
std::size_t DLOC_TRANSLATOR::name_slot(std::string_view name) const {
  const std::size_t mask = m_by_name.size() - 1;
  for (std::size_t i = std::hash<std::string_view>()(name) & mask;; i = (i + 1) & mask) {
    const uint32_t slot = m_by_name[i];
    if (slot == 0 || name_of(m_records[slot - 1]) == name) return i;
  }
}

std::size_t DLOC_TRANSLATOR::gid_slot(int gid) const {
  const std::size_t mask = m_by_gid.size() - 1;
  // The gids of a part's pads are mostly consecutive: a multiplicative hash spreads them.
  for (std::size_t i = (static_cast<uint32_t>(gid) * 0x9e3779b1u) & mask;; i = (i + 1) & mask) {
    const uint32_t slot = m_by_gid[i];
    if (slot == 0 || m_records[slot - 1].gid == gid) return i;
  }
}

// Doubles both tables and files every name's and gid's latest record again (later records win).
void DLOC_TRANSLATOR::grow() {
  const std::size_t size = std::max<std::size_t>(64, 2 * m_by_name.size());
  m_by_name.assign(size, 0);
  m_by_gid.assign(size, 0);
  for (uint32_t r = 0; r < m_records.size(); ++r) {
    m_by_name[name_slot(name_of(m_records[r]))] = r + 1;
    m_by_gid[gid_slot(m_records[r].gid)] = r + 1;
  }
}

void DLOC_TRANSLATOR::add_pad(const std::string& pad_name, int gid) {
  if (m_records.size() + 1 >= UINT32_MAX || m_text.size() + pad_name.size() > UINT32_MAX) {
    MSG_INTERNAL_ERROR::report("pad names fit their pool", "DLOC", "host/assign/dloc", __LINE__);
  }
  // Growing comes before any slot reference is taken, since it reallocates both tables. With 64
  // slots, the 33rd record (2 * 33 = 66) doubles them to 128.
  if (2 * (m_records.size() + 1) > m_by_name.size()) grow();
  uint32_t& by_name = m_by_name[name_slot(pad_name)];
  PAD pad{0, static_cast<uint32_t>(pad_name.size()), gid};
  if (by_name != 0) {
    pad.begin = m_records[by_name - 1].begin;  // the name is pooled already
  } else {
    pad.begin = static_cast<uint32_t>(m_text.size());
    m_text += pad_name;
    ++m_name_count;
  }
  m_records.push_back(pad);
  const auto record = static_cast<uint32_t>(m_records.size());
  by_name = record;
  m_by_gid[gid_slot(gid)] = record;
}

void DLOC_TRANSLATOR::clear() {
  m_text.clear();
  m_records.clear();
  m_by_name.clear();
  m_by_gid.clear();
  m_name_count = 0;
}

std::string DLOC_TRANSLATOR::location_text(int gid) const {
  if (m_by_gid.empty()) return "";
  const uint32_t by_gid = m_by_gid[gid_slot(gid)];
  if (by_gid == 0) return "";
  // The gid's latest name, unless that name was given to another pad since.
  const std::string_view name = name_of(m_records[by_gid - 1]);
  // If RX0 went to gid 5 and later to gid 9, gid 5 still leads to the name RX0, but the name's
  // record says 9, so the result is empty.
  const uint32_t by_name = m_by_name[name_slot(name)];
  return m_records[by_name - 1].gid == gid ? "PIN_" + std::string(name) : "";
}

bool DLOC_TRANSLATOR::parse(const std::string& text, DEV_ELEMENT_ENUM* element, int* gid) const {
  static constexpr char k_prefix[] = "PIN_";
  constexpr std::size_t prefix_size = sizeof(k_prefix) - 1;
  // The size test also refuses a bare "PIN_", which names no pad.
  if (text.size() <= prefix_size || strncasecmp(text.c_str(), k_prefix, prefix_size) != 0) return false;
  if (m_by_name.empty()) return false;
  const uint32_t by_name = m_by_name[name_slot(std::string_view(text).substr(prefix_size))];
  if (by_name == 0) return false;
  if (element != nullptr) *element = DEV_ELEMENT_IO_PAD;
  if (gid != nullptr) *gid = m_records[by_name - 1].gid;
  return true;
}

DLOC_TRANSLATOR* dloc_get_translator(DEV_PART_ENUM part) {
  static std::unordered_map<int, std::unique_ptr<DLOC_TRANSLATOR>> translators;
  // The map holds pointers and drops none, so a returned translator stays where it is as parts are
  // added.
  auto& slot = translators[static_cast<int>(part)];
  if (!slot) slot = std::make_unique<DLOC_TRANSLATOR>();
  return slot.get();
}
