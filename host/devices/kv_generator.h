#pragma once
// The KOLVANEV device generator. A KV-S<N> part grows the TERMOLAV generator's hierarchy
// (host/devices/tv_generator.h: strips, PMA triplets of element 827, PMA and PCS channel blocks,
// dividers, pins, the third-kind TX PLL, superblocks), without its TERMOLAV-only blocks, with
// what the KOLVANEV module reads:
// - the hard IP is element 1854, with its reset pad and die items; its lanes pass over the fifth
//   channel from its first (lanes 0 to 3 on channels 0 to 3, lanes 4 to 7 on 5 to 8), the place of
//   an eight-lane hard IP's master channel;
// - every triplet holds a PLL aux block (1157) that its strip's PMA aux feeds (7729 to 6986,
//   7730 to 6987), and a PLL output counter (1905) whose DIVCLK (4427) drives the reference-clock
//   input 6726 of the triplet's first CDR mux;
// - the strip's reference-clock dividers (dedicated first, then the RX pins') drive the bits of
//   its PMA aux's reference IQ clock input 6724, one wire each;
// - the PMA aux has its eleven reference IQ clock inputs (6724, bits 0 to 10) and input 6722, the
//   CDR reference-clock mux its 24 inputs 6726 to 6749: 6726 to 6728 from the strips' reference-
//   clock lines, 6729 + j from a line of its own that the divider of the strip's RX pin j drives
//   into every CDR mux of the strip (an RX-pin reference clock beside the dedicated one);
// - every PCS channel holds blocks of the elements 1884, 1885 and 1886 (the PIPE interface)
//   beside its RX PCS-PMA interface, wired through the channel: the CDR PLL's 4259 into 1884's
//   3225, 1884's 7673 into 1885's 6697, 1885's 7686 into the 8G RX PCS's 6515 and the RX PCS's
//   7526 into 1886's 6325; the TX CGB drives its serializer's 3076 from 7775;
// - the triplet's routing element that brings the x6 clock in from the strip below is named
//   "CPULSE_X6_UP_IN" (the deskew estimate counts it); the xN clock climbs on to the third strip
//   up, through one more entry per strip ("CPULSE_X6_UP_IN[1]", "[2]"), so a slave k strips
//   above its master is k x6 segments later;
// - the die answers datum 7 (no CPRI) of the PLD-PCS interfaces: true for each strip's top
//   channel, false for its channels 0 to 2, no answer for channels 3 and 4;
// - strip 0 holds one block of element 163 and one of element 1134 (elements that the module's
//   leaf scan skips and forces out);
// - per strip, the core's clock network (routing element 299, beside the strip's core clock
//   buffer, driven by the buffer's output 22) reaches the clock inputs of the strip's PLD-PCS interfaces (6888 bit 0, 6867), PMA aux
//   (6722), FXMM interfaces (3361, 3352), TX buffers (6770) and hard IP (5936);
// - per strip, the core clock buffer's input 71 holds a clock-network element (958, its child in
//   the routing information) that a 962 element drives, itself driven by a 951 element; the
//   strip's PMA clocks (7765, 7787) reach the buffer's input as the PCS clocks (7795, 7837) do;
// - every triplet holds the IQTXRX clock-input blocks 1907 (input 7018), 884 and 1853 (input
//   5928) and an IQTXRX clock feed (routing element 886 whose index is the triplet's row) reaching
//   them, driven by the triplet's serializers (7787) and CGBs (10551, which also reach the
//   triplet's CDR PLLs' 3169);
// - the third-kind TX PLL's reference: the strip's reference-clock dividers reach 3300 of each
//   1907 block of the strip, whose output 4513 drives its triplet's TX PLL 3 (6988);
// - none of the TERMOLAV-only blocks: no LC PLL or LC reference-clock select, no 10G or third-kind
//   PCS, no ATT pair (the KOLVANEV module reads none of them).
// Parts: "KV-S<N>" (family 8), "KV-S<N>-F17" (user and device family 17, whose base family is 8)
// and "KV-S<N>-ES" (engineering sample, part trait 13).

#include <memory>
#include <string>
#include <vector>

#include "host/device/dev_device.h"

enum class KV_FAULT {
  HIP_RESET_PAD_UNKNOWN,   // the first hard IP's reset-pad name names no pad
  PLL_AUX_MISSING,         // triplet 0 has no PLL aux block
  PLL_AUX_UNFED,           // triplet 0's PLL aux 6986 is not fed by its strip's PMA aux 7729
  PCS_SIBLING_MISSING,     // channel 0's PCS channel lacks its block of element 1885
  CGB_SER_UNLINKED,        // channel 0's CGB 7775 does not reach its serializer's 3076
  COUNTER_UNROUTED,        // triplet 0's PLL output counter drives nothing
  CDR_MISSES_STRIP_LINE,   // strip 0's CDR PLLs do not drive the strip's x6 line (they reach no CGB at 6799)
  PCS_CHAIN_FORKS,         // channel 0's 8G TX PCS 7569 reaches the 6553 of channel 2 besides channel 1's
  CLOCK_BUFFER_WITHOUT_TAP,  // strip 0's core clock buffer input holds no clock-network element (958)
  TX_PLL_3_UNFED,          // triplet 0's PLL reference-clock select (1907) does not drive its TX PLL 3
  PIPE_UNWIRED,            // channel 0's 8G RX PCS 7526 does not reach its PIPE interface (1886)
  X6_STOPS_SHORT,          // strip 0's xN clock climbs two strips, not three (strip 3's far x6 entry is not fed)
};

inline constexpr int KV_MAX_STRIPS = 1024;
// A CGB's xN clock reaches the CGBs of its own strip and of the KV_X6_REACH strips above it.
inline constexpr int KV_X6_REACH = 3;
// The channel of each strip (index within the strip) whose PLD-PCS interfaces the die marks as
// not allowing CPRI (datum 7 true).
inline constexpr int KV_CPRI_RESTRICTED_CHANNEL = 5;

struct KV_CONFIG {
  int strips = 1;
  bool f17 = false;                 // user and device family 17
  bool engineering_sample = false;  // part trait 13
  // Transceiver columns, 1 or 2 (as TV_CONFIG's): each column's 8G PCS blocks form bonding chains
  // of their own. No part name asks for 2; tests make such a device to have two chains.
  int columns = 1;
  std::vector<KV_FAULT> faults;
  bool has_fault(KV_FAULT fault) const;
};

// The elements of the TERMOLAV device that no KOLVANEV part has: the LC PLL and its
// reference-clock select, the 10G and third-kind RX and TX PCS, the ATT pair and the TERMOLAV
// hard IP.
const std::vector<DEV_ELEMENT_ENUM>& kv_termolav_only_elements();

// "KV-S<N>", "KV-S<N>-F17" or "KV-S<N>-ES" with 1 <= N <= KV_MAX_STRIPS (no leading zero).
bool kv_parse_part_name(const std::string& name, KV_CONFIG* config);

// Generates the device (routing information unloaded), as tv_generate_device does.
std::unique_ptr<DEV_DEVICE> kv_generate_device(const KV_CONFIG& config, const std::string& name, std::unique_ptr<DEV_BASIC_INFO> basic,
                                               std::unique_ptr<DEV_PART_INFO> part);

// The generator's rules over a device: one text per broken rule ("K1 ...": the rule and where),
// empty when the device keeps them all.
std::vector<std::string> kv_check_device(const DEV_DEVICE& device);
