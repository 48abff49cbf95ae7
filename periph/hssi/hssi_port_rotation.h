// Port rotation after placement: the router may have reached a transceiver atom through another
// port of an equivalent group than the one the atom netlist names, and the rotation object brings
// the netlist (terms and select parameters) into line with what was placed and routed.
//
// HSSI_PORT_ROTATOR hands out the rotation object of the user family; the object's virtual steps
// do the work. The post-placement pass owns the order: clock-input rotation, output-port rotation,
// the control-plane bonding fix-up, and the FXMM interface fix-up when its sources are placed.
// The caller owns the rotation object and deletes it (plain delete or hssi_delete) before the
// rotator, whose destructor deletes the family rotators.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "host/base/mem.h"
#include "host/device/dev_element.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_symbol.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"

class AMM_ATOM_MOD_UTILITY;
class PCC_MODULE;
class DYGR_PLACE_INFO;
class DYGR_ROUTE_INFO;
class FPP_CELL;
class FPP_LOCATION;
class FPP_DESIGN;
class FPP_LINK;
class HSSI_MODULE;
class HSSI_MODULE_SYMBOL_TABLE;
class HSSI_PORT_ROTATION;

class HSSI_PORT_ROTATOR {
 public:
  MEM_TRACKED_CLASS_OPERATORS

  HSSI_PORT_ROTATOR();
  HSSI_PORT_ROTATOR(const HSSI_PORT_ROTATOR&) = delete;
  HSSI_PORT_ROTATOR& operator=(const HSSI_PORT_ROTATOR&) = delete;
  virtual ~HSSI_PORT_ROTATOR();
  // The family's rotation object for the module; null in this base class.
  virtual HSSI_PORT_ROTATION* create_port_rotation(HSSI_MODULE* module);

  // A new rotation object of the user family (49 and 9: TERMOLAV, 8: KOLVANEV) that the caller
  // owns; any other family is an internal error.
  HSSI_PORT_ROTATION* get_port_rotation(HSSI_MODULE* module, int user_family);
  // The family rotators registered so far, by user family.
  const std::map<int, HSSI_PORT_ROTATOR*>& get_family_rotators() const { return m_family_rotators; }

 private:
  void register_family_rotators();

  std::map<int, HSSI_PORT_ROTATOR*> m_family_rotators;  // owned
};

class HSSI_TERMOLAV_PORT_ROTATOR : public HSSI_PORT_ROTATOR {
 public:
  HSSI_TERMOLAV_PORT_ROTATOR();
  HSSI_PORT_ROTATION* create_port_rotation(HSSI_MODULE* module) override;
};

class HSSI_KOLVANEV_PORT_ROTATOR : public HSSI_PORT_ROTATOR {
 public:
  HSSI_KOLVANEV_PORT_ROTATOR();
  HSSI_PORT_ROTATION* create_port_rotation(HSSI_MODULE* module) override;
};

// One input-term move of an atom: from the old port (type, index, term) to the new one; either
// term may be null.
struct HSSI_PORT_SWAP {
  DB_INPUT_PORT_TYPE old_iport_type = DB_MAX_INPUT_PORT_TYPE;
  uint16_t old_iport_index = 0;
  CDB_ATOM_ITERM* old_iterm = nullptr;
  DB_INPUT_PORT_TYPE new_iport_type = DB_MAX_INPUT_PORT_TYPE;
  uint16_t new_iport_index = 0;
  CDB_ATOM_ITERM* new_iterm = nullptr;
};

// Orders atoms by id, so that walks over buffered swaps do not depend on addresses.
struct HSSI_ATOM_ID_LESS {
  bool operator()(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const { return a->get_id() < b->get_id(); }
};

class HSSI_PORT_ROTATION {
 public:
  MEM_TRACKED_CLASS_OPERATORS

  explicit HSSI_PORT_ROTATION(HSSI_MODULE* module);
  // A rotation for a module that is not a TERMOLAV module: the term moves, the swap buffering and
  // the select-parameter fix-ups work on this design through this atom-modification utility.
  HSSI_PORT_ROTATION(PCC_MODULE* module, FPP_DESIGN* design, HSSI_MODULE_SYMBOL_TABLE* symbol_table, AMM_ATOM_MOD_UTILITY* amu);
  HSSI_PORT_ROTATION(const HSSI_PORT_ROTATION&) = delete;
  HSSI_PORT_ROTATION& operator=(const HSSI_PORT_ROTATION&) = delete;

  // The family's steps; the base does nothing (the control-plane bonding fix-up answers false).
  virtual void fixup_netlist_for_clock_input_rotation() {}
  virtual void fixup_netlist_for_output_port_rotation() {}
  virtual bool fixup_netlist_for_control_plane_bonding() { return false; }
  virtual void fixup_fxmm_interface() {}
  // Clock-input rotation of one (source output, destination input) pair: every placed link of the
  // pair whose route enters the destination block through another input than the netlist names
  // moves the atom's input there (or its whole xN bundle), rewrites the select parameter and
  // records the move in the logical-to-physical mapping; a route that enters where the netlist
  // says is recorded as an identity.
  void fixup_netlist_for_link_routing_in_input_port_rotation(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type,
                                                             uint16_t src_port_index, DEV_ELEMENT_ENUM dst_dev_type,
                                                             DB_INPUT_PORT_TYPE dst_port_type, uint16_t dst_port_index);
  // The family's answers for that walk: whether the input moves with its xN bundle, how one input
  // and one bus move (by default at once), what a move that the incremental compilation forbids
  // does (by default an error naming the input), and the trace prefix and its indentation.
  virtual bool rotates_as_bundle(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port);
  virtual void move_input(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_port, uint16_t old_index, DB_INPUT_PORT_TYPE new_port, uint16_t new_index);
  virtual void move_bus(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_port, DB_INPUT_PORT_TYPE new_port);
  virtual void refuse_rotation(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, DB_INPUT_PORT_TYPE routed_port);
  virtual const char* trace_prefix() const;
  virtual void trace_indent(bool in) const;
  // The input (port, index) of the destination block at `dst_location` that a route enters from
  // the routing element `entry_gid`: that element's, or the first of its fan-outs' that serves
  // an input of the block; DB_MAX_INPUT_PORT_TYPE when none does.
  std::pair<DB_INPUT_PORT_TYPE, uint16_t> routed_input(const DYGR_ROUTE_INFO* route_info, const DYGR_PLACE_INFO* place_info, int entry_gid,
                                                       DEV_ELEMENT_ENUM dst_dev_type, const FPP_LOCATION* dst_location) const;
  virtual bool is_buffered_iport_type(DB_INPUT_PORT_TYPE /*iport_type*/) { return false; }
  // Whether a move off this input of this atom is buffered (by default: by the port type alone).
  virtual bool is_buffered_iport(const CDB_ATOM_NODE* /*atom*/, DB_INPUT_PORT_TYPE iport_type) { return is_buffered_iport_type(iport_type); }
  virtual bool record_connected_iports(FPP_SYMBOL /*blk_type*/, const HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT>& /*iports*/) {
    return false;
  }
  virtual bool is_cgb_clock_source_without_iport(int /*x1_clock_source_sel*/) { return false; }
  // Which select parameter of a TX CGB a move off `old_iport_type` rewrites: the x1 clock source
  // (5023), the xN clock source (5024) or none. By default the xN source for an xN input of a CGB
  // in bonded mode, the x1 source otherwise.
  enum CGB_SELECT { CGB_SELECT_NONE, CGB_SELECT_X1, CGB_SELECT_XN };
  virtual CGB_SELECT tx_cgb_select_for_move(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_iport_type);
  // The atom kinds whose select parameters the deferred fix-up rewrites (by default the
  // TERMOLAV reference-clock muxes and TX CGB).
  virtual bool is_deferred_refclk_mux(const CDB_ATOM_NODE* atom) const;
  virtual bool is_deferred_tx_cgb(const CDB_ATOM_NODE* atom) const;
  // The input port that a CDR or LC reference-clock select value (3 to 26) names;
  // DB_MAX_INPUT_PORT_TYPE for any other value.
  static DB_INPUT_PORT_TYPE refclk_select_to_iport(int value);
  virtual bool are_fxmm_interface_sources_placed() { return false; }
  virtual ~HSSI_PORT_ROTATION();

  // ---- Term moves (clock-input rotation)

  // Moves the atom's input term (old type, index) to (new type, index), or buffers the move when
  // the old port is a buffered type and the atom has no move between the same two types yet.
  void rotate_iterm(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_iport_type, uint16_t old_iport_index, DB_INPUT_PORT_TYPE new_iport_type,
                    uint16_t new_iport_index);
  // Moves every bit of one port to the same bit of another port of equal width.
  void rotate_iterm_bus(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_iport_type, DB_INPUT_PORT_TYPE new_iport_type);
  // Moves several input terms of one atom at once, as one permutation: every moving term leaves
  // its port before any arrives, so a term moved onto a port that another moving term vacates
  // keeps its signal. Each move is (old port, old index) to (new port, new index); a move whose
  // old term is missing or undriven does nothing. An open or logically grounded term on a target
  // takes a vacated place. Two moves off one input, two onto one input, or a target that another
  // signal drives and keeps, is an internal error naming the atom; a target that already carries
  // the same signal absorbs the moving term.
  struct TERM_MOVE {
    DB_INPUT_PORT_TYPE old_iport_type;
    uint16_t old_iport_index;
    DB_INPUT_PORT_TYPE new_iport_type;
    uint16_t new_iport_index;
  };
  void move_iterms(CDB_ATOM_NODE* atom, const std::vector<TERM_MOVE>& moves);
  // ---- FXMM interface fix-up (interfaces of the block type `fxmm_type`)

  // True when every FXMM interface cell is placed and every design cell that drives its bus
  // inputs 3353 and 3350 is placed (true without FXMM interfaces).
  bool fxmm_interface_sources_placed(FPP_SYMBOL fxmm_type);
  // Moves every bus bit of the placed FXMM interfaces into the slice of the channel where its
  // source was placed, then gives the interfaces at each location the same connections.
  void fixup_fxmm_interfaces(FPP_SYMBOL fxmm_type);
  // One interface's bus port: the bit with literal index i of a source in channel k moves to
  // 27 * b * k + i mod (27 * b), b being the port's width / 90 (one permutation of the atom).
  void remap_fxmm_interface_bus(FPP_CELL* cell, DB_INPUT_PORT_TYPE port);

  // Per atom in id order: sorts its buffered moves, fixes its select parameters and commits.
  void unbuffer_swaps();
  // The atom's moves in a conflict-free order with the closing moves that complete cycles.
  std::vector<HSSI_PORT_SWAP> sort_swaps(CDB_ATOM_NODE* atom, const std::vector<HSSI_PORT_SWAP>& swaps);
  void commit_sorted_swaps(const std::vector<HSSI_PORT_SWAP>& sorted_swaps, CDB_ATOM_NODE* atom);

  // ---- Select-parameter fix-ups

  // After a move: the select parameter of the atom names the new port (atoms with buffered moves
  // are left to the deferred fix-up).
  void fixup_atom_parameters_for_iterm_rotation(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_iport_type, uint16_t old_iport_index,
                                                DB_INPUT_PORT_TYPE new_iport_type, uint16_t new_iport_index);
  // Before the atom's buffered moves are committed: its select parameter follows the port it
  // selects.
  void fixup_params_for_deferred_atoms(CDB_ATOM_NODE* atom, const std::vector<HSSI_PORT_SWAP>& swaps);

  // ---- Output-port rotation

  // The block types of a link's source and destination elements; an element or port that names
  // nothing, or an element without a block type, is an internal error.
  std::pair<FPP_SYMBOL, FPP_SYMBOL> link_block_types(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type, DEV_ELEMENT_ENUM dst_dev_type,
                                                     DB_INPUT_PORT_TYPE dst_port_type) const;
  // Every placed destination of the element whose input (port, index) the source element's output
  // (port, index) drives in the netlist: its parent's links from the source's parent go through
  // the link-routing fix-up below (with the fallback links when the parent has none on the port).
  void fixup_output_port_links(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_port_index,
                               DEV_ELEMENT_ENUM dst_dev_type, DB_INPUT_PORT_TYPE dst_port_type, uint16_t dst_port_index);
  // The links to try when the destination parent has none on its port (by default none).
  virtual void output_rotation_fallback_links(FPP_CELL* /*dst_parent_cell*/, FPP_SYMBOL /*dst_blk_type*/, std::vector<FPP_LINK*>& /*links*/) {}

  // For each of the links that leaves the source parent cell's port `src_port_symbol`: when its
  // route leaves from another output port (or another block at the source location) than
  // (src_port_type, src_index), the destination input term is reconnected to that port of the
  // first atom placed at the routed block. A routed block without an atom is an internal error.
  virtual void fixup_netlist_for_link_routing_in_output_port_rotation(const std::vector<FPP_LINK*>& links, CDB_ATOM_NODE* src_atom,
                                                              FPP_CELL* src_parent_cell, FPP_SYMBOL src_port_symbol,
                                                              DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index,
                                                              FPP_CELL* dst_parent_cell, CDB_ATOM_ITERM* dst_iterm);

  // Hands the moves made since the last report to the fitter's placement report (one entry per
  // input moved, with the atom's parameters rewritten since it was first looked at) and forgets
  // them.
  void report_moves();

  HSSI_MODULE* get_hssi_module() const { return m_hssi_module; }
  const std::map<CDB_ATOM_NODE*, std::vector<HSSI_PORT_SWAP>, HSSI_ATOM_ID_LESS>& get_buffered_swaps() const { return m_buffered_swaps; }

 protected:
  // One input term moved from one port to another, for the report.
  struct MOVE {
    CDB_ATOM_NODE* atom;
    DB_INPUT_PORT_TYPE from;
    uint16_t from_bit;
    DB_INPUT_PORT_TYPE to;
    uint16_t to_bit;
  };
  // Buffers the move when its old port is buffered for the atom and the atom has no move between
  // the same two ports yet; false when the move is to be made at once.
  bool buffer_move(CDB_ATOM_NODE* atom, const HSSI_PORT_SWAP& swap);
  // Remembers the atom's parameters before the rotation first touches it.
  void note_parameters_before_rotation(const CDB_ATOM_NODE* atom);
  void note_move(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE from, uint16_t from_bit, DB_INPUT_PORT_TYPE to, uint16_t to_bit) {
    m_moves.push_back({atom, from, from_bit, to, to_bit});
  }

  HSSI_MODULE* m_hssi_module;  // not owned; null for a module of another family
  PCC_MODULE* m_module;        // not owned
  std::map<CDB_ATOM_NODE*, std::vector<HSSI_PORT_SWAP>, HSSI_ATOM_ID_LESS> m_buffered_swaps;
  FPP_DESIGN* m_design;
  HSSI_MODULE_SYMBOL_TABLE* m_symbol_table;
  AMM_ATOM_MOD_UTILITY* m_amu;
  std::vector<MOVE> m_moves;
  std::map<CDB_ATOM_ID, std::vector<CGA_PARAM_STORE::ENTRY>> m_parameters_before;
};

// The KOLVANEV rotation: every step is the base's (nothing to do; the control-plane bonding
// fix-up answers true).
class HSSI_KOLVANEV_PORT_ROTATION : public HSSI_PORT_ROTATION {
 public:
  explicit HSSI_KOLVANEV_PORT_ROTATION(HSSI_MODULE* module);
  ~HSSI_KOLVANEV_PORT_ROTATION() override;
  bool fixup_netlist_for_control_plane_bonding() override { return true; }
};
