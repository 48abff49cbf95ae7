#pragma once
// Atom comparison of the compiler utility library, and the family rules that decide which atoms
// may be merged into one: which parameters and input ports a comparison looks at.
//
// Check types: 0 compares parameters and the inputs valid for compare; 1 compares parameters
// only (the caller checks the inputs itself); any other value compares parameters and the inputs
// that the rules mark valid for that check type.

#include <vector>

#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/pcc/pcc_merge_atom_groups.h"

class CUT_MSGR;

class CUT_COMPARE_ATOMS {
 public:
  virtual ~CUT_COMPARE_ATOMS() = default;

  // Whether every atom of the list is equivalent to the first: one atom type, the same
  // parameters (kind, identifier and value, in any order) apart from those the rules ignore, and,
  // as the check type asks, equal signals on every bit of the inputs valid for compare (a bit
  // that neither atom has, or that both leave open, counts as equal). A list of fewer than two
  // atoms is equivalent; a null atom is not. `msgr` receives nothing in the stand-in.
  bool are_atoms_equivalent(const std::vector<CDB_ATOM_NODE*>& atoms, int check_type, CUT_MSGR* msgr) const;
  bool are_two_atoms_equivalent(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b, int check_type, CUT_MSGR* msgr) const;

  // The rules; the base class ignores nothing, has no user inputs and compares every input.
  virtual bool is_ignore_input_for_compare(CDB_ATOM_TYPE type, DB_INPUT_PORT_TYPE port) const;
  virtual bool is_user_input_for_compare(CDB_ATOM_TYPE type, DB_INPUT_PORT_TYPE port) const;
  virtual bool is_valid_for_compare(CDB_ATOM_TYPE type, DB_INPUT_PORT_TYPE port, int index, int check_type) const;
  virtual bool is_ignore_param_for_compare(CDB_ATOM_TYPE type, CGA_PARAM_KIND kind, int id) const;
};

// The RW family's rules. For the FXMM interface (atom type 119): the clock input 3351 must carry
// the same signal on both atoms (valid for compare); the address and write-data buses 3354 and
// 3362 are the user's (the absorbing atom must leave them grounded); the status input 3383 is
// ignored; the other inputs merge when one side is grounded. Other atom types compare every
// input. No parameter is ignored.
class CUT_RW_HSSI_MERGE_LEGALITY : public CUT_COMPARE_ATOMS {
 public:
  bool is_ignore_input_for_compare(CDB_ATOM_TYPE type, DB_INPUT_PORT_TYPE port) const override;
  bool is_user_input_for_compare(CDB_ATOM_TYPE type, DB_INPUT_PORT_TYPE port) const override;
  bool is_valid_for_compare(CDB_ATOM_TYPE type, DB_INPUT_PORT_TYPE port, int index, int check_type) const override;
};

// The TERMOLAV family's merge legality: two atoms of a mergeable element may share a location
// when they are equivalent (one atom type, the same parameters and the same signal on every
// input; check type 0) apart from two rules:
// - a TX CGB's clock-select parameters (5023, 5024, 5027..5034) do not count: the port rotation
//   writes them after placement, and a second round must group the atoms as the first did;
// - a TX serializer's data and clock inputs (6353, 3077), its dummy flag (668) and its deskew
//   setting (523, written after placement) do not count: the serializer of a PLL channel (the
//   PLL's feedback path) is the one a dummy channel inserted there uses, and a dummy channel's
//   copy has its data input cut;
// - an FXMM interface's address and select inputs (3354, 3360) do not count when the controller's
//   write data (3362, which must be equal) reach the interfaces: each logical interface has its
//   own address logic, and the controller's channel map sends every logical interface merged into
//   one physical interface to it. The kept atom keeps its own address and select logic; the other
//   interfaces' logic loses these loads. Without driven write data every input counts.
class CUT_TERMOLAV_HSSI_MERGE_LEGALITY : public PCC_MERGE_LEGALITY, public CUT_COMPARE_ATOMS {
 public:
  bool can_merge(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const override;
  bool is_ignore_input_for_compare(CDB_ATOM_TYPE type, DB_INPUT_PORT_TYPE port) const override;
  bool is_ignore_param_for_compare(CDB_ATOM_TYPE type, CGA_PARAM_KIND kind, int id) const override;
  // The atom type and the signals of the atom's driven or tied inputs, in no order.
  std::size_t merge_key(const CDB_ATOM_NODE* atom) const override;
};

// The KOLVANEV family's merge legality: the TERMOLAV rules, with the KOLVANEV TX CGB (atom type
// 565) in place of the TERMOLAV one: its clock-select parameters do not count either.
class CUT_KOLVANEV_HSSI_MERGE_LEGALITY : public CUT_TERMOLAV_HSSI_MERGE_LEGALITY {
 public:
  // The serializer's clock from its CGB arrives on 3076 on the KOLVANEV devices: it does not
  // count either.
  bool is_ignore_input_for_compare(CDB_ATOM_TYPE type, DB_INPUT_PORT_TYPE port) const override;
  bool is_ignore_param_for_compare(CDB_ATOM_TYPE type, CGA_PARAM_KIND kind, int id) const override;
};
