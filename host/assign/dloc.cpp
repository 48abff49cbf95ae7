#include "host/assign/dloc.h"

#include <memory>

#include <strings.h>

std::string DLOC_TRANSLATOR::location_text(int gid) const {
  auto it = m_names.find(gid);
  if (it == m_names.end()) return "";
  auto pad = m_pads.find(it->second);
  return pad != m_pads.end() && pad->second == gid ? "PIN_" + it->second : "";
}

bool DLOC_TRANSLATOR::parse(const std::string& text, DEV_ELEMENT_ENUM* element, int* gid) const {
  static constexpr char k_prefix[] = "PIN_";
  constexpr std::size_t prefix_size = sizeof(k_prefix) - 1;
  if (text.size() <= prefix_size || strncasecmp(text.c_str(), k_prefix, prefix_size) != 0) return false;
  auto it = m_pads.find(text.substr(prefix_size));
  if (it == m_pads.end()) return false;
  if (element != nullptr) *element = DEV_ELEMENT_IO_PAD;
  if (gid != nullptr) *gid = it->second;
  return true;
}

DLOC_TRANSLATOR* dloc_get_translator(DEV_PART_ENUM part) {
  static std::unordered_map<int, std::unique_ptr<DLOC_TRANSLATOR>> translators;
  auto& slot = translators[static_cast<int>(part)];
  if (!slot) slot = std::make_unique<DLOC_TRANSLATOR>();
  return slot.get();
}
