// The KOLVANEV module's rotation passes after placement: clock inputs that the router reached
// through another port of an interchangeable group move to that port (with the select parameters
// that name them), and clock outputs that the router took from the other block of an equivalent
// pair are reconnected to the atom placed there.
#include "periph/hssi/hssi_module_kv.h"

#include <algorithm>
#include <array>

#include "host/assign/hdb.h"
#include "host/base/cfg.h"
#include "host/device/dbs_translator.h"
#include "host/device/dev_device.h"
#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_placer.h"
#include "host/netlist/amm.h"
#include "host/netlist/amm_manager.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_clk_sel_mapper.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_port_rotation.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_kv_rotation"

using hssi_kv::element;
using hssi_kv::iport;
using hssi_kv::oport;

namespace {

constexpr int k_clock_port_group = 7;

// The same four ports that is_cgb_x1_input accepts, so the list and the predicate have to change
// together. The clock-input pass tries them as destination ports in the order given here.
constexpr int k_cgb_x1_inputs[] = {6801, 6799, 6800, 6803};
// The x1 inputs, the xN inputs, and also 6802 and 6804, which neither is_cgb_x1_input nor
// is_cgb_xn_input accepts. Only the logical-physical mapping update reads this wider list.
constexpr int k_cgb_mapped_inputs[] = {6801, 6799, 6800, 6803, 6802, 6804, 6814, 6813, 6815, 6816};

const char* oport_name(int port) { return DBS_TRANSLATOR::get_oport_type_name(oport(port)); }

// Accepts null, so the result of a term lookup can be passed in directly. Inputs tied to vcc or
// gnd count as not live because they carry no signal that a move or a mapping has to follow.
bool is_live(const CDB_ATOM_ITERM* iterm) { return iterm != nullptr && iterm->is_connected() && !iterm->is_vcc() && !iterm->is_gnd(); }
// 6802 lies between the accepted ports but is not an x1 input: 6799, 6800, 6801 and 6803 give
// true, 6802 and 6804 give false.
bool is_cgb_x1_input(int port) { return (port >= 6799 && port <= 6801) || port == 6803; }
bool is_cgb_xn_input(int port) { return port >= 6813 && port <= 6816; }

}  // namespace

// The term moves of one rotation pass. Moves off the deferred ports are buffered per atom and
// committed together; every other move is queued per atom and made as one permutation once all
// moves are known, so that a term moved onto a port that another moving term leaves keeps its
// signal.
class HSSI_KV_PORT_ROTATION : public HSSI_PORT_ROTATION {
 public:
  explicit HSSI_KV_PORT_ROTATION(HSSI_MODULE_KV* module)
      : HSSI_PORT_ROTATION(module, module->get_fpp_design(), module->get_symbol_table(), module->get_amu()), m_kv(module) {}

  // The answer depends on the atom as well as on the port, since an xN input is buffered only on
  // an xN non-bonded slave CGB.
  bool is_buffered_iport(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) override {
    return m_kv->port_needs_post_processing(atom, port);
  }
  // A CGB select value is dual when the mapper names no single input for it.
  bool is_cgb_clock_source_without_iport(int value) override {
    return CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER().map_to_input_port(CDB_ATOM_KOLVANEV_HSSI_PMA_TX_CGB_ENUM, k_clock_port_group,
                                                                              value) == DB_MAX_INPUT_PORT_TYPE;
  }
  CGB_SELECT tx_cgb_select_for_move(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_port) override {
    // The slave test has to come first because it changes the answer for xN ports. Leaving port
    // 6814 gives CGB_SELECT_X1 on a non-bonded slave, or CGB_SELECT_NONE when the fix-up is
    // disabled, but CGB_SELECT_XN on any other CGB. The cast is needed only because the test takes
    // a non-const atom.
    if (m_kv->is_xn_non_bonded_slave_cgb(const_cast<CDB_ATOM_NODE*>(atom))) {
      if (m_kv->disable_xn_non_bonded_fixup()) return CGB_SELECT_NONE;
      return is_cgb_x1_input(old_port) || is_cgb_xn_input(old_port) ? CGB_SELECT_X1 : CGB_SELECT_NONE;
    }
    if (is_cgb_x1_input(old_port)) return CGB_SELECT_X1;
    if (is_cgb_xn_input(old_port)) return CGB_SELECT_XN;
    // A port outside both sets, such as 6802, is fatal here, while on a non-bonded slave the same
    // port simply yields CGB_SELECT_NONE.
    hssi_internal_error("Unrecognised port type", HSSI_SOURCE, __LINE__);
  }
  bool is_deferred_refclk_mux(const CDB_ATOM_NODE* atom) const override {
    return atom->get_atom_type() == CDB_ATOM_KOLVANEV_HSSI_PMA_CDR_REFCLK_SELECT_MUX_ENUM;
  }
  bool is_deferred_tx_cgb(const CDB_ATOM_NODE* atom) const override { return atom->get_atom_type() == CDB_ATOM_KOLVANEV_HSSI_PMA_TX_CGB_ENUM; }

  // One term move: buffered, or queued for the atom's permutation.
  void swap_iterm(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_port, uint16_t old_index, DB_INPUT_PORT_TYPE new_port, uint16_t new_index) {
    if (atom == nullptr) hssi_internal_error("atom != NULL", HSSI_SOURCE, __LINE__);
    if (old_port == DB_MAX_INPUT_PORT_TYPE) hssi_internal_error("old_iport_type != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
    if (new_port == DB_MAX_INPUT_PORT_TYPE) hssi_internal_error("new_iport_type != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
    CDB_ATOM_ITERM* old_iterm = atom->get_input_term_by_type(old_port, old_index);
    // An absent or undriven term has no signal to carry over, so the request is dropped without an
    // error. Only a null atom or an invalid port type is fatal.
    if (old_iterm == nullptr || old_iterm->get_source() == nullptr) return;
    // The buffer gets the first chance at a move, and only what it declines reaches the queue, so
    // no move is held in both places. The record carries both term pointers as they stand before
    // anything moves; the one at the new position may be null when nothing exists there yet.
    if (buffer_move(atom, {old_port, old_index, old_iterm, new_port, new_index, atom->get_input_term_by_type(new_port, new_index)})) return;
    m_queued[atom].push_back({old_port, old_index, new_port, new_index});
  }
  // Every connected bit of one port moves to the same bit of another port of the same width.
  void rename_bus_port(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_port, DB_INPUT_PORT_TYPE new_port) {
    if (atom == nullptr) hssi_internal_error("atom != NULL", HSSI_SOURCE, __LINE__);
    if (old_port == DB_MAX_INPUT_PORT_TYPE) hssi_internal_error("old_iport_type != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
    if (new_port == DB_MAX_INPUT_PORT_TYPE) hssi_internal_error("new_iport_type != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
    const WYS_PORT_MAP_ENTRY old_map = WYS_INFO::get_input_port_map_value(atom->get_atom_type(), old_port);
    const WYS_PORT_MAP_ENTRY new_map = WYS_INFO::get_input_port_map_value(atom->get_atom_type(), new_port);
    if (old_map.size <= 0) hssi_internal_error("old_port_map_value.size > 0", HSSI_SOURCE, __LINE__);
    // Bits keep their index across the move, so a narrower target would leave high bits without a
    // place. Unequal widths are therefore fatal rather than truncated.
    if (old_map.size != new_map.size) hssi_internal_error("old_port_map_value.size == new_port_map_value.size", HSSI_SOURCE, __LINE__);
    for (int i = 0; i < old_map.size; ++i) {
      const auto bit = static_cast<uint16_t>(i);
      // Bits that are absent or tied off are skipped. On a four-bit port where only bits 0 and 2
      // are live, two moves are queued, 0 to 0 and 2 to 2. These go straight to the queue and do
      // not pass through buffer_move as single-term moves do.
      if (is_live(atom->get_input_term_by_type(old_port, bit))) m_queued[atom].push_back({old_port, bit, new_port, bit});
    }
  }
  // Makes the queued moves, one permutation per atom in atom-id order.
  void apply_queued_moves() {
    // All moves of an atom have to be handed over in one call. With 6801 to 6799 and 6799 to 6800
    // queued, making the first alone would land on 6799 while that port's own signal had yet to
    // leave.
    for (const auto& [atom, moves] : m_queued) move_iterms(atom, moves);
    // Without this, a second call on the same object would repeat the moves from ports whose terms
    // have already gone.
    m_queued.clear();
  }
  // An xN input moves with its bundle, except on an xN non-bonded slave CGB, where it moves alone
  // (deferred).
  bool rotates_as_bundle(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) override {
    return is_cgb_xn_input(port) && !m_kv->is_xn_non_bonded_slave_cgb(const_cast<CDB_ATOM_NODE*>(atom));
  }
  void move_input(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_port, uint16_t old_index, DB_INPUT_PORT_TYPE new_port, uint16_t new_index) override {
    swap_iterm(atom, old_port, old_index, new_port, new_index);
  }
  void move_bus(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_port, DB_INPUT_PORT_TYPE new_port) override { rename_bus_port(atom, old_port, new_port); }
  // The incremental compilation keeps the atom's post-fit netlist, which does not match its
  // placement.
  void refuse_rotation(CDB_ATOM_NODE* /*atom*/, DB_INPUT_PORT_TYPE /*port*/, DB_INPUT_PORT_TYPE /*routed_port*/) override {
    hssi_internal_error("ZIC preventing fixup of incorrect netlist", HSSI_SOURCE, __LINE__);
  }
  const char* trace_prefix() const override { return HSSI_MODULE_KV::trace_prefix(); }
  void trace_indent(bool in) const override {
    // The prefix belongs to the module class, not to this object, so each indent needs its
    // matching outdent or later trace lines of the module stay shifted.
    if (in) {
      HSSI_MODULE_KV::indent_trace_prefix();
    } else {
      HSSI_MODULE_KV::outdent_trace_prefix();
    }
  }
  // A destination parent without links on its port: its links on 3300 and 7018 (index 0).
  void output_rotation_fallback_links(FPP_CELL* dst_parent_cell, FPP_SYMBOL dst_blk_type, std::vector<FPP_LINK*>& links) override {
    // Links are appended to whatever the vector already holds, and they are all the links on the
    // two ports, whatever their source. The link routing fix-up later drops those that do not
    // start at the wanted source cell and port.
    for (int fallback : {3300, 7018}) {
      const FPP_SYMBOL port = m_kv->iport_enum_to_symbol(dst_blk_type, iport(fallback), 0).second;
      for (FPP_LINK* link : dst_parent_cell->get_links(port)) links.push_back(link);
    }
  }
  void fixup_netlist_for_link_routing_in_output_port_rotation(const std::vector<FPP_LINK*>& links, CDB_ATOM_NODE* src_atom,
                                                              FPP_CELL* src_parent_cell, FPP_SYMBOL src_port_symbol,
                                                              DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index, FPP_CELL* dst_parent_cell,
                                                              CDB_ATOM_ITERM* dst_iterm) override {
    m_kv->fixup_netlist_for_link_routing_in_output_port_rotation(links, src_atom, src_parent_cell, src_port_symbol, src_port_type, src_index,
                                                                 dst_parent_cell, dst_iterm);
  }

 private:
  // Not owned. The rotation objects are locals of the module's own methods, so the module outlives
  // them.
  HSSI_MODULE_KV* m_kv;
  // Holds bus moves and the single-term moves that buffer_move declined. Ordering by atom id
  // instead of by pointer keeps the order of netlist changes the same from run to run.
  std::map<CDB_ATOM_NODE*, std::vector<TERM_MOVE>, HSSI_ATOM_ID_LESS> m_queued;
};

// ---------------------------------------------------------------------------------------------
// Clock-input rotation.

bool HSSI_MODULE_KV::fixup_netlist_for_clock_input_rotation() {
  hssi_debug_printf("%s fixup_netlist_for_clock_input_rotation", trace_prefix());
  HSSI_KV_PORT_ROTATION rotation(this);
  // The module points at a local object for the length of this pass, which is what lets
  // fixup_atom_iterm_rotation reach it. The pointer has to be cleared again before the object goes
  // out of scope.
  m_rotation = &rotation;
  // One source output together with the destination inputs it may reach. Each destination port
  // becomes a separate call, always on bit 0 at both ends.
  struct PAIR {
    int src_element, src_port, dst_element;
    std::vector<int> dst_ports;
  };
  const std::vector<int> refclk_inputs(std::begin(HSSI_KV_REFCLK_MUX_INPUTS), std::end(HSSI_KV_REFCLK_MUX_INPUTS));
  const std::vector<int> x1_inputs(std::begin(k_cgb_x1_inputs), std::end(k_cgb_x1_inputs));
  const std::vector<int> xn_inputs = {6814, 6813, 6815, 6816};
  // A source with two kinds of destination takes two rows, as 1894 with port 7790 does for 1888
  // and 1887. Element 1892 is both source and destination in one row, because the xN output 7776
  // of one CGB feeds the xN inputs of others.
  const PAIR pairs[] = {{1894, 7790, 1888, refclk_inputs}, {1905, 4427, 1888, refclk_inputs}, {1851, 6890, 1892, x1_inputs},
                        {1892, 7776, 1892, xn_inputs},     {1902, 7916, 1892, x1_inputs},     {1894, 7790, 1887, {6722}}};
  for (const PAIR& pair : pairs) {
    for (int port : pair.dst_ports) {
      // Terms passed to swap_iterm are only buffered or queued during these loops, so later calls
      // still look them up on the ports they had at the start of the pass.
      fixup_atom_iterm_rotation(element(pair.src_element), oport(pair.src_port), 0, element(pair.dst_element), iport(port), 0);
    }
  }
  // Here the alternatives are the bits of a single port, so the index varies and the port stays
  // 6724.
  for (int index = 0; index < HSSI_KV_NUMBER_OF_REF_IQCLKS; ++index) {
    fixup_atom_iterm_rotation(element(1894), oport(7790), 0, element(1887), iport(6724), static_cast<uint16_t>(index));
  }
  // Has to follow the last fix-up call, when the full set of moves per atom is known, and to
  // precede the mapping update, which reads the inputs in their new positions. Deferred moves are
  // not part of this and stay buffered until unbuffer_swaps.
  rotation.apply_queued_moves();

  HSSI_LOGICAL_PHYSICAL_MAPPING* mapping = HSSI_LOGICAL_PHYSICAL_MAPPING::get();
  if (!mapping->get_previously_updated_atoms().empty()) {
    const FPP_SYMBOL cdr_refclk_blk_type = element_symbol(1888);
    if (cdr_refclk_blk_type == FPP_NULL) hssi_internal_error("cdr_refclk_blk_type != FPP_NULL", HSSI_SOURCE, __LINE__);
    update_logical_physical_mapping(cdr_refclk_blk_type, HSSI_KV_REFCLK_MUX_INPUTS, static_cast<int>(std::size(HSSI_KV_REFCLK_MUX_INPUTS)));
    const FPP_SYMBOL tx_cgb_blk_type = element_symbol(1892);
    if (tx_cgb_blk_type == FPP_NULL) hssi_internal_error("tx_cgb_blk_type != FPP_NULL", HSSI_SOURCE, __LINE__);
    update_logical_physical_mapping(tx_cgb_blk_type, k_cgb_mapped_inputs, static_cast<int>(std::size(k_cgb_mapped_inputs)));
    // Recording is switched off before the buffered moves are committed below. This happens only
    // on this branch; with no previously updated atoms the recording state is left as it was.
    mapping->set_recording(false);
  }
  rotation.unbuffer_swaps();
  rotation.report_moves();
  // The object dies on return. With the pointer null, a later call outside a pass trips the
  // assertion instead of using a dead object.
  m_rotation = nullptr;
  hssi_debug_printf("%s fixup_netlist_for_clock_input_rotation .. DONE", trace_prefix());
  return true;
}

void HSSI_MODULE_KV::fixup_atom_iterm_rotation(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_port_index,
                                               DEV_ELEMENT_ENUM dst_dev_type, DB_INPUT_PORT_TYPE dst_port_type, uint16_t dst_port_index) {
  // Callable only inside a rotation pass, between the point where m_rotation is set and the point
  // where it is cleared.
  HSSI_ASSERT(m_rotation != NULL);
  m_rotation->fixup_netlist_for_link_routing_in_input_port_rotation(src_dev_type, src_port_type, src_port_index, dst_dev_type, dst_port_type,
                                                                    dst_port_index);
}

bool HSSI_MODULE_KV::port_needs_post_processing(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) {
  // On a non-bonded slave CGB both x1 and xN inputs are deferred, since such an atom may swap one
  // kind for the other. On any other atom 6814 gives false and its move is queued, while 6730,
  // inside the range below, gives true. A null atom is fatal within the slave test.
  if (is_xn_non_bonded_slave_cgb(const_cast<CDB_ATOM_NODE*>(atom))) return is_cgb_x1_input(port) || is_cgb_xn_input(port);
  return (port >= 6726 && port <= 6749) || is_cgb_x1_input(port);
}

bool HSSI_MODULE_KV::update_logical_physical_mapping(FPP_SYMBOL cell_type, const int* ports, int count) {
  HSSI_LOGICAL_PHYSICAL_MAPPING* mapping = HSSI_LOGICAL_PHYSICAL_MAPPING::get();
  for (FPP_CELL* cell : m_fpp_design->get_cells(cell_type)) {
    if (cell == nullptr) hssi_internal_error("cell != NULL", HSSI_SOURCE, __LINE__);
    const CDB_ATOM_NODE* dst_atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    if (dst_atom == nullptr) hssi_internal_error("dst_atom != NULL", HSSI_SOURCE, __LINE__);
    for (int i = 0; i < count; ++i) {
      // Only bit 0 of each port is examined, and ports without a live signal get no mapping. The
      // atom is read as it stands at the time of the call, so moves made earlier are reflected and
      // buffered ones are not.
      if (is_live(dst_atom->get_input_term_by_type(iport(ports[i]), 0))) mapping->ensure_port_mapping(dst_atom, iport(ports[i]));
    }
  }
  return true;
}

bool HSSI_MODULE_KV::is_xn_non_bonded_slave_cgb(CDB_ATOM_NODE* atom) {
  if (atom == nullptr) hssi_internal_error("atom != 0", HSSI_SOURCE, __LINE__);
  // True needs four things together: a TX CGB atom, an xN output term without fanout, at least one
  // xN input driven by another atom, and a clock source select of 4. The answer is worked out from
  // the netlist and the CGA data on each call, so a change to either can alter it.
  if (atom->get_atom_type() != CDB_ATOM_KOLVANEV_HSSI_PMA_TX_CGB_ENUM) return false;
  auto trace = [&](const char* what) {
    if (m_debug_is_xn_non_bonded_slave_cgb) {
      hssi_debug_printf("is_xn_non_bonded_slave_cgb(): %s : - %s", what, atom->get_instance_name()->get_short_hpath().c_str());
    }
  };
  const CDB_ATOM_OTERM* xn_out = atom->get_output_term_by_type(oport(7776), 0);
  if (xn_out == nullptr) {
    trace("Unknown (Dummy CGB) ?");
    return false;
  }
  // Checked before the inputs, so a CGB that drives its xN output counts as a master even if its
  // own xN inputs are driven too.
  if (!xn_out->raw_iterm_fanout().empty()) {
    trace("Master CGB");
    return false;
  }
  bool driven_by_other = false;
  for (int port : {6813, 6814, 6815, 6816}) {
    const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(iport(port), 0);
    if (!is_live(iterm)) continue;
    const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE);
    // A source on the same atom does not make it a slave. One outside driver among the four inputs
    // is enough.
    if (source != nullptr && source->get_atom() != atom) driven_by_other = true;
  }
  if (!driven_by_other) {
    trace("Unknown (Dummy CGB) ?");
    return false;
  }
  int value = 0;
  // Read last, so atoms already ruled out by their connections never need this value. For an atom
  // that got this far, failing to read it is fatal rather than a plain false.
  if (!cga_current_interface()->get_enum_data(atom, CGA_ENUM_XN_CLOCK_SOURCE_SEL, &value)) {
    hssi_internal_error("Failed getting CGA enum data for CGB atom", HSSI_SOURCE, __LINE__);
  }
  trace(value == 4 ? "Slave CGB (xn non bonded)" : "Slave CGB (xn bonded)");
  return value == 4;
}

// ---------------------------------------------------------------------------------------------
// Output-port rotation.

namespace {

// The device and design walks take cluster_type from the first member of a group only, so all
// members of a group must share it. group_fixup matches sources on element and port and ignores
// it.
struct KV_OPORT {
  int cluster_type, element, port;
};
struct KV_IPORT {
  int element, port;
};
// The interchangeable outputs: within a channel the PCS-PMA interface and the PLD-PCS interface
// drive an equivalent clock.
const std::vector<std::vector<KV_OPORT>> k_oport_rotation_groups = {{{8, 1897, 7837}, {8, 1898, 7851}}, {{7, 1895, 7795}, {7, 1896, 7829}}};

}  // namespace

// A link from a rotatable clock output may leave the channel by any member of the group, and the
// rotation after placement reconnects its destination to the atom on the block the route left.
// Where the channel holds no cell of a member, no atom sits on that block: each member's exit node
// carries its element's symbol, and the channel's output port is restricted from the symbols of
// the members it lacks.
void HSSI_MODULE_KV::mark_output_rotation_exits() {
  for (const std::vector<KV_OPORT>& group : k_oport_rotation_groups) {
    const FPP_SYMBOL cluster_type = m_symbol_table->lookup(static_cast<HINF_CLUSTER_TYPE_ENUM>(group.front().cluster_type));
    for (FPP_LOCATION* channel : m_fpp_device->get_locations(cluster_type)) {
      for (const KV_OPORT& member : group) {
        const FPP_SYMBOL block_type = element_symbol(member.element);
        for (FPP_LOCATION* block : channel->descendants(block_type)) {
          // A location without a device block has no output routing elements to look up.
          if (block->gid() == DEV_ILLEGAL_GLOBAL_ID) continue;
          std::vector<int> re_gids;
          get_blk_output_re_gids(block->gid(), oport(member.port), re_gids);
          if (re_gids.empty() || re_gids.front() == DEV_ILLEGAL_GLOBAL_ID) continue;
          // The attribute has to be the same symbol that add_output_rotation_restrictions passes
          // for this member, since the restriction works by matching it. The exits of all members
          // are marked on every channel of the device, whatever the design uses.
          if (FPP_RR_NODE* exit = m_fpp_device->get_rr_node_by_payload(re_gids.front())) exit->add_attribute(block_type);
        }
      }
    }
  }
}

void HSSI_MODULE_KV::add_output_rotation_restrictions() {
  for (const std::vector<KV_OPORT>& group : k_oport_rotation_groups) {
    const FPP_SYMBOL cluster_type = m_symbol_table->lookup(static_cast<HINF_CLUSTER_TYPE_ENUM>(group.front().cluster_type));
    for (FPP_CELL* channel : m_fpp_design->get_cells(cluster_type)) {
      const auto holds = [&](const KV_OPORT& member) { return channel->descendant(element_symbol(member.element)) != nullptr; };
      // A channel cell with no member of the group has no rotatable output of this kind, so it
      // needs no restriction.
      if (!std::any_of(group.begin(), group.end(), holds)) continue;
      for (const KV_OPORT& member : group) {
        if (holds(member)) continue;
        const FPP_SYMBOL block_type = element_symbol(member.element);
        // A channel holding only 1897 gets one restriction, for port 7851 with the symbol of 1898;
        // a channel holding both gets none and may leave by either exit. This matters later,
        // because the output rotation stops with an error when the routed block holds no atom.
        channel->add_port_restriction(oport_enum_to_symbol(block_type, oport(member.port), 0).second, block_type, 0);
      }
    }
  }
}

bool HSSI_MODULE_KV::fixup_netlist_for_output_port_rotation() {
  hssi_debug_printf("%s fixup_netlist_for_output_port_rotation", trace_prefix());
  HSSI_KV_PORT_ROTATION rotation(this);
  m_rotation = &rotation;
  const std::vector<KV_OPORT> sources_1 = {{8, 1897, 7837}, {7, 1895, 7795}, {8, 1893, 7787}, {7, 1890, 7765}, {8, 1892, 10551}};
  const std::vector<KV_IPORT> destinations_1 = {{1907, 7018}, {1853, 5928}, {1851, 3169}};
  const std::vector<KV_OPORT> sources_2 = {{8, 1893, 7787}, {7, 1890, 7765}};
  const std::vector<KV_OPORT> sources_3 = {{7, 1896, 7829}, {8, 1898, 7851}, {8, 1897, 7837}, {7, 1895, 7795}, {8, 1893, 7787}, {7, 1890, 7765}};
  const std::vector<KV_IPORT> destinations_2 = {{518, 71}};
  // Each source is widened to its whole group. In sources_1 two entries belong to groups, each
  // group has two members, and there are three destinations, giving twelve pair calls. A group
  // runs again for every further member listed, as in sources_3.
  auto group_fixup = [&](const std::vector<KV_OPORT>& sources, const std::vector<KV_IPORT>& destinations) {
    for (const KV_OPORT& source : sources) {
      const auto group = std::find_if(k_oport_rotation_groups.begin(), k_oport_rotation_groups.end(), [&](const std::vector<KV_OPORT>& g) {
        return std::any_of(g.begin(), g.end(), [&](const KV_OPORT& m) { return m.element == source.element && m.port == source.port; });
      });
      // A source outside both groups has no equivalent output to rotate to.
      if (group == k_oport_rotation_groups.end()) continue;
      for (const KV_OPORT& member : *group) {
        for (const KV_IPORT& destination : destinations) {
          fixup_output_rotation_for_pair(element(member.element), oport(member.port), 0, element(destination.element), iport(destination.port), 0);
        }
      }
    }
  };
  group_fixup(sources_1, destinations_1);
  // When both options are set this one wins, and sources_3 is not processed.
  if (m_enable_pma_clock_to_clkbuf) {
    group_fixup(sources_2, destinations_2);
  } else if (m_enable_hssi_to_clkbuf) {
    group_fixup(sources_3, destinations_2);
  }
  m_rotation = nullptr;
  hssi_debug_printf("%s fixup_netlist_for_output_port_rotation .. DONE", trace_prefix());
  return true;
}

void HSSI_MODULE_KV::fixup_output_rotation_for_pair(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index,
                                                    DEV_ELEMENT_ENUM dst_dev_type, DB_INPUT_PORT_TYPE dst_port_type, uint16_t dst_index) {
  // Like its input counterpart, this needs m_rotation set by the running pass.
  HSSI_ASSERT(m_rotation != NULL);
  m_rotation->fixup_output_port_links(src_dev_type, src_port_type, src_index, dst_dev_type, dst_port_type, dst_index);
}

void HSSI_MODULE_KV::fixup_netlist_for_link_routing_in_output_port_rotation(const std::vector<FPP_LINK*>& links, CDB_ATOM_NODE* src_atom,
                                                                            FPP_CELL* src_parent_cell, FPP_SYMBOL src_port_symbol,
                                                                            DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index,
                                                                            FPP_CELL* dst_parent_cell, CDB_ATOM_ITERM* dst_iterm) {
  // For each link, the first routing element after the source shows which block the route left by.
  // If that is a different output from the one the netlist uses, the destination input is
  // reconnected to the atom on that block; the source atom and the links stay as they are.
  for (FPP_LINK* link : links) {
    // The list can hold links from other sources, notably those gathered from the fallback ports.
    if (link->source_cell() != src_parent_cell || link->source_port() != src_port_symbol) continue;
    const std::vector<FPP_RR_NODE*>& rr_nodes = fpp_get_route(link);
    // Node 0 is the source end and node 1 is the element that identifies the exit, so a shorter
    // route cannot be interpreted.
    if (rr_nodes.size() < 2) hssi_internal_error("rr_nodes.size() >= 2", HSSI_SOURCE, __LINE__);
    if (rr_nodes.front()->location() != src_parent_cell->location()) hssi_internal_error("Incorrect Source location", HSSI_SOURCE, __LINE__);
    if (rr_nodes.back()->location() != dst_parent_cell->location()) hssi_internal_error("Incorrect Dest location", HSSI_SOURCE, __LINE__);
    const int re_gid = PCC_MODULE::get_gid_from_fpp_rr_node(rr_nodes[1]);
    if (re_gid == DEV_ILLEGAL_GLOBAL_ID) continue;
    FPP_LOCATION* routed_location = find_location_of_routing_element(src_parent_cell->location(), DYGR_PORT_OUTPUT, re_gid);
    if (routed_location == nullptr) continue;
    const std::pair<DB_OUTPUT_PORT_TYPE, uint16_t> routed = output_re_gid_to_output_port_index_pair(routed_location->gid(), re_gid);
    if (routed.first == DB_MAX_OUTPUT_PORT_TYPE) {
      hssi_internal_error("routed_oport_index_pair.first != DB_MAX_OUTPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
    }
    // Comparing port and index is enough because the members of a group use different port types.
    // A source on 7837 routed out through 7837 is left alone; routed out through 7851 it goes on
    // to the reconnection.
    if (routed.first == src_port_type && routed.second == src_index) continue;
    CDB_ATOM_NODE* routed_atom = atom_placed_at(routed_location);
    if (routed_atom == nullptr) {
      hssi_internal_error(
          "HSSI_MODULE_KV::fixup_netlist_for_link_routing_in_output_port_rotation() does not support creating new atoms when doing output "
          "port rotation",
          HSSI_SOURCE, __LINE__);
    }
    hssi_debug_printf("%s %s (Atom ID %d) %s needs its oterms rotated to match placement", trace_prefix(),
                      WYS_INFO::get_wysiwyg_string_name(src_atom->get_atom_type(), PFLOW_ENV::get()->user_family()),
                      static_cast<int>(src_atom->get_id()), src_atom->get_string_hpath().c_str());
    indent_trace_prefix();
    hssi_debug_printf("%s rotate oterm from atom %s, port %s %d --> atom %s, port %s %d", trace_prefix(), src_atom->get_string_hpath().c_str(),
                      oport_name(src_port_type), src_index, routed_atom->get_string_hpath().c_str(), oport_name(routed.first), routed.second);
    reconnect_to_rotated_output(dst_iterm, routed_atom, routed.first, routed.second);
    outdent_trace_prefix();
  }
}

FPP_LOCATION* HSSI_MODULE_KV::find_location_of_routing_element(FPP_LOCATION* top_level_location, int direction, int re_gid) {
  if (top_level_location == nullptr || re_gid == DEV_ILLEGAL_GLOBAL_ID) {
    hssi_internal_error("top_level_location != NULL && re_gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
  }
  // The mask drops the top bit, so the record is looked up by the low 31 bits of the id.
  const DYGR_ROUTE_RECORD re = m_device->get_die_info()->get_dygr_die_info()->get_route_info()->get_route_record(static_cast<uint32_t>(re_gid) & 0x7fffffffu);
  if (!re) hssi_internal_error("routing_element != NULL", HSSI_SOURCE, __LINE__);
  const DYGR_PLACE_INFO* place = place_info();
  for (FPP_LOCATION* location : top_level_location->descendants(FPP_NULL)) {
    const int gid = location->gid();
    // Narrows the search to blocks that have a port of this element type in the given direction.
    // Position alone would not do, as it is compared only after this test.
    if (gid == DEV_ILLEGAL_GLOBAL_ID || !is_blk_port_re_dev_type(gid, re.get_element_type(), direction)) continue;
    const DYGR_PLACE_BLOCK* block = place->get_block(gid);
    // Column, row and sub-location must all agree, and the first matching descendant is returned.
    // When none matches the result is null, which the caller takes as a reason to skip the link.
    if (block != nullptr && block->get_x() == re.get_x() && block->y == re.get_y() && block->sub_location == re.get_sub_position()) return location;
  }
  return nullptr;
}

CDB_ATOM_NODE* HSSI_MODULE_KV::atom_placed_at(const FPP_LOCATION* location) {
  if (location == nullptr) hssi_internal_error("location != NULL", HSSI_SOURCE, __LINE__);
  // The result can be null for a block without an atom, and the caller has to test for that.
  return hssi_get_atom_at_location(location);
}

void HSSI_MODULE_KV::reconnect_to_rotated_output(CDB_ATOM_ITERM* fanout_iterm, CDB_ATOM_NODE* new_src_atom, DB_OUTPUT_PORT_TYPE new_src_port_type,
                                                 uint16_t new_src_index) {
  if (fanout_iterm == nullptr || new_src_atom == nullptr || new_src_port_type == DB_MAX_OUTPUT_PORT_TYPE) {
    hssi_internal_error("fanout_iterm != NULL && new_src_atom != NULL && new_src_port_type != DB_MAX_OUTPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
  }
  CDB_ATOM_OTERM* new_src_oterm = new_src_atom->get_output_term_by_type(new_src_port_type, new_src_index);
  // An atom that has not driven this port so far may lack the term, so it is created on demand.
  if (new_src_oterm == nullptr) new_src_oterm = get_amu()->create_oterm(new_src_atom, new_src_port_type, new_src_index);
  if (new_src_oterm == nullptr) hssi_internal_error("new_src_oterm != NULL", HSSI_SOURCE, __LINE__);
  // Skipping an input that already has the right source makes repeated visits to the same pair
  // harmless, which happens when a group is processed more than once.
  if (fanout_iterm->get_source() != new_src_oterm) get_amu()->connect(new_src_oterm, fanout_iterm);
}

// ---------------------------------------------------------------------------------------------
// FXMM interface fix-up: the bus bits move to the slices of the channels their sources were placed
// in, one permutation per atom, and the interfaces at one block share their inputs.

bool HSSI_MODULE_KV::fxmm_cells_placed() {
  // Only asks a question of the placement, through a temporary rotation object. m_rotation is not
  // set here or in fixup_fxmm_interface, so neither path may use the forwarding methods that
  // assert on it.
  HSSI_KV_PORT_ROTATION rotation(this);
  return rotation.fxmm_interface_sources_placed(element_symbol(1066));
}

bool HSSI_MODULE_KV::fixup_fxmm_interface() {
  HSSI_KV_PORT_ROTATION rotation(this);
  rotation.fixup_fxmm_interfaces(element_symbol(1066));
  return true;
}
