#include "host/netlist/wys_info.h"

#include <initializer_list>
#include <string_view>
#include <unordered_map>

#include "host/device/dev_device.h"

namespace {

using P = WYS_PORT_MAP_ENTRY;

CDB_ATOM_TYPE T(int t) { return static_cast<CDB_ATOM_TYPE>(t); }
CDB_ATOM_BASIC_TYPE B(int t) { return static_cast<CDB_ATOM_BASIC_TYPE>(t); }
DEV_ELEMENT_ENUM E(int e) { return static_cast<DEV_ELEMENT_ENUM>(e); }

// Port numbers below 9698 / 10655 that no block of the real port plan uses (2101-2199 for inputs,
// 5101-5199 for outputs) name the stand-in's own data paths; the others are the blocks' ports as
// the plug-in knows them.
// Differential I/O: bit 1 of an input buffer's pad input and of an output buffer's pad output
// joins the negative pad.
std::vector<WYS_PORT_MAP_ENTRY> and_cell_inputs() {
  std::vector<WYS_PORT_MAP_ENTRY> inputs;
  for (int port = 12; port < 12 + 64; ++port) inputs.push_back(P{port, 1, 0});
  return inputs;
}

std::vector<WYS_ATOM_TYPE_INFO> make_types() {
  const CDB_ATOM_KIND_ENUM N = CDB_ATOM_KIND_NORMAL;
  return {
      // I/O
      {T(207), "io_pad", B(207), E(609), N, {P{2101, 1, 0}}, {P{116, 1, 0}}},
      {T(201), "io_ibuf", B(201), E(606), N, {P{10, 2, 0}}, {P{114, 1, 0}}},
      {T(202), "io_obuf", B(202), E(607), N, {P{9, 1, 0}}, {P{114, 2, 0}}},
      // Reference clocks and PLLs
      {T(172), "hssi_refclk_divider", B(172), E(1894), N, {P{2102, 1, 0}, P{6782, 1, 0}, P{9632, 1, 0}, P{9622, 1, 0}, P{9621, 1, 0}},
       {P{7790, 1, 0}}},
      {T(153), "hssi_pma_cdr_refclk_select_mux", B(153), E(1888), N, {P{2103, 2, 0}, P{6726, 1, 0}, P{6727, 1, 0}, P{6728, 1, 0}},
       {P{5102, 1, 0}, P{4513, 1, 0}}},
      {T(152), "hssi_pma_cdr_pll", B(152), E(1851), N,
       {P{3156, 1, 0}, P{3169, 1, 0}, P{8471, 1, 0}, P{3361, 1, 0}, P{2897, 1, 0}},
       {P{6890, 1, 0}, P{9463, 1, 0}, P{4270, 1, 0}, P{6891, 1, 0}, P{4259, 1, 0}}},
      // The RW family's CDR PLL (with its reference-clock mux) and its channel data ports.
      {T(10), "hssi_pma_cdr_pll_rw", B(10), E(1946), N,
       {P{2897, 1, 0}, P{3156, 1, 0}, P{3169, 1, 0}, P{8471, 1, 0}, P{3361, 1, 0}}, {P{4270, 1, 0}, P{6890, 1, 0}}},
      // The RW family's LC PLL (reference clock 3156, feedback 5432) and master CGB (from the LC PLL
      // on 9633, to the tile's xN line on 7776).
      {T(11), "hssi_pma_lc_pll_rw", B(11), E(1948), N, {P{3156, 1, 0}, P{5432, 1, 0}, P{3361, 1, 0}}, {P{10644, 1, 0}}},
      {T(12), "hssi_pma_master_cgb_rw", B(12), E(1947), N, {P{9633, 1, 0}, P{3361, 1, 0}},
       {P{7776, 1, 0}, P{9471, 1, 0}, P{9472, 1, 0}}},
      // The RW family's CMU fractional PLL: reference clock 3156, reconfiguration clock 3384
      // ("I_FXMMCLK[0]"), four interchangeable clock outputs 4541[0..3].
      {T(14), "hssi_pma_cmu_fpll_rw", B(14), E(1342), N, {P{3156, 1, 0}, P{3384, 1, 0}}, {P{4541, 4, 0}}},
      // The RW PCI Express hard IP: no port that the placement model routes; its listen-before-talk
      // setting is enumerated parameter 8114.
      {T(13), "hssi_pcie_hip_rw", B(13), E(1963), N, {}, {}},
      {T(158), "hssi_pma_lc_refclk_select_mux", B(158), E(1949), N, {P{2105, 2, 0}, P{6726, 1, 0}, P{6727, 1, 0}, P{6728, 1, 0}},
       {P{5103, 1, 0}, P{4513, 1, 0}}},
      {T(157), "hssi_lc_pll", B(157), E(819), N, {P{2106, 1, 0}, P{5432, 1, 0}, P{3361, 1, 0}, P{9625, 1, 0}, P{9626, 1, 0}}, {P{10644, 1, 0}}},
      // KOLVANEV reference-clock select mux and TX clock generation block (a master CGB's clock
      // leaves on 7776 for the slaves' 6814; its serial clock leaves on 7775 for the serializer's
      // 3076; its clock output 10551 reaches the triplet's IQTXRX clock inputs). The CGB's four xN bundles are the TERMOLAV CGB's (6813 with 6809, 6817, 6821, 6805,
      // 6825; 6814, 6815 and 6816 likewise), each port one bit.
      {T(560), "hssi_kv_pma_cdr_refclk_select_mux", B(560), E(1888), N,
       {P{6726, 1, 0}, P{6727, 1, 0}, P{6728, 1, 0}, P{6729, 1, 0}, P{6730, 1, 0}, P{6731, 1, 0}, P{6732, 1, 0}, P{6733, 1, 0},
        P{6734, 1, 0}, P{6735, 1, 0}, P{6736, 1, 0}, P{6737, 1, 0}, P{6738, 1, 0}, P{6739, 1, 0}, P{6740, 1, 0}, P{6741, 1, 0},
        P{6742, 1, 0}, P{6743, 1, 0}, P{6744, 1, 0}, P{6745, 1, 0}},
       {P{4513, 1, 0}}},
      {T(565), "hssi_kv_pma_tx_cgb", B(565), E(1892), N,
       {P{6799, 1, 0}, P{6800, 1, 0}, P{6801, 1, 0}, P{6802, 1, 0}, P{6803, 1, 0}, P{6804, 1, 0}, P{6813, 1, 0}, P{6814, 1, 0},
        P{6815, 1, 0}, P{6816, 1, 0}, P{6805, 1, 0}, P{6806, 1, 0}, P{6807, 1, 0}, P{6808, 1, 0}, P{6809, 1, 0}, P{6810, 1, 0},
        P{6811, 1, 0}, P{6812, 1, 0}, P{6817, 1, 0}, P{6818, 1, 0}, P{6819, 1, 0}, P{6820, 1, 0}, P{6821, 1, 0}, P{6822, 1, 0},
        P{6823, 1, 0}, P{6824, 1, 0}, P{6825, 1, 0}, P{6826, 1, 0}, P{6827, 1, 0}, P{6828, 1, 0}},
       {P{4194, 1, 0}, P{7776, 1, 0}, P{7775, 1, 0}, P{10551, 1, 0}}},
      // The KOLVANEV PLL output counter (element 1905): its divided clock 4427 may clock a CDR
      // reference-clock mux as a reference clock does.
      {T(567), "hssi_pll_output_counter", B(567), E(1905), N, {}, {P{4427, 1, 0}}},
      // The third transmit PLL kind: reference clock on 6988, clock output 7916 into the CGBs.
      {T(159), "hssi_tx_pll_3", B(159), E(1902), N, {P{6988, 1, 0}}, {P{7916, 1, 0}}},
      // Receive channel
      {T(161), "hssi_pma_rx_buf", B(161), E(1889), N,
       {P{2897, 1, 0}, P{6781, 1, 0}, P{3361, 1, 0}, P{8491, 1, 0}, P{6353, 1, 0}, P{9621, 1, 0}, P{6782, 1, 0}},
       {P{5104, 1, 0}, P{7764, 1, 0}, P{4778, 1, 0}, P{5116, 1, 0}}},
      {T(162), "hssi_pma_rx_deser", B(162), E(1890), N, {P{2107, 1, 0}, P{2104, 1, 0}, P{3079, 1, 0}, P{6784, 1, 0}, P{6750, 1, 0}, P{5925, 1, 0}},
       {P{7765, 1, 0}, P{4198, 1, 0}}},
      {T(163), "hssi_rx_pcs_pma_interface", B(163), E(1895), N, {P{2108, 1, 0}, P{6834, 1, 0}, P{6833, 1, 0}, P{6837, 1, 0}, P{6838, 1, 0}},
       {P{7795, 2, 0}, P{7792, 1, 0}, P{7796, 1, 0}, P{7798, 1, 0}}},
      {T(110), "hssi_8g_rx_pcs", B(110), E(1882), N,
       {P{2109, 1, 0}, P{6473, 1, 0}, P{6509, 1, 0}, P{6353, 1, 0}, P{6553, 1, 0}, P{6554, 1, 0}, P{6515, 1, 0}},
       {P{7522, 1, 0}, P{5105, 1, 0}, P{4778, 1, 0}, P{7569, 1, 0}, P{7568, 1, 0}, P{7526, 1, 0}}},
      // The KOLVANEV PIPE interface in a receive channel: 1884 takes the CDR PLL's 4259 on 3225
      // and drives 1885's 6697 from 7673; 1885 drives the 8G RX PCS's 6515 from 7686; the RX
      // PCS's 7526 enters 1886 (the interface itself, its control-plane bonding consumption
      // parameter 4952) on 6325.
      {T(571), "hssi_kv_pipe_rx_clock", B(571), E(1884), N, {P{3225, 1, 0}}, {P{7673, 1, 0}}},
      {T(572), "hssi_kv_pipe_rx_stage", B(572), E(1885), N, {P{6697, 1, 0}}, {P{7686, 1, 0}}},
      {T(573), "hssi_kv_pipe_interface", B(573), E(1886), N, {P{6325, 1, 0}}, {}},
      // The 10G RX PCS: data from the PCS-PMA interface on 9295, out to the PLD-PCS interface's
      // 9615 (the 8G RX PCS's 6842 stays free, so the core-clock rules tell the two apart).
      {T(113), "hssi_10g_rx_pcs", B(113), E(833), N, {P{9295, 1, 0}, P{6353, 1, 0}, P{6473, 1, 0}}, {P{4778, 1, 0}}},
      {T(117), "hssi_rx_pld_pcs_interface", B(117), E(1896), N,
       {P{2110, 1, 0}, P{6867, 1, 0}, P{9653, 1, 0}, P{6843, 1, 0}, P{6842, 1, 0}, P{9615, 1, 0}, P{1456, 1, 0}},
       {P{5113, 1, 0}, P{7801, 1, 0}, P{7829, 1, 0}, P{7833, 1, 0}, P{7834, 1, 0}}},
      // Transmit channel
      {T(118), "hssi_tx_pld_pcs_interface", B(118), E(1898), N,
       {P{6888, 1, 0}, P{9680, 1, 0}, P{6879, 1, 0}, P{6883, 1, 0}, P{2578, 1, 0}, P{6842, 1, 0}, P{9615, 1, 0}},
       {P{5106, 1, 0}, P{7792, 1, 0}, P{7851, 1, 0}}},
      {T(111), "hssi_8g_tx_pcs", B(111), E(1883), N,
       {P{2111, 1, 0}, P{6575, 1, 0}, P{2115, 1, 0}, P{2116, 1, 0}, P{6353, 1, 0}, P{6545, 1, 0}, P{6553, 1, 0}, P{6554, 1, 0}},
       {P{7576, 1, 0}, P{5107, 1, 0}, P{5110, 1, 0}, P{5111, 1, 0}, P{4778, 1, 0}, P{7569, 1, 0}, P{7568, 1, 0}}},
      // The 10G TX PCS: the 8G TX PCS's data and control-plane bonding ports, and its duplex output.
      {T(112), "hssi_10g_tx_pcs", B(112), E(836), N, {P{6353, 1, 0}, P{6553, 1, 0}, P{6554, 1, 0}},
       {P{4778, 1, 0}, P{7569, 1, 0}, P{7568, 1, 0}, P{10228, 1, 0}, P{10239, 1, 0}}},
      // Basic type 183: the transmit clock-output stage that the 0PPM walk takes from a TX PCS.
      {T(169), "hssi_tx_pcs_pma_interface", B(183), E(1897), N, {P{2112, 1, 0}, P{6843, 1, 0}, P{6844, 1, 0}, P{6833, 1, 0}, P{9616, 1, 0}},
       {P{7791, 1, 0}, P{10609, 1, 0}, P{7837, 2, 0}, P{5108, 1, 0}, P{7835, 1, 0}}},
      // The TX CGB's clock inputs: the x1 inputs, and the four xN bundles of six ports each
      // (6813 with 6809, 6817, 6821, 6805, 6825; 6814, 6815 and 6816 likewise); its clock output is 4194 on
      // the TERMOLAV devices and 9471 on the RW devices.
      {T(154), "hssi_pma_tx_cgb", B(154), E(1892), N,
       {P{6801, 2, 0}, P{6813, 1, 0}, P{6814, 1, 0}, P{6815, 1, 0}, P{6816, 1, 0}, P{3361, 1, 0}, P{6799, 1, 0}, P{6800, 1, 0},
        P{6803, 1, 0}, P{9605, 1, 0}, P{9606, 1, 0}, P{6805, 1, 0}, P{6806, 1, 0}, P{6807, 1, 0}, P{6808, 1, 0}, P{6809, 1, 0},
        P{6810, 1, 0}, P{6811, 1, 0}, P{6812, 1, 0}, P{6817, 1, 0}, P{6818, 1, 0}, P{6819, 1, 0}, P{6820, 1, 0}, P{6821, 1, 0},
        P{6822, 1, 0}, P{6823, 1, 0}, P{6824, 1, 0}, P{6825, 1, 0}, P{6826, 1, 0}, P{6827, 1, 0}, P{6828, 1, 0}, P{8600, 1, 0}},
       {P{4194, 1, 0}, P{7776, 1, 0}, P{7772, 1, 0}, P{10551, 1, 0}, P{9471, 1, 0}}},
      {T(170), "hssi_pma_tx_ser", B(170), E(1893), N, {P{2113, 1, 0}, P{3077, 1, 0}, P{6353, 1, 0}, P{3076, 1, 0}},
       {P{7787, 1, 0}, P{7788, 1, 0}, P{7789, 1, 0}, P{5109, 1, 0}, P{4778, 1, 0}}},
      {T(168), "hssi_pma_tx_buf", B(168), E(1891), N, {P{2114, 1, 0}, P{3361, 1, 0}, P{6353, 1, 0}, P{682, 1, 0}, P{6782, 1, 0}, P{6770, 1, 0}},
       {P{9546, 1, 0}, P{4778, 1, 0}}},
      // The receive channel's pair of blocks that a transmitter merged with the receiver into one
      // reconfiguration group takes its input 682 from (source output 9052), when the sink's
      // input 8155 is unused. The source hangs off the RX buffer, the sink off the source; no
      // device of the stand-in has their elements.
      {T(699), "hssi_rx_pair_source", B(699), E(1955), N, {P{2118, 1, 0}}, {P{9052, 1, 0}, P{5117, 1, 0}}},
      {T(700), "hssi_rx_pair_sink", B(700), E(1956), N, {P{2119, 1, 0}, P{8155, 1, 0}}, {}},
      // PCI Express hard IP: PINPERSTN (5996), RX data lanes 6009-6016, TX data lanes 7047-7054,
      // reset outputs 6994-7002 and 10382-10384; its hard reset controller takes a reset on 5925.
      {T(173), "hssi_gen3_pcie_hip", B(173), E(1962), N,
       {P{5996, 1, 0}, P{6009, 1, 0}, P{6010, 1, 0}, P{6011, 1, 0}, P{6012, 1, 0}, P{6013, 1, 0}, P{6014, 1, 0}, P{6015, 1, 0},
        P{6016, 1, 0}},
       {P{7047, 1, 0}, P{7048, 1, 0}, P{7049, 1, 0}, P{7050, 1, 0}, P{7051, 1, 0}, P{7052, 1, 0}, P{7053, 1, 0}, P{7054, 1, 0},
        P{6994, 1, 0}, P{6995, 1, 0}, P{6996, 1, 0}, P{6997, 1, 0}, P{6998, 1, 0}, P{6999, 1, 0}, P{7000, 1, 0}, P{7001, 1, 0},
        P{7002, 1, 0}, P{10382, 1, 0}, P{10383, 1, 0}, P{10384, 1, 0}}},
      // The KOLVANEV hard IP (element 1854): the same ports.
      {T(566), "hssi_kv_pcie_hip", B(566), E(1854), N,
       {P{5996, 1, 0}, P{6009, 1, 0}, P{6010, 1, 0}, P{6011, 1, 0}, P{6012, 1, 0}, P{6013, 1, 0}, P{6014, 1, 0}, P{6015, 1, 0},
        P{6016, 1, 0}, P{5936, 1, 0}},
       {P{7047, 1, 0}, P{7048, 1, 0}, P{7049, 1, 0}, P{7050, 1, 0}, P{7051, 1, 0}, P{7052, 1, 0}, P{7053, 1, 0}, P{7054, 1, 0},
        P{6994, 1, 0}, P{6995, 1, 0}, P{6996, 1, 0}, P{6997, 1, 0}, P{6998, 1, 0}, P{6999, 1, 0}, P{7000, 1, 0}, P{7001, 1, 0},
        P{7002, 1, 0}}},
      // The ATT channel pair: the receiver's reference-clock select (references 6726 to 6728, out
      // 4513 into the receive buffer's 3156), the receive buffer (data from the input buffer on
      // 6353, out 7764 into the transmit buffer's 9600), the transmitter (the transmit PLL's clock
      // on 6801, out 4194 into the transmit buffer's 3077) and the transmit buffer (out 4778 into
      // the output buffer).
      {T(175), "hssi_pma_cdr_att_refclk_select_mux", B(175), E(1965), N, {P{6726, 1, 0}, P{6727, 1, 0}, P{6728, 1, 0}}, {P{4513, 1, 0}}},
      {T(176), "hssi_pma_rx_att", B(176), E(1967), N, {P{6353, 1, 0}, P{3156, 1, 0}, P{6782, 1, 0}}, {P{7764, 1, 0}}},
      {T(177), "hssi_pma_att_tx_element", B(177), E(1968), N, {P{6801, 1, 0}}, {P{4194, 1, 0}}},
      {T(178), "hssi_pma_tx_att", B(178), E(1969), N, {P{9600, 1, 0}, P{3077, 1, 0}, P{6782, 1, 0}}, {P{4778, 1, 0}}},
      {T(174), "hssi_hip_reset_controller", B(174), E(0), N, {P{5925, 1, 0}}, {P{5115, 1, 0}}},
      // Auxiliary, test and reconfiguration blocks
      // The PMA aux: on the KOLVANEV devices its reference IQ clock inputs 6724 (eleven bits) and
      // 6722, and its outputs 7729 and 7730 into the triplets' PLL aux blocks (element 1157).
      {T(150), "hssi_pma_aux", B(150), E(1887), N, {P{6722, 1, 0}, P{6724, 11, 0}},
       {P{7731, 1, 0}, P{9430, 1, 0}, P{7729, 1, 0}, P{7730, 1, 0}}},
      {T(568), "hssi_pll_aux", B(568), E(1157), N, {P{6986, 1, 0}, P{6987, 1, 0}}, {}},
      // The KOLVANEV PLL reference-clock select beside each triplet (element 1907: references
      // 3300 and 7018, output 4513); a channel's clock outputs reach it through the triplet's
      // IQTXRX clock feed, its strip's reference clocks on 3300, and its output feeds the
      // triplet's third-kind transmit PLL.
      {T(569), "hssi_kv_pll_refclk_select", B(569), E(1907), N, {P{3300, 1, 0}, P{7018, 1, 0}}, {P{4513, 1, 0}}},
      // The KOLVANEV IQTXRX clock input beside each triplet (element 1853): a channel's clock
      // outputs reach its 5928 through the triplet's IQTXRX clock feed.
      {T(570), "hssi_kv_iqtxrx_clock_in", B(570), E(1853), N, {P{5928, 1, 0}}, {}},
      {T(171), "hssi_pma_uc", B(171), E(1953), N, {}, {P{9562, 1, 0}}},
      {T(300), "hssi_te_test", B(300), E(1954), N, {P{2117, 16, 0}}, {P{5114, 16, 0}}},
      {T(119), "hssi_fxmm_interface", B(119), E(1066), N,
       {P{3350, 270, 0}, P{3351, 1, 0}, P{3353, 270, 0}, P{3354, 10, 0}, P{3360, 1, 0}, P{3362, 16, 0}, P{3363, 1, 0}, P{3383, 1, 0},
        P{3361, 1, 0}, P{3352, 1, 0}},
       {P{4620, 1, 0}}},
      // Core
      {T(50), "core_clkbuf", B(50), E(518), N, {P{71, 1, 0}}, {P{22, 1, 0}}},
      {T(55), "core_clkmux", B(55), E(520), N, {P{71, 1, 0}}, {P{22, 1, 0}}},
      {T(51), "core_ff", B(51), E(1338), N, {P{7439, 1, 0}, P{2120, 1, 0}}, {P{5112, 1, 0}}},
      // A logic cell: six logic inputs (1 to 6) and its output 12. A register: data in 20,
      // synchronous load data 32, clock 21, clock enable 22, its output 17. A RAM slice (one bit
      // column of a memory): address 30 (16 bits), write data 31, write enable 33, clock 21, its
      // data outputs 41 (port A) and 42 (port B).
      {T(52), "lcell", B(52), E(1336), N, {P{1, 1, 0}, P{2, 1, 0}, P{3, 1, 0}, P{4, 1, 0}, P{5, 1, 0}, P{6, 1, 0}}, {P{12, 1, 0}}},
      // The AND logic cell of the KOLVANEV bonded TX PLL duplication: its output 9 is the AND of
      // its inputs from 12 on (as many as are connected, at most 64).
      {T(224), "lcell_and", B(224), E(1336), N, and_cell_inputs(), {P{9, 1, 0}}},
      // A general-purpose (core) PLL: reference inputs 7001 and 7002 (the counter source, enum
      // 5047, picks one), its clock output 5120; the stage on its reference input (3261 in, 5121
      // out) and the reference-clock select ahead of it (references 3300 and 5936, output 4513).
      // Core logic: no device element. The stage also stands between the KOLVANEV PLL
      // reference-clock select (element 1907) and the third transmit PLL kind's 6988.
      {T(56), "core_pll", B(56), E(0), N, {P{7001, 1, 0}, P{7002, 1, 0}}, {P{5120, 1, 0}}},
      {T(57), "core_pll_refclk_stage", B(57), E(0), N, {P{3261, 1, 0}}, {P{5121, 1, 0}}},
      {T(58), "core_pll_refclk_select", B(58), E(0), N, {P{3300, 1, 0}, P{5936, 1, 0}}, {P{4513, 1, 0}}},
      {T(53), "reg", B(53), E(1338), N, {P{20, 1, 0}, P{32, 1, 0}, P{21, 1, 0}, P{22, 1, 0}}, {P{17, 1, 0}}},
      {T(54), "ram_slice", B(54), E(1335), N, {P{30, 16, 0}, P{31, 1, 0}, P{33, 1, 0}, P{21, 1, 0}}, {P{41, 1, 0}, P{42, 1, 0}}},
      // Hierarchy
      {T(5), "black_box", B(5), E(0), CDB_ATOM_KIND_BLACK_BOX, {}, {}},
      // A port of a black box's inside: the term that continues a boundary term's signal.
      {T(6), "hier_port", B(6), E(0), N, {}, {}},
  };
}

const std::vector<WYS_ATOM_TYPE_INFO>& types() {
  static const std::vector<WYS_ATOM_TYPE_INFO> table = make_types();
  return table;
}

const std::unordered_map<int, const WYS_ATOM_TYPE_INFO*>& by_type() {
  static const std::unordered_map<int, const WYS_ATOM_TYPE_INFO*> map = [] {
    std::unordered_map<int, const WYS_ATOM_TYPE_INFO*> m;
    for (const WYS_ATOM_TYPE_INFO& info : types()) m.emplace(info.type, &info);
    return m;
  }();
  return map;
}

// By name; the first type of a name wins, as a walk over the table in order would find it.
const std::unordered_map<std::string_view, const WYS_ATOM_TYPE_INFO*>& by_name() {
  static const std::unordered_map<std::string_view, const WYS_ATOM_TYPE_INFO*> map = [] {
    std::unordered_map<std::string_view, const WYS_ATOM_TYPE_INFO*> m;
    for (const WYS_ATOM_TYPE_INFO& info : types()) m.emplace(std::string_view(info.name), &info);
    return m;
  }();
  return map;
}

const WYS_PORT_MAP_ENTRY* find_port(const std::vector<WYS_PORT_MAP_ENTRY>& ports, int port) {
  for (const WYS_PORT_MAP_ENTRY& p : ports)
    if (p.port_type_index == port) return &p;
  return nullptr;
}

// Types without any port map (black boxes, hierarchy ports) take terms on any port.
bool has_port_maps(const WYS_ATOM_TYPE_INFO& info) { return !info.inputs.empty() || !info.outputs.empty(); }

// Ordered inputs: the single-bit clock inputs of the TERMOLAV reference-clock muxes, LC PLL and
// TX CGB (the CGB's two-bit x1 input 6801 is not one).
const std::unordered_map<int, std::vector<DB_INPUT_PORT_TYPE>>& ordered_inputs() {
  static const std::unordered_map<int, std::vector<DB_INPUT_PORT_TYPE>> map = [] {
    auto ports = [](std::initializer_list<int> list) {
      std::vector<DB_INPUT_PORT_TYPE> v;
      for (int p : list) v.push_back(static_cast<DB_INPUT_PORT_TYPE>(p));
      return v;
    };
    std::unordered_map<int, std::vector<DB_INPUT_PORT_TYPE>> m;
    m.emplace(153, ports({6726, 6727, 6728}));
    m.emplace(158, ports({6726, 6727, 6728}));
    m.emplace(157, ports({9625, 9626}));
    m.emplace(154, ports({6799, 6800, 6803, 9605, 9606, 6813, 6814, 6815, 6816, 6805, 6806, 6807, 6808, 6809, 6810, 6811, 6812,
                          6817, 6818, 6819, 6820, 6821, 6822, 6823, 6824, 6825, 6826, 6827, 6828}));
    return m;
  }();
  return map;
}

}  // namespace

const std::vector<DB_INPUT_PORT_TYPE>& WYS_INFO::get_ordered_inputs(CDB_ATOM_TYPE type) {
  static const std::vector<DB_INPUT_PORT_TYPE> none;
  auto it = ordered_inputs().find(type);
  return it == ordered_inputs().end() ? none : it->second;
}

const WYS_ATOM_TYPE_INFO* WYS_INFO::get_type_info(CDB_ATOM_TYPE type) {
  auto it = by_type().find(type);
  return it == by_type().end() ? nullptr : it->second;
}

const WYS_ATOM_TYPE_INFO* WYS_INFO::find_type_by_name(const std::string& name) {
  const auto it = by_name().find(std::string_view(name));
  return it == by_name().end() ? nullptr : it->second;
}

const std::vector<WYS_ATOM_TYPE_INFO>& WYS_INFO::get_types() { return types(); }

const char* WYS_INFO::get_wysiwyg_string_name(CDB_ATOM_TYPE type, DEV_FAMILY_ENUM) {
  const WYS_ATOM_TYPE_INFO* info = get_type_info(type);
  return info != nullptr ? info->name : "";
}

DEV_ELEMENT_ENUM WYS_INFO::get_default_dev_element(CDB_ATOM_TYPE type) {
  const WYS_ATOM_TYPE_INFO* info = get_type_info(type);
  return info != nullptr ? info->element : DEV_ELEMENT_INVALID;
}

const WYS_PORT_MAP_ENTRY* WYS_INFO::get_port_map(CDB_ATOM_TYPE type) {
  const WYS_ATOM_TYPE_INFO* info = get_type_info(type);
  return info != nullptr && !info->inputs.empty() ? info->inputs.data() : nullptr;
}

int WYS_INFO::get_port_map_size(CDB_ATOM_TYPE type) {
  const WYS_ATOM_TYPE_INFO* info = get_type_info(type);
  return info != nullptr ? static_cast<int>(info->inputs.size()) : 0;
}

const WYS_PORT_MAP_ENTRY* WYS_INFO::get_input_port(CDB_ATOM_TYPE type, DB_INPUT_PORT_TYPE port) {
  const WYS_ATOM_TYPE_INFO* info = get_type_info(type);
  return info != nullptr ? find_port(info->inputs, port) : nullptr;
}

WYS_PORT_MAP_ENTRY WYS_INFO::get_input_port_map_value(CDB_ATOM_TYPE type, DB_INPUT_PORT_TYPE port, int) {
  const WYS_PORT_MAP_ENTRY* entry = get_input_port(type, port);
  if (entry != nullptr) return *entry;
  WYS_PORT_MAP_ENTRY none;
  none.port_type_index = port;
  return none;
}

const WYS_PORT_MAP_ENTRY* WYS_INFO::get_output_port(CDB_ATOM_TYPE type, DB_OUTPUT_PORT_TYPE port) {
  const WYS_ATOM_TYPE_INFO* info = get_type_info(type);
  return info != nullptr ? find_port(info->outputs, port) : nullptr;
}

bool WYS_INFO::accepts_input(CDB_ATOM_TYPE type, int port, int index) {
  const WYS_ATOM_TYPE_INFO* info = get_type_info(type);
  if (info == nullptr || port < 0 || port >= DB_MAX_INPUT_PORT_TYPE || index < 0 || index > 0xffff) return false;
  if (!has_port_maps(*info)) return true;
  const WYS_PORT_MAP_ENTRY* entry = find_port(info->inputs, port);
  return entry != nullptr && index < entry->size;
}

bool WYS_INFO::accepts_output(CDB_ATOM_TYPE type, int port, int index) {
  const WYS_ATOM_TYPE_INFO* info = get_type_info(type);
  if (info == nullptr || port < 0 || port >= DB_MAX_OUTPUT_PORT_TYPE || index < 0 || index > 0xffff) return false;
  if (!has_port_maps(*info)) return true;
  const WYS_PORT_MAP_ENTRY* entry = find_port(info->outputs, port);
  return entry != nullptr && index < entry->size;
}

CDB_ATOM_NODE* wys_create_atom(CDB_ATOM_NETLIST* netlist, const std::string& hpath, CDB_ATOM_TYPE type) {
  const WYS_ATOM_TYPE_INFO* info = WYS_INFO::get_type_info(type);
  if (netlist == nullptr || info == nullptr) return nullptr;
  // Type 152 is the CDR PLL of every family: on the RW devices (and the RK parts, which carry
  // them) it stands on the RW CDR PLL's element, which also holds the reference-clock mux.
  DEV_ELEMENT_ENUM element = info->element;
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (static_cast<int>(type) == 152 && device != nullptr && device->get_basic_info() != nullptr) {
    const DEV_FAMILY_ENUM family = DEV_FAMILY_MANAGER::get_base_family_enum(device->get_basic_info()->get_family_enum());
    if (family == DEV_FAMILY_RW || family == DEV_FAMILY_RK) element = E(1946);
  }
  return netlist->create_atom(hpath, info->type, info->basic_type, element, info->kind);
}
