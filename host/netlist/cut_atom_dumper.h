#pragma once
// Writes the current atom netlist as stable, readable text: one block per atom (type, name,
// element, parameters, input terms with their drivers, output terms with their fan-outs), in
// netlist order. Atom ids are left out so that the text depends only on the netlist's content.

#include <string>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_CHIP_DB_ENTRY;

class CUT_ATOM_DUMPER {
 public:
  explicit CUT_ATOM_DUMPER(CDB_CHIP_DB_ENTRY*);
  // Writes the chip entry's netlist (the flow's current netlist when the entry has none) to the
  // file of `path`'s base name in the database directory (fio_write_debug_file); with
  // `traverse`, the atoms of child netlists too. False when there is no netlist or the file
  // cannot be written (posted as a warning).
  bool dump_current_atom_netlist(const std::string& path, bool traverse);
  // Writes one atom's block the same way.
  bool dump_atom(const CDB_ATOM_NODE* atom, const std::string& path);

  static std::string netlist_text(const CDB_ATOM_NETLIST* netlist, bool traverse);
  static std::string atom_text(const CDB_ATOM_NODE* atom);

 private:
  CDB_CHIP_DB_ENTRY* m_chip = nullptr;
};
