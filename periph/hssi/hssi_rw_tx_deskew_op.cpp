/*
 * Chooses a deskew setting for the channels of each bonded transmit interface so that their clocks
 * line up as closely as the settings allow. Initialisation groups transmit clusters linked by the
 * PCS bonding chain; without such a group the later run does nothing. The run binds the timing
 * netlist, builds a map of setting delays per power mode, and follows each channel's clock
 * backwards through muxes and routes. The latest known channel is the reference, and the others
 * get the setting whose delay is nearest to their lag. Timing delays are in seconds, table delays
 * in femtoseconds, and the comparison is in picoseconds.
 */
#include "periph/hssi/hssi_rw_tx_deskew_op.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_set>

#include "host/base/cfg.h"
#include "host/base/ztl_hash_set_lite.h"
#include "host/device/dev_operating_conditions.h"
#include "host/device/hinf_device_data.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cut_hssi_netlist_util.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/tdb.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_rw_tx_deskew_op"

namespace {

// These two are plain casts that keep the table rows short. They check no range, so a mistyped
// number gives a row that is simply never matched.
constexpr auto SG = [](int grade) { return static_cast<DEV_SPEED_GRADE_ENUM>(grade); };
constexpr auto PM = [](int mode) { return static_cast<CDB_PM_POWER_MODE_ENUM>(mode); };

// Delay ranges of the deskew settings (femtoseconds) by speed grade, die temperature and power
// mode. Rows of one speed grade and temperature carry the same delays in every power mode.
const HSSI_RW_TX_DESKEW_OP_DESKEW_SETTINGS_DELAY k_settings_delays[] = {
    {SG(47), 0, PM(2), {{0, 0}, {20392, 25787}, {40259, 51684}, {59809, 77611}, {79933, 102783}, {100031, 129493}, {119411, 154565}, {138893, 179756}, {159078, 206082}, {178824, 231463}, {197540, 255482}, {250804, 317806}, {305619, 383238}, {360523, 448162}, {416012, 514555}}},
    {SG(47), 0, PM(0), {{0, 0}, {20392, 25787}, {40259, 51684}, {59809, 77611}, {79933, 102783}, {100031, 129493}, {119411, 154565}, {138893, 179756}, {159078, 206082}, {178824, 231463}, {197540, 255482}, {250804, 317806}, {305619, 383238}, {360523, 448162}, {416012, 514555}}},
    {SG(47), 0, PM(1), {{0, 0}, {20392, 25787}, {40259, 51684}, {59809, 77611}, {79933, 102783}, {100031, 129493}, {119411, 154565}, {138893, 179756}, {159078, 206082}, {178824, 231463}, {197540, 255482}, {250804, 317806}, {305619, 383238}, {360523, 448162}, {416012, 514555}}},
    {SG(47), 100, PM(2), {{0, 0}, {20703, 25809}, {40903, 52121}, {60809, 76767}, {81329, 102854}, {101853, 128975}, {121672, 155815}, {141623, 180561}, {162325, 206621}, {182605, 233123}, {201854, 256650}, {256778, 320117}, {313522, 388117}, {370582, 454093}, {428478, 521633}}},
    {SG(47), 100, PM(0), {{0, 0}, {20703, 25809}, {40903, 52121}, {60809, 76767}, {81329, 102854}, {101853, 128975}, {121672, 155815}, {141623, 180561}, {162325, 206621}, {182605, 233123}, {201854, 256650}, {256778, 320117}, {313522, 388117}, {370582, 454093}, {428478, 521633}}},
    {SG(47), 100, PM(1), {{0, 0}, {20703, 25809}, {40903, 52121}, {60809, 76767}, {81329, 102854}, {101853, 128975}, {121672, 155815}, {141623, 180561}, {162325, 206621}, {182605, 233123}, {201854, 256650}, {256778, 320117}, {313522, 388117}, {370582, 454093}, {428478, 521633}}},
    {SG(47), -40, PM(2), {{0, 0}, {20204, 25742}, {39879, 51578}, {59233, 77428}, {79146, 102509}, {99025, 129107}, {118185, 154058}, {137439, 179113}, {157379, 205280}, {176877, 230492}, {195350, 254337}, {247883, 316146}, {301883, 380938}, {355907, 445126}, {410442, 510662}}},
    {SG(47), -40, PM(0), {{0, 0}, {20204, 25742}, {39879, 51578}, {59233, 77428}, {79146, 102509}, {99025, 129107}, {118185, 154058}, {137439, 179113}, {157379, 205280}, {176877, 230492}, {195350, 254337}, {247883, 316146}, {301883, 380938}, {355907, 445126}, {410442, 510662}}},
    {SG(47), -40, PM(1), {{0, 0}, {20204, 25742}, {39879, 51578}, {59233, 77428}, {79146, 102509}, {99025, 129107}, {118185, 154058}, {137439, 179113}, {157379, 205280}, {176877, 230492}, {195350, 254337}, {247883, 316146}, {301883, 380938}, {355907, 445126}, {410442, 510662}}},
    {SG(12), 0, PM(2), {{0, 0}, {54306, 71580}, {107156, 143249}, {159108, 214784}, {212528, 284028}, {265821, 357279}, {317154, 425829}, {368704, 494499}, {422056, 566044}, {474191, 634808}, {523555, 699691}, {663765, 867179}, {807632, 1041669}, {951300, 1213436}, {1096059, 1387682}}},
    {SG(12), 0, PM(0), {{0, 0}, {54306, 71580}, {107156, 143249}, {159108, 214784}, {212528, 284028}, {265821, 357279}, {317154, 425829}, {368704, 494499}, {422056, 566044}, {474191, 634808}, {523555, 699691}, {663765, 867179}, {807632, 1041669}, {951300, 1213436}, {1096059, 1387682}}},
    {SG(12), 0, PM(1), {{0, 0}, {54306, 71580}, {107156, 143249}, {159108, 214784}, {212528, 284028}, {265821, 357279}, {317154, 425829}, {368704, 494499}, {422056, 566044}, {474191, 634808}, {523555, 699691}, {663765, 867179}, {807632, 1041669}, {951300, 1213436}, {1096059, 1387682}}},
    {SG(12), 100, PM(2), {{0, 0}, {50742, 66053}, {100195, 132286}, {148876, 198492}, {199004, 262672}, {249084, 330668}, {297392, 394395}, {345971, 458328}, {396321, 525037}, {445592, 589252}, {492310, 649930}, {625346, 806965}, {762386, 971193}, {899781, 1133499}, {1038773, 1298811}}},
    {SG(12), 100, PM(0), {{0, 0}, {50742, 66053}, {100195, 132286}, {148876, 198492}, {199004, 262672}, {249084, 330668}, {297392, 394395}, {345971, 458328}, {396321, 525037}, {445592, 589252}, {492310, 649930}, {625346, 806965}, {762386, 971193}, {899781, 1133499}, {1038773, 1298811}}},
    {SG(12), 100, PM(1), {{0, 0}, {50742, 66053}, {100195, 132286}, {148876, 198492}, {199004, 262672}, {249084, 330668}, {297392, 394395}, {345971, 458328}, {396321, 525037}, {445592, 589252}, {492310, 649930}, {625346, 806965}, {762386, 971193}, {899781, 1133499}, {1038773, 1298811}}},
    {SG(12), -40, PM(2), {{0, 0}, {55918, 74029}, {110301, 148121}, {163723, 220767}, {218618, 292854}, {273346, 366975}, {326027, 439815}, {378894, 508561}, {433573, 582621}, {486968, 657123}, {537492, 724650}, {680819, 894117}, {827610, 1070117}, {973918, 1246093}, {1121050, 1425346}}},
    {SG(12), -40, PM(0), {{0, 0}, {55918, 74029}, {110301, 148121}, {163723, 220767}, {218618, 292854}, {273346, 366975}, {326027, 439815}, {378894, 508561}, {433573, 582621}, {486968, 657123}, {537492, 724650}, {680819, 894117}, {827610, 1070117}, {973918, 1246093}, {1121050, 1425346}}},
    {SG(12), -40, PM(1), {{0, 0}, {55918, 74029}, {110301, 148121}, {163723, 220767}, {218618, 292854}, {273346, 366975}, {326027, 439815}, {378894, 508561}, {433573, 582621}, {486968, 657123}, {537492, 724650}, {680819, 894117}, {827610, 1070117}, {973918, 1246093}, {1121050, 1425346}}},
    {SG(16), 0, PM(2), {{0, 0}, {64226, 84225}, {126767, 168566}, {188280, 252761}, {251569, 334271}, {314743, 420509}, {375631, 501223}, {436810, 582090}, {500165, 666354}, {562112, 747355}, {620799, 823794}, {787667, 1021160}, {959163, 1226849}, {1130702, 1429405}, {1303829, 1634961}}},
    {SG(16), 0, PM(0), {{0, 0}, {64226, 84225}, {126767, 168566}, {188280, 252761}, {251569, 334271}, {314743, 420509}, {375631, 501223}, {436810, 582090}, {500165, 666354}, {562112, 747355}, {620799, 823794}, {787667, 1021160}, {959163, 1226849}, {1130702, 1429405}, {1303829, 1634961}}},
    {SG(16), 0, PM(1), {{0, 0}, {64226, 84225}, {126767, 168566}, {188280, 252761}, {251569, 334271}, {314743, 420509}, {375631, 501223}, {436810, 582090}, {500165, 666354}, {562112, 747355}, {620799, 823794}, {787667, 1021160}, {959163, 1226849}, {1130702, 1429405}, {1303829, 1634961}}},
    {SG(16), 100, PM(2), {{0, 0}, {59140, 76777}, {116811, 153768}, {173613, 230735}, {232136, 305351}, {290638, 384409}, {347100, 458510}, {403911, 532854}, {462824, 610433}, {520510, 685117}, {575234, 755692}, {731230, 938364}, {892164, 1129438}, {1053762, 1318312}, {1217491, 1510721}}},
    {SG(16), 100, PM(0), {{0, 0}, {59140, 76777}, {116811, 153768}, {173613, 230735}, {232136, 305351}, {290638, 384409}, {347100, 458510}, {403911, 532854}, {462824, 610433}, {520510, 685117}, {575234, 755692}, {731230, 938364}, {892164, 1129438}, {1053762, 1318312}, {1217491, 1510721}}},
    {SG(16), 100, PM(1), {{0, 0}, {59140, 76777}, {116811, 153768}, {173613, 230735}, {232136, 305351}, {290638, 384409}, {347100, 458510}, {403911, 532854}, {462824, 610433}, {520510, 685117}, {575234, 755692}, {731230, 938364}, {892164, 1129438}, {1053762, 1318312}, {1217491, 1510721}}},
    {SG(16), -40, PM(2), {{0, 0}, {66758, 86247}, {132015, 172242}, {196173, 259872}, {261822, 343555}, {328352, 432053}, {393144, 517417}, {457756, 599437}, {523970, 687583}, {588879, 772992}, {648949, 853631}, {818160, 1056449}, {992856, 1265684}, {1169019, 1478009}, {1346223, 1692264}}},
    {SG(16), -40, PM(0), {{0, 0}, {66758, 86247}, {132015, 172242}, {196173, 259872}, {261822, 343555}, {328352, 432053}, {393144, 517417}, {457756, 599437}, {523970, 687583}, {588879, 772992}, {648949, 853631}, {818160, 1056449}, {992856, 1265684}, {1169019, 1478009}, {1346223, 1692264}}},
    {SG(16), -40, PM(1), {{0, 0}, {66758, 86247}, {132015, 172242}, {196173, 259872}, {261822, 343555}, {328352, 432053}, {393144, 517417}, {457756, 599437}, {523970, 687583}, {588879, 772992}, {648949, 853631}, {818160, 1056449}, {992856, 1265684}, {1169019, 1478009}, {1346223, 1692264}}},
    {SG(6), 0, PM(2), {{0, 0}, {46453, 61972}, {91647, 123948}, {136060, 185735}, {181713, 245472}, {227245, 308589}, {271089, 367583}, {315105, 426611}, {360646, 488035}, {405134, 546999}, {447245, 602568}, {566789, 745710}, {689348, 894364}, {811632, 1040218}, {934738, 1187677}}},
    {SG(6), 0, PM(0), {{0, 0}, {46453, 61972}, {91647, 123948}, {136060, 185735}, {181713, 245472}, {227245, 308589}, {271089, 367583}, {315105, 426611}, {360646, 488035}, {405134, 546999}, {447245, 602568}, {566789, 745710}, {689348, 894364}, {811632, 1040218}, {934738, 1187677}}},
    {SG(6), 0, PM(1), {{0, 0}, {46453, 61972}, {91647, 123948}, {136060, 185735}, {181713, 245472}, {227245, 308589}, {271089, 367583}, {315105, 426611}, {360646, 488035}, {405134, 546999}, {447245, 602568}, {566789, 745710}, {689348, 894364}, {811632, 1040218}, {934738, 1187677}}},
    {SG(6), 100, PM(2), {{0, 0}, {43869, 57764}, {86605, 115614}, {128655, 173370}, {171937, 229291}, {215158, 288462}, {256832, 343849}, {298722, 399347}, {342120, 457183}, {384570, 512786}, {424803, 565263}, {539283, 700786}, {657070, 842065}, {775020, 981234}, {894198, 1122508}}},
    {SG(6), 100, PM(0), {{0, 0}, {43869, 57764}, {86605, 115614}, {128655, 173370}, {171937, 229291}, {215158, 288462}, {256832, 343849}, {298722, 399347}, {342120, 457183}, {384570, 512786}, {424803, 565263}, {539283, 700786}, {657070, 842065}, {775020, 981234}, {894198, 1122508}}},
    {SG(6), 100, PM(1), {{0, 0}, {43869, 57764}, {86605, 115614}, {128655, 173370}, {171937, 229291}, {215158, 288462}, {256832, 343849}, {298722, 399347}, {342120, 457183}, {384570, 512786}, {424803, 565263}, {539283, 700786}, {657070, 842065}, {775020, 981234}, {894198, 1122508}}},
    {SG(6), -40, PM(2), {{0, 0}, {47522, 63611}, {93727, 127188}, {139104, 190533}, {185720, 251740}, {232182, 316371}, {276894, 376743}, {321752, 437112}, {368136, 499892}, {413418, 560120}, {456254, 616846}, {577712, 762809}, {702014, 914147}, {825812, 1062380}, {950211, 1211981}}},
    {SG(6), -40, PM(0), {{0, 0}, {47522, 63611}, {93727, 127188}, {139104, 190533}, {185720, 251740}, {232182, 316371}, {276894, 376743}, {321752, 437112}, {368136, 499892}, {413418, 560120}, {456254, 616846}, {577712, 762809}, {702014, 914147}, {825812, 1062380}, {950211, 1211981}}},
    {SG(6), -40, PM(1), {{0, 0}, {47522, 63611}, {93727, 127188}, {139104, 190533}, {185720, 251740}, {232182, 316371}, {276894, 376743}, {321752, 437112}, {368136, 499892}, {413418, 560120}, {456254, 616846}, {577712, 762809}, {702014, 914147}, {825812, 1062380}, {950211, 1211981}}},
};

// The PCS, buffer, CGB and serializer elements are looked up inside a channel's cluster. The fPLL,
// CDR PLL and LC PLL elements are instead compared with the atom found to drive the clock.
constexpr DEV_ELEMENT_ENUM E_8G_TX_PCS = static_cast<DEV_ELEMENT_ENUM>(1883);
constexpr DEV_ELEMENT_ENUM E_CMU_FPLL = static_cast<DEV_ELEMENT_ENUM>(1342);
constexpr DEV_ELEMENT_ENUM E_PMA_TX_BUF = static_cast<DEV_ELEMENT_ENUM>(1891);
constexpr DEV_ELEMENT_ENUM E_PMA_TX_CGB = static_cast<DEV_ELEMENT_ENUM>(1892);
constexpr DEV_ELEMENT_ENUM E_PMA_TX_SER = static_cast<DEV_ELEMENT_ENUM>(1893);
constexpr DEV_ELEMENT_ENUM E_CDR_PLL = static_cast<DEV_ELEMENT_ENUM>(1946);
constexpr DEV_ELEMENT_ENUM E_LC_PLL = static_cast<DEV_ELEMENT_ENUM>(1948);
constexpr DB_OUTPUT_PORT_TYPE OPORT_CGB_CLOCK = static_cast<DB_OUTPUT_PORT_TYPE>(9471);
constexpr DB_INPUT_PORT_TYPE IPORT_PLL_REFCLK = static_cast<DB_INPUT_PORT_TYPE>(3156);
constexpr CGA_ENUM_DATA_ENUM PARAM_POWER_MODE = static_cast<CGA_ENUM_DATA_ENUM>(7738);
constexpr CGA_ENUM_DATA_ENUM PARAM_CGB_CLOCK_SELECT = static_cast<CGA_ENUM_DATA_ENUM>(8951);
constexpr CGA_ENUM_DATA_ENUM PARAM_DRIVER_SELECT = static_cast<CGA_ENUM_DATA_ENUM>(8679);
// This parameter decides which of the next two selects is in force for an fPLL: value 0 uses the
// first, value 1 the second.
constexpr CGA_ENUM_DATA_ENUM PARAM_FPLL_SW_REFCLK_SRC = static_cast<CGA_ENUM_DATA_ENUM>(7802);
constexpr CGA_ENUM_DATA_ENUM PARAM_FPLL_REFCLK_SELECT_0 = static_cast<CGA_ENUM_DATA_ENUM>(7815);
constexpr CGA_ENUM_DATA_ENUM PARAM_FPLL_REFCLK_SELECT_1 = static_cast<CGA_ENUM_DATA_ENUM>(7816);
constexpr CGA_ENUM_DATA_ENUM PARAM_LC_REFCLK_SELECT = static_cast<CGA_ENUM_DATA_ENUM>(8748);
constexpr CGA_ENUM_DATA_ENUM PARAM_CLK_DIVTX_DESKEW = static_cast<CGA_ENUM_DATA_ENUM>(8957);

// A channel whose clock-output delay is unknown (a stage without a usable delay).
constexpr int k_unknown_delay_ps = -2147483647;

// Sum of two stage delays in seconds; unknown when either is.
float add_delay(float a, float b) { return a == TDB_NO_DELAY || b == TDB_NO_DELAY ? TDB_NO_DELAY : a + b; }

// The mean of a path's early (smallest of values 0 to 3) and late (largest of values 4 to 7)
// delay, markers passed over; unknown when every early or every late value is the marker, since
// the marker is no delay to average.
float stage_delay(const TAPI_TIMING_EDGE_DELAYS& delays) {
  // Both ends start at the marker, so the first usable value is taken whatever its size or sign.
  // With early values of 100 and 110 ps and late values of 130 and 140 ps, the ends are 100 and
  // 140 and the result is 120 ps.
  float early = TDB_NO_DELAY;
  float late = TDB_NO_DELAY;
  for (int i = 0; i < 4; ++i) {
    const float e = delays.values[i];
    if (e != TDB_NO_DELAY && (early == TDB_NO_DELAY || e < early)) early = e;
    const float l = delays.values[i + 4];
    if (l != TDB_NO_DELAY && (late == TDB_NO_DELAY || l > late)) late = l;
  }
  // One missing end is enough to give up, because averaging the marker with a real delay would
  // produce a number that looks valid.
  if (early == TDB_NO_DELAY || late == TDB_NO_DELAY) return TDB_NO_DELAY;
  return (early + late) * 0.5f;
}

// Seconds to whole picoseconds, half away from zero; unknown for the marker and for values that
// are not finite or lie outside the 32-bit range.
int to_picoseconds(float seconds) {
  if (seconds == TDB_NO_DELAY || !std::isfinite(seconds)) return k_unknown_delay_ps;
  // A delay of 1.25e-10 s becomes 125 ps here. The half is added in double, where it is not lost
  // to float precision, before the value is narrowed again.
  const float ps = seconds * 1e12f;
  const float rounded = static_cast<float>(ps >= 0 ? static_cast<double>(ps) + 0.5 : static_cast<double>(ps) - 0.5);
  // The negated form also rejects a product that overflowed to infinity. Both bounds are exact
  // powers of two in float, and the largest int is not, so the upper test must be strict. The
  // float next above the lower bound is -2147483520, so no accepted delay can equal the unknown
  // marker.
  if (!(rounded > -2147483648.0f && rounded < 2147483648.0f)) return k_unknown_delay_ps;
  return static_cast<int>(rounded);
}

// Clears the members bound for one run of work() however it ends.
struct BINDING_GUARD {
  // These are references to the object's own pointers, so the destructor resets the members
  // themselves. It matters most for the utility, which is a local of the run: without the reset
  // the member would point at a destroyed object after any return.
  TDB_NETLIST*& netlist;
  TDB_UTILITY*& utility;
  AMM_ATOM_MOD_UTILITY*& amu;
  ~BINDING_GUARD() {
    netlist = nullptr;
    utility = nullptr;
    amu = nullptr;
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The exported owner

HSSI_RW_TX_DESKEW_OP::HSSI_RW_TX_DESKEW_OP(CDB_ATOM_NETLIST* netlist) : m_impl(hssi_new<HSSI_RW_TX_DESKEW_OP_IMPL>(HSSI_SOURCE, netlist)) {}

HSSI_RW_TX_DESKEW_OP::~HSSI_RW_TX_DESKEW_OP() { hssi_delete(m_impl); }

bool HSSI_RW_TX_DESKEW_OP::init() { return m_impl->init(); }

void HSSI_RW_TX_DESKEW_OP::work() { m_impl->work(); }

// ---------------------------------------------------------------------------------------------
// Bonded interfaces

HSSI_RW_TX_DESKEW_OP_IMPL::HSSI_RW_TX_DESKEW_OP_IMPL(CDB_ATOM_NETLIST* netlist) : m_netlist(netlist) {}

// The object owns the channel lists, the device data and the netlist utility. The clusters inside
// the lists are not freed here. The const_cast is needed because the device data is held as
// pointer to const while its destroy function takes a non-const one.
HSSI_RW_TX_DESKEW_OP_IMPL::~HSSI_RW_TX_DESKEW_OP_IMPL() {
  for (CHANNELS*& channels : m_bonded_interfaces) hssi_delete(channels);
  if (m_device_data != nullptr) {
    hinf_device_data_destroy(const_cast<HINF_DEVICE_DATA*>(m_device_data));
    m_device_data = nullptr;
  }
  if (m_netlist_util != nullptr) {
    CUT_HSSI_NETLIST_UTIL::destroy(m_netlist_util);
    m_netlist_util = nullptr;
  }
}

// False means either that something needed was not available or that no channels are bonded; the
// caller cannot tell these apart. In both cases the interface list is empty, so a later run
// returns at once. What was created before a failed step stays in the members and is released by
// the destructor.
bool HSSI_RW_TX_DESKEW_OP_IMPL::init() {
  // Initialisation may run once per object: a second run would overwrite the owned pointers and
  // append the same interfaces again.
  if (!(m_netlist_util == nullptr && m_device_data == nullptr && m_bonded_interfaces.empty())) {
    hssi_internal_error("m_netlist_util == NULL && m_device_data == NULL && m_bonded_interfaces.empty()", HSSI_SOURCE, __LINE__);
  }
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (device == nullptr || device->get_basic_info() == nullptr) return false;
  const DEV_FAMILY_ENUM family = device->get_basic_info()->get_family_enum();
  const DEV_FAMILY_ENUM base_family = DEV_FAMILY_MANAGER::get_base_family_enum(family);

  m_netlist_util = CUT_HSSI_NETLIST_UTIL::create(m_netlist, base_family, family);
  if (m_netlist_util == nullptr) return false;
  const std::vector<CUT_HSSI_CLUSTER*>* clusters = m_netlist_util->get_clusters(HINF_CLUSTER_TYPE_TX_CHANNEL);
  if (clusters == nullptr) return false;

  m_device_data = hinf_device_data_create(base_family, family);
  const HINF_BONDING_CHAIN_PORT_RECORD* ports = m_device_data->get_bonding_chain_port_record();
  if (ports == nullptr) return false;
  // The chain is described per device family by a port record. Entry 0 is the output that leads
  // down the chain and entry 2 the one that leads up.
  const auto down = static_cast<DB_OUTPUT_PORT_TYPE>(ports->port_types[0]);
  const auto up = static_cast<DB_OUTPUT_PORT_TYPE>(ports->port_types[2]);

  std::unordered_set<const CUT_HSSI_CLUSTER*> taken;
  for (const CUT_HSSI_CLUSTER* cluster : *clusters) {
    // A cluster already placed in an interface, or already tried as a starting point, is skipped.
    // For a chain A-B-C the walk from A takes B and C as well, so they do not open interfaces of
    // their own.
    if (!taken.insert(cluster).second) continue;
    CHANNELS bonded;
    // The start may lie in the middle of a chain, so both directions are walked. The second walk
    // sees the channels found by the first and stops on meeting one of them.
    find_bonded_channels(&bonded, cluster, E_8G_TX_PCS, up);
    find_bonded_channels(&bonded, cluster, E_8G_TX_PCS, down);
    // An empty list means that neither walk found a neighbour. The channel is then alone and has
    // nothing to be aligned with.
    if (bonded.empty()) continue;
    for (const CUT_HSSI_CLUSTER* c : bonded) taken.insert(c);
    // The starting channel goes last, after the walks. Its PCS atom must exist, since a walk
    // without it finds nothing, and the run relies on this position when it names the interface in
    // a message.
    bonded.push_back(cluster);
    m_bonded_interfaces.push_back(hssi_new<CHANNELS>(HSSI_SOURCE, std::move(bonded)));
  }
  hssi_debug_printf("HSSI_RW_TX_DESKEW_OP: %zu bonded interfaces", m_bonded_interfaces.size());
  return !m_bonded_interfaces.empty();
}

// Follows one output port from atom to atom and appends the transmit channel that holds each atom.
// The starting channel itself is not appended; the caller does that. A channel without the element
// adds nothing.
void HSSI_RW_TX_DESKEW_OP_IMPL::find_bonded_channels(CHANNELS* bonded_channels, const CUT_HSSI_CLUSTER* channel,
                                                     DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE port) {
  if (!(bonded_channels != nullptr && channel != nullptr)) {
    hssi_internal_error("bonded_channels != NULL && channel != NULL", HSSI_SOURCE, __LINE__);
  }
  CDB_ATOM_NODE* atom = channel->find_atom(element);
  if (atom == nullptr) return;
  // A chain that leads back to an atom it passed (or to the channel it started from) ends there,
  // so that a malformed ring cannot keep the walk going.
  std::unordered_set<const CDB_ATOM_NODE*> met{atom};
  // Channels from the walk in the other direction count as passed too. In a ring A-B-C started at
  // A, the upward walk adds B and C and stops on reaching A. The downward walk then meets C first
  // and stops at once, so no channel is listed twice.
  for (const CUT_HSSI_CLUSTER* c : *bonded_channels) {
    if (CDB_ATOM_NODE* a = c->find_atom(element)) met.insert(a);
  }
  while ((atom = find_next_bonded_atom(atom, port)) != nullptr) {
    if (!met.insert(atom).second) {
      hssi_debug_printf("HSSI_RW_TX_DESKEW_OP: bonding chain returns to %s; the walk ends there", atom->get_string_hpath().c_str());
      return;
    }
    // An atom outside any transmit channel cluster adds no entry, but the walk goes on from it.
    if (const CUT_HSSI_CLUSTER* found = m_netlist_util->find_ancestor_cluster(HINF_CLUSTER_TYPE_TX_CHANNEL, atom)) {
      bonded_channels->push_back(found);
    }
  }
}

CDB_ATOM_NODE* HSSI_RW_TX_DESKEW_OP_IMPL::find_next_bonded_atom(CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port) {
  if (atom == nullptr) hssi_internal_error("atom != NULL", HSSI_SOURCE, __LINE__);
  const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(port, 0);
  // The chain continues only through an output with exactly one load. With none it has ended, and
  // with several there is no single next atom. The test also guarantees that the first fanout read
  // below exists.
  if (oterm == nullptr || !oterm->has_fanout_exactly(1, CDB_TRAVERSE)) return nullptr;
  return (*oterm->begin_iterm_fanout(CDB_TRAVERSE))->get_my_node();
}

void HSSI_RW_TX_DESKEW_OP_IMPL::work() {
  // Without a bonded interface nothing needs the delay map, so a part whose speed grade the
  // table does not know still succeeds.
  if (m_bonded_interfaces.empty()) return;
  const TDC_ACCESSORIES* accessories = tdc_get_accessories();
  if (accessories == nullptr) return;
  // The guard is set before the first member is bound, so each return below it leaves the three
  // members null again.
  BINDING_GUARD guard{m_tdb_netlist, m_tdb_utility, m_amu};
  m_tdb_netlist = accessories->get_tdb_netlist();
  if (m_tdb_netlist == nullptr) return;
  // The utility lives on the stack for this run only, and the delay sums of every channel go
  // through the member that points to it.
  TDB_UTILITY utility(1000);
  m_tdb_utility = &utility;
  // Without a flow environment the modification utility stays null, and settings are then written
  // through the parameter interface directly.
  if (PFLOW_ENV* env = PFLOW_ENV::get()) m_amu = env->amu();
  // The map depends on the part and not on the interface, so it is built once, before the first
  // channel is measured.
  if (!build_setting_delay_map()) {
    // The part's speed grade has no deskew delays: each bonded interface keeps the settings that
    // the bonding feature estimated from the placement, and the user is told which.
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // The map builder returns false only after it has found both the device and its part info
    // present, so they can be used here without another test.
    const DEV_PART_ENUM part = device->get_part_info()->get_part();
    for (const CHANNELS* channels : m_bonded_interfaces) {
      CDB_ATOM_NODE* pcs = channels->back()->find_atom(E_8G_TX_PCS);
      MSG_POST* msg = hssi_make_msg_tx_deskew_no_speed_grade_delays(pcs != nullptr ? pcs->get_string_hpath() : std::string("?"),
                                                                   static_cast<int>(channels->size()), device->get_name(),
                                                                   static_cast<int>(DEV_PART_MANAGER::get_speed_of(part)));
      msg->post();
      delete msg;
    }
    return;
  }
  for (const CHANNELS* channels : m_bonded_interfaces) compute_deskew_settings(*channels);
}

// ---------------------------------------------------------------------------------------------
// Settings table and delay map

const HSSI_RW_TX_DESKEW_OP_DESKEW_SETTINGS_DELAY* HSSI_RW_TX_DESKEW_OP_IMPL::find_deskew_settings_delay_for_operating_conditions(
    DEV_SPEED_GRADE_ENUM speed, int temperature, CDB_PM_POWER_MODE_ENUM power_mode) const {
  // Speed grade and power mode must match exactly; only the temperature may differ. For 85 degrees
  // the distances to the 0, 100 and -40 rows are 85, 15 and 125, so the 100 row is chosen.
  const HSSI_RW_TX_DESKEW_OP_DESKEW_SETTINGS_DELAY* best = nullptr;
  long long best_distance = 0;
  for (const HSSI_RW_TX_DESKEW_OP_DESKEW_SETTINGS_DELAY& row : k_settings_delays) {
    if (row.speed_grade != speed || row.power_mode != power_mode) continue;
    const long long distance = std::llabs(static_cast<long long>(row.temperature) - temperature);
    // The strict comparison keeps the earlier row on a tie. At 50 degrees the 0 and 100 rows are
    // equally far away, and the 0 row wins because it comes first in the table.
    if (best == nullptr || distance < best_distance) {
      best = &row;
      best_distance = distance;
    }
  }
  return best;
}

// Fills one list of picosecond delays per power mode, indexed by setting number minus one. False
// means that a needed table row does not exist, and the map is then left wholly empty and never
// half filled.
bool HSSI_RW_TX_DESKEW_OP_IMPL::build_setting_delay_map() {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  for (std::vector<int32_t>& delays : m_setting_delays) delays.clear();
  // Without a device or part info the map stays empty but the result is true. No message is posted
  // for the interfaces, and the empty lists keep any setting from being written.
  if (device == nullptr || device->get_part_info() == nullptr) return true;
  const DEV_PART_ENUM part = device->get_part_info()->get_part();
  const DEV_SPEED_GRADE_ENUM speed = DEV_PART_MANAGER::get_speed_of(part);
  const DEV_OPERATING_CONDITIONS conditions;
  const int slow = DEV_OPERATING_CONDITIONS::get_temperature_from_timing_model_enum(conditions.get_default_slow_timing_corner(part));
  const int fast = DEV_OPERATING_CONDITIONS::get_temperature_from_timing_model_enum(conditions.get_default_fast_timing_corner(part));
  for (int p = 0; p < CDB_PM_POWER_MODE_MAX; ++p) {
    // Four rows bound each delay: the part's own speed grade and grade 47, each at the
    // temperatures of the slow and the fast corner. Every power mode needs all four, so raising
    // the number of modes requires new table rows for grade 47 and for each supported grade.
    const HSSI_RW_TX_DESKEW_OP_DESKEW_SETTINGS_DELAY* rows[] = {
        find_deskew_settings_delay_for_operating_conditions(speed, slow, PM(p)),
        find_deskew_settings_delay_for_operating_conditions(speed, fast, PM(p)),
        find_deskew_settings_delay_for_operating_conditions(SG(47), slow, PM(p)),
        find_deskew_settings_delay_for_operating_conditions(SG(47), fast, PM(p))};
    for (const auto* row : rows) {
      if (row == nullptr) {
        for (std::vector<int32_t>& delays : m_setting_delays) delays.clear();
        return false;
      }
    }
    std::vector<int32_t>& delays = m_setting_delays[p];
    delays.assign(HSSI_RW_TX_DESKEW_SETTING_COUNT, 0);
    for (int s = 0; s < HSSI_RW_TX_DESKEW_SETTING_COUNT; ++s) {
      int32_t lo = rows[0]->delays[s][0];
      int32_t hi = rows[0]->delays[s][1];
      for (const auto* row : rows) {
        lo = std::min(lo, row->delays[s][0]);
        hi = std::max(hi, row->delays[s][1]);
      }
      // This is the midpoint of the widest range, turned from femtoseconds to picoseconds:
      // dividing by 2000 halves and converts, and adding 1000 rounds to nearest. For the second
      // setting of grade 12 with corners at 100 and -40 degrees, the lowest value is 20204 and the
      // highest 74029. Their sum plus 1000 is 95233, which gives 47 ps.
      delays[s] = static_cast<int32_t>((static_cast<long long>(lo) + hi + 1000) / 2000);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Timing walk and setting choice

void HSSI_RW_TX_DESKEW_OP_IMPL::compute_deskew_settings(const CHANNELS& channels) const {
  if (channels.empty()) hssi_internal_error("!(channels.empty())", HSSI_SOURCE, __LINE__);
  // When all channels take their clock from the same output, whatever lies before it delays them
  // equally and cancels out. Only each channel's own stage then has to be measured.
  const bool common = check_if_common_mcgb(channels);
  std::vector<int> channel_delays;
  channel_delays.reserve(channels.size());
  for (const CUT_HSSI_CLUSTER* channel : channels) channel_delays.push_back(compute_clock_output_delay_for_channel(channel, common));
  if (channels.size() != channel_delays.size()) hssi_internal_error("channels.size() == channel_delays.size()", HSSI_SOURCE, __LINE__);

  // A channel whose delay is unknown takes no part in the latest delay and is not written: its lag
  // cannot be known, and a made-up number would move every other channel's setting.
  bool any_known = false;
  int latest = 0;
  for (int d : channel_delays) {
    if (d == k_unknown_delay_ps) continue;
    // The first known delay is taken as it is, not compared with the initial zero, so an interface
    // whose delays are all negative still gets its true latest value.
    latest = any_known ? std::max(latest, d) : d;
    any_known = true;
  }
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (channel_delays[i] == k_unknown_delay_ps) {
      hssi_debug_printf("HSSI_RW_TX_DESKEW_OP: channel %zu of its interface has no known clock delay; its setting is not written", i);
      continue;
    }
    // Known delays of 310, 325 and 300 ps give lags of 15, 0 and 25 ps. No lag is negative, since
    // the latest is at least as large as each known delay. The difference is formed in 64 bits and
    // capped because two int delays of opposite sign can be further apart than an int can hold.
    const long long extra = static_cast<long long>(latest) - channel_delays[i];
    compute_and_set_deskew_for_channel(channels[i], static_cast<int>(std::min<long long>(extra, std::numeric_limits<int>::max())));
  }
}

// Compares the clock source outputs by identity. Channels whose source cannot be found all yield
// null and count as equal, so an interface without a single source is treated as common, as is an
// empty one.
bool HSSI_RW_TX_DESKEW_OP_IMPL::check_if_common_mcgb(const CHANNELS& channels) const {
  if (channels.empty()) return true;
  const CDB_ATOM_OTERM* first = find_xn_src_oterm_for_channel(channels.front());
  for (std::size_t i = 1; i < channels.size(); ++i) {
    if (find_xn_src_oterm_for_channel(channels[i]) != first) return false;
  }
  return true;
}

CDB_ATOM_OTERM* HSSI_RW_TX_DESKEW_OP_IMPL::find_xn_src_oterm_for_channel(const CUT_HSSI_CLUSTER* channel) const {
  if (channel == nullptr) return nullptr;
  CDB_ATOM_NODE* cgb = channel->find_atom(E_PMA_TX_CGB);
  if (cgb == nullptr) return nullptr;
  // The configured select value decides which CGB input is live, so the source is that of the
  // selected input and not of whichever inputs happen to be connected.
  const CDB_ATOM_ITERM* input = find_iterm_for_input_mux(cgb, PARAM_CGB_CLOCK_SELECT);
  return input != nullptr ? input->get_source(CDB_TRAVERSE) : nullptr;
}

// Adds up the clock path backwards from the CGB output. A stage that does not exist adds 0, while
// a stage that exists without a usable delay makes the whole channel unknown. With 100 ps for the
// CGB stage, 55 ps for its driver and 30 ps for the reference clock, the result is 100 ps for a
// common source and 185 ps otherwise.
int HSSI_RW_TX_DESKEW_OP_IMPL::compute_clock_output_delay_for_channel(const CUT_HSSI_CLUSTER* channel, bool common) const {
  if (channel == nullptr) hssi_internal_error("channel != NULL", HSSI_SOURCE, __LINE__);
  CDB_ATOM_NODE* cgb = channel->find_atom(E_PMA_TX_CGB);
  // No CGB, or no clock output on it, gives a known delay of 0 and not the unknown marker, so such
  // a channel still takes part in the comparison.
  if (cgb == nullptr) return 0;
  CDB_ATOM_OTERM* clock = cgb->get_output_term_by_type(OPORT_CGB_CLOCK, 0);
  if (clock == nullptr) return 0;
  CDB_ATOM_OTERM* driver = nullptr;
  float d = find_routing_and_mux_delay(&driver, clock, PARAM_CGB_CLOCK_SELECT);
  if (!common && driver != nullptr) {
    // The same variable is passed as result and as input. That works because the input pointer is
    // copied into the call before the callee clears the result. If the driver's atom has no such
    // mux, the variable becomes null, the stage adds 0 and the reference-clock stage is skipped.
    d = add_delay(d, find_routing_and_mux_delay(&driver, driver, PARAM_DRIVER_SELECT));
    if (driver != nullptr) d = add_delay(d, find_refclk_and_pll_delay(driver));
  }
  const int ps = to_picoseconds(d);
  hssi_debug_printf("HSSI_RW_TX_DESKEW_OP: %s clock output delay %d ps", cgb->get_string_hpath().c_str(), ps);
  return ps;
}

// Measures one stage, from an output back through its atom's selected input to the output that
// drives this input. The source is handed back so that the caller can go on with the next stage
// from there; it is null when the path cannot be followed further.
float HSSI_RW_TX_DESKEW_OP_IMPL::find_routing_and_mux_delay(CDB_ATOM_OTERM** src_oterm, CDB_ATOM_OTERM* oterm,
                                                            CGA_ENUM_DATA_ENUM parameter) const {
  if (!(src_oterm != nullptr && oterm != nullptr)) hssi_internal_error("src_oterm != NULL && oterm != NULL", HSSI_SOURCE, __LINE__);
  *src_oterm = nullptr;
  CDB_ATOM_ITERM* input = find_iterm_for_input_mux(oterm->get_my_node(), parameter);
  // An atom without a selectable input for this parameter adds nothing, and the null source tells
  // the caller to stop.
  if (input == nullptr) return 0;
  float d = find_intra_atom_delay(input, oterm);
  *src_oterm = input->get_source(CDB_TRAVERSE);
  // An unconnected input has no route to measure, so only the delay inside the atom counts.
  if (*src_oterm != nullptr) d = add_delay(d, find_inter_atom_delay(*src_oterm, input));
  return d;
}

// Measures the stage that selects the PLL's reference clock: the select mux and the route into it.
// A missing reference input or an unconnected one counts as 0.
float HSSI_RW_TX_DESKEW_OP_IMPL::find_refclk_and_pll_delay(CDB_ATOM_OTERM* pll_oterm) const {
  if (pll_oterm == nullptr) return 0;
  CDB_ATOM_NODE* pll = pll_oterm->get_my_node();
  const DEV_ELEMENT_ENUM element = pll->get_default_dev_element();
  if (element == E_CDR_PLL) {
    // A CDR PLL used as transmit PLL selects its reference clock inside itself: no select atom
    // drives it, so no reference-clock stage is counted.
    hssi_debug_printf("HSSI_RW_TX_DESKEW_OP: %s is a CDR PLL; no reference-clock stage", pll->get_string_hpath().c_str());
    return 0;
  }
  if (element != E_CMU_FPLL && element != E_LC_PLL) {
    hssi_internal_error("Unknown PLL type in HSSI_RW_TX_DESKEW_OP_IMPL::find_refclk_and_pll_delay()", HSSI_SOURCE, __LINE__);
  }
  const CDB_ATOM_ITERM* refclk = pll->get_input_term_by_type(IPORT_PLL_REFCLK, 0);
  // The output that feeds the PLL's reference input belongs to the select atom, and the parameters
  // below are read from that atom, not from the PLL.
  CDB_ATOM_OTERM* select_term = refclk != nullptr ? refclk->get_source(CDB_TRAVERSE) : nullptr;
  if (select_term == nullptr) return 0;
  CGA_ENUM_DATA_ENUM parameter = PARAM_LC_REFCLK_SELECT;
  if (element == E_CMU_FPLL) {
    // For an fPLL the select atom holds two select parameters and a setting that says which one is
    // used. An LC PLL has a single select, which is the default chosen above.
    int source = 0;
    cga_current_interface()->get_enum_data(select_term->get_my_node(), PARAM_FPLL_SW_REFCLK_SRC, &source);
    if (source == 0) {
      parameter = PARAM_FPLL_REFCLK_SELECT_0;
    } else if (source == 1) {
      parameter = PARAM_FPLL_REFCLK_SELECT_1;
    } else {
      hssi_internal_error("Unknown switch over refclk source setting in HSSI_RW_TX_DESKEW_OP_IMPL::find_refclk_and_pll_delay()",
                          HSSI_SOURCE, __LINE__);
    }
  }
  // The walk ends at this stage, so the source it reports is not used.
  CDB_ATOM_OTERM* scratch = nullptr;
  return find_routing_and_mux_delay(&scratch, select_term, parameter);
}

// Turns a mux setting into the input it selects. The device data lists, for an element and a
// parameter, the input ports and the select value of each, paired by position. Null means that the
// element has no such mux, that the setting could not be read, or that no listed value equals it.
CDB_ATOM_ITERM* HSSI_RW_TX_DESKEW_OP_IMPL::find_iterm_for_input_mux(CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM parameter) const {
  if (!(m_device_data != nullptr && atom != nullptr)) hssi_internal_error("m_device_data != NULL && atom != NULL", HSSI_SOURCE, __LINE__);
  const HINF_IPORT_ROTATION_INFO* info = m_device_data->find_iport_rotation_info(atom->get_default_dev_element(), parameter);
  if (info == nullptr) return nullptr;
  int value = 0;
  if (!cga_current_interface()->get_enum_data(atom, parameter, &value)) return nullptr;
  // The index is held within both lists, because a port without a select value, or a value without
  // a port, cannot be paired.
  for (std::size_t i = 0; i < info->iports.size() && i < info->select_values.size(); ++i) {
    if (info->select_values[i] == value) return atom->get_input_term_by_type(info->iports[i].port_type, info->iports[i].index);
  }
  return nullptr;
}

// Gives the delay through one atom between the two terms. A term without a timing node, or one
// from which no path is found, counts as 0; a found path without usable delays gives the unknown
// marker.
float HSSI_RW_TX_DESKEW_OP_IMPL::find_intra_atom_delay(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm) const {
  PATH path;
  ZTL_HASH_SET_LITE visited(61);
  TDB_NODE* node = m_tdb_netlist->get_tdb_node_from_oterm(oterm);
  if (node == nullptr || !find_intra_atom_timing_edges_r(&path, node, iterm, &visited)) return 0;
  return stage_delay(m_tdb_utility->sum_delays_on_path(path));
}

// Gives the delay of the route from a driving output to one input, with the same distinction
// between no path, which is 0, and a path of unknown delay.
float HSSI_RW_TX_DESKEW_OP_IMPL::find_inter_atom_delay(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm) const {
  PATH path;
  ZTL_HASH_SET_LITE visited(61);
  TDB_NODE* node = m_tdb_netlist->get_tdb_node_from_oterm(oterm);
  if (node == nullptr || !find_inter_atom_timing_edges_r(&path, node, iterm, &visited)) return 0;
  return stage_delay(m_tdb_utility->sum_delays_on_path(path));
}

// Searches depth first along the fanout and stops at the first path that reaches the target.
// Nothing is added to the path on failure, so a dead branch leaves no edges behind.
bool HSSI_RW_TX_DESKEW_OP_IMPL::find_inter_atom_timing_edges_r(PATH* path, TDB_NODE* node, const CDB_ATOM_ITERM* target,
                                                               ZTL_HASH_SET_LITE* visited) const {
  // Marking a node on arrival keeps the search finite when branches join again or form a loop. A
  // second arrival can be refused because the node has already been searched or is being searched.
  if (!visited->insert(node->get_id())) return false;
  // An input term ends the branch whether or not it is the target. The search therefore stays on
  // the net and does not pass through another load into its atom.
  if (const CDB_ATOM_ITERM* iterm = node->get_iterm()) return iterm == target;
  for (TDB_EDGE_ITER it(node, TDB_EDGE_ITER::FANOUT); !it.done(); ++it) {
    if (find_inter_atom_timing_edges_r(path, (*it)->get_dst(), target, visited)) {
      // Edges are added while the recursion returns, so the one nearest the target comes first.
      // The list is used only for a sum of delays.
      path->push_back(*it);
      return true;
    }
  }
  return false;
}

bool HSSI_RW_TX_DESKEW_OP_IMPL::find_intra_atom_timing_edges_r(PATH* path, TDB_NODE* node, const CDB_ATOM_ITERM* target,
                                                               ZTL_HASH_SET_LITE* visited) const {
  if (!visited->insert(node->get_id())) return false;
  if (const CDB_ATOM_ITERM* iterm = node->get_iterm()) return iterm == target;
  for (TDB_EDGE_ITER it(node, TDB_EDGE_ITER::FANIN); !it.done(); ++it) {
    if (find_inter_atom_timing_edges_r(path, (*it)->get_src(), target, visited)) {
      path->push_back(*it);
      return true;
    }
  }
  return false;
}

// Picks the setting whose delay is nearest to the lag and puts it on the serializer. The power
// mode that selects the delay list comes from the buffer, so a channel lacking either atom is left
// as it is.
void HSSI_RW_TX_DESKEW_OP_IMPL::compute_and_set_deskew_for_channel(const CUT_HSSI_CLUSTER* channel, int extra_ps) const {
  CDB_ATOM_NODE* buffer = channel->find_atom(E_PMA_TX_BUF);
  if (buffer == nullptr) return;
  int power_mode = 0;
  cga_current_interface()->get_enum_data(buffer, PARAM_POWER_MODE, &power_mode);
  // The power mode is used as an index into the delay map just below, so it has to lie in the
  // range for which the map was built.
  if (!(power_mode >= 0 && power_mode < CDB_PM_POWER_MODE_MAX)) {
    hssi_internal_error("power_mode >= 0 && power_mode < CDB_PM_POWER_MODE_MAX", HSSI_SOURCE, __LINE__);
  }
  const std::vector<int32_t>& delays = m_setting_delays[power_mode];
  // An empty list means that no delays are known for this part, and choosing among them would be
  // meaningless.
  if (delays.empty()) return;
  int best = 1;
  // Setting 1 has zero delay in every table row, so its distance is the lag itself, and the lag is
  // never negative. The loop can therefore begin at setting 2.
  long long distance = extra_ps;
  for (int s = 2; s <= HSSI_RW_TX_DESKEW_SETTING_COUNT; ++s) {
    const long long d = std::llabs(static_cast<long long>(delays[s - 1]) - extra_ps);
    // Settings count from 1 and the list from 0, hence the shifted index. With 23 ps for setting
    // 2, a lag of 12 ps is 11 away from it and 12 away from setting 1, so setting 2 is chosen. A
    // lag of 11 ps stays with setting 1. On an equal distance the lower setting is kept.
    if (d < distance) {
      best = s;
      distance = d;
    }
  }
  CDB_ATOM_NODE* ser = channel->find_atom(E_PMA_TX_SER);
  if (ser == nullptr) return;
  if (ser->is_modifiable()) {
    // The modification utility is preferred when the flow supplies one; otherwise the same
    // parameter is written straight to the atom.
    if (m_amu != nullptr) {
      m_amu->set_enum_data(ser, PARAM_CLK_DIVTX_DESKEW, best);
    } else {
      cga_current_interface()->set_enum_data(ser, PARAM_CLK_DIVTX_DESKEW, best);
    }
    hssi_debug_printf("HSSI_RW_TX_DESKEW_OP: %s extra %d ps, clk_divtx_deskew %d", ser->get_string_hpath().c_str(), extra_ps, best);
    return;
  }
  // A serializer that may not be modified keeps its setting, and the computed one is only compared
  // with it. A difference is raised as an internal error unless the configuration switch, which is
  // off by default, allows such mismatches.
  int old_dskew = 0;
  cga_current_interface()->get_enum_data(ser, PARAM_CLK_DIVTX_DESKEW, &old_dskew);
  if (old_dskew != best && !cfg_is_on("hssi_ignore_skew_mismatches_in_preserved_blocks", false)) {
    hssi_internal_error("static_cast<int>(min_delay_setting) == old_dskew", HSSI_SOURCE, __LINE__);
  }
}
