// The incremental-compilation periphery module, as far as the transceiver module relies on it:
// the transceiver design step hands it the FXMM interface ports it must disregard and the cells
// it adds beside the user's atoms. The stand-in records what it is handed, in order; what the
// host does with it is the host's business.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/netlist/db_port_types.h"
#include "host/pcc/pcc_module.h"

class PZIC_MODULE : public PCC_MODULE {
 public:
  const std::string& name() const override;
  // A cell that the transceiver module made for no atom of the user's (a PLL's feedback copy).
  virtual void register_cell(FPP_CELL* cell);
  // An input port of the element (by its symbol) that incremental compilation disregards.
  virtual void register_ignored_iport(FPP_SYMBOL element, DB_INPUT_PORT_TYPE port);

  const std::vector<FPP_CELL*>& registered_cells() const { return m_cells; }
  const std::vector<std::pair<FPP_SYMBOL, DB_INPUT_PORT_TYPE>>& ignored_iports() const { return m_ignored_iports; }

 private:
  std::vector<FPP_CELL*> m_cells;
  std::vector<std::pair<FPP_SYMBOL, DB_INPUT_PORT_TYPE>> m_ignored_iports;
};
