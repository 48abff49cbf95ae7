#pragma once
// The TERMOLAV device generator. A TV-S<N> part has N transceiver strips of (by default) two PMA
// triplets (element 827) of three channels each (a triplet also holds an LC PLL and a PLL of the
// third transmit kind; a strip's first triplet holds the strip's reference-clock divider and pins), and a channel's PMA blocks sit in a PMA channel block (830) with the channel's FXMM
// interface; a channel's RX pin can carry a reference clock through a divider beside it; every strip s with s % hip_every == 0 that has at least nine
// channels from its first channel upwards also holds a PCI Express hard IP, whose eight data lanes
// join the strip's first eight channels. The generator builds
// the whole device database (place blocks and their hierarchy, block ports, routing elements and
// their fan-outs, pads, die data) deterministically from the configuration, and fills the family's
// transceiver interface tables (HINF_DEVICE_DATA) so that they agree with it.
//
// Layout (x, y, sub-location): channel c sits in row c of the transceiver column (x 0), one
// sub-location per block, with the strip blocks of the odd strips (power region 1); column 1 holds
// the core interface, the strip blocks of the even strips (power region 2) and two
// general-purpose pins per row (a pin group of a pad with an input and an output buffer, without
// routing); a strip's pads sit in pin groups with their I/O buffer (RX and reference-clock pins
// with an input buffer, TX pins with an output buffer); the last strip holds the device's one ATT
// receiver and ATT transmitter, with pins of their own, in a row above its column's channels;
// column 2 the hard IPs and their reset pads, column 3 the superblocks. Routing elements of strip s have gids in window s (the core interface in the
// window after the last strip): port elements first, then wires, drivers and lines.
//
// Fault variants feed the error paths of the device steps: each changes one thing of an
// otherwise consistent device, or of the transceiver interface tables.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/device/dev_device.h"
#include "host/device/dygr_place_info.h"
#include "host/device/hinf_device_data.h"

enum class TV_FAULT {
  // Device database.
  GRID_TOO_LARGE,             // the placement grid has 16384 rows
  PORT_OF_UNKNOWN_KIND,       // the 8G RX PCS input 6353 is a routed port of kind 3
  MISSING_RX_PCS,             // channel 1 has no 8G RX PCS block
  DISABLED_TX_PCS,            // the 8G TX PCS of channel 1 is disabled
  DUPLICATE_BONDING_PATH,     // a second wire from channel 2's 8G TX PCS 7569 to channel 3's 6553
  HIP_REACHES_TWO_CHANNELS,   // the first hard IP's 7047 also reaches the TX PLD-PCS interface of channel 1
  HIP_SHIFTED,                // the first hard IP's 7047 reaches its strip's channel 1 instead of channel 0
  HIP_RX_LANES_SWAPPED,       // the first hard IP's RX lanes 1 and 2 come from channels 2 and 1
  IQ_DRIVERS_SHARE_LINE,      // triplet 0's IQTXRX B driver of channel 0 drives the A driver's line, not a line of its own
  REFCLK_WITH_ONE_PAD,        // strip 0's reference-clock pins have no N pad
  BONDING_RING,               // the 8G TX PCS bonding chain closes: the last channel's 7569 also reaches channel 0's 6553
  WIRE_SELF_LOOP,             // the wire from channel 0's 8G TX PCS 7569 up also fans out to itself
  DISABLED_REFCLK_BLOCK,      // strip 0's first triplet, which holds the reference-clock divider, is disabled (its blocks are not)
  DISABLED_REFCLK_DIVIDER,    // strip 0's reference-clock divider is disabled
  STRIP0_WITHOUT_X6_LINE,     // the CDR PLLs of strip 0 do not drive the strip's X6 line
  LC_PLL_MISSES_FIRST_CGB,    // triplet 0's LC PLL drives the CGBs of its second and third channels only
  DUPLEX_OUTPUT_AS_INPUT,     // the 8G RX PCS declares its duplex output 7522 as an input
  MISSING_10G_TX_PCS,         // channel 1 has no 10G TX PCS block
  LC_PLL_WITHOUT_REFCLK,      // triplet 0's LC PLL has no reference-clock route (its LC mux drives nothing)
  STRIPS_IN_ONE_REGION,       // every strip lies in the transceiver column (power region 2)
  PAD_OUTSIDE_PIN_GROUP,      // channel 0's RXN pad sits in its PMA RX channel, outside the channel's pin group
  TX_PLL_3_FEEDS_NEXT_TRIPLET,  // triplet 0's third-kind TX PLL clocks triplet 1's CGBs instead of its own
  PMA_CHANNEL_MISSING,        // channel 1's PMA RX and TX channels and FXMM interface sit directly in the triplet
  FXMM_REACHES_NEIGHBOUR,     // channel 0's FXMM interface also reaches channel 1's CDR PLL
  ATT_PAIR_BROKEN,            // the ATT receiver drives no ATT transmitter
  CGB_BUNDLE_FROM_OWN_STRIP,  // strip 1's CGBs take their bundle input 6814 from their own strip's xN line, not strip 0's
  BONDING_10G_SKIPS_CHANNEL,  // channel 1's 10G TX PCS 7569 reaches channel 3's 6553 instead of channel 2's
  REF_SEGMENT_BYPASSED,       // triplet 1's muxes take their own strip's reference clock from the strip line, not their segment
  X6_UP_IN_BYPASSED,          // strip 1's CGBs take 6816 from strip 0's xN line, not through the x6 up segment
  AUX_REACHES_NEXT_STRIP,     // strip 0's PMA AUX line also reaches the auxiliary input of strip 1's first RX buffer
  TRIPLET_HALF_DEAD,          // triplet 0's second PMA channel block is disabled, its two neighbours are not
  RX_PIN_DIVIDER_ON_NEXT_STRIP,  // channel 0's RX-pin divider drives strip 1's reference-clock line instead of its own strip's
  HIP_RESET_TO_NEXT_HIP,      // without PMA AUX blocks: the first hard IP's reset pin drives the next hard IP's input 8282, not its own
  HIP_RESET_PAD_OUTSIDE_PIN_GROUP,  // the first hard IP's reset pad sits in its strip, in no pin group
  X6_FAR_ENTRY_UNFED,         // with x6_reach > 2: strip 3's entry from three strips below is not fed (strip 0's xN clock stops at strip 2)
  // Transceiver interface tables.
  SECTION_OUT_OF_RANGE,       // a section-table entry with section 6
  ROTATION_GROUP_LACKS_7795,  // the RX output rotation group lacks (1895, 7795, 0)
  CGB_ROTATION_LACKS_X6_BUNDLES,  // the CGB's rotated clock inputs lack the x6 bundle keys 6813 and 6814
  CLUSTER_JOINS_RX_CHANNELS,  // the RX channel cluster info also joins 8G RX PCS blocks of neighbouring channels
};

// A port of a leaf element's physical implementation: kind, port type, bus width, and whether its
// bits are routed (false: declared only).
struct TV_PORT_ROW {
  DYGR_PORT_KIND kind;
  int type;
  int width;
  bool routed;
};

// The build as a generator grown from this one sees it (host/devices/kv_generator.cpp).
class TV_BUILDER {
 public:
  virtual ~TV_BUILDER() = default;
  virtual DEV_DIE_INFO* die() = 0;
  virtual DYGR_PLACE_INFO* place() = 0;
  virtual DEV_PAD_INFO* pads() = 0;
  // A named block; its routed ports get routing elements like the TERMOLAV blocks'.
  virtual int block(DEV_ELEMENT_ENUM element, int x, int y, int sub, int parent, const std::string& name) = 0;
  // The routing element (handle) of a port bit of a block, -1 when missing; a one-to-one
  // connection through the configured plain wires in the row; a plain fan-out.
  virtual int out(int gid, int type, int bit = 0) const = 0;
  virtual int in(int gid, int type, int bit = 0) const = 0;
  virtual int wire(int from, int to, int row) = 0;
  virtual void fanout(int from, int to) = 0;
  // A routing element (handle) of an element of its own at the position, in the gid window of
  // the position's strip (the core's window in the core column), with the element's descriptor.
  virtual int routing_element(DEV_ELEMENT_ENUM element, int x, int y, int sub, int index) = 0;
  // Makes an element a child of another (an element inside a routing element).
  virtual void child(int parent, int child) = 0;
};

// What a generator grown from this one adds, at fixed points of the build: ports (appended to an
// element's table, replacing its row of the same direction and port, or a new leaf element's table), blocks after the TERMOLAV blocks, routing after
// the TERMOLAV routing, die data after the pads.
class TV_GROWTH {
 public:
  virtual ~TV_GROWTH() = default;
  virtual std::map<int, std::vector<TV_PORT_ROW>> ports() const { return {}; }
  virtual void add_blocks(TV_BUILDER&) const {}
  virtual void add_routing(TV_BUILDER&) const {}
  virtual void add_die_data(TV_BUILDER&) const {}
};

struct TV_CONFIG {
  int strips = 1;
  int triplets_per_strip = 2;
  int hip_every = 2;  // 0: no hard IPs
  int wire_len = 1;   // plain wires in series on every one-to-one connection (0: direct)
  // A core-driven hub wire that reaches every input of both PLD-PCS interfaces of every channel
  // (eight bits), each through a plain wire of its own: a node with thousands of fan-outs and one
  // shared core-input group across the device.
  bool core_hub = false;
  // Engineering-sample parts: the last `dead_triplets` triplets have dead channels (the PMA and
  // PCS channel blocks and every block inside them disabled).
  int dead_triplets = 0;
  // Transceiver columns, 1 or 2: with 2 the lower half of the strips (rounded up) stay in the
  // column at x 0 and the rest form a second column at x 12, with its core interface and
  // general-purpose pins at x 11 and its hard IPs at x 10. Rows go on counting channels, so a
  // channel's row is its index on the device in both columns.
  int columns = 1;
  // Without PMA AUX blocks (false): no PMA AUX block and no AUX line in any strip, and each
  // strip's triplets are grouped in pairs under six-pack blocks (element 1288), and the input
  // buffer of each hard IP's reset pin group reaches the hard IP's input 8282. Every part has the
  // reset pin groups; with PMA AUX blocks their buffers have no routing.
  bool pma_aux = true;
  // The TERMOLAV-only blocks: each triplet's LC PLL with its reference-clock select, each
  // channel's 10G and third-kind RX and TX PCS, and the last strip's ATT pair. Without them
  // (false, the grown KOLVANEV device) the routes that would end on them are left out too.
  bool termolav_blocks = true;
  std::vector<TV_FAULT> faults;
  // The name of the triplet's routing element that carries the x6 clock in from the strip below.
  std::string x6_up_in_name = "HFCLKP_X6_UP_IN";
  // How many strips up a CGB's xN clock reaches (1 to 4): the first strip's entry is the x6 up
  // segment above; for k strips up, strip s's first triplet holds one more entry (named
  // "<x6_up_in_name>[k-1]"), fed by the entry of strip s - 1 that came k - 1 strips, and reaching
  // 6814 and 6816 of strip s's CGBs. A route k strips up passes k such entries.
  int x6_reach = 1;
  // The hard IP's element (the family's hard IP; the TERMOLAV one by default).
  DEV_ELEMENT_ENUM hip_element = DEV_ELEMENT_HSSI_GEN3_PCIE_HIP;
  // The channel position after the hard IP's first channel that its lanes pass over (the master
  // channel of a hard IP bonded on a master outside its lanes, on the second triplet's LC PLL:
  // lanes 0 to 3 on the positions below it, lanes 4 to 7 on the four above it); -1: lane k on
  // position k.
  int hip_master_position = 4;
  // The first CDR mux input that the RX pins' reference-clock dividers reach over lines of their
  // own: the divider of the strip's channel j drives a line into every CDR mux of its strip at
  // input first + j, so a reference clock on an RX pin and the strip's dedicated one coexist; -1:
  // the RX pins' dividers drive the strip's reference-clock line.
  int rx_pin_refclk_first_input = -1;
  const TV_GROWTH* growth = nullptr;

  int channels() const { return 3 * triplets_per_strip * strips; }
  bool has_fault(TV_FAULT fault) const;
  // The column of strip s (0 or 1) and the strips of a column: [first, end).
  int column_of_strip(int strip) const { return columns == 2 && strip >= (strips + 1) / 2 ? 1 : 0; }
  int column_first_strip(int column) const { return column == 0 ? 0 : (strips + 1) / 2; }
  int column_end_strip(int column) const { return columns == 2 && column == 0 ? (strips + 1) / 2 : strips; }
  // Whether strip s holds a hard IP: its nine channels from the strip's first channel on work and
  // lie in its column.
  bool has_hip(int strip) const;
};

// The largest strip count of a TV-S<N> part name.
inline constexpr int TV_MAX_STRIPS = 1024;

// "TV-S<N>" with 1 <= N <= TV_MAX_STRIPS (no leading zeros) gives the configuration of N strips
// with the defaults, "TV-S<N>-2C" (N >= 2) the same strips in two columns and "TV-S<N>-NA" the
// same strips without PMA AUX blocks; false for anything else.
bool tv_parse_part_name(const std::string& name, TV_CONFIG* config);

// The dead triplets of a part: on an engineering-sample part (part trait 13) of the affected
// devices (493 to 503), by its package: 1517 pins "A" 4, 1152 pins "A" 8, 1152 pins "B" 4; 0 for
// every other part, and 0 when that would leave the device without a working triplet.
int tv_dead_triplets_of_part(DEV_DEVICE_ENUM device, bool engineering_sample, int pin_count, const std::string& package_suffix,
                             const TV_CONFIG& config);

// The timing model's LC PLL maximum frequencies (MHz) of a TERMOLAV part, entered in the device's
// DTM_TIMING_INFO: per position (bottom or top) and, for the restricted family variants, side.
void tv_fill_timing_info(DTM_TIMING_INFO* timing);

// Checks the configuration: a message naming the problem, or "" when it can be generated.
std::string tv_check_config(const TV_CONFIG& config);

// Generates the device (name, basic and part information as given) with its die and pads. The
// routing information starts unloaded. Internal error (domain "DEV") for a configuration that
// tv_check_config rejects.
std::unique_ptr<DEV_DEVICE> tv_generate_device(const TV_CONFIG& config, const std::string& name, std::unique_ptr<DEV_BASIC_INFO> basic,
                                               std::unique_ptr<DEV_PART_INFO> part);

// Fills the TERMOLAV transceiver interface tables (registered as the family's filler).
void tv_fill_device_data(HINF_DEVICE_DATA* data);
// Applies the configuration's table faults to filled tables.
void tv_apply_device_data_faults(const TV_CONFIG& config, HINF_DEVICE_DATA* data);
