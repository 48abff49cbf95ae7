/*
 * Turns failed placement requirements and links into user messages, and prepares and runs the
 * merging of placed atoms, with the family's symbols passed in as parameters. The link explainers
 * first check that the ends and ports fit the kind of link, then choose by failure code or by the
 * ends which message to build, and leave the channel and PLL lines to the caller's callbacks. A
 * null result means no message was built. The functions keep no state between calls, so the order
 * is up to the caller: clock alignment has to come before the merges that depend on it.
 */
#include "periph/hssi/hssi_module_shared.h"

#include <algorithm>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_module.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "host/pcc/pcc_module.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_shared"

bool hssi_user_requirement_text(const HSSI_SUPPLY_REQUIREMENTS& supplies, FPP_SYMBOL dedicated_refclk, FPP_SYMBOL name, std::string* text) {
  // When there is a text to fill, the dedicated clock's name is answered before the supplies are
  // consulted, so the fixed wording wins even if the supplies hold that name too.
  if (name == dedicated_refclk && text != nullptr) {
    *text = "a dedicated reference clock input";
    return true;
  }
  return hssi_user_supply_text(supplies, name, text);
}

void hssi_explain_family_resource_failure(PCC_MODULE* module, const PCC_MERGE_LEGALITY& checker, const std::vector<DEV_ELEMENT_ENUM>& merge_elements,
                                          FPP_SYMBOL merge_group, FPP_SYMBOL fxmm_interface_group, HSSI_SUPPLY_REQUIREMENTS supplies,
                                          const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override,
                                          const std::function<MSG_POST*()>& family_message) {
  // The rules below store the address of groups, so it is a named local that outlives the call
  // using them. The two data pointers form a half-open range, which is simply empty for an empty
  // vector.
  const PCC_MERGE_ATOM_GROUPS groups("HSSI", &checker, merge_elements.data(), merge_elements.data() + merge_elements.size());
  const HSSI_RESOURCE_FAILURE_RULES rules{&groups, merge_group, fxmm_interface_group, std::move(supplies)};
  hssi_explain_resource_failure(module, rules, failure, msg_override, family_message);
}

namespace {

// Tests the cell itself and does not climb to its ancestors, so a cell inside a channel cluster
// gives null. The cell pointer must not be null.
FPP_CELL* channel_of(const HSSI_CHANNEL_LINK_SYMBOLS& symbols, FPP_CELL* cell) {
  return cell->type() == symbols.tx_channel_cluster || cell->type() == symbols.rx_channel_cluster ? cell : nullptr;
}

}  // namespace

// Type and port have to match as a pair: a TX cluster with the RX duplex output is not accepted.
bool hssi_is_duplex_link_source(const HSSI_CHANNEL_LINK_SYMBOLS& symbols, const FPP_CELL* src, FPP_SYMBOL src_port) {
  return (src->type() == symbols.tx_channel_cluster && src_port == symbols.tx_duplex_out) ||
         (src->type() == symbols.rx_channel_cluster && src_port == symbols.rx_duplex_out);
}

// The source is not checked here; callers establish it first with hssi_is_duplex_link_source. The
// destination is checked before the failure code is read, so a wrong end is reported whatever the
// code.
MSG_POST* hssi_explain_duplex_link_failure(const HSSI_CHANNEL_LINK_SYMBOLS& symbols, const FPP_FAILED_CONSTRAINT& failure, FPP_CELL* src,
                                           FPP_CELL* dst, const std::string& src_text, const std::string& dst_text,
                                           const std::function<void(MSG_POST*, FPP_CELL*)>& add_channel_line,
                                           const std::function<void(const char*)>& unexpected) {
  FPP_CELL* dst_channel = channel_of(symbols, dst);
  if (dst_channel == nullptr) hssi_internal_error("dst->type() == HSSI_TX_CHANNEL_CLUSTER || dst->type() == HSSI_RX_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
  const FPP_SYMBOL dst_port = failure.link->destination_port();
  if (dst_port != symbols.tx_duplex_in && dst_port != symbols.rx_duplex_in) {
    hssi_internal_error("link.dst_port() == IPORT_TX_DUPLEX_IN || link.dst_port() == IPORT_RX_DUPLEX_IN", HSSI_SOURCE, __LINE__);
  }
  if (failure.detail == 6 || failure.detail == 7) {
    MSG_POST* msg = hssi_make_msg_duplex_no_route(src_text, dst_text);
    fpp_add_link_submsg_describing_src_or_dst(msg, failure.cell, failure.link);
    add_channel_line(msg, src);
    add_channel_line(msg, dst_channel);
    return msg;
  }
  // Even after the callback has been told, the result is null, so the caller gets no message to
  // extend for these codes.
  if (failure.detail == 1 || failure.detail == 9) unexpected("Unexpected routing failure for duplex channels");
  return nullptr;
}

// Unlike the other link explainers, this one does not read failure.detail: once the ends and the
// port pass the checks, a message is built for whatever code arrived.
MSG_POST* hssi_explain_cp_bonding_link_failure(const HSSI_CHANNEL_LINK_SYMBOLS& symbols, const FPP_FAILED_CONSTRAINT& failure, FPP_CELL* src,
                                               FPP_CELL* dst, const std::string& src_text, const std::string& dst_text,
                                               const std::function<void(MSG_POST*, FPP_CELL*)>& add_channel_line) {
  FPP_CELL* src_channel = channel_of(symbols, src);
  FPP_CELL* dst_channel = channel_of(symbols, dst);
  if (src_channel == nullptr) hssi_internal_error("src->type() == HSSI_TX_CHANNEL_CLUSTER || src->type() == HSSI_RX_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
  if (dst_channel == nullptr) hssi_internal_error("dst->type() == HSSI_TX_CHANNEL_CLUSTER || dst->type() == HSSI_RX_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
  if (failure.link->destination_port() != symbols.cp_bonding_in) hssi_internal_error("link.dst_port() == IPORT_CP_BONDING", HSSI_SOURCE, __LINE__);
  // The ends are compared as cell pointers. A link from a channel to itself gives one text and one
  // channel line; two different channels give both texts and two lines, source first.
  MSG_POST* msg = dst_channel == src_channel ? hssi_make_msg_cp_bonding_no_route_one_arg(src_text)
                                             : hssi_make_msg_cp_bonding_no_route_two_args(src_text, dst_text);
  fpp_add_link_submsg_describing_src_or_dst(msg, failure.cell, failure.link);
  add_channel_line(msg, src_channel);
  if (dst_channel != src_channel) add_channel_line(msg, dst_channel);
  return msg;
}

MSG_POST* hssi_explain_refclk_link_failure(const FPP_FAILED_CONSTRAINT& failure, FPP_CELL* src_refclk, FPP_CELL* dst_pll, const std::string& src_text,
                                           const std::string& dst_text, const std::function<void(MSG_POST*, FPP_CELL*)>& add_channel_line,
                                           const std::function<void(MSG_POST*, FPP_CELL*)>& add_pll_line,
                                           const std::function<void(const char*)>& unexpected, FPP_MSG_OVERRIDE& msg_override) {
  const int detail = failure.detail;
  // Code 1 counts as a missing route here, whereas the duplex explanation reports it as
  // unexpected.
  if (detail == 1 || detail == 6 || detail == 7) {
    MSG_POST* msg = hssi_make_msg_ref_iqclk_no_route(src_text, dst_text);
    fpp_add_link_submsg_describing_src_or_dst(msg, failure.cell, failure.link);
    add_channel_line(msg, src_refclk);
    add_pll_line(msg, dst_pll);
    return msg;
  }
  if (detail == 8) {
    // The flag is the whole outcome for this code, as null is returned afterwards. For other codes
    // msg_override is left as it came.
    msg_override.suppress_placer_text = true;
  } else if (detail == 9) {
    unexpected("Unexpected routing failure from REF_IQCLK");
  }
  return nullptr;
}

void hssi_align_cgbs_with_masters(FPP_DEVICE* device, FPP_SYMBOL cgb_type, FPP_SYMBOL tx_channel_cluster, AMM_ATOM_MOD_UTILITY* amu,
                                  const std::vector<DB_INPUT_PORT_TYPE>& inputs, const std::function<bool(FPP_CELL*)>& is_master) {
  for (FPP_LOCATION* location : device->get_locations(cgb_type)) {
    const std::vector<FPP_CELL*>& cells = location->get_cells();
    // A lone cell has no master to follow.
    if (cells.size() < 2) continue;
    // If several cells qualify, the first in the location's order becomes the reference and the
    // others are aligned to it like ordinary cells.
    const auto master = std::find_if(cells.begin(), cells.end(), is_master);
    if (master == cells.end()) continue;
    const CDB_ATOM_NODE* master_atom = PCC_MODULE::get_atom_from_fpp_cell(*master);
    if (master_atom == nullptr) hssi_internal_error("master_atom != NULL", HSSI_SOURCE, __LINE__);
    for (FPP_CELL* cell : cells) {
      // The master keeps its own selection, and cells outside a TX channel cluster are left alone.
      // With three cells of which the second is the master, the first and third are aligned,
      // provided they sit in such a cluster.
      if (cell == *master || cell->ancestor(tx_channel_cluster) == nullptr) continue;
      CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
      if (atom == nullptr) hssi_internal_error("atom != NULL", HSSI_SOURCE, __LINE__);
      hssi_align_cgb_with_master(amu, master_atom, atom, inputs);
    }
  }
}

void hssi_merge_atoms_of_types(PCC_MODULE* module, const PCC_MERGE_LEGALITY& checker, PCC_MERGE_LOG* log, const std::vector<FPP_SYMBOL>& types,
                               FPP_SYMBOL fxmm_type) {
  for (const FPP_SYMBOL type : types) {
    // The check runs inside the loop, so types listed before a null symbol have already been
    // merged when the error is raised.
    if (type == FPP_NULL) hssi_internal_error("location_symbol != FPP_NULL", HSSI_SOURCE, __LINE__);
    // The last argument is true just for fxmm_type, which switches on the uniting of inputs; if
    // that type is not in the list, no merge here uses it.
    module->merge_atoms_with_custom_checker(type, &checker, log, nullptr, type == fxmm_type);
  }
}
