// The xN bonding check after placement: a master CGB that sits outside its group's channels must
// keep its data rate within what the channel's transmit supply allows, and each channel it drives
// within two six-packs of the six-pack its PLL reaches. Both findings are warnings.
#include <cstdlib>

#include "host/assign/hdb.h"
#include "host/base/big_time.h"
#include "host/base/cfg.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_fpp_power_supply.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_error_message_xn"

namespace {

// The stand-in's data-rate parameter of a CGB (a master CGB's included).
constexpr CGA_TIME_DATA_ENUM k_pm_cgb_master_datarate = static_cast<CGA_TIME_DATA_ENUM>(90);
constexpr int k_transmit_supply = 19;

// The highest data rate, in Mbps, that the xN lines carry at a transmit supply voltage; 0: no
// check at that voltage.
long long datarate_limit(int voltage) {
  switch (voltage) {
    case 17:
      return 16000;
    case 14:
      return 15000;
    case 12:
      return 10500;
    default:
      return 0;
  }
}

FPP_SYMBOL element(int value) { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(value)); }

}  // namespace

bool HSSI_FPLAN_IMPL::check_xn_bonding() {
  bool all = true;
  for (const HSSI_FPLAN_INTERFACE* g : m_interfaces) {
    if (g->is_hip() || g->m_master_channel >= 0 || g->m_master_cgbs.empty()) continue;
    for (FPP_CELL* mcgb : g->m_master_cgbs) {
      CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(mcgb);
      BIG_TIME datarate(1, BIG_TIME::MBPS);
      // A master CGB whose netlist gives no data rate (the stand-in's designs may leave it out)
      // is not judged: nothing is known to compare.
      if (atom == nullptr || !cga_current_interface()->get_time_data(atom, k_pm_cgb_master_datarate, &datarate)) continue;
      std::vector<FPP_CELL*> driven;
      for (FPP_LINK* link : mcgb->links()) {
        if (link->source_cell() != mcgb) continue;
        FPP_CELL* d = link->destination_cell();
        if (d->type() == TX_CGB && std::find(driven.begin(), driven.end(), d) == driven.end()) driven.push_back(d);
      }
      bool first = true;
      for (FPP_CELL* cgb : driven) {
        FPP_CELL* channel = cgb->ancestor(HSSI_TX_CHANNEL_CLUSTER);
        if (channel == nullptr) continue;
        auto it = m_cell_to_channel.find(cgb);
        const std::string name = it != m_cell_to_channel.end() && it->second != nullptr ? it->second->m_name : cgb->name();
        if (!check_xn_span(datarate, atom, mcgb, channel->location(), name, first)) all = false;
        first = false;
      }
    }
  }
  return all;
}

bool HSSI_FPLAN_IMPL::check_xn_span(const BIG_TIME& datarate, CDB_ATOM_NODE* mcgb_atom, FPP_CELL* mcgb_cell, FPP_LOCATION* channel_location,
                                    const std::string& channel_name, bool first_channel) {
  static const bool check_span = cfg_is_on("rw_hssi_check_span", true);
  if (channel_location == nullptr) return true;
  const std::vector<FPP_LOCATION*> buffers = channel_location->descendants(element(1891));
  if (buffers.empty() || buffers.front()->gid() == FPP_NO_GID) return true;
  const HSSI_FPP_POWER_SUPPLY* power = hssi_fpp_power_supply_instance();
  if (power == nullptr) return true;
  const int voltage = static_cast<int>(power->get_block_supply_voltage(static_cast<DEV_POWER_SUPPLY_ENUM>(k_transmit_supply), buffers.front()->gid()));
  const long long limit_mbps = datarate_limit(voltage);
  if (limit_mbps == 0) return true;
  const BIG_TIME limit(limit_mbps, BIG_TIME::MBPS);
  FPP_CELL* pll = nullptr;
  for (FPP_SYMBOL type : {LC_PLL, FRACTIONAL_PLL}) {
    for (FPP_LINK* link : mcgb_cell->links()) {
      if (link->destination_cell() == mcgb_cell && link->source_cell()->type() == type) {
        pll = link->source_cell();
        break;
      }
    }
    if (pll != nullptr) break;
  }
  if (pll == nullptr || pll->location() == nullptr) return true;
  std::vector<FPP_LOCATION*> reached;
  const int side = pll->location()->x() > 9 ? 1 : 0;
  const int r = lowest_reached_tx_index(pll->location(), reached, side);
  const int t = std::max(0, get_tx_location_index(channel_location));
  hssi_debug_printf("Comparing Master CGB datarate %s to max_allow_xn_datarate %s", datarate.to_string(2).c_str(), limit.to_string(2).c_str());
  if (datarate > limit && first_channel) {
    const HDB_INSTANCE_NAME* instance = mcgb_atom->get_instance_name();
    const std::string path = instance != nullptr ? instance->get_short_hpath() : mcgb_atom->get_string_hpath();
    MSG_POST* warning = hssi_make_msg_hssi_xn_bonded_datarate_limit_exceeded(path, datarate.to_string(2), limit.to_string(2));
    warning->post();
    delete warning;
  }
  // A PLL that reaches no transmit channel says nothing of the span.
  if (r < 0 || r >= 100000) return true;
  const int span = std::abs(r / 6 - t / 6);
  if (span > 2 && check_span) {
    MSG_POST* warning = hssi_make_msg_hssi_xn_bonded_span_limit_exceeded(channel_name, span);
    warning->post();
    delete warning;
    set_result(1);
    return false;
  }
  return true;
}
