// HSSI_DEFAULT_IO_STD_OP: pins that reach the transceivers through I/O buffers and still carry
// the chip's default I/O standard get the family's transceiver input or output standard.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "host/device/hinf_device_data.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"

class HSSI_DEFAULT_IO_STD_OP {
 public:
  // `set_directly`: write the standard as a plain atom parameter instead of through the I/O
  // module's standard changer.
  HSSI_DEFAULT_IO_STD_OP(HINF_DEVICE_DATA* device_data, CDB_CHIP_DB_ENTRY* chip, CDB_ATOM_NETLIST* netlist, AMM_ATOM_MOD_UTILITY* amu,
                         bool set_directly);

  // Always true.
  bool work();

 private:
  void apply_to_buffer(CDB_ATOM_NODE* buffer_atom, int standard) const;
  void apply_to_pad(CDB_ATOM_NODE* pad_atom, int standard) const;

  HINF_DEVICE_DATA* m_device_data;
  CDB_ATOM_NETLIST* m_netlist;
  AMM_ATOM_MOD_UTILITY* m_amu;
  int m_chip_default;
  bool m_set_directly;
};
