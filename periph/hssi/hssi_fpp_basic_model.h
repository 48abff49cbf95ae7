// HSSI_FPP_BASIC_MODEL: the first feature of the RW module. Its create_device turns the
// transceiver device info into the placer's locations, clustered locations and routing nodes;
// its create_design turns the netlist's transceiver atoms into cells, clusters and links, and
// lifts the general-purpose I/O requirement from the I/O clusters inside transceiver clusters.
// Every later feature adds to what these two build.
#pragma once

#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_FPP_BASIC_MODEL : public HSSI_FPP_FEATURE {
 public:
  // Reads "hssi_use_common_hssi_to_pld_in" (default off).
  HSSI_FPP_BASIC_MODEL();

  // The device-data check (its answer only reported in the debug output), then the device builder
  // through the placement-framework adapter in RW mode. Always true.
  bool create_device() override;
  // The design builder through the placement-framework adapter in RW mode, then
  // remove_gpio_requirement_from_hssi_pads. Always true.
  bool create_design() override;

  // Every IO_CLUSTER cell that requires (GPIO, no value) and has an ancestor of one of the device
  // data's transceiver cluster kinds loses (GPIO, no value) and, if it has it, (IO_FUNCTION,
  // GPIO). Always true; a feature without a design is an internal error.
  bool remove_gpio_requirement_from_hssi_pads();

  bool use_common_hssi_to_pld_in() const { return m_use_common_hssi_to_pld_in; }

 private:
  bool m_use_common_hssi_to_pld_in;
};
