// HSSI_INSERT_ATOMS_OP: completes the clock paths from I/O input buffers into the transceivers
// before placement. A transceiver pin used as a reference clock gets a PMA RX buffer between its
// input buffer and the transceiver inputs it feeds; a reference-clock input buffer that feeds
// transceiver reference-clock inputs, or sits on a dedicated reference-clock pin, gets a
// reference-clock divider, which takes over the buffer's other loads when it is trivial.
//
// The two free operations connect a PMA RX buffer to a CDR PLL and insert a CDR PLL for an RX
// buffer; the RX-pin-as-reference-clock feature calls them after placement.
#pragma once

#include <set>
#include <vector>

#include "host/device/hinf_device_data.h"
#include "host/netlist/amm.h"
#include "host/netlist/bpm.h"
#include "host/netlist/cdb.h"
#include "periph/hssi/hssi_device_info.h"

class DEV_PAD;

class HSSI_INSERT_ATOMS_OP {
 public:
  // `bpm` may be null.
  HSSI_INSERT_ATOMS_OP(HINF_DEVICE_DATA* device_data, HSSI_DEVICE_INFO* device_info, CDB_ATOM_NETLIST* netlist, AMM_ATOM_MOD_UTILITY* amu,
                       BPM_BOUNDARY_PORT_MANAGER* bpm);

  // RX buffers for RX pins used as reference clocks (under "hssi_rw_rx_pin_as_refclk_supported"),
  // then reference-clock dividers; false when either step failed.
  bool work();

  // A divider whose division, LVPECL and core-clock selections (enumerated parameters 8982, 8984,
  // 8987) are all 0 (or unset) passes its input through unchanged.
  virtual bool is_trivial_refclk_divider(const CDB_ATOM_NODE* atom) const;

 private:
  using PORT_SET = std::set<HINF_ELEMENT_IPORT_INFO>;

  std::vector<CDB_ATOM_NODE*> collect_input_buffers() const;
  // The pad that the location assignment of the buffer's pad (positive or negative) names.
  const DEV_PAD* find_assigned_pad(const CDB_ATOM_NODE* buffer, bool positive) const;
  void collect_destination_iports(PORT_SET* dst_iport_set, ZSYM_SCOPED_SYMBOL oport, uint16_t index, DEV_ELEMENT_ENUM element) const;
  // Whether a fan-out term needs the inserted atom: a transceiver input of the given reach.
  bool needs_insertion(const CDB_ATOM_ITERM* iterm, const PORT_SET& destinations) const;

  bool insert_rx_pin_refclk_buffers();
  bool insert_refclk_dividers();
  CDB_ATOM_NODE* insert_rx_buffer(CDB_ATOM_OTERM* src_oterm);
  CDB_ATOM_NODE* insert_refclk_divider(CDB_ATOM_OTERM* src_oterm);
  // The output (oport, index) of an inserted or a user's atom (null for a null atom); a user's
  // atom gets the term made when it has none.
  CDB_ATOM_OTERM* output_of(CDB_ATOM_NODE* atom, bool user_atom, ZSYM_SCOPED_SYMBOL oport, uint16_t index);
  bool check_mixed_fanout(const CDB_ATOM_OTERM* divider_oterm, const CDB_ATOM_NODE* buffer) const;
  void move_fanouts(const std::vector<CDB_ATOM_ITERM*>& iterms, CDB_ATOM_OTERM* old_src_oterm, CDB_ATOM_OTERM* new_src_oterm);

  HINF_DEVICE_DATA* m_device_data;
  HSSI_DEVICE_INFO* m_device_info;
  CDB_ATOM_NETLIST* m_netlist;
  AMM_ATOM_MOD_UTILITY* m_amu;
  BPM_BOUNDARY_PORT_MANAGER* m_bpm;
};

// Gives the CDR PLL its loop-back reference from the RX buffer's output 7764 (made when
// missing) into input 8471; the answer of the connection. Edits go through the flow's
// atom-modification utility.
bool hssi_get_or_create_rdlpbkp_oterm(CDB_ATOM_NODE* pma_rx_buf, CDB_ATOM_NODE* cdr_pll);
// Inserts a CDR PLL beside the RX buffer and connects it as above.
void insert_rarp_cdr_pll(CDB_ATOM_NODE* pma_rx_buf);
