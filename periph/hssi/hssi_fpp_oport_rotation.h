// HSSI_FPP_OPORT_ROTATION: the RW placement feature for output-port rotation. Some blocks have
// several interchangeable outputs of one kind (a CMU fractional PLL's four clocks); the router may
// carry a user's output out of any of them. On the device side the feature makes one rotator of
// the periphery layer per block location; on the design side it marks the cells whose outputs may
// not rotate and pins the outputs that the user fixed to one; after placement each rotator moves
// the atom's connection to the output its route took, and the feature updates the atom parameters
// that name the output.
#pragma once

#include <memory>
#include <vector>

#include "host/fpp/fpp_symbol.h"
#include "host/netlist/amm.h"
#include "host/pcc/pcc_port_rotation_util.h"
#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_FPP_OPORT_ROTATION : public HSSI_FPP_FEATURE {
 public:
  HSSI_FPP_OPORT_ROTATION();
  ~HSSI_FPP_OPORT_ROTATION() override;

  // Makes the rotators; true.
  bool alter_device() override;
  // Adds the port restrictions of every cell of a rotation group's block; true.
  bool create_design() override;
  // Applies each rotator in turn; false at the first that fails.
  bool post_process_legal_placement() override;
  // Frees the rotators and their parameter arrays; true.
  bool cleanup_device() override;

  void create_port_rotators();
  // Whether the cell's outputs may rotate: not when the option disables rotation, nor for a CMU
  // fractional PLL linked on its reconfiguration clock unless rotation is forced.
  bool is_rotation_enabled(FPP_CELL* cell) const;
  // Pins each connected output of a CMU fractional PLL cell to the output its instance's
  // assignment names.
  // False when the PLL's XCVR_FPLL_OUTPUT_PORT names no output of it (the error is posted).
  bool add_output_clock_restrictions(FPP_CELL* cell) const;
  // The rotators' callback: updates the parameters of the rotated atom.
  void on_port_rotated(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection,
                       const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* parameters, int count) const;
  static void update_rotated_parameters(CDB_ATOM_NODE* atom, const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* parameters, int count,
                                        int old_index, int new_index);

  const std::vector<std::unique_ptr<PCC_PORT_ROTATION_UTIL>>& rotators() const { return m_rotators; }

 private:
  std::vector<std::unique_ptr<PCC_PORT_ROTATION_UTIL>> m_rotators;
  std::vector<std::unique_ptr<PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO[]>> m_parameter_arrays;
  FPP_SYMBOL m_cmu_fpll_type;
  FPP_SYMBOL m_fxmmclk_port;
};
