// HSSI_LOGICAL_PHYSICAL_MAPPING: which logical input port of a transceiver atom sits on which
// physical port after port rotation, and the select parameters that name them. The rotation pass
// first records an identity pair for every connected rotatable port; once recording ends, each
// swap moves the pair's physical port and rewrites the select parameter of the reference-clock
// select muxes and the TX clock generation block. One object per process, made on first use and
// deleted by the TV and KV module destructors.
#pragma once

#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"

class HSSI_LOGICAL_PHYSICAL_MAPPING {
 public:
  // The process-wide object, made on first use.
  static HSSI_LOGICAL_PHYSICAL_MAPPING* get();
  // Deletes the process-wide object (nothing when there is none).
  static void destroy();

  HSSI_LOGICAL_PHYSICAL_MAPPING();
  virtual ~HSSI_LOGICAL_PHYSICAL_MAPPING();
  HSSI_LOGICAL_PHYSICAL_MAPPING(const HSSI_LOGICAL_PHYSICAL_MAPPING&) = delete;
  HSSI_LOGICAL_PHYSICAL_MAPPING& operator=(const HSSI_LOGICAL_PHYSICAL_MAPPING&) = delete;

  // The rotation moved the atom's input from `old_iport` to `new_iport`.
  void record_port_swap(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_iport, DB_INPUT_PORT_TYPE new_iport);
  // Gives the atom an identity pair for the logical port unless it has a pair for it.
  void ensure_port_mapping(CDB_ATOM_ID atom_id, DB_INPUT_PORT_TYPE iport);
  // The same for a live input of `atom` on `iport`, whose logical port is the one that the atom's
  // reference-clock mapping parameters already send to `iport` (see `written_logical_port`).
  void ensure_port_mapping(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport);
  // A netlist written after a rotation holds a reference-clock mux input on its physical port and,
  // in the mapping parameter of the port it was first connected to, the value that selects the
  // physical port: that undriven port is the input's logical port. `physical` otherwise.
  DB_INPUT_PORT_TYPE written_logical_port(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE physical) const;
  // A merged slave takes the master's logical port for the physical port.
  void copy_port_mapping_from_master(CDB_ATOM_ID master_id, CDB_ATOM_ID slave_id, DB_INPUT_PORT_TYPE iport);
  bool add_port_mapping(CDB_ATOM_ID atom_id, DB_INPUT_PORT_TYPE logical, DB_INPUT_PORT_TYPE physical);
  DB_INPUT_PORT_TYPE find_logical_port(CDB_ATOM_ID atom_id, DB_INPUT_PORT_TYPE physical);
  // True when the pair changed (always while recording).
  bool update_port_mapping(CDB_ATOM_ID atom_id, DB_INPUT_PORT_TYPE logical, DB_INPUT_PORT_TYPE new_physical);
  bool is_mapped_port(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport) const;

  // TX CGB: the select parameter that names the (logical) port, as the block's select parameters
  // said when first asked about this atom.
  CGA_ENUM_DATA_ENUM get_cgb_select_parameter(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport);
  bool is_cgb_fixed_port(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport) const;
  // TX CGB: whether a clock on `iport` can follow the port rotation: the input is fixed, or a
  // select parameter names it (by its value, or as that port's own parameter).
  bool is_cgb_input_selectable(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport) const;

  void remap_cdr_refclk_select(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE logical, DB_INPUT_PORT_TYPE new_physical);
  void remap_lc_refclk_select(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE logical, DB_INPUT_PORT_TYPE new_physical);
  void remap_tx_cgb_select(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE logical, DB_INPUT_PORT_TYPE new_physical);

  // False when two rotatable ports of the atom carry the same select value (two logical inputs on
  // one physical port); true otherwise, and for atoms of other kinds.
  bool verify_logical_to_physical_mapping(const CDB_ATOM_NODE* atom) const;

  bool is_recording() const { return m_recording; }
  void set_recording(bool recording) { m_recording = recording; }
  // The (logical, physical) pairs by atom id, in insertion order.
  const std::map<CDB_ATOM_ID, std::vector<std::pair<int, int>>>& get_previously_updated_atoms() const {
    return m_previously_updated_atoms;
  }

 private:
  std::vector<std::pair<int, int>>& touched_ports(CDB_ATOM_ID atom_id);
  void remap_refclk_select(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE logical, DB_INPUT_PORT_TYPE new_physical);

  bool m_recording = true;
  std::map<CDB_ATOM_ID, std::vector<std::pair<int, int>>> m_previously_updated_atoms;
  // What each TX CGB's select parameters said before any rewrite: port -> parameter, by atom id
  // (an id is never reused, so a later atom never inherits another one's entry).
  std::unordered_map<CDB_ATOM_ID, std::map<int, int>> m_atom_intermediate_port_param_map;
};
