// HSSI_MODULE_KV: the placement module of the KOLVANEV family. It derives from HSSI_MODULE_BASE
// directly and keeps its own state.
#pragma once

#include <string>
#include <vector>

#include "periph/hssi/hssi_module_base.h"

class CDB_ATOM_ITERM;
class FPP_DESIGN;
class PCC_MODULE;
class PZIC_MODULE;

// The first of the host's periphery modules (through the module's manager) that is the
// incremental-compilation module, or null.
PZIC_MODULE* find_zic_module(PCC_MODULE* module);

// Whether two input terms carry one signal from one block: both are driven, b's source is used as
// a's source's port with the same bit, the two source atoms are of one atom type, and their cells
// in `design` are placed at one location that allows mergeable cells (so that the sources merge
// into one atom). The TERMOLAV and KOLVANEV modules accept two FXMM interface inputs on one bus bit
// when this holds.
bool same_source_and_location(const FPP_DESIGN* design, const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b);

class HSSI_MODULE_KV : public HSSI_MODULE_BASE {
 public:
  HSSI_MODULE_KV();
  ~HSSI_MODULE_KV() override;

  const std::string& name() const override;

  // The seven transceiver services arrive with the KV device model; until then each reports that
  // it is not available.
  int map_dev_element(DEV_ELEMENT_ENUM element) override;
  FPP_CELL* get_paired_channel_cell(FPP_CELL* cell) override;
  FPP_CELL* get_channel_io_pad_cell(FPP_CELL* cell) override;
  FPP_LOCATION* get_paired_channel_location(FPP_LOCATION* location) override;
  HSSI_DESIGN_ELEMENT_GROUP* get_design_element_group(FPP_DESIGN_ELEMENT* element) override;
  void dump_atom_netlist(const std::string& tag, int id) override;
  void find_rr_destinations(FPP_LOCATION* src_loc, FPP_SYMBOL src_port_type, FPP_SYMBOL dst_loc_type, FPP_SYMBOL dst_port_type,
                            std::vector<FPP_LOCATION*>& out, int max_rr_depth) override;

  HSSI_MODULE_SYMBOL_TABLE* get_symbol_table() const { return m_symbol_table; }

 private:
  HSSI_MODULE_SYMBOL_TABLE* m_symbol_table = nullptr;  // one counted reference
};
