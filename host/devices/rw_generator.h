#pragma once
// The RW device generator. An RW-S<N> part has N transceiver strips; a strip holds (by default) six
// channels, two PMA auxiliary blocks, two PMA microcontrollers, two reference-clock inputs (pads, an
// input buffer and a divider each), one LC PLL and one master CGB, and an FXMM interface per channel
// and one more for the strip's PLLs. Channel pins enter and leave through I/O buffers, as the RW
// family's netlists do. The generator builds the whole device database deterministically from the
// configuration and fills the family's transceiver interface tables so that they agree with it.
//
// Layout (x, y, sub-location): channel c sits in row c of column 1, one sub-location per block; the
// strip's own blocks sit in the row of its first channel; column 0 holds the core interface and the
// strips' core clock buffers. Routing elements of strip s have gids in window s, the core
// interface's in the window after the last strip.
//
// Fault variants feed the error paths of the netlist operations and the device checks: each changes
// one thing of an otherwise consistent device, or of the transceiver interface tables. The
// generator shares the configuration shape of the TERMOLAV generator (part names, fault lists).

#include <memory>
#include <string>
#include <vector>

#include "host/device/dev_device.h"
#include "host/device/hinf_device_data.h"

enum class RW_FAULT {
  // Device database.
  FXMM_MISSES_RX_BUF,       // channel 0's FXMM interface does not reach its RX buffer
  DIVIDER_WITHOUT_AUX,      // no PMA auxiliary block reaches strip 0's first divider
  RX_BUF_WITHOUT_LOOPBACK,  // channel 0's RX buffer loop-back output reaches nothing
  // Transceiver interface tables.
  UC_NOT_AUTO_ENABLED,      // the extra enabled elements lack the PMA microcontroller
  CLUSTER_RULE_WITHOUT_PATH,  // the RX channel cluster joins the RX buffer's loop-back output to the deserializer
  // Bonding routing.
  MCGB_PAIR_REVERSED,      // the lower master CGB drives the upper one's clock-pulse line and the reverse
  MCGB_TWO_PATHS,          // the upper master CGB also drives the lower one's clock-pulse line (two paths to a TX CGB)
  // Power.
  THIRD_POWER_STRIP,       // the last tile's power tile carries a third strip id (2)
};

struct RW_CONFIG {
  int strips = 1;
  int channels_per_strip = 6;
  int aux_per_strip = 2;     // 0: the device has no PMA auxiliary element at all
  int uc_per_strip = 2;      // 0: the device has no PMA microcontroller element at all
  int refclks_per_strip = 2;
  // Port shapes that the default device lacks, for the device model's tests: bit i of every bus
  // port is served by a routing element at the block's position moved by (-i, +i); every channel's
  // TX buffer has one more input (rw::IPORT_UNMATCHED), which matches no netlist port, fed by the
  // serializer's data output beside the buffer's own data input.
  bool offset_bus_bits = false;
  bool unmatched_ports = false;
  std::vector<RW_FAULT> faults;

  int channels() const { return channels_per_strip * strips; }
  bool has_fault(RW_FAULT fault) const;
};

// The largest strip count of an RW-S<N> part name.
inline constexpr int RW_MAX_STRIPS = 1024;

// "RW-S<N>" with 1 <= N <= RW_MAX_STRIPS (no leading zeros) gives the configuration of N strips
// with the defaults; false for anything else.
bool rw_parse_part_name(const std::string& name, RW_CONFIG* config);

// Checks the configuration: a message naming the problem, or "" when it can be generated.
std::string rw_check_config(const RW_CONFIG& config);

// Generates the device (name, basic and part information as given) with its die and pads. The
// routing information starts unloaded. Internal error (domain "DEV") for a configuration that
// rw_check_config rejects.
std::unique_ptr<DEV_DEVICE> rw_generate_device(const RW_CONFIG& config, const std::string& name, std::unique_ptr<DEV_BASIC_INFO> basic,
                                               std::unique_ptr<DEV_PART_INFO> part);

// Fills the RW transceiver interface tables (registered as the family's filler).
void rw_fill_device_data(HINF_DEVICE_DATA* data);
// Applies the configuration's table faults to filled tables.
void rw_apply_device_data_faults(const RW_CONFIG& config, HINF_DEVICE_DATA* data);
