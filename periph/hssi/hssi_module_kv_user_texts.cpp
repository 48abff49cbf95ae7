// HSSI_MODULE_KV: the user's names of cells and the explanations of failed placements.
#include <algorithm>
#include <initializer_list>

#include "host/base/cfg.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_module.h"
#include "host/fpp/fpp_placer.h"
#include "host/msg/msg.h"
#include "host/netlist/cut_compare_atoms.h"
#include "host/netlist/cut_termolav_hssi_pma_util.h"
#include "host/pcc/pcc_bonding_log.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "host/pcc/pcc_user_descriptions.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_shared.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

// Turns the placer's cells and failed constraints into text in the user's terms. Names come from
// something the user knows inside or next to a cluster, such as its I/O pad, PLL or hard IP atom,
// and fall back to PCC_MODULE otherwise. Failures enter through user_error(), which sends them to
// the resource or the routing explanation; both build on the user descriptions and hand back a
// message through msg_override. Where no explanation fits, the placer's own message is left in
// place.
#define HSSI_SOURCE "periph/hssi/hssi_module_kv_user_texts"

using namespace hssi_kv;

std::string HSSI_MODULE_KV::user_ip_name(FPP_CELL* cell) { return PCC_MODULE::user_ip_name(cell); }

std::string HSSI_MODULE_KV::user_type_text(FPP_SYMBOL type) { return hssi_user_type_text(this, type); }

// Each branch picks the name and the type text separately, and with_type decides at the end
// whether the two are joined. Null and cell types without a branch go to the framework unchanged.
std::string HSSI_MODULE_KV::user_name(FPP_CELL* cell, bool with_type) {
  if (cell == nullptr) return PCC_MODULE::user_name(cell, with_type);
  const FPP_SYMBOL type = cell->type();
  std::string type_text, name;
  if (type == HSSI_TX_CHANNEL_CLUSTER || type == HSSI_RX_CHANNEL_CLUSTER) {
    FPP_CELL* pad = get_channel_io_pad_cell(cell);
    // Without a pad the framework's name stands; it carries the type already when asked for.
    if (pad == nullptr) return PCC_MODULE::user_name(cell, with_type);
    type_text = user_type_text(type) + " for I/O";
    name = pad->name();
  } else if (type == CDR_PLL_MUX_CLUSTER || type == CDR_PLL_CHANNEL_CLUSTER) {
    // The cluster is named after its first PLL atom. Whether that PLL clocks a CGB, through output
    // 6890 into input 6801, decides the suffix: (CMU) if it does, (CDR) if not. The links are
    // looked up on the PLL first and, if none is found there, on the cluster as a whole.
    std::vector<FPP_CELL*> plls;
    cell->get_descendants(element_symbol(1851), plls);
    if (!plls.empty()) {
      name = pcc_user_atom_name(plls.front()->name());
      std::vector<FPP_CELL*> cgbs;
      const FPP_SYMBOL cgb_type = element_symbol(1892);
      hssi_find_link_destinations(plls.front(), m_symbol_table->lookup(oport(6890)), cgb_type, m_symbol_table->lookup(iport(6801)), cgbs);
      if (cgbs.empty()) hssi_find_link_destinations(cell, m_symbol_table->lookup(oport(6890)), cgb_type, m_symbol_table->lookup(iport(6801)), cgbs);
      type_text = user_type_text(type) + (cgbs.empty() ? " (CDR)" : " (CMU)");
    }
  } else if (type == HSSI_SIX_PACK_CLUSTER) {
    std::vector<FPP_CELL*> tx_channel_cells;
    cell->get_descendants(HSSI_TX_CHANNEL_CLUSTER, tx_channel_cells);
    HSSI_ASSERT(tx_channel_cells.size() > 0);
    // The cluster is named after the CGB that drives its bonding input, found by going back from
    // the first TX channel's CGB along the link from output 7776 to input 6814. Exactly one source
    // is required, as the name would otherwise be ambiguous.
    FPP_CELL* slave = get_unique_descendant_cell(tx_channel_cells.front(), element_symbol(1892));
    std::vector<FPP_CELL*> src_cell_list;
    hssi_find_link_sources(slave, m_symbol_table->lookup(iport(6814)), element_symbol(1892), m_symbol_table->lookup(oport(7776)), src_cell_list);
    HSSI_ASSERT(src_cell_list.size() == 1);
    name = pcc_user_atom_name(src_cell_list.front()->name());
    type_text = user_type_text(type) + " with Central Clock Divider";
  } else if (type == HSSI_PCIE_HIP_X1_CLUSTER || type == HSSI_PCIE_HIP_X2_CLUSTER || type == HSSI_PCIE_HIP_X4_CLUSTER || type == HSSI_PCIE_HIP_X8_CLUSTER) {
    std::vector<FPP_CELL*> pcie_hip_cells;
    cell->get_descendants(element_symbol(1854), pcie_hip_cells);
    // The name is taken from the one hard IP cell; none or several would leave it undefined.
    HSSI_ASSERT(pcie_hip_cells.size() == 1);
    name = pcc_user_atom_name(pcie_hip_cells.front()->name());
    type_text = user_type_text(type);
  } else {
    return PCC_MODULE::user_name(cell, with_type);
  }
  return with_type ? type_text + " " + name : name;
}

// Failures of any other kind leave msg_override as it came, so the placer's message is used.
void HSSI_MODULE_KV::user_error(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override) {
  if (failure.kind == FPP_FAILED_CONSTRAINT::REQUIREMENT) {
    explain_resource_failure(failure, msg_override);
  } else if (failure.kind == FPP_FAILED_CONSTRAINT::LINK) {
    explain_routing_failure(failure, msg_override);
  }
}

std::string HSSI_MODULE_KV::user_description(FPP_CELL* cell) { return hssi_user_description(this, cell); }

// Adds the location of the channel's I/O pad to the message. A channel without a pad is expected
// only inside the clusters asserted below, and then its own location is given. A cell that is not
// placed yet adds no line.
void HSSI_MODULE_KV::add_channel_info_to_error(MSG_POST* message, FPP_CELL* channel_cell) {
  HSSI_ASSERT(channel_cell != NULL);
  FPP_CELL* cell = get_channel_io_pad_cell(channel_cell);
  if (cell == nullptr) {
    HSSI_ASSERT(channel_cell->ancestor(HSSI_PCIE_HIP_X8_CLUSTER) || channel_cell->ancestor(HSSI_TX_CHANNEL_CLUSTER) ||
                channel_cell->ancestor(HSSI_RX_CHANNEL_CLUSTER));
    cell = channel_cell;
  }
  if (cell->location() != nullptr) message->add_msg(hssi_make_msg_cell_location(cell->user_cdesc(), fpp_location_user_name(cell->location())));
}

HSSI_SUPPLY_REQUIREMENTS HSSI_MODULE_KV::supply_requirements() {
  HSSI_SUPPLY_REQUIREMENTS supplies;
  // The position in power_supply_symbols() is also the index given to hssi_kv_power_supply(), so
  // both must list the supplies in the same order.
  for (std::size_t s = 0; s < power_supply_symbols().size(); ++s) supplies.emplace_back(power_supply_symbols()[s], hssi_kv_power_supply(static_cast<int>(s)));
  return supplies;
}

// Requirements as the user reads them: a supply by its user string, the reference-clock
// divider's requirement by what it asks for.
bool HSSI_MODULE_KV::user_requirement(FPP_SYMBOL name, std::string* text) {
  return hssi_user_requirement_text(supply_requirements(), HSSI_DEDICATED_REFCLK, name, text);
}

// The shared helper gets the lambda for the cases particular to this family. A null result from
// the lambda means that it has no message of its own for the failure. The lambda captures the
// locals by reference, so it must not be kept beyond this call.
void HSSI_MODULE_KV::explain_resource_failure(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override) {
  static const std::vector<DEV_ELEMENT_ENUM> k_merge_elements = {element(1851), element(1892), element(1888), element(1887),
                                                                 element(1066), element(1157), element(1893)};
  const CUT_KOLVANEV_HSSI_MERGE_LEGALITY checker;
  FPP_CELL* cell = failure.cell;
  hssi_explain_family_resource_failure(this, checker, k_merge_elements, MERGE_GROUP, HSSI_FXMM_INTERFACE_GROUP, supply_requirements(), failure,
                                       msg_override, [&]() -> MSG_POST* {
    // A block the cell could share with merging on takes one instance with it off.
    if (!m_enable_merging) {
      // A null message here is no error: the checks below still get their turn.
      if (MSG_POST* msg = hssi_merging_off_failure_msg(this, k_merge_elements, failure)) return msg;
    }
    if (failure.requirement == LBT_HIP) {
      HSSI_ASSERT(cell->type() == m_symbol_table->lookup(DEV_ELEMENT_HD_VELPE2_HIP_TOP));
      if (failure.detail != 1) hssi_internal_error("Unexpected resource failure for LBT_HIP", HSSI_SOURCE, __LINE__);
      return hssi_make_msg_lbt_hip_not_available(user_description(cell));
    }
    if (failure.requirement == CPRI_CHANNEL_RESTRICTION) return hssi_make_msg_hssi_cpri_illegal_location(user_description(cell));
    return nullptr;
  });
}

// Picks the explanation by what stands at the two ends of the link, trying the specific pairs
// first: PLL to TX channel, reference clock to PLL, duplex link, pad to hard IP. The bonding links
// come last, and only for the details 1, 6, 7 and 9. If no branch yields a message, msg stays null
// and nothing is replaced.
void HSSI_MODULE_KV::explain_routing_failure(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override) {
  static const bool verify_error_overrides = cfg_is_on("fpp_verify_error_overrides", false);
  const FPP_LINK* link = failure.link;
  HSSI_ASSERT(link != NULL);
  // A link end without a cell of its own is taken to be the cell being placed.
  FPP_CELL* src = link->source_cell() != nullptr ? link->source_cell() : failure.cell;
  FPP_CELL* dst = link->destination_cell() != nullptr ? link->destination_cell() : failure.cell;
  HSSI_ASSERT(src && dst);
  // The cell being placed is the cluster the placer moves, which may hold the link's end.
  const auto holds = [&](const FPP_CELL* end) { return end == failure.cell || (failure.cell != nullptr && failure.cell->is_ancestor_of(end)); };
  // An end as the user knows it: the cluster that stands for it, "the" when it is being placed.
  const auto end_text = [&](FPP_CELL* end, FPP_CELL* shown, const char* other) { return (holds(end) ? "the " : other) + user_description(shown); };
  std::string src_text = end_text(src, src, "source ");
  std::string dst_text = end_text(dst, dst, "destination ");
  const int detail = failure.detail;
  const bool link_side = detail == 6 || detail == 7;
  // A failure code the explanations do not expect: the placer's own message stands, unless
  // "fpp_verify_error_overrides" asks for the internal error.
  const auto unexpected = [&](const char* text) {
    if (verify_error_overrides) hssi_internal_error(text, HSSI_SOURCE, __LINE__);
  };
  const FPP_SYMBOL cdr_type = element_symbol(1851);
  // Expects exactly one PLL in the cluster. One that is not placed adds no line.
  const auto add_pll_line = [&](MSG_POST* msg, FPP_CELL* pll_cluster) {
    std::vector<FPP_CELL*> cells;
    pll_cluster->get_descendants(cdr_type, cells);
    HSSI_ASSERT(cells.size() == 1);
    if (cells.front()->location() != nullptr) msg->add_msg(hssi_make_msg_cell_location(cells.front()->user_cdesc(), fpp_location_user_name(cells.front()->location())));
  };
  const FPP_SYMBOL src_port = link->source_port();
  const FPP_SYMBOL dst_port = link->destination_port();
  const FPP_SYMBOL bonding_out = m_symbol_table->lookup(oport(7776));
  FPP_CELL* src_pll = hssi_link_end_cluster(src, {CDR_PLL_MUX_CLUSTER, CDR_PLL_CHANNEL_CLUSTER}, cdr_type);
  FPP_CELL* dst_tx = hssi_link_end_cluster(dst, {HSSI_TX_CHANNEL_CLUSTER}, element_symbol(1892));
  FPP_CELL* src_refclk = hssi_link_end_cluster(src, {HSSI_REFCLK_CLUSTER}, m_symbol_table->lookup(DEV_ELEMENT_HSSI_REFCLK_DIVIDER));
  FPP_CELL* dst_pll = hssi_link_end_cluster(dst, {CDR_PLL_MUX_CLUSTER, CDR_PLL_CHANNEL_CLUSTER}, element_symbol(1888));
  const HSSI_CHANNEL_LINK_SYMBOLS channel_links{HSSI_TX_CHANNEL_CLUSTER, HSSI_RX_CHANNEL_CLUSTER, OPORT_TX_DUPLEX_OUT, OPORT_RX_DUPLEX_OUT,
                                                IPORT_TX_DUPLEX_IN,      IPORT_RX_DUPLEX_IN,      IPORT_CP_BONDING};
  const auto add_channel_line = [&](MSG_POST* m, FPP_CELL* channel) { add_channel_info_to_error(m, channel); };
  MSG_POST* msg = nullptr;
  if (src_pll != nullptr && dst_tx != nullptr) {
    // Both texts are made again because the user knows the clusters, while the link may end on a
    // PLL or CGB inside them.
    src_text = end_text(src, src_pll, "source ");
    dst_text = end_text(dst, dst_tx, "destination ");
    // A transmit PLL's clock into a channel's CGB: the x1 line or, from a PLL channel's master
    // CGB, the bonding lines.
    if (src_port == m_symbol_table->lookup(oport(6890)) && dst_port == m_symbol_table->lookup(iport(6801))) {
      // Details 6 and 7 get the no-route message with the locations of both ends. Details 1 and 9
      // are not expected on this line, and any other value passes silently; in both cases msg
      // stays null.
      if (link_side) {
        msg = hssi_make_msg_x1_clock_no_route(src_text, dst_text);
        fpp_add_link_submsg_describing_src_or_dst(msg, failure.cell, link);
        add_pll_line(msg, src_pll);
        add_channel_info_to_error(msg, dst_tx);
      } else if (detail == 1 || detail == 9) {
        unexpected("Unexpected routing failure from TX-PLL");
      }
    } else if (src_port == bonding_out && dst_port == m_symbol_table->lookup(iport(6814))) {
      // Unlike on the x1 line, the details 1 and 9 are ordinary failures here and get the same
      // message as 6 and 7.
      if (link_side || detail == 1 || detail == 9) {
        msg = hssi_make_msg_bonding_clk_no_route(dst_text);
        fpp_add_link_submsg_describing_src_or_dst(msg, failure.cell, link);
      }
    } else {
      hssi_internal_error("Invalid CGB x1 clock connection", HSSI_SOURCE, __LINE__);
    }
  } else if (src_refclk != nullptr && dst_pll != nullptr) {
    if (src_port != m_symbol_table->lookup(DB_OPORT_REFCLKOUT)) hssi_internal_error("link.src_port() == m_symbol_table->lookup(DB_OPORT_REFCLKOUT)", HSSI_SOURCE, __LINE__);
    if (dst_port != m_symbol_table->lookup(iport(HSSI_KV_REFCLK_MUX_INPUTS[0]))) {
      hssi_internal_error("link.dst_port() == m_symbol_table->lookup(HSSI_KV_PMA_CDR_REFCLK_SELECT_MUX_REFCLK_MUX_IPORT_ARRAY[0])", HSSI_SOURCE, __LINE__);
    }
    msg = hssi_explain_refclk_link_failure(failure, src_refclk, dst_pll, src_text, dst_text, add_channel_line, add_pll_line, unexpected, msg_override);
  } else if (hssi_is_duplex_link_source(channel_links, src, src_port)) {
    msg = hssi_explain_duplex_link_failure(channel_links, failure, src, dst, src_text, dst_text, add_channel_line, unexpected);
  } else if (dst->type() == element_symbol(1854) && src->type() == IO_PAD) {
    msg = hssi_make_perstn_failure_report(failure, src, m_perstn_pad_names);
  } else if (detail == 1 || detail == 6 || detail == 7 || detail == 9) {
    // Reached for bonding links whose ends did not resolve to a PLL cluster and a TX channel
    // above, so the text names the destination end as it was found.
    if (src_port == bonding_out) {
      if (dst_port != m_symbol_table->lookup(iport(6814))) {
        hssi_internal_error("link.dst_port() == m_symbol_table->lookup(HSSI_KV_BONDED_CLK_IPORTS[0][0])", HSSI_SOURCE, __LINE__);
      }
      msg = hssi_make_msg_bonding_clk_no_route(dst_text);
      fpp_add_link_submsg_describing_src_or_dst(msg, failure.cell, link);
    } else if (src_port == OPORT_CP_BONDING) {
      msg = hssi_explain_cp_bonding_link_failure(channel_links, failure, src, dst, src_text, dst_text, add_channel_line);
    }
  }
  if (msg != nullptr) {
    // The override owns its message: the old one is freed before the new one takes its place, and
    // deleting a null pointer is harmless. Without a new message the old one must survive, hence
    // the test.
    delete msg_override.message;
    msg_override.message = msg;
  }
}
