// The legality checker: the process-wide object that runs the post-placement rules (core-clock
// sources, the engineering-sample routing rule, the LC PLL production-location rule). Its rules
// are not built yet: every check passes and posts nothing; the calls, their preconditions and
// their order are those the module relies on.
#pragma once

#include "host/base/mem.h"
#include "host/netlist/cdb.h"

class FPP_DESIGN;
class FPP_DEVICE;
class HSSI_MODULE_BASE;
class HSSI_MODULE_SYMBOL_TABLE;

class HSSI_LEGALITY_CHECKER {
 public:
  HSSI_LEGALITY_CHECKER() = default;
  virtual ~HSSI_LEGALITY_CHECKER() = default;
  HSSI_LEGALITY_CHECKER(const HSSI_LEGALITY_CHECKER&) = delete;
  HSSI_LEGALITY_CHECKER& operator=(const HSSI_LEGALITY_CHECKER&) = delete;
  MEM_TRACKED_CLASS_OPERATORS

  // The core-clock rules of the compiler's base family (8, 42 or 49; any other is an internal
  // error).
  void check_coreclk_connections();
  // The engineering-sample routing rule: false when it fails. All four inputs must be given.
  bool check_es_triplet_routing(HSSI_MODULE_BASE* module, FPP_DEVICE* device, FPP_DESIGN* design, HSSI_MODULE_SYMBOL_TABLE* symbol_table);
  // The LC PLL production-location rule; same precondition.
  void check_lc_pll_production_locations(HSSI_MODULE_BASE* module, FPP_DEVICE* device, FPP_DESIGN* design,
                                         HSSI_MODULE_SYMBOL_TABLE* symbol_table);
};

// The process-wide checker, made on first use.
HSSI_LEGALITY_CHECKER* get_legality_checker();
// Deletes the process-wide checker; nothing when there is none.
void delete_legality_checker();

// A copy of the iterator, which then moves to the next atom (into child netlists too).
CDB_ATOM_ITERATOR atom_iterator_post_increment(CDB_ATOM_ITERATOR& iterator);
