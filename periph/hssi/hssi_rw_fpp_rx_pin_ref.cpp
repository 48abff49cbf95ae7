/*
 * Works on a legal placement and closes the loop-back clock path of receive channels that hold an
 * RX buffer but no deserializer. The walk starts from placed cells and moves to netlist atoms,
 * because position is known by the placer while connections are read and changed in the netlist. A
 * placed mux under the channel is connected directly when it lacks a loop-back source. Otherwise
 * the buffer's existing load is tested for position, or a CDR PLL is inserted when there is no
 * load.
 */
#include "periph/hssi/hssi_rw_fpp_rx_pin_ref.h"

#include <algorithm>
#include <vector>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cut_atom_util.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_insert_atoms_op.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_rw_fpp_rx_pin_ref"

namespace {

constexpr auto k_rx_deser = static_cast<DEV_ELEMENT_ENUM>(1890);  // present in every channel that receives data
constexpr auto k_cdr_mux = static_cast<DEV_ELEMENT_ENUM>(1946);
constexpr auto k_loopback_oport = static_cast<DB_OUTPUT_PORT_TYPE>(7764);
constexpr auto k_mux_loopback_iport = static_cast<DB_INPUT_PORT_TYPE>(8471);

// An element without a placer symbol gives the same empty list as a cell without such descendants,
// so callers need only one test.
std::vector<FPP_CELL*> descendants(const FPP_CELL* cell, DEV_ELEMENT_ENUM element) {
  std::vector<FPP_CELL*> out;
  const FPP_SYMBOL type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element);
  if (type) cell->get_descendants(type, out);
  return out;
}

}  // namespace

HSSI_RW_FPP_RX_PIN_REF::HSSI_RW_FPP_RX_PIN_REF()
    : m_rx_channel_symbol(FPP_SYMBOL::use("HSSI_RX_CHANNEL_CLUSTER")), m_mux_cluster_symbol(FPP_SYMBOL::use("CDR_PLL_MUX_CLUSTER")) {}

bool HSSI_RW_FPP_RX_PIN_REF::post_process_legal_placement() {
  for (FPP_LOCATION* channel : m_fpp_device->get_locations(m_rx_channel_symbol)) {
    if (channel->get_cells().empty()) continue;
    const FPP_CELL* cell = channel->get_cells().front();
    const std::vector<FPP_CELL*> buffers = descendants(cell, DEV_ELEMENT_HSSI_PMA_RX_BUF);
    // Without a deserializer the channel receives no data, so its buffer can only serve as a clock
    // input. Channels with one are left untouched.
    if (buffers.empty() || !descendants(cell, k_rx_deser).empty()) continue;
    CDB_ATOM_NODE* buffer = get_atom_of_cell(buffers.front());
    if (buffer == nullptr) continue;
    const FPP_LOCATION* buffer_location = buffers.front()->location();

    std::vector<FPP_LOCATION*> muxes;
    channel->get_descendants(m_mux_cluster_symbol, muxes);
    // A missing mux location and an empty one take the same route. They differ in how far an
    // existing load may sit: anywhere in the channel in the first case, only inside the mux
    // location in the second.
    if (muxes.empty() || muxes.front()->get_cells().empty()) {
      if (!check_or_insert(buffer, buffer_location, muxes.empty() ? channel : muxes.front())) return false;
      continue;
    }
    const std::vector<FPP_CELL*> mux_cells = descendants(muxes.front()->get_cells().front(), k_cdr_mux);
    CDB_ATOM_NODE* mux = mux_cells.empty() ? nullptr : get_atom_of_cell(mux_cells.front());
    if (mux == nullptr) continue;
    // The connection is made only when this mux input has no loop-back source yet, so a later run
    // over the same placement adds nothing.
    if (CUT_ATOM_UTIL::get_atom_via_atom_iterm_oterm(mux, k_mux_loopback_iport, k_loopback_oport, 0) == nullptr) {
      hssi_get_or_create_rdlpbkp_oterm(buffer, mux);
    }
  }
  return true;
}

bool HSSI_RW_FPP_RX_PIN_REF::check_or_insert(CDB_ATOM_NODE* buffer, const FPP_LOCATION* buffer_location, FPP_LOCATION* expected) {
  const CDB_ATOM_NODE* load = CUT_ATOM_UTIL::get_atom_via_atom_oterm(buffer, k_loopback_oport, 0);
  if (load == nullptr) {
    insert_rarp_cdr_pll(buffer);
    return true;
  }
  // The placer knows an atom by its id, stored as the cell's payload, which leads from the netlist
  // load back to a location.
  const FPP_CELL* load_cell = m_fpp_design->get_cell_by_payload(static_cast<int>(load->get_id()));
  FPP_LOCATION* location = load_cell != nullptr ? load_cell->location() : nullptr;
  // A load without a placed cell has nothing to check against; a placed one must lie within the
  // expected location (locations form a DAG: any of its ancestors of that type may be it).
  if (location == nullptr) return true;
  std::vector<FPP_LOCATION*> ancestors;
  location->get_ancestors_with_type(expected->type(), ancestors);
  if (std::find(ancestors.begin(), ancestors.end(), expected) != ancestors.end()) return true;
  const std::string where = buffer_location != nullptr ? " (placed at " + std::string(buffer_location->name()) + ")" : "";
  MSG_POST* error = hssi_make_msg_rx_pin_refclk_loopback_outside_channel(buffer->get_string_hpath(), where, load->get_string_hpath(), std::string(location->name()));
  error->post();
  hssi_delete_msg(error);
  return false;
}
