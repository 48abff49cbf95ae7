#pragma once
// The atom netlist: atoms (CDB_ATOM_NODE) with their input terms (CDB_ATOM_ITERM) and output terms
// (CDB_ATOM_OTERM), netlists with child netlists under black-box atoms, hierarchy ports that join
// a term on one side of a black-box boundary to a term on the other, and the chip entry of the
// compilation.
//
// Atom ids are unique in the process and never reused; an atom is found by id in O(1) from any
// netlist of its tree. Deleting an atom leaves a null entry in its netlist's raw node list; every
// iteration skips those entries. Terms keep their declaration order; fan-out lists keep the order
// in which the input terms were connected.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/base/id_index.h"
#include "host/device/dev_element.h"
#include "host/netlist/cga.h"
#include "host/netlist/db_port_types.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class CDB_CHIP_DB_ENTRY;
class HDB_INSTANCE_NAME;
class HDB_NAME_SERVICE;

void cdb_hier_set_equivalent(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm);

using CDB_ATOM_ID = uint32_t;
inline constexpr CDB_ATOM_ID CDB_ILLEGAL_ATOM_ID = 0xffffffffu;

// Atom types (the WYSIWYG types of the atom-type information) and basic types. Open enumerations;
// in the stand-in's families an atom type equals its basic type.
enum CDB_ATOM_TYPE : int { CDB_ATOM_TYPE_NONE = 0 };
enum CDB_ATOM_BASIC_TYPE : int { CDB_ATOM_BASIC_TYPE_NONE = 0 };

// Kind of an atom, as the traversing walk distinguishes them.
enum CDB_ATOM_KIND_ENUM : int {
  CDB_ATOM_KIND_NORMAL = 0,
  CDB_ATOM_KIND_BLACK_BOX = 5,   // stands for a child netlist
  CDB_ATOM_KIND_TOP_ONLY = 281,  // visited by the traversing walk only in the top netlist
};

// Iteration and connectivity mode: raw (this netlist only, hierarchy ports not followed) or
// traversing (through black boxes and hierarchy ports).
enum CDB_TRAVERSE_MODE : int { CDB_RAW = 0, CDB_TRAVERSE = 1 };

// What an input term is connected to besides an output term.
enum CDB_ITERM_TIE_ENUM : int {
  CDB_ITERM_TIE_NONE = 0,
  CDB_ITERM_TIE_GND = 1,
  CDB_ITERM_TIE_VCC = 2,
  CDB_ITERM_TIE_LOGICAL_GND = 3,
  CDB_ITERM_TIE_LOGICAL_VCC = 4,
};

// Global-signal type of an input term: 0 none, 1 global, 2 regional (as the core-clock
// promotion writes them).
enum CDB_ATOM_ITERM_GLOBAL_TYPE_ENUM : int {
  CDB_ITERM_GLOBAL_NONE = 0,
  CDB_ITERM_GLOBAL_GLOBAL = 1,
  CDB_ITERM_GLOBAL_REGIONAL = 2,
};

class CDB_ATOM_ITERM {
 public:
  // The slot number of a term in no ordered slot.
  static constexpr uint8_t k_no_slot = 0xff;

  CDB_ATOM_NODE* get_atom() const { return m_atom; }
  CDB_ATOM_NODE* get_my_node() const { return m_atom; }
  DB_INPUT_PORT_TYPE get_any_usage_as() const { return m_usage; }
  uint16_t get_literal_index() const { return m_literal_index; }
  // True when the term is used as `type` (exactly that port type).
  bool is_used_as(DB_INPUT_PORT_TYPE type) const { return m_usage == type; }

  // The driving output term; in traversing mode hierarchy ports are followed to the driver
  // outside or inside a black box. Null when the term is open or tied.
  CDB_ATOM_OTERM* get_source(CDB_TRAVERSE_MODE mode = CDB_RAW) const;
  // Connected: driven by an output term or tied to a constant.
  bool is_connected() const { return m_source != nullptr || m_tie != CDB_ITERM_TIE_NONE; }
  bool is_gnd() const { return m_tie == CDB_ITERM_TIE_GND; }
  bool is_vcc() const { return m_tie == CDB_ITERM_TIE_VCC; }
  bool is_logical_gnd() const { return m_tie == CDB_ITERM_TIE_LOGICAL_GND; }
  bool is_tied() const { return m_tie != CDB_ITERM_TIE_NONE; }
  CDB_ITERM_TIE_ENUM get_tie() const { return m_tie; }
  // Ties the term to a constant (dropping its source); CDB_ITERM_TIE_NONE leaves it open.
  void set_tie(CDB_ITERM_TIE_ENUM tie);
  // Leaves the term open: no source, no tie.
  void disconnect();
  // Re-types the term: its usages give way to `usage` (also its port type) at `literal_index`.
  // The caller keeps the atom free of two terms of one usage and index.
  void set_usage(DB_INPUT_PORT_TYPE usage, uint16_t literal_index);

  bool is_inverted() const { return m_inverted; }
  void set_inverted(bool inverted) { m_inverted = inverted; }
  void clear_invert() { m_inverted = false; }

  CDB_ATOM_ITERM_GLOBAL_TYPE_ENUM get_global() const { return m_global; }
  void set_global(CDB_ATOM_ITERM_GLOBAL_TYPE_ENUM global) { m_global = global; }

  // The output term on the other side of a hierarchy boundary that carries this term's signal
  // on (a black box's input continues at a term inside it; an inner term leaving the black box
  // continues at the black box's output), or null.
  CDB_ATOM_OTERM* get_hier_equivalent_oterm() const { return m_hier_oterm; }

  // "<atom hpath>:<port>/<literal index>" ("top|ch0|rx_buf:2897/0")
  std::string get_string_hpath() const;

 private:
  friend class CDB_ATOM_NODE;
  friend class CDB_ATOM_OTERM;
  friend class CDB_ATOM_NETLIST;
  friend class AMM_ATOM_MOD_UTILITY;
  friend void cdb_hier_set_equivalent(CDB_ATOM_ITERM*, CDB_ATOM_OTERM*);
  CDB_ATOM_ITERM(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE usage, uint16_t literal_index)
      : m_atom(atom), m_usage(usage), m_literal_index(literal_index) {}

  CDB_ATOM_NODE* m_atom;
  DB_INPUT_PORT_TYPE m_usage;
  uint16_t m_literal_index;
  bool m_inverted = false;
  // The ordered-input slot the term fills on its atom (k_no_slot: none); an atom's slots are
  // the positions that its terms carry, so an atom keeps no slot array of its own.
  uint8_t m_slot = k_no_slot;
  CDB_ITERM_TIE_ENUM m_tie = CDB_ITERM_TIE_NONE;
  CDB_ATOM_ITERM_GLOBAL_TYPE_ENUM m_global = CDB_ITERM_GLOBAL_NONE;
  CDB_ATOM_OTERM* m_source = nullptr;
  CDB_ATOM_OTERM* m_hier_oterm = nullptr;
};

// Fan-out iterator of an output term. In traversing mode it steps through hierarchy ports: an
// input term that continues on the other side of a hierarchy boundary (with a non-empty fan-out
// there) is not visited itself; the walk continues in the equivalent term's fan-out and comes
// back afterwards. A boundary that leads back to a term already being walked is not entered
// again, so the walk ends on any netlist.
class CDB_ATOM_FANOUT_ITERATOR {
 public:
  CDB_ATOM_FANOUT_ITERATOR() = default;  // the end iterator
  CDB_ATOM_FANOUT_ITERATOR(const CDB_ATOM_OTERM* oterm, CDB_TRAVERSE_MODE mode);

  CDB_ATOM_ITERM* operator*() const;
  CDB_ATOM_FANOUT_ITERATOR& operator++();
  CDB_ATOM_FANOUT_ITERATOR operator++(int);
  bool operator==(const CDB_ATOM_FANOUT_ITERATOR& other) const;
  bool operator!=(const CDB_ATOM_FANOUT_ITERATOR& other) const { return !(*this == other); }

 private:
  struct POSITION {
    const CDB_ATOM_OTERM* oterm = nullptr;
    std::size_t it = 0;
  };
  void advance();
  void skip_hierarchy_ports();
  bool is_end_of_current() const;
  bool on_stack(const CDB_ATOM_OTERM* oterm) const;

  CDB_TRAVERSE_MODE m_mode = CDB_RAW;
  POSITION m_current;
  std::vector<POSITION> m_stack;
};

template <class IT>
struct CDB_RANGE {
  IT first;
  IT last;
  IT begin() const { return first; }
  IT end() const { return last; }
  bool empty() const { return first == last; }
};

class CDB_ATOM_OTERM {
 public:
  CDB_ATOM_NODE* get_atom() const { return m_atom; }
  CDB_ATOM_NODE* get_my_node() const { return m_atom; }
  DB_OUTPUT_PORT_TYPE get_any_usage_as() const { return m_port_type; }
  DB_OUTPUT_PORT_TYPE get_port_type() const { return m_port_type; }
  uint16_t get_literal_index() const { return m_literal_index; }
  uint16_t get_port_index() const { return m_literal_index; }
  bool is_used_as(DB_OUTPUT_PORT_TYPE type) const { return m_port_type == type; }

  // The input terms this term drives directly, in connection order.
  const std::vector<CDB_ATOM_ITERM*>& raw_iterm_fanout() const { return m_fanout; }
  std::vector<CDB_ATOM_ITERM*>::const_iterator begin_raw_iterm_fanout() const { return m_fanout.begin(); }
  std::vector<CDB_ATOM_ITERM*>::const_iterator end_raw_iterm_fanout() const { return m_fanout.end(); }

  CDB_ATOM_FANOUT_ITERATOR begin_iterm_fanout(CDB_TRAVERSE_MODE mode = CDB_RAW) const {
    return CDB_ATOM_FANOUT_ITERATOR(this, mode);
  }
  CDB_ATOM_FANOUT_ITERATOR end_iterm_fanout() const { return CDB_ATOM_FANOUT_ITERATOR(); }
  CDB_RANGE<CDB_ATOM_FANOUT_ITERATOR> iterm_fanout(CDB_TRAVERSE_MODE mode = CDB_RAW) const {
    return {begin_iterm_fanout(mode), end_iterm_fanout()};
  }
  bool has_fanout(CDB_TRAVERSE_MODE mode = CDB_RAW) const { return begin_iterm_fanout(mode) != end_iterm_fanout(); }
  // Whether the fan-out (in that mode) holds exactly `count` input terms; stops counting past it.
  bool has_fanout_exactly(std::size_t count, CDB_TRAVERSE_MODE mode = CDB_RAW) const;

  // Connects `iterm` to this term (disconnecting it from any previous source or tie first).
  void insert_fanout(CDB_ATOM_ITERM* iterm);

  // The input term on the other side of a hierarchy boundary whose signal this term carries on
  // (the reverse of CDB_ATOM_ITERM::get_hier_equivalent_oterm), or null.
  CDB_ATOM_ITERM* get_hier_equivalent_iterm() const { return m_hier_iterm; }

  // "<atom hpath>:<port>/<literal index>" ("top|ch0|rx_buf:5104/0")
  std::string get_string_hpath() const;

 private:
  friend class CDB_ATOM_NODE;
  friend class CDB_ATOM_ITERM;
  friend class CDB_ATOM_NETLIST;
  friend class AMM_ATOM_MOD_UTILITY;
  friend void cdb_hier_set_equivalent(CDB_ATOM_ITERM*, CDB_ATOM_OTERM*);
  CDB_ATOM_OTERM(CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port_type, uint16_t literal_index)
      : m_atom(atom), m_port_type(port_type), m_literal_index(literal_index) {}
  void remove_fanout(CDB_ATOM_ITERM* iterm);

  CDB_ATOM_NODE* m_atom;
  DB_OUTPUT_PORT_TYPE m_port_type;
  uint16_t m_literal_index;
  std::vector<CDB_ATOM_ITERM*> m_fanout;
  CDB_ATOM_ITERM* m_hier_iterm = nullptr;
};

// Connectivity of a term: an input term driven or tied, an output term with a fan-out; in
// traversing mode through hierarchy ports.
bool cdb_is_connected(const CDB_ATOM_ITERM* iterm, CDB_TRAVERSE_MODE mode = CDB_TRAVERSE);
bool cdb_is_connected(const CDB_ATOM_OTERM* oterm, CDB_TRAVERSE_MODE mode = CDB_TRAVERSE);
// The output term on the other side of a hierarchy boundary that carries the input term's
// signal on, or null.
CDB_ATOM_OTERM* cdb_hier_get_equivalent_oterm(const CDB_ATOM_ITERM* iterm);
// Joins an input term to the output term on the other side of a hierarchy boundary (one to one:
// an earlier pairing of either term is dropped). Null `oterm` removes the pairing.
void cdb_hier_set_equivalent(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm);

// The terms of an atom: an array of term pointers in one heap block that grows by doubling, in 16
// bytes (a pointer and two 32-bit counts) where a vector takes 24. Read like a vector.
template <class TERM>
class CDB_TERM_LIST {
 public:
  CDB_TERM_LIST() = default;
  CDB_TERM_LIST(const CDB_TERM_LIST&) = delete;
  CDB_TERM_LIST& operator=(const CDB_TERM_LIST&) = delete;
  ~CDB_TERM_LIST() { std::free(m_data); }

  TERM* const* begin() const { return m_data; }
  TERM* const* end() const { return m_data + m_size; }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  TERM* operator[](std::size_t i) const { return m_data[i]; }
  TERM* back() const { return m_data[m_size - 1]; }
  // A copy, for a walk that changes the atom's terms as it goes.
  operator std::vector<TERM*>() const { return std::vector<TERM*>(begin(), end()); }

 private:
  friend class CDB_ATOM_NODE;
  friend class CDB_ATOM_NETLIST;
  TERM** begin() { return m_data; }
  TERM** end() { return m_data + m_size; }
  void push_back(TERM* term);

  TERM** m_data = nullptr;
  uint32_t m_size = 0;
  uint32_t m_capacity = 0;
};

class alignas(64) CDB_ATOM_NODE {
 public:
  ~CDB_ATOM_NODE();
  CDB_ATOM_NODE(const CDB_ATOM_NODE&) = delete;
  CDB_ATOM_NODE& operator=(const CDB_ATOM_NODE&) = delete;

  CDB_ATOM_ID get_id() const { return m_id; }
  CDB_ATOM_NETLIST* get_netlist() const { return m_netlist; }
  CDB_ATOM_TYPE get_atom_type() const { return m_type; }
  CDB_ATOM_BASIC_TYPE get_basic_type() const { return m_basic_type; }
  DEV_ELEMENT_ENUM get_default_dev_element() const { return m_element; }
  CDB_ATOM_KIND_ENUM get_kind() const { return static_cast<CDB_ATOM_KIND_ENUM>(m_kind); }

  // Full hierarchical name, "|"-separated ("top|ch0|rx_buf"); unique in the netlist tree. The
  // text is the interned instance name's: it stays valid and unchanged for the process.
  const std::string& get_string_hpath() const;
  // The interned instance name of the hpath (never null).
  HDB_INSTANCE_NAME* get_instance_name() const { return m_instance_name; }

  // Terms in declaration order (input terms) and creation order (output terms; entries of deleted
  // output terms are null).
  const CDB_TERM_LIST<CDB_ATOM_ITERM>& get_iterms() const { return m_iterms; }
  const CDB_TERM_LIST<CDB_ATOM_OTERM>& get_oterms() const { return m_oterms; }
  CDB_ATOM_ITERM* get_input_term_by_type(DB_INPUT_PORT_TYPE usage, uint16_t literal_index = 0) const;
  CDB_ATOM_OTERM* get_output_term_by_type(DB_OUTPUT_PORT_TYPE port, uint16_t literal_index = 0) const;
  // Adds (or returns the existing) term of that port and index.
  CDB_ATOM_ITERM* add_iterm(DB_INPUT_PORT_TYPE usage, uint16_t literal_index = 0);
  CDB_ATOM_OTERM* add_oterm(DB_OUTPUT_PORT_TYPE port, uint16_t literal_index = 0);
  // Exchanges the positions of two of the atom's input terms: their places in get_iterms() and
  // their ordered slots (a term in none takes the other's slot, or none).
  void swap_input_term_positions(CDB_ATOM_ITERM* a, CDB_ATOM_ITERM* b);

  // Ordered inputs. Each ordered input of the atom's type (WYS_INFO::get_ordered_inputs) has a
  // slot, at the port's ordered position; the term of such a port at index 0 is found through
  // its slot only, so a term re-typed onto or off an ordered port must be put into or taken out
  // of the slot by whoever moves it (add_iterm fills the slot of a new term). Every other term,
  // the unordered fan-in, is found by its usage and index.
  int get_ordered_input_count() const;
  // The port's ordered position, -1 when the port is no ordered input of the atom's type.
  int get_ordered_input_position(DB_INPUT_PORT_TYPE port) const;
  // The term in the slot (null when empty or out of range).
  CDB_ATOM_ITERM* get_ordered_input(int position) const;
  // Puts a term of this atom into the slot (null empties it); the term leaves any other slot.
  void set_input_term(int position, CDB_ATOM_ITERM* iterm);
  // Makes a term of this atom part of the unordered fan-in: it leaves its ordered slot.
  void add_fanin_term(CDB_ATOM_ITERM* iterm);
  // Deletes an output term: its fan-out becomes open; its slot in get_oterms() becomes null.
  void delete_oterm(CDB_ATOM_OTERM* oterm);

  // A bit per output port type (modulo 64) that has a term on the atom: a port whose bit is clear
  // has none. Lets a walk over many atoms skip those without a term on a port unvisited.
  uint64_t get_oport_bits() const { return m_oport_bits; }
  static uint64_t port_bit(int port) { return uint64_t{1} << (static_cast<unsigned>(port) % 64u); }

  // Whether the atom has an input term used as `usage`.
  bool implements(DB_INPUT_PORT_TYPE usage) const;
  // Polarity of an input usage: true unless marked active low.
  bool is_active_high(DB_INPUT_PORT_TYPE usage) const;
  void set_active_low(DB_INPUT_PORT_TYPE usage, bool active_low);
  // The input usages marked active low, in the order they were marked.
  const std::vector<DB_INPUT_PORT_TYPE>& active_low_usages() const;

  // Kind predicates by default device element.
  bool is_io_ibuf() const { return m_element == DEV_ELEMENT_IO_INPUT_BUFFER; }
  bool is_io_obuf() const { return m_element == DEV_ELEMENT_IO_OUTPUT_BUFFER; }
  bool is_io_pad() const { return m_element == DEV_ELEMENT_IO_PAD; }
  bool is_hssi_fxmm_if() const { return m_element == DEV_ELEMENT_HSSI_FXMM_INTERFACE; }
  bool is_hssi_pma_aux() const { return m_element == DEV_ELEMENT_HSSI_PMA_AUX; }
  bool is_hssi_gen3_pcie_hip() const { return m_element == DEV_ELEMENT_HSSI_GEN3_PCIE_HIP; }
  // The hard reset controller of a PCI Express hard IP (atom type 174).
  bool is_hssi_hip_reset_controller() const { return static_cast<int>(m_type) == 174; }
  // The reference-clock select muxes and the TX clock generation block, of every family.
  bool is_hssi_pma_cdr_refclk_select_mux() const { return m_element == DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX; }
  bool is_hssi_pma_lc_refclk_select_mux() const { return m_element == DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX; }
  bool is_hssi_pma_tx_cgb() const { return m_element == DEV_ELEMENT_HSSI_PMA_TX_CGB; }
  bool is_hssi_pma_uc() const { return m_element == DEV_ELEMENT_HSSI_PMA_UC; }
  bool is_te_test() const { return m_element == DEV_ELEMENT_TEST_ATOM; }
  // The PCS blocks, their PLD interfaces and the core clock buffer, as the core-clock rules test them.
  bool is_hssi_8g_rx_pcs() const { return m_element == DEV_ELEMENT_HSSI_8G_RX_PCS; }
  bool is_hssi_8g_tx_pcs() const { return m_element == DEV_ELEMENT_HSSI_8G_TX_PCS; }
  bool is_hssi_10g_rx_pcs() const { return m_element == DEV_ELEMENT_HSSI_10G_RX_PCS; }
  bool is_hssi_10g_tx_pcs() const { return m_element == DEV_ELEMENT_HSSI_10G_TX_PCS; }
  bool is_hssi_rx_pld_pcs_interface() const { return m_element == DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE; }
  bool is_hssi_tx_pld_pcs_interface() const { return m_element == DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE; }
  bool is_core_clock_buffer() const { return m_element == DEV_ELEMENT_CORE_CLOCK_BUFFER; }
  // Kinds of the general-purpose PLL's reference path and of the transceiver clock outputs that the
  // core-clock rules follow. The transmit clock stages of the 0PPM walk are the TX PCS-PMA
  // interface (its clock output to the core), the serializer and the TX buffer. The stand-in has
  // no separate receive clock-output block: false for every atom. The general-purpose (core) PLL,
  // its reference-clock stage and its reference-clock select are core atoms of types 56 to 58.
  bool is_pll() const { return static_cast<int>(m_type) == 56; }
  bool is_pll_refclk_stage() const { return static_cast<int>(m_type) == 57; }
  bool is_pll_refclk_select() const { return static_cast<int>(m_type) == 58; }
  bool is_hssi_rx_clkout_source() const { return false; }
  bool is_hssi_tx_clkout_source() const { return m_element == DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE; }
  bool is_hssi_tx_clock_stage() const { return m_element == DEV_ELEMENT_HSSI_PMA_TX_SER; }
  bool is_hssi_tx_clock_root() const { return m_element == DEV_ELEMENT_HSSI_PMA_TX_BUF; }
  // Core blocks: a RAM slice, a logic cell (every input is logic) and a register (flip-flop).
  bool is_ram() const { return m_element == DEV_ELEMENT_RAM_SLICE; }
  bool is_lcell() const { return m_element == DEV_ELEMENT_LCELL; }
  bool is_ff() const { return m_element == DEV_ELEMENT_CORE_REGISTER; }
  bool is_black_box() const { return m_kind == CDB_ATOM_KIND_BLACK_BOX; }
  // False for an atom of a preserved block (an incremental compilation keeps it as it was
  // fitted); every atom is modifiable until marked.
  bool is_modifiable() const { return m_modifiable; }
  void set_modifiable(bool modifiable) { m_modifiable = modifiable; }
  // The device location (a place block's gid) that an assignment fixed the atom to; -1 when none.
  int get_location_index() const { return m_location_index; }
  void set_location_index(int gid) { m_location_index = gid; }

  // The child netlist of a black box (null for other atoms or a black box without one).
  CDB_ATOM_NETLIST* get_child_netlist() const { return m_extra ? m_extra->child.get() : nullptr; }

  // Typed parameters (read and written through cga_current_interface()).
  CGA_PARAM_STORE& params() const { return m_params; }

 private:
  friend class CDB_ATOM_NETLIST;
  friend class CDB_ATOM_ITERM;
  CDB_ATOM_NODE(CDB_ATOM_NETLIST* netlist, CDB_ATOM_ID id, CDB_ATOM_TYPE type, CDB_ATOM_BASIC_TYPE basic,
                DEV_ELEMENT_ENUM element, CDB_ATOM_KIND_ENUM kind, HDB_INSTANCE_NAME* name);

  // What few atoms have: a child netlist (black boxes) and active-low input usages.
  struct EXTRA {
    std::unique_ptr<CDB_ATOM_NETLIST> child;
    std::vector<DB_INPUT_PORT_TYPE> active_low;
  };
  EXTRA& extra();
  // The term in an ordered slot, or null.
  CDB_ATOM_ITERM* slot_term(int position) const;

  // What walks and term look-ups read comes first, on the atom's first cache line (the class is
  // aligned to one): id, element, type, kind, the port bits, the output terms and the name, so
  // that a walk over atoms or their sources touches one line per atom; the hpath text lives
  // once, in the interned instance name. The whole atom is two lines.
  CDB_ATOM_ID m_id;
  DEV_ELEMENT_ENUM m_element;
  CDB_ATOM_TYPE m_type;
  int16_t m_kind;
  // The type's ordered inputs, as an index into the process's table of ordered-input lists
  // (0: the type has none).
  uint16_t m_ordered_list = 0;
  // One bit per port type modulo 64 for the input and the output terms: a look-up of a port that
  // the atom has no term on (the common case) answers without visiting the terms.
  uint64_t m_iport_bits = 0;
  uint64_t m_oport_bits = 0;
  CDB_TERM_LIST<CDB_ATOM_OTERM> m_oterms;
  HDB_INSTANCE_NAME* m_instance_name = nullptr;
  CDB_ATOM_NETLIST* m_netlist;
  CDB_TERM_LIST<CDB_ATOM_ITERM> m_iterms;
  mutable CGA_PARAM_STORE m_params;
  CDB_ATOM_BASIC_TYPE m_basic_type;
  uint32_t m_node_index = 0;  // position in the netlist's raw node list
  int m_location_index = -1;
  bool m_modifiable = true;
  std::unique_ptr<EXTRA> m_extra;  // null until needed
};

// Walk over a netlist's atoms. Raw: the netlist's own atoms (black boxes included), in creation
// order. Traversing: black boxes with a non-empty child netlist are replaced by the atoms of that
// netlist (recursively, depth first); atoms of kind CDB_ATOM_KIND_TOP_ONLY are visited only in the
// netlist the walk started from. Null entries are skipped.
class CDB_ATOM_ITERATOR {
 public:
  CDB_ATOM_ITERATOR() = default;  // the end iterator
  CDB_ATOM_ITERATOR(const CDB_ATOM_NETLIST* netlist, CDB_TRAVERSE_MODE mode);

  CDB_ATOM_NODE* operator*() const;
  CDB_ATOM_ITERATOR& operator++();
  CDB_ATOM_ITERATOR operator++(int);
  bool operator==(const CDB_ATOM_ITERATOR& other) const;
  bool operator!=(const CDB_ATOM_ITERATOR& other) const { return !(*this == other); }

 private:
  struct POSITION {
    const CDB_ATOM_NETLIST* netlist = nullptr;
    std::size_t it = 0;
  };
  void settle();
  bool is_end_of_current() const;

  CDB_TRAVERSE_MODE m_mode = CDB_RAW;
  POSITION m_current;
  std::vector<POSITION> m_stack;
};

class CDB_ATOM_NETLIST {
 public:
  // A top-level netlist.
  CDB_ATOM_NETLIST();
  ~CDB_ATOM_NETLIST();
  CDB_ATOM_NETLIST(const CDB_ATOM_NETLIST&) = delete;
  CDB_ATOM_NETLIST& operator=(const CDB_ATOM_NETLIST&) = delete;

  // Creates an atom named `hpath` (unique in the tree; null when the name is taken).
  CDB_ATOM_NODE* create_atom(const std::string& hpath, CDB_ATOM_TYPE type, CDB_ATOM_BASIC_TYPE basic,
                             DEV_ELEMENT_ENUM element, CDB_ATOM_KIND_ENUM kind = CDB_ATOM_KIND_NORMAL);
  // Disconnects every term of the atom and deletes it (its entry becomes null).
  void delete_atom(CDB_ATOM_NODE* atom);

  // Gives a black box its child netlist (created empty on first call).
  CDB_ATOM_NETLIST* get_or_create_child_netlist(CDB_ATOM_NODE* black_box);
  CDB_ATOM_NETLIST* get_parent() const { return m_parent; }
  CDB_ATOM_NODE* get_parent_atom() const { return m_parent_atom; }
  CDB_ATOM_NETLIST* get_root() const { return m_root; }

  // The raw node list (with null entries of deleted atoms).
  const std::vector<CDB_ATOM_NODE*>& raw_node_list() const { return m_nodes; }
  std::vector<CDB_ATOM_NODE*>::const_iterator begin_raw_node_list() const { return m_nodes.begin(); }
  std::vector<CDB_ATOM_NODE*>::const_iterator end_raw_node_list() const { return m_nodes.end(); }

  CDB_ATOM_ITERATOR begin_node_list(CDB_TRAVERSE_MODE mode = CDB_RAW) const { return CDB_ATOM_ITERATOR(this, mode); }
  CDB_ATOM_ITERATOR end_node_list() const { return CDB_ATOM_ITERATOR(); }
  CDB_RANGE<CDB_ATOM_ITERATOR> nodes(CDB_TRAVERSE_MODE mode = CDB_RAW) const { return {begin_node_list(mode), end_node_list()}; }

  // A number unique to this netlist in the process (never reused, unlike its address).
  uint64_t get_serial() const { return m_serial; }

  // Changes whenever an atom or an output term is made or deleted anywhere in the tree: a cache
  // of atoms and their output terms is valid while it stays the same.
  uint64_t get_term_revision() const { return m_root->m_term_revision; }
  // Changes whenever an input term is connected, disconnected, tied or given another usage
  // anywhere in the tree.
  uint64_t get_connection_revision() const { return m_root->m_connection_revision; }

  // Live atoms of this netlist (not of its children).
  std::size_t size() const { return m_live; }
  bool empty() const { return m_live == 0; }

  // The name service under which new instances of the tree are named (held by the top netlist;
  // null after remove_name_service).
  HDB_NAME_SERVICE* get_name_service() const;
  void remove_name_service();

  // Look-ups across the whole tree of netlists, O(1).
  CDB_ATOM_NODE* find_atom(CDB_ATOM_ID id) const;
  CDB_ATOM_NODE* find_atom(const std::string& hpath) const;

 private:
  struct TREE_INDEX {
    ID_INDEX<CDB_ATOM_NODE> by_id;
    std::vector<CDB_ATOM_NODE*> by_name;  // by the serial of the atom's instance name
  };
  friend class CDB_ATOM_NODE;
  friend class CDB_ATOM_ITERM;
  friend class CDB_ATOM_OTERM;
  CDB_ATOM_NETLIST(CDB_ATOM_NETLIST* parent, CDB_ATOM_NODE* parent_atom);
  // Counts a connection change of a term of the atom's netlist.
  static void count_connection_change(const CDB_ATOM_NODE* atom);

  CDB_ATOM_NETLIST* m_parent = nullptr;
  CDB_ATOM_NODE* m_parent_atom = nullptr;
  CDB_ATOM_NETLIST* m_root = nullptr;
  std::vector<CDB_ATOM_NODE*> m_nodes;
  std::size_t m_live = 0;
  uint64_t m_serial;
  uint64_t m_term_revision = 0;  // only in the root
  uint64_t m_connection_revision = 0;  // only in the root
  std::unique_ptr<TREE_INDEX> m_index;  // only in the root
  std::shared_ptr<HDB_NAME_SERVICE> m_name_service;  // only in the root
};

// The chip entry of the compilation: the netlist it holds and chip-wide defaults.
class CDB_CHIP_DB_ENTRY {
 public:
  explicit CDB_CHIP_DB_ENTRY(CDB_ATOM_NETLIST* netlist = nullptr) : m_netlist(netlist) {}
  CDB_ATOM_NETLIST* get_atom_netlist() const { return m_netlist; }
  void set_atom_netlist(CDB_ATOM_NETLIST* netlist) { m_netlist = netlist; }
  // The chip's default I/O standard (an enumerated parameter value).
  int get_default_io_standard() const { return m_default_io_standard; }
  void set_default_io_standard(int standard) { m_default_io_standard = standard; }
  // The voltage (an integer value, millivolts; 0 powered down, -1 absent) written for a power
  // supply in a power region; a second write replaces the first. `find_power_region_voltage` is
  // false when none was written. The forms with a die index (the stand-in's chips have one die,
  // 0) read 0 for a pair that was never written.
  void set_power_region_voltage(int supply, int region, int value) { m_region_voltages[{supply, region}] = value; }
  void set_power_region_voltage(int supply, int region, int value, int die) {
    (void)die;
    set_power_region_voltage(supply, region, value);
  }
  int get_power_region_voltage(int supply, int region, int die) const {
    (void)die;
    int value = 0;
    return find_power_region_voltage(supply, region, &value) ? value : 0;
  }
  bool find_power_region_voltage(int supply, int region, int* value) const {
    const auto it = m_region_voltages.find({supply, region});
    if (it == m_region_voltages.end()) return false;
    *value = it->second;
    return true;
  }
  // Every voltage written, by (supply, region).
  const std::map<std::pair<int, int>, int>& power_region_voltages() const { return m_region_voltages; }

 private:
  CDB_ATOM_NETLIST* m_netlist;
  int m_default_io_standard = 0;
  std::map<std::pair<int, int>, int> m_region_voltages;
};
