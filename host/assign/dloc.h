#pragma once
// Location translator of a part: reads location assignment texts. The stand-in's parts name their
// pads "PIN_<pad name>"; the device generator of a part registers every pad name with the die
// global id of its pad.

#include <string>
#include <unordered_map>

#include "host/device/dev_device.h"
#include "host/device/dev_element.h"

class DLOC_TRANSLATOR {
 public:
  // Reads `text` ("PIN_RX0", any case in the prefix, the pad name exact); on success gives the
  // I/O pad element and the pad's die global id. False (outputs untouched) for any other text.
  bool parse(const std::string& text, DEV_ELEMENT_ENUM* element, int* gid) const;

  // The text a location assignment takes for the pad of die global id `gid` ("PIN_RX0"), or ""
  // when no pad has that id.
  std::string location_text(int gid) const;

  // Registers a pad; a name given again takes the new id.
  void add_pad(const std::string& pad_name, int gid) {
    m_pads[pad_name] = gid;
    m_names[gid] = pad_name;
  }
  void clear() {
    m_pads.clear();
    m_names.clear();
  }
  std::size_t pad_count() const { return m_pads.size(); }

 private:
  std::unordered_map<std::string, int> m_pads;
  std::unordered_map<int, std::string> m_names;  // by die global id, the last name given
};

// The translator of a part (made empty on first use, kept for the process).
DLOC_TRANSLATOR* dloc_get_translator(DEV_PART_ENUM part);
