// The floorplanner's clock, bonding and capacity rules: what the placer would only report as a
// channel it cannot place, said before placement in the user's terms.
#include <algorithm>
#include <map>
#include <set>

#include "host/base/cfg.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_translator.h"

#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_error_message_rules"

namespace {

FPP_SYMBOL element(int value) { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(value)); }

// The first source cell of the cell's links of the type, or null.
FPP_CELL* first_source(const FPP_CELL* cell, FPP_SYMBOL type) {
  for (const FPP_LINK* link : cell->links()) {
    FPP_CELL* src = link->source_cell();
    if (src != cell && !link->is_removed() && src->type() == type) return src;
  }
  return nullptr;
}

void sources_of_type(const FPP_CELL* cell, FPP_SYMBOL type, std::vector<FPP_CELL*>& out) {
  for (const FPP_LINK* link : cell->links()) {
    FPP_CELL* src = link->source_cell();
    if (src == cell || link->is_removed() || src->type() != type) continue;
    if (std::find(out.begin(), out.end(), src) == out.end()) out.push_back(src);
  }
}

// The channel's name in the rules' messages: its parent channel cell's, else its cell's.
// A design channel as the user knows it: by its pad (the cluster's name is the design step's own).
std::string channel_cell_name(const HSSI_FPLAN_CHANNEL* ch) {
  if (!ch->m_name.empty()) return ch->m_name;
  const FPP_CELL* cell = ch->m_cell->parent() != nullptr ? ch->m_cell->parent() : ch->m_cell;
  return cell->name();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Clock and bonding rules (first run only)

void HSSI_FPLAN_IMPL::check_clock_and_bonding_rules() {
  if (m_run_counter != 0) return;
  // 1. A hard IP's LC PLL and its master CGB share one FXMM interface.
  for (HSSI_FPLAN_INTERFACE* group : m_interfaces) {
    if (!group->is_hip() || group->m_master_cgbs.size() != 1) continue;
    FPP_CELL* cgb = group->m_master_cgbs.front();
    FPP_CELL* lc = LC_PLL ? first_source(cgb, LC_PLL) : nullptr;
    if (lc == nullptr) continue;
    int merge_id = -1;
    FPP_SYMBOL port;
    FPP_CELL* driver = nullptr;
    FPP_CELL* a = find_fxmm_interface(lc, merge_id, port, driver);
    FPP_CELL* b = find_fxmm_interface(cgb, merge_id, port, driver);
    if (a != nullptr && b != nullptr && a != b) post_error(hssi_make_msg_hssi_hip_pll_master_cgb_diff_fxmm(lc->name(), cgb->name()));
  }
  // 2. The channels an x1 clock line serves.
  for (HSSI_FPLAN_INTERFACE* group : m_interfaces) {
    if (!group->m_master_cgbs.empty() && !group->is_rj()) continue;
    check_x1_lines(group);
  }
  // 3. The x1 PLLs of one channel in one transceiver bank.
  for (HSSI_FPLAN_INTERFACE* group : m_interfaces) {
    if (!group->m_master_cgbs.empty() || group->is_rj() || group->m_channels.empty()) continue;
    check_x1_pll_banks(group);
  }
  // 4. PCS-bonded channels in ascending, contiguous order.
  if (!pma_aux_mode()) {
    for (HSSI_FPLAN_INTERFACE* group : m_interfaces) check_pcs_bonding_order(group);
  }
  // 5. Channel clock outputs that feed a cascade PLL's reference clock.
  for (HSSI_FPLAN_INTERFACE* group : m_interfaces) {
    if (group->m_channels.empty()) continue;
    for (FPP_CELL* cell : group->m_channels.front()->m_cascade_plls) check_clkout_cascade(cell);
  }
}

void HSSI_FPLAN_IMPL::check_x1_lines(HSSI_FPLAN_INTERFACE* group) {
  // Channels per PLL, in the order the PLLs are first met.
  std::vector<std::pair<FPP_CELL*, int>> counts;
  for (const HSSI_FPLAN_CHANNEL* ch : group->m_channels) {
    if (ch->m_plls.empty()) break;
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.first == ch->m_plls.front(); });
    if (it == counts.end()) {
      counts.emplace_back(ch->m_plls.front(), 1);
    } else {
      ++it->second;
    }
  }
  const int n = static_cast<int>(group->m_channels.size());
  if (counts.empty() || static_cast<int>(counts.size()) == n) return;
  HSSI_FPLAN_USAGE usage;
  get_interface_usage(group, usage);
  const int p = m_pack_size;
  const int c = group->count_plls_of_type(CDR_PLL);
  const int f = group->count_shared_fxmm_channels();
  for (const auto& [pll, i] : counts) {
    if (i > p || (i == p && c > 0 && usage.m_tx_channels == usage.m_rx_channels) || (!pma_aux_mode() && i + c - f > p)) {
      post_error(hssi_make_msg_hssi_x1_group_illegal_conn(pll->name(), i));
    }
    // Two RJ channels per LC PLL output, unless RJ channels may use every channel of a triplet.
    if (group->is_rj() && i > 2 && !cfg_is_on("rw_hssi_rj_can_use_all_channel")) post_error(hssi_make_msg_hssi_lc_16g_pll_conn_(pll->name()));
    // The constrained channels of the PLL lie in one six-pack.
    const HSSI_FPLAN_CHANNEL* reference = nullptr;
    FPP_LOCATION* reference_pack = nullptr;
    for (int j = 0; j < i && j < n; ++j) {
      const HSSI_FPLAN_CHANNEL* ch = group->m_channels[j];
      if (ch->m_plls.empty() || ch->m_plls.front() != pll) continue;
      auto located = m_channel_to_location.find(ch);
      if (located == m_channel_to_location.end() || located->second == nullptr) continue;
      FPP_LOCATION* pack = located->second->parent(HSSI_SIX_PACK_CLUSTER);
      if (reference == nullptr) {
        reference = ch;
        reference_pack = pack;
      } else if (pack != reference_pack) {
        post_error(hssi_make_msg_hssi_x1_group_illegal_location(channel_cell_name(reference), channel_cell_name(ch)));
      }
    }
  }
}

void HSSI_FPLAN_IMPL::check_x1_pll_banks(HSSI_FPLAN_INTERFACE* group) {
  bool have_reference = false;
  int reference_index = -1;
  FPP_LOCATION* reference_location = nullptr;
  FPP_CELL* reference_cell = nullptr;
  std::vector<FPP_LOCATION*> reference_reached;
  for (FPP_CELL* pll : group->m_channels.front()->m_plls) {
    FPP_LOCATION* location = find_user_location(pll, nullptr, nullptr, nullptr, nullptr);
    if (location == nullptr) continue;
    std::vector<FPP_LOCATION*> reached;
    const int index = lowest_reached_tx_index(location, reached, location->x() != 0 ? 1 : 0);
    if (!have_reference) {
      have_reference = true;
      reference_index = index;
      reference_location = location;
      reference_cell = pll;
      reference_reached = reached;
      continue;
    }
    // A reference that reaches no transmit channel has none to suggest a bank for.
    if (index == reference_index || reference_reached.empty()) continue;
    std::vector<FPP_LOCATION*> answers;
    find_pll_locations_for_channel(reference_reached.front(), answers, pll->type());
    if (answers.size() < 2) continue;
    FPP_LOCATION* suggestion = answers[0] == reference_location ? answers[1] : answers[0];
    post_error(hssi_make_msg_hssi_x1_pll_different_pack(reference_cell->name(), pll->name(), std::string(suggestion->name())));
  }
}

void HSSI_FPLAN_IMPL::check_pcs_bonding_order(HSSI_FPLAN_INTERFACE* group) {
  if (group->m_channels.empty() || group->m_channels.front()->m_group == nullptr) return;
  const HSSI_DESIGN_ELEMENT_GROUP& cells = *group->m_channels.front()->m_group;
  std::string text;
  for (const HSSI_FPLAN_CHANNEL* ch : group->m_channels) text += ch->m_name + " ";
  const auto number = [&](FPP_DESIGN_ELEMENT* element) -> int {
    auto ch = m_cell_to_channel.find(static_cast<FPP_CELL*>(element));
    if (ch == m_cell_to_channel.end()) return -1;
    auto located = m_channel_to_location.find(ch->second);
    if (located == m_channel_to_location.end() || located->second == nullptr) return -1;
    auto index = m_tx_location_index.find(located->second);
    return index != m_tx_location_index.end() ? index->second : 0;
  };
  const std::size_t n = std::min(group->m_channels.size(), cells.size());
  bool contiguous = true;
  for (std::size_t j = 1; j < n; ++j) {
    const int w = number(cells[j - 1]);
    const int x = number(cells[j]);
    if (w < 0 || x < 0) continue;
    if (w > x) {
      post_error(hssi_make_msg_hssi_illegal_order_pcs_bonding(text));
      return;
    }
    contiguous = contiguous && x - w == 1;
  }
  if (!contiguous) post_error(hssi_make_msg_hssi_continuouc_location_pcs_bonding(text));
}

void HSSI_FPLAN_IMPL::check_clkout_cascade(FPP_CELL* cell) {
  FPP_CELL* source = first_source(cell, element(1937));
  if (source == nullptr) return;
  if (FPP_CELL* mux = first_source(source, CLKMUX_GROUP)) source = mux;
  std::vector<FPP_CELL*> outputs;
  sources_of_type(source, element(1898), outputs);
  sources_of_type(source, element(1896), outputs);
  for (FPP_CELL* out : outputs) {
    MSG_POST* warning = hssi_make_msg_hssi_tx_rx_clkout_feed_cascade_fpll(out->name());
    warning->post();
    delete warning;
  }
}

void HSSI_FPLAN_IMPL::find_pll_locations_for_channel(FPP_LOCATION* location, std::vector<FPP_LOCATION*>& list, FPP_SYMBOL type) {
  std::vector<FPP_LOCATION*> cgbs = location->descendants(TX_CGB);
  if (cgbs.empty()) return;
  trace_rr_from_location_type(cgbs.front(), TX_PLL_PORT, type, FPP_NULL, list, false);
}

// ---------------------------------------------------------------------------------------------
// Device-wide capacity

void HSSI_FPLAN_IMPL::check_capacity() {
  int available = 0;
  // Standard channels only: the ATT channels that share a block or strip with them are no sites
  // for them.
  for (const HSSI_FPLAN_LOC* block : m_pma_aux_blocks) available += block->num_standard_channels();
  const bool from_blocks = available != 0;
  // Every channel record of the strips (their blocks' in PMA AUX mode): the RJ locations, and
  // whether transmit and receive locations are records of their own. Both hold in either mode: a
  // PMA AUX block that lists its TX and RX locations apart has half as many channels.
  int rj = 0;
  m_separate_tx_locations = false;
  for (const HSSI_FPLAN_LOC* strip : m_strips) {
    const int n = strip->num_channels();
    if (!from_blocks) available += strip->num_standard_channels();
    for (int i = 0; i < n; ++i) {
      const HSSI_FPLAN_CHANNEL* ch = strip->get_channel(i);
      if (ch == nullptr) continue;
      if ((ch->m_flags & 0x04) != 0) ++rj;
      if (ch->m_direction == 2) m_separate_tx_locations = true;
    }
  }
  int hips = 0;
  for (const HSSI_FPLAN_LOC* strip : m_strips) hips += static_cast<int>(strip->m_hip_locations.size());
  if (m_separate_tx_locations) available /= 2;
  rj /= 2;
  HSSI_FPLAN_USAGE total;
  int cdr_of_duplex = 0;
  int rj_channels = 0;
  int rj_groups = 0;
  MSG_POST* mismatch = nullptr;
  for (HSSI_FPLAN_INTERFACE* group : m_interfaces) {
    HSSI_FPLAN_USAGE usage;
    get_interface_usage(group, usage);
    total.add(usage);
    if (group->is_duplex()) cdr_of_duplex += usage.m_cmu_plls;
    if (!group->is_rj()) continue;
    const HSSI_FPLAN_CHANNEL* first = group->m_channels.front();
    if ((first->m_flags & 0x04) != 0 && first->m_partner != nullptr && (first->m_partner->m_flags & 0x04) == 0) {
      // One mismatch is reported: the last group's.
      delete mismatch;
      mismatch = hssi_make_msg_hssi_rj_tx_rx_mismatch(first->m_name, first->m_partner->m_name);
      set_result(2);
    }
    rj_channels += static_cast<int>(group->m_channels.size());
    ++rj_groups;
  }
  // A count before placement must hold for every legal placement: the transmit sides needed.
  total.m_tx_channels = total.tx_sides_needed();
  if (total.m_tx_channels > available || total.m_rx_channels > available) report_capacity(total, available);
  if (cdr_of_duplex > (available + 2) / 3 && total.m_cmu_plls > available / 3) {
    queue_message(hssi_make_msg_hssi_capacity_cdr_pll_total_msg(std::to_string(total.m_cmu_plls) + " cdr plls", available / 3));
  }
  if (total.m_hips > hips) {
    // A hard IP whose channels fall into several groups (a bonding chain cut in two) is one hard
    // IP: the message counts the hard-IP cells.
    std::set<FPP_CELL*> hip_cells;
    int design_hips = 0;
    for (HSSI_FPLAN_INTERFACE* group : m_interfaces) {
      if (!group->is_hip()) continue;
      FPP_CELL* hip = nullptr;
      for (const HSSI_FPLAN_CHANNEL* ch : group->m_channels)
        if (hip == nullptr && (ch->m_flags & 0x01) != 0) hip = channel_hip_cell(ch);
      if (hip == nullptr || hip_cells.insert(hip).second) ++design_hips;
    }
    if (design_hips > hips) post_error(hssi_make_msg_hssi_hip_over_capacity(design_hips, hips));
  }
  if (rj > 0 && rj_channels > rj) {
    post_error(hssi_make_msg_hssi_rj_over_capacity(rj_channels, rj));
  } else if (rj == 0 && rj_channels > 0) {
    post_error(hssi_make_msg_hssi_non_rj_device(rj_channels));
  } else if (rj_groups > rj / 2) {
    post_error(hssi_make_msg_hssi_rj_over_capacity_grp(rj_groups, rj / 2));
  }
  if (mismatch != nullptr) post_error(mismatch);
}

void HSSI_FPLAN_IMPL::report_capacity(const HSSI_FPLAN_USAGE& total, int available) {
  const std::string text = std::to_string(total.m_tx_channels) + " tx channels, " + std::to_string(total.m_rx_channels) + " rx channels";
  MSG_POST* message = hssi_make_msg_hssi_capacity_total_msg(text, available);
  if (pma_aux_mode()) {
    queue_message(message);
  } else {
    post_error(message);
  }
}
