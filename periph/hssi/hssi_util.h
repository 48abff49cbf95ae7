// The family utility HSSI_UTIL, one per process, whose class follows the compilation's base
// family: it owns the transceiver view of the device (HSSI_DEVICE_INFO) and hands out the TV
// family's control-plane bonding parameter utilities. Also the process-wide transceiver device
// data (HINF_DEVICE_DATA).
#pragma once

#include "host/device/dev_device.h"
#include "host/device/hinf_device_data.h"
#include "periph/hssi/hssi_ctrl_plane_bonding_param_util.h"

class CDB_ATOM_NETLIST;
class HSSI_DEVICE_INFO;

class HSSI_UTIL {
 public:
  HSSI_UTIL() = default;
  virtual ~HSSI_UTIL();
  HSSI_UTIL(const HSSI_UTIL&) = delete;
  HSSI_UTIL& operator=(const HSSI_UTIL&) = delete;

  virtual bool is_engineering_sample_part() const;
  // Builds the device view when none is held or the held one was marked unbuilt; a built one is
  // kept. The enabled elements: every element with the option "hssi_enable_all_elements" or
  // without a netlist; otherwise the periphery environment's choice (all but the test atom, or
  // none) plus the elements of the netlist's atoms, then the device data's extra elements.
  virtual void init_device_info(DEV_DEVICE* device, CDB_ATOM_NETLIST* netlist, bool rw_mode, bool logical_port_bundles);
  virtual HSSI_DEVICE_INFO* get_device_info() const;
  virtual HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* find_ctrl_plane_bonding_param_util(DEV_ELEMENT_ENUM pcs_element);

 protected:
  HSSI_DEVICE_INFO* m_device_info = nullptr;

 private:
  // Destroying the device data also drops a view built on it.
  friend void hssi_destroy_device_data();
};

// The utility of the TV and RW families (and of the RK family, which runs the RW steps).
class HSSI_UTIL_TV : public HSSI_UTIL {
 public:
  ~HSSI_UTIL_TV() override;
  bool is_engineering_sample_part() const override;
  // Requires a device view.
  HSSI_DEVICE_INFO* get_device_info() const override;
  HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* find_ctrl_plane_bonding_param_util(DEV_ELEMENT_ENUM pcs_element) override;

 private:
  HSSI_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL m_8g_tx_pcs_util;
  HSSI_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL m_8g_rx_pcs_util;
  HSSI_10G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL m_10g_tx_pcs_util;
};

// The utility of the KOLVANEV family.
class HSSI_UTIL_KV : public HSSI_UTIL {};

// The family utility, made on first use for the compilation's base family: 8 gives
// HSSI_UTIL_KV; 41, 42 and 49 give HSSI_UTIL_TV; any other family is an internal error. A
// compilation of the other variant replaces it, unless a module made for the other variant
// lives (an internal error: it would go on with the wrong family's rules).
HSSI_UTIL* hssi_get_util();
void hssi_destroy_util();

// The transceiver device data of the compilation's base and user family, made on first use and
// kept; a compilation of other families replaces it, unless a module made for other families
// lives (an internal error: the module holds the data it was made with).
HINF_DEVICE_DATA* hssi_get_device_data();

// Modules report their construction (true) and destruction (false) with the families they were
// made for; the number of live ones.
void hssi_module_lifetime(bool constructed, DEV_FAMILY_ENUM base_family, DEV_FAMILY_ENUM user_family);
int hssi_live_module_count();
// Destroys the device data; the family utility's view, when built on it, goes with it (the next
// init_device_info builds a new one on fresh data).
void hssi_destroy_device_data();
