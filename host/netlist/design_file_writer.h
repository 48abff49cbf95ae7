#pragma once
// Writes an atom netlist as a design file (the commands of design_file.h), so that reading the
// file back makes the same netlist, terms and fan-outs in their order: the design line, every atom
// (a black box before the atoms of its child netlist), its parameters and active-low inputs, every
// input term (`unconnected`), the connections by driver, then ties and hierarchy ports. Output
// terms that drive nothing and continue no hierarchy port have no command and are not written.
// Names are written as Tcl list elements, so that any name reads back as itself and none can
// add a command. The design's option settings follow the design line and its assignments follow
// the netlist, in their order; an instance assignment whose atom is no longer in the netlist (it
// was merged into another) is left out, since the reader takes assignments only to atoms it has.

#include <string>
#include <utility>
#include <vector>

class CDB_ATOM_NETLIST;
struct DESIGN_ASSIGNMENT;

// False, with the reason in `error`, when an atom's path or type cannot be written as the reader
// takes it.
bool hssi_design_file_write_text(const CDB_ATOM_NETLIST& netlist, const std::string& name, const std::string& part, int default_io_standard,
                                 const std::vector<DESIGN_ASSIGNMENT>& assignments,
                                 const std::vector<std::pair<std::string, std::string>>& options, std::string* text,
                                 std::string* error);
