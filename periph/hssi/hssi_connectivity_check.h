// Connectivity check of the transceiver atoms against the device, run when the design model is
// made. The check itself is not built yet: `run` answers true and posts nothing.
#pragma once

#include "host/base/mem.h"

class CDB_ATOM_NETLIST;
class HINF_DEVICE_DATA;
class HSSI_DEVICE_INFO;

class HSSI_CONNECTIVITY_CHECK {
 public:
  enum FAMILY : int { FAMILY_TV = 0, FAMILY_RW = 1 };
  HSSI_CONNECTIVITY_CHECK(HINF_DEVICE_DATA* device_data, HSSI_DEVICE_INFO* device_info, CDB_ATOM_NETLIST* netlist, FAMILY family)
      : m_device_data(device_data), m_device_info(device_info), m_netlist(netlist), m_family(family) {}
  virtual ~HSSI_CONNECTIVITY_CHECK() = default;
  MEM_TRACKED_CLASS_OPERATORS

  // The check's answer; true when it is switched off or there is no netlist.
  virtual bool run();

  FAMILY family() const { return m_family; }
  HINF_DEVICE_DATA* device_data() const { return m_device_data; }
  HSSI_DEVICE_INFO* device_info() const { return m_device_info; }
  CDB_ATOM_NETLIST* netlist() const { return m_netlist; }

 protected:
  // Whether the check runs at all ("hssi_enable_connectivity_check_tv", read once per process).
  virtual bool is_enabled() const = 0;

 private:
  HINF_DEVICE_DATA* m_device_data;
  HSSI_DEVICE_INFO* m_device_info;
  CDB_ATOM_NETLIST* m_netlist;
  FAMILY m_family;
};

class HSSI_CONNECTIVITY_CHECK_TV : public HSSI_CONNECTIVITY_CHECK {
 public:
  HSSI_CONNECTIVITY_CHECK_TV(HINF_DEVICE_DATA* device_data, HSSI_DEVICE_INFO* device_info, CDB_ATOM_NETLIST* netlist)
      : HSSI_CONNECTIVITY_CHECK(device_data, device_info, netlist, FAMILY_TV) {}

 protected:
  bool is_enabled() const override;
};

class HSSI_CONNECTIVITY_CHECK_RW : public HSSI_CONNECTIVITY_CHECK {
 public:
  HSSI_CONNECTIVITY_CHECK_RW(HINF_DEVICE_DATA* device_data, HSSI_DEVICE_INFO* device_info, CDB_ATOM_NETLIST* netlist)
      : HSSI_CONNECTIVITY_CHECK(device_data, device_info, netlist, FAMILY_RW) {}

 protected:
  // "hssi_enable_connectivity_check_rw", read once per process.
  bool is_enabled() const override;
};
