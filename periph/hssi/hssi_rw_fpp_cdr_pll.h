// HSSI_RW_FPP_CDR_PLL: the RW placement feature for CDR PLLs used as transmit PLLs. A CDR PLL
// cell outside a receive channel clocks the transmit clock generation block (TX CGB) of another
// channel, and can only sit on a CDR PLL site that reaches one: create_device gives each such
// site the constant resource CDR_PLL_AS_CMU (found by fan-in searches of the transceiver routing
// graph from the TX CGB clock inputs), create_design gives each such cell the requirement.
#pragma once

#include <cstdint>
#include <vector>

#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_ROUTING_GRAPH_VISITED_SET;

class HSSI_RW_FPP_CDR_PLL : public HSSI_FPP_FEATURE {
 public:
  // With placer locations of the TX CGB, a site that reaches the TX CGB of a duplex channel other
  // than its own; without them, a site that reaches two or more TX CGB blocks. Always true.
  bool create_device() override;
  // Every CDR PLL cluster cell without a receive-channel ancestor requires CDR_PLL_AS_CMU.
  // Always true.
  bool create_design() override;

  // The routing element of an input-port bit of a block (port kind 2), or -1. A block id of -1
  // is an internal error.
  int find_block_port_re_gid(int block_gid, int kind, int port, int index) const;

 private:
  void mark_cdr_pll_as_cmu_sites(const std::vector<FPP_LOCATION*>& tx_cgbs);
  void mark_cdr_pll_as_cmu_blocks();
  // The CDR PLL site (cluster type 3 location) of the block whose output-port routing element
  // the id is, or null.
  FPP_LOCATION* site_of(uint32_t re_gid) const;
};
