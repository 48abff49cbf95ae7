#include "host/devices/kv_generator.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "host/device/dygr_route_info.h"
#include "host/devices/gen_support.h"
#include "host/devices/tv_generator.h"
#include "host/netlist/db_port_types.h"

namespace {

constexpr DEV_ELEMENT_ENUM E_SCAN_SKIPPED = static_cast<DEV_ELEMENT_ENUM>(163);
constexpr DEV_ELEMENT_ENUM E_SCAN_FORCED_OUT = static_cast<DEV_ELEMENT_ENUM>(1134);
constexpr DEV_ELEMENT_ENUM E_PCS_SIBLINGS[] = {static_cast<DEV_ELEMENT_ENUM>(1884), static_cast<DEV_ELEMENT_ENUM>(1885),
                                               static_cast<DEV_ELEMENT_ENUM>(1886)};
// Block names after the atom types that take them (hssi_kv_pipe_rx_clock, ...): the device has no
// enumerator name for these elements, and a location name is what a failure text shows the user.
constexpr const char* PCS_SIBLING_NAMES[] = {"PIPE_RX_CLOCK", "PIPE_RX_STAGE", "PIPE_INTERFACE"};
// Sub-locations of the added blocks, clear of the TERMOLAV generator's.
constexpr int SUB_PLL_AUX = 90;
constexpr int SUB_COUNTER = 91;
constexpr int SUB_PCS_SIBLING = 92;  // + 0, 1, 2
constexpr int SUB_SCAN = 95;         // + 0, 1
constexpr int SUB_IQ_CLOCK_IN[] = {97, 98, 104};  // elements 1907, 884, 1853
// Sub-positions of the added routing elements.
constexpr int SUB_CLOCK_NETWORK = 99;
constexpr int SUB_IQ_CLOCK_RE = 100;
constexpr int SUB_CLOCK_TAP = 101;  // + 0 (958), 1 (962), 2 (951)

// The IQTXRX clock-input blocks of a triplet with their clock inputs.
constexpr DEV_ELEMENT_ENUM E_IQ_CLOCK_IN[] = {static_cast<DEV_ELEMENT_ENUM>(1907), static_cast<DEV_ELEMENT_ENUM>(884),
                                              static_cast<DEV_ELEMENT_ENUM>(1853)};
constexpr int IQ_CLOCK_IN_PORT[] = {7018, 5928, 5928};
// Their block names: 1907 and 1853 after their atom types (hssi_kv_pll_refclk_select,
// hssi_kv_iqtxrx_clock_in); no atom type takes 884, so no text names it.
constexpr const char* IQ_CLOCK_IN_NAMES[] = {"PLL_REFCLK_SELECT", "ELEMENT_884", "IQTXRX_CLOCK_IN"};
constexpr int IQ_CLOCK_IN_SECOND_PORT = 3300;  // element 1907's other reference input
constexpr int IQ_CLOCK_IN_OUTPUT = 4513;       // element 1907's selected reference, into the triplet's TX PLL 3
// The channel clock outputs that reach the triplet's IQTXRX clock feed: the serializer's and the
// CGB's (the other channel clocks of that clustering rule have no route there yet).
constexpr std::pair<DEV_ELEMENT_ENUM, int> IQ_CLOCK_SOURCES[] = {{DEV_ELEMENT_HSSI_PMA_TX_SER, 7787}, {DEV_ELEMENT_HSSI_PMA_TX_CGB, 10551}};
// Routing elements: the core's clock network (one per strip) and the IQTXRX clock feed of a
// triplet (its index is the triplet's row).
constexpr DEV_ELEMENT_ENUM RE_CLOCK_NETWORK = static_cast<DEV_ELEMENT_ENUM>(299);
constexpr DEV_ELEMENT_ENUM RE_IQ_CLOCK = static_cast<DEV_ELEMENT_ENUM>(886);
// A periphery clock buffer's input holds a clock-network element (958) that the strip's clock
// spine (962) drives, and the spine is driven by the strip's transceiver clock tap (951).
constexpr DEV_ELEMENT_ENUM RE_CLOCK_TAP_CHAIN[] = {static_cast<DEV_ELEMENT_ENUM>(958), static_cast<DEV_ELEMENT_ENUM>(962),
                                                   static_cast<DEV_ELEMENT_ENUM>(951)};

constexpr DYGR_PORT_KIND IN = DYGR_PORT_INPUT;
constexpr DYGR_PORT_KIND OUT = DYGR_PORT_OUTPUT;

std::vector<int> children(const DYGR_PLACE_INFO& place, int gid, DEV_ELEMENT_ENUM element, bool recursive) {
  std::vector<int> list;
  place.get_hierarchy_info()->get_child_blocks(gid, element, list, recursive);
  return list;
}

class KV_GROWTH : public TV_GROWTH {
 public:
  explicit KV_GROWTH(const KV_CONFIG& config) : m_cfg(config) {}

  std::map<int, std::vector<TV_PORT_ROW>> ports() const override {
    std::vector<TV_PORT_ROW> mux;
    // 6729 to 6734: the lines of the strip's six RX pins' reference-clock dividers.
    for (int p = 6729; p <= 6749; ++p) mux.push_back({IN, p, 1, p <= 6734});
    return {
        {DEV_ELEMENT_HSSI_PMA_AUX, {{IN, 6724, 11, true}, {IN, 6722, 1, true}, {OUT, 7729, 1, true}, {OUT, 7730, 1, true}}},
        {DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX, mux},
        // The CGB's clock output 10551 is routed here (declared only on the TERMOLAV device).
        {DEV_ELEMENT_HSSI_PMA_TX_CGB, {{OUT, 7775, 1, true}, {OUT, 10551, 1, true}}},
        // The receive channel's loops between the PCS-PMA interface and the deserializer (7796 to
        // 6750, 7798 to 5925) and from the PLD-PCS interface to the PCS-PMA interface (7833 to
        // 6837, 7834 to 6838).
        {DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, {{OUT, 7796, 1, true}, {OUT, 7798, 1, true}, {IN, 6837, 1, true}, {IN, 6838, 1, true}}},
        {DEV_ELEMENT_HSSI_PMA_RX_DESER, {{IN, 6750, 1, true}, {IN, 5925, 1, true}}},
        {DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, {{OUT, 7833, 1, true}, {OUT, 7834, 1, true}}},
        {DEV_ELEMENT_HSSI_PMA_TX_SER, {{IN, 3076, 1, true}}},
        {DEV_ELEMENT_HSSI_PLL_AUX, {{IN, 6986, 1, true}, {IN, 6987, 1, true}}},
        {DEV_ELEMENT_PLL_OUTPUT_COUNTER, {{OUT, 4427, 1, true}}},
        // The PIPE interface beside the RX PCS-PMA interface: the CDR PLL's 4259 into 1884's 3225,
        // 1884's 7673 into 1885's 6697, 1885's 7686 into the 8G RX PCS's 6515, and the 8G RX PCS's
        // 7526 into 1886's 6325.
        {E_PCS_SIBLINGS[0], {{IN, 3225, 1, true}, {OUT, 7673, 1, true}}},
        {E_PCS_SIBLINGS[1], {{IN, 6697, 1, true}, {OUT, 7686, 1, true}}},
        {E_PCS_SIBLINGS[2], {{IN, 6325, 1, true}}},
        {DEV_ELEMENT_CDR_PLL, {{OUT, 4259, 1, true}}},
        {DEV_ELEMENT_HSSI_8G_RX_PCS, {{IN, 6515, 1, true}, {OUT, 7526, 1, true}}},
        {E_SCAN_SKIPPED, {}},
        {E_SCAN_FORCED_OUT, {}},
        {E_IQ_CLOCK_IN[0], {{IN, IQ_CLOCK_IN_PORT[0], 1, true}, {IN, IQ_CLOCK_IN_SECOND_PORT, 1, true}, {OUT, IQ_CLOCK_IN_OUTPUT, 1, true}}},
        {E_IQ_CLOCK_IN[1], {{IN, IQ_CLOCK_IN_PORT[1], 1, true}}},
        {E_IQ_CLOCK_IN[2], {{IN, IQ_CLOCK_IN_PORT[2], 1, true}}},
        // The inputs that the core's clock network reaches besides the PLD-PCS interfaces' clocks.
        {DEV_ELEMENT_HSSI_FXMM_INTERFACE, {{IN, 3361, 1, true}, {IN, 3352, 1, true}}},
        {DEV_ELEMENT_HSSI_PMA_TX_BUF, {{IN, 6770, 1, true}}},
        {DEV_ELEMENT_HD_VELPE2_HIP_TOP, {{IN, 5936, 1, true}}},
        // The core clock buffer's output, which drives its strip's clock network.
        {DEV_ELEMENT_CORE_CLOCK_BUFFER, {{OUT, DB_OPORT_CLKBUF_OUT, 1, true}}},
    };
  }

  void add_blocks(TV_BUILDER& b) const override {
    DYGR_PLACE_INFO& place = *b.place();
    DEV_DIE_INFO& die = *b.die();
    const int triplets = place.get_num_element(DEV_ELEMENT_HSSI_REFCLK_BLOCK);
    for (int t = 0; t < triplets; ++t) {
      const int triplet = place.get_global_id(DEV_ELEMENT_HSSI_REFCLK_BLOCK, t);
      const DYGR_PLACE_BLOCK* tb = place.get_block(triplet);
      const std::string prefix = die.get_name(triplet) + "_";
      if (!(t == 0 && m_cfg.has_fault(KV_FAULT::PLL_AUX_MISSING))) {
        b.block(DEV_ELEMENT_HSSI_PLL_AUX, tb->x, tb->y, SUB_PLL_AUX, triplet, prefix + "PLL_AUX");
      }
      b.block(DEV_ELEMENT_PLL_OUTPUT_COUNTER, tb->x, tb->y, SUB_COUNTER, triplet, prefix + "PLL_OUTPUT_COUNTER");
      for (int k = 0; k < 3; ++k) {
        b.block(E_IQ_CLOCK_IN[k], tb->x, tb->y, SUB_IQ_CLOCK_IN[k], triplet, prefix + IQ_CLOCK_IN_NAMES[k]);
      }
    }
    const int pcs_count = place.get_num_element(DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE);
    for (int i = 0; i < pcs_count; ++i) {
      const int iface = place.get_global_id(DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, i);
      const DYGR_PLACE_BLOCK* ib = place.get_block(iface);
      const int pcs = ib->parent;
      for (int k = 0; k < 3; ++k) {
        if (i == 0 && k == 1 && m_cfg.has_fault(KV_FAULT::PCS_SIBLING_MISSING)) continue;
        b.block(E_PCS_SIBLINGS[k], ib->x, ib->y, SUB_PCS_SIBLING + k, pcs, die.get_name(pcs) + "_" + PCS_SIBLING_NAMES[k]);
      }
    }
    const int strip0 = place.get_global_id(DEV_ELEMENT_HSSI_STRIP, 0);
    const DYGR_PLACE_BLOCK* sb = place.get_block(strip0);
    b.block(E_SCAN_SKIPPED, sb->x, sb->y, SUB_SCAN, strip0, "S0_ELEMENT_163");
    b.block(E_SCAN_FORCED_OUT, sb->x, sb->y, SUB_SCAN + 1, strip0, "S0_ELEMENT_1134");
  }

  void add_routing(TV_BUILDER& b) const override {
    DYGR_PLACE_INFO& place = *b.place();
    // PMA aux to the PLL aux blocks of its strip's triplets.
    for (int s = 0; s < place.get_num_element(DEV_ELEMENT_HSSI_STRIP); ++s) {
      const int strip = place.get_global_id(DEV_ELEMENT_HSSI_STRIP, s);
      const std::vector<int> aux = children(place, strip, DEV_ELEMENT_HSSI_PMA_AUX, false);
      if (aux.empty()) continue;
      const int row = place.get_block(strip)->y;
      for (int triplet : children(place, strip, DEV_ELEMENT_HSSI_REFCLK_BLOCK, false)) {
        for (int pll_aux : children(place, triplet, DEV_ELEMENT_HSSI_PLL_AUX, false)) {
          if (!(s == 0 && triplet == place.get_global_id(DEV_ELEMENT_HSSI_REFCLK_BLOCK, 0) && m_cfg.has_fault(KV_FAULT::PLL_AUX_UNFED))) {
            b.wire(b.out(aux.front(), 7729), b.in(pll_aux, 6986), row);
          }
          b.wire(b.out(aux.front(), 7730), b.in(pll_aux, 6987), row);
        }
      }
    }
    // The strip's reference-clock dividers (its dedicated ones, then its RX pins') into the
    // bits of its PMA aux's reference IQ clock input 6724, one wire each.
    for (int s = 0; s < place.get_num_element(DEV_ELEMENT_HSSI_STRIP); ++s) {
      const int strip = place.get_global_id(DEV_ELEMENT_HSSI_STRIP, s);
      const std::vector<int> aux = children(place, strip, DEV_ELEMENT_HSSI_PMA_AUX, false);
      if (aux.empty()) continue;
      int bit = 0;
      for (int divider : children(place, strip, DEV_ELEMENT_HSSI_REFCLK_DIVIDER, true)) {
        if (bit == 11) break;
        b.wire(b.out(divider, 7790), b.in(aux.front(), 6724, bit++), place.get_block(strip)->y);
      }
    }
    // Each triplet's output counter into its first CDR mux; each CGB into its serializer.
    for (int t = 0; t < place.get_num_element(DEV_ELEMENT_HSSI_REFCLK_BLOCK); ++t) {
      const int triplet = place.get_global_id(DEV_ELEMENT_HSSI_REFCLK_BLOCK, t);
      const std::vector<int> muxes = children(place, triplet, DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX, true);
      if (t == 0 && m_cfg.has_fault(KV_FAULT::COUNTER_UNROUTED)) continue;
      for (int counter : children(place, triplet, DEV_ELEMENT_PLL_OUTPUT_COUNTER, false)) {
        if (!muxes.empty()) b.wire(b.out(counter, 4427), b.in(muxes.front(), 6726), place.get_block(triplet)->y);
      }
    }
    if (m_cfg.has_fault(KV_FAULT::PCS_CHAIN_FORKS) && place.get_num_element(DEV_ELEMENT_HSSI_8G_TX_PCS) > 2) {
      const int pcs0 = place.get_global_id(DEV_ELEMENT_HSSI_8G_TX_PCS, 0);
      b.wire(b.out(pcs0, 7569), b.in(place.get_global_id(DEV_ELEMENT_HSSI_8G_TX_PCS, 2), 6553), place.get_block(pcs0)->y);
    }
    add_clock_network(b);
    add_tx_pll_3_feed(b);
    // Each triplet's IQTXRX clock feed (index: the triplet's row) reaches the clock inputs of its
    // IQTXRX clock-input blocks.
    for (int t = 0; t < place.get_num_element(DEV_ELEMENT_HSSI_REFCLK_BLOCK); ++t) {
      const int triplet = place.get_global_id(DEV_ELEMENT_HSSI_REFCLK_BLOCK, t);
      const DYGR_PLACE_BLOCK* tb = place.get_block(triplet);
      const int feed = b.routing_element(RE_IQ_CLOCK, tb->x, tb->y, SUB_IQ_CLOCK_RE, tb->y);
      for (int k = 0; k < 3; ++k) {
        for (int blk : children(place, triplet, E_IQ_CLOCK_IN[k], false)) b.fanout(feed, b.in(blk, IQ_CLOCK_IN_PORT[k]));
      }
      for (int blk : children(place, triplet, E_IQ_CLOCK_IN[0], false)) b.fanout(feed, b.in(blk, IQ_CLOCK_IN_SECOND_PORT));
      for (const auto& [element, port] : IQ_CLOCK_SOURCES) {
        for (int blk : children(place, triplet, element, true)) b.fanout(b.out(blk, port), feed);
      }
      // The CGBs' 10551 also reaches the triplet's CDR PLLs' 3169, as the serializers' clocks do.
      for (int cgb : children(place, triplet, DEV_ELEMENT_HSSI_PMA_TX_CGB, true)) {
        for (int cdr : children(place, triplet, DEV_ELEMENT_CDR_PLL, true)) b.fanout(b.out(cgb, 10551), b.in(cdr, 3169));
      }
    }
    // The receive channel's loops: the i-th PCS-PMA interface belongs to the i-th deserializer's
    // channel and holds the channel's PLD-PCS interface beside it.
    for (int i = 0; i < place.get_num_element(DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE); ++i) {
      const int iface = place.get_global_id(DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, i);
      const int deser = place.get_global_id(DEV_ELEMENT_HSSI_PMA_RX_DESER, i);
      const int row = place.get_block(iface)->y;
      if (deser != DEV_ILLEGAL_GLOBAL_ID && place.get_block(deser)->y == row) {
        b.wire(b.out(iface, 7796), b.in(deser, 6750), row);
        b.wire(b.out(iface, 7798), b.in(deser, 5925), row);
      }
      const int pcs = place.get_block(iface)->parent;
      for (int pld : children(place, pcs, DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, false)) {
        b.wire(b.out(pld, 7833), b.in(iface, 6837), row);
        b.wire(b.out(pld, 7834), b.in(iface, 6838), row);
      }
      // The PIPE interface's path through the channel (its CDR PLL is the i-th as its deserializer is).
      const std::vector<int> pipe_clock = children(place, pcs, E_PCS_SIBLINGS[0], false);
      const std::vector<int> pipe_stage = children(place, pcs, E_PCS_SIBLINGS[1], false);
      const std::vector<int> pipe_if = children(place, pcs, E_PCS_SIBLINGS[2], false);
      const std::vector<int> rx_pcs = children(place, pcs, DEV_ELEMENT_HSSI_8G_RX_PCS, false);
      const int cdr = place.get_global_id(DEV_ELEMENT_CDR_PLL, i);
      if (pipe_clock.empty() || pipe_stage.empty() || pipe_if.empty() || rx_pcs.empty()) continue;
      if (cdr != DEV_ILLEGAL_GLOBAL_ID && place.get_block(cdr)->y == row) b.wire(b.out(cdr, 4259), b.in(pipe_clock.front(), 3225), row);
      b.wire(b.out(pipe_clock.front(), 7673), b.in(pipe_stage.front(), 6697), row);
      b.wire(b.out(pipe_stage.front(), 7686), b.in(rx_pcs.front(), 6515), row);
      if (i == 0 && m_cfg.has_fault(KV_FAULT::PIPE_UNWIRED)) continue;
      b.wire(b.out(rx_pcs.front(), 7526), b.in(pipe_if.front(), 6325), row);
    }
    for (int i = 0; i < place.get_num_element(DEV_ELEMENT_HSSI_PMA_TX_CGB); ++i) {
      const int cgb = place.get_global_id(DEV_ELEMENT_HSSI_PMA_TX_CGB, i);
      if (i == 0 && m_cfg.has_fault(KV_FAULT::CGB_SER_UNLINKED)) continue;
      const DYGR_PLACE_BLOCK* cb = place.get_block(cgb);
      const std::vector<int> sers = children(place, cb->parent, DEV_ELEMENT_HSSI_PMA_TX_SER, false);
      if (!sers.empty()) b.wire(b.out(cgb, 7775), b.in(sers.front(), 3076), cb->y);
    }
  }

  // The core's clock network: one element per strip, beside the strip's core clock buffer,
  // reaching the clock inputs of the strip's PLD-PCS interfaces (TX 6888 bit 0, RX 6867) and the
  // other clock inputs the core may drive: the PMA aux's 6722, the FXMM interfaces' 3361 and
  // 3352, the TX buffers' 6770 and the hard IP's 5936; the clock buffer's output (22) drives
  // it. Beside it the clock buffer input's
  // clock-network element and the chain that drives it; the strip's PMA clocks reach the buffer.
  void add_clock_network(TV_BUILDER& b) const {
    DYGR_PLACE_INFO& place = *b.place();
    const std::pair<DEV_ELEMENT_ENUM, std::vector<int>> inputs[] = {
        {DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, {6888}}, {DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, {6867}}, {DEV_ELEMENT_HSSI_PMA_AUX, {6722}},
        {DEV_ELEMENT_HSSI_FXMM_INTERFACE, {3361, 3352}},  {DEV_ELEMENT_HSSI_PMA_TX_BUF, {6770}},         {DEV_ELEMENT_HD_VELPE2_HIP_TOP, {5936}}};
    for (int s = 0; s < place.get_num_element(DEV_ELEMENT_HSSI_STRIP); ++s) {
      const int strip = place.get_global_id(DEV_ELEMENT_HSSI_STRIP, s);
      const DYGR_PLACE_BLOCK* cb = place.get_block(place.get_global_id(DEV_ELEMENT_CORE_CLOCK_BUFFER, s));
      if (cb == nullptr) continue;
      const int network = b.routing_element(RE_CLOCK_NETWORK, cb->x, cb->y, SUB_CLOCK_NETWORK, 0);
      int chain[3];
      for (int k = 0; k < 3; ++k) chain[k] = b.routing_element(RE_CLOCK_TAP_CHAIN[k], cb->x, cb->y, SUB_CLOCK_TAP + k, 0);
      b.fanout(chain[2], chain[1]);
      b.fanout(chain[1], chain[0]);
      const int clock_in = b.in(place.get_global_id(DEV_ELEMENT_CORE_CLOCK_BUFFER, s), DB_IPORT_CLKBUF_IN);
      if (!(s == 0 && m_cfg.has_fault(KV_FAULT::CLOCK_BUFFER_WITHOUT_TAP))) b.child(clock_in, chain[0]);
      b.fanout(b.out(place.get_global_id(DEV_ELEMENT_CORE_CLOCK_BUFFER, s), DB_OPORT_CLKBUF_OUT), network);
      // The PMA clocks (the deserializer's 7765, the serializer's 7787) reach the clock buffer
      // too, as the PCS clocks do, and so does the TX PLD-PCS interface's clock (7851), the other
      // member of the TX PCS clock's output rotation group: a link from 7837 may leave by 7851.
      for (const auto& [element, port] : {std::pair{DEV_ELEMENT_HSSI_PMA_RX_DESER, 7765}, std::pair{DEV_ELEMENT_HSSI_PMA_TX_SER, 7787},
                                          std::pair{DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, 7851}}) {
        for (int blk : children(place, strip, element, true)) b.fanout(b.out(blk, port), clock_in);
      }
      for (const auto& [element, ports] : inputs) {
        for (int blk : children(place, strip, element, true)) {
          for (int port : ports) b.fanout(network, b.in(blk, port));
        }
      }
    }
  }

  // The third-kind TX PLL's reference: the strip's reference-clock dividers (dedicated and RX
  // pins') reach the 3300 of every PLL reference-clock select (1907) of the strip, and each select's
  // 4513 drives its triplet's TX PLL 3 (6988).
  void add_tx_pll_3_feed(TV_BUILDER& b) const {
    DYGR_PLACE_INFO& place = *b.place();
    for (int s = 0; s < place.get_num_element(DEV_ELEMENT_HSSI_STRIP); ++s) {
      const int strip = place.get_global_id(DEV_ELEMENT_HSSI_STRIP, s);
      const int row = place.get_block(strip)->y;
      const std::vector<int> dividers = children(place, strip, DEV_ELEMENT_HSSI_REFCLK_DIVIDER, true);
      for (int triplet : children(place, strip, DEV_ELEMENT_HSSI_REFCLK_BLOCK, false)) {
        for (int select : children(place, triplet, E_IQ_CLOCK_IN[0], false)) {
          for (int divider : dividers) b.fanout(b.out(divider, 7790), b.in(select, IQ_CLOCK_IN_SECOND_PORT));
          if (triplet == place.get_global_id(DEV_ELEMENT_HSSI_REFCLK_BLOCK, 0) && m_cfg.has_fault(KV_FAULT::TX_PLL_3_UNFED)) continue;
          for (int pll : children(place, triplet, DEV_ELEMENT_HSSI_TX_PLL_3, false)) b.wire(b.out(select, IQ_CLOCK_IN_OUTPUT), b.in(pll, 6988), row);
        }
      }
    }
  }

  void add_die_data(TV_BUILDER& b) const override {
    // The user's word for the hard IP, which the failure texts name by its type (also on a part
    // without one).
    b.die()->add_element_desc(DEV_ELEMENT_HD_VELPE2_HIP_TOP)->set_string_data(DEV_ELEMENT_STRING_USER_NAME, "PCI Express hard IP");
    // Where CPRI may run: the die answers datum 7 of every PLD-PCS interface of a strip's
    // channels 0 to 2 (false) and of its top channel (true: no CPRI there), and none of those of
    // channels 3 and 4.
    DYGR_PLACE_INFO& place = *b.place();
    for (DEV_ELEMENT_ENUM element : {DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE}) {
      for (int i = 0; i < place.get_num_element(element); ++i) {
        const int gid = place.get_global_id(element, i);
        const int strip = place.get_hierarchy_info()->find_parent(gid, DEV_ELEMENT_HSSI_STRIP);
        if (strip == DEV_ILLEGAL_GLOBAL_ID) continue;
        const int index = place.get_block(gid)->y - place.get_block(strip)->y;
        if (index < 3 || index == KV_CPRI_RESTRICTED_CHANNEL) b.die()->set_bool_data(gid, DEV_DIE_BOOL_CHANNEL_RESTRICTED, index == KV_CPRI_RESTRICTED_CHANNEL);
      }
    }
    if (!m_cfg.has_fault(KV_FAULT::HIP_RESET_PAD_UNKNOWN)) return;
    const int hip = b.place()->get_global_id(DEV_ELEMENT_HD_VELPE2_HIP_TOP, 0);
    if (hip != DEV_ILLEGAL_GLOBAL_ID) b.die()->set_string_data(hip, DEV_DIE_STRING_HIP_RESET_PAD_NAME, "NO_SUCH_PAD");
  }

 private:
  const KV_CONFIG& m_cfg;
};

}  // namespace

const std::vector<DEV_ELEMENT_ENUM>& kv_termolav_only_elements() {
  static const std::vector<DEV_ELEMENT_ENUM> elements = {
      DEV_ELEMENT_LC_PLL,         DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX,  DEV_ELEMENT_HSSI_10G_RX_PCS, DEV_ELEMENT_HSSI_10G_TX_PCS,
      DEV_ELEMENT_HSSI_RX_PCS_3,  DEV_ELEMENT_HSSI_TX_PCS_3, DEV_ELEMENT_HSSI_CDR_ATT_REFCLK_SELECT_MUX, DEV_ELEMENT_HSSI_PMA_RX_ATT,
      DEV_ELEMENT_HSSI_ATT_TX_ELEMENT, DEV_ELEMENT_HSSI_PMA_TX_ATT, DEV_ELEMENT_HSSI_GEN3_PCIE_HIP};
  return elements;
}

bool KV_CONFIG::has_fault(KV_FAULT fault) const { return std::find(faults.begin(), faults.end(), fault) != faults.end(); }

bool kv_parse_part_name(const std::string& name, KV_CONFIG* config) {
  KV_CONFIG parsed;
  std::string base = name;
  for (const char* suffix : {"-F17", "-ES"}) {
    const std::string s(suffix);
    if (base.size() > s.size() && base.compare(base.size() - s.size(), s.size(), s) == 0) {
      base.resize(base.size() - s.size());
      (s == "-F17" ? parsed.f17 : parsed.engineering_sample) = true;
      break;
    }
  }
  if (!gen_parse_strip_part_name(base, "KV-S", KV_MAX_STRIPS, &parsed.strips)) return false;
  *config = parsed;
  return true;
}

std::unique_ptr<DEV_DEVICE> kv_generate_device(const KV_CONFIG& config, const std::string& name, std::unique_ptr<DEV_BASIC_INFO> basic,
                                               std::unique_ptr<DEV_PART_INFO> part) {
  const KV_GROWTH growth(config);
  TV_CONFIG tv;
  tv.strips = config.strips;
  tv.columns = config.columns;
  tv.wire_len = 0;  // one-to-one connections are direct, as the module's depth-1 cluster steps expect
  tv.hip_element = DEV_ELEMENT_HD_VELPE2_HIP_TOP;
  tv.growth = &growth;
  tv.x6_up_in_name = "CPULSE_X6_UP_IN";
  tv.x6_reach = KV_X6_REACH;
  tv.hip_master_position = 4;
  tv.rx_pin_refclk_first_input = 6729;
  tv.termolav_blocks = false;
  if (config.has_fault(KV_FAULT::CDR_MISSES_STRIP_LINE)) tv.faults.push_back(TV_FAULT::STRIP0_WITHOUT_X6_LINE);
  if (config.has_fault(KV_FAULT::X6_STOPS_SHORT)) tv.faults.push_back(TV_FAULT::X6_FAR_ENTRY_UNFED);
  return tv_generate_device(tv, name, std::move(basic), std::move(part));
}

namespace {

// The blocks of the element whose input port bit the output port bit reaches through the routing
// data (breadth first, each routing element once).
std::vector<int> reached_blocks(const DEV_DEVICE& device, int src_re, DEV_ELEMENT_ENUM element, int port) {
  const DYGR_DIE_INFO* dygr = device.get_die_info()->get_dygr_die_info();
  const DYGR_ROUTE_INFO* route = dygr->route_info_data();
  const DYGR_PLACE_INFO* place = dygr->get_place_info();
  std::vector<int> found;
  if (src_re == DEV_ILLEGAL_GLOBAL_ID) return found;
  std::vector<int> queue{src_re};
  std::unordered_set<int> seen{src_re};
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const DYGR_ROUTE_RECORD r = route->get_route_record(queue[i]);
    if (!r) continue;
    const int blk = place->get_global_id(element, r.get_x(), r.get_y(), r.get_sub_position());
    if (i > 0 && blk != DEV_ILLEGAL_GLOBAL_ID) {
      for (const DYGR_BLK_PORT_INFO& p : place->get_block(blk)->get_physical_implementation()->get_port_info_list()) {
        if (p.get_type() == DYGR_PORT_INPUT && p.get_port_type_index() == port && p.get_element() == r.get_element_type() &&
            p.get_element_base_index() == r.get_index()) {
          found.push_back(blk);
        }
      }
    }
    for (uint32_t k = 0; k < r.get_num_fanouts(); ++k) {
      const int next = static_cast<int>(r.get_fanout_gid(k));
      if (seen.insert(next).second) queue.push_back(next);
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// The routing element of a block's port bit 0 of that kind, or -1.
int port_re(const DEV_DEVICE& device, int blk, DYGR_PORT_KIND kind, int port) {
  const DYGR_DIE_INFO* dygr = device.get_die_info()->get_dygr_die_info();
  const DYGR_PLACE_BLOCK* b = dygr->get_place_info()->get_block(blk);
  if (b == nullptr || b->get_physical_implementation() == nullptr) return -1;
  for (const DYGR_BLK_PORT_INFO& p : b->get_physical_implementation()->get_port_info_list()) {
    if (p.get_type() == kind && p.get_port_type_index() == port) {
      return dygr->route_info_data()->get_global_id(p.get_element(), b->x, b->y, b->sub_location, p.get_element_base_index());
    }
  }
  return -1;
}

}  // namespace

std::vector<std::string> kv_check_device(const DEV_DEVICE& device) {
  std::vector<std::string> broken;
  const DEV_DIE_INFO* die = device.get_die_info();
  if (die == nullptr) return {"K0 the device has no die"};
  const DYGR_PLACE_INFO& place = *die->get_dygr_die_info()->get_place_info();
  const DEV_PAD_INFO* pads = device.get_pad_info();
  auto name = [&](int gid) { return die->get_name(gid); };
  // K1: every hard IP is element 1854 and names an existing pad as its reset pad.
  std::unordered_set<std::string> pad_names;
  for (int i = 0; pads != nullptr && i < pads->get_num_pads(); ++i) pad_names.insert(pads->get_pad(i)->get_string_data(DEV_PAD_STRING_IC_DESIGN_NAME));
  if (place.get_num_element(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP) > 0) broken.push_back("K1 a hard IP of element 1962");
  for (int i = 0; i < place.get_num_element(DEV_ELEMENT_HD_VELPE2_HIP_TOP); ++i) {
    const int hip = place.get_global_id(DEV_ELEMENT_HD_VELPE2_HIP_TOP, i);
    if (!die->can_give_string_data(hip, DEV_DIE_STRING_HIP_RESET_PAD_NAME) ||
        pad_names.count(die->get_string_data(hip, DEV_DIE_STRING_HIP_RESET_PAD_NAME)) == 0) {
      broken.push_back("K1 " + name(hip) + " names no pad as its reset pad");
    }
  }
  // K2: every triplet holds one PLL aux block, fed at 6986 and 6987 by its strip's PMA aux.
  for (int t = 0; t < place.get_num_element(DEV_ELEMENT_HSSI_REFCLK_BLOCK); ++t) {
    const int triplet = place.get_global_id(DEV_ELEMENT_HSSI_REFCLK_BLOCK, t);
    const std::vector<int> pll_aux = children(place, triplet, DEV_ELEMENT_HSSI_PLL_AUX, false);
    if (pll_aux.size() != 1) {
      broken.push_back("K2 " + name(triplet) + " holds " + std::to_string(pll_aux.size()) + " PLL aux blocks");
      continue;
    }
    const int strip = place.get_hierarchy_info()->find_parent(triplet, DEV_ELEMENT_HSSI_STRIP);
    const std::vector<int> aux = children(place, strip, DEV_ELEMENT_HSSI_PMA_AUX, false);
    for (int port : {6986, 6987}) {
      const std::vector<int> reached = aux.empty() ? std::vector<int>{} : reached_blocks(device, port_re(device, aux.front(), DYGR_PORT_OUTPUT, port == 6986 ? 7729 : 7730), DEV_ELEMENT_HSSI_PLL_AUX, port);
      if (std::find(reached.begin(), reached.end(), pll_aux.front()) == reached.end()) {
        broken.push_back("K2 " + name(pll_aux.front()) + " " + std::to_string(port) + " is not fed by its strip's PMA aux");
      }
    }
  }
  // K3: every PCS channel with an RX PCS-PMA interface holds one block of each of 1884, 1885, 1886.
  for (int i = 0; i < place.get_num_element(DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE); ++i) {
    const int pcs = place.get_block(place.get_global_id(DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, i))->parent;
    for (DEV_ELEMENT_ENUM e : E_PCS_SIBLINGS) {
      if (children(place, pcs, e, false).size() != 1) broken.push_back("K3 " + name(pcs) + " lacks its block of element " + std::to_string(e));
    }
    // The PIPE path through the channel: 1884 7673 -> 1885 6697, 1885 7686 -> RX PCS 6515, RX PCS
    // 7526 -> 1886 6325, each reaching its own channel's block alone.
    const auto one = [&](DEV_ELEMENT_ENUM e) {
      const std::vector<int> c = children(place, pcs, e, false);
      return c.size() == 1 ? c.front() : DEV_ILLEGAL_GLOBAL_ID;
    };
    const int hops[][4] = {{E_PCS_SIBLINGS[0], 7673, E_PCS_SIBLINGS[1], 6697},
                           {E_PCS_SIBLINGS[1], 7686, DEV_ELEMENT_HSSI_8G_RX_PCS, 6515},
                           {DEV_ELEMENT_HSSI_8G_RX_PCS, 7526, E_PCS_SIBLINGS[2], 6325}};
    for (const auto& h : hops) {
      const int src = one(static_cast<DEV_ELEMENT_ENUM>(h[0]));
      const int dst = one(static_cast<DEV_ELEMENT_ENUM>(h[2]));
      if (src == DEV_ILLEGAL_GLOBAL_ID || dst == DEV_ILLEGAL_GLOBAL_ID) continue;
      if (reached_blocks(device, port_re(device, src, DYGR_PORT_OUTPUT, h[1]), static_cast<DEV_ELEMENT_ENUM>(h[2]), h[3]) != std::vector<int>{dst}) {
        broken.push_back("K3 " + name(pcs) + "'s PIPE path does not reach " + std::to_string(h[2]) + "." + std::to_string(h[3]));
      }
    }
  }
  // K4: every TX CGB's 7775 reaches its serializer's 3076.
  for (int i = 0; i < place.get_num_element(DEV_ELEMENT_HSSI_PMA_TX_CGB); ++i) {
    const int cgb = place.get_global_id(DEV_ELEMENT_HSSI_PMA_TX_CGB, i);
    const std::vector<int> sers = children(place, place.get_block(cgb)->parent, DEV_ELEMENT_HSSI_PMA_TX_SER, false);
    const std::vector<int> reached = reached_blocks(device, port_re(device, cgb, DYGR_PORT_OUTPUT, 7775), DEV_ELEMENT_HSSI_PMA_TX_SER, 3076);
    if (sers.empty() || reached != std::vector<int>{sers.front()}) broken.push_back("K4 " + name(cgb) + " 7775 does not reach its serializer alone");
  }
  // K5: every triplet's PLL output counter reaches 6726 of the triplet's first CDR mux.
  for (int t = 0; t < place.get_num_element(DEV_ELEMENT_HSSI_REFCLK_BLOCK); ++t) {
    const int triplet = place.get_global_id(DEV_ELEMENT_HSSI_REFCLK_BLOCK, t);
    const std::vector<int> counters = children(place, triplet, DEV_ELEMENT_PLL_OUTPUT_COUNTER, false);
    const std::vector<int> muxes = children(place, triplet, DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX, true);
    const bool ok = counters.size() == 1 && !muxes.empty() &&
                    reached_blocks(device, port_re(device, counters.front(), DYGR_PORT_OUTPUT, 4427), DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX, 6726) ==
                        std::vector<int>{muxes.front()};
    if (!ok) broken.push_back("K5 " + name(triplet) + "'s PLL output counter does not reach its first CDR mux alone");
  }
  // K6: every enabled CDR PLL reaches input 6799 of 3 or 6 CGBs (the PMA-direct triplet rule).
  for (int i = 0; i < place.get_num_element(DEV_ELEMENT_CDR_PLL); ++i) {
    const int cdr = place.get_global_id(DEV_ELEMENT_CDR_PLL, i);
    if (!die->is_global_id_enabled(cdr)) continue;
    const std::size_t n = reached_blocks(device, port_re(device, cdr, DYGR_PORT_OUTPUT, 6890), DEV_ELEMENT_HSSI_PMA_TX_CGB, 6799).size();
    if (n != 3 && n != 6) broken.push_back("K6 " + name(cdr) + " reaches " + std::to_string(n) + " CGBs at 6799");
  }
  // K7: strip 0 holds the leaf scan's skipped (163) and forced-out (1134) elements.
  const int strip0 = place.get_global_id(DEV_ELEMENT_HSSI_STRIP, 0);
  if (children(place, strip0, E_SCAN_SKIPPED, false).size() != 1 || children(place, strip0, E_SCAN_FORCED_OUT, false).size() != 1) {
    broken.push_back("K7 strip 0 lacks its blocks of elements 163 and 1134");
  }
  // K9: every enabled 8G PCS's bonding outputs 7569 and 7568 reach at most one PCS of its kind.
  for (DEV_ELEMENT_ENUM pcs_element : {DEV_ELEMENT_HSSI_8G_TX_PCS, DEV_ELEMENT_HSSI_8G_RX_PCS}) {
    for (int i = 0; i < place.get_num_element(pcs_element); ++i) {
      const int pcs = place.get_global_id(pcs_element, i);
      if (!die->is_global_id_enabled(pcs)) continue;
      for (const auto& [out_port, in_port] : {std::pair{7569, 6553}, std::pair{7568, 6554}}) {
        if (reached_blocks(device, port_re(device, pcs, DYGR_PORT_OUTPUT, out_port), pcs_element, in_port).size() > 1) {
          broken.push_back("K9 " + name(pcs) + " " + std::to_string(out_port) + " reaches two PCS blocks");
        }
      }
    }
  }
  // K10: every core clock buffer's input holds a clock-network element (958) driven by a 962
  // element that a 951 element drives. K11: the clock network beside it (299) reaches the
  // clock inputs 6888 and 6867 of its strip's PLD-PCS interfaces.
  const DYGR_ROUTE_INFO* route = die->get_dygr_die_info()->route_info_data();
  auto drives = [&](int from, int to) {
    const DYGR_ROUTE_RECORD r = route->get_route_record(from);
    for (uint32_t k = 0; r && k < r.get_num_fanouts(); ++k) {
      if (static_cast<int>(r.get_fanout_gid(k)) == to) return true;
    }
    return false;
  };
  auto driven_by = [&](int gid, DEV_ELEMENT_ENUM element) {
    for (int i = 0; i < route->get_num_instances(element); ++i) {
      const int from = route->get_instance_global_id(element, i);
      if (drives(from, gid)) return from;
    }
    return -1;
  };
  for (int s = 0; s < place.get_num_element(DEV_ELEMENT_CORE_CLOCK_BUFFER); ++s) {
    const int buffer = place.get_global_id(DEV_ELEMENT_CORE_CLOCK_BUFFER, s);
    std::vector<int> taps;
    route->get_children(port_re(device, buffer, DYGR_PORT_INPUT, DB_IPORT_CLKBUF_IN), taps);
    const bool tapped = std::any_of(taps.begin(), taps.end(), [&](int tap) {
      const int spine = route->get_route_record(tap).get_element_type() == RE_CLOCK_TAP_CHAIN[0] ? driven_by(tap, RE_CLOCK_TAP_CHAIN[1]) : -1;
      return spine != -1 && driven_by(spine, RE_CLOCK_TAP_CHAIN[2]) != -1;
    });
    if (!tapped) broken.push_back("K10 " + name(buffer) + "'s input holds no driven clock-network element");
    const DYGR_PLACE_BLOCK* cb = place.get_block(buffer);
    const int network = route->get_global_id(RE_CLOCK_NETWORK, cb->x, cb->y, SUB_CLOCK_NETWORK, 0);
    const int strip = place.get_global_id(DEV_ELEMENT_HSSI_STRIP, s);
    for (const auto& [element, port] : {std::pair{DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, 6888}, std::pair{DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, 6867}}) {
      std::vector<int> inputs = children(place, strip, element, true);
      std::sort(inputs.begin(), inputs.end());
      if (reached_blocks(device, network, element, port) != inputs) {
        broken.push_back("K11 the clock network of " + name(strip) + " does not reach its " + std::to_string(port) + " inputs alone");
      }
    }
  }
  // K12: every triplet's IQTXRX clock feed (886, index its row) reaches its 1907 (7018), 884 and
  // 1853 (5928).
  for (int t = 0; t < place.get_num_element(DEV_ELEMENT_HSSI_REFCLK_BLOCK); ++t) {
    const int triplet = place.get_global_id(DEV_ELEMENT_HSSI_REFCLK_BLOCK, t);
    const DYGR_PLACE_BLOCK* tb = place.get_block(triplet);
    const int feed = route->get_global_id(RE_IQ_CLOCK, tb->x, tb->y, SUB_IQ_CLOCK_RE, tb->y);
    for (int k = 0; k < 3; ++k) {
      const std::vector<int> blocks = children(place, triplet, E_IQ_CLOCK_IN[k], false);
      if (blocks.size() != 1 || reached_blocks(device, feed, E_IQ_CLOCK_IN[k], IQ_CLOCK_IN_PORT[k]) != blocks) {
        broken.push_back("K12 " + name(triplet) + "'s IQTXRX clock feed does not reach its block of element " + std::to_string(E_IQ_CLOCK_IN[k]));
      }
    }
  }
  // K13: no block of the TERMOLAV-only elements.
  for (DEV_ELEMENT_ENUM e : kv_termolav_only_elements()) {
    if (place.get_num_element(e) > 0) broken.push_back("K13 a block of the TERMOLAV-only element " + std::to_string(e));
  }
  // K14: every triplet's PLL reference-clock select (1907) drives its TX PLL 3 alone (4513 to
  // 6988) and takes its strip's dedicated reference clock on 3300.
  for (int t = 0; t < place.get_num_element(DEV_ELEMENT_HSSI_REFCLK_BLOCK); ++t) {
    const int triplet = place.get_global_id(DEV_ELEMENT_HSSI_REFCLK_BLOCK, t);
    const std::vector<int> selects = children(place, triplet, E_IQ_CLOCK_IN[0], false);
    const std::vector<int> plls = children(place, triplet, DEV_ELEMENT_HSSI_TX_PLL_3, false);
    const int strip = place.get_hierarchy_info()->find_parent(triplet, DEV_ELEMENT_HSSI_STRIP);
    const std::vector<int> strip_triplets = children(place, strip, DEV_ELEMENT_HSSI_REFCLK_BLOCK, false);
    const std::vector<int> dedicated =
        strip_triplets.empty() ? std::vector<int>{} : children(place, strip_triplets.front(), DEV_ELEMENT_HSSI_REFCLK_DIVIDER, false);
    bool ok = selects.size() == 1 && plls.size() == 1 && dedicated.size() == 1 &&
              reached_blocks(device, port_re(device, selects.front(), DYGR_PORT_OUTPUT, IQ_CLOCK_IN_OUTPUT), DEV_ELEMENT_HSSI_TX_PLL_3, 6988) == plls;
    if (ok) {
      const std::vector<int> fed = reached_blocks(device, port_re(device, dedicated.front(), DYGR_PORT_OUTPUT, 7790), E_IQ_CLOCK_IN[0], IQ_CLOCK_IN_SECOND_PORT);
      ok = std::find(fed.begin(), fed.end(), selects.front()) != fed.end();
    }
    if (!ok) broken.push_back("K14 " + name(triplet) + "'s PLL reference-clock select does not feed its TX PLL 3 from its strip's reference clock");
  }
  // K15: the xN clock (7776) of each strip's first CGB reaches 6814 of every CGB of the
  // KV_X6_REACH strips above it in its column (a column's CGBs share their x) and of no other.
  for (int s = 0; s < place.get_num_element(DEV_ELEMENT_HSSI_STRIP); ++s) {
    const auto cgbs_of = [&](int strip_index) {
      std::vector<int> c = children(place, place.get_global_id(DEV_ELEMENT_HSSI_STRIP, strip_index), DEV_ELEMENT_HSSI_PMA_TX_CGB, true);
      std::sort(c.begin(), c.end());
      return c;
    };
    const std::vector<int> own = cgbs_of(s);
    if (own.empty()) continue;
    const int x = place.get_block(own.front())->x;
    std::vector<int> expected;
    for (int k = 1; k <= KV_X6_REACH && s + k < place.get_num_element(DEV_ELEMENT_HSSI_STRIP); ++k) {
      const std::vector<int> above = cgbs_of(s + k);
      if (above.empty() || place.get_block(above.front())->x != x) break;
      expected.insert(expected.end(), above.begin(), above.end());
    }
    std::sort(expected.begin(), expected.end());
    if (reached_blocks(device, port_re(device, own.front(), DYGR_PORT_OUTPUT, 7776), DEV_ELEMENT_HSSI_PMA_TX_CGB, 6814) != expected) {
      broken.push_back("K15 the xN clock of " + name(own.front()) + " does not reach the CGBs of the " + std::to_string(KV_X6_REACH) +
                       " strips above alone");
    }
  }
  // K8: the CDR mux declares its 24 reference-clock inputs; the PMA aux its 11-bit 6724.
  auto has_port = [&](DEV_ELEMENT_ENUM e, int port, int width) {
    const DYGR_BLK_TYPE_INFO* type = place.get_block_type(e);
    if (type == nullptr || type->get_physical_implementation_list().empty()) return false;
    for (const DYGR_BLK_PORT_INFO& p : type->get_physical_implementation_list().front()->get_port_info_list()) {
      if (p.get_type() == DYGR_PORT_INPUT && p.get_port_type_index() == port) return p.get_bus_width() == width;
    }
    return false;
  };
  for (int p = 6726; p <= 6749; ++p) {
    if (!has_port(DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX, p, 1)) broken.push_back("K8 the CDR mux lacks input " + std::to_string(p));
  }
  if (!has_port(DEV_ELEMENT_HSSI_PMA_AUX, 6724, 11)) broken.push_back("K8 the PMA aux lacks its 11-bit input 6724");
  return broken;
}
