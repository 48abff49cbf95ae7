#pragma once
// Atom-type information: every atom type of the stand-in's families with its user-facing name,
// basic type, default device element, kind and port maps (port type and width of each input and
// output port). An atom's terms must lie on its type's ports; types without port maps (black
// boxes, hierarchy ports) take any.

#include <string>
#include <vector>

#include "host/device/dev_element.h"
#include "host/netlist/cdb.h"

// One port of an atom type: its port type, its width (bits 0 .. size-1) and whether it is a
// virtual port (not a physical pin of the block; such entries are skipped by port-map walks).
struct WYS_PORT_MAP_ENTRY {
  int port_type_index = 0;
  int size = 0;
  int is_virtual = 0;
};

struct WYS_ATOM_TYPE_INFO {
  CDB_ATOM_TYPE type;
  const char* name;  // user-facing name, also the design-file name
  CDB_ATOM_BASIC_TYPE basic_type;
  DEV_ELEMENT_ENUM element;
  CDB_ATOM_KIND_ENUM kind;
  std::vector<WYS_PORT_MAP_ENTRY> inputs;
  std::vector<WYS_PORT_MAP_ENTRY> outputs;
};

class WYS_INFO {
 public:
  // The type's record; null for an unknown type.
  static const WYS_ATOM_TYPE_INFO* get_type_info(CDB_ATOM_TYPE type);
  // The type named `name` (exact); null when none.
  static const WYS_ATOM_TYPE_INFO* find_type_by_name(const std::string& name);
  // All types in table order.
  static const std::vector<WYS_ATOM_TYPE_INFO>& get_types();

  // The user-facing name of the type (the same for every family here); "" for an unknown type.
  static const char* get_wysiwyg_string_name(CDB_ATOM_TYPE type, DEV_FAMILY_ENUM family = DEV_FAMILY_NONE);
  static DEV_ELEMENT_ENUM get_default_dev_element(CDB_ATOM_TYPE type);

  // The input-port map of the type: entries in table order; null and size 0 for an unknown type.
  static const WYS_PORT_MAP_ENTRY* get_port_map(CDB_ATOM_TYPE type);
  static int get_port_map_size(CDB_ATOM_TYPE type);
  // The input port's entry, or null when the type lacks it.
  static const WYS_PORT_MAP_ENTRY* get_input_port(CDB_ATOM_TYPE type, DB_INPUT_PORT_TYPE port);
  // The input port's entry by value; size 0 when the type lacks it. The physical variant is the
  // host's selector of alternative pin-outs; every stand-in type has one.
  static WYS_PORT_MAP_ENTRY get_input_port_map_value(CDB_ATOM_TYPE type, DB_INPUT_PORT_TYPE port,
                                                     int physical_variant = 1);
  static const WYS_PORT_MAP_ENTRY* get_output_port(CDB_ATOM_TYPE type, DB_OUTPUT_PORT_TYPE port);

  // Whether an atom of the type may have a term on (port, index): the port is in the type's map
  // and the index below its width; any port for a type without port maps.
  static bool accepts_input(CDB_ATOM_TYPE type, int port, int index);
  static bool accepts_output(CDB_ATOM_TYPE type, int port, int index);

  // The type's ordered inputs: single-bit input ports whose term an atom holds in a slot of its
  // own, the slot's position being the port's place in this list (empty for most types).
  static const std::vector<DB_INPUT_PORT_TYPE>& get_ordered_inputs(CDB_ATOM_TYPE type);
};

// Makes an atom of a known type in `netlist` (basic type, element and kind from the table); null
// for an unknown type or a name already taken.
CDB_ATOM_NODE* wys_create_atom(CDB_ATOM_NETLIST* netlist, const std::string& hpath, CDB_ATOM_TYPE type);

// Atom types that the plug-in names by number (the stand-in's numbers for them).
inline constexpr CDB_ATOM_TYPE CDB_ATOM_TERMOLAV_HSSI_PMA_CDR_REFCLK_SELECT_MUX_ENUM = static_cast<CDB_ATOM_TYPE>(153);
inline constexpr CDB_ATOM_TYPE CDB_ATOM_TERMOLAV_HSSI_PMA_TX_CGB_ENUM = static_cast<CDB_ATOM_TYPE>(154);
inline constexpr CDB_ATOM_TYPE CDB_ATOM_TERMOLAV_HSSI_PMA_LC_REFCLK_SELECT_MUX_ENUM = static_cast<CDB_ATOM_TYPE>(158);
inline constexpr CDB_ATOM_TYPE CDB_ATOM_KOLVANEV_HSSI_PMA_CDR_REFCLK_SELECT_MUX_ENUM = static_cast<CDB_ATOM_TYPE>(560);
inline constexpr CDB_ATOM_TYPE CDB_ATOM_KOLVANEV_HSSI_PMA_TX_CGB_ENUM = static_cast<CDB_ATOM_TYPE>(565);

// Stand-in families: an atom type equals its basic type.
inline CDB_ATOM_TYPE cdb_get_atom_type(DEV_FAMILY_ENUM, CDB_ATOM_BASIC_TYPE basic, bool) {
  return static_cast<CDB_ATOM_TYPE>(basic);
}
inline CDB_ATOM_BASIC_TYPE cdb_get_atom_basic_type(CDB_ATOM_TYPE type) { return static_cast<CDB_ATOM_BASIC_TYPE>(type); }
