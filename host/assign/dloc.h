#pragma once
// Location translator of a part: reads location assignment texts. The stand-in's parts name their
// pads "PIN_<pad name>"; the device generator of a part registers every pad name with the die
// global id of its pad.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  void add_pad(const std::string& pad_name, int gid);
  void clear();
  std::size_t pad_count() const { return m_name_count; }

 private:
  // One record per pad registered: its name as a span of one text pool and its gid. Two
  // open-addressed tables (at most half full) hold record index + 1 (0: empty): by name the
  // name's latest record, by gid the gid's latest record. A string and a hash node per pad and
  // per table cost about five times as much on the largest parts.
  struct PAD {
    uint32_t begin;
    uint32_t length;
    int gid;
  };
  std::string_view name_of(const PAD& pad) const { return std::string_view(m_text).substr(pad.begin, pad.length); }
  // The slot of a name's or gid's latest record, or the empty slot where it would go.
  std::size_t name_slot(std::string_view name) const;
  std::size_t gid_slot(int gid) const;
  void grow();

  std::string m_text;
  std::vector<PAD> m_records;
  std::vector<uint32_t> m_by_name;
  std::vector<uint32_t> m_by_gid;
  std::size_t m_name_count = 0;
};

// The translator of a part (made empty on first use, kept for the process).
DLOC_TRANSLATOR* dloc_get_translator(DEV_PART_ENUM part);
