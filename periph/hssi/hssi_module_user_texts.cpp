/*
 * Puts placement objects and failures into the user's words. One half names cells, cluster types
 * and requirements, choosing for a cluster a pad, PLL or hard IP that a user would recognise. The
 * other half takes a failed constraint from the placer and words it with those names. Resource and
 * routing failures go down separate paths, and a routing failure may then be reworded for a PCI
 * Express hard IP. A routing case with nothing better to say replaces nothing; where a message is
 * replaced, the old one is deleted first.
 */
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_module_internal.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/dbs_translator.h"
#include "host/device/dev_die_info.h"
#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"
#include "host/msg/msg.h"
#include "host/fpp/fpp_placer.h"
#include "host/assign/hdb.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/assign/acf_variable_type.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/cut_compare_atoms.h"
#include "host/netlist/cut_termolav_hssi_pma_util.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pcc_bonding_log.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "host/pcc/pcc_user_descriptions.h"
#include "host/pcc/pcc_merge_log.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/cio.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_builder_iqtxrx_pclk.h"
#include "periph/hssi/hssi_channel_placement_planner.h"
#include "periph/hssi/hssi_connectivity_check.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "periph/hssi/hssi_ctrl_plane_bonding_param_util.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_fpp_clkout_core_routing.h"
#include "periph/hssi/hssi_legality_checker.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_module_design_creator.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_shared.h"
#include "periph/hssi/hssi_module_device_creator.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_port_rotation.h"
#include "periph/hssi/hssi_reconfig_merge_log.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "periph/hssi/hssi_util.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_user_texts"

using namespace hssi_module_internal;

// ---------------------------------------------------------------------------------------------
// User texts and failure explanations

std::string HSSI_MODULE::user_ip_name(FPP_CELL* cell) { return PCC_MODULE::user_ip_name(cell); }

// Looks the type up in the fixed texts first, then falls back to the device's own string for an
// HSSI element. The table is a local because some of its keys come from m_symbol_table, which
// belongs to the instance. A type that is neither in the table nor an HSSI element returns false
// and leaves name as it was.
bool HSSI_MODULE::user_type(FPP_SYMBOL type, std::string* name) {
  HSSI_ASSERT(name != NULL);
  const std::pair<FPP_SYMBOL, const char*> table[] = {
      {HSSI_TX_CHANNEL_CLUSTER, "Transmitter channel"},
      {HSSI_RX_CHANNEL_CLUSTER, "Receiver channel"},
      {HSSI_TX_ATT_CHANNEL_CLUSTER, "ATT Transmitter channel"},
      {HSSI_RX_ATT_CHANNEL_CLUSTER, "ATT Receiver channel"},
      {HSSI_REFCLK_CLUSTER, "HSSI reference clock input"},
      {HSSI_SIX_PACK_CLUSTER, "Bonded channel group"},
      {m_symbol_table->lookup(DEV_ELEMENT_CDR_PLL), "Channel PLL"},
      {CDR_PLL_MUX_CLUSTER, "Channel PLL"},
      {CDR_PLL_CHANNEL_CLUSTER, "Channel PLL"},
      {HSSI_PCIE_HIP_X1_CLUSTER, "PCI Express HIP (in x1 mode)"},
      {HSSI_PCIE_HIP_X2_CLUSTER, "PCI Express HIP (in x2 mode)"},
      {HSSI_PCIE_HIP_X4_CLUSTER, "PCI Express HIP (in x4 mode)"},
      {HSSI_PCIE_HIP_X8_CLUSTER, "PCI Express HIP (in x8 mode)"},
      {m_symbol_table->lookup(DEV_ELEMENT_HSSI_FXMM_INTERFACE), "HSSI FXMM Interface"},
  };
  for (const auto& [row_type, text] : table) {
    if (row_type == type) {
      *name = text;
      return true;
    }
  }
  const DEV_ELEMENT_ENUM dev_element = hssi_symbol_to_dev_element(type);
  if (dev_element == DEV_ELEMENT_INVALID || !is_hssi_element_type(type)) return false;
  return hssi_element_user_string(DMGR_UTILITY::get_current_device(), dev_element, name);
}

std::string HSSI_MODULE::user_type_text(FPP_SYMBOL type) { return hssi_user_type_text(this, type); }

// A cluster is named by a recognisable cell, so each branch first finds that cell and then fills
// type_text and name, which are joined at the end only when with_type is set. Null cells, channels
// without a pad and other types take the base class's name and return early.
std::string HSSI_MODULE::user_name(FPP_CELL* cell, bool with_type) {
  if (cell == nullptr) return PCC_MODULE::user_name(cell, with_type);
  const FPP_SYMBOL type = cell->type();
  std::string type_text;
  std::string name;
  if (type == HSSI_TX_CHANNEL_CLUSTER || type == HSSI_RX_CHANNEL_CLUSTER || type == HSSI_TX_ATT_CHANNEL_CLUSTER ||
      type == HSSI_RX_ATT_CHANNEL_CLUSTER) {
    if (FPP_CELL* pad = get_channel_io_pad_cell(cell)) {
      // With a pad named rx0, a receiver channel reads "Receiver channel for I/O rx0", or just
      // "rx0" without the type.
      type_text = user_type_text(type) + " for I/O";
      name = pad->name();
    } else {
      // The framework's name carries the type already when asked for it.
      return PCC_MODULE::user_name(cell, with_type);
    }
  } else if (type == CDR_PLL_MUX_CLUSTER || type == CDR_PLL_CHANNEL_CLUSTER) {
    std::vector<FPP_CELL*> cdr_pll_cells;
    cell->get_descendants(m_symbol_table->lookup(DEV_ELEMENT_CDR_PLL), cdr_pll_cells);
    HSSI_ASSERT(cdr_pll_cells.size() == 1);
    FPP_CELL* pll = cdr_pll_cells.front();
    name = pcc_user_atom_name(pll->name());
    // A CDR PLL that clocks a TX CGB serves as a transmit PLL (CMU). The link leaves the cluster
    // or, as the design builder makes it, its PLL.
    const FPP_SYMBOL cgb_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
    std::vector<FPP_CELL*> cgbs;
    for (const FPP_CELL* source : {static_cast<const FPP_CELL*>(cell), static_cast<const FPP_CELL*>(pll)}) {
      hssi_find_link_destinations(source, m_symbol_table->lookup(DB_OPORT_CLKCDR), cgb_type, cgb_clkcdr_iport(), cgbs);
      if (source == pll) break;
    }
    // If no TX CGB is found from either starting point, the PLL is labelled CDR; one or more makes
    // it CMU.
    type_text = user_type_text(type) + (cgbs.empty() ? " (CDR) " : " (CMU) ");
  } else if (type == HSSI_SIX_PACK_CLUSTER) {
    std::vector<FPP_CELL*> tx_channel_cells;
    cell->get_descendants(HSSI_TX_CHANNEL_CLUSTER, tx_channel_cells);
    HSSI_ASSERT(tx_channel_cells.size() > 0);
    // A bonded group is named after its master CGB, reached from the CGB in its first transmitter
    // channel. A group with no transmitter channel, no CGB there or no master trips an assert.
    FPP_CELL* slave_cgb_cell = tx_channel_cells.front()->descendant(m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB));
    HSSI_ASSERT(slave_cgb_cell != NULL);
    FPP_CELL* master_cgb_cell = find_master_cgb(slave_cgb_cell);
    HSSI_ASSERT(master_cgb_cell != NULL);
    name = pcc_user_atom_name(master_cgb_cell->name());
    type_text = user_type_text(type) + " with Central Clock Divider";
  } else if (type == HSSI_PCIE_HIP_X1_CLUSTER || type == HSSI_PCIE_HIP_X2_CLUSTER || type == HSSI_PCIE_HIP_X4_CLUSTER ||
             type == HSSI_PCIE_HIP_X8_CLUSTER) {
    std::vector<FPP_CELL*> pcie_hip_cells;
    cell->get_descendants(m_symbol_table->lookup(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP), pcie_hip_cells);
    HSSI_ASSERT(pcie_hip_cells.size() == 1);
    name = pcc_user_atom_name(pcie_hip_cells.front()->name());
    type_text = user_type_text(type);
  } else {
    return PCC_MODULE::user_name(cell, with_type);
  }
  return with_type ? type_text + " " + name : name;
}

// The unnamed integer and flag pointer are not used, so the flag is left unwritten.
MSG_POST* HSSI_MODULE::user_error_port_signal(FPP_CELL* cell, int, bool*) { return hssi_user_error_port_signal(this, cell); }

// The hard-IP wording runs second because it may overrule the message that the routing explanation
// has just stored; suppress_placer_text, once set, skips it. Failures of any other kind leave the
// override as it came.
void HSSI_MODULE::user_error(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override) {
  if (failure.kind == FPP_FAILED_CONSTRAINT::REQUIREMENT) {
    explain_resource_failure(failure, msg_override);
  } else if (failure.kind == FPP_FAILED_CONSTRAINT::LINK) {
    explain_routing_failure(failure, msg_override);
    if (!msg_override.suppress_placer_text) explain_hip_routing_failure(failure, msg_override);
  }
}

// A PCI Express hard-IP cluster whose connection inside it cannot be routed: the cluster holds no
// atom of its own, so the placer's text, or the routing explanation of a connection between two of
// its cells (a bonding clock into a lane's CGB), would name the connection's end instead of the
// hard IP. The hard IP's message names both ends.
void HSSI_MODULE::explain_hip_routing_failure(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override) {
  FPP_CELL* hip = nullptr;
  for (FPP_SYMBOL type : {HSSI_PCIE_HIP_X1_CLUSTER, HSSI_PCIE_HIP_X2_CLUSTER, HSSI_PCIE_HIP_X4_CLUSTER, HSSI_PCIE_HIP_X8_CLUSTER}) {
    // Takes the failing cell itself or a cluster enclosing it, and keeps the first type that
    // matches. A null failing cell leaves hip null, which ends the method below.
    if (failure.cell != nullptr && hip == nullptr) hip = failure.cell->type() == type ? failure.cell : failure.cell->ancestor(type);
  }
  const FPP_LINK* link = failure.link;
  if (hip == nullptr || link == nullptr || link->source_cell() == nullptr || link->destination_cell() == nullptr) return;
  // A message already stored gives way only when both ends lie inside the hard IP. For a link from
  // a pad outside to a cell inside, a stored message stays, but with none stored the hard-IP
  // message is still made.
  if (msg_override.message != nullptr && !(hip->is_ancestor_of(link->source_cell()) && hip->is_ancestor_of(link->destination_cell()))) return;
  delete msg_override.message;
  msg_override.message =
      hssi_make_msg_pcie_hip_no_placement(user_name(hip, true), user_name(link->source_cell(), false), user_name(link->destination_cell(), false));
}

HSSI_SUPPLY_REQUIREMENTS HSSI_MODULE::supply_requirements() {
  HSSI_SUPPLY_REQUIREMENTS supplies;
  // Symbol and value are paired by position, so s_power_supply_symbols and power_supplies() must
  // keep the same order, and the second must be at least as long as the first.
  for (std::size_t s = 0; s < s_power_supply_symbols.size(); ++s) supplies.emplace_back(s_power_supply_symbols[s], power_supplies()[s]);
  return supplies;
}

// Requirements as the user reads them: a supply by its user string, the reference-clock
// divider's requirement by what it asks for.
bool HSSI_MODULE::user_requirement(FPP_SYMBOL name, std::string* text) {
  return hssi_user_requirement_text(supply_requirements(), HSSI_DEDICATED_REFCLK, name, text);
}

// Leaves the common cases to a shared helper. The callback handed to it supplies this module's own
// messages, for blocks that cannot be shared with merging off and for LBT_HIP, and returns null
// when it has nothing to say.
void HSSI_MODULE::explain_resource_failure(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override) {
  const CUT_TERMOLAV_HSSI_MERGE_LEGALITY checker;
  FPP_CELL* cell = failure.cell;
  hssi_explain_family_resource_failure(this, checker, m_data->get_mergeable_elements(), MERGE_GROUP, HSSI_FXMM_INTERFACE_GROUP, supply_requirements(),
                                       failure, msg_override, [&]() -> MSG_POST* {
    // A block the cell could share with merging on takes one instance with it off.
    if (!m_enable_merging) {
      if (MSG_POST* msg = hssi_merging_off_failure_msg(this, m_data->get_mergeable_elements(), failure)) return msg;
    }
    if (failure.requirement != LBT_HIP) return nullptr;
    HSSI_ASSERT(cell->type() == m_symbol_table->lookup(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP));
    if (failure.detail != 1) hssi_internal_error("Unexpected resource failure for LBT_HIP", HSSI_SOURCE, __LINE__);
    return hssi_make_msg_lbt_hip_not_available(cell->user_cdesc());
  });
}

// Recognises the kind of connection from the cells and ports at the link's two ends, then words
// the failure for that kind. The cases form one chain and the first match wins, so the specific
// ones stand before the general bonding case. A matched case may still build no message, for
// instance for a detail code it does not cover, and then nothing is replaced at the end.
void HSSI_MODULE::explain_routing_failure(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override) {
  static const bool verify_error_overrides = cfg_is_on("fpp_verify_error_overrides", false);
  const FPP_LINK* link = failure.link;
  // An end that the link does not name falls back to the failing cell, so both texts below have a
  // cell to describe. The link itself must exist, since its ports are read further down.
  FPP_CELL* src = link != nullptr && link->source_cell() != nullptr ? link->source_cell() : failure.cell;
  FPP_CELL* dst = link != nullptr && link->destination_cell() != nullptr ? link->destination_cell() : failure.cell;
  HSSI_ASSERT(src && dst);
  HSSI_ASSERT(link != NULL);
  // "the" marks the failing cell: if it is the source, the texts begin "the ..." and "destination
  // ..."; if it is the destination, they begin "source ..." and "the ...".
  const std::string src_text = (src == failure.cell ? "the " : "source ") + hssi_user_description(this, src);
  const std::string dst_text = (dst == failure.cell ? "the " : "destination ") + hssi_user_description(this, dst);
  const int detail = failure.detail;
  const bool link_side = detail == 6 || detail == 7;
  // A failure the explanations do not expect. It was an internal error; now the placer's own
  // message stands unless "fpp_verify_error_overrides" asks for the internal error.
  const auto unexpected = [&](const char* text) {
    if (verify_error_overrides) hssi_internal_error(text, HSSI_SOURCE, __LINE__);
  };
  const FPP_SYMBOL cdr_pll_type = m_symbol_table->lookup(DEV_ELEMENT_CDR_PLL);
  const auto add_pll_location = [&](MSG_POST* msg, FPP_CELL* pll_cluster) {
    // The cluster must contain a channel PLL; its location line is added only if the PLL has a
    // location.
    FPP_CELL* cdr_pll_cell = pll_cluster->descendant(cdr_pll_type);
    HSSI_ASSERT(cdr_pll_cell != NULL);
    if (cdr_pll_cell->location() != nullptr) msg->add_msg(hssi_make_msg_cell_location(cdr_pll_cell->user_cdesc(), fpp_location_user_name(cdr_pll_cell->location())));
  };
  // The ends of a transmit clock line as the user knows them: the PLL (a channel PLL by its
  // cluster, an LC PLL by its type and name) and the transmitter channel by its pad, not the CGB
  // inside it that the link enters; "the" marks the end that holds the cell being placed.
  const auto clock_end_text = [&](FPP_CELL* end, const char* other_word) {
    // The ends here are clusters or PLL blocks, so the failing cell is looked for inside them
    // instead of being compared with them as in src_text and dst_text.
    return (end->is_ancestor_of(failure.cell) ? "the " : other_word) + user_name(end, true);
  };
  const FPP_SYMBOL src_port = link->source_port();
  const FPP_SYMBOL dst_port = link->destination_port();
  const FPP_SYMBOL to_slave = m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE);
  MSG_POST* msg = nullptr;

  const FPP_SYMBOL cgb_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  // These resolve an end of the link to the cluster it stands for, and a null result rules a case
  // out. A clock from a channel PLL to a transmitter channel needs src_pll and dst_tx; one from a
  // reference clock to a channel PLL needs src_refclk and dst_pll.
  FPP_CELL* src_pll = hssi_link_end_cluster(src, {CDR_PLL_MUX_CLUSTER, CDR_PLL_CHANNEL_CLUSTER}, cdr_pll_type);
  FPP_CELL* dst_tx = hssi_link_end_cluster(dst, {HSSI_TX_CHANNEL_CLUSTER}, cgb_type);
  FPP_CELL* src_refclk = hssi_link_end_cluster(src, {HSSI_REFCLK_CLUSTER}, m_symbol_table->lookup(DEV_ELEMENT_HSSI_REFCLK_DIVIDER));
  FPP_CELL* dst_pll = hssi_link_end_cluster(dst, {CDR_PLL_MUX_CLUSTER, CDR_PLL_CHANNEL_CLUSTER}, m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX));
  const HSSI_CHANNEL_LINK_SYMBOLS channel_links{HSSI_TX_CHANNEL_CLUSTER, HSSI_RX_CHANNEL_CLUSTER, OPORT_TX_DUPLEX_OUT, OPORT_RX_DUPLEX_OUT,
                                                IPORT_TX_DUPLEX_IN,      IPORT_RX_DUPLEX_IN,      IPORT_CP_BONDING};
  const auto add_channel_line = [&](MSG_POST* m, FPP_CELL* channel) { add_cell_location_submessage(m, channel); };
  // Bonding ports are excluded even when the ends are a PLL and a channel, which leaves those
  // links to the later cases of the chain.
  if (src_pll != nullptr && dst_tx != nullptr && src_port != OPORT_X6_ONLY_BONDING && src_port != to_slave) {
    // The transmit PLL's clock into a channel's CGB.
    if (src_port != m_symbol_table->lookup(DB_OPORT_CLKCDR)) {
      // A link between these two clusters must leave by CLKCDR and enter the CGB's clock port,
      // checked next. Another port contradicts what this case assumes about the link, hence an
      // internal error instead of a user message.
      hssi_internal_error("link.src_port() == m_symbol_table->lookup(DB_OPORT_CLKCDR)", HSSI_SOURCE, __LINE__);
    }
    if (dst_port != cgb_clkcdr_iport()) {
      hssi_internal_error("link.dst_port() == m_symbol_table->lookup_logical_iport(m_data->get_tx_cgb_clkcdr_rotated_iports())", HSSI_SOURCE,
                          __LINE__);
    }
    if (link_side) {
      msg = hssi_make_msg_x1_clock_no_route(clock_end_text(src_pll, "source "), clock_end_text(dst_tx, "destination "));
      fpp_add_link_submsg_describing_src_or_dst(msg, failure.cell, link);
      add_pll_location(msg, src_pll);
      add_cell_location_submessage(msg, dst_tx);
    } else if (detail == 1 || detail == 9) {
      // Codes 1 and 9 are not expected for this clock: msg stays null, and the internal error is
      // raised only when the configuration asks for it. Codes other than 1, 6, 7 and 9 pass
      // without a message.
      unexpected("Unexpected routing failure from TX-PLL");
    }
  } else if ((src->type() == m_symbol_table->lookup(DEV_ELEMENT_LC_PLL) || src->type() == m_symbol_table->lookup(DEV_ELEMENT_HSSI_TX_PLL_3)) &&
             dst_tx != nullptr && dst_port == cgb_clkcdr_iport()) {
    // The clock of a transmit PLL block (an LC PLL or the third kind) into a channel's CGB runs
    // on its triplet's x1 line: told as a channel PLL's is. Other codes leave the placer's
    // message.
    if (link_side) {
      msg = hssi_make_msg_x1_clock_no_route(clock_end_text(src, "source "), clock_end_text(dst_tx, "destination "));
      fpp_add_link_submsg_describing_src_or_dst(msg, failure.cell, link);
      // The source here is the PLL block itself, so its own location is read; add_pll_location
      // does not fit, as it requires a channel PLL inside the cell it is given.
      if (src->location() != nullptr) msg->add_msg(hssi_make_msg_cell_location(src->user_cdesc(), fpp_location_user_name(src->location())));
      add_cell_location_submessage(msg, dst_tx);
    }
  } else if (src_refclk != nullptr && dst_pll != nullptr) {
    // A reference clock into a channel PLL's reference-clock mux.
    if (src_port != m_symbol_table->lookup(DB_OPORT_REFCLKOUT)) {
      hssi_internal_error("link.src_port() == m_symbol_table->lookup(DB_OPORT_REFCLKOUT)", HSSI_SOURCE, __LINE__);
    }
    if (dst_port != m_symbol_table->lookup_logical_iport(m_data->get_cdr_refclk_select_mux_rotated_iports())) {
      hssi_internal_error("link.dst_port() == m_symbol_table->lookup_logical_iport(m_data->get_cdr_refclk_select_mux_rotated_iports())",
                          HSSI_SOURCE, __LINE__);
    }
    msg = hssi_explain_refclk_link_failure(failure, src_refclk, dst_pll, src_text, dst_text, add_channel_line, add_pll_location, unexpected,
                                           msg_override);
  } else if (hssi_is_duplex_link_source(channel_links, src, src_port)) {
    // The two halves of a duplex channel.
    msg = hssi_explain_duplex_link_failure(channel_links, failure, src, dst, src_text, dst_text, add_channel_line, unexpected);
  } else if (dst->type() == m_symbol_table->lookup(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP) && src->type() == IO_PAD) {
    // The hard IP's reset pin from a pad that cannot reach it.
    msg = hssi_make_perstn_failure_report(failure, src, m_hip_pad_location_names);
  } else if (detail == 1 || detail == 6 || detail == 7 || detail == 9) {
    // Bonding clocks and control-plane bonding.
    if (src_port == to_slave || src_port == OPORT_X6_ONLY_BONDING) {
      // The two bonding sources have different partners: the to-slave output must meet the CGB's
      // clock input, and the x6-only output must meet the x6-only input.
      if (src_port == to_slave && dst_port != cgb_clkcdr_iport()) {
        hssi_internal_error("link.dst_port() == m_symbol_table->lookup_logical_iport(m_data->get_tx_cgb_clkcdr_rotated_iports())", HSSI_SOURCE,
                            __LINE__);
      }
      if (src_port == OPORT_X6_ONLY_BONDING && dst_port != IPORT_X6_ONLY_BONDING) {
        hssi_internal_error("link.dst_port() == IPORT_X6_ONLY_BONDING", HSSI_SOURCE, __LINE__);
      }
      msg = hssi_make_msg_bonding_clk_no_route(dst_text);
      fpp_add_link_submsg_describing_src_or_dst(msg, failure.cell, link);
    } else if (src_port == OPORT_CP_BONDING) {
      // The enclosing test lets just codes 1, 6, 7 and 9 through to this explanation, and it is
      // given no callback for unexpected ones.
      msg = hssi_explain_cp_bonding_link_failure(channel_links, failure, src, dst, src_text, dst_text, add_channel_line);
    }
  }
  // The old message is deleted before its pointer is overwritten, or it would leak. With msg null,
  // the stored message or the placer's own text stands.
  if (msg != nullptr) {
    delete msg_override.message;
    msg_override.message = msg;
  }
}
