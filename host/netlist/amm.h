#pragma once
// The atom-modification utility: every netlist edit that the plug-in makes goes through it. Each
// edit is checked before anything changes (a refused edit leaves the netlist as it was and answers
// false or null) and is written to a journal, one stable line per edit, so that tests can compare
// what a pass did.

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"

class HDB_INSTANCE_NAME;

// A connection as disconnect() reports it: what drove the input term before. Unset fields keep
// the "no port" values.
struct AMM_CONNECTION {
  CDB_ATOM_NODE* src_atom = nullptr;
  DB_OUTPUT_PORT_TYPE src_port = DB_MAX_OUTPUT_PORT_TYPE;
  int src_index = -1;
  CDB_ATOM_NODE* dst_atom = nullptr;
  DB_INPUT_PORT_TYPE dst_port = DB_MAX_INPUT_PORT_TYPE;
  int dst_index = -1;
  CDB_ITERM_TIE_ENUM tie = CDB_ITERM_TIE_NONE;
};

class AMM_ATOM_MOD_UTILITY {
 public:
  // `netlist` receives atoms created without a template.
  explicit AMM_ATOM_MOD_UTILITY(CDB_ATOM_NETLIST* netlist) : m_netlist(netlist) {}

  // Creating and deleting atoms. With a template, the atom is made beside it (same netlist and
  // hierarchy parent): a name text that starts with "_" is appended to the template's path, any
  // other text names a sibling of the template. Without a template the instance name is the full
  // path, in the utility's netlist. A taken name gets "~1", "~2", ... appended. The atom gets an
  // output term for each given port (index 0). Null for an unknown type or a port the type lacks.
  CDB_ATOM_NODE* create_atom(CDB_ATOM_TYPE type, DB_OUTPUT_PORT_TYPE oport, CDB_ATOM_NODE* template_atom,
                             const std::string& name);
  CDB_ATOM_NODE* create_atom(CDB_ATOM_TYPE type, const std::vector<DB_OUTPUT_PORT_TYPE>& oports,
                             CDB_ATOM_NODE* template_atom, const std::string& name);
  CDB_ATOM_NODE* create_atom(CDB_ATOM_TYPE type, DB_OUTPUT_PORT_TYPE oport, const HDB_INSTANCE_NAME* name, int);
  // Disconnects every term and deletes the atom.
  bool delete_atom(CDB_ATOM_NODE* atom);

  // Terms. The name text of an output term is kept in the journal only.
  CDB_ATOM_OTERM* create_oterm(CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port, uint16_t index,
                               const std::string& name = std::string());
  CDB_ATOM_ITERM* get_or_create_iterm(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, uint16_t index);

  // Connections. connect() on a driven or tied term replaces its source (a re-source). Terms of
  // different netlists cannot be connected (hierarchy ports join netlists).
  bool connect(CDB_ATOM_OTERM* src, CDB_ATOM_ITERM* dst);
  bool connect(CDB_ATOM_OTERM* src, CDB_ATOM_NODE* dst_atom, DB_INPUT_PORT_TYPE port, uint16_t index);
  bool connect(CDB_ATOM_OTERM* src, const std::vector<CDB_ATOM_ITERM*>& dsts);
  // Leaves the term open; `removed` (when given) describes what drove it. False when the term was
  // already open.
  bool disconnect(CDB_ATOM_ITERM* iterm, AMM_CONNECTION* removed = nullptr);
  // Releases an input term from its source or tie (the term stays, open).
  bool release_iterm(CDB_ATOM_ITERM* iterm, bool = false);
  bool tie(CDB_ATOM_ITERM* iterm, CDB_ITERM_TIE_ENUM tie);
  // Moves every fan-out term of `from` (or the given terms) to `to`, keeping their order.
  bool move_fanouts(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to);
  bool move_fanouts(const std::vector<CDB_ATOM_ITERM*>& iterms, CDB_ATOM_OTERM* to);
  // Bus operations: declare the input terms (bit 0) of each port on an atom (left open; a term
  // that exists stays as it is); connect output i of `src` (bit 0, made when missing) to input i
  // of `dst` (bit 0, made when missing) for every i. Refused, changing nothing, when the lists
  // differ in length or a port is not one of the atom type's.
  bool declare_iports(CDB_ATOM_NODE* atom, const std::vector<DB_INPUT_PORT_TYPE>& ports);
  bool connect_bus(CDB_ATOM_NODE* src, const std::vector<DB_OUTPUT_PORT_TYPE>& oports, CDB_ATOM_NODE* dst,
                   const std::vector<DB_INPUT_PORT_TYPE>& iports);
  // Makes the target's input (port, index) carry what drives `src` (its source or tie); port
  // DB_MAX_INPUT_PORT_TYPE means the source term's own port. False when `src` is open.
  bool copy_driver(const CDB_ATOM_ITERM* src, CDB_ATOM_NODE* target, DB_INPUT_PORT_TYPE port, uint16_t index);
  // Merges the atoms into `keep` (one of them): the fan-out of each other atom's output term moves
  // to keep's output term of the same port and index; an input that keep leaves open takes the
  // other atom's driver; then the other atoms are deleted. Refused (false, nothing changed) when
  // keep is not in the list, the atoms lie in different netlists, an output with fan-out has no
  // counterpart on keep, or an input is driven differently on keep and another atom. `merged`
  // receives keep on success.
  bool merge_atoms(const std::vector<CDB_ATOM_NODE*>& atoms, CDB_ATOM_NODE* keep, CDB_ATOM_NODE** merged);

  // Typed parameters.
  bool set_enum_data(CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM id, int value);
  bool set_int_data(CDB_ATOM_NODE* atom, CGA_INT_DATA_ENUM id, int value);
  bool set_bool_data(CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM id, bool value);
  bool set_string_data(CDB_ATOM_NODE* atom, CGA_STRING_DATA_ENUM id, const std::string& value);
  bool set_time_data(CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM id, const BIG_TIME& value);
  bool set_bits_data(CDB_ATOM_NODE* atom, CGA_BITS_DATA_ENUM id, const ZTL_BOOL_VECTOR& value);

  // One line per edit, in order: "connect top|a:5104/0 -> top|b:2107/0", "disconnect ...",
  // "create_atom hssi_pma_rx_buf top|x", "set enum 8756 = 1 on top|x", ...; a refused edit ends
  // in " : refused".
  const std::vector<std::string>& journal() const { return m_journal; }
  void clear_journal() { m_journal.clear(); }
  CDB_ATOM_NETLIST* netlist() const { return m_netlist; }

 private:
  CDB_ATOM_NODE* make_atom(CDB_ATOM_NETLIST* netlist, const std::string& base_name, CDB_ATOM_TYPE type,
                           const std::vector<DB_OUTPUT_PORT_TYPE>& oports);
  bool set_param(CDB_ATOM_NODE* atom, CGA_PARAM_KIND kind, int id, CGA_PARAM_STORE::VALUE value);
  bool log(bool ok, std::string line);

  CDB_ATOM_NETLIST* m_netlist;
  std::vector<std::string> m_journal;
  std::unordered_map<std::string, int> m_next_suffix;  // next "~N" to try per name
};
