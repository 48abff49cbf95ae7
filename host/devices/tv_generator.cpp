#include "host/devices/tv_generator.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "host/device/dygr_route_info.h"
#include "host/devices/gen_support.h"
#include "host/devices/tv_numbers.h"
#include "host/msg/msg.h"

#define TV_SOURCE "host/devices/tv_generator"

using namespace tv;

namespace {

// Columns of the placement grid: the transceiver column (channels, triplets, their pins and pin
// groups) at x 0, the core interface and the general-purpose pins in column 1, the hard IPs and
// the superblocks below x 10. A second transceiver column sits at x 12, its core interface at 11
// and its hard IPs at 10 (the side tests read x 10 and above as the right side).
constexpr int X_HSSI = 0;
constexpr int X_CORE = 1;
constexpr int X_HIP = 2;
constexpr int X_SUPER = 3;
constexpr int X_HIP2 = 10;
constexpr int X_CORE2 = 11;
constexpr int X_HSSI2 = 12;

// Sub-locations. Channel blocks sit in the channel's row, triplet blocks in the row of the
// triplet's first channel, strip blocks in the row of the strip's first channel.
enum SUB : int {
  SUB_RX_BUF = 0,
  SUB_CDR_MUX = 1,
  SUB_CDR_PLL = 2,
  SUB_RX_DESER = 3,
  SUB_CGB = 4,
  SUB_SER = 5,
  SUB_TX_BUF = 6,
  SUB_RXP = 7,
  SUB_RXN = 8,
  SUB_TXP = 9,
  SUB_TXN = 10,
  SUB_RX_PMA_IF = 11,
  SUB_RX_PCS = 12,
  SUB_RX_PLD_IF = 13,
  SUB_TX_PLD_IF = 14,
  SUB_TX_PCS = 15,
  SUB_TX_PMA_IF = 16,
  SUB_RX_10G_PCS = 17,
  SUB_RX_PCS_3 = 18,
  SUB_TX_10G_PCS = 19,
  SUB_TX_PCS_3 = 25,
  SUB_RX_IBUF = 27,
  SUB_TX_OBUF = 28,
  SUB_RX_PINS = 29,
  SUB_TX_PINS = 37,
  SUB_PMA_RX_CHANNEL = 20,
  SUB_PMA_TX_CHANNEL = 21,
  SUB_PCS_CHANNEL = 22,
  SUB_TRIPLET = 23,
  SUB_LC_PLL = 24,
  SUB_LC_MUX = 26,
  SUB_STRIP = 30,
  SUB_DIVIDER = 32,
  SUB_REFCLK_P = 33,
  SUB_REFCLK_N = 34,
  SUB_AUX = 35,
  SUB_FXMM = 36,
  SUB_REFCLK_IBUF = 38,
  SUB_REFCLK_PINS = 39,
  SUB_WIRE = 40,
  // The ATT channel pair (the last strip's), in a row of its own.
  SUB_ATT_RX_PINS = 41,
  SUB_ATT_RXP = 42,
  SUB_ATT_RXN = 43,
  SUB_ATT_IBUF = 44,
  SUB_ATT_MUX = 45,
  SUB_RX_ATT = 46,
  SUB_TX_ATT = 47,
  SUB_ATT_TX_PINS = 48,
  SUB_ATT_TXP = 49,
  SUB_ATT_TXN = 50,
  SUB_ATT_OBUF = 51,
  SUB_ATT_TX_ELEMENT = 57,
  SUB_TX_PLL_3 = 52,  // in the triplet's row
  SUB_PMA_CHANNEL = 53,
  SUB_CH_FXMM = 54,
  SUB_RX_DIVIDER = 55,  // the RX pin's reference-clock divider
  SUB_SIX_PACK = 56,    // in the row of its first triplet
  SUB_IQ_DRIVER = 70,
  SUB_TRIPLET_LINE = 71,
  SUB_STRIP_LINE = 72,
  // The core column and the hard-IP column.
  SUB_CORE_SOURCE = 0,
  SUB_CORE_SINK = 1,
  SUB_CORE_CLOCK_BUFFER = 2,
  SUB_HIP = 0,
  SUB_PERST = 1,
  SUB_PERST_PINS = 2,
  SUB_PERST_IBUF = 3,
  SUB_PERST_OBUF = 4,
  // General-purpose pins in the core column: a pin group, its pad, input and output buffer, per pin.
  SUB_GPIO = 50,
};

// General-purpose pins per channel row, in the core column beside the strips.
constexpr int GPIO_PER_ROW = 2;

// Multi-drop lines (E_HLINE) by index: per triplet an LC line, a reference line and one IQTXRX
// clock line per IQTXRX driver ("IQTXRXCLK_RE[i]"); four per strip (the last its PMA AUX line).
enum LINE : int { LC_LINE = 0, REF_LINE = 1, X6_LINE = 2, XN_LINE = 3, RC_LINE = 4, IQ_LINE0 = 5 };
const char* const k_line_names[] = {"LC_LINE", "REF_LINE", "X6_LINE", "XN_LINE", "RC_LINE"};
constexpr int IQ_LINES = 6;
constexpr int AUX_LINE = IQ_LINE0 + IQ_LINES;

// The triplet's routing elements (of the triplet, element 827) by index: the reference-clock segments from the own,
// the lower and the upper strip's reference line, then the x6 clock's entry from the strip below.
// The deskew estimate counts them by name.
enum TRIPLET_RE : int { REF_SEGMENT0 = 0, X6_UP_IN = 3 };
const char* const k_triplet_re_names[] = {"REF_IQCLK_RE[0]", "REF_IQCLK_RE[1]", "REF_IQCLK_RE[2]"};

// Order of REs inside a gid window.
enum RANK : int { RANK_PORT = 0, RANK_WIRE = 1, RANK_DRIVER = 2, RANK_LINE = 3 };

using PORT_ROW = TV_PORT_ROW;

constexpr DYGR_PORT_KIND IN = DYGR_PORT_INPUT;
constexpr DYGR_PORT_KIND OUT = DYGR_PORT_OUTPUT;

// The ports of each leaf element's physical implementation, in port-list order.
const std::map<int, std::vector<PORT_ROW>>& port_tables() {
  static const std::map<int, std::vector<PORT_ROW>> tables = {
      {DEV_ELEMENT_IO_PAD, {{IN, IPORT_PAD_IN, 1, true}, {OUT, OPORT_PAD_OUT, 1, true}}},
      {DEV_ELEMENT_IO_INPUT_BUFFER, {{IN, IPORT_IBUF_IN, 2, true}, {OUT, OPORT_IBUF_OUT, 1, true}}},
      {DEV_ELEMENT_IO_OUTPUT_BUFFER, {{IN, IPORT_OBUF_IN, 1, true}, {OUT, OPORT_OBUF_OUT, 2, true}}},
      {DEV_ELEMENT_HSSI_PMA_RX_BUF, {{IN, 6353, 1, true}, {IN, 6781, 1, false}, {IN, 3361, 1, true}, {IN, 6782, 1, true}, {OUT, 4778, 1, true}}},
      {DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX, {{IN, 6726, 1, true}, {IN, 6727, 1, true}, {IN, 6728, 1, true}, {OUT, 4513, 1, true}}},
      {DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX, {{IN, 6726, 1, true}, {IN, 6727, 1, true}, {IN, 6728, 1, true}, {OUT, 4513, 1, true}}},
      {DEV_ELEMENT_CDR_PLL, {{IN, 2897, 1, true}, {IN, 3156, 1, true}, {IN, 3169, 1, true}, {IN, 3361, 1, true}, {OUT, 4270, 1, true}, {OUT, 6890, 1, true}}},
      {DEV_ELEMENT_HSSI_PMA_RX_DESER, {{IN, 3079, 1, true}, {OUT, 4198, 1, true}, {OUT, 7765, 1, true}}},
      {DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, {{IN, 6834, 1, true}, {OUT, 7792, 1, true}, {OUT, 7795, 1, true}}},
      {DEV_ELEMENT_HSSI_8G_RX_PCS,
       {{IN, 6353, 1, true}, {IN, 6553, 1, true}, {IN, 6554, 1, true}, {IN, 6473, 1, false}, {IN, 6509, 1, false}, {OUT, 4778, 1, true},
        {OUT, 7569, 1, true}, {OUT, 7568, 1, true}, {OUT, 7522, 1, false}}},
      {DEV_ELEMENT_HSSI_10G_RX_PCS, {{IN, 6353, 1, true}, {IN, 6473, 1, false}, {IN, DB_IPORT_LPBKDATAIN, 1, false}, {OUT, 4778, 1, true}}},
      {DEV_ELEMENT_HSSI_RX_PCS_3, {{IN, 6353, 1, true}, {IN, 9491, 1, false}, {OUT, 4778, 1, true}, {OUT, 10469, 1, false}}},
      {DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, {{IN, 6843, 1, true}, {IN, 6867, 1, true}, {IN, 9653, 2, true}, {OUT, 7829, 1, true}, {OUT, 7801, 1, true}}},
      {DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE,
       {{IN, 6888, 2, true}, {IN, 9680, 1, true}, {IN, 6883, 1, true}, {OUT, 7792, 1, true}, {OUT, 7851, 1, true}}},
      {DEV_ELEMENT_HSSI_8G_TX_PCS,
       {{IN, 6353, 1, true}, {IN, 6553, 1, true}, {IN, 6554, 1, true}, {IN, 6575, 1, false}, {OUT, 4778, 1, true}, {OUT, 7569, 1, true},
        {OUT, 7568, 1, true}, {OUT, 7576, 1, false}}},
      {DEV_ELEMENT_HSSI_10G_TX_PCS,
       {{IN, 6353, 1, true}, {IN, 6553, 1, true}, {IN, 6554, 1, true}, {OUT, 4778, 1, true}, {OUT, 7569, 1, true}, {OUT, 7568, 1, true},
        {OUT, 10228, 1, false}}},
      {DEV_ELEMENT_HSSI_TX_PCS_3, {{IN, 6353, 1, true}, {IN, DB_IPORT_LPBKDATAIN, 1, false}, {OUT, 4778, 1, true}, {OUT, 10477, 1, false}}},
      {DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE,
       {{IN, 6843, 1, true}, {IN, 6844, 1, true}, {OUT, 7835, 1, true}, {OUT, 7837, 1, true}, {OUT, 7791, 1, false}, {OUT, 10609, 1, false}}},
      {DEV_ELEMENT_HSSI_PMA_TX_CGB,
       {{IN, 6801, 1, true}, {IN, 6799, 1, true}, {IN, 9605, 1, true}, {IN, 6815, 1, true}, {IN, 6813, 1, true}, {IN, 6800, 1, true},
        {IN, 9606, 1, false}, {IN, 6816, 1, true}, {IN, 6814, 1, true}, {OUT, 4194, 1, true}, {OUT, 7776, 1, true},
        {OUT, 10551, 1, false}}},
      {DEV_ELEMENT_HSSI_PMA_TX_SER,
       {{IN, 6353, 1, true}, {IN, 3077, 1, true}, {OUT, 4778, 1, true}, {OUT, 7787, 1, true}, {OUT, 7788, 1, false}, {OUT, 7789, 1, true}}},
      {DEV_ELEMENT_HSSI_PMA_TX_BUF, {{IN, 6353, 1, true}, {IN, 3361, 1, true}, {IN, 6782, 1, true}, {OUT, 4778, 1, true}}},
      {DEV_ELEMENT_LC_PLL,
       {{IN, 5432, 1, true}, {IN, IPORT_LC_PLL_REFCLK0, 1, true}, {IN, IPORT_LC_PLL_REFCLK1, 1, true}, {IN, 3361, 1, true}, {OUT, 10644, 1, true}}},
      {DEV_ELEMENT_HSSI_TX_PLL_3, {{IN, 6988, 1, true}, {OUT, 7916, 1, true}}},
      {DEV_ELEMENT_HSSI_REFCLK_DIVIDER,
       {{IN, IPORT_REFCLK_DIV_IN, 1, true}, {IN, 6782, 1, true}, {OUT, 7790, 1, true}}},
      {DEV_ELEMENT_HSSI_PMA_AUX, {{OUT, 7731, 1, true}}},
      // The FXMM interface's address (3354), select (3360) and 16 write-data (3362) inputs come from
      // the core.
      {DEV_ELEMENT_HSSI_FXMM_INTERFACE, {{IN, 3354, 1, true}, {IN, 3360, 1, true}, {IN, 3362, 16, true}, {OUT, 4620, 1, true}}},
      // The hard IP's data lanes: RX lanes 6009 to 6016 in, TX lanes 7047 to 7054 out.
      {DEV_ELEMENT_HSSI_GEN3_PCIE_HIP,
       {{IN, 5996, 1, false}, {IN, 6009, 1, true}, {IN, 6010, 1, true}, {IN, 6011, 1, true}, {IN, 6012, 1, true}, {IN, 6013, 1, true},
        {IN, 6014, 1, true}, {IN, 6015, 1, true}, {IN, 6016, 1, true}, {OUT, 7047, 1, true}, {OUT, 7048, 1, true}, {OUT, 7049, 1, true},
        {OUT, 7050, 1, true}, {OUT, 7051, 1, true}, {OUT, 7052, 1, true}, {OUT, 7053, 1, true}, {OUT, 7054, 1, true},
        // Its reset outputs into the core, where its hard reset controller takes them.
        {OUT, 6994, 1, true}, {OUT, 6995, 1, true}, {OUT, 6996, 1, true}, {OUT, 6997, 1, true}, {OUT, 6998, 1, true},
        {OUT, 6999, 1, true}, {OUT, 7000, 1, true}, {OUT, 7001, 1, true}, {OUT, 7002, 1, true}, {OUT, 10382, 1, true},
        {OUT, 10383, 1, true}, {OUT, 10384, 1, true}}},
      {DEV_ELEMENT_HSSI_CDR_ATT_REFCLK_SELECT_MUX, {{IN, 6726, 1, true}, {IN, 6727, 1, true}, {IN, 6728, 1, true}, {OUT, 4513, 1, true}}},
      {DEV_ELEMENT_HSSI_PMA_RX_ATT, {{IN, 6353, 1, true}, {IN, 3156, 1, true}, {IN, 6782, 1, true}, {OUT, 7764, 1, true}}},
      // The ATT transmitter takes its strip's LC PLL clock on 6801 and clocks the ATT transmit
      // buffer (4194 into 3077), as a CGB clocks a serializer.
      {DEV_ELEMENT_HSSI_ATT_TX_ELEMENT, {{IN, 6801, 1, true}, {OUT, 4194, 1, true}}},
      {DEV_ELEMENT_HSSI_PMA_TX_ATT, {{IN, 9600, 1, true}, {IN, 3077, 1, true}, {IN, 6782, 1, true}, {OUT, 4778, 1, true}}},
      {DEV_ELEMENT_CORE_CLOCK_BUFFER, {{IN, DB_IPORT_CLKBUF_IN, 1, true}}},
  };
  return tables;
}

// Routing-element type inside the blocks of the composite elements.
const std::map<int, DEV_ELEMENT_ENUM>& block_re_types() {
  static const std::map<int, DEV_ELEMENT_ENUM> types = {{DEV_ELEMENT_HSSI_STRIP, E_HLINE},
                                                        {DEV_ELEMENT_HSSI_PCS_CHANNEL, E_HWIRE},
                                                        {E_PMA_TRIPLET, E_TRIPLET_RE},
                                                        {E_PMA_RX_CHANNEL, E_IQDRV},
                                                        {E_PMA_TX_CHANNEL, E_IQDRV}};
  return types;
}

// What a pad block is for: which of its routed ports has a routing element. The blocks of the
// general-purpose pins (pads and buffers) have no routing.
// PERST_IN: the input buffer of a reset pin group whose output drives its hard IP's input 8282.
enum class PAD_ROLE { NONE, RX, TX, REFCLK, PERST, PERST_IN, GPIO, ATT_RX, ATT_TX };

struct CHANNEL {
  int pma = -1, pma_rx = -1, pma_tx = -1, pcs = -1, fxmm = -1;
  int rx_buf = -1, cdr_mux = -1, cdr_pll = -1, rx_deser = -1, rx_pins = -1, rxp = -1, rxn = -1, rx_ibuf = -1, rx_divider = -1;
  int cgb = -1, ser = -1, tx_buf = -1, tx_pins = -1, txp = -1, txn = -1, tx_obuf = -1;
  int rx_pma_if = -1, rx_pcs = -1, rx_pld_if = -1, tx_pld_if = -1, tx_pcs = -1, tx_pma_if = -1;
  int rx_10g_pcs = -1, rx_pcs_3 = -1, tx_10g_pcs = -1, tx_pcs_3 = -1;  // the other PCS kinds beside the 8G PCS
  int core_sink = -1;  // the core-interface sink of the channel's row
};

struct TRIPLET {
  int block = -1, lc_pll = -1, lc_mux = -1, tx_pll_3 = -1;
  int lines[2] = {-1, -1};        // handles of LC_LINE, REF_LINE
  int drivers[IQ_LINES] = {-1, -1, -1, -1, -1, -1};   // A of channels 0..2, then B
  int iq_lines[IQ_LINES] = {-1, -1, -1, -1, -1, -1};  // the line of each driver
  // The triplet's own routing elements (of element 827): a reference-clock segment per strip line that
  // reaches its muxes (own strip, the strip below, the strip above; -1 where that strip does not
  // exist), and in a strip's first triplet above strip 0 the x6 clock's entry from the strip below.
  int ref_segments[3] = {-1, -1, -1};
  int x6_up_in = -1;
  std::vector<int> x6_far;  // the x6 entries from 2, 3, ... strips below (TV_CONFIG::x6_reach)
};

enum STRIP_LINE : int { STRIP_X6 = 0, STRIP_XN = 1, STRIP_RC = 2, STRIP_AUX = 3 };

struct STRIP {
  int six_packs[2] = {-1, -1};  // six-pack blocks (devices without PMA AUX blocks), by triplet pair
  int block = -1, divider = -1, pins = -1, pad_p = -1, pad_n = -1, ibuf = -1, aux = -1, fxmm = -1, hip = -1, perst = -1, perst_ibuf = -1, core_clock = -1;
  // The ATT receiver (pins, input buffer, reference-clock select, buffer) and transmitter
  // (buffer, output buffer, pins).
  int att_rx_pins = -1, att_rxp = -1, att_rxn = -1, att_ibuf = -1, att_mux = -1, rx_att = -1;
  int att_tx_element = -1, tx_att = -1, att_tx_pins = -1, att_txp = -1, att_txn = -1, att_obuf = -1;
  int lines[4] = {-1, -1, -1, -1};  // handles by STRIP_LINE
};

class GENERATOR : public TV_BUILDER {
 public:
  GENERATOR(const TV_CONFIG& config, DEV_DIE_INFO* die, DEV_PAD_INFO* pads)
      : m_cfg(config),
        m_die(die),
        m_pads(pads),
        m_place(die->get_dygr_die_info()->get_place_info()),
        m_route(die->get_dygr_die_info()->route_info_data()),
        m_t(config.triplets_per_strip),
        m_s(config.strips),
        m_c(config.channels()) {}

  void run() {
    m_tables = port_tables();
    if (m_cfg.hip_element != DEV_ELEMENT_HSSI_GEN3_PCIE_HIP) m_tables[m_cfg.hip_element] = m_tables[DEV_ELEMENT_HSSI_GEN3_PCIE_HIP];
    // The hard IP's reset input of the parts without PMA AUX blocks, fed from its reset pin group.
    if (!m_cfg.pma_aux) m_tables[m_cfg.hip_element].push_back({IN, 8282, 1, true});
    if (m_cfg.growth != nullptr) {
      // A growth's row replaces the row of the same direction and port (routing a declared-only
      // port, for instance); the others are appended.
      for (const auto& [element, rows] : m_cfg.growth->ports()) {
        std::vector<PORT_ROW>& table = m_tables[element];
        for (const PORT_ROW& row : rows) {
          auto same = std::find_if(table.begin(), table.end(), [&](const PORT_ROW& r) { return r.kind == row.kind && r.type == row.type; });
          if (same != table.end()) {
            *same = row;
          } else {
            table.push_back(row);
          }
        }
      }
    } else {
      // TERMOLAV's receive path enters the deserializer, the PCS-PMA interface and the PLD-PCS
      // interface on the ports that the core-clock rules follow upstream (the grown KOLVANEV
      // device keeps its own).
      m_deser_in = 6784;
      m_rx_pma_if_in = 6833;
      m_rx_pld_if_in = 6842;
      for (auto [element, from, to] : {std::tuple{DEV_ELEMENT_HSSI_PMA_RX_DESER, 3079, m_deser_in},
                                       std::tuple{DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, 6834, m_rx_pma_if_in},
                                       std::tuple{DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, 6843, m_rx_pld_if_in}}) {
        for (PORT_ROW& row : m_tables[element]) {
          if (row.kind == IN && row.type == from) row.type = to;
        }
      }
      // The transmit path's ports that the 0PPM core-clock walk follows from a TX PLD-PCS
      // interface to its TX pin: the TX PCS back into the interface (6842 from the 8G TX PCS,
      // 9615 from the 10G TX PCS's 10239), the 10G TX PCS into the PCS-PMA interface (10239 to
      // 9616) and the serializer's clock into the PCS-PMA interface (7787 to 6833).
      m_tables[DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE].insert(m_tables[DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE].begin() + 3,
                                                              {{IN, 6842, 1, true}, {IN, 9615, 1, true}});
      m_tables[DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE].insert(m_tables[DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE].begin() + 2,
                                                              {{IN, 6833, 1, true}, {IN, 9616, 1, true}});
      m_tables[DEV_ELEMENT_HSSI_10G_TX_PCS].push_back({OUT, 10239, 1, true});
      // The 10G RX PCS's data path as the receive core-clock rules follow it: from the PCS-PMA
      // interface into its 9295, and from its 4778 into the PLD-PCS interface's 9615.
      m_tables[DEV_ELEMENT_HSSI_10G_RX_PCS].insert(m_tables[DEV_ELEMENT_HSSI_10G_RX_PCS].begin() + 1, {IN, 9295, 1, true});
      m_tables[DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE].insert(m_tables[DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE].begin() + 2, {IN, 9615, 1, true});
      m_tx_clock_walk = true;
      // The hard IP's clock routes: its 9296 into the 3052 of the LC PLL that may clock it, and the
      // 9711 of its lanes' TX PLD-PCS interfaces into its 716.
      m_tables[m_cfg.hip_element].push_back({IN, 716, 1, true});
      m_tables[m_cfg.hip_element].push_back({OUT, 9296, 1, true});
      m_tables[DEV_ELEMENT_LC_PLL].insert(m_tables[DEV_ELEMENT_LC_PLL].begin() + 3, {IN, 3052, 1, true});
      m_tables[DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE].push_back({OUT, 9711, 1, true});
    }
    add_descriptors();
    add_block_types();
    m_place->set_grid(m_cfg.columns == 2 ? X_HSSI2 + 1 : 4, rows() + 1);
    add_blocks();
    if (m_cfg.growth != nullptr) m_cfg.growth->add_blocks(*this);
    m_place->finish();
    disable_dead_channels();
    add_interface_names();
    if (m_cfg.has_fault(TV_FAULT::GRID_TOO_LARGE)) m_place->set_grid(4, 16384);
    m_wire_index.assign(static_cast<std::size_t>(m_c) + 1, 0);
    add_port_res();
    add_routing();
    if (m_cfg.growth != nullptr) m_cfg.growth->add_routing(*this);
    m_route->finish();
    add_pads_and_die_data();
    if (m_cfg.growth != nullptr) m_cfg.growth->add_die_data(*this);
    // The device is built: the handles and the names' spare room are no longer needed.
    m_route->release_handles();
    m_die->shrink_block_names();
  }

  DEV_DIE_INFO* die() override { return m_die; }
  DYGR_PLACE_INFO* place() override { return m_place; }
  DEV_PAD_INFO* pads() override { return m_pads; }
  int block(DEV_ELEMENT_ENUM element, int x, int y, int sub, int parent, const std::string& name) override {
    return block(element, x, y, sub, parent, name, PAD_ROLE::NONE);
  }
  int out(int gid, int type, int bit = 0) const override { return port_re(gid, OUT, type, bit); }
  int in(int gid, int type, int bit = 0) const override { return port_re(gid, IN, type, bit); }
  int wire(int from, int to, int row) override { return wire_through(from, to, row); }
  void fanout(int from, int to) override {
    if (from != -1 && to != -1) m_route->add_fanout(from, to);
  }
  int routing_element(DEV_ELEMENT_ENUM element, int x, int y, int sub, int index) override {
    m_die->add_element_desc(element);
    const int window = is_core_x(x) ? core_window() : strip_of_row(channel_at(x, y));
    return m_route->add_re(window, element, x, y, sub, index, RANK_WIRE);
  }
  void child(int parent, int child) override {
    if (parent != -1 && child != -1) m_route->add_child(parent, child);
  }

 private:
  int strip_of_row(int row) const { return std::min(row / (3 * m_t), m_s - 1); }
  // The two columns share their rows: the generator counts channels through the device (channel
  // c at "row" c) and writes a second-column position (x 10 and above) in its column's rows.
  int first_right_channel() const { return m_cfg.columns == 2 ? 3 * m_t * m_cfg.column_first_strip(1) : m_c; }
  int rows() const { return 3 * m_t * m_cfg.column_end_strip(0); }
  int row_of(int x, int channel) const { return x >= X_HIP2 ? channel - first_right_channel() : channel; }
  int channel_at(int x, int row) const { return x >= X_HIP2 ? row + first_right_channel() : row; }
  int add_re(int window, DEV_ELEMENT_ENUM type, int x, int channel, int sub, int index, int rank) {
    return m_route->add_re(window, type, x, row_of(x, channel), sub, index, rank);
  }
  // The x of a strip's transceiver blocks, core interface and hard IP, by its column.
  int hssi_x(int s) const { return m_cfg.column_of_strip(s) == 0 ? X_HSSI : X_HSSI2; }
  int core_x(int s) const { return m_cfg.column_of_strip(s) == 0 ? X_CORE : X_CORE2; }
  int hip_x(int s) const { return m_cfg.column_of_strip(s) == 0 ? X_HIP : X_HIP2; }
  int row_x(int row) const { return hssi_x(strip_of_row(row)); }
  // The channels of the column of channel c: [first, end).
  int column_first_channel(int c) const { return 3 * m_t * m_cfg.column_first_strip(m_cfg.column_of_strip(strip_of_row(c))); }
  int column_end_channel(int c) const { return 3 * m_t * m_cfg.column_end_strip(m_cfg.column_of_strip(strip_of_row(c))); }
  bool same_column(int s, int other) const {
    return other >= 0 && other < m_s && m_cfg.column_of_strip(s) == m_cfg.column_of_strip(other);
  }
  bool is_core_x(int x) const { return x == X_CORE || x == X_CORE2; }
  // The strips lie in two power regions, by the x of their strip block: in the first column the
  // odd strips' blocks in the transceiver column (x 0, region 1), the even ones' beside it in the
  // core column; the second column's in its transceiver column (region 2).
  int strip_x(int s) const {
    if (m_cfg.column_of_strip(s) == 1) return X_HSSI2;
    return s % 2 == 1 && !m_cfg.has_fault(TV_FAULT::STRIPS_IN_ONE_REGION) ? X_HSSI : X_CORE;
  }
  int core_window() const { return m_s; }

  void add_descriptors() {
    auto composite = [&](int e) { m_die->add_element_desc(static_cast<DEV_ELEMENT_ENUM>(e))->set_bool_data(DEV_ELEMENT_BOOL_HAS_CHILD_BLOCKS, true); };
    auto leaf = [&](int e) { m_die->add_element_desc(static_cast<DEV_ELEMENT_ENUM>(e)); };
    composite(DEV_ELEMENT_HSSI_STRIP);
    composite(E_PMA_TRIPLET);
    composite(E_PMA_RX_CHANNEL);
    composite(E_PMA_TX_CHANNEL);
    composite(DEV_ELEMENT_HSSI_PCS_CHANNEL);
    composite(E_PMA_CHANNEL);
    if (!m_cfg.pma_aux) composite(E_SIX_PACK);
    composite(DEV_ELEMENT_IO_PIN_GROUP);
    for (const auto& [element, ports] : m_tables) leaf(element);
    // The user's word for an element that the failure texts name by its type.
    m_die->add_element_desc(DEV_ELEMENT_LC_PLL)->set_string_data(DEV_ELEMENT_STRING_USER_NAME, "LC PLL");
  m_die->add_element_desc(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP)->set_string_data(DEV_ELEMENT_STRING_USER_NAME, "PCI Express hard IP");
    composite(DEV_ELEMENT_HSSI_SUPERBLOCK);
    for (DEV_ELEMENT_ENUM re : {E_IPIN2, E_OPIN2, E_HWIRE, E_HLINE, E_TRIPLET_RE, E_IQDRV, E_IPIN0, E_IPIN3, E_OPIN3}) leaf(re);
    DEV_ELEMENT_DESC* source = m_die->add_element_desc(E_CSRC);
    source->set_bool_data(DEV_ELEMENT_BOOL_DIRECT, true);
    source->set_int_data(DEV_ELEMENT_INT_KIND, KIND_CORE_SOURCE);
    DEV_ELEMENT_DESC* sink = m_die->add_element_desc(E_CSINK);
    sink->set_bool_data(DEV_ELEMENT_BOOL_DIRECT, true);
    sink->set_int_data(DEV_ELEMENT_INT_KIND, KIND_CORE_SINK);
    leaf(E_CORE_MAPPED);
  }

  void add_block_types() {
    for (const auto& [element, re_type] : block_re_types()) {
      DYGR_BLK_TYPE_INFO* type = m_place->add_block_type(static_cast<DEV_ELEMENT_ENUM>(element));
      type->set_blc_re_type(re_type);
      type->add_physical_implementation();
    }
    for (const auto& [element, ports] : m_tables) {
      DYGR_BLK_PHYSICAL_IMPLEMENTATION* impl = m_place->add_block_type(static_cast<DEV_ELEMENT_ENUM>(element))->add_physical_implementation();
      // Each section has its own port routing elements: the core clock buffer's inputs (section
      // 0) and the I/O pads' and buffers' ports (section 3) do not share the transceiver blocks'.
      const bool io = element == DEV_ELEMENT_IO_PAD || element == DEV_ELEMENT_IO_INPUT_BUFFER || element == DEV_ELEMENT_IO_OUTPUT_BUFFER;
      const DEV_ELEMENT_ENUM in_re = element == DEV_ELEMENT_CORE_CLOCK_BUFFER ? E_IPIN0 : io ? E_IPIN3 : E_IPIN2;
      const DEV_ELEMENT_ENUM out_re = io ? E_OPIN3 : E_OPIN2;
      int base = 0;
      for (const PORT_ROW& p : ports) {
        impl->port_info_list().emplace_back(p.kind, p.type, p.kind == IN ? in_re : out_re, p.width, base,
                                            p.routed ? DYGR_ROUTE_TYPE_ROUTED : 0);
        base += p.width;
      }
      if (element == DEV_ELEMENT_HSSI_8G_RX_PCS && m_cfg.has_fault(TV_FAULT::PORT_OF_UNKNOWN_KIND)) {
        impl->port_info_list().front().set_type(3);
      }
      if (element == DEV_ELEMENT_HSSI_8G_RX_PCS && m_cfg.has_fault(TV_FAULT::DUPLEX_OUTPUT_AS_INPUT)) {
        for (DYGR_BLK_PORT_INFO& p : impl->port_info_list()) {
          if (p.get_port_type_index() == 7522) p.set_type(IN);
        }
      }
    }
    m_place->add_block_type(DEV_ELEMENT_HSSI_SUPERBLOCK)->add_physical_implementation();
    m_place->add_block_type(DEV_ELEMENT_IO_PIN_GROUP)->add_physical_implementation();
    m_place->add_block_type(E_PMA_CHANNEL)->add_physical_implementation();
    if (!m_cfg.pma_aux) m_place->add_block_type(E_SIX_PACK)->add_physical_implementation();
  }

  // `y` counts channels through the device (channel c, its triplet 3t, its strip's first channel);
  // blocks of the second column are written in the rows of their column (see row_of).
  int block(DEV_ELEMENT_ENUM element, int x, int y, int sub, int parent, const std::string& name, PAD_ROLE role) {
    const int gid = m_place->add_block(element, x, row_of(x, y), sub, parent);
    m_die->set_block_name(gid, name);
    m_pad_roles.push_back(role);
    return gid;
  }

  void add_blocks() {
    m_channels.resize(static_cast<std::size_t>(m_c));
    m_triplets.resize(static_cast<std::size_t>(m_t) * m_s);
    m_strips.resize(static_cast<std::size_t>(m_s));
    for (int s = 0; s < m_s; ++s) {
      const int y0 = 3 * m_t * s;
      const std::string sp = "S" + std::to_string(s) + "_";
      STRIP& st = m_strips[s];
      const int x = hssi_x(s);
      st.block = block(DEV_ELEMENT_HSSI_STRIP, strip_x(s), y0, SUB_STRIP, -1, sp + "HSSI_STRIP");
      for (int tl = 0; tl < m_t; ++tl) {
        const int t = s * m_t + tl;
        const std::string tp = sp + "T" + std::to_string(tl) + "_";
        TRIPLET& tr = m_triplets[t];
        // Without PMA AUX blocks, each pair of triplets sits in a six-pack block of the strip.
        int parent = st.block;
        if (!m_cfg.pma_aux) {
          int& six_pack = st.six_packs[std::min(tl / 2, 1)];
          if (tl % 2 == 0 && tl / 2 < 2) six_pack = block(E_SIX_PACK, x, 3 * t, SUB_SIX_PACK, st.block, sp + "SIX_PACK" + std::to_string(tl / 2));
          parent = six_pack;
        }
        tr.block = block(E_PMA_TRIPLET, x, 3 * t, SUB_TRIPLET, parent, tp + "PMA_TRIPLET");
        if (m_cfg.termolav_blocks) {
          tr.lc_pll = block(DEV_ELEMENT_LC_PLL, x, 3 * t, SUB_LC_PLL, tr.block, tp + "LC_PLL");
          tr.lc_mux = block(DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX, x, 3 * t, SUB_LC_MUX, tr.block, tp + "HSSI_PMA_LC_REFCLK_SELECT_MUX");
        }
        tr.tx_pll_3 = block(DEV_ELEMENT_HSSI_TX_PLL_3, x, 3 * t, SUB_TX_PLL_3, tr.block, tp + "HSSI_TX_PLL_3");
        for (int k = 0; k < 3; ++k) add_channel_blocks(3 * t + k, s, tr.block);
      }
      // The strip's reference-clock divider and its pins sit in the strip's first triplet.
      const int refclk_triplet = m_triplets[static_cast<std::size_t>(s) * m_t].block;
      st.divider = block(DEV_ELEMENT_HSSI_REFCLK_DIVIDER, x, y0, SUB_DIVIDER, refclk_triplet, sp + "HSSI_REFCLK_DIVIDER");
      st.pins = block(DEV_ELEMENT_IO_PIN_GROUP, x, y0, SUB_REFCLK_PINS, refclk_triplet, sp + "REFCLK_IO_PINS");
      st.pad_p = block(DEV_ELEMENT_IO_PAD, x, y0, SUB_REFCLK_P, st.pins, sp + "REFCLK_P", PAD_ROLE::REFCLK);
      if (!(s == 0 && m_cfg.has_fault(TV_FAULT::REFCLK_WITH_ONE_PAD))) {
        st.pad_n = block(DEV_ELEMENT_IO_PAD, x, y0, SUB_REFCLK_N, st.pins, sp + "REFCLK_N", PAD_ROLE::REFCLK);
      }
      st.ibuf = block(DEV_ELEMENT_IO_INPUT_BUFFER, x, y0, SUB_REFCLK_IBUF, st.pins, sp + "REFCLK_IO_INPUT_BUFFER");
      if (m_cfg.pma_aux) st.aux = block(DEV_ELEMENT_HSSI_PMA_AUX, x, y0, SUB_AUX, st.block, sp + "HSSI_PMA_AUX");
      st.fxmm = block(DEV_ELEMENT_HSSI_FXMM_INTERFACE, x, y0, SUB_FXMM, st.block, sp + "HSSI_FXMM_INTERFACE");
      if (has_att(s)) add_att_blocks(s);
      if (m_cfg.has_hip(s)) {
        st.hip = block(m_cfg.hip_element, hip_x(s), y0, SUB_HIP, st.block, sp + (m_cfg.hip_element == DEV_ELEMENT_HSSI_GEN3_PCIE_HIP ? "HSSI_GEN3_PCIE_HIP" : "HIP"));
        if (st.hip == first_hip_gid() && m_cfg.has_fault(TV_FAULT::HIP_RESET_PAD_OUTSIDE_PIN_GROUP)) {
          st.perst = block(DEV_ELEMENT_IO_PAD, hip_x(s), y0, SUB_PERST, st.block, sp + "PERST", PAD_ROLE::PERST);
        } else {
          // The reset pad sits in a pin group of its own beside the hard IP, outside the strip, with
          // an input and an output buffer: the reset pin reaches the hard IP through an input buffer.
          const int pins = block(DEV_ELEMENT_IO_PIN_GROUP, hip_x(s), y0, SUB_PERST_PINS, -1, sp + "PERST_IO_PINS", PAD_ROLE::PERST);
          st.perst = block(DEV_ELEMENT_IO_PAD, hip_x(s), y0, SUB_PERST, pins, sp + "PERST", PAD_ROLE::PERST);
          st.perst_ibuf = block(DEV_ELEMENT_IO_INPUT_BUFFER, hip_x(s), y0, SUB_PERST_IBUF, pins, sp + "PERST_IO_INPUT_BUFFER",
                                m_cfg.pma_aux ? PAD_ROLE::PERST : PAD_ROLE::PERST_IN);
          block(DEV_ELEMENT_IO_OUTPUT_BUFFER, hip_x(s), y0, SUB_PERST_OBUF, pins, sp + "PERST_IO_OUTPUT_BUFFER", PAD_ROLE::PERST);
        }
      }
    }
    // Blocks outside the strips: the core clock input of each strip, the general-purpose pins
    // beside each strip (a pad with an input and an output buffer each), and two superblocks.
    for (int s = 0; s < m_s; ++s) {
      m_strips[s].core_clock = block(DEV_ELEMENT_CORE_CLOCK_BUFFER, core_x(s), 3 * m_t * s, SUB_CORE_CLOCK_BUFFER, -1,
                                     "S" + std::to_string(s) + "_CORE_CLOCK_BUFFER");
      for (int row = 0; row < 3 * m_t; ++row) {
        for (int k = 0; k < GPIO_PER_ROW; ++k) {
          const std::string name = "S" + std::to_string(s) + "_GPIO" + std::to_string(GPIO_PER_ROW * row + k);
          const int y = 3 * m_t * s + row;
          const int sub = SUB_GPIO + 4 * k;
          const int pins = block(DEV_ELEMENT_IO_PIN_GROUP, core_x(s), y, sub, -1, name + "_IO_PINS", PAD_ROLE::GPIO);
          block(DEV_ELEMENT_IO_PAD, core_x(s), y, sub + 1, pins, name, PAD_ROLE::GPIO);
          block(DEV_ELEMENT_IO_INPUT_BUFFER, core_x(s), y, sub + 2, pins, name + "_IO_INPUT_BUFFER", PAD_ROLE::GPIO);
          block(DEV_ELEMENT_IO_OUTPUT_BUFFER, core_x(s), y, sub + 3, pins, name + "_IO_OUTPUT_BUFFER", PAD_ROLE::GPIO);
        }
      }
    }
    block(DEV_ELEMENT_HSSI_SUPERBLOCK, X_SUPER, 0, 0, -1, "SUPERBLOCK_0");
    const int disabled = block(DEV_ELEMENT_HSSI_SUPERBLOCK, X_SUPER, 1, 0, -1, "SUPERBLOCK_1");
    m_die->set_enabled(disabled, false);
    if (m_cfg.has_fault(TV_FAULT::DISABLED_TX_PCS) && m_c > 1) m_die->set_enabled(m_channels[1].tx_pcs, false);
    if (m_cfg.has_fault(TV_FAULT::DISABLED_REFCLK_BLOCK)) m_die->set_enabled(m_triplets[0].block, false);
    if (m_cfg.has_fault(TV_FAULT::DISABLED_REFCLK_DIVIDER)) m_die->set_enabled(m_strips[0].divider, false);
  }

  // A dead triplet's channels are disabled whole (the last `dead_triplets` triplets): their PMA
  // and PCS channel blocks and everything inside them. A fault variant disables one PMA channel
  // block of triplet 0 alone.
  void disable_dead_channels() {
    auto disable = [&](int pma) {
      if (pma == -1) return;
      std::vector<int> inside;
      m_place->get_hierarchy_info()->get_child_blocks(pma, DEV_ELEMENT_INVALID, inside, true);
      m_die->set_enabled(pma, false);
      for (int gid : inside) m_die->set_enabled(gid, false);
    };
    for (int t = m_t * m_s - m_cfg.dead_triplets; t < m_t * m_s; ++t) {
      for (int k = 0; k < 3; ++k) {
        disable(m_channels[3 * t + k].pma);
        disable(m_channels[3 * t + k].pcs);
      }
    }
    if (m_cfg.has_fault(TV_FAULT::TRIPLET_HALF_DEAD)) disable(m_channels[1].pma);
  }

  // The device has one ATT channel pair, in its last strip, in a row of its own above every
  // channel row of that strip's column. The floorplanner numbers a column's (or a PMA AUX block's)
  // transmit channels in location order, so the ATT transmitter comes after every standard one and
  // shifts no triplet; and it counts the ATT transmitters in the right (last) strip only.
  bool has_att(int s) const { return m_cfg.termolav_blocks && s == m_s - 1; }
  // In channel-counting rows (see row_of): one past the last channel, the top of the last column.
  int att_row() const { return m_c; }

  void add_att_blocks(int s) {
    STRIP& st = m_strips[s];
    const int y0 = att_row();
    const std::string ap = "S" + std::to_string(s) + "_ATT_";
    const PIN_GROUP rx = pin_group(y0, {SUB_ATT_RX_PINS, SUB_ATT_RXP, SUB_ATT_RXN, SUB_ATT_IBUF}, st.block, ap + "RX", PAD_ROLE::ATT_RX, -1, hssi_x(s));
    st.att_rx_pins = rx.group, st.att_rxp = rx.p, st.att_rxn = rx.n, st.att_ibuf = rx.buffer;
    const std::string sp = "S" + std::to_string(s) + "_";
    st.att_mux = block(DEV_ELEMENT_HSSI_CDR_ATT_REFCLK_SELECT_MUX, hssi_x(s), y0, SUB_ATT_MUX, st.block, sp + "HSSI_CDR_ATT_REFCLK_SELECT_MUX");
    st.rx_att = block(DEV_ELEMENT_HSSI_PMA_RX_ATT, hssi_x(s), y0, SUB_RX_ATT, st.block, sp + "HSSI_PMA_RX_ATT");
    st.att_tx_element = block(DEV_ELEMENT_HSSI_ATT_TX_ELEMENT, hssi_x(s), y0, SUB_ATT_TX_ELEMENT, st.block, sp + "HSSI_ATT_TX_ELEMENT");
    st.tx_att = block(DEV_ELEMENT_HSSI_PMA_TX_ATT, hssi_x(s), y0, SUB_TX_ATT, st.block, sp + "HSSI_PMA_TX_ATT");
    const PIN_GROUP tx = pin_group(y0, {SUB_ATT_TX_PINS, SUB_ATT_TXP, SUB_ATT_TXN, SUB_ATT_OBUF}, st.block, ap + "TX", PAD_ROLE::ATT_TX, -1, hssi_x(s));
    st.att_tx_pins = tx.group, st.att_txp = tx.p, st.att_txn = tx.n, st.att_obuf = tx.buffer;
  }

  struct PIN_GROUP {
    int group = -1, p = -1, n = -1, buffer = -1;
  };
  // A pin group "<prefix>_IO_PINS" in the transceiver column of the row (or at `x`): pads "<prefix>P" and "<prefix>N" with an
  // input buffer (receive pins) or an output buffer (transmit pins), at the sub-locations given in
  // that order (group, P, N, buffer). `n_parent` moves the N pad elsewhere (a fault variant).
  PIN_GROUP pin_group(int y, const int (&subs)[4], int parent, const std::string& prefix, PAD_ROLE role, int n_parent = -1, int x = -1) {
    const bool receive = role == PAD_ROLE::RX || role == PAD_ROLE::ATT_RX;
    PIN_GROUP g;
    if (x == -1) x = row_x(y);
    g.group = block(DEV_ELEMENT_IO_PIN_GROUP, x, y, subs[0], parent, prefix + "_IO_PINS");
    g.p = block(DEV_ELEMENT_IO_PAD, x, y, subs[1], g.group, prefix + "P", role);
    g.n = block(DEV_ELEMENT_IO_PAD, x, y, subs[2], n_parent != -1 ? n_parent : g.group, prefix + "N", role);
    g.buffer = receive ? block(DEV_ELEMENT_IO_INPUT_BUFFER, x, y, subs[3], g.group, prefix + "_IO_INPUT_BUFFER")
                       : block(DEV_ELEMENT_IO_OUTPUT_BUFFER, x, y, subs[3], g.group, prefix + "_IO_OUTPUT_BUFFER");
    return g;
  }

  void add_channel_blocks(int c, int s, int triplet) {
    CHANNEL& ch = m_channels[c];
    const int x = hssi_x(s);
    const std::string cp = "S" + std::to_string(s) + "_CH" + std::to_string(c - 3 * m_t * s) + "_";
    // The PMA channel block holds the channel's PMA RX and TX channels and its FXMM interface.
    if (!(c == 1 && m_cfg.has_fault(TV_FAULT::PMA_CHANNEL_MISSING))) ch.pma = block(E_PMA_CHANNEL, x, c, SUB_PMA_CHANNEL, triplet, cp + "HSSI_PMA_CHANNEL");
    const int pma = ch.pma != -1 ? ch.pma : triplet;
    ch.pma_rx = block(E_PMA_RX_CHANNEL, x, c, SUB_PMA_RX_CHANNEL, pma, cp + "PMA_RX_CHANNEL");
    ch.rx_buf = block(DEV_ELEMENT_HSSI_PMA_RX_BUF, x, c, SUB_RX_BUF, ch.pma_rx, cp + "HSSI_PMA_RX_BUF");
    ch.cdr_mux = block(DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX, x, c, SUB_CDR_MUX, ch.pma_rx, cp + "HSSI_PMA_CDR_REFCLK_SELECT_MUX");
    ch.cdr_pll = block(DEV_ELEMENT_CDR_PLL, x, c, SUB_CDR_PLL, ch.pma_rx, cp + "CDR_PLL");
    ch.rx_deser = block(DEV_ELEMENT_HSSI_PMA_RX_DESER, x, c, SUB_RX_DESER, ch.pma_rx, cp + "HSSI_PMA_RX_DESER");
    const bool rxn_outside = c == 0 && m_cfg.has_fault(TV_FAULT::PAD_OUTSIDE_PIN_GROUP);
    const PIN_GROUP rx = pin_group(c, {SUB_RX_PINS, SUB_RXP, SUB_RXN, SUB_RX_IBUF}, ch.pma_rx, cp + "RX", PAD_ROLE::RX, rxn_outside ? ch.pma_rx : -1);
    ch.rx_pins = rx.group, ch.rxp = rx.p, ch.rxn = rx.n, ch.rx_ibuf = rx.buffer;
    // An RX pin can carry a reference clock: beside its pins sits a divider that its input buffer
    // feeds. It is no triplet's own divider, so it is not dedicated.
    ch.rx_divider = block(DEV_ELEMENT_HSSI_REFCLK_DIVIDER, x, c, SUB_RX_DIVIDER, ch.pma_rx, cp + "HSSI_REFCLK_DIVIDER");
    ch.pma_tx = block(E_PMA_TX_CHANNEL, x, c, SUB_PMA_TX_CHANNEL, pma, cp + "PMA_TX_CHANNEL");
    ch.cgb = block(DEV_ELEMENT_HSSI_PMA_TX_CGB, x, c, SUB_CGB, ch.pma_tx, cp + "HSSI_PMA_TX_CGB");
    ch.ser = block(DEV_ELEMENT_HSSI_PMA_TX_SER, x, c, SUB_SER, ch.pma_tx, cp + "HSSI_PMA_TX_SER");
    ch.tx_buf = block(DEV_ELEMENT_HSSI_PMA_TX_BUF, x, c, SUB_TX_BUF, ch.pma_tx, cp + "HSSI_PMA_TX_BUF");
    const PIN_GROUP tx = pin_group(c, {SUB_TX_PINS, SUB_TXP, SUB_TXN, SUB_TX_OBUF}, ch.pma_tx, cp + "TX", PAD_ROLE::TX);
    ch.tx_pins = tx.group, ch.txp = tx.p, ch.txn = tx.n, ch.tx_obuf = tx.buffer;
    ch.fxmm = block(DEV_ELEMENT_HSSI_FXMM_INTERFACE, x, c, SUB_CH_FXMM, pma, cp + "HSSI_FXMM_INTERFACE");
    ch.pcs = block(DEV_ELEMENT_HSSI_PCS_CHANNEL, x, c, SUB_PCS_CHANNEL, triplet, cp + "HSSI_PCS_CHANNEL");
    ch.rx_pma_if = block(DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, x, c, SUB_RX_PMA_IF, ch.pcs, cp + "HSSI_RX_PCS_PMA_INTERFACE");
    if (!(c == 1 && m_cfg.has_fault(TV_FAULT::MISSING_RX_PCS))) {
      ch.rx_pcs = block(DEV_ELEMENT_HSSI_8G_RX_PCS, x, c, SUB_RX_PCS, ch.pcs, cp + "HSSI_8G_RX_PCS");
    }
    ch.rx_pld_if = block(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, x, c, SUB_RX_PLD_IF, ch.pcs, cp + "HSSI_RX_PLD_PCS_INTERFACE");
    ch.tx_pld_if = block(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, x, c, SUB_TX_PLD_IF, ch.pcs, cp + "HSSI_TX_PLD_PCS_INTERFACE");
    ch.tx_pcs = block(DEV_ELEMENT_HSSI_8G_TX_PCS, x, c, SUB_TX_PCS, ch.pcs, cp + "HSSI_8G_TX_PCS");
    ch.tx_pma_if = block(DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, x, c, SUB_TX_PMA_IF, ch.pcs, cp + "HSSI_TX_PCS_PMA_INTERFACE");
    if (!m_cfg.termolav_blocks) return;
    ch.rx_10g_pcs = block(DEV_ELEMENT_HSSI_10G_RX_PCS, x, c, SUB_RX_10G_PCS, ch.pcs, cp + "HSSI_10G_RX_PCS");
    ch.rx_pcs_3 = block(DEV_ELEMENT_HSSI_RX_PCS_3, x, c, SUB_RX_PCS_3, ch.pcs, cp + "HSSI_RX_PCS_3");
    if (!(c == 1 && m_cfg.has_fault(TV_FAULT::MISSING_10G_TX_PCS))) {
      ch.tx_10g_pcs = block(DEV_ELEMENT_HSSI_10G_TX_PCS, x, c, SUB_TX_10G_PCS, ch.pcs, cp + "HSSI_10G_TX_PCS");
    }
    ch.tx_pcs_3 = block(DEV_ELEMENT_HSSI_TX_PCS_3, x, c, SUB_TX_PCS_3, ch.pcs, cp + "HSSI_TX_PCS_3");
  }

  void add_interface_names() {
    DYGR_BLK_INTERFACES_INFO* names = m_place->create_blk_interfaces_info();
    for (int y = 0; y <= rows(); ++y) {
      names->set_interface_name(X_CORE, y, y < rows() ? "CORE_IF" : "OTHER");
      for (int x : {X_HSSI, X_HIP, X_SUPER}) names->set_interface_name(x, y, "HSSI");
      if (m_cfg.columns < 2) continue;
      names->set_interface_name(X_CORE2, y, channel_at(X_CORE2, y) < m_c ? "CORE_IF" : "OTHER");
      for (int x : {X_HIP2, X_HSSI2}) names->set_interface_name(x, y, "HSSI");
    }
  }

  // Whether a routed port of a block has its routing element: pads serve only their direction.
  bool has_re(uint32_t block_index, const DYGR_BLK_PORT_INFO& port) const {
    switch (m_pad_roles[block_index]) {
      case PAD_ROLE::NONE:
        return true;
      case PAD_ROLE::TX:
      case PAD_ROLE::ATT_TX:
        return port.get_type() == IN;
      case PAD_ROLE::RX:
      case PAD_ROLE::ATT_RX:
      case PAD_ROLE::REFCLK:
      case PAD_ROLE::PERST_IN:
        return port.get_type() == OUT;
      case PAD_ROLE::PERST:
      case PAD_ROLE::GPIO:
        return false;
    }
    return false;
  }

  // One routing element per routed port bit, at the block's own position, in block and port
  // order; the window is the block's strip (the core's for blocks in the core column).
  void add_port_res() {
    m_port_res_first.assign(m_place->block_count() + 1, 0);
    for (uint32_t b = 0; b < m_place->block_count(); ++b) {
      const DYGR_PLACE_BLOCK* blk = m_place->get_block(DYGR_PLACE_INFO::gid_of(b));
      int slots = 0;
      if (blk->implementation != nullptr) {
        for (const DYGR_BLK_PORT_INFO& p : blk->implementation->get_port_info_list()) slots += p.get_bus_width();
      }
      m_port_res_first[b + 1] = m_port_res_first[b] + slots;
    }
    m_port_res.assign(static_cast<std::size_t>(m_port_res_first.back()), -1);
    for (uint32_t b = 0; b < m_place->block_count(); ++b) {
      const DYGR_PLACE_BLOCK* blk = m_place->get_block(DYGR_PLACE_INFO::gid_of(b));
      if (blk->implementation == nullptr) continue;
      const int window = is_core_x(blk->x) ? core_window() : strip_of_row(channel_at(blk->x, blk->y));
      for (const DYGR_BLK_PORT_INFO& p : blk->implementation->get_port_info_list()) {
        if (!has_re(b, p)) continue;
        for (int bit = 0; bit < p.get_bus_width(); ++bit) {
          if (p.get_route_type(bit) != DYGR_ROUTE_TYPE_ROUTED) continue;
          const int index = p.get_element_base_index() + bit;
          m_port_res[m_port_res_first[b] + index] = m_route->add_re(window, p.get_element(), blk->x + p.get_x_offset(bit),
                                                                    blk->y + p.get_y_offset(bit), blk->sub_location, index, RANK_PORT);
        }
      }
    }
  }

  // The routing element of a port bit of a block, or -1 when the block or the element is missing.
  int port_re(int gid, DYGR_PORT_KIND kind, int type, int bit = 0) const {
    if (gid == -1) return -1;
    const uint32_t b = DYGR_PLACE_INFO::index_of(gid);
    const DYGR_BLK_PHYSICAL_IMPLEMENTATION* impl = m_place->get_block(gid)->implementation;
    for (const DYGR_BLK_PORT_INFO& p : impl->get_port_info_list()) {
      // A port whose kind a fault variant broke is still found by its direction's type.
      if (p.get_port_type_index() != type || (p.get_type() != kind && (p.get_type() == IN || p.get_type() == OUT))) continue;
      return m_port_res[m_port_res_first[b] + p.get_element_base_index() + bit];
    }
    return -1;
  }

  int new_wire(int row) {
    return add_re(strip_of_row(row), E_HWIRE, row_x(row), row, SUB_WIRE, m_wire_index[row]++, RANK_WIRE);
  }


  // A one-to-one connection through `wire_len` plain wires in series, in the row given; the last
  // wire, or -1 when an end is missing.
  int wire_through(int from, int to, int row) {
    if (from == -1 || to == -1) return -1;
    int prev = from;
    for (int i = 0; i < m_cfg.wire_len; ++i) {
      const int w = new_wire(row);
      m_route->add_fanout(prev, w);
      prev = w;
    }
    m_route->add_fanout(prev, to);
    return prev;
  }

  void add_routing() {
    // Lines and drivers first (their gids still come after the wires of their window).
    for (int t = 0; t < m_t * m_s; ++t) {
      const int s = t / m_t;
      const int x = hssi_x(s);
      for (int i = 0; i < 2; ++i) m_triplets[t].lines[i] = add_re(s, E_HLINE, x, 3 * t, SUB_TRIPLET_LINE, i, RANK_LINE);
      for (int i = 0; i < IQ_LINES; ++i) {
        m_triplets[t].iq_lines[i] = add_re(s, E_HLINE, x, 3 * t, SUB_TRIPLET_LINE, IQ_LINE0 + i, RANK_LINE);
      }
      for (int i = 0; i < IQ_LINES; ++i) m_triplets[t].drivers[i] = add_re(s, E_IQDRV, x, 3 * t, SUB_IQ_DRIVER, i, RANK_DRIVER);
      TRIPLET& tr = m_triplets[t];
      // Reference-clock segments and the x6 entry reach the strips beside a strip in its column.
      for (int k = 0; k < 3; ++k) {
        const int from = k == 0 ? s : k == 1 ? s - 1 : s + 1;
        if (same_column(s, from)) tr.ref_segments[k] = add_re(s, E_TRIPLET_RE, x, 3 * t, SUB_TRIPLET_LINE, REF_SEGMENT0 + k, RANK_LINE);
      }
      if (same_column(s, s - 1) && t == s * m_t) tr.x6_up_in = add_re(s, E_TRIPLET_RE, x, 3 * t, SUB_TRIPLET_LINE, X6_UP_IN, RANK_LINE);
      for (int k = 2; k <= m_cfg.x6_reach && t == s * m_t && same_column(s, s - k); ++k) {
        tr.x6_far.push_back(add_re(s, E_TRIPLET_RE, x, 3 * t, SUB_TRIPLET_LINE, X6_UP_IN + k - 1, RANK_LINE));
      }
    }
    for (int i = 0; i < X6_UP_IN; ++i) m_route->set_blc_identifier(E_TRIPLET_RE, i, k_triplet_re_names[i]);
    m_route->set_blc_identifier(E_TRIPLET_RE, X6_UP_IN, m_cfg.x6_up_in_name);
    for (int k = 2; k <= m_cfg.x6_reach; ++k) {
      m_route->set_blc_identifier(E_TRIPLET_RE, X6_UP_IN + k - 1, m_cfg.x6_up_in_name + "[" + std::to_string(k - 1) + "]");
    }
    m_route->set_blc_element(E_TRIPLET_RE, E_PMA_TRIPLET);
    for (int s = 0; s < m_s; ++s) {
      for (int i = 0; i < 3; ++i) m_strips[s].lines[i] = add_re(s, E_HLINE, hssi_x(s), 3 * m_t * s, SUB_STRIP_LINE, X6_LINE + i, RANK_LINE);
      if (m_cfg.pma_aux) m_strips[s].lines[STRIP_AUX] = add_re(s, E_HLINE, hssi_x(s), 3 * m_t * s, SUB_STRIP_LINE, AUX_LINE, RANK_LINE);
    }
    m_route->set_blc_identifier(E_HLINE, AUX_LINE, "AUX_LINE");
    for (int i = 0; i < IQ_LINE0; ++i) m_route->set_blc_identifier(E_HLINE, i, k_line_names[i]);
    for (int i = 0; i < IQ_LINES; ++i) m_route->set_blc_identifier(E_HLINE, IQ_LINE0 + i, "IQTXRXCLK_RE[" + std::to_string(i) + "]");
    for (int k = 0; k < 3; ++k) {
      m_route->set_blc_identifier(E_IQDRV, k, "CH" + std::to_string(k) + "_IQTXRXCLK_A_RE");
      m_route->set_blc_identifier(E_IQDRV, 3 + k, "CH" + std::to_string(k) + "_IQTXRXCLK_B_RE");
    }
    for (int c = 0; c < m_c; ++c) add_channel_routing(c);
    for (int t = 0; t < m_t * m_s; ++t) add_triplet_routing(t);
    for (int s = 0; s < m_s; ++s) add_strip_routing(s);
    if (m_cfg.core_hub) add_core_hub();
    // A core-interface sink outside the core-interface rows: it has no fan-ins.
    m_route->add_re(core_window(), E_CSINK, X_CORE, rows(), SUB_CORE_SINK, 0, RANK_WIRE);
  }

  void add_channel_routing(int c) {
    const CHANNEL& ch = m_channels[c];
    const int s = strip_of_row(c);
    const int t = c / 3;
    const int k = c % 3;
    const STRIP& st = m_strips[s];
    const TRIPLET& tr = m_triplets[t];
    const int core_source = add_re(core_window(), E_CSRC, core_x(s), c, SUB_CORE_SOURCE, 0, RANK_WIRE);
    const int core_sink = add_re(core_window(), E_CSINK, core_x(s), c, SUB_CORE_SINK, 0, RANK_WIRE);
    m_channels[c].core_sink = core_sink;
    const int clk_a = new_wire(c);
    const int mux_7829 = new_wire(c);
    const int mux_6888 = new_wire(c);
    const int mux_6867 = new_wire(c);
    const int clk_b = new_wire(c);
    const int core_clock_in = in(st.core_clock, DB_IPORT_CLKBUF_IN);

    // RX: pads, I/O input buffer, buffer, CDR PLL, deserializer, PCS-PMA interface, 8G RX PCS,
    // PLD-PCS interface.
    wire(out(ch.rxp, OPORT_PAD_OUT), in(ch.rx_ibuf, IPORT_IBUF_IN, 0), c);
    wire(out(ch.rxn, OPORT_PAD_OUT), in(ch.rx_ibuf, IPORT_IBUF_IN, 1), c);
    wire(out(ch.rx_ibuf, OPORT_IBUF_OUT), in(ch.rx_buf, 6353), c);
    wire(out(ch.rx_ibuf, OPORT_IBUF_OUT), in(ch.rx_divider, IPORT_REFCLK_DIV_IN), c);
    wire(out(ch.rx_buf, 4778), in(ch.cdr_pll, 2897), c);
    wire(out(ch.cdr_mux, 4513), in(ch.cdr_pll, 3156), c);
    wire(out(ch.cdr_pll, 4270), in(ch.rx_deser, m_deser_in), c);
    wire(out(ch.cdr_pll, 6890), in(ch.cgb, 6801), c);
    if (!(s == 0 && m_cfg.has_fault(TV_FAULT::STRIP0_WITHOUT_X6_LINE))) fanout(out(ch.cdr_pll, 6890), st.lines[STRIP_X6]);
    wire(out(ch.rx_deser, 4198), in(ch.rx_pma_if, m_rx_pma_if_in), c);
    fanout(out(ch.rx_deser, 7765), tr.drivers[k]);
    wire(out(ch.rx_pma_if, 7792), in(ch.rx_pcs, 6353), c);
    fanout(out(ch.rx_pma_if, 7795), clk_a);
    for (int to : {core_sink, core_clock_in, tr.drivers[k]}) fanout(clk_a, to);
    wire(out(ch.rx_pcs, 4778), in(ch.rx_pld_if, m_rx_pld_if_in), c);
    // The other RX PCS kinds sit beside the 8G RX PCS on the same data path.
    for (int pcs : {ch.rx_10g_pcs, ch.rx_pcs_3}) {
      wire(out(ch.rx_pma_if, 7792), in(pcs, 6353), c);
      wire(out(pcs, 4778), in(ch.rx_pld_if, m_rx_pld_if_in), c);
    }
    bonding(c, &CHANNEL::rx_pcs);
    fanout(out(ch.rx_pld_if, 7829), mux_7829);
    fanout(mux_7829, core_sink);
    fanout(mux_7829, mux_6888);

    // Core-driven inputs of the PLD-PCS interfaces.
    for (int to : {mux_6888, mux_6867, in(ch.tx_pld_if, 9680), in(ch.rx_pld_if, 9653, 0), in(ch.rx_pld_if, 9653, 1)}) fanout(core_source, to);
    fanout(mux_6888, in(ch.tx_pld_if, 6888, 0));
    fanout(mux_6888, in(ch.tx_pld_if, 6888, 1));

    // TX: PLD-PCS interface, 8G TX PCS, PCS-PMA interface, serializer, buffer, I/O output buffer,
    // pads.
    wire(out(ch.tx_pld_if, 7792), in(ch.tx_pcs, 6353), c);
    wire(out(ch.tx_pld_if, 7851), core_sink, c);
    wire(out(ch.tx_pcs, 4778), in(ch.tx_pma_if, 6843), c);
    for (int pcs : {ch.tx_10g_pcs, ch.tx_pcs_3}) {
      wire(out(ch.tx_pld_if, 7792), in(pcs, 6353), c);
      wire(out(pcs, 4778), in(ch.tx_pma_if, 6843), c);
    }
    bonding(c, &CHANNEL::tx_pcs);
    bonding(c, &CHANNEL::tx_10g_pcs);
    wire(out(ch.tx_pma_if, 7835), in(ch.ser, 6353), c);
    fanout(out(ch.tx_pma_if, 7837), clk_b);
    for (int to : {core_sink, core_clock_in, mux_6867, tr.drivers[3 + k]}) fanout(clk_b, to);
    fanout(mux_6867, in(ch.rx_pld_if, 6867));
    wire(out(ch.cgb, 4194), in(ch.ser, 3077), c);
    wire(out(ch.ser, 7789), in(ch.tx_pma_if, 6844), c);
    if (m_tx_clock_walk) {
      wire(out(ch.rx_pma_if, 7792), in(ch.rx_10g_pcs, 9295), c);
      wire(out(ch.rx_10g_pcs, 4778), in(ch.rx_pld_if, 9615), c);
      wire(out(ch.tx_pcs, 4778), in(ch.tx_pld_if, 6842), c);
      wire(out(ch.tx_10g_pcs, 10239), in(ch.tx_pld_if, 9615), c);
      wire(out(ch.tx_10g_pcs, 10239), in(ch.tx_pma_if, 9616), c);
      wire(out(ch.ser, 7787), in(ch.tx_pma_if, 6833), c);
    }
    fanout(out(ch.cgb, 7776), st.lines[STRIP_XN]);
    wire(out(ch.ser, 4778), in(ch.tx_buf, 6353), c);
    fanout(out(ch.ser, 7787), tr.lines[REF_LINE]);
    fanout(out(ch.ser, 7787), tr.drivers[3 + k]);
    // The CGB's clock output shares the serializer's IQTXRX driver where it is routed (a grown
    // device's; TERMOLAV declares it only).
    fanout(out(ch.cgb, 10551), tr.drivers[3 + k]);
    wire(out(ch.tx_buf, 4778), in(ch.tx_obuf, IPORT_OBUF_IN), c);
    wire(out(ch.tx_obuf, OPORT_OBUF_OUT, 0), in(ch.txp, IPORT_PAD_IN), c);
    wire(out(ch.tx_obuf, OPORT_OBUF_OUT, 1), in(ch.txn, IPORT_PAD_IN), c);

    // The channel's FXMM interface reaches the clock inputs 3361 of its RX buffer, CDR PLL and TX
    // buffer over one wire.
    const int fxmm = new_wire(c);
    fanout(out(ch.fxmm, 4620), fxmm);
    for (int to : {in(ch.rx_buf, 3361), in(ch.cdr_pll, 3361), in(ch.tx_buf, 3361)}) fanout(fxmm, to);
    if (c == 0 && c + 1 < m_c && m_cfg.has_fault(TV_FAULT::FXMM_REACHES_NEIGHBOUR)) fanout(fxmm, in(m_channels[1].cdr_pll, 3361));
    // The core drives the inputs of the channel's FXMM interface and, from the strip's first
    // row, those of the strip's.
    for (int block : {ch.fxmm, c == 3 * m_t * s ? st.fxmm : -1}) {
      if (block == -1) continue;
      fanout(core_source, in(block, 3354));
      fanout(core_source, in(block, 3360));
      for (int j = 0; j < 16; ++j) fanout(core_source, in(block, 3362, j));
    }
  }

  void add_core_hub() {
    const int source = m_route->add_re(core_window(), E_CSRC, X_CORE, 0, SUB_CORE_SOURCE, 1, RANK_WIRE);
    const int hub = new_wire(0);
    fanout(source, hub);
    for (int c = 0; c < m_c; ++c) {
      const CHANNEL& ch = m_channels[c];
      for (int to : {in(ch.tx_pld_if, 6888, 0), in(ch.tx_pld_if, 6888, 1), in(ch.tx_pld_if, 9680), in(ch.tx_pld_if, 6883), in(ch.rx_pld_if, m_rx_pld_if_in),
                     in(ch.rx_pld_if, 6867), in(ch.rx_pld_if, 9653, 0), in(ch.rx_pld_if, 9653, 1)}) {
        const int w = new_wire(c);
        fanout(hub, w);
        fanout(w, to);
      }
    }
  }

  // The 8G RX and TX PCS and the 10G TX PCS bonding chains run over every channel of the device:
  // 7569 up to the next channel's 6553, 7568 down to the previous channel's 6554.
  void bonding(int c, int CHANNEL::*pcs) {
    const int self = m_channels[c].*pcs;
    const bool tx = pcs == &CHANNEL::tx_pcs;
    if (c + 1 < column_end_channel(c)) {
      int next = m_channels[c + 1].*pcs;
      // A 10G chain that skips a channel: channel 1's 7569 reaches channel 3's 6553.
      if (pcs == &CHANNEL::tx_10g_pcs && c == 1 && c + 2 < m_c && m_cfg.has_fault(TV_FAULT::BONDING_10G_SKIPS_CHANNEL)) next = m_channels[c + 2].*pcs;
      const int up = wire(out(self, 7569), in(next, 6553), c);
      if (tx && c == 0 && m_cfg.has_fault(TV_FAULT::WIRE_SELF_LOOP)) fanout(up, up);
    }
    if (c > column_first_channel(c)) wire(out(self, 7568), in(m_channels[c - 1].*pcs, 6554), c);
    if (tx && c == 2 && c + 1 < m_c && m_cfg.has_fault(TV_FAULT::DUPLICATE_BONDING_PATH)) {
      wire(out(self, 7569), in(m_channels[c + 1].*pcs, 6553), c);
    }
    if (tx && c == m_c - 1 && c > 0 && m_cfg.has_fault(TV_FAULT::BONDING_RING)) wire(out(self, 7569), in(m_channels[0].*pcs, 6553), c);
  }

  void add_triplet_routing(int t) {
    const TRIPLET& tr = m_triplets[t];
    // Each IQTXRX driver drives a line of its own, so that the triplet's channels can send
    // several IQTXRX clocks at once; every line, like the serializers' reference line, reaches the
    // triplet's IQTXRX receivers (the CDR PLLs' 3169 and the LC PLL's 5432).
    for (int i = 0; i < IQ_LINES; ++i) {
      const bool shared = t == 0 && i == 3 && m_cfg.has_fault(TV_FAULT::IQ_DRIVERS_SHARE_LINE);
      fanout(tr.drivers[i], tr.iq_lines[shared ? 0 : i]);
    }
    std::vector<int> lines(std::begin(tr.iq_lines), std::end(tr.iq_lines));
    lines.push_back(tr.lines[REF_LINE]);
    for (int line : lines) {
      for (int k = 0; k < 3; ++k) fanout(line, in(m_channels[3 * t + k].cdr_pll, 3169));
      fanout(line, in(tr.lc_pll, 5432));
    }
    fanout(out(tr.lc_pll, 10644), tr.lines[LC_LINE]);
    const int first = t == 0 && m_cfg.has_fault(TV_FAULT::LC_PLL_MISSES_FIRST_CGB) ? 1 : 0;
    for (int k = first; k < 3; ++k) fanout(tr.lines[LC_LINE], in(m_channels[3 * t + k].cgb, 9605));
    // The third PLL kind: reference clock from the triplet's LC mux, clock over a wire of its own
    // into input 6800 of its triplet's three CGBs.
    wire(out(tr.lc_mux, 4513), in(tr.tx_pll_3, 6988), 3 * t);
    const int clock = new_wire(3 * t);
    fanout(out(tr.tx_pll_3, 7916), clock);
    const int fed = t == 0 && m_cfg.has_fault(TV_FAULT::TX_PLL_3_FEEDS_NEXT_TRIPLET) && m_t * m_s > 1 ? 1 : t;
    for (int k = 0; k < 3; ++k) fanout(clock, in(m_channels[3 * fed + k].cgb, 6800));
  }

  void add_strip_routing(int s) {
    const STRIP& st = m_strips[s];
    const int y0 = 3 * m_t * s;
    // The bundle inputs of the CGBs: the strip's xN line (every CGB's 7776) reaches 6813 and 6815
    // of the strip's own CGBs and, through the x6 up segment of the next strip's first triplet,
    // 6814 and 6816 of the next strip's CGBs.
    const int up_in = m_triplets[static_cast<std::size_t>(s) * m_t].x6_up_in;
    const bool below = same_column(s, s - 1);
    if (below) fanout(m_strips[s - 1].lines[STRIP_XN], up_in);
    for (int c = y0; c < y0 + 3 * m_t; ++c) {
      fanout(st.lines[STRIP_X6], in(m_channels[c].cgb, 6799));
      fanout(st.lines[STRIP_XN], in(m_channels[c].cgb, 6813));
      fanout(st.lines[STRIP_XN], in(m_channels[c].cgb, 6815));
      if (!below) continue;
      const bool own = s == 1 && m_cfg.has_fault(TV_FAULT::CGB_BUNDLE_FROM_OWN_STRIP);
      fanout(own ? st.lines[STRIP_XN] : up_in, in(m_channels[c].cgb, 6814));
      const bool bypassed = s == 1 && m_cfg.has_fault(TV_FAULT::X6_UP_IN_BYPASSED);
      fanout(bypassed ? m_strips[s - 1].lines[STRIP_XN] : up_in, in(m_channels[c].cgb, 6816));
    }
    // Further up (x6_reach): each entry of the strip below passes the clock on to the entry of this
    // strip that carries it one strip further.
    const std::vector<int>& far = m_triplets[static_cast<std::size_t>(s) * m_t].x6_far;
    for (std::size_t j = 0; j < far.size(); ++j) {
      const TRIPLET& lower = m_triplets[static_cast<std::size_t>(s - 1) * m_t];
      if (!(s == 3 && j == 1 && m_cfg.has_fault(TV_FAULT::X6_FAR_ENTRY_UNFED))) fanout(j == 0 ? lower.x6_up_in : lower.x6_far[j - 1], far[j]);
      for (int c = y0; c < y0 + 3 * m_t; ++c) {
        fanout(far[j], in(m_channels[c].cgb, 6814));
        fanout(far[j], in(m_channels[c].cgb, 6816));
      }
    }
    // Reference clocks: each CDR and LC mux selects its own strip's divider (6726) or a
    // neighbour strip's (6727 the strip below, 6728 the strip above), each over its triplet's
    // reference-clock segment of that strip's line; the ATT mux takes the lines directly, and an
    // LC PLL takes its mux and its own strip's divider directly.
    const int rc_lines[3] = {st.lines[STRIP_RC], below ? m_strips[s - 1].lines[STRIP_RC] : -1,
                             same_column(s, s + 1) ? m_strips[s + 1].lines[STRIP_RC] : -1};
    if (has_att(s)) {
      for (int k = 0; k < 3; ++k) fanout(rc_lines[k], in(st.att_mux, 6726 + k));
    }
    for (int t = s * m_t; t < (s + 1) * m_t; ++t) {
      const TRIPLET& tr = m_triplets[t];
      std::vector<int> muxes = {tr.lc_mux};
      for (int k = 0; k < 3; ++k) muxes.push_back(m_channels[3 * t + k].cdr_mux);
      for (int k = 0; k < 3; ++k) {
        fanout(rc_lines[k], tr.ref_segments[k]);
        // A fault variant feeds triplet 1's own-strip inputs straight from the line.
        const int from = k == 0 && t == 1 && m_cfg.has_fault(TV_FAULT::REF_SEGMENT_BYPASSED) ? rc_lines[0] : tr.ref_segments[k];
        for (int mux : muxes) fanout(from, in(mux, 6726 + k));
      }
      if (t == 0 && m_cfg.has_fault(TV_FAULT::LC_PLL_WITHOUT_REFCLK)) continue;
      wire(out(tr.lc_mux, 4513), in(tr.lc_pll, IPORT_LC_PLL_REFCLK0), 3 * t);
      fanout(st.lines[STRIP_RC], in(tr.lc_pll, IPORT_LC_PLL_REFCLK1));
    }
    wire(out(st.pad_p, OPORT_PAD_OUT), in(st.ibuf, IPORT_IBUF_IN, 0), y0);
    wire(out(st.pad_n, OPORT_PAD_OUT), in(st.ibuf, IPORT_IBUF_IN, 1), y0);
    wire(out(st.ibuf, OPORT_IBUF_OUT), in(st.divider, IPORT_REFCLK_DIV_IN), y0);
    wire(out(st.aux, 7731), in(st.divider, 6782), y0);
    // The PMA AUX line reaches the auxiliary input 6782 of the strip's RX and TX buffers, its RX
    // pins' dividers and its ATT receiver and transmitter.
    fanout(out(st.aux, 7731), st.lines[STRIP_AUX]);
    for (int c = y0; c < y0 + 3 * m_t; ++c) {
      fanout(st.lines[STRIP_AUX], in(m_channels[c].rx_buf, 6782));
      fanout(st.lines[STRIP_AUX], in(m_channels[c].tx_buf, 6782));
      fanout(st.lines[STRIP_AUX], in(m_channels[c].rx_divider, 6782));
    }
    if (has_att(s)) {
      for (const int att : {st.rx_att, st.tx_att}) fanout(st.lines[STRIP_AUX], in(att, 6782));
    }
    if (s == 0 && m_s > 1 && m_cfg.has_fault(TV_FAULT::AUX_REACHES_NEXT_STRIP)) fanout(st.lines[STRIP_AUX], in(m_channels[y0 + 3 * m_t].rx_buf, 6782));
    fanout(out(st.divider, 7790), st.lines[STRIP_RC]);
    // The RX pins' dividers drive the strip's reference-clock line too: a reference clock on an RX
    // pin reaches what the strip's dedicated one reaches, and the two exclude each other (unless
    // each pin has a line of its own, rx_pin_refclk_first_input).
    for (int c = y0; c < y0 + 3 * m_t; ++c) {
      if (m_cfg.rx_pin_refclk_first_input >= 0) {
        const int line = new_wire(c);
        fanout(out(m_channels[c].rx_divider, 7790), line);
        for (int d = y0; d < y0 + 3 * m_t; ++d) fanout(line, in(m_channels[d].cdr_mux, m_cfg.rx_pin_refclk_first_input + (c - y0)));
        continue;
      }
      const bool next = c == 0 && m_s > 1 && m_cfg.has_fault(TV_FAULT::RX_PIN_DIVIDER_ON_NEXT_STRIP);
      fanout(out(m_channels[c].rx_divider, 7790), m_strips[next ? 1 : s].lines[STRIP_RC]);
    }
    if (has_att(s)) add_att_routing(s);
    // The strip's FXMM interface reaches the clock input 3361 of its LC PLLs over one wire.
    const int fxmm = new_wire(y0);
    fanout(out(st.fxmm, 4620), fxmm);
    for (int t = s * m_t; t < (s + 1) * m_t; ++t) fanout(fxmm, in(m_triplets[t].lc_pll, 3361));
    if (st.hip != -1) {
      const bool first_hip = st.hip == first_hip_gid();
      const int channel0 = first_hip && m_cfg.has_fault(TV_FAULT::HIP_SHIFTED) ? y0 + 1 : y0;
      wire(out(st.hip, 7047), in(m_channels[channel0].tx_pld_if, 6883), y0);
      if (first_hip && m_cfg.has_fault(TV_FAULT::HIP_REACHES_TWO_CHANNELS)) wire(out(st.hip, 7047), in(m_channels[y0 + 1].tx_pld_if, 6883), y0);
      // Lane k joins the strip's channel k (past the master position, k + 1): its RX PLD
      // interface's 7801 into 6009 + k, and 7047 + k into its TX PLD interface's 6883 (lane 0's TX
      // side above).
      for (int k = 0; k < 8; ++k) {
        const bool swapped = first_hip && (k == 1 || k == 2) && m_cfg.has_fault(TV_FAULT::HIP_RX_LANES_SWAPPED);
        const int position = m_cfg.hip_master_position >= 0 && k >= m_cfg.hip_master_position ? k + 1 : k;
        wire(out(m_channels[y0 + (swapped ? 3 - k : position)].rx_pld_if, 7801), in(st.hip, 6009 + k), y0);
        if (k > 0) wire(out(st.hip, 7047 + k), in(m_channels[y0 + position].tx_pld_if, 6883), y0);
      }
      // The LC PLLs that may clock the hard IP: those of the three triplets of its nine channel
      // positions (its clusters take one of them); the lanes' TX PLD-PCS interfaces reach the
      // hard IP's 716.
      if (m_tx_clock_walk) {
        for (int t = y0 / 3; t < y0 / 3 + 3 && t < static_cast<int>(m_triplets.size()); ++t) wire(out(st.hip, 9296), in(m_triplets[t].lc_pll, 3052), y0);
        for (int k = 0; k < 8; ++k) {
          const int position = m_cfg.hip_master_position >= 0 && k >= m_cfg.hip_master_position ? k + 1 : k;
          wire(out(m_channels[y0 + position].tx_pld_if, 9711), in(st.hip, 716), y0);
        }
      }
      // The reset outputs reach the core beside the hard IP's first channel.
      for (int port : {6994, 6995, 6996, 6997, 6998, 6999, 7000, 7001, 7002, 10382, 10383, 10384}) {
        wire(out(st.hip, port), m_channels[y0].core_sink, y0);
      }
      // Without PMA AUX blocks the reset pin reaches the hard IP through its pin group's input
      // buffer, on the hard IP's input 8282.
      if (!m_cfg.pma_aux) {
        const int hip = first_hip && m_cfg.has_fault(TV_FAULT::HIP_RESET_TO_NEXT_HIP) ? next_hip(s) : st.hip;
        wire(out(st.perst_ibuf, OPORT_IBUF_OUT), in(hip, 8282), y0);
      }
    }
  }

  // ATT receiver: pins, input buffer, buffer (with its reference-clock select); the receiver's
  // 7764 drives the ATT transmit buffer, which the ATT transmitter clocks from any LC PLL of the
  // strip (over the triplets' LC lines) and which drives the output buffer and pins.
  void add_att_routing(int s) {
    const STRIP& st = m_strips[s];
    const int y0 = att_row();
    for (int t = s * m_t; t < (s + 1) * m_t; ++t) fanout(m_triplets[t].lines[LC_LINE], in(st.att_tx_element, 6801));
    wire(out(st.att_tx_element, 4194), in(st.tx_att, 3077), y0);
    wire(out(st.att_rxp, OPORT_PAD_OUT), in(st.att_ibuf, IPORT_IBUF_IN, 0), y0);
    wire(out(st.att_rxn, OPORT_PAD_OUT), in(st.att_ibuf, IPORT_IBUF_IN, 1), y0);
    wire(out(st.att_ibuf, OPORT_IBUF_OUT), in(st.rx_att, 6353), y0);
    wire(out(st.att_mux, 4513), in(st.rx_att, 3156), y0);
    if (!m_cfg.has_fault(TV_FAULT::ATT_PAIR_BROKEN)) wire(out(st.rx_att, 7764), in(st.tx_att, 9600), y0);
    wire(out(st.tx_att, 4778), in(st.att_obuf, IPORT_OBUF_IN), y0);
    wire(out(st.att_obuf, OPORT_OBUF_OUT, 0), in(st.att_txp, IPORT_PAD_IN), y0);
    wire(out(st.att_obuf, OPORT_OBUF_OUT, 1), in(st.att_txn, IPORT_PAD_IN), y0);
  }

  // The hard IP of the next strip after s that has one, or -1.
  int next_hip(int s) const {
    for (int k = s + 1; k < m_s; ++k) {
      if (m_strips[k].hip != -1) return m_strips[k].hip;
    }
    return -1;
  }

  int first_hip_gid() const {
    for (const STRIP& st : m_strips) {
      if (st.hip != -1) return st.hip;
    }
    return -1;
  }

  // A pad's name in the user's pin-out: channel pins "GXB_RX_CH<c>P" and "GXB_TX_CH<c>N" by the
  // channel's index on the device (an RX P pin, which can carry a reference clock, ends in
  // "_CLK"), reference-clock pins "REFCLK<s>L" and "REFCLK<s>L_N", ATT pins "GXB_ATT_RX<s>P",
  // hard-IP reset pins "nPERST<s>L" ("R" for "L" in the second column), general-purpose pins
  // their block's name.
  // The strip of an ATT pad, from its block name "S<s>_ATT_...": its row need not be the strip's.
  static std::string att_strip(const std::string& block_name) { return block_name.substr(1, block_name.find('_') - 1); }

  std::string user_pin_name(PAD_ROLE role, const DYGR_PLACE_BLOCK& blk, const std::string& block_name) const {
    const int channel = channel_at(blk.x, blk.y);
    const std::string c = std::to_string(channel);
    // The second column's reference-clock and reset pins end in "R" (right) for "L".
    const std::string s = std::to_string(strip_of_row(channel)) + (m_cfg.column_of_strip(strip_of_row(channel)) == 0 ? "L" : "R");
    switch (role) {
      case PAD_ROLE::RX:
        return blk.sub_location == SUB_RXP ? "GXB_RX_CH" + c + "P_CLK" : "GXB_RX_CH" + c + "N";
      case PAD_ROLE::TX:
        return "GXB_TX_CH" + c + (blk.sub_location == SUB_TXP ? "P" : "N");
      case PAD_ROLE::REFCLK:
        return "REFCLK" + s + (blk.sub_location == SUB_REFCLK_P ? "" : "_N");
      case PAD_ROLE::ATT_RX:
        return "GXB_ATT_RX" + att_strip(block_name) + (blk.sub_location == SUB_ATT_RXP ? "P" : "N");
      case PAD_ROLE::ATT_TX:
        return "GXB_ATT_TX" + att_strip(block_name) + (blk.sub_location == SUB_ATT_TXP ? "P" : "N");
      case PAD_ROLE::PERST:
      case PAD_ROLE::PERST_IN:
        return "nPERST" + s;
      case PAD_ROLE::GPIO:
      case PAD_ROLE::NONE:
        break;
    }
    return block_name;
  }

  // The I/O standards a pin group takes, by the role of its pads: the transceiver data pins the
  // transceiver standard, the reference-clock pins that and the common clock standards, the
  // general-purpose pins a single-ended and a differential standard, the reset pins the single-ended one.
  static std::string io_standards(PAD_ROLE role) {
    switch (role) {
      case PAD_ROLE::RX:
      case PAD_ROLE::TX:
      case PAD_ROLE::ATT_RX:
      case PAD_ROLE::ATT_TX:
        return "HSSI_DIFFERENTIAL_IO";
      case PAD_ROLE::REFCLK:
        return "HSSI_DIFFERENTIAL_IO,LVDS,HCSL";
      case PAD_ROLE::GPIO:
        return "LVCMOS_1_8V,LVDS";
      case PAD_ROLE::PERST:
      case PAD_ROLE::PERST_IN:
        return "LVCMOS_1_8V";
      case PAD_ROLE::NONE:
        break;
    }
    return "";
  }

  void add_pads_and_die_data() {
    int hip_index = 0;
    for (uint32_t b = 0; b < m_place->block_count(); ++b) {
      const PAD_ROLE role = m_pad_roles[b];
      const int gid = DYGR_PLACE_INFO::gid_of(b);
      if (role == PAD_ROLE::NONE || m_place->get_block(gid)->element != DEV_ELEMENT_IO_PAD) continue;
      DEV_PAD pad;
      pad.set_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID, gid);
      pad.set_string_data(DEV_PAD_STRING_IC_DESIGN_NAME, m_die->get_name(gid));
      pad.set_string_data(DEV_PAD_STRING_USER_PIN_NAME, user_pin_name(role, *m_place->get_block(gid), m_die->get_name(gid)));
      pad.set_bool_data(DEV_PAD_BOOL_BONDED, role != PAD_ROLE::PERST);
      if (role == PAD_ROLE::RX || role == PAD_ROLE::TX) pad.set_int_data(DEV_PAD_INT_CHANNEL_NUMBER, channel_at(m_place->get_block(gid)->x, m_place->get_block(gid)->y));
      const bool rxp = role == PAD_ROLE::RX && m_place->get_block(gid)->sub_location == SUB_RXP;
      pad.set_bool_data(DEV_PAD_BOOL_REFCLK_CAPABLE, rxp);
      if (rxp) pad.set_bool_data(DEV_PAD_BOOL_DEDICATED_REFCLK, false);
      if (role == PAD_ROLE::REFCLK) pad.set_bool_data(DEV_PAD_BOOL_DEDICATED_REFCLK, true);
      m_pads->add_pad(pad);
      const int group = m_place->get_block(gid)->parent;
      if (group != -1 && m_place->get_block(group)->element == DEV_ELEMENT_IO_PIN_GROUP) {
        m_die->set_string_data(group, DEV_DIE_STRING_IO_STANDARDS, io_standards(role));
      }
    }
    for (const STRIP& st : m_strips) {
      if (st.hip == -1) continue;
      // Every other hard IP can configure the device over its link.
      m_die->set_bool_data(st.hip, DEV_DIE_BOOL_HIP_CAN_CONFIGURE_DEVICE, hip_index % 2 == 0);
      m_die->set_string_data(st.hip, DEV_DIE_STRING_HIP_RESET_PAD_NAME, m_die->get_name(st.perst));
      ++hip_index;
    }
  }

  const TV_CONFIG& m_cfg;
  DEV_DIE_INFO* m_die;
  DEV_PAD_INFO* m_pads;
  DYGR_PLACE_INFO* m_place;
  DYGR_ROUTE_INFO* m_route;
  int m_t;
  int m_s;
  int m_c;
  std::vector<CHANNEL> m_channels;
  std::vector<TRIPLET> m_triplets;
  std::vector<STRIP> m_strips;
  std::vector<PAD_ROLE> m_pad_roles;   // by block index
  std::vector<int> m_port_res_first;   // by block index: first slot in m_port_res
  std::vector<int> m_port_res;         // RE handle per port bit slot, -1 when none
  std::vector<int> m_wire_index;       // next wire index per row
  std::map<int, std::vector<PORT_ROW>> m_tables;  // the port tables with the growth's ports
  // The inputs by which the receive path enters the deserializer, the PCS-PMA and the PLD-PCS
  // interfaces (TERMOLAV's differ from the grown KOLVANEV device's).
  int m_deser_in = 3079;
  int m_rx_pma_if_in = 6834;
  int m_rx_pld_if_in = 6843;
  // The transmit path carries the ports of the 0PPM core-clock walk (TERMOLAV, not the grown KOLVANEV).
  bool m_tx_clock_walk = false;
};

void check(bool condition, const std::string& text, int line) {
  if (!condition) MSG_INTERNAL_ERROR::report(text.c_str(), "DEV", TV_SOURCE, line);
}

// The family's tables describe the blocks of the current device: they are filled when the current
// device has a device database, and stay empty for a device record without blocks.
void fill_for_current_device(HINF_DEVICE_DATA* data) {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (device != nullptr && device->get_die_info() != nullptr) tv_fill_device_data(data);
}

[[maybe_unused]] const bool s_filler_registered = [] {
  hinf_register_device_data_filler(DEV_FAMILY_TERMOLAV, fill_for_current_device);
  return true;
}();

}  // namespace

bool TV_CONFIG::has_fault(TV_FAULT fault) const { return std::find(faults.begin(), faults.end(), fault) != faults.end(); }

bool TV_CONFIG::has_hip(int strip) const {
  // A hard IP takes nine channels up the bonding chain from its strip's first channel, all of
  // them working (below the dead triplets) and in the strip's column (the chain ends there).
  const int column_end = 3 * triplets_per_strip * column_end_strip(column_of_strip(strip));
  return hip_every > 0 && strip % hip_every == 0 && 3 * triplets_per_strip * strip + 9 <= std::min(column_end, channels() - 3 * dead_triplets);
}

int tv_dead_triplets_of_part(DEV_DEVICE_ENUM device, bool engineering_sample, int pin_count, const std::string& package_suffix,
                             const TV_CONFIG& config) {
  if (!engineering_sample || device < 493 || device > 503) return 0;
  int dead = 0;
  if (pin_count == 1517 && package_suffix == "A") dead = 4;
  if (pin_count == 1152 && package_suffix == "A") dead = 8;
  if (pin_count == 1152 && package_suffix == "B") dead = 4;
  return config.strips * config.triplets_per_strip > dead ? dead : 0;
}

void tv_fill_timing_info(DTM_TIMING_INFO* timing) {
  for (const TIMING_ROW& row : k_lc_pll_max_mhz) {
    timing->set_integer_node_delay({TIMING_NODE_LC_PLL, 1, TIMING_LC_PLL_FMAX, row.position, row.restricted, row.side, 0, 0, 0, 0, 0, 0},
                                   row.mhz);
  }
}

bool tv_parse_part_name(const std::string& name, TV_CONFIG* config) {
  int strips = 0;
  int columns = 1;
  bool pma_aux = true;
  std::string base = name;
  if (name.size() > 3 && name.compare(name.size() - 3, 3, "-2C") == 0) {
    base = name.substr(0, name.size() - 3);
    columns = 2;
  } else if (name.size() > 3 && name.compare(name.size() - 3, 3, "-NA") == 0) {
    base = name.substr(0, name.size() - 3);
    pma_aux = false;
  }
  if (!gen_parse_strip_part_name(base, "TV-S", TV_MAX_STRIPS, &strips)) return false;
  // A second column needs a strip of its own.
  if (columns == 2 && strips < 2) return false;
  *config = TV_CONFIG();
  config->strips = strips;
  config->columns = columns;
  config->pma_aux = pma_aux;
  return true;
}

std::string tv_check_config(const TV_CONFIG& config) {
  if (config.strips < 1) return "a TERMOLAV device needs at least one strip";
  if (config.triplets_per_strip < 1) return "a strip needs at least one triplet";
  if (config.wire_len < 0) return "a connection cannot have fewer than no wires";
  if (config.hip_every < 0) return "hip_every must not be negative";
  if (config.x6_reach < 1 || config.x6_reach > 4) return "the x6 clock reaches 1 to 4 strips up";
  if (config.columns < 1 || config.columns > 2) return "a TERMOLAV device has one or two transceiver columns";
  if (config.columns == 2 && config.strips < 2) return "a second column needs a strip of its own";
  if (config.dead_triplets < 0 || config.dead_triplets >= config.strips * config.triplets_per_strip) return "dead triplets must leave a working triplet";
  // Grid rows (one per channel and one more) must fit the placement grid's limit.
  if (static_cast<long long>(config.strips) * config.triplets_per_strip * 3 + 1 > 16383) return "too many channels for the placement grid";
  return "";
}

std::unique_ptr<DEV_DEVICE> tv_generate_device(const TV_CONFIG& config, const std::string& name, std::unique_ptr<DEV_BASIC_INFO> basic,
                                               std::unique_ptr<DEV_PART_INFO> part) {
  const std::string problem = tv_check_config(config);
  check(problem.empty(), problem, __LINE__);
  auto device = std::make_unique<DEV_DEVICE>(name, std::move(basic), std::move(part));
  auto die = std::make_unique<DEV_DIE_INFO>();
  auto pads = std::make_unique<DEV_PAD_INFO>();
  GENERATOR(config, die.get(), pads.get()).run();
  tv_fill_timing_info(device->get_timing_info());
  device->set_die_info(std::move(die));
  device->set_pad_info(std::move(pads));
  if (DEV_BASIC_INFO* b = device->get_basic_info(); b != nullptr) {
    for (int supply : SUPPLY_DUAL_VOLTAGE) {
      b->set_legal_voltages(static_cast<DEV_POWER_SUPPLY_ENUM>(supply), {static_cast<DEV_VOLTAGE_ENUM>(VOLTAGE_LOW), static_cast<DEV_VOLTAGE_ENUM>(VOLTAGE_HIGH)});
    }
    for (int supply : SUPPLY_SINGLE_VOLTAGE) {
      b->set_legal_voltages(static_cast<DEV_POWER_SUPPLY_ENUM>(supply), {static_cast<DEV_VOLTAGE_ENUM>(VOLTAGE_LOW)});
    }
  }
  return device;
}

void tv_fill_device_data(HINF_DEVICE_DATA* data) {
  using E = DEV_ELEMENT_ENUM;
  using I = DB_INPUT_PORT_TYPE;
  using O = DB_OUTPUT_PORT_TYPE;
  auto e = [](int v) { return static_cast<E>(v); };
  auto ip = [](int v) { return static_cast<I>(v); };
  auto op = [](int v) { return static_cast<O>(v); };

  // The I/O pads and buffers come first, into section 3: the transceiver pins use the same
  // elements as the general-purpose pins, and a pad outside every transceiver channel is the I/O
  // module's, not a transceiver block. The strips' walk then leaves them to section 3, whose
  // nodes still carry the pins' routing into the channels.
  data->section_table() = {{HINF_DEVICE_SECTION_3, {DEV_ELEMENT_IO_PAD, DEV_ELEMENT_IO_INPUT_BUFFER, DEV_ELEMENT_IO_OUTPUT_BUFFER}, {}},
                           {HINF_DEVICE_SECTION_HSSI, {DEV_ELEMENT_HSSI_STRIP}, {}},
                           {HINF_DEVICE_SECTION_0, {DEV_ELEMENT_CORE_CLOCK_BUFFER}, {}},
                           {HINF_DEVICE_SECTION_CORE_INTERFACE, {}, {KIND_CORE_SOURCE}}};
  data->core_interface_section_elements() = {E_CORE_MAPPED};
  HINF_CORE_INTERFACE_INFO& core = data->core_interface_info();
  core.kinds = {KIND_CORE_SOURCE, KIND_CORE_SINK};
  core.core_interface_elements = {E_CSINK};
  core.interface_names = {"CORE_IF"};
  data->extra_enabled_elements() = {DEV_ELEMENT_HSSI_REFCLK_DIVIDER};

  // The CGB's clock inputs: the x1 inputs, then the bundle keys that a master's 7776 reaches: the
  // x6 bundles 6813 and 6814 and the xN bundles 6815 and 6816. A master whose slaves' xN
  // routes are barred (a PLL channel fed back from a serializer) clocks them over an x6 bundle.
  const std::vector<HINF_ROTATED_IPORT> cgb_clock_inputs = {{ip(6801), 0}, {ip(6799), 0}, {ip(6800), 0}, {ip(9605), 0}, {ip(9606), 0},
                                                            {ip(6813), 0}, {ip(6814), 0}, {ip(6815), 0}, {ip(6816), 0}};
  const std::vector<HINF_ROTATED_IPORT> mux_refclk_inputs = {{ip(6726), 0}, {ip(6727), 0}, {ip(6728), 0}};
  const std::vector<HINF_ROTATED_IPORT> lc_pll_refclk_inputs = {{IPORT_LC_PLL_REFCLK0, 0}, {IPORT_LC_PLL_REFCLK1, 0}};
  const HINF_ROTATED_IPORT no_preference = {DB_MAX_INPUT_PORT_TYPE, 0};
  data->iport_rotation_infos() = {{DEV_ELEMENT_HSSI_PMA_TX_CGB, cgb_clock_inputs, {ip(6801), 0}},
                                  {DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX, mux_refclk_inputs, no_preference},
                                  {DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX, mux_refclk_inputs, no_preference},
                                  {DEV_ELEMENT_LC_PLL, lc_pll_refclk_inputs, no_preference}};
  data->tx_cgb_clkcdr_rotated_iports() = cgb_clock_inputs;
  data->set_max_dynamically_switched_iports(5);  // the x1 clock inputs 6801, 6799, 6800, 9605, 9606
  data->cdr_refclk_select_mux_rotated_iports() = mux_refclk_inputs;
  data->lc_refclk_select_mux_rotated_iports() = mux_refclk_inputs;
  data->lc_pll_refclk_rotated_iports() = lc_pll_refclk_inputs;
  data->oport_rotation_infos() = {
      {HINF_CLUSTER_TYPE_RX_CHANNEL, {{DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, op(7795), 0}, {DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, op(7829), 0}}},
      {HINF_CLUSTER_TYPE_TX_CHANNEL, {{DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, op(7837), 0}, {DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, op(7851), 0}}}};

  constexpr auto NONE = HINF_CLUSTER_TYPE_NONE;
  const E ibuf = DEV_ELEMENT_IO_INPUT_BUFFER;
  const E obuf = DEV_ELEMENT_IO_OUTPUT_BUFFER;
  data->cluster_infos() = {
      {HINF_CLUSTER_TYPE_CDR_PLL, {{e(1888), op(4513), NONE, e(1851), ip(3156), NONE}}},
      {HINF_CLUSTER_TYPE_RX_CHANNEL,
       {{ibuf, OPORT_IBUF_OUT, HINF_CLUSTER_TYPE_IO, e(1889), ip(6353), NONE},
        {e(1889), op(4778), NONE, e(1851), ip(2897), HINF_CLUSTER_TYPE_CDR_PLL},
        {e(1851), op(4270), HINF_CLUSTER_TYPE_CDR_PLL, e(1890), ip(6784), NONE},
        {e(1890), op(4198), NONE, e(1895), ip(6833), NONE},
        {e(1895), op(7792), NONE, e(1882), ip(6353), NONE},
        {e(1882), op(4778), NONE, e(1896), ip(6842), NONE},
        {e(1895), op(7792), NONE, DEV_ELEMENT_HSSI_10G_RX_PCS, ip(6353), NONE},
        {DEV_ELEMENT_HSSI_10G_RX_PCS, op(4778), NONE, e(1896), ip(6842), NONE},
        {e(1895), op(7792), NONE, DEV_ELEMENT_HSSI_10G_RX_PCS, ip(9295), NONE},
        {DEV_ELEMENT_HSSI_10G_RX_PCS, op(4778), NONE, e(1896), ip(9615), NONE},
        {e(1895), op(7792), NONE, DEV_ELEMENT_HSSI_RX_PCS_3, ip(6353), NONE},
        {DEV_ELEMENT_HSSI_RX_PCS_3, op(4778), NONE, e(1896), ip(6842), NONE}}},
      // The ATT pair comes before the standard transmit channels: a design's clusters are made in
      // this order, so an ATT channel that shares its LC PLL with standard channels is the first
      // channel of their transceiver group, which is how the floorplanner recognises an ATT group.
      {HINF_CLUSTER_TYPE_TX_ATT_CHANNEL,
       {{DEV_ELEMENT_HSSI_ATT_TX_ELEMENT, op(4194), NONE, DEV_ELEMENT_HSSI_PMA_TX_ATT, ip(3077), NONE},
        {DEV_ELEMENT_HSSI_PMA_TX_ATT, op(4778), NONE, obuf, IPORT_OBUF_IN, HINF_CLUSTER_TYPE_IO}}},
      {HINF_CLUSTER_TYPE_RX_ATT_CHANNEL,
       {{ibuf, OPORT_IBUF_OUT, HINF_CLUSTER_TYPE_IO, DEV_ELEMENT_HSSI_PMA_RX_ATT, ip(6353), NONE},
        {DEV_ELEMENT_HSSI_CDR_ATT_REFCLK_SELECT_MUX, op(4513), NONE, DEV_ELEMENT_HSSI_PMA_RX_ATT, ip(3156), NONE}}},
      {HINF_CLUSTER_TYPE_TX_CHANNEL,
       {{e(1898), op(7792), NONE, e(1883), ip(6353), NONE},
        {e(1883), op(4778), NONE, e(1897), ip(6843), NONE},
        {e(1898), op(7792), NONE, DEV_ELEMENT_HSSI_10G_TX_PCS, ip(6353), NONE},
        {DEV_ELEMENT_HSSI_10G_TX_PCS, op(4778), NONE, e(1897), ip(6843), NONE},
        {e(1898), op(7792), NONE, DEV_ELEMENT_HSSI_TX_PCS_3, ip(6353), NONE},
        {DEV_ELEMENT_HSSI_TX_PCS_3, op(4778), NONE, e(1897), ip(6843), NONE},
        {e(1897), op(7835), NONE, e(1893), ip(6353), NONE},
        // The serializer's parallel clock back into the PCS-PMA interface: it keeps a channel
        // whose serializer data input is cut (a dummy channel's copy) one cluster.
        {e(1893), op(7789), NONE, e(1897), ip(6844), NONE},
        {e(1893), op(4778), NONE, e(1891), ip(6353), NONE},
        {e(1891), op(4778), NONE, obuf, IPORT_OBUF_IN, HINF_CLUSTER_TYPE_IO},
        {e(1892), op(4194), NONE, e(1893), ip(3077), NONE}}},
      {HINF_CLUSTER_TYPE_REFCLK,
       {{ibuf, OPORT_IBUF_OUT, HINF_CLUSTER_TYPE_IO, DEV_ELEMENT_HSSI_REFCLK_DIVIDER, IPORT_REFCLK_DIV_IN, NONE}}},
  };
  data->netlist_clustering_infos() = data->cluster_infos();
  data->cp_bonding_infos() = {{DEV_ELEMENT_HSSI_8G_TX_PCS, HINF_CLUSTER_TYPE_TX_CHANNEL, {{op(7569), ip(6553), op(7568), ip(6554)}}},
                              {DEV_ELEMENT_HSSI_8G_RX_PCS, HINF_CLUSTER_TYPE_RX_CHANNEL, {{op(7569), ip(6553), op(7568), ip(6554)}}},
                              {DEV_ELEMENT_HSSI_10G_TX_PCS, HINF_CLUSTER_TYPE_TX_CHANNEL, {{op(7569), ip(6553), op(7568), ip(6554)}}}};
  data->set_refclk_divider_ports(DB_IPORT_REFCLK_AUX_IN, DBS_TRANSLATOR::get_oport_symbol_by_type(DB_OPORT_REFCLKOUT));
  data->mergeable_elements() = {DEV_ELEMENT_HSSI_FXMM_INTERFACE, DEV_ELEMENT_HSSI_PMA_AUX, DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX,
                                DEV_ELEMENT_HSSI_PMA_TX_CGB, DEV_ELEMENT_HSSI_PMA_TX_SER};
}

void tv_apply_device_data_faults(const TV_CONFIG& config, HINF_DEVICE_DATA* data) {
  if (config.has_fault(TV_FAULT::SECTION_OUT_OF_RANGE)) data->section_table().push_back({HINF_DEVICE_SECTION_MAX, {E_CORE_MAPPED}, {}});
  if (config.has_fault(TV_FAULT::ROTATION_GROUP_LACKS_7795)) {
    for (HINF_OPORT_ROTATION_INFO& group : data->oport_rotation_infos()) {
      auto& ports = group.m_oports;
      ports.erase(std::remove_if(ports.begin(), ports.end(),
                                 [](const HINF_ELEMENT_OPORT_INFO& p) {
                                   return p.element == DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE && p.port_type == 7795 && p.index == 0;
                                 }),
                  ports.end());
    }
  }
  if (config.has_fault(TV_FAULT::CGB_ROTATION_LACKS_X6_BUNDLES)) {
    const auto x6_bundle = [](const HINF_ROTATED_IPORT& p) { return p.port_type == 6813 || p.port_type == 6814; };
    auto& clkcdr = data->tx_cgb_clkcdr_rotated_iports();
    clkcdr.erase(std::remove_if(clkcdr.begin(), clkcdr.end(), x6_bundle), clkcdr.end());
    for (HINF_IPORT_ROTATION_INFO& group : data->iport_rotation_infos()) {
      if (group.element == DEV_ELEMENT_HSSI_PMA_TX_CGB) group.iports.erase(std::remove_if(group.iports.begin(), group.iports.end(), x6_bundle), group.iports.end());
    }
  }
  if (config.has_fault(TV_FAULT::CLUSTER_JOINS_RX_CHANNELS)) {
    for (HINF_CLUSTER_INFO& info : data->cluster_infos()) {
      if (info.type != HINF_CLUSTER_TYPE_RX_CHANNEL) continue;
      info.connections.push_back({DEV_ELEMENT_HSSI_8G_RX_PCS, static_cast<DB_OUTPUT_PORT_TYPE>(7569), HINF_CLUSTER_TYPE_NONE,
                                  DEV_ELEMENT_HSSI_8G_RX_PCS, static_cast<DB_INPUT_PORT_TYPE>(6553), HINF_CLUSTER_TYPE_NONE});
    }
  }
}
