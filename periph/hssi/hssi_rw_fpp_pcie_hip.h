// HSSI_FPP_PCIE_HIP and its RW variant HSSI_RW_FPP_PCIE_HIP: the placement feature for PCI Express
// hard IP. Only some hard-IP sites can configure the device over the link (listen before talk,
// LbT): create_device gives each such site with a placer location the constant resource LBT_HIP,
// create_design gives each hard-IP cell whose atom asks for LbT the requirement LBT_HIP, so the
// placer puts such a cell only on a capable site.
#pragma once

#include "host/fpp/fpp_symbol.h"
#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_FPP_PCIE_HIP : public HSSI_FPP_FEATURE {
 public:
  HSSI_FPP_PCIE_HIP();

  // Both answer true at once when the device data names no hard-IP element.
  bool create_device() override;
  bool create_design() override;

  // Whether the die says the block can configure the device (boolean item 6; false when missing).
  virtual bool is_lbt_capable_location(unsigned gid);
  // Whether the atom asks for LbT; the base answers false.
  virtual bool atom_uses_lbt(CDB_ATOM_NODE* atom);

 protected:
  FPP_SYMBOL m_lbt_hip_symbol;
};

class HSSI_RW_FPP_PCIE_HIP : public HSSI_FPP_PCIE_HIP {
 public:
  // The atom's LbT-enable setting (enumerated parameter 8114) reads 1. A null atom is an internal
  // error.
  bool atom_uses_lbt(CDB_ATOM_NODE* atom) override;
};
