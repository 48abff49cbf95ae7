// HSSI_RW_FPP_CORE_CLOCK: the RW placement feature for the reference-clock divider's core-clock
// path. After placement it sets every placed divider's parameter 8983 from the atom's fan-out: 1
// when the divider's core-clock output drives anything besides the transceiver inputs that the
// device model expects it to drive, 0 otherwise. A preserved divider whose saved setting differs
// stops the compilation with an internal error.
#pragma once

#include "periph/hssi/hssi_fpp_feature.h"

class CDB_ATOM_OTERM;

class HSSI_RW_FPP_CORE_CLOCK : public HSSI_FPP_FEATURE {
 public:
  // Sets the parameter of each divider cell that has an atom with a core-clock output term;
  // always true.
  bool post_process_legal_placement() override;

  // Whether the divider's core-clock output reaches an input that is not one of its model
  // destinations in the transceiver section.
  bool is_core_clock_used(const CDB_ATOM_OTERM* oterm) const;
};
