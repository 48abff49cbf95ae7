// The legality checker: the process-wide object that holds the device handles of the
// post-placement rules and runs them: the core-clock sources of the PCS blocks, the frequency of a
// transmit PLL against the data rate of the channel it clocks, the LC PLL maximum frequency of its
// placed position (the production-location check), and the routing rule of the engineering-sample
// parts whose dead PMA triplets must carry no signal.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/base/big_time.h"
#include "host/base/mem.h"
#include "host/netlist/cdb.h"
#include "periph/hssi/hssi_common.h"

class CUT_MSGR;
class DEV_DEVICE;
class DEV_DIE_INFO;
class DYGR_DIE_INFO;
class DYGR_PLACE_INFO;
class DYGR_PLACE_BLOCK_HIERARCHY_INFO;
class FPP_CELL;
class FPP_DESIGN;
class FPP_DEVICE;
class FPP_LOCATION;
class FPP_RR_NODE;
class HSSI_MODULE_BASE;
class HSSI_MODULE_SYMBOL_TABLE;

class HSSI_LEGALITY_CHECKER {
 public:
  // Takes the current device's handles (internal error naming the first one missing) and the
  // compiler's base family.
  HSSI_LEGALITY_CHECKER();
  virtual ~HSSI_LEGALITY_CHECKER() = default;
  HSSI_LEGALITY_CHECKER(const HSSI_LEGALITY_CHECKER&) = delete;
  HSSI_LEGALITY_CHECKER& operator=(const HSSI_LEGALITY_CHECKER&) = delete;
  MEM_TRACKED_CLASS_OPERATORS

  // The core-clock rules of the base family taken at construction: KOLVANEV's are the host
  // library's, RW's, RK's and TERMOLAV's the checker's own; any other family is an internal error.
  virtual void check_coreclk_connections();
  // The checker's own core-clock walk over the PCS blocks: a critical warning for every PCS whose
  // core clock does not share its zero-ppm source.
  void check_pcs_coreclk_connections();
  // The rules per PCS kind: true when the core clock is acceptable, else the reason is filled.
  bool check_8g_rx_pcs_coreclk(CDB_ATOM_NODE* pcs, std::string& reason);
  bool check_8g_tx_pcs_coreclk(CDB_ATOM_NODE* pcs, std::string& reason);
  bool check_10g_rx_pcs_coreclk(CDB_ATOM_NODE* pcs, std::string& reason);
  bool check_10g_tx_pcs_coreclk(CDB_ATOM_NODE* pcs, std::string& reason, int& out);
  // True when the user's 0PPM core-clock assignment covers the clock source of the PLD interface's
  // PCS, or no source terminal can be found.
  bool check_coreclk_group_assignment(const std::vector<CDB_ATOM_OTERM*>& terminals, const CDB_ATOM_NODE* pld);
  // The atom driving the input (through a core clock buffer); null when the input is open or tied.
  CDB_ATOM_NODE* find_coreclk_driver(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const;
  CDB_ATOM_NODE* find_rx_upstream_atom(const CDB_ATOM_NODE* atom) const;
  // Same channel or same transceiver group in the floorplanner's model (true without one).
  bool are_in_same_channel_group(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const;

  // A transmit PLL's output frequency against the data rate of the channel its CGB clocks: true
  // when it is within 1% of half the data rate times the CGB dividers, or the data rate is not
  // positive; false without a message when the PLL or the CGB is missing; false with the posted
  // data-rate warning otherwise.
  bool check_refclk_pll_frequency(CDB_ATOM_NODE* pll, const std::string& channel_name, CDB_ATOM_NODE* cgb, CDB_ATOM_NODE* master_cgb);
  // True when the LC PLL runs above the maximum of its position (the error goes to the collector
  // when one is given); false when it does not, when the maximum is unknown, or with the bypass
  // option on.
  bool check_lc_pll_max_frequency(CDB_ATOM_NODE* atom, FPP_CELL* cell, CUT_MSGR* msgr, bool bottom, bool left, bool restricted_variant);
  // The timing model's maximum of a position, in `unit`; false when the model has none.
  bool get_lc_pll_max_frequency(BIG_TIME& result, BIG_TIME::TIME_UNIT unit, bool bottom, bool left, bool restricted_variant);

  // The production-location check of the placed LC PLLs (once per process, after every LC PLL is
  // placed). All four inputs must be given.
  virtual void check_lc_pll_production_locations(HSSI_MODULE_BASE* module, FPP_DEVICE* device, FPP_DESIGN* design,
                                         HSSI_MODULE_SYMBOL_TABLE* symbol_table);
  // The engineering-sample routing rule: false when a routing element of a dead PMA triplet carries
  // a signal (after posting the error). All four inputs must be given.
  virtual bool check_es_triplet_routing(HSSI_MODULE_BASE* module, FPP_DEVICE* device, FPP_DESIGN* design, HSSI_MODULE_SYMBOL_TABLE* symbol_table);

  // The gids of the dead PMA triplets, in index order; internal error unless there are `expected`.
  std::vector<int> find_dead_pma_triplets(int expected) const;
  // The atoms (else the cells) at the routing node's location, joined by ", "; "" without one.
  static std::string describe_rr_node_location(HSSI_MODULE_BASE* module, const FPP_RR_NODE* node);

  int base_family() const { return m_base_family; }

 private:
  void record_tx_pcs_parent(CDB_ATOM_NODE* atom);
  bool check_10g_rx_pcs_by_tx_pcs(CDB_ATOM_NODE* atom, std::string& reason, const std::unordered_map<int, CDB_ATOM_NODE*>& first_tx_by_parent);
  CDB_ATOM_NODE* pld_interface_of(const CDB_ATOM_NODE* pcs, bool receive) const;
  DB_INPUT_PORT_TYPE coreclk_port(bool receive, bool ten_g) const;
  const CDB_ATOM_OTERM* find_tx_zero_ppm_terminal(const CDB_ATOM_NODE* pld) const;
  bool zero_ppm(const CDB_ATOM_NODE* pld, const char* rescued);
  void report_lc_pll_max_frequency(FPP_CELL* cell, CUT_MSGR* msgr, const BIG_TIME& frequency, const BIG_TIME& maximum, bool bottom, bool left,
                                   bool restricted_variant);
  void warn_es_even_lc_pll(CDB_ATOM_NODE* atom, const std::vector<FPP_CELL*>& cells, const FPP_LOCATION* location);

  std::map<uint32_t, CDB_ATOM_NODE*> m_tx_pcs_by_parent;
  DEV_DEVICE* m_dev_device = nullptr;
  DEV_DIE_INFO* m_dev_die_info = nullptr;
  DYGR_DIE_INFO* m_die_info = nullptr;
  DYGR_PLACE_INFO* m_place_info = nullptr;
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* m_block_hierarchy_info = nullptr;
  int m_base_family = 0;
};

// The process-wide checker, made on first use.
HSSI_LEGALITY_CHECKER* get_legality_checker();
// Deletes the process-wide checker; nothing when there is none.
void delete_legality_checker();
// Test seam: makes the checker (made with hssi_new) the process-wide one, deleting the one before,
// so that a test can give the passes a checker with scripted or recorded answers.
void install_legality_checker(HSSI_LEGALITY_CHECKER* checker);

namespace HSSI {
// The core-clock check that other parts of the compiler call directly: for the KOLVANEV family it
// runs the checker's core-clock rules; for every other family it does nothing (their modules run
// the check themselves).
HSSI_EXPORT void hssi_legality_checker_are_coreclk_connections_valid();
}  // namespace HSSI

// A copy of the iterator, which then moves to the next atom (into child netlists too).
CDB_ATOM_ITERATOR atom_iterator_post_increment(CDB_ATOM_ITERATOR& iterator);
