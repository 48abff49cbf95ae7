#pragma once
// Atom-netlist walks of the compiler utility library: the atom reached from an atom through a
// given output or input port, pads of I/O buffers, signal comparison, and the boundary-port
// manager of the flow. Fan-outs and sources are followed through hierarchy ports.

#include <functional>
#include <vector>

#include "host/netlist/cdb.h"

class BPM_BOUNDARY_PORT_MANAGER;

// Accepts or rejects an atom; an empty filter accepts every atom.
using CUT_ATOM_FILTER = std::function<bool(const CDB_ATOM_NODE*)>;

class CUT_ATOM_UTIL {
 public:
  // The atom that drives `atom`'s input (iport, index) from an output used as `oport`
  // (DB_MAX_OUTPUT_PORT_TYPE: any), when the filter accepts it; with `traverse`, through
  // hierarchy ports. Null otherwise.
  static CDB_ATOM_NODE* get_atom_via_atom_iterm_oterm(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport,
                                                      DB_OUTPUT_PORT_TYPE oport, uint16_t index = 0,
                                                      bool traverse = false, const CUT_ATOM_FILTER& filter = {});
  // The first atom (in fan-out order) fed by `atom`'s output (oport, index) that the filter
  // accepts; DB_MAX_OUTPUT_PORT_TYPE walks every output term of the atom.
  static CDB_ATOM_NODE* get_atom_via_atom_oterm(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE oport,
                                                uint16_t index = 0, const CUT_ATOM_FILTER& filter = {});
  // Every distinct atom fed by `atom`'s outputs of type `oport` (any index; DB_MAX_OUTPUT_PORT_TYPE:
  // every output), in fan-out order, appended to `out`.
  static void get_atoms_via_atom_oterm(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE oport,
                                       std::vector<CDB_ATOM_NODE*>* out);
  // Every distinct atom of basic type `basic` whose input used as `iport` is fed from `atom`'s
  // outputs of type `oport`, in fan-out order, appended to `out`.
  static void get_atoms_via_atom_oterm_iterm_type(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE oport, DB_INPUT_PORT_TYPE iport,
                                                  CDB_ATOM_BASIC_TYPE basic, std::vector<CDB_ATOM_NODE*>& out);
  // The first atom of default element `element` whose input used as `iport`
  // (DB_MAX_INPUT_PORT_TYPE: any) is fed from `driver`'s outputs of type `oport` (any: every
  // output). Null when none.
  static CDB_ATOM_NODE* get_atom_via_driver_atom_iterm(const CDB_ATOM_NODE* driver, DB_OUTPUT_PORT_TYPE oport,
                                                       DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE iport);
  // The first atom of default element `element` that drives any input of `atom` from an output
  // used as `oport` (any: every output), in input-term order. Null when none.
  static CDB_ATOM_NODE* get_atom_via_driver_atom_oterm(const CDB_ATOM_NODE* atom, DEV_ELEMENT_ENUM element,
                                                       DB_OUTPUT_PORT_TYPE oport);
  // The atom of the input term's source when that source is used as `oport` (any: every port).
  static CDB_ATOM_NODE* get_atom_via_iterm_oterm(const CDB_ATOM_ITERM* iterm,
                                                 DB_OUTPUT_PORT_TYPE oport = DB_MAX_OUTPUT_PORT_TYPE);
  // The first atom in the output term's fan-out whose term is used as `iport` (any: every port)
  // and that the filter accepts.
  static CDB_ATOM_NODE* get_atom_via_oterm_iterm(const CDB_ATOM_OTERM* oterm, DB_INPUT_PORT_TYPE iport,
                                                 const CUT_ATOM_FILTER& filter = {});
};

class CUT_ATOM_IO {
 public:
  // The pad of an I/O buffer: with `positive`, the pad that drives an input buffer's pad input
  // (bit 0) or that an output buffer's pad output (bit 0) drives; otherwise the negative pad of a
  // differential buffer (bit 1). Null when there is none or the atom is no I/O buffer.
  static CDB_ATOM_NODE* get_pad_from_buffer(const CDB_ATOM_NODE* buffer, bool positive);
};

// The signal on an input term: its source (through hierarchy ports) and inversion, or its
// constant.
class CUT_SIGNAL {
 public:
  explicit CUT_SIGNAL(const CDB_ATOM_ITERM* iterm);
  // Same source and inversion, or the same constant; two open terms carry no equal signals.
  bool is_equal_to(const CUT_SIGNAL& other) const;

 private:
  const CDB_ATOM_OTERM* m_source = nullptr;
  bool m_inverted = false;
  CDB_ITERM_TIE_ENUM m_tie = CDB_ITERM_TIE_NONE;
};

class CUT_UTIL {
 public:
  // The flow's boundary-port manager (may be null); the flag is the host's creation request,
  // which the stand-in does not honour: the flow makes the manager.
  static BPM_BOUNDARY_PORT_MANAGER* get_boundary_port_manager(bool create);
};
