// HSSI_RW_FPP_RX_PIN_REF: the RW placement feature for RX pins used as reference clocks. Such a
// channel keeps only its RX buffer; after placement the buffer's loop-back output must reach the
// CDR reference-clock mux of its own channel location. The feature checks an existing load,
// connects the buffer to a placed mux, or, when the location has no mux, gives the buffer a CDR
// PLL of its own (which the next placement round places).
#pragma once

#include "host/fpp/fpp_symbol.h"
#include "periph/hssi/hssi_fpp_feature.h"

class CDB_ATOM_NODE;

class HSSI_RW_FPP_RX_PIN_REF : public HSSI_FPP_FEATURE {
 public:
  HSSI_RW_FPP_RX_PIN_REF();

  // Completes the clock path of every placed clock-only RX channel. False, with an error naming
  // the buffer and both locations, when a buffer's loop-back load sits outside the location it
  // must be in; the remaining channels are then left alone.
  bool post_process_legal_placement() override;

 private:
  // The buffer's loop-back load must lie under `expected` (the channel, or its empty mux
  // location); without a load the buffer gets a CDR PLL. False, after an error naming the buffer,
  // its location and the load's, when the load lies elsewhere.
  bool check_or_insert(CDB_ATOM_NODE* buffer, const FPP_LOCATION* buffer_location, FPP_LOCATION* expected);

  FPP_SYMBOL m_rx_channel_symbol;
  FPP_SYMBOL m_mux_cluster_symbol;
};
