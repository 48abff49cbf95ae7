// HSSI_MODULE_KV: dummy channels. After placement, a master CGB that sits alone in a CDR PLL
// channel breaks its group's control-plane bonding chain; a copy of a neighbouring TX channel of
// the group fills that channel, spliced into the chain as a bonded slave, and its CGB is held to
// the master CGB's location when the design is built again.
#include <algorithm>
#include <climits>
#include <unordered_set>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/fpp/fpp_design.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cut_termolav_hssi_pma_util.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pcc_bonding_log.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_kv_dummy_channels"

using namespace hssi_kv;

namespace {

// KV_DUMMY_CHANNEL_KEPT_INPUTS: the inputs whose connections from outside the copied channel a
// copied atom keeps.
constexpr int k_kept_inputs[] = {6799, 6800, 6801, 6803, 6805, 6806, 6807, 6808, 6809, 6810, 6811, 6812, 6813, 6814, 6815, 6816, 6817,
                                 6818, 6819, 6820, 6821, 6822, 6823, 6824, 6825, 6826, 6827, 6828, 788,  3051, 3076, 3078, 3156, 3169,
                                 3261, 3365, 3612, 6493, 6556, 6582, 6704, 6705, 6728, 6770, 6831, 6832, 6833, 6842, 6888, 6894, 9327,
                                 9573, 9665};
// The 8G TX PCS bonding bundles (four signals each, paired by position).
constexpr DB_INPUT_PORT_TYPE k_bottom_inputs[] = {iport(6553), iport(6524), iport(6561), iport(6579)};
constexpr DB_OUTPUT_PORT_TYPE k_top_outputs[] = {oport(7569), oport(7531), oport(7574), oport(7597)};
constexpr DB_OUTPUT_PORT_TYPE k_bottom_outputs[] = {oport(7568), oport(7530), oport(7573), oport(7596)};
constexpr DB_INPUT_PORT_TYPE k_top_inputs[] = {iport(6554), iport(6525), iport(6562), iport(6580)};

uint32_t s_insert_dummy_channels_runs = 0;

FPP_BBOX box_of(const FPP_LOCATION* location) { return FPP_BBOX(location->x(), location->y(), location->x(), location->y()); }

// Disconnects the atom's input terms of the ports that carry a signal or a tie.
void disconnect_inputs(AMM_ATOM_MOD_UTILITY* amu, const CDB_ATOM_NODE* atom, const DB_INPUT_PORT_TYPE* ports, int count) {
  for (int i = 0; i < count; ++i) {
    CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(ports[i], 0);
    if (iterm != nullptr && iterm->is_connected()) amu->disconnect(iterm);
  }
}

// Connects src's outputs to dst's inputs port by port. The stand-in's atoms carry only their
// type's ports: a pair with a port the type lacks carries nothing and is skipped.
void connect_bundle(AMM_ATOM_MOD_UTILITY* amu, CDB_ATOM_NODE* src, const DB_OUTPUT_PORT_TYPE* oports, CDB_ATOM_NODE* dst,
                    const DB_INPUT_PORT_TYPE* iports, int count) {
  for (int i = 0; i < count; ++i) {
    if (!WYS_INFO::accepts_output(src->get_atom_type(), oports[i], 0) || !WYS_INFO::accepts_input(dst->get_atom_type(), iports[i], 0)) continue;
    CDB_ATOM_OTERM* out = src->get_output_term_by_type(oports[i], 0);
    if (out == nullptr) out = amu->create_oterm(src, oports[i], 0);
    amu->connect(out, dst, iports[i], 0);
  }
}

}  // namespace

bool HSSI_MODULE_KV::is_kept_dummy_channel_input(DB_INPUT_PORT_TYPE ip) {
  return std::find(std::begin(k_kept_inputs), std::end(k_kept_inputs), static_cast<int>(ip)) != std::end(k_kept_inputs);
}

bool HSSI_MODULE_KV::dummy_channels_inserted() const {
  const CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
  return m_dummy_channels_netlist != 0 && netlist != nullptr && netlist->get_serial() == m_dummy_channels_netlist;
}

void HSSI_MODULE_KV::insert_dummy_channels(bool* inserted) {
  HSSI_ASSERT(inserted != NULL);
  if (!cfg_is_on("ftv_module_hssi_allow_dummy_channel_insertion", true)) return;
  const bool dump_netlist = cfg_is_on("ftv_module_hssi_insert_dummy_channels_dump_netlist", false);
  const int run = static_cast<int>(++s_insert_dummy_channels_runs);
  hssi_debug_printf("%s insert_dummy_channels", trace_prefix());
  if (dump_netlist) dump_atom_netlist("hssi_before_insert_dummy_channels", run);

  const FPP_SYMBOL cgb_type = element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  const FPP_SYMBOL feedback_in = m_symbol_table->lookup(iport(3169));
  const FPP_SYMBOL feedback_out = m_symbol_table->lookup(oport(7787));
  int num_inserted = 0;
  std::vector<FPP_LOCATION*> cgb_locations;
  std::vector<FPP_CELL*> serializers;
  for (FPP_LOCATION* location : m_fpp_device->get_locations(cgb_type)) {
    cgb_locations.clear();
    location->get_descendants(cgb_type, cgb_locations);
    if (cgb_locations.size() != 1) hssi_internal_error("Expect only one DEV_ELEMENT_HSSI_PMA_TX_CGB in a *_PLL_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
    const FPP_LOCATION* tx_cgb_location = cgb_locations.front();
    const std::vector<FPP_CELL*> cells = tx_cgb_location->get_cells();
    if (cells.empty()) continue;
    int in_tx_channels = 0;
    FPP_CELL* master_cell = nullptr;
    for (FPP_CELL* cell : cells) {
      if (cell->ancestor(HSSI_TX_CHANNEL_CLUSTER) != nullptr) {
        ++in_tx_channels;
      } else if (master_cell == nullptr && has_slave_cgb_links(cell)) {
        master_cell = cell;
      }
    }
    if (master_cell == nullptr || in_tx_channels > 0) continue;
    CDB_ATOM_NODE* master_atom = get_atom_from_fpp_cell(master_cell);

    const FPP_BBOX box = box_of(tx_cgb_location);
    HSSI_NEAREST_SLAVE_CGBS nearest;
    for (FPP_CELL* cell : cells) {
      if (cell->location() == nullptr || box_of(cell->location()) != box) {
        hssi_internal_error("Expect master CGB to have the same location data", HSSI_SOURCE, __LINE__);
      }
      const std::vector<FPP_CELL*> slaves = find_slave_cgb_cells(cell, false);
      if (slaves.empty()) hssi_internal_error("Expect master CGB cell to have at least one slave CGB", HSSI_SOURCE, __LINE__);
      hssi_find_nearest_slave_cgbs(cell, slaves, HSSI_TX_CHANNEL_CLUSTER, HSSI_SOURCE, &nearest);
    }
    FPP_CELL* slave_above = nearest.above;
    FPP_CELL* slave_below = nearest.below;
    // Slaves on one side only: the master's channel needs a data channel only when its PLL takes
    // its feedback from a TX serializer.
    if (slave_above == nullptr || slave_below == nullptr) {
      serializers.clear();
      if (FPP_CELL* pll_channel = master_cell->ancestor(CDR_PLL_CHANNEL_CLUSTER)) {
        if (FPP_CELL* pll = pll_channel->descendant(element_symbol(DEV_ELEMENT_CDR_PLL))) {
          hssi_find_link_sources(pll, feedback_in, element_symbol(DEV_ELEMENT_HSSI_PMA_TX_SER), feedback_out, serializers);
        }
      }
      if (serializers.empty()) continue;
    }
    if (slave_above == nullptr && slave_below == nullptr) {
      hssi_internal_error("Expect master CGB cell to have a slave CGB in a separate channel", HSSI_SOURCE, __LINE__);
    }
    FPP_CELL* channel_above = slave_above != nullptr ? slave_above->ancestor(HSSI_TX_CHANNEL_CLUSTER) : nullptr;
    FPP_CELL* channel_below = slave_below != nullptr ? slave_below->ancestor(HSSI_TX_CHANNEL_CLUSTER) : nullptr;
    if (channel_above == nullptr && channel_below == nullptr) {
      hssi_internal_error("Expect master CGB to have a slave CGB in a HSSI_TX_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
    }
    if (CUT_TERMOLAV_HSSI_PMA_UTIL::is_tx_cgb_bonded_mode(master_atom)) {
      const CDB_ATOM_NODE* copy = duplicate_tx_channel_cluster(master_atom, box, channel_above, channel_below, get_amu());
      pcc_record_dummy_channel({copy->get_string_hpath(), master_atom->get_string_hpath()});
      ++num_inserted;
    }
  }
  hssi_debug_printf("%s insert_dummy_channels .. DONE", trace_prefix());
  if (num_inserted > 0) {
    *inserted = true;
    if (dump_netlist) dump_atom_netlist("hssi_after_insert_dummy_channels", run);
  }
}

CDB_ATOM_NODE* HSSI_MODULE_KV::duplicate_tx_channel_cluster(CDB_ATOM_NODE* master_cgb_atom, const FPP_BBOX& box, FPP_CELL* channel_above,
                                                            FPP_CELL* channel_below, AMM_ATOM_MOD_UTILITY* amu) {
  hssi_debug_printf("%s duplicating TX channel cluster", trace_prefix());
  // The flag belongs to this design's netlist: a later design (another netlist) starts without it.
  if (const CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist()) m_dummy_channels_netlist = netlist->get_serial();
  FPP_CELL* channel = channel_below != nullptr ? channel_below : channel_above;
  if (channel == nullptr) hssi_internal_error("Cannot duplicate a NULL channel", HSSI_SOURCE, __LINE__);

  const FPP_SYMBOL tx_buf_type = element_symbol(1891);
  std::vector<FPP_CELL*> cells;
  channel->get_descendants(FPP_NULL, cells);
  std::vector<CDB_ATOM_NODE*> atoms;
  for (const FPP_CELL* fpp_cell : cells) {
    if (fpp_cell == nullptr) hssi_internal_error("fpp_cell != NULL", HSSI_SOURCE, __LINE__);
    const FPP_SYMBOL type = fpp_cell->type();
    if (type == IO_PAD || type == IO_INPUT_BUFFER || type == IO_OUTPUT_BUFFER || type == tx_buf_type) continue;
    if (CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(fpp_cell)) atoms.push_back(atom);
  }
  if (atoms.empty()) hssi_internal_error("Empty channel cannot be duplicated", HSSI_SOURCE, __LINE__);
  std::vector<CDB_ATOM_NODE*> copies;
  duplicate_atoms(atoms, copies);
  if (copies.empty()) hssi_internal_error("Channel just duplicated expected to have multiple atoms", HSSI_SOURCE, __LINE__);

  const std::unordered_set<const CDB_ATOM_NODE*> copy_set(copies.begin(), copies.end());
  CDB_ATOM_NODE* copied_pcs = nullptr;
  CDB_ATOM_NODE* copied_pld_interface = nullptr;
  CDB_ATOM_NODE* copied_serializer = nullptr;
  std::vector<CDB_ATOM_ITERM*> cut;
  for (CDB_ATOM_NODE* copy : copies) {
    const int kind = copy->get_default_dev_element();
    if (copy->is_hssi_pma_tx_cgb()) add_region_constraint(copy, box);
    // A CGB takes the master CGB's inputs instead of its own; the serializer's data and the PLD
    // interface's clock are cut; any other input from outside the copy is cut unless kept.
    cut.clear();
    for (CDB_ATOM_ITERM* in : copy->get_iterms()) {
      const DB_INPUT_PORT_TYPE usage = in->get_any_usage_as();
      if (kind == DEV_ELEMENT_HSSI_PMA_TX_CGB) {
        if (in->is_connected()) cut.push_back(in);
      } else if (kind == DEV_ELEMENT_HSSI_PMA_TX_SER && usage == iport(6353)) {
        if (in->is_connected()) cut.push_back(in);
      } else if (kind == DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE && usage == iport(6888)) {
        copied_pld_interface = copy;
        if (in->is_connected()) cut.push_back(in);
      } else if (!in->is_vcc() && !in->is_gnd() && !is_kept_dummy_channel_input(usage) && in->get_source() != nullptr &&
                 copy_set.count(in->get_source()->get_atom()) == 0) {
        cut.push_back(in);
      }
    }
    for (CDB_ATOM_ITERM* in : cut) amu->disconnect(in);

    if (kind == DEV_ELEMENT_HSSI_PMA_TX_CGB) {
      for (const CDB_ATOM_ITERM* master_in : master_cgb_atom->get_iterms()) {
        const DB_INPUT_PORT_TYPE usage = master_in->get_any_usage_as();
        insert_ordered_iterm(copy, usage, master_in->get_literal_index());
        if (master_in->is_connected() && !amu->copy_driver(master_in, copy, usage, master_in->get_literal_index())) {
          hssi_internal_error("Expect to copy master cgb fanin into slave cgb", HSSI_SOURCE, __LINE__);
        }
      }
    } else if (kind == DEV_ELEMENT_HSSI_8G_TX_PCS) {
      if (copied_pcs != nullptr) hssi_internal_error("Multiple HSSI_8G_TX_PCS atoms not expected in one channel", HSSI_SOURCE, __LINE__);
      copied_pcs = copy;
      amu->tie(insert_ordered_iterm(copy, iport(6545), 0), CDB_ITERM_TIE_LOGICAL_VCC);
    } else if (kind == DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE) {
      amu->tie(insert_ordered_iterm(copy, iport(6879), 0), CDB_ITERM_TIE_LOGICAL_VCC);
    } else if (kind == DEV_ELEMENT_HSSI_PMA_TX_SER) {
      copied_serializer = copy;
      amu->set_enum_data(copy, static_cast<CGA_ENUM_DATA_ENUM>(668), 1);
    }
  }
  if (copied_serializer != nullptr) take_pll_channel_feedback(master_cgb_atom, copied_serializer, amu);

  // The copy's PCS joins the bonding chain between the neighbours' PCS blocks, as a slave. A
  // neighbour written without a TX PCS has none to join (the contiguity check skips it too).
  if (copied_pcs != nullptr) {
    auto pcs_of = [&](FPP_CELL* neighbour) -> CDB_ATOM_NODE* {
      FPP_CELL* pcs = neighbour != nullptr ? neighbour->descendant(element_symbol(DEV_ELEMENT_HSSI_8G_TX_PCS)) : nullptr;
      return pcs != nullptr ? get_atom_from_fpp_cell(pcs) : nullptr;
    };
    CDB_ATOM_NODE* pcs_above = pcs_of(channel_above);
    CDB_ATOM_NODE* pcs_below = pcs_of(channel_below);
    if (pcs_above != nullptr && pcs_below != nullptr) {
      constexpr int n = static_cast<int>(std::size(k_bottom_inputs));
      reconnect_cp_bonding_ports(pcs_above, copied_pcs, pcs_below, k_bottom_inputs, n, k_top_outputs, n, k_bottom_outputs, n, k_top_inputs, n, amu);
    }
    if (pcs_above != nullptr || pcs_below != nullptr) HSSI_KV_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL(amu).set_type(copied_pcs, false);
  }

  // The copy's PLD clock comes from where a slave channel of the master takes it.
  if (copied_pld_interface != nullptr) {
    FPP_CELL* slave = hssi_first_link_destination_other_than_self(
        m_fpp_design->get_cell_by_payload(static_cast<FPP_PAYLOAD>(master_cgb_atom->get_id())), m_symbol_table->lookup(oport(7776)));
    if (slave != nullptr) {
      FPP_CELL* slave_tx_channel_cell = slave->ancestor(HSSI_TX_CHANNEL_CLUSTER);
      HSSI_ASSERT(slave_tx_channel_cell != NULL);
      FPP_CELL* tx_pld_interface_cell = slave_tx_channel_cell->descendant(element_symbol(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE));
      if (tx_pld_interface_cell == nullptr) hssi_internal_error("tx_pld_interface_cell !=NULL", HSSI_SOURCE, __LINE__);
      const CDB_ATOM_NODE* slave_interface = get_atom_from_fpp_cell(tx_pld_interface_cell);
      const CDB_ATOM_ITERM* slave_in = slave_interface != nullptr ? slave_interface->get_input_term_by_type(iport(6888), 0) : nullptr;
      if (slave_in != nullptr && slave_in->is_connected()) amu->copy_driver(slave_in, copied_pld_interface, iport(6888), 0);
    }
  }
  return copies.front();
}

// The CDR PLL of the master CGB's PLL channel takes its feedback from the serializer in its own
// channel, which the copy's serializer now fills: the netlist names that serializer as the
// feedback's source, so that it says what the placement built and a netlist written from it
// holds the PLL in that channel when it is compiled again.
void HSSI_MODULE_KV::take_pll_channel_feedback(CDB_ATOM_NODE* master_cgb_atom, CDB_ATOM_NODE* serializer, AMM_ATOM_MOD_UTILITY* amu) {
  const FPP_CELL* master = m_fpp_design->get_cell_by_payload(static_cast<FPP_PAYLOAD>(master_cgb_atom->get_id()));
  const FPP_CELL* pll_channel = master != nullptr ? master->ancestor(CDR_PLL_CHANNEL_CLUSTER) : nullptr;
  FPP_CELL* pll_cell = pll_channel != nullptr ? pll_channel->descendant(element_symbol(DEV_ELEMENT_CDR_PLL)) : nullptr;
  CDB_ATOM_NODE* pll = pll_cell != nullptr ? get_atom_from_fpp_cell(pll_cell) : nullptr;
  CDB_ATOM_ITERM* feedback = pll != nullptr ? pll->get_input_term_by_type(iport(3169), 0) : nullptr;
  if (feedback == nullptr || feedback->get_source() == nullptr || feedback->get_source()->get_any_usage_as() != oport(7787)) return;
  if (feedback->get_source()->get_atom()->get_default_dev_element() != DEV_ELEMENT_HSSI_PMA_TX_SER) return;
  CDB_ATOM_OTERM* out = serializer->get_output_term_by_type(oport(7787), 0);
  if (out == nullptr) out = amu->create_oterm(serializer, oport(7787), 0);
  amu->disconnect(feedback);
  amu->connect(out, pll, iport(3169), 0);
}

void HSSI_MODULE_KV::reconnect_cp_bonding_ports(CDB_ATOM_NODE* pcs_above, CDB_ATOM_NODE* pcs, CDB_ATOM_NODE* pcs_below,
                                                const DB_INPUT_PORT_TYPE* bottom_inputs, int num_bottom_inputs, const DB_OUTPUT_PORT_TYPE* top_outputs,
                                                int num_top_outputs, const DB_OUTPUT_PORT_TYPE* bottom_outputs, int num_bottom_outputs,
                                                const DB_INPUT_PORT_TYPE* top_inputs, int num_top_inputs, AMM_ATOM_MOD_UTILITY* amu) {
  if (num_bottom_inputs != num_top_outputs) {
    hssi_internal_error("Expect control plane bonding signals bottom input ports to match up to top output ports", HSSI_SOURCE, __LINE__);
  }
  if (num_bottom_outputs != num_top_inputs) {
    hssi_internal_error("Expect control plane bonding signals bottom output ports to match up to top input ports", HSSI_SOURCE, __LINE__);
  }
  disconnect_inputs(amu, pcs, top_inputs, num_top_inputs);
  if (pcs_below != nullptr) disconnect_inputs(amu, pcs_below, top_inputs, num_top_inputs);
  disconnect_inputs(amu, pcs, bottom_inputs, num_bottom_inputs);
  if (pcs_above != nullptr) disconnect_inputs(amu, pcs_above, bottom_inputs, num_bottom_inputs);
  if (pcs_above != nullptr) connect_bundle(amu, pcs_above, bottom_outputs, pcs, top_inputs, num_top_inputs);
  if (pcs_below != nullptr) {
    connect_bundle(amu, pcs, bottom_outputs, pcs_below, top_inputs, num_top_inputs);
    connect_bundle(amu, pcs_below, top_outputs, pcs, bottom_inputs, num_bottom_inputs);
  }
  if (pcs_above != nullptr) connect_bundle(amu, pcs, top_outputs, pcs_above, bottom_inputs, num_bottom_inputs);
}

// The stand-in's term factory puts a term of an ordered input into the atom's slot for it; an
// atom "implements" a port its type declares.
CDB_ATOM_ITERM* HSSI_MODULE_KV::insert_ordered_iterm(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE ip, int literal_index) {
  if (atom == nullptr || !WYS_INFO::accepts_input(atom->get_atom_type(), ip, literal_index) || literal_index > USHRT_MAX) {
    hssi_internal_error("atom != NULL && atom->implements(iport) && literal_index <= USHRT_MAX", HSSI_SOURCE, __LINE__);
  }
  const uint16_t index = static_cast<uint16_t>(literal_index);
  if (CDB_ATOM_ITERM* existing = atom->get_input_term_by_type(ip, index)) return existing;
  const int position = atom->get_ordered_input_position(ip);
  if (position >= 0 && position < atom->get_ordered_input_count() && index != 0) {
    hssi_internal_error("Expect iterm in ordered section", HSSI_SOURCE, __LINE__);
  }
  return get_amu()->get_or_create_iterm(atom, ip, index);
}
