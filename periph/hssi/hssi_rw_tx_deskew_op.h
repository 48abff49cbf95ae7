// The transmit-deskew operation that the host's timing flow runs once its timing netlist exists:
// it finds the bonded transmit interfaces of the atom netlist (chains of 8G TX PCS atoms joined
// through their bonding outputs), measures in the timing netlist how late the transmit clock
// reaches each channel's TX CGB output, and writes to each channel's TX serializer the
// clk_divtx_deskew setting whose delay best makes up the channel's lag behind the latest channel
// of its interface. Exported; nothing inside the library calls it.
#pragma once

#include <cstdint>
#include <vector>

#include "host/device/dev_device.h"
#include "host/netlist/cga.h"
#include "host/netlist/db_port_types.h"
#include "periph/hssi/hssi_common.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class CUT_HSSI_CLUSTER;
class CUT_HSSI_NETLIST_UTIL;
class HINF_DEVICE_DATA;
class AMM_ATOM_MOD_UTILITY;
class TDB_NETLIST;
class TDB_UTILITY;
class TDB_NODE;
class TDB_EDGE;
class ZTL_HASH_SET_LITE;

// Number of clk_divtx_deskew settings (1 to 15).
inline constexpr int HSSI_RW_TX_DESKEW_SETTING_COUNT = 15;

// The delay range of every deskew setting under one operating condition, in femtoseconds.
struct HSSI_RW_TX_DESKEW_OP_DESKEW_SETTINGS_DELAY {
  DEV_SPEED_GRADE_ENUM speed_grade;
  int32_t temperature;  // degrees Celsius
  CDB_PM_POWER_MODE_ENUM power_mode;
  int32_t delays[HSSI_RW_TX_DESKEW_SETTING_COUNT][2];  // per setting 1 to 15: minimum, maximum
};

class HSSI_EXPORT HSSI_RW_TX_DESKEW_OP_IMPL {
 public:
  explicit HSSI_RW_TX_DESKEW_OP_IMPL(CDB_ATOM_NETLIST* netlist);
  ~HSSI_RW_TX_DESKEW_OP_IMPL();
  HSSI_RW_TX_DESKEW_OP_IMPL(const HSSI_RW_TX_DESKEW_OP_IMPL&) = delete;
  HSSI_RW_TX_DESKEW_OP_IMPL& operator=(const HSSI_RW_TX_DESKEW_OP_IMPL&) = delete;
  MEM_TRACKED_CLASS_OPERATORS

  // Finds the bonded interfaces; true when there is at least one.
  bool init();
  // Measures and writes the settings of every bonded interface; nothing without a timing netlist.
  void work();

 private:
  friend class HSSI_RW_TX_DESKEW_OP_TEST_PEER;
  using CHANNELS = std::vector<const CUT_HSSI_CLUSTER*>;
  using PATH = std::vector<TDB_EDGE*>;

  void find_bonded_channels(CHANNELS* bonded_channels, const CUT_HSSI_CLUSTER* channel, DEV_ELEMENT_ENUM element,
                            DB_OUTPUT_PORT_TYPE port);
  CDB_ATOM_NODE* find_next_bonded_atom(CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port);
  // False when a row that the part's speed grade needs is missing (the map is left empty).
  bool build_setting_delay_map();
  const HSSI_RW_TX_DESKEW_OP_DESKEW_SETTINGS_DELAY* find_deskew_settings_delay_for_operating_conditions(
      DEV_SPEED_GRADE_ENUM speed, int temperature, CDB_PM_POWER_MODE_ENUM power_mode) const;
  void compute_deskew_settings(const CHANNELS& channels) const;
  bool check_if_common_mcgb(const CHANNELS& channels) const;
  int compute_clock_output_delay_for_channel(const CUT_HSSI_CLUSTER* channel, bool common) const;
  void compute_and_set_deskew_for_channel(const CUT_HSSI_CLUSTER* channel, int extra_ps) const;
  CDB_ATOM_OTERM* find_xn_src_oterm_for_channel(const CUT_HSSI_CLUSTER* channel) const;
  float find_routing_and_mux_delay(CDB_ATOM_OTERM** src_oterm, CDB_ATOM_OTERM* oterm, CGA_ENUM_DATA_ENUM parameter) const;
  float find_refclk_and_pll_delay(CDB_ATOM_OTERM* pll_oterm) const;
  CDB_ATOM_ITERM* find_iterm_for_input_mux(CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM parameter) const;
  float find_intra_atom_delay(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm) const;
  float find_inter_atom_delay(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm) const;
  bool find_intra_atom_timing_edges_r(PATH* path, TDB_NODE* node, const CDB_ATOM_ITERM* target, ZTL_HASH_SET_LITE* visited) const;
  bool find_inter_atom_timing_edges_r(PATH* path, TDB_NODE* node, const CDB_ATOM_ITERM* target, ZTL_HASH_SET_LITE* visited) const;

  CDB_ATOM_NETLIST* m_netlist;
  TDB_NETLIST* m_tdb_netlist = nullptr;
  TDB_UTILITY* m_tdb_utility = nullptr;
  AMM_ATOM_MOD_UTILITY* m_amu = nullptr;
  const HINF_DEVICE_DATA* m_device_data = nullptr;
  CUT_HSSI_NETLIST_UTIL* m_netlist_util = nullptr;
  std::vector<int32_t> m_setting_delays[3];
  std::vector<CHANNELS*> m_bonded_interfaces;
};

class HSSI_EXPORT HSSI_RW_TX_DESKEW_OP {
 public:
  explicit HSSI_RW_TX_DESKEW_OP(CDB_ATOM_NETLIST* netlist);
  ~HSSI_RW_TX_DESKEW_OP();
  HSSI_RW_TX_DESKEW_OP(const HSSI_RW_TX_DESKEW_OP&) = delete;
  HSSI_RW_TX_DESKEW_OP& operator=(const HSSI_RW_TX_DESKEW_OP&) = delete;

  bool init();
  void work();

 private:
  HSSI_RW_TX_DESKEW_OP_IMPL* m_impl;
};
