#include "host/devices/rw_generator.h"
#include "host/devices/rw_timing.h"
#include "host/devices/rw_post_placement.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "host/device/dygr_route_info.h"
#include "host/device/dev_pkg_info.h"
#include "host/device/dev_power.h"
#include "host/devices/gen_support.h"
#include "host/devices/rw_numbers.h"
#include "host/msg/msg.h"

#define RW_SOURCE "host/devices/rw_generator"

// Package pin datum 45: the pin can carry an RJ channel.
constexpr int k_rj_capable_pin = 45;

using namespace rw;

namespace {

// Columns of the placement grid: the first column of tiles at x 0 with its core interface (core
// clock buffers and muxes, general-purpose pins) at x 1; the second column of tiles at x 12 with
// its core interface at x 11, so that the floorplanner's side rules (x 0 left, above 10 right)
// tell the two columns apart. Each channel keeps a row of its own on the device.
constexpr int X_HSSI = 0;
constexpr int X_CORE = 1;
constexpr int X_CORE2 = 11;
constexpr int X_HSSI2 = 12;

// Sub-locations of a channel's blocks (in the channel's row).
enum CHANNEL_SUB : int {
  SUB_RXP = 0, SUB_RXN, SUB_RX_IBUF, SUB_RX_BUF, SUB_CDR, SUB_DESER, SUB_RX_PMA_IF, SUB_RX_PCS, SUB_RX_PLD_IF,
  SUB_TX_PLD_IF, SUB_TX_PCS, SUB_TX_PMA_IF, SUB_SER, SUB_CGB, SUB_TX_BUF, SUB_TX_OBUF, SUB_TXP, SUB_TXN, SUB_FXMM, SUB_CHANNEL,
  SUB_RX_PINS, SUB_TX_PINS,
};
// Sub-locations of a strip's blocks (in the row of its first channel).
// The tile's hard-IP and test sites (sub-locations a channel row leaves free).
constexpr int SUB_HIP = 24;   // + index
constexpr int SUB_TEST = 26;  // + index
constexpr int SUB_STRIP = 30;
constexpr int SUB_LC_PLL = 31;
constexpr int SUB_MCGB = 32;
constexpr int SUB_STRIP_FXMM = 33;
constexpr int SUB_MCGB1 = 34;
constexpr int SUB_POWER_TILE = 35;  // the tile's named power tile, parent of its strip block
constexpr int SUB_CMU_FPLL = 36;
constexpr int SUB_AUX = 40;      // + index
constexpr int SUB_UC = 60;       // + index
constexpr int SUB_REFCLK = 80;   // + 6 * index: composite, P pad, N pad, input buffer, divider, pin group
constexpr int SUB_WIRE = 200;
constexpr int SUB_LINE = 300;
// Column 0.
constexpr int SUB_CORE_SOURCE = 0;
constexpr int SUB_CORE_SINK = 1;
constexpr int SUB_CORE_CLOCK_BUFFER = 2;
constexpr int SUB_CLOCK_MUX = 3;  // + index
constexpr int SUB_GPIO = 10;  // + 4 * index: pin group, pad, input buffer, output buffer
constexpr int GPIO_PER_ROW = 3;
constexpr int SUB_LOOSE_HIP = 30;  // the hard IP outside every tile, in row 0

enum LINE : int {
  REF_LINE = 0, LC_LINE, XN_LINE, X6_LINE, CORE_CLOCK_LINE, CPULSE_UP_LINE, CPULSE_DN_LINE, CPULSE_XN_BELOW_LINE, XN_UP_LINE,
  CPULSE_XN_ABOVE_LINE, REF_OUT_LINE, XN_BELOW_LINE, XN_ABOVE_LINE, PLD_CLOCK_LINE, LINE_COUNT
};
const char* const k_line_names[] = {"REF_LINE",   "LC_LINE",        "XN_LINE",        "X6_LINE",        "CORE_CLOCK_LINE",
                                    "CPULSE_UP_LINE", "CPULSE_DN_LINE", "CPULSE_XN_BELOW_LINE", "XN_UP_LINE", "CPULSE_XN_ABOVE_LINE",
                                    "REF_OUT_LINE", "XN_BELOW_LINE", "XN_ABOVE_LINE", "PLD_CLOCK_LINE"};
static_assert(std::size(k_line_names) == LINE_COUNT);

enum RANK : int { RANK_PORT = 0, RANK_WIRE = 1, RANK_LINE = 2 };

struct PORT_ROW {
  DYGR_PORT_KIND kind;
  int type;
  int width;
  bool routed;
};

constexpr DYGR_PORT_KIND IN = DYGR_PORT_INPUT;
constexpr DYGR_PORT_KIND OUT = DYGR_PORT_OUTPUT;

// The ports of each leaf element's physical implementation, in port-list order.
const std::map<int, std::vector<PORT_ROW>>& port_tables() {
  static const std::map<int, std::vector<PORT_ROW>> tables = {
      {DEV_ELEMENT_IO_PAD, {{IN, IPORT_PAD_IN, 1, true}, {OUT, OPORT_PAD_OUT, 1, true}}},
      {DEV_ELEMENT_IO_INPUT_BUFFER, {{IN, IPORT_IBUF_IN, 1, true}, {OUT, OPORT_BUF_OUT, 1, true}}},
      {DEV_ELEMENT_IO_OUTPUT_BUFFER, {{IN, IPORT_OBUF_IN, 1, true}, {OUT, OPORT_BUF_OUT, 1, true}}},
      {DEV_ELEMENT_HSSI_PMA_RX_BUF, {{IN, IPORT_RX_PIN, 1, true}, {IN, IPORT_RECONFIG, 1, true}, {OUT, OPORT_DATA_OUT, 1, true},
                                     {OUT, OPORT_RDLPBKP, 1, true}}},
      {E_CDR_PLL, {{IN, IPORT_CDR_RX_DATA, 1, true}, {IN, IPORT_CDR_REFCLK, 1, true}, {IN, IPORT_CDR_FBCLK, 1, true},
                   {IN, IPORT_CDR_RDLPBKP, 1, true}, {IN, IPORT_RECONFIG, 1, true}, {OUT, 4270, 1, true}, {OUT, DB_OPORT_CLKCDR, 1, true}}},
      {DEV_ELEMENT_HSSI_PMA_RX_DESER, {{IN, 3079, 1, true}, {OUT, 4198, 1, true}, {OUT, 7765, 1, true}}},
      {DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, {{IN, 6834, 1, true}, {OUT, 7792, 1, true}, {OUT, 7795, 1, true}}},
      {DEV_ELEMENT_HSSI_8G_RX_PCS, {{IN, 6353, 1, true}, {IN, 6553, 1, true}, {IN, 6554, 1, true}, {OUT, 4778, 1, true},
                                     {OUT, 7569, 1, true}, {OUT, 7568, 1, true}}},
      {DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, {{IN, 6843, 1, true}, {IN, 6867, 1, true}, {IN, 9653, 2, true}, {OUT, 7829, 1, true},
                                                {OUT, 7801, 1, true}, {IN, IPORT_RX_FIFO_CLOCK, 1, true}}},
      {DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, {{IN, 6888, 2, true}, {IN, 9680, 1, true}, {OUT, 7792, 1, true}, {OUT, 7851, 1, true},
                                                {IN, IPORT_TX_FIFO_CLOCK, 1, true}}},
      {DEV_ELEMENT_HSSI_8G_TX_PCS, {{IN, 6353, 1, true}, {IN, 6553, 1, true}, {IN, 6554, 1, true}, {OUT, 4778, 1, true},
                                     {OUT, 7569, 1, true}, {OUT, 7568, 1, true}}},
      {DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, {{IN, 6843, 1, true}, {OUT, 7835, 1, true}, {OUT, 7837, 1, true}}},
      {DEV_ELEMENT_HSSI_PMA_TX_SER, {{IN, 6353, 1, true}, {IN, 3077, 1, true}, {OUT, 4778, 1, true}, {OUT, DB_OPORT_TX_SER_FBCLK, 1, true}}},
      {DEV_ELEMENT_HSSI_PMA_TX_CGB, {{IN, 6801, 1, true}, {IN, 6799, 1, true}, {IN, 9605, 1, true}, {IN, 6813, 1, true},
                                     {OUT, OPORT_CGB_CLOCK, 1, true}, {OUT, 10551, 1, true}, {IN, IPORT_CGB_CPULSE, 1, true}}},
      {DEV_ELEMENT_HSSI_PMA_TX_BUF, {{IN, IPORT_DATA_IN, 1, true}, {IN, IPORT_RECONFIG, 1, true}, {OUT, OPORT_TX_PIN, 1, true}}},
      {E_LC_PLL, {{IN, IPORT_LC_REFCLK, 1, true}, {IN, DB_IPORT_LC_PLL_FBCLK, 1, true}, {IN, IPORT_RECONFIG, 1, true},
                  {OUT, DB_OPORT_LC_PLL_CLK, 1, true}}},
      {E_MASTER_CGB, {{IN, IPORT_MCGB_CLK, 1, true}, {IN, IPORT_RECONFIG, 1, true}, {OUT, DB_OPORT_TX_CGB_TO_SLAVE, 1, true},
                      {OUT, OPORT_MCGB_CPULSE, 1, true}, {OUT, OPORT_MCGB_FBCLK, 1, true}}},
      {DEV_ELEMENT_CMU_FPLL, {{IN, IPORT_LC_REFCLK, 1, true}, {IN, DB_IPORT_FPLL_FXMMCLK, 1, true}, {OUT, DB_OPORT_FPLL_CLK, 4, true}}},
      {DEV_ELEMENT_HSSI_REFCLK_DIVIDER, {{IN, IPORT_DIVIDER_REFCLK, 1, true}, {IN, DB_IPORT_REFCLK_AUX_IN, 1, true},
                                         {OUT, DB_OPORT_REFCLKOUT, 1, true}}},
      {DEV_ELEMENT_HSSI_PMA_AUX, {{OUT, DB_OPORT_PMA_AUX_OUT, 1, true}}},
      {DEV_ELEMENT_HSSI_PMA_UC, {{OUT, OPORT_PMA_UC, 1, false}}},
      {DEV_ELEMENT_HSSI_FXMM_INTERFACE, {{IN, DB_IPORT_FXMMADDRESS, 1, true}, {IN, DB_IPORT_FXMMWRITEDATA, 1, true},
                                         {OUT, OPORT_FXMM, 1, true}}},
      {DEV_ELEMENT_CORE_CLOCK_BUFFER, {{IN, DB_IPORT_CLKBUF_IN, 1, true}, {OUT, DB_OPORT_CLKBUF_OUT, 1, true}}},
      {DEV_ELEMENT_CLKMUX_GROUP, {{IN, DB_IPORT_CLKBUF_IN, 1, true}, {OUT, DB_OPORT_CLKBUF_OUT, 1, true}}},
      {DEV_ELEMENT_HSSI_PCIE_HIP_RW, {}},
      {DEV_ELEMENT_TEST_ATOM, {}},
  };
  return tables;
}

// What a pad block is for: which of its routed ports has a routing element.
// The power supplies that each element's blocks draw: the transmit (19), receive (21) and high
// (22) supplies of the buffers, and the strip supply (23) of every block of a strip's own.
const std::map<int, std::vector<int>> k_element_supplies = {
    {DEV_ELEMENT_HSSI_PMA_TX_BUF, {19, 22, 23}}, {DEV_ELEMENT_HSSI_PMA_RX_BUF, {21, 22, 23}}, {E_CDR_PLL, {23}},
    {E_LC_PLL, {23}}, {E_MASTER_CGB, {23}}, {DEV_ELEMENT_HSSI_PMA_AUX, {23}}, {DEV_ELEMENT_HSSI_PMA_UC, {23}},
};

enum class PAD_ROLE { NONE, RX, RX_N, TX, TX_N, REFCLK, REFCLK_N, GPIO };

struct CHANNEL {
  int block = -1, rx_pins = -1, tx_pins = -1, rxp = -1, rxn = -1, rx_ibuf = -1, rx_buf = -1, cdr = -1, deser = -1, rx_pma_if = -1, rx_pcs = -1, rx_pld_if = -1;
  int tx_pld_if = -1, tx_pcs = -1, tx_pma_if = -1, ser = -1, cgb = -1, tx_buf = -1, tx_obuf = -1, txp = -1, txn = -1, fxmm = -1;
};

struct REFCLK {
  int block = -1, pins = -1, pad_p = -1, pad_n = -1, ibuf = -1, divider = -1;
};

struct STRIP {
  int block = -1, power_tile = -1, lc_pll = -1, fpll = -1, fxmm = -1, core_clock = -1;
  int clock_mux[2] = {-1, -1};  // the tile's core clock muxes: low-power, large periphery clock
  int mcgb[2] = {-1, -1};  // the strip's two master CGBs
  std::vector<int> aux, uc;
  std::vector<REFCLK> refclks;
  int lines[LINE_COUNT] = {};
};

class GENERATOR {
 public:
  GENERATOR(const RW_CONFIG& config, DEV_DIE_INFO* die, DEV_PAD_INFO* pads, DEV_PKG_INFO* package)
      : m_cfg(config),
        m_die(die),
        m_pads(pads),
        m_package(package),
        m_place(die->get_dygr_die_info()->get_place_info()),
        m_route(die->get_dygr_die_info()->route_info_data()),
        m_cps(config.channels_per_strip),
        m_s(config.strips),
        m_c(config.channels()) {}

  void run() {
    add_descriptors();
    add_block_types();
    m_place->set_grid(two_columns() ? X_HSSI2 + 1 : X_CORE + 1, m_c + 1);
    add_blocks();
    m_place->finish();
    add_interface_names();
    m_wire_index.assign(static_cast<std::size_t>(m_c) + 1, 0);
    add_port_res();
    add_routing();
    m_route->finish();
    add_pads();
    add_power_nets();
    // The device is built: the handles and the names' spare room are no longer needed.
    m_route->release_handles();
    m_die->shrink_block_names();
  }

 private:
  int strip_of_row(int row) const { return std::min(row / m_cps, m_s - 1); }
  // The generator's strips are the family's tiles (six-packs); the tiles form at most two columns,
  // the lower half of the tiles the first, along which the bonding chains and xN lines run.
  int column_of_strip(int s) const { return m_s >= 2 && s >= (m_s + 1) / 2 ? 1 : 0; }
  int core_window() const { return m_s; }
  bool two_columns() const { return m_s >= 2; }
  // The x of a tile's transceiver blocks and of its core interface, by its column.
  int hssi_x(int s) const { return column_of_strip(s) == 0 ? X_HSSI : X_HSSI2; }
  int core_x(int s) const { return column_of_strip(s) == 0 ? X_CORE : X_CORE2; }
  // The power region of tile s: one of its own for the first DEV_POWER_REGION_TILE_COUNT tiles,
  // which later tiles take again in turn.
  static int tile_region(int s) { return DEV_POWER_REGION_FIRST_TILE + s % DEV_POWER_REGION_TILE_COUNT; }
  static std::string tile_region_name(int s) { return astr_get_debug_string(static_cast<DEV_POWER_REGION_ENUM>(tile_region(s))); }

  // The package's power nets: per tile one net of the transmit supply (19) and one of the receive
  // supply (21); per pair of tiles one net of the high supply (22), rooted in the lower tile; per
  // column one net of the strip supply (23) over its tiles, rooted in the side region (17 left, 18
  // right). Each net has one supply pin in its root region. Tiles that take a region again add no
  // nets.
  void add_power_nets() {
    auto supply = [](int n) { return std::string(astr_get_debug_string(static_cast<DEV_POWER_SUPPLY_ENUM>(n))); };
    auto net = [&](const std::string& name, int root_region, std::vector<std::vector<std::string>> rows) {
      const int pin = m_package->add_pin("PWR_" + name, {});
      m_package->set_pin_int_data(pin, DEV_PIN_INT_POWER_REGION, root_region);
      m_package->add_pkg_net("NET_" + name, name, {"PWR_" + name}, std::move(rows));
    };
    const int tiles = std::min(m_s, DEV_POWER_REGION_TILE_COUNT);
    for (int t = 0; t < tiles; ++t) {
      net("VCCT_T" + std::to_string(t), tile_region(t), {{tile_region_name(t), supply(19)}});
      net("VCCR_T" + std::to_string(t), tile_region(t), {{tile_region_name(t), supply(21)}});
      if (t % 2 == 0) {
        std::vector<std::vector<std::string>> rows = {{tile_region_name(t), supply(22)}};
        if (t + 1 < tiles) rows.push_back({tile_region_name(t + 1), supply(22)});
        net("VCCH_T" + std::to_string(t), tile_region(t), std::move(rows));
      }
    }
    for (int column = 0; column < 2; ++column) {
      std::vector<std::vector<std::string>> rows;
      for (int t = 0; t < tiles; ++t) {
        if (column_of_strip(t) == column) rows.push_back({tile_region_name(t), supply(23)});
      }
      if (!rows.empty()) net(column == 0 ? "VCCA_L" : "VCCA_R", column == 0 ? 17 : 18, std::move(rows));
    }
  }

  bool element_present(int element) const {
    if (element == DEV_ELEMENT_HSSI_PMA_AUX) return m_cfg.aux_per_strip > 0;
    if (element == DEV_ELEMENT_HSSI_PMA_UC) return m_cfg.uc_per_strip > 0;
    return true;
  }

  void add_descriptors() {
    for (int e : {static_cast<int>(E_POWER_TILE), static_cast<int>(DEV_ELEMENT_HSSI_STRIP), static_cast<int>(E_CHANNEL),
                  static_cast<int>(E_REFCLK_INPUT), static_cast<int>(DEV_ELEMENT_IO_PIN_GROUP)}) {
      m_die->add_element_desc(static_cast<DEV_ELEMENT_ENUM>(e))->set_bool_data(DEV_ELEMENT_BOOL_HAS_CHILD_BLOCKS, true);
    }
    for (const auto& [element, ports] : port_tables()) {
      if (!element_present(element)) continue;
      DEV_ELEMENT_DESC* desc = m_die->add_element_desc(static_cast<DEV_ELEMENT_ENUM>(element));
      const auto supplies = k_element_supplies.find(element);
      if (supplies == k_element_supplies.end()) continue;
      std::vector<std::vector<int>> rows;
      for (int supply : supplies->second) rows.push_back({supply, 0});
      desc->set_2d_int_data(DEV_ELEMENT_2D_INT_POWER_SUPPLIES, std::move(rows));
    }
    for (DEV_ELEMENT_ENUM re : {E_IPIN, E_OPIN, E_WIRE, E_LINE, E_CORE_IPIN}) m_die->add_element_desc(re);
    DEV_ELEMENT_DESC* source = m_die->add_element_desc(E_CSRC);
    source->set_bool_data(DEV_ELEMENT_BOOL_DIRECT, true);
    source->set_int_data(DEV_ELEMENT_INT_KIND, KIND_CORE_SOURCE);
    DEV_ELEMENT_DESC* sink = m_die->add_element_desc(E_CSINK);
    sink->set_bool_data(DEV_ELEMENT_BOOL_DIRECT, true);
    sink->set_int_data(DEV_ELEMENT_INT_KIND, KIND_CORE_SINK);
  }

  void add_block_types() {
    // The routing-element types inside the composite blocks (which section they belong to).
    m_place->add_block_type(E_POWER_TILE)->add_physical_implementation();
    for (const auto& [composite, re_type] : {std::pair{DEV_ELEMENT_HSSI_STRIP, E_LINE}, std::pair{E_CHANNEL, E_WIRE},
                                             std::pair{E_REFCLK_INPUT, E_WIRE}}) {
      DYGR_BLK_TYPE_INFO* type = m_place->add_block_type(composite);
      type->set_blc_re_type(re_type);
      type->add_physical_implementation();
    }
    for (const auto& [element, ports] : port_tables()) {
      if (!element_present(element)) continue;
      DYGR_BLK_PHYSICAL_IMPLEMENTATION* impl = m_place->add_block_type(static_cast<DEV_ELEMENT_ENUM>(element))->add_physical_implementation();
      const bool core = element == DEV_ELEMENT_CORE_CLOCK_BUFFER || element == DEV_ELEMENT_CLKMUX_GROUP;
      int base = 0;
      for (const PORT_ROW& p : ports) {
        const DEV_ELEMENT_ENUM re = core ? E_CORE_IPIN : p.kind == IN ? E_IPIN : E_OPIN;
        DYGR_BLK_PORT_INFO& port = impl->port_info_list().emplace_back(p.kind, p.type, re, p.width, base, p.routed ? DYGR_ROUTE_TYPE_ROUTED : 0);
        if (m_cfg.offset_bus_bits && p.width > 1) {
          for (int bit = 0; bit < p.width; ++bit) port.set_bit(bit, port.get_route_type(bit), -bit, bit);
        }
        base += p.width;
      }
      if (m_cfg.unmatched_ports && element == DEV_ELEMENT_HSSI_PMA_TX_BUF) {
        impl->port_info_list().emplace_back(IN, IPORT_UNMATCHED, E_IPIN, 1, base, DYGR_ROUTE_TYPE_ROUTED).set_matches_wysiwyg_port(false);
      }
    }
    m_place->add_block_type(DEV_ELEMENT_IO_PIN_GROUP)->add_physical_implementation();
  }

  int block(DEV_ELEMENT_ENUM element, int x, int y, int sub, int parent, const std::string& name, PAD_ROLE role = PAD_ROLE::NONE) {
    const int gid = m_place->add_block(element, x, y, sub, parent);
    m_die->set_block_name(gid, name);
    m_pad_roles.push_back(role);
    return gid;
  }

  void add_blocks() {
    m_channels.resize(static_cast<std::size_t>(m_c));
    m_strips.resize(static_cast<std::size_t>(m_s));
    for (int s = 0; s < m_s; ++s) {
      const int y0 = m_cps * s;
      const std::string sp = "S" + std::to_string(s) + "_";
      STRIP& st = m_strips[s];
      // The tile's named power tile, whose configuration instance names its power region, above
      // the strip block; both carry the strip id of the tile's column.
      st.power_tile = block(E_POWER_TILE, hssi_x(s), y0, SUB_POWER_TILE, -1, sp + "POWER_TILE");
      m_die->set_string_data(st.power_tile, DEV_DIE_STRING_CONFIG_INSTANCE_NAME, tile_region_name(s));
      st.block = block(DEV_ELEMENT_HSSI_STRIP, hssi_x(s), y0, SUB_STRIP, st.power_tile, sp + "HSSI_STRIP");
      const int strip_id = s == m_s - 1 && m_cfg.has_fault(RW_FAULT::THIRD_POWER_STRIP) ? 2 : column_of_strip(s);
      m_die->set_location_item(st.power_tile, DEV_LOCATION_STRIP_ID, strip_id);
      m_die->set_location_item(st.block, DEV_LOCATION_STRIP_ID, strip_id);
      for (int j = 0; j < m_cps; ++j) add_channel_blocks(y0 + j, sp + "CH" + std::to_string(j) + "_", st.block);
      st.lc_pll = block(E_LC_PLL, hssi_x(s), y0, SUB_LC_PLL, st.block, sp + "LC_PLL");
      st.fpll = block(DEV_ELEMENT_CMU_FPLL, hssi_x(s), y0, SUB_CMU_FPLL, st.block, sp + "CMU_FPLL");
      // The lower master CGB beside the tile's channel 1, the upper one beside channel 4.
      st.mcgb[0] = block(E_MASTER_CGB, hssi_x(s), y0 + std::min(1, m_cps - 1), SUB_MCGB, st.block, sp + "MASTER_CGB0");
      st.mcgb[1] = block(E_MASTER_CGB, hssi_x(s), y0 + std::min(4, m_cps - 1), SUB_MCGB1, st.block, sp + "MASTER_CGB1");
      st.fxmm = block(DEV_ELEMENT_HSSI_FXMM_INTERFACE, hssi_x(s), y0, SUB_STRIP_FXMM, st.block, sp + "PLL_FXMM_INTERFACE");
      for (int i = 0; i < m_cfg.aux_per_strip; ++i) {
        st.aux.push_back(block(DEV_ELEMENT_HSSI_PMA_AUX, hssi_x(s), y0, SUB_AUX + i, st.block, sp + "HSSI_PMA_AUX" + std::to_string(i)));
      }
      for (int i = 0; i < m_cfg.uc_per_strip; ++i) {
        st.uc.push_back(block(DEV_ELEMENT_HSSI_PMA_UC, hssi_x(s), y0, SUB_UC + i, st.block, sp + "HSSI_PMA_UC" + std::to_string(i)));
      }
      // Two hard-IP sites, of which only tile 0's second can boot the device over its link
      // (listen before talk), and three test sites: two with their IP types (in capitals), one
      // without.
      for (int i = 0; i < 2; ++i) {
        const int hip = block(DEV_ELEMENT_HSSI_PCIE_HIP_RW, hssi_x(s), y0, SUB_HIP + i, st.block, sp + "PCIE_HIP" + std::to_string(i));
        m_die->set_bool_data(hip, DEV_DIE_BOOL_HIP_CAN_CONFIGURE_DEVICE, s == 0 && i == 1);
      }
      for (int i = 0; i < 3; ++i) {
        const int test = block(DEV_ELEMENT_TEST_ATOM, hssi_x(s), y0, SUB_TEST + i, st.block, sp + "TE_TEST" + std::to_string(i));
        if (i < 2) m_die->set_string_data(test, DEV_DIE_STRING_TEST_ATOM_ELEMENT, i == 0 ? "HSSI_PCS_TEST" : "HSSI_PMA_TEST");
      }
      for (int k = 0; k < m_cfg.refclks_per_strip; ++k) {
        const std::string rp = sp + "REFCLK" + std::to_string(k) + "_";
        const int sub = SUB_REFCLK + 6 * k;
        REFCLK r;
        r.block = block(E_REFCLK_INPUT, hssi_x(s), y0, sub, st.block, rp + "INPUT");
        r.pins = block(DEV_ELEMENT_IO_PIN_GROUP, hssi_x(s), y0, sub + 5, r.block, rp + "IO_PINS");
        r.pad_p = block(DEV_ELEMENT_IO_PAD, hssi_x(s), y0, sub + 1, r.pins, rp + "P", PAD_ROLE::REFCLK);
        r.pad_n = block(DEV_ELEMENT_IO_PAD, hssi_x(s), y0, sub + 2, r.pins, rp + "N", PAD_ROLE::REFCLK_N);
        r.ibuf = block(DEV_ELEMENT_IO_INPUT_BUFFER, hssi_x(s), y0, sub + 3, r.pins, rp + "IO_INPUT_BUFFER");
        r.divider = block(DEV_ELEMENT_HSSI_REFCLK_DIVIDER, hssi_x(s), y0, sub + 4, r.block, rp + "HSSI_REFCLK_DIVIDER");
        st.refclks.push_back(r);
      }
    }
    // A disabled hard IP: no location is made of it, though its die data says it could boot the
    // device.
    const int loose_hip = block(DEV_ELEMENT_HSSI_PCIE_HIP_RW, X_CORE, 0, SUB_LOOSE_HIP, -1, "LOOSE_PCIE_HIP");
    m_die->set_bool_data(loose_hip, DEV_DIE_BOOL_HIP_CAN_CONFIGURE_DEVICE, true);
    m_die->set_enabled(loose_hip, false);
    // Column 0: the core clock input of each strip and, beside each channel row, general-purpose
    // pins (a pad with an input and an output buffer each, without routing), where the I/O
    // module places the pads of a design that has no transceiver model.
    for (int s = 0; s < m_s; ++s) {
      m_strips[s].core_clock = block(DEV_ELEMENT_CORE_CLOCK_BUFFER, core_x(s), m_cps * s, SUB_CORE_CLOCK_BUFFER, -1,
                                     "S" + std::to_string(s) + "_CORE_CLOCK_BUFFER");
      // The core clock muxes that drive the tile's PLD clock line: a low-power one first, then
      // one of the large periphery clock network.
      for (int k = 0; k < 2; ++k) {
        m_strips[s].clock_mux[k] = block(DEV_ELEMENT_CLKMUX_GROUP, core_x(s), m_cps * s, SUB_CLOCK_MUX + k, -1,
                                         "S" + std::to_string(s) + (k == 0 ? "_LPCLK_MUX" : "_CLKMUX"));
      }
      m_die->set_bool_data(m_strips[s].clock_mux[1], DEV_DIE_BOOL_LARGE_PERIPHERY_CLOCK, true);
      for (int row = 0; row < m_cps; ++row) {
        for (int k = 0; k < GPIO_PER_ROW; ++k) {
          const std::string name = "S" + std::to_string(s) + "_GPIO" + std::to_string(GPIO_PER_ROW * row + k);
          const int y = m_cps * s + row;
          const int sub = SUB_GPIO + 4 * k;
          const int pins = block(DEV_ELEMENT_IO_PIN_GROUP, core_x(s), y, sub, -1, name + "_IO_PINS", PAD_ROLE::GPIO);
          block(DEV_ELEMENT_IO_PAD, core_x(s), y, sub + 1, pins, name, PAD_ROLE::GPIO);
          block(DEV_ELEMENT_IO_INPUT_BUFFER, core_x(s), y, sub + 2, pins, name + "_IO_INPUT_BUFFER", PAD_ROLE::GPIO);
          block(DEV_ELEMENT_IO_OUTPUT_BUFFER, core_x(s), y, sub + 3, pins, name + "_IO_OUTPUT_BUFFER", PAD_ROLE::GPIO);
        }
      }
    }
  }

  void add_channel_blocks(int c, const std::string& cp, int strip) {
    CHANNEL& ch = m_channels[c];
    ch.block = block(E_CHANNEL, hssi_x(strip_of_row(c)), c, SUB_CHANNEL, strip, cp + "CHANNEL");
    auto leaf = [&](int element, int sub, const std::string& name, PAD_ROLE role = PAD_ROLE::NONE) {
      return block(static_cast<DEV_ELEMENT_ENUM>(element), hssi_x(strip_of_row(c)), c, sub, ch.block, cp + name, role);
    };
    // Each direction's pins sit in a pin group with their I/O buffer, which the I/O module makes
    // its cluster of.
    auto pin = [&](int element, int sub, int group, const std::string& name, PAD_ROLE role = PAD_ROLE::NONE) {
      return block(static_cast<DEV_ELEMENT_ENUM>(element), hssi_x(strip_of_row(c)), c, sub, group, cp + name, role);
    };
    ch.rx_pins = leaf(DEV_ELEMENT_IO_PIN_GROUP, SUB_RX_PINS, "RX_IO_PINS");
    ch.tx_pins = leaf(DEV_ELEMENT_IO_PIN_GROUP, SUB_TX_PINS, "TX_IO_PINS");
    ch.rxp = pin(DEV_ELEMENT_IO_PAD, SUB_RXP, ch.rx_pins, "RXP", PAD_ROLE::RX);
    ch.rxn = pin(DEV_ELEMENT_IO_PAD, SUB_RXN, ch.rx_pins, "RXN", PAD_ROLE::RX_N);
    ch.rx_ibuf = pin(DEV_ELEMENT_IO_INPUT_BUFFER, SUB_RX_IBUF, ch.rx_pins, "IO_INPUT_BUFFER");
    ch.rx_buf = leaf(DEV_ELEMENT_HSSI_PMA_RX_BUF, SUB_RX_BUF, "HSSI_PMA_RX_BUF");
    ch.cdr = leaf(E_CDR_PLL, SUB_CDR, "CDR_PLL");
    ch.deser = leaf(DEV_ELEMENT_HSSI_PMA_RX_DESER, SUB_DESER, "HSSI_PMA_RX_DESER");
    ch.rx_pma_if = leaf(DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, SUB_RX_PMA_IF, "HSSI_RX_PCS_PMA_INTERFACE");
    ch.rx_pcs = leaf(DEV_ELEMENT_HSSI_8G_RX_PCS, SUB_RX_PCS, "HSSI_8G_RX_PCS");
    ch.rx_pld_if = leaf(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, SUB_RX_PLD_IF, "HSSI_RX_PLD_PCS_INTERFACE");
    ch.tx_pld_if = leaf(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, SUB_TX_PLD_IF, "HSSI_TX_PLD_PCS_INTERFACE");
    ch.tx_pcs = leaf(DEV_ELEMENT_HSSI_8G_TX_PCS, SUB_TX_PCS, "HSSI_8G_TX_PCS");
    ch.tx_pma_if = leaf(DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, SUB_TX_PMA_IF, "HSSI_TX_PCS_PMA_INTERFACE");
    ch.ser = leaf(DEV_ELEMENT_HSSI_PMA_TX_SER, SUB_SER, "HSSI_PMA_TX_SER");
    ch.cgb = leaf(DEV_ELEMENT_HSSI_PMA_TX_CGB, SUB_CGB, "HSSI_PMA_TX_CGB");
    ch.tx_buf = leaf(DEV_ELEMENT_HSSI_PMA_TX_BUF, SUB_TX_BUF, "HSSI_PMA_TX_BUF");
    ch.tx_obuf = pin(DEV_ELEMENT_IO_OUTPUT_BUFFER, SUB_TX_OBUF, ch.tx_pins, "IO_OUTPUT_BUFFER");
    ch.txp = pin(DEV_ELEMENT_IO_PAD, SUB_TXP, ch.tx_pins, "TXP", PAD_ROLE::TX);
    ch.txn = pin(DEV_ELEMENT_IO_PAD, SUB_TXN, ch.tx_pins, "TXN", PAD_ROLE::TX_N);
    ch.fxmm = leaf(DEV_ELEMENT_HSSI_FXMM_INTERFACE, SUB_FXMM, "HSSI_FXMM_INTERFACE");
  }

  void add_interface_names() {
    DYGR_BLK_INTERFACES_INFO* names = m_place->create_blk_interfaces_info();
    for (int y = 0; y <= m_c; ++y) {
      for (int column = 0; column < (two_columns() ? 2 : 1); ++column) {
        names->set_interface_name(column == 0 ? X_CORE : X_CORE2, y, y < m_c ? "CORE_IF" : "OTHER");
        names->set_interface_name(column == 0 ? X_HSSI : X_HSSI2, y, "HSSI");
      }
    }
  }

  // Whether a routed port of a block has its routing element: a pad serves only its direction, and
  // the N pads of differential pairs are not routed.
  bool has_re(uint32_t block_index, const DYGR_BLK_PORT_INFO& port) const {
    switch (m_pad_roles[block_index]) {
      case PAD_ROLE::NONE:
        return true;
      case PAD_ROLE::TX:
        return port.get_type() == IN;
      case PAD_ROLE::RX:
      case PAD_ROLE::REFCLK:
        return port.get_type() == OUT;
      case PAD_ROLE::RX_N:
      case PAD_ROLE::TX_N:
      case PAD_ROLE::REFCLK_N:
      case PAD_ROLE::GPIO:
        return false;
    }
    return false;
  }

  void add_port_res() {
    m_port_res.build(*m_place, m_route, [&](uint32_t b, const DYGR_BLK_PORT_INFO& p) { return has_re(b, p); },
                     [&](const DYGR_PLACE_BLOCK& blk) { return blk.x == X_CORE || blk.x == X_CORE2 ? core_window() : strip_of_row(blk.y); }, RANK_PORT);
  }

  int out(int gid, int type, int bit = 0) const { return m_port_res.get(*m_place, gid, OUT, type, bit); }
  int in(int gid, int type, int bit = 0) const { return m_port_res.get(*m_place, gid, IN, type, bit); }

  int new_wire(int row) { return m_route->add_re(strip_of_row(row), E_WIRE, hssi_x(strip_of_row(row)), row, SUB_WIRE, m_wire_index[row]++, RANK_WIRE); }

  void fanout(int from, int to) {
    if (from != -1 && to != -1) m_route->add_fanout(from, to);
  }

  // A one-to-one connection through one plain wire in the row given.
  void wire(int from, int to, int row) {
    if (from == -1 || to == -1) return;
    const int w = new_wire(row);
    m_route->add_fanout(from, w);
    m_route->add_fanout(w, to);
  }

  void add_routing() {
    for (int s = 0; s < m_s; ++s) {
      for (int i = 0; i < LINE_COUNT; ++i) m_strips[s].lines[i] = m_route->add_re(s, E_LINE, hssi_x(s), m_cps * s, SUB_LINE, i, RANK_LINE);
    }
    for (int i = 0; i < LINE_COUNT; ++i) m_route->set_blc_identifier(E_LINE, i, k_line_names[i]);
    for (int c = 0; c < m_c; ++c) add_channel_routing(c);
    for (int s = 0; s < m_s; ++s) add_strip_routing(s);
  }

  void add_channel_routing(int c) {
    const CHANNEL& ch = m_channels[c];
    const int s = strip_of_row(c);
    const STRIP& st = m_strips[s];
    const int core_source = m_route->add_re(core_window(), E_CSRC, core_x(s), c, SUB_CORE_SOURCE, 0, RANK_WIRE);
    const int core_sink = m_route->add_re(core_window(), E_CSINK, core_x(s), c, SUB_CORE_SINK, 0, RANK_WIRE);
    const int clocks = new_wire(c);  // the channel's clocks towards the core
    const int core_clock_in = in(st.core_clock, DB_IPORT_CLKBUF_IN);
    fanout(clocks, core_sink);
    fanout(clocks, core_clock_in);

    // RX: pad, input buffer, RX buffer, CDR PLL, deserializer, PCS-PMA interface, 8G RX PCS,
    // PLD-PCS interface.
    wire(out(ch.rxp, OPORT_PAD_OUT), in(ch.rx_ibuf, IPORT_IBUF_IN), c);
    wire(out(ch.rx_ibuf, OPORT_BUF_OUT), in(ch.rx_buf, IPORT_RX_PIN), c);
    wire(out(ch.rx_buf, OPORT_DATA_OUT), in(ch.cdr, IPORT_CDR_RX_DATA), c);
    if (!(c == 0 && m_cfg.has_fault(RW_FAULT::RX_BUF_WITHOUT_LOOPBACK))) {
      wire(out(ch.rx_buf, OPORT_RDLPBKP), in(ch.cdr, IPORT_CDR_RDLPBKP), c);
      fanout(out(ch.rx_buf, OPORT_RDLPBKP), st.lines[REF_LINE]);
    }
    wire(out(ch.cdr, 4270), in(ch.deser, 3079), c);
    wire(out(ch.cdr, DB_OPORT_CLKCDR), in(ch.cgb, 6801), c);
    // A CDR PLL used as a transmit PLL closes its loop from its clock output into its own
    // feedback input: the connection that makes it a CDR PLL cluster of its own.
    wire(out(ch.cdr, DB_OPORT_CLKCDR), in(ch.cdr, IPORT_CDR_FBCLK), c);
    // Only the CDR PLLs of a tile's channels 1 and 4 drive its x6 line (and so can clock other
    // channels); the others reach their own channel's CGB alone.
    if (c % m_cps == 1 || c % m_cps == 4) fanout(out(ch.cdr, DB_OPORT_CLKCDR), st.lines[X6_LINE]);
    wire(out(ch.deser, 4198), in(ch.rx_pma_if, 6834), c);
    fanout(out(ch.deser, 7765), clocks);
    wire(out(ch.rx_pma_if, 7792), in(ch.rx_pcs, 6353), c);
    fanout(out(ch.rx_pma_if, 7795), clocks);
    wire(out(ch.rx_pcs, 4778), in(ch.rx_pld_if, 6843), c);
    bonding(c, &CHANNEL::rx_pcs);
    fanout(out(ch.rx_pld_if, 7829), core_sink);
    // The RX PLD interface's status output reaches the core over a fixed path of its own: a
    // core-interface sink that nothing else drives.
    fanout(out(ch.rx_pld_if, 7801), m_route->add_re(core_window(), E_CSINK, core_x(s), c, SUB_CORE_SINK, 30, RANK_WIRE));

    // TX: PLD-PCS interface, 8G TX PCS, PCS-PMA interface, serializer, TX buffer, output buffer, pad.
    for (int to : {in(ch.tx_pld_if, 6888, 0), in(ch.tx_pld_if, 6888, 1), in(ch.tx_pld_if, 9680), in(ch.rx_pld_if, 9653, 0),
                   in(ch.rx_pld_if, 9653, 1), in(ch.rx_pld_if, 6867), in(ch.fxmm, DB_IPORT_FXMMADDRESS), in(ch.fxmm, DB_IPORT_FXMMWRITEDATA)}) {
      fanout(core_source, to);
    }
    // The tile's CMU fractional PLL takes its reconfiguration clock from the core too, through
    // its first channel's core-interface source.
    if (c % m_cps == 0) fanout(core_source, in(st.fpll, DB_IPORT_FPLL_FXMMCLK));
    wire(out(ch.tx_pld_if, 7792), in(ch.tx_pcs, 6353), c);
    fanout(out(ch.tx_pld_if, 7851), core_sink);
    wire(out(ch.tx_pcs, 4778), in(ch.tx_pma_if, 6843), c);
    bonding(c, &CHANNEL::tx_pcs);
    wire(out(ch.tx_pma_if, 7835), in(ch.ser, 6353), c);
    fanout(out(ch.tx_pma_if, 7837), clocks);
    wire(out(ch.cgb, OPORT_CGB_CLOCK), in(ch.ser, 3077), c);
    fanout(out(ch.cgb, 10551), clocks);
    wire(out(ch.ser, 4778), in(ch.tx_buf, IPORT_DATA_IN), c);
    if (m_cfg.unmatched_ports) wire(out(ch.ser, 4778), in(ch.tx_buf, IPORT_UNMATCHED), c);
    wire(out(ch.ser, DB_OPORT_TX_SER_FBCLK), in(ch.cdr, IPORT_CDR_FBCLK), c);
    fanout(out(ch.ser, DB_OPORT_TX_SER_FBCLK), in(st.lc_pll, DB_IPORT_LC_PLL_FBCLK));
    fanout(out(ch.ser, DB_OPORT_TX_SER_FBCLK), clocks);
    wire(out(ch.tx_buf, OPORT_TX_PIN), in(ch.tx_obuf, IPORT_OBUF_IN), c);
    wire(out(ch.tx_obuf, OPORT_BUF_OUT), in(ch.txp, IPORT_PAD_IN), c);

    // The channel's FXMM interface reaches the RX buffer, the CDR PLL and the TX buffer.
    const int fxmm = out(ch.fxmm, OPORT_FXMM);
    const int fxmm_bus = new_wire(c);
    fanout(fxmm, fxmm_bus);
    if (!(c == 0 && m_cfg.has_fault(RW_FAULT::FXMM_MISSES_RX_BUF))) fanout(fxmm_bus, in(ch.rx_buf, IPORT_RECONFIG));
    fanout(fxmm_bus, in(ch.cdr, IPORT_RECONFIG));
    fanout(fxmm_bus, in(ch.tx_buf, IPORT_RECONFIG));
  }

  // The 8G PCS bonding chain runs over the channels of a strip: 7569 up to the next channel's
  // 6553, 7568 down to the previous channel's 6554.
  void bonding(int c, int CHANNEL::*pcs) {
    const int self = m_channels[c].*pcs;
    const int column = column_of_strip(strip_of_row(c));
    if (c + 1 < m_c && column_of_strip(strip_of_row(c + 1)) == column) wire(out(self, 7569), in(m_channels[c + 1].*pcs, 6553), c);
    if (c > 0 && column_of_strip(strip_of_row(c - 1)) == column) wire(out(self, 7568), in(m_channels[c - 1].*pcs, 6554), c);
  }

  void add_strip_routing(int s) {
    const STRIP& st = m_strips[s];
    const int y0 = m_cps * s;
    for (int c = y0; c < y0 + m_cps; ++c) {
      const CHANNEL& ch = m_channels[c];
      fanout(st.lines[REF_LINE], in(ch.cdr, IPORT_CDR_REFCLK));
      fanout(st.lines[LC_LINE], in(ch.cgb, 9605));
      for (int line : {XN_LINE, XN_UP_LINE, XN_BELOW_LINE, XN_ABOVE_LINE}) fanout(st.lines[line], in(ch.cgb, 6813));
      fanout(st.lines[X6_LINE], in(ch.cgb, 6799));
      fanout(st.lines[CORE_CLOCK_LINE], in(ch.rx_pld_if, 6867));
      fanout(st.lines[CORE_CLOCK_LINE], in(ch.tx_pld_if, 9680));
      fanout(st.lines[PLD_CLOCK_LINE], in(ch.tx_pld_if, IPORT_TX_FIFO_CLOCK));
      fanout(st.lines[PLD_CLOCK_LINE], in(ch.rx_pld_if, IPORT_RX_FIFO_CLOCK));
    }
    for (int mux : st.clock_mux) fanout(out(mux, DB_OPORT_CLKBUF_OUT), st.lines[PLD_CLOCK_LINE]);
    fanout(st.lines[REF_LINE], in(st.lc_pll, IPORT_LC_REFCLK));
    fanout(out(st.lc_pll, DB_OPORT_LC_PLL_CLK), st.lines[LC_LINE]);
    for (int mcgb : st.mcgb) {
      fanout(st.lines[LC_LINE], in(mcgb, IPORT_MCGB_CLK));
      wire(out(mcgb, OPORT_MCGB_FBCLK), in(st.lc_pll, DB_IPORT_LC_PLL_FBCLK), y0);
    }
    fanout(out(st.mcgb[0], DB_OPORT_TX_CGB_TO_SLAVE), st.lines[XN_LINE]);
    fanout(out(st.mcgb[1], DB_OPORT_TX_CGB_TO_SLAVE), st.lines[XN_UP_LINE]);
    add_bonding_clock_routing(s);
    fanout(out(st.core_clock, DB_OPORT_CLKBUF_OUT), st.lines[CORE_CLOCK_LINE]);
    const int fxmm_bus = new_wire(y0);
    fanout(out(st.fxmm, OPORT_FXMM), fxmm_bus);
    fanout(fxmm_bus, in(st.lc_pll, IPORT_RECONFIG));
    // The CMU fractional PLL: on the reference-clock line, clocked by the FXMM interface, and each
    // of its four outputs k into input 6799 of the tile's channel k (the last channel for k past
    // it), so that only output k reaches that channel's CGB.
    fanout(st.lines[REF_LINE], in(st.fpll, IPORT_LC_REFCLK));
    fanout(fxmm_bus, in(st.fpll, DB_IPORT_FPLL_FXMMCLK));
    for (int k = 0; k < 4; ++k) {
      const int c = y0 + std::min(k, m_cps - 1);
      wire(out(st.fpll, DB_OPORT_FPLL_CLK, k), in(m_channels[c].cgb, 6799), c);
    }
    for (int mcgb : st.mcgb) fanout(fxmm_bus, in(mcgb, IPORT_RECONFIG));
    for (std::size_t k = 0; k < st.refclks.size(); ++k) {
      const REFCLK& r = st.refclks[k];
      wire(out(r.pad_p, OPORT_PAD_OUT), in(r.ibuf, IPORT_IBUF_IN), y0);
      wire(out(r.ibuf, OPORT_BUF_OUT), in(r.divider, IPORT_DIVIDER_REFCLK), y0);
      fanout(out(r.divider, DB_OPORT_REFCLKOUT), st.lines[REF_LINE]);
      fanout(out(r.divider, DB_OPORT_REFCLKOUT), st.lines[REF_OUT_LINE]);
      // The divider's core-clock path: its clock also reaches the core, through a core-interface
      // sink of its own and the strip's core clock buffer.
      const int core_sink = m_route->add_re(core_window(), E_CSINK, core_x(s), y0, SUB_CORE_SINK, 1 + static_cast<int>(k), RANK_WIRE);
      fanout(out(r.divider, DB_OPORT_REFCLKOUT), core_sink);
      fanout(out(r.divider, DB_OPORT_REFCLKOUT), in(st.core_clock, DB_IPORT_CLKBUF_IN));
      if (s == 0 && k == 0 && m_cfg.has_fault(RW_FAULT::DIVIDER_WITHOUT_AUX)) continue;
      for (int aux : st.aux) wire(out(aux, DB_OPORT_PMA_AUX_OUT), in(r.divider, DB_IPORT_REFCLK_AUX_IN), y0);
    }
  }

  // The bonding clocks of tile s. Each master CGB drives lines of its own: the lower one's clock
  // (7776) the XN_LINE and its clock pulse the CPULSE_DN_LINE, the upper one's the XN_UP_LINE and
  // the CPULSE_UP_LINE. Each TX CGB takes its clock-pulse input through a wire fed by the tile's
  // CPULSE_UP_LINE, CPULSE_DN_LINE (upper first) and the lines from the tiles below and above, so
  // the two master CGBs of a tile reach every TX CGB of it by exactly one path each within three
  // steps. A master CGB's lines drive the tiles beside it in its column through lines of those
  // tiles that only the neighbours drive (XN_BELOW_LINE and CPULSE_XN_BELOW_LINE from the tile
  // below, XN_ABOVE_LINE and CPULSE_XN_ABOVE_LINE from the tile above), four steps or more from a
  // TX CGB, and those lines run on along the column: a master CGB reaches every tile of its
  // column, both master CGBs of a tile clock groups of their own, and a tile takes one group from
  // below and one from above besides. The LC
  // PLL's line reaches the master CGBs of the tiles beside it too, so that a master CGB in the
  // middle of a group may run on the LC PLL of the tile that its lowest channel feeds back to.
  void add_bonding_clock_routing(int s) {
    const STRIP& st = m_strips[s];
    const int y0 = m_cps * s;
    const int upper = st.mcgb[1];
    const int lower = st.mcgb[0];
    const bool reversed = m_cfg.has_fault(RW_FAULT::MCGB_PAIR_REVERSED);
    fanout(out(reversed ? lower : upper, OPORT_MCGB_CPULSE), st.lines[CPULSE_UP_LINE]);
    fanout(out(reversed ? upper : lower, OPORT_MCGB_CPULSE), st.lines[CPULSE_DN_LINE]);
    if (m_cfg.has_fault(RW_FAULT::MCGB_TWO_PATHS)) fanout(out(upper, OPORT_MCGB_CPULSE), st.lines[CPULSE_DN_LINE]);
    for (int c = y0; c < y0 + m_cps; ++c) {
      const int w = new_wire(c);
      for (int line : {CPULSE_UP_LINE, CPULSE_DN_LINE, CPULSE_XN_BELOW_LINE, CPULSE_XN_ABOVE_LINE}) fanout(st.lines[line], w);
      fanout(w, in(m_channels[c].cgb, IPORT_CGB_CPULSE));
    }
    for (int t : {s - 1, s + 1}) {
      if (t < 0 || t >= m_s || column_of_strip(t) != column_of_strip(s)) continue;
      const STRIP& other = m_strips[t];
      const bool above = t > s;  // the other tile lies above this one
      for (int line : {CPULSE_UP_LINE, CPULSE_DN_LINE}) fanout(st.lines[line], other.lines[above ? CPULSE_XN_BELOW_LINE : CPULSE_XN_ABOVE_LINE]);
      for (int line : {XN_LINE, XN_UP_LINE}) fanout(st.lines[line], other.lines[above ? XN_BELOW_LINE : XN_ABOVE_LINE]);
      // The lines from a neighbour run on along the column, away from the master CGB that drives
      // them, so a master CGB reaches every tile of its column.
      const int on_xn = above ? XN_BELOW_LINE : XN_ABOVE_LINE;
      const int on_cpulse = above ? CPULSE_XN_BELOW_LINE : CPULSE_XN_ABOVE_LINE;
      fanout(st.lines[on_xn], other.lines[on_xn]);
      fanout(st.lines[on_cpulse], other.lines[on_cpulse]);
      for (int mcgb : other.mcgb) fanout(st.lines[LC_LINE], in(mcgb, IPORT_MCGB_CLK));
      // A bonded group over several tiles takes one reference clock: the dividers reach the
      // reference-clock lines of the tiles beside theirs too.
      fanout(st.lines[REF_OUT_LINE], other.lines[REF_LINE]);
    }
  }

  // The package pin names: a channel's "GXB_RX_CH<c>P_CLK" / "GXB_RX_CH<c>N" and "GXB_TX_CH<c>P" /
  // "GXB_TX_CH<c>N" by the channel's index on the device (an RX P pin, which can carry a reference
  // clock, ends in "_CLK"), reference-clock input k of tile s "REFCLK<s>_<k>" and "REFCLK<s>_<k>_N",
  // general-purpose pins their pad's name.
  std::string user_pin_name(PAD_ROLE role, const DYGR_PLACE_BLOCK& blk, int gid) const {
    const std::string c = std::to_string(blk.y);
    switch (role) {
      case PAD_ROLE::RX:
        return "GXB_RX_CH" + c + "P_CLK";
      case PAD_ROLE::RX_N:
        return "GXB_RX_CH" + c + "N";
      case PAD_ROLE::TX:
        return "GXB_TX_CH" + c + "P";
      case PAD_ROLE::TX_N:
        return "GXB_TX_CH" + c + "N";
      case PAD_ROLE::REFCLK:
      case PAD_ROLE::REFCLK_N: {
        const int k = (blk.sub_location - SUB_REFCLK) / 6;
        return "REFCLK" + std::to_string(strip_of_row(blk.y)) + "_" + std::to_string(k) + (role == PAD_ROLE::REFCLK ? "" : "_N");
      }
      case PAD_ROLE::GPIO:
      case PAD_ROLE::NONE:
        break;
    }
    return m_die->get_name(gid);
  }

  void add_pads() {
    for (uint32_t b = 0; b < m_place->block_count(); ++b) {
      const PAD_ROLE role = m_pad_roles[b];
      if (role == PAD_ROLE::NONE) continue;
      const int gid = DYGR_PLACE_INFO::gid_of(b);
      if (role == PAD_ROLE::GPIO && m_place->get_block(gid)->element != DEV_ELEMENT_IO_PAD) continue;
      DEV_PAD pad;
      pad.set_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID, gid);
      pad.set_string_data(DEV_PAD_STRING_IC_DESIGN_NAME, m_die->get_name(gid));
      pad.set_bool_data(DEV_PAD_BOOL_BONDED, true);
      // Each pad bonds to a package pin of its own.
      const int pad_index = m_pads->get_num_pads();
      const std::string pin_name = user_pin_name(role, *m_place->get_block(gid), gid);
      pad.set_string_data(DEV_PAD_STRING_USER_PIN_NAME, pin_name);
      const int pin = m_package->add_pin(pin_name, {pad_index});
      if (role == PAD_ROLE::GPIO) {
        m_pads->add_pad(pad);
        continue;
      }
      // The pins of the first triplet of every tile (channels 0 to 2) carry RJ channels.
      const bool channel_pin = role == PAD_ROLE::RX || role == PAD_ROLE::RX_N || role == PAD_ROLE::TX || role == PAD_ROLE::TX_N;
      if (channel_pin) m_package->set_pin_bool_data(pin, k_rj_capable_pin, m_place->get_block(gid)->y % m_cps < 3);
      if (role != PAD_ROLE::REFCLK && role != PAD_ROLE::REFCLK_N) pad.set_int_data(DEV_PAD_INT_CHANNEL_NUMBER, m_place->get_block(gid)->y);
      // Transceiver pins: RX pins may carry a reference clock, reference-clock pins are dedicated.
      if (role != PAD_ROLE::TX && role != PAD_ROLE::TX_N) pad.set_bool_data(DEV_PAD_BOOL_REFCLK_CAPABLE, true);
      if (role == PAD_ROLE::RX || role == PAD_ROLE::RX_N) pad.set_bool_data(DEV_PAD_BOOL_DEDICATED_REFCLK, false);
      if (role == PAD_ROLE::REFCLK || role == PAD_ROLE::REFCLK_N) pad.set_bool_data(DEV_PAD_BOOL_DEDICATED_REFCLK, true);
      m_pads->add_pad(pad);
    }
    // A supply pin per tile, bonded to no pad (its RJ flag leads nowhere).
    for (int s = 0; s < m_s; ++s) {
      const int pin = m_package->add_pin("P" + std::to_string(m_package->get_num_pins() + 1), {});
      m_package->set_pin_bool_data(pin, k_rj_capable_pin, true);
    }
  }

  const RW_CONFIG& m_cfg;
  DEV_DIE_INFO* m_die;
  DEV_PAD_INFO* m_pads;
  DEV_PKG_INFO* m_package;
  DYGR_PLACE_INFO* m_place;
  DYGR_ROUTE_INFO* m_route;
  int m_cps;
  int m_s;
  int m_c;
  std::vector<CHANNEL> m_channels;
  std::vector<STRIP> m_strips;
  std::vector<PAD_ROLE> m_pad_roles;  // by block index
  GEN_PORT_RE_TABLE m_port_res;
  std::vector<int> m_wire_index;      // next wire index per row
};

void check(bool condition, const std::string& text, int line) {
  if (!condition) MSG_INTERNAL_ERROR::report(text.c_str(), "DEV", RW_SOURCE, line);
}

// The family's tables describe the blocks of the current device: they are filled when the current
// device has a device database, and stay empty for a device record without blocks.
void fill_for_current_device(HINF_DEVICE_DATA* data) {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (device != nullptr && device->get_die_info() != nullptr) rw_fill_device_data(data);
}

[[maybe_unused]] const bool s_filler_registered = [] {
  hinf_register_device_data_filler(DEV_FAMILY_RW, fill_for_current_device);
  hinf_register_device_data_filler(DEV_FAMILY_RK, fill_for_current_device);  // the RK parts carry the RW device
  return true;
}();

}  // namespace

bool RW_CONFIG::has_fault(RW_FAULT fault) const { return std::find(faults.begin(), faults.end(), fault) != faults.end(); }

bool rw_parse_part_name(const std::string& name, RW_CONFIG* config) {
  int strips = 0;
  if (!gen_parse_strip_part_name(name, "RW-S", RW_MAX_STRIPS, &strips)) return false;
  *config = RW_CONFIG();
  config->strips = strips;
  return true;
}

std::string rw_check_config(const RW_CONFIG& config) {
  if (config.strips < 1) return "an RW device needs at least one strip";
  if (config.channels_per_strip < 1) return "a strip needs at least one channel";
  if (config.aux_per_strip < 0 || config.aux_per_strip > 20) return "a strip holds 0 to 20 PMA auxiliary blocks";
  if (config.uc_per_strip < 0 || config.uc_per_strip > 20) return "a strip holds 0 to 20 PMA microcontrollers";
  if (config.refclks_per_strip < 1 || config.refclks_per_strip > 20) return "a strip holds 1 to 20 reference-clock inputs";
  if (static_cast<long long>(config.strips) * config.channels_per_strip + 1 > 16383) return "too many channels for the placement grid";
  return "";
}

std::unique_ptr<DEV_DEVICE> rw_generate_device(const RW_CONFIG& config, const std::string& name, std::unique_ptr<DEV_BASIC_INFO> basic,
                                               std::unique_ptr<DEV_PART_INFO> part) {
  const std::string problem = rw_check_config(config);
  check(problem.empty(), problem, __LINE__);
  auto device = std::make_unique<DEV_DEVICE>(name, std::move(basic), std::move(part));
  auto die = std::make_unique<DEV_DIE_INFO>();
  auto pads = std::make_unique<DEV_PAD_INFO>();
  auto package = std::make_unique<DEV_PKG_INFO>();
  GENERATOR(config, die.get(), pads.get(), package.get()).run();
  // The supplies' valid voltages: two for the transmit, receive and high supplies, one for the
  // strip supply.
  if (DEV_BASIC_INFO* b = device->get_basic_info(); b != nullptr) {
    auto v = [](int n) { return static_cast<DEV_VOLTAGE_ENUM>(n); };
    b->set_legal_voltages(static_cast<DEV_POWER_SUPPLY_ENUM>(19), {v(10), v(14)});
    b->set_legal_voltages(static_cast<DEV_POWER_SUPPLY_ENUM>(21), {v(10), v(14)});
    b->set_legal_voltages(static_cast<DEV_POWER_SUPPLY_ENUM>(22), {v(22), v(26)});
    b->set_legal_voltages(static_cast<DEV_POWER_SUPPLY_ENUM>(23), {v(8)});
  }
  device->set_die_info(std::move(die));
  device->set_pad_info(std::move(pads));
  dev_set_pkg_info(device.get(), std::move(package));
  return device;
}

void rw_fill_device_data(HINF_DEVICE_DATA* data) {
  using E = DEV_ELEMENT_ENUM;
  using I = DB_INPUT_PORT_TYPE;
  using O = DB_OUTPUT_PORT_TYPE;
  auto e = [](int v) { return static_cast<E>(v); };
  auto ip = [](int v) { return static_cast<I>(v); };
  auto op = [](int v) { return static_cast<O>(v); };

  data->section_table() = {{HINF_DEVICE_SECTION_HSSI, {DEV_ELEMENT_HSSI_STRIP}, {}},
                           {HINF_DEVICE_SECTION_0, {DEV_ELEMENT_CORE_CLOCK_BUFFER, DEV_ELEMENT_CLKMUX_GROUP}, {}},
                           {HINF_DEVICE_SECTION_CORE_INTERFACE, {}, {KIND_CORE_SOURCE}}};
  HINF_CORE_INTERFACE_INFO& core = data->core_interface_info();
  core.kinds = {KIND_CORE_SOURCE, KIND_CORE_SINK};
  core.core_interface_elements = {E_CSINK};
  core.interface_names = {"CORE_IF"};
  // Elements that the netlist operations insert atoms of: enabled whether or not the user's
  // netlist holds one.
  data->extra_enabled_elements() = {DEV_ELEMENT_HSSI_REFCLK_DIVIDER, DEV_ELEMENT_HSSI_PMA_AUX, DEV_ELEMENT_HSSI_PMA_UC,
                                    DEV_ELEMENT_HSSI_PMA_RX_BUF, E_CDR_PLL};

  const std::vector<HINF_ROTATED_IPORT> cgb_clock_inputs = {{ip(6801), 0}, {ip(6799), 0}, {ip(9605), 0}, {ip(6813), 0}};
  data->iport_rotation_infos() = {{DEV_ELEMENT_HSSI_PMA_TX_CGB, cgb_clock_inputs, {ip(6801), 0}},
                                  {E_CDR_PLL, {{IPORT_CDR_REFCLK, 0}, {IPORT_CDR_RDLPBKP, 0}}, {IPORT_CDR_REFCLK, 0}},
                                  {E_MASTER_CGB, {{IPORT_MCGB_CLK, 0}}, {IPORT_MCGB_CLK, 0}}};
  // Bonding: the TX CGB's clock-pulse inputs (x6 from the upper and the lower master CGB, xN from
  // below and above; the device routes them all into 8600), the PLLs, and the master CGB's
  // feedback output into the LC PLL's feedback input; a tile is a strip block.
  HINF_BONDING_TABLES& bonding = data->bonding_tables();
  bonding.elements = {E_MASTER_CGB, DEV_ELEMENT_HSSI_PMA_TX_CGB, DEV_ELEMENT_HSSI_8G_TX_PCS, DEV_ELEMENT_HSSI_8G_RX_PCS};
  bonding.pll_elements = {E_LC_PLL, E_CDR_PLL};
  bonding.mcgb_pll_elements = {E_LC_PLL};
  bonding.tx_cgb_cpulse_iports = {{IPORT_CGB_CPULSE, 0}, {ip(8601), 0}, {ip(8602), 0}, {ip(8603), 0}};
  bonding.pll_feedback_oport = OPORT_MCGB_FBCLK;
  bonding.pll_feedback_iports = {{DB_IPORT_LC_PLL_FBCLK, 0}};
  bonding.tile_element = DEV_ELEMENT_HSSI_STRIP;
  data->tx_cgb_clkcdr_rotated_iports() = cgb_clock_inputs;
  // Output rotation on the RW devices is within one block: the CMU fractional PLL's four clock
  // outputs, with the parameters that name an output (see rw_fill_post_placement_tables). No
  // group spans the blocks of a channel cluster: no RW step rewrites a netlist for such a group.
  data->oport_rotation_infos() = {{HINF_CLUSTER_TYPE_NONE,
                                   {{DEV_ELEMENT_CMU_FPLL, DB_OPORT_FPLL_CLK, 0},
                                    {DEV_ELEMENT_CMU_FPLL, DB_OPORT_FPLL_CLK, 1},
                                    {DEV_ELEMENT_CMU_FPLL, DB_OPORT_FPLL_CLK, 2},
                                    {DEV_ELEMENT_CMU_FPLL, DB_OPORT_FPLL_CLK, 3}}}};

  constexpr auto NONE = HINF_CLUSTER_TYPE_NONE;
  const E pad = DEV_ELEMENT_IO_PAD;
  const E ibuf = DEV_ELEMENT_IO_INPUT_BUFFER;
  const E obuf = DEV_ELEMENT_IO_OUTPUT_BUFFER;
  // Each list runs along its cluster's data path: the device builder joins a connection's ends
  // into the cluster that one of them is already in, so a rule must meet the path built so far.
  // The netlist clustering: a pin's pad and input buffer form a cluster of their own, which the
  // RX channel and the reference-clock input take in through the buffer's output (the
  // pad-to-buffer connection is the same for both, so it cannot tell them apart by itself); the
  // TX channel runs through the output buffer to the pad.
  const HINF_CLUSTER_INFO rx_channel_tail = {
      HINF_CLUSTER_TYPE_RX_CHANNEL,
      {{DEV_ELEMENT_HSSI_PMA_RX_BUF, OPORT_DATA_OUT, NONE, E_CDR_PLL, IPORT_CDR_RX_DATA, NONE},
       {E_CDR_PLL, op(4270), NONE, e(1890), ip(3079), NONE},
       {e(1890), op(4198), NONE, e(1895), ip(6834), NONE},
       {e(1895), op(7792), NONE, e(1882), ip(6353), NONE},
       {e(1882), op(4778), NONE, e(1896), ip(6843), NONE}}};
  auto with = [](std::vector<HINF_CLUSTER_CONNECTION> list, std::initializer_list<HINF_CLUSTER_CONNECTION> more) {
    list.insert(list.begin(), more);
    return list;
  };
  std::vector<HINF_CLUSTER_INFO>& netlist_rules = data->netlist_clustering_infos();
  netlist_rules = {
      {HINF_CLUSTER_TYPE_IO_INPUT, {{pad, OPORT_PAD_OUT, NONE, ibuf, IPORT_IBUF_IN, NONE}}},
      {HINF_CLUSTER_TYPE_RX_CHANNEL,
       with(rx_channel_tail.connections, {{ibuf, OPORT_BUF_OUT, HINF_CLUSTER_TYPE_IO_INPUT, DEV_ELEMENT_HSSI_PMA_RX_BUF, IPORT_RX_PIN, NONE}})},
      {HINF_CLUSTER_TYPE_TX_CHANNEL,
       {{e(1898), op(7792), NONE, e(1883), ip(6353), NONE},
        {e(1883), op(4778), NONE, e(1897), ip(6843), NONE},
        {e(1897), op(7835), NONE, e(1893), ip(6353), NONE},
        {e(1893), op(4778), NONE, e(1891), IPORT_DATA_IN, NONE},
        {e(1891), OPORT_TX_PIN, NONE, obuf, IPORT_OBUF_IN, NONE},
        {obuf, OPORT_BUF_OUT, NONE, pad, IPORT_PAD_IN, NONE},
        {e(1892), OPORT_CGB_CLOCK, NONE, e(1893), ip(3077), NONE}}},
      {HINF_CLUSTER_TYPE_REFCLK,
       {{ibuf, OPORT_BUF_OUT, HINF_CLUSTER_TYPE_IO_INPUT, DEV_ELEMENT_HSSI_REFCLK_DIVIDER, IPORT_DIVIDER_REFCLK, NONE}}},
  };
  // The receive channel's pair blocks join its cluster through the RX buffer (they have no sites,
  // so only the netlist clustering names them).
  for (HINF_CLUSTER_INFO& info : netlist_rules) {
    if (info.type != HINF_CLUSTER_TYPE_RX_CHANNEL) continue;
    info.connections.push_back({DEV_ELEMENT_HSSI_PMA_RX_BUF, op(5116), NONE, E_RX_PAIR_SOURCE, ip(2118), NONE});
    info.connections.push_back({E_RX_PAIR_SOURCE, op(5117), NONE, E_RX_PAIR_SINK, ip(2119), NONE});
  }
  // The two halves of a duplex channel join through their channel clusters: the serializer's
  // feedback clock into the CDR PLL of the same channel.
  const HINF_CLUSTER_INFO duplex = {
      HINF_CLUSTER_TYPE_DUPLEX_CHANNEL,
      {{e(1893), DB_OPORT_TX_SER_FBCLK, HINF_CLUSTER_TYPE_TX_CHANNEL, E_CDR_PLL, IPORT_CDR_FBCLK, HINF_CLUSTER_TYPE_RX_CHANNEL}}};
  netlist_rules.push_back(duplex);
  // The placement model: the pins and their I/O buffer are the I/O module's cluster (which no
  // cluster info builds), taken into the RX channel and the reference-clock input through the
  // input buffer's output and into the TX channel through the output buffer's input; the duplex
  // channel holds both halves.
  // Each channel's CDR PLL sits in a CDR PLL cluster of its own (its clock output looped into
  // its feedback input), which the receive channel holds: a CDR PLL cell outside a receive
  // channel (a CDR PLL used as transmit PLL, with that loop) is placed on such a cluster.
  std::vector<HINF_CLUSTER_CONNECTION> rx_channel_sites = rx_channel_tail.connections;
  rx_channel_sites[0].dst_parent_type = HINF_CLUSTER_TYPE_CDR_PLL;
  rx_channel_sites[1].src_parent_type = HINF_CLUSTER_TYPE_CDR_PLL;
  data->cluster_infos() = {
      {HINF_CLUSTER_TYPE_CDR_PLL, {{E_CDR_PLL, DB_OPORT_CLKCDR, NONE, E_CDR_PLL, IPORT_CDR_FBCLK, NONE}}},
      {HINF_CLUSTER_TYPE_RX_CHANNEL,
       with(rx_channel_sites, {{ibuf, OPORT_BUF_OUT, HINF_CLUSTER_TYPE_IO, DEV_ELEMENT_HSSI_PMA_RX_BUF, IPORT_RX_PIN, NONE}})},
      {HINF_CLUSTER_TYPE_TX_CHANNEL,
       {{e(1898), op(7792), NONE, e(1883), ip(6353), NONE},
        {e(1883), op(4778), NONE, e(1897), ip(6843), NONE},
        {e(1897), op(7835), NONE, e(1893), ip(6353), NONE},
        {e(1893), op(4778), NONE, e(1891), IPORT_DATA_IN, NONE},
        {e(1891), OPORT_TX_PIN, NONE, obuf, IPORT_OBUF_IN, HINF_CLUSTER_TYPE_IO},
        {e(1892), OPORT_CGB_CLOCK, NONE, e(1893), ip(3077), NONE}}},
      {HINF_CLUSTER_TYPE_REFCLK, {{ibuf, OPORT_BUF_OUT, HINF_CLUSTER_TYPE_IO, DEV_ELEMENT_HSSI_REFCLK_DIVIDER, IPORT_DIVIDER_REFCLK, NONE}}},
      duplex,
  };
  // A clock-only RX channel (an RX pin used as a reference clock) takes in the CDR PLL that its RX
  // buffer's loop-back clock drives, in the netlist and on the device.
  for (std::vector<HINF_CLUSTER_INFO>* infos : {&netlist_rules, &data->cluster_infos()}) {
    for (HINF_CLUSTER_INFO& info : *infos) {
      if (info.type != HINF_CLUSTER_TYPE_RX_CHANNEL) continue;
      info.connections.push_back({DEV_ELEMENT_HSSI_PMA_RX_BUF, OPORT_RDLPBKP, NONE, E_CDR_PLL, IPORT_CDR_RDLPBKP, NONE});
    }
  }
  data->cp_bonding_infos() = {{DEV_ELEMENT_HSSI_8G_TX_PCS, HINF_CLUSTER_TYPE_TX_CHANNEL, {{op(7569), ip(6553), op(7568), ip(6554)}}},
                              {DEV_ELEMENT_HSSI_8G_RX_PCS, HINF_CLUSTER_TYPE_RX_CHANNEL, {{op(7569), ip(6553), op(7568), ip(6554)}}}};
  data->set_refclk_divider_ports(DB_IPORT_REFCLK_AUX_IN, DBS_TRANSLATOR::get_oport_symbol_by_type(DB_OPORT_REFCLKOUT));
  data->mergeable_elements() = {DEV_ELEMENT_HSSI_FXMM_INTERFACE, DEV_ELEMENT_HSSI_PMA_AUX, DEV_ELEMENT_HSSI_PMA_UC,
                                DEV_ELEMENT_HSSI_PMA_TX_CGB, DEV_ELEMENT_HSSI_PMA_TX_SER};

  // Clock outputs that reach the core: the deserializer's and the TX PCS-PMA interface's are
  // promoted on their own (clock types by preference).
  data->auto_promoted_clock_oport_infos() = {{DEV_ELEMENT_HSSI_PMA_RX_DESER, op(7765), 0, 1, {1, 2}},
                                             {DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, op(7837), 0, 2, {1}}};
  data->set_hssi_io_standards(61, 62);
  data->set_refclk_insertion_ports({IPORT_DIVIDER_REFCLK, 0}, {DBS_TRANSLATOR::get_oport_symbol_by_type(DB_OPORT_REFCLKOUT), 0},
                                   {IPORT_RX_PIN, 0}, {DBS_TRANSLATOR::get_oport_symbol_by_type(OPORT_RDLPBKP), 0});
  // An RX buffer takes its pin directly; CDR PLLs and LC PLLs take an RX pin's clock through one.
  data->no_refclk_divider_elements() = {DEV_ELEMENT_HSSI_PMA_RX_BUF};
  data->rx_pin_refclk_elements() = {E_CDR_PLL, E_LC_PLL};
  // The placement features' lists.
  data->set_pcie_hip_element(DEV_ELEMENT_HSSI_PCIE_HIP_RW);
  data->set_transceiver_tile_element(DEV_ELEMENT_HSSI_STRIP);
  data->cdr_pll_as_cmu_iports() = {{ip(6801), 0}, {ip(6799), 0}};
  data->rr_cost_infos() = {{E_LC_PLL, {{IPORT_LC_REFCLK, 0}}},
                           {DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, {{ip(6867), 0}}},
                           {DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, {{ip(9680), 0}}}};
  data->pma_aux_merge_elements() = {DEV_ELEMENT_HSSI_PMA_AUX, DEV_ELEMENT_HSSI_PMA_UC};
  data->set_pm_uc_element(DEV_ELEMENT_HSSI_PMA_UC);
  // Power: the transmit and high supplies agree along xN clock lines, which reach the TX CGBs'
  // xN clock and clock-pulse inputs; the strip supply 23.
  data->xn_power_supplies() = {19, 22};
  data->xn_destination_table() = {DEV_ELEMENT_HSSI_PMA_TX_CGB, {{ip(6813), IPORT_CGB_CPULSE}}};
  data->set_strip_power_supply(23);
  data->set_pma_aux_element(DEV_ELEMENT_HSSI_PMA_AUX);
  rw_fill_timing_tables(data);
  rw_fill_post_placement_tables(data);
}

void rw_apply_device_data_faults(const RW_CONFIG& config, HINF_DEVICE_DATA* data) {
  if (config.has_fault(RW_FAULT::UC_NOT_AUTO_ENABLED)) {
    auto& list = data->extra_enabled_elements();
    list.erase(std::remove(list.begin(), list.end(), DEV_ELEMENT_HSSI_PMA_UC), list.end());
  }
  if (config.has_fault(RW_FAULT::CLUSTER_RULE_WITHOUT_PATH)) {
    for (HINF_CLUSTER_INFO& info : data->cluster_infos()) {
      if (info.type != HINF_CLUSTER_TYPE_RX_CHANNEL) continue;
      info.connections.push_back({DEV_ELEMENT_HSSI_PMA_RX_BUF, OPORT_RDLPBKP, HINF_CLUSTER_TYPE_NONE, DEV_ELEMENT_HSSI_PMA_RX_DESER,
                                   static_cast<DB_INPUT_PORT_TYPE>(3079), HINF_CLUSTER_TYPE_NONE});
    }
  }
}
