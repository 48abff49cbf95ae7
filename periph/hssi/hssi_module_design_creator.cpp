/*
 * Turns the transceiver part of the netlist into a floorplan design: cells for the atoms, clusters
 * and links between them, and the requirements and port restrictions the placer has to obey. The
 * design step may first edit the netlist from a manual PLL list, then makes leaf cells, clusters
 * and links them, adds restrictions and finishes with pads, reference clocks and the error-message
 * object. Order matters, because later steps find their cells through the parents and links that
 * earlier ones made. Failures are carried as bools, and three refusal flags tell whether the
 * closing steps can still read the design.
 */
#include "periph/hssi/hssi_module_design_creator.h"

#include <algorithm>
#include <climits>
#include <set>
#include <unordered_set>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/dbs_translator.h"
#include "host/fpp/fpp_design.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/cut_compare_atoms.h"
#include "host/pcc/pcc_cluster_info.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "host/pcc/pcc_translator.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/pzic_module.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_builder_iqtxrx_pclk.h"
#include "periph/hssi/hssi_ctrl_plane_bonding_param_util.h"
#include "periph/hssi/hssi_design_builder.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_fpp_design_builder_if.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_msgs.h"
#include "host/pcc/pcc_env.h"
#include "host/pcc/pcc_user_descriptions.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "periph/hssi/hssi_util.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_design_creator"

namespace {

// These casts let the tables and calls below name database elements and ports by number; being
// constexpr, they also work in the constexpr tables.
constexpr DEV_ELEMENT_ENUM element(int value) { return static_cast<DEV_ELEMENT_ENUM>(value); }
constexpr DB_INPUT_PORT_TYPE iport(int value) { return static_cast<DB_INPUT_PORT_TYPE>(value); }
constexpr DB_OUTPUT_PORT_TYPE oport(int value) { return static_cast<DB_OUTPUT_PORT_TYPE>(value); }

// The TX PLD-PCS and RX PLD-PCS interface clock inputs that a PLL channel copies, in order.
struct PLD_PORT {
  DEV_ELEMENT_ENUM element;
  DB_INPUT_PORT_TYPE port;
  uint16_t index;
};
// One table serves both directions: copy_pld_interface_links skips an entry whose element the
// given channel does not hold.
constexpr PLD_PORT k_pld_interface_ports[] = {{element(1898), iport(6888), 0},
                                              {element(1898), iport(9680), 0},
                                              {element(1896), iport(6867), 0},
                                              {element(1896), iport(9653), 0}};

// The duplex connections that the one TV link rule holds (source element, output, index,
// destination element, input, index; -1: any index).
struct DUPLEX_ROW {
  int src_element;
  int oport;
  int oindex;
  int dst_element;
  int iport;
  int iindex;
};
// A row must give -1 for both indices or for neither, because init_clustering_rules looks at
// oindex alone. With oindex 0 and iindex -1, the cast to uint16_t would ask for input index 65535.
constexpr DUPLEX_ROW k_duplex_rows[] = {{1897, 7791, -1, 1882, 6473, -1}, {1897, 10609, -1, 833, 6473, -1}, {1893, 7788, -1, 1889, 6781, -1},
                                        {836, 10228, 0, 833, 9284, 0},    {1883, 7576, 0, 1882, 6509, 0},    {1882, 7522, 0, 1883, 6575, 0},
                                        {837, 10477, 0, 834, 9491, 0},    {834, 10469, 0, 837, 9284, 0}};

// The core clock buffer and its clock-type parameter.
constexpr DEV_ELEMENT_ENUM k_clock_buffer = DEV_ELEMENT_CORE_CLOCK_BUFFER;
constexpr int k_clock_buffer_type_param = 41;
// The PMA-direct flag of a deserializer or serializer.
constexpr int k_pma_direct_param = 671;

// The caller's initial value comes back when the lookup leaves value untouched, so it has to be
// chosen for the test that follows. is_cpri_pcs passes -1, for instance, which meets none of its
// conditions.
int read_enum(const CDB_ATOM_NODE* atom, int parameter, int initial) {
  int value = initial;
  cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(parameter), &value);
  return value;
}

// Posts an error for each clock on a CGB input that the port rotation after placement may move
// but that none of the CGB's select settings names (a netlist written after a rotation, with the
// setting that followed the clock removed, or a clock connected by hand): the rotation could not
// tell which setting to change. Answers whether there was none.
bool check_cgb_clock_inputs_selected(const std::vector<FPP_CELL*>& cgbs) {
  const HINF_DEVICE_DATA* data = hssi_get_device_data();
  // Without device data there is no list of rotated inputs to test, so the answer is true.
  if (data == nullptr) return true;
  const HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT> iports = data->get_tx_cgb_clkcdr_rotated_iports();
  const HSSI_LOGICAL_PHYSICAL_MAPPING* mapping = HSSI_LOGICAL_PHYSICAL_MAPPING::get();
  bool ok = true;
  for (const FPP_CELL* cell : cgbs) {
    const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    if (atom == nullptr || !atom->is_hssi_pma_tx_cgb()) continue;
    for (const HINF_ROTATED_IPORT& iport : iports) {
      const CDB_ATOM_ITERM* term = atom->get_input_term_by_type(iport.port_type, iport.index);
      const CDB_ATOM_OTERM* source = term != nullptr ? term->get_source() : nullptr;
      // An input without a driver has no clock that could move, so it passes just like one that a
      // select setting names.
      if (source == nullptr || mapping->is_cgb_input_selectable(atom, iport.port_type)) continue;
      MSG_POST* msg = hssi_make_msg_tx_cgb_clock_input_not_selected(atom->get_string_hpath(), source->get_atom()->get_string_hpath(),
                                                                    DBS_TRANSLATOR::get_iport_type_name(iport.port_type));
      msg->post();
      delete msg;
      ok = false;
    }
  }
  return ok;
}

bool cached_option(const char* name, bool fallback) {
  // Read once per process, the first time a step asks.
  static std::map<std::string, bool> cache;
  // The cache is keyed by name alone: the fallback of the first call for a name is the one that
  // counts, and a different fallback in a later call would be ignored. Use the same fallback
  // wherever a name is asked.
  auto it = cache.find(name);
  if (it == cache.end()) it = cache.emplace(name, cfg_is_on(name, fallback)).first;
  return it->second;
}

}  // namespace

// Device, design and symbol table pointers are read from the module once, here, so they must be
// set before the creator is made. The atom list is held by address, so atoms the module collects
// later are seen too, and the module must outlive this object.
HSSI_MODULE_DESIGN_CREATOR::HSSI_MODULE_DESIGN_CREATOR(HSSI_MODULE* module)
    : m_hssi_module(module),
      m_fpp_device(module->get_fpp_device()),
      m_fpp_design(module->get_fpp_design()),
      m_symbol_table(module->get_symbol_table()),
      m_hssi_atoms(&module->m_hssi_atoms),
      m_debug(cfg_is_on("ftv_module_hssi_debug", false)),
      m_enable_merging(cfg_is_on("ftv_module_hssi_enable_merging", true)) {}

HSSI_MODULE_DESIGN_CREATOR::~HSSI_MODULE_DESIGN_CREATOR() = default;

FPP_SYMBOL HSSI_MODULE_DESIGN_CREATOR::element_symbol(DEV_ELEMENT_ENUM dev_element) const { return m_symbol_table->lookup(dev_element); }

bool HSSI_MODULE_DESIGN_CREATOR::is_hssi_atom(CDB_ATOM_NODE* atom) const {
  // The null test comes first, so the predicate can be asked about a connection end that has no
  // atom.
  return atom != nullptr && m_hssi_module->is_hssi_element_type(m_hssi_module->get_atom_symbol(atom));
}

// ---------------------------------------------------------------------------------------------
// The design step

bool HSSI_MODULE_DESIGN_CREATOR::create_design() {
  GEN_PROFILER profiler("HSSI_MODULE::create_design");
  HSSI_MODULE* m = m_hssi_module;
  hssi_debug_printf("%s create_design", HSSI_MODULE::debug_prefix());
  const bool gpio_only = cached_option("ftv_periphery_placement_module_hssi_enable_gpio_resource_only", false);
  const bool cpri = cached_option("ftv_module_hssi_enable_cpri_routing_restrictions", true);
  const bool pma_direct = cached_option("ftv_module_hssi_enable_pma_direct_routing_restrictions", true);

  // Becomes true when the first name of a list matches a transceiver atom. It then keeps the
  // reconfiguration operation below from being created in this run.
  bool manual = false;
  const std::string merge_list = cfg_get_value("fkv_merge_plls", "");
  const bool merge_mode = !merge_list.empty();
  // The merge list wins: the disconnect list is read only when no merge list is given. Both go
  // through the same parser, and merge_mode tells it whether the PLLs are also merged after their
  // FXMM interfaces are detached.
  const std::string list = merge_mode ? merge_list : cfg_get_value("ftv_disconnect_fxmms", "");
  // Has to come before the leaf cells are made, because it can delete atoms; a cell made earlier
  // would refer to an atom that is gone.
  if (!list.empty()) manual = apply_manual_pll_list(list, merge_mode);

  bool ok = true;
  if (gpio_only) {
    hssi_debug_printf("%s skipped non gpio resource steps", HSSI_MODULE::debug_prefix());
  } else {
    const std::vector<DEV_ELEMENT_ENUM>& mergeable = m->get_device_data()->get_mergeable_elements();
    auto* checker = new CUT_TERMOLAV_HSSI_MERGE_LEGALITY();
    auto* groups = new PCC_MERGE_ATOM_GROUPS("HSSI", checker, mergeable.data(), mergeable.data() + mergeable.size());
    // The atom list must be filled before create_leaf_cells, which walks it to make the superblock
    // cells.
    m->collect_hssi_atoms();
    // With merging off the groups object still exists, just without the netlist's atoms, so the
    // steps below can take it in both cases.
    if (m_enable_merging) groups->add_atoms_from_design(PFLOW_ENV::get()->netlist());

    ok = create_leaf_cells(groups);
    if (ok) ok = create_clustered_and_linked_cells(groups);
    // Clustering and linking above still see the CGB links from output 7772; the steps from here
    // on do not. This runs whether or not those steps succeeded.
    remove_output_links(m_fpp_design, element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB), m_symbol_table->lookup(oport(7772)));

    if (ok) {
      // The CPRI and no-rotate restrictions look for blocks inside channel clusters, so they have
      // to wait until clustering is done. Each CPRI call names the PCS that shows the mode and an
      // interface output that picks the group of outputs to restrict.
      if (cpri) {
        add_cpri_restrictions(HINF_CLUSTER_TYPE_RX_CHANNEL, DEV_ELEMENT_HSSI_8G_RX_PCS, element(1895), oport(7795), 0);
        add_cpri_restrictions(HINF_CLUSTER_TYPE_TX_CHANNEL, DEV_ELEMENT_HSSI_8G_TX_PCS, element(1897), oport(7837), 0);
      }
      if (pma_direct) {
        add_pma_direct_restrictions(element(1890), oport(7765));
        add_pma_direct_restrictions(DEV_ELEMENT_HSSI_PMA_TX_SER, oport(7787));
      }
      // A channel is kept from rotating its outputs when it holds element 834 or 837, or when it
      // holds an 8G PCS together with element 833 or 836. The first case needs one element, the
      // second needs both.
      add_no_rotate_restrictions_for_element(HINF_CLUSTER_TYPE_RX_CHANNEL, element(834));
      add_no_rotate_restrictions_for_element(HINF_CLUSTER_TYPE_TX_CHANNEL, element(837));
      add_no_rotate_restrictions_for_elements(HINF_CLUSTER_TYPE_RX_CHANNEL, DEV_ELEMENT_HSSI_8G_RX_PCS, element(833));
      add_no_rotate_restrictions_for_elements(HINF_CLUSTER_TYPE_TX_CHANNEL, DEV_ELEMENT_HSSI_8G_TX_PCS, element(836));
      if (m->m_enable_builder_iqtxrx_pclk && m->m_builder_iqtxrx_pclk != nullptr) {
        ok = m->m_builder_iqtxrx_pclk->create_design(m_fpp_device, m_fpp_design, m);
      }
      if (ok) {
        if (m_enable_merging && !manual) {
          // The reconfiguration operation works on this design, now and after placement.
          PCC_ENV::get()->set_current_fpp(m_fpp_design, m_fpp_device);
          if (HSSI_RECONFIG_OP::get_op() == nullptr) {
            HSSI_RECONFIG_OP::create();
            // Built only where it was just created; an operation that exists already is left as it
            // is. If create leaves none behind, ok stays true and the flow goes on without one.
            if (HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op()) ok = op->build();
          }
          if (ok) {
            // The FXMM group requirements belong to automatic merging: with a manual list, or with
            // merging off, the groups are emptied and no such requirement is added.
            add_fxmm_interface_group_requirements();
            groups->clear();
          }
        } else {
          groups->clear();
        }
      }
    }
    // The groups were given the checker when they were made, so the checker is kept until they are
    // gone.
    delete groups;
    delete checker;
  }
  // Clustering is done: the index it kept would stay alive through placement.
  m->release_source_index();

  // A design refused for a transmit channel without exactly one CGB (or ATT channel without one
  // ATT transmitter), for cross-wired duplex channels or for a reference clock with two dividers
  // (named above) ends here: the closing steps
  // read every channel's CGB and duplex partner and every reference clock's divider.
  if (!ok && (m_duplex_refused || m_refclk_refused || m_att_refused ||
              !hssi_tx_channels_without_one_cgb(m_fpp_design, m->HSSI_TX_CHANNEL_CLUSTER, element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB)).empty())) {
    // m_hssi_err_msg is not set on this path, which is why the pre-placement checks test it for
    // null before they use it.
    return false;
  }
  bool result = ok;
  // Pads and regions are touched only for a good design. A design that failed without being
  // refused above still goes through the closing steps, so the failure has to travel in result to
  // the final return.
  if (ok) result = remove_gpio_requirement_from_hssi_pads() && apply_pending_cell_regions();

  m->collect_channel_refclk_mappings();
  m->add_dedicated_refclk_constraint();
  set_dfs_skip_downstream_directive(m_fpp_design);
  // The check after placement refuses a bonded group spread over channels that are not
  // neighbours: the placer keeps the channels of a bonded group's macrocell in neighbouring rows.
  if (!cfg_is_on("ftv_module_hssi_allow_non_contiguous_bonded_channels", false)) {
    fpp_directive_type2bool_set(m_fpp_design, FPP_PLACER::MACROCELL_CONTIGUOUS, FPP_SYMBOL::use("HSSI_CHANNEL_BONDED_GROUP"));
  }
  hssi_debug_printf("%s create_design .. DONE", HSSI_MODULE::debug_prefix());

  // The step is meant to run once per module: an error-message object that is already there raises
  // an internal error instead of being replaced silently.
  if (m->m_hssi_err_msg != NULL) hssi_internal_error("m_hssi_module->m_hssi_err_msg ==NULL", HSSI_SOURCE, __LINE__);
  m->m_hssi_err_msg = HSSI_ERROR_MESSAGE::get(m, m_fpp_design, m_fpp_device);
  // The channel group macrocells are made even when result is false, since the object was just
  // created for this design and the caller reads the failure from the return value.
  m->m_hssi_err_msg->create_channel_group_macrocells();
  return result;
}

bool HSSI_MODULE_DESIGN_CREATOR::create_leaf_cells(PCC_MERGE_ATOM_GROUPS* groups) {
  HSSI_MODULE* m = m_hssi_module;
  if (m_debug) hssi_debug_printf("%s create_leaf_cells", HSSI_MODULE::debug_prefix());
  HSSI_MODULE::debug_indent();
  if (cached_option("ftv_hssi_ignore_zic_for_fxmm", true)) {
    // When a ZIC module is found, six FXMM inputs are registered as ignored before the builder
    // makes cells. Without that module, or with the setting off, nothing is registered.
    if (PZIC_MODULE* zic = find_zic_module(m)) {
      const FPP_SYMBOL fxmm = element_symbol(DEV_ELEMENT_HSSI_FXMM_INTERFACE);
      for (int port : {3354, 3360, 3362, 3363, 3351, 3383}) zic->register_ignored_iport(fxmm, iport(port));
    }
  }
  HSSI_DEVICE_INFO* device_info = hssi_get_util()->get_device_info();
  HSSI_ASSERT(device_info != NULL);
  {
    // The block ends the life of both objects before the superblock cells are made. The builder
    // keeps the address of the adapter, so the adapter is declared first and is therefore
    // destroyed last.
    HSSI_FPP_DESIGN_BUILDER_IF adapter(m, m->get_common_symbols(), m_fpp_design, groups, false);
    HSSI_DESIGN_BUILDER builder(PFLOW_ENV::get()->netlist(), m->get_device_data(), device_info, &adapter, m, false, false);
    builder.build();
  }
  // Superblock atoms: the builder makes no cell for them (their locations come from the device
  // creator as well); an atom that has a cell already keeps it.
  const FPP_SYMBOL superblock = element_symbol(DEV_ELEMENT_HSSI_SUPERBLOCK);
  for (const auto& [atom, symbol] : *m_hssi_atoms) {
    // The lookup by atom id keeps one cell per atom: creating without it would give a second cell
    // to an atom that the builder had already served.
    if (symbol == superblock && m_fpp_design->get_cell_by_payload(atom->get_id()) == nullptr) m->create_cell(symbol, atom);
  }
  if (m_debug && m_enable_merging) groups->print_debug_msgs();
  HSSI_MODULE::debug_unindent();
  if (m_debug) hssi_debug_printf("%s create_leaf_cells .. DONE", HSSI_MODULE::debug_prefix());
  return true;
}

bool HSSI_MODULE_DESIGN_CREATOR::create_clustered_and_linked_cells(PCC_MERGE_ATOM_GROUPS* groups) {
  HSSI_MODULE* m = m_hssi_module;
  if (m_debug) hssi_debug_printf("%s create_clustered_and_linked_cells", HSSI_MODULE::debug_prefix());
  std::vector<PCC_CLUSTER_INFO> infos;
  init_clustering_rules(&infos);
  if (cfg_is_on("ftv_module_hssi_enable_clustering_info_dump", false)) PCC_CLUSTER_INFO::dump_csv(infos, "ftv_hssi_cluster_info.csv");
  // init_restrict and remove_restrict bracket the rules. The loop between them gathers failures
  // and does not return early, so the closing call is reached for a failed design too.
  m->init_restrict();
  // A rule fails where the user's netlist ties a block to a channel it is not part of (a
  // connection moved to a block written alone). Every rule still runs, so that the blocks left
  // outside their clusters are what the netlist lacks partners for: those are named, and the step
  // never fails without an error.
  bool ok = true;
  // cluster_cells stands left of the && so that a rule still runs after an earlier one has failed.
  for (const PCC_CLUSTER_INFO& info : infos) ok = m->cluster_cells(info) && ok;
  m->remove_restrict();
  // Called for the errors it posts; ok is false already, so its answer is not needed.
  if (!ok) m->check_for_unclustered_cells();
  // Must come before the partner check, which is given the ports of both directions and so needs
  // the links from receive to transmit as well.
  create_rx_duplex_return_links(m->HSSI_RX_CHANNEL_CLUSTER);
  // The duplex pairs are checked whatever failed before: the closing steps pair every channel.
  m_duplex_refused = !hssi_check_duplex_partners(m_fpp_design, m->HSSI_TX_CHANNEL_CLUSTER, m->HSSI_RX_CHANNEL_CLUSTER, m->OPORT_TX_DUPLEX_OUT,
                                                       m->IPORT_RX_DUPLEX_IN, m->OPORT_RX_DUPLEX_OUT, m->IPORT_TX_DUPLEX_IN);
  ok = ok && !m_duplex_refused;
  // Left out after an earlier failure. create_design makes up for this by asking for transmit
  // channels without exactly one CGB before it enters its closing steps.
  if (ok) {
    ok = hssi_check_tx_channels_have_cgb(m_fpp_design, m->HSSI_TX_CHANNEL_CLUSTER, element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB),
                                         element_symbol(DEV_ELEMENT_HSSI_PMA_TX_SER));
  }
  // Runs whatever ok holds, so unselected clock inputs are reported together with earlier errors.
  ok = check_cgb_clock_inputs_selected(m_fpp_design->get_cells(element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB))) && ok;
  // A transmit ATT channel has one ATT transmitter, which the floorplan's PLL walk starts from:
  // one written without it (a dropped transmitter or connection) or with a second channel's is
  // named whatever failed before, since the closing steps read it.
  const FPP_SYMBOL att = element_symbol(DEV_ELEMENT_HSSI_ATT_TX_ELEMENT);
  // The || stops at the first refusal, so the second check is asked only about designs that passed
  // the first.
  m_att_refused = !hssi_check_tx_channels_hold_one_transmitter(m_fpp_design, m->HSSI_TX_ATT_CHANNEL_CLUSTER, {att}) ||
                  !hssi_check_tx_channels_have_cgb(m_fpp_design, m->HSSI_TX_ATT_CHANNEL_CLUSTER, att, element_symbol(DEV_ELEMENT_HSSI_PMA_TX_ATT));
  ok = ok && !m_att_refused;
  // A reference-clock pad that feeds two input buffers joins two reference clocks in one cluster,
  // which the later steps read as one clock with one divider: each divider after the first is named.
  m_refclk_refused = false;
  for (FPP_CELL* refclk : m_fpp_design->get_cells(m->HSSI_REFCLK_CLUSTER)) {
    std::vector<FPP_CELL*> dividers;
    refclk->get_descendants(element_symbol(DEV_ELEMENT_HSSI_REFCLK_DIVIDER), dividers);
    // Starts at 1 because the first divider is taken as the cluster's own: three dividers in one
    // cluster give two errors, while one divider or none gives no error.
    for (std::size_t i = 1; i < dividers.size(); ++i) {
      const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(dividers[i]);
      MSG_POST* msg = hssi_make_msg_unclustered_hssi_cell(atom != nullptr ? atom->get_string_hpath() : dividers[i]->name(), pcc_user_text(dividers[i]->type()));
      msg->post();
      delete msg;
      ok = false;
      m_refclk_refused = true;
    }
  }
  if (ok) {
    ok = create_pll_channel_clusters();
    if (ok) {
      // The order carries the requirement up one level at a time, from CDR PLL to mux cluster and
      // from mux cluster to PLL channel cluster. With the two calls swapped, the channel cluster
      // would look at a mux cluster that does not have the requirement yet.
      propagate_merge_group_requirement(m->CDR_PLL_MUX_CLUSTER, element_symbol(DEV_ELEMENT_CDR_PLL));
      propagate_merge_group_requirement(m->CDR_PLL_CHANNEL_CLUSTER, m->CDR_PLL_MUX_CLUSTER);
      propagate_merge_group_requirement(m->LC_PLL_CHANNEL_CLUSTER, element_symbol(DEV_ELEMENT_LC_PLL));
    }
  }
  for (const HINF_CP_BONDING_INFO& info : m->get_device_data()->get_cp_bonding_infos()) {
    if (!ok) break;
    const HINF_CONST_ARRAY_WRAPPER<HINF_CP_BONDING_PORTS> ports = info.get_ports();
    const HINF_CP_BONDING_PORTS& first = ports[0];
    // The second port pair is passed first because the callee follows that chain first and
    // reverses it before it appends the other one. The links end at channel clusters, so
    // clustering must be complete.
    ok = create_links_for_control_plane_bonding(info.get_element(), first.oport2, first.iport2, first.oport1, first.iport1);
  }
  ok = ok && m->create_special_cells_for_pcie_hip();
  bool result = ok;
  if (cfg_is_on("ftv_module_hssi_enable_power_restrictions", true)) {
    result = result && m->create_special_cells_for_power_restrictions();
  }
  // With duplication off this term is true and changes nothing. On a design that has already
  // failed, the short circuit keeps add_pma_aux_merge_groups from being called.
  result = result && (!m->m_enable_pma_aux_duplication || m->add_pma_aux_merge_groups(groups));
  if (m_debug) hssi_debug_printf("%s create_clustered_and_linked_cells .. DONE", HSSI_MODULE::debug_prefix());
  return result;
}

bool HSSI_MODULE_DESIGN_CREATOR::add_fxmm_interface_group_requirements() {
  hssi_add_fxmm_interface_group_requirements(m_fpp_design, element_symbol(DEV_ELEMENT_HSSI_FXMM_INTERFACE), m_hssi_module->HSSI_FXMM_INTERFACE_GROUP);
  return true;
}

bool HSSI_MODULE_DESIGN_CREATOR::remove_gpio_requirement_from_hssi_pads() {
  HSSI_MODULE* m = m_hssi_module;
  hssi_debug_printf("%s remove_gpio_requirement_from_hssi_pads", HSSI_MODULE::debug_prefix());
  HSSI_ASSERT(m_fpp_design != NULL);
  // Both names must be registered by now: the asserts stop the step if a lookup comes back as
  // FPP_NULL.
  const FPP_SYMBOL HSSI = FPP_SYMBOL::lookup("HSSI");
  const FPP_SYMBOL DIFF_IO_IN = FPP_SYMBOL::lookup("DIFF_IO_IN");
  HSSI_ASSERT(HSSI != FPP_NULL);
  HSSI_ASSERT(DIFF_IO_IN != FPP_NULL);
  const FPP_SYMBOL clusters[] = {m->HSSI_TX_CHANNEL_CLUSTER, m->HSSI_RX_CHANNEL_CLUSTER, m->HSSI_TX_ATT_CHANNEL_CLUSTER,
                                 m->HSSI_RX_ATT_CHANNEL_CLUSTER, m->HSSI_REFCLK_CLUSTER};
  for (FPP_CELL* cell : m_fpp_design->get_cells()) {
    HSSI_ASSERT(cell != NULL);
    // A pad whose GPIO requirement was already exchanged no longer passes this test, so a second
    // run changes nothing.
    if (cell->type() != m->IO_CLUSTER || !cell->has_requirement(m->GPIO, FPP_NULL)) continue;
    // Asserted before the cluster test, so it holds for IO clusters outside the transceivers too:
    // one that asks for GPIO must not also ask for a programming or JTAG pad.
    HSSI_ASSERT(!cell->has_requirement(m_hssi_module->PROGRAMMING_PAD));
    HSSI_ASSERT(!cell->has_requirement(m_hssi_module->JTAG_PAD ));
    const bool in_transceiver = std::any_of(std::begin(clusters), std::end(clusters), [cell](FPP_SYMBOL t) { return cell->ancestor(t) != nullptr; });
    if (!in_transceiver) continue;
    // A pad inside a channel or reference-clock cluster trades its GPIO requirement for an HSSI
    // one. General pads keep theirs, because the ancestor test above leaves them out.
    cell->remove_requirement(FPP_REQUIREMENT(m->GPIO, FPP_NULL, 1, 0));
    cell->add_requirement(FPP_REQUIREMENT(HSSI, FPP_NULL, 1, 0));
  }
  hssi_debug_printf("%s remove_gpio_requirement_from_hssi_pads .. DONE", HSSI_MODULE::debug_prefix());
  return true;
}

bool HSSI_MODULE_DESIGN_CREATOR::apply_pending_cell_regions() {
  for (const auto& [id, entry] : m_hssi_module->m_tx_channel_duplicates) {
    // The region was recorded with an atom, and the atom's id leads to its cell. This therefore
    // works only after the cells exist, and a missing cell is an internal error.
    FPP_CELL* cell = m_fpp_design->get_cell_by_payload(entry.first->get_id());
    if (cell == nullptr) hssi_internal_error("Cannot find cell for given atom", HSSI_SOURCE, __LINE__);
    cell->set_region(FPP_REGION_CONSTRAINT(entry.second, "", nullptr));
  }
  // Emptied so that a region is applied once and no atom pointer is kept longer than needed.
  m_hssi_module->m_tx_channel_duplicates.clear();
  return true;
}

void HSSI_MODULE_DESIGN_CREATOR::set_dfs_skip_downstream_directive(FPP_DESIGN* design) {
  fpp_directive_type2bool_set(design, FPP_PLACER::DFS_SKIP_DOWNSTREAM, FPP_SYMBOL::use("HSSI_RX_CHANNEL_CLUSTER"));
}

// ---------------------------------------------------------------------------------------------
// Manual PLL merge and FXMM disconnection

bool HSSI_MODULE_DESIGN_CREATOR::apply_manual_pll_list(const std::string& text, bool merge) {
  // For "a,b,c" the kept name is "a" and the other names are "b" and "c". Without a comma the
  // whole text is the kept name and the set stays empty. Names are not trimmed, so a space after a
  // comma becomes part of the name.
  const std::size_t comma = text.find(',');
  const std::string kept_name = text.substr(0, comma);
  std::set<std::string> other_names;
  for (std::size_t start = comma; start != std::string::npos;) {
    const std::size_t next = text.find(',', start + 1);
    // In "a,b,c" with start at 1, next is 3 and the length 3 - 1 - 1 gives the one character "b".
    // The last name has no comma behind it and takes the rest of the text.
    other_names.insert(text.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1));
    start = next;
  }

  CDB_ATOM_NODE* kept = nullptr;
  std::vector<CDB_ATOM_NODE*> listed;
  std::vector<CDB_ATOM_NODE*> fxmm_atoms;
  const FPP_SYMBOL fxmm_symbol = element_symbol(DEV_ELEMENT_HSSI_FXMM_INTERFACE);
  CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
  // The walk only gathers atoms; the netlist is edited after it, so that no atom is detached or
  // deleted while the nodes are being traversed. Listed names that match no transceiver atom are
  // passed over.
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
    const FPP_SYMBOL symbol = m_hssi_module->get_atom_symbol(atom);
    if (!m_hssi_module->is_hssi_element_type(symbol)) continue;
    // The kept name is tested first, so an atom whose name appears again later in the list is
    // still the kept one and is not merged into itself.
    if (atom->get_string_hpath() == kept_name) {
      kept = atom;
    } else if (other_names.count(atom->get_string_hpath()) != 0) {
      listed.push_back(atom);
    }
    if (symbol == fxmm_symbol) fxmm_atoms.push_back(atom);
  }
  // Returns before the netlist is touched. The caller then sees false and carries on with
  // automatic merging if that is enabled.
  if (kept == nullptr) return false;

  // The kept PLL joins the list so that its FXMM interfaces are detached along with those of the
  // others; this is why the merge loop below has to skip it.
  listed.push_back(kept);
  disconnect_fxmm_interfaces(fxmm_atoms, listed);
  if (merge) {
    for (CDB_ATOM_NODE* atom : listed) {
      if (atom != kept) merge_pll_pair(kept, atom);
    }
  }
  return true;
}

void HSSI_MODULE_DESIGN_CREATOR::disconnect_fxmm_interfaces(const std::vector<CDB_ATOM_NODE*>& fxmm_atoms,
                                                            const std::vector<CDB_ATOM_NODE*>& listed_atoms) {
  hssi_detach_fxmm_interfaces(m_hssi_module->get_amu(), fxmm_atoms, listed_atoms,
                              [this](const CDB_ATOM_NODE* atom) { return is_hssi_atom(const_cast<CDB_ATOM_NODE*>(atom)); }, false);
}

bool HSSI_MODULE_DESIGN_CREATOR::merge_pll_pair(CDB_ATOM_NODE* kept, CDB_ATOM_NODE* other) {
  AMM_ATOM_MOD_UTILITY* amu = m_hssi_module->get_amu();
  // The fanouts are moved before the other PLL is deleted at the end, so that its loads do not
  // lose their clock.
  hssi_move_pll_fanouts(amu, kept, other);
  // The reference-clock driver goes with the merged PLL, but only when the PLL was its only load:
  // a driver shared with other atoms keeps driving them.
  if (const CDB_ATOM_ITERM* refclk = other->get_input_term_by_type(DB_IPORT_CDR_PLL_REFCLK, 0)) {
    // The driver is looked up and removed while the other PLL still exists, since the way to it
    // leads through that PLL's input term.
    if (const CDB_ATOM_OTERM* source = refclk->get_source(); source != nullptr && source->get_atom() != nullptr) {
      CDB_ATOM_NODE* driver = source->get_atom();
      if (hssi_drives_only(driver, other)) remove_atom(driver);
    }
  }
  return amu->delete_atom(other);
}

bool HSSI_MODULE_DESIGN_CREATOR::remove_atom(CDB_ATOM_NODE* atom) {
  AMM_ATOM_MOD_UTILITY* amu = m_hssi_module->get_amu();
  // The fanouts are cut first so that no input is left pointing at an output of the deleted atom.
  hssi_disconnect_fanouts(amu, atom);
  return amu->delete_atom(atom);
}

// ---------------------------------------------------------------------------------------------
// Duplex, bonding and requirement links

void HSSI_MODULE_DESIGN_CREATOR::init_clustering_rules(std::vector<PCC_CLUSTER_INFO>* cluster_infos) {
  HSSI_ASSERT(cluster_infos != NULL);
  // Whatever the vector held is dropped, and it ends up with a single rule carrying all duplex
  // rows, so the clustering loop in the caller runs once.
  cluster_infos->clear();
  PCC_CLUSTER_INFO info(FPP_NULL, "DUPLEX_CONN_LINK");
  for (const DUPLEX_ROW& row : k_duplex_rows) {
    const FPP_SYMBOL src = element_symbol(element(row.src_element));
    const FPP_SYMBOL dst = element_symbol(element(row.dst_element));
    if (row.oindex < 0) {
      info.add_connection(PCC_CLUSTERING_CONNECTION(src, oport(row.oport), dst, iport(row.iport), true));
    } else {
      info.add_connection(PCC_CLUSTERING_CONNECTION(src, oport(row.oport), static_cast<uint16_t>(row.oindex), dst, iport(row.iport),
                                                    static_cast<uint16_t>(row.iindex), true));
    }
  }
  cluster_infos->push_back(info);
}

void HSSI_MODULE_DESIGN_CREATOR::create_rx_duplex_return_links(FPP_SYMBOL cluster_type) {
  HSSI_MODULE* m = m_hssi_module;
  HSSI_ASSERT(cluster_type == m_hssi_module->HSSI_RX_CHANNEL_CLUSTER);
  const FPP_SYMBOL src_cluster_type = m->HSSI_TX_CHANNEL_CLUSTER;
  // Walks a copy of the cell list, as the other loops here that create links or cells do, so that
  // changes to the design cannot disturb the iteration.
  for (FPP_CELL* rx : std::vector<FPP_CELL*>(m_fpp_design->get_cells(cluster_type))) {
    const std::vector<FPP_LINK*> duplex_in = rx->get_links(m->IPORT_RX_DUPLEX_IN);
    // A channel without an incoming duplex link has no partner to answer, and one that already has
    // a return link is left alone, so a second run adds no duplicate.
    if (duplex_in.empty() || rx->has_link(m->OPORT_RX_DUPLEX_OUT)) continue;
    for (const FPP_LINK* link : duplex_in) {
      FPP_CELL* src_cell = link->source_cell();
      if (src_cell == nullptr || src_cell == rx) continue;
      HSSI_ASSERT(src_cell->type() == src_cluster_type);
      FPP_LINK::create(rx, m->OPORT_RX_DUPLEX_OUT, src_cell, m->IPORT_TX_DUPLEX_IN, 0);
    }
  }
}

void HSSI_MODULE_DESIGN_CREATOR::propagate_merge_group_requirement(FPP_SYMBOL cluster_type, FPP_SYMBOL child_type) {
  const FPP_SYMBOL merge_group = m_hssi_module->MERGE_GROUP;
  for (FPP_CELL* cell : m_fpp_design->get_cells(cluster_type)) {
    // A cluster's own requirement takes precedence. Otherwise the first child of the given type
    // decides alone, and nothing is added when that child has no merge group.
    if (cell->has_requirement(merge_group, FPP_NULL)) continue;
    std::vector<FPP_CELL*> children;
    cell->get_children(child_type, children);
    if (children.empty() || !children.front()->has_requirement(merge_group, FPP_NULL)) continue;
    cell->add_requirement(children.front()->requirement(merge_group, FPP_NULL));
  }
}

bool HSSI_MODULE_DESIGN_CREATOR::create_links_for_control_plane_bonding(DEV_ELEMENT_ENUM pcs_element, DB_OUTPUT_PORT_TYPE oport2,
                                                                        DB_INPUT_PORT_TYPE iport2, DB_OUTPUT_PORT_TYPE oport1,
                                                                        DB_INPUT_PORT_TYPE iport1) {
  HSSI_MODULE* m = m_hssi_module;
  if (m_debug) hssi_debug_printf("%s create_links_for_control_plane_bonding", HSSI_MODULE::debug_prefix());
  HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* param_util = hssi_get_util()->find_ctrl_plane_bonding_param_util(pcs_element);
  HSSI_ASSERT(param_util != NULL);
  // Refused before a single link is made, so a PCS that drives its own bonding input does not
  // reach the chain walk below.
  if (!hssi_check_pcs_bonding_self_drive(m_fpp_design, element_symbol(pcs_element), iport1, iport2)) return false;
  for (FPP_CELL* cell : std::vector<FPP_CELL*>(m_fpp_design->get_cells(element_symbol(pcs_element)))) {
    HSSI_ASSERT(cell != NULL);
    CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    const bool master = param_util->is_master(atom);
    const bool bonded = param_util->is_bonded(atom);
    // Bonded channels that are not masters are skipped here because they get their link when the
    // chain of their master is followed.
    if (bonded && !master) continue;
    FPP_CELL* master_channel_cluster_cell = cell->parent();
    // A PCS outside every channel (a netlist without the rest of its channel) bonds nothing;
    // the pre-placement check names it to the user.
    if (master_channel_cluster_cell == nullptr) continue;
    // The link from the cluster to itself gives a master or an unbonded channel a source on its
    // bonding port, just as a slave gets one from its master. An unbonded channel is finished
    // after this.
    FPP_LINK::create(master_channel_cluster_cell, m->OPORT_CP_BONDING, master_channel_cluster_cell, m->IPORT_CP_BONDING, 0);
    if (!master) continue;
    auto* group = hssi_new<std::vector<FPP_CELL*>>(HSSI_SOURCE);
    group->push_back(master_channel_cluster_cell);
    // The group is handed to the module before the chains are followed, so it stays reachable
    // there when a broken chain makes the method return early.
    m->m_bonded_groups.push_back(group);
    m->m_cell_to_bonded_group[master_channel_cluster_cell->id()] = group;
    if (!follow_cp_bonding_chain(atom, master_channel_cluster_cell, oport2, iport2, group)) return false;
    // The first chain leads from the master towards the strip's lower channels: listed from its
    // far end, the group holds its channels in the order of their sites. A netlist written after
    // placement, whose chains run both ways from a master in the middle, then floorplans as the
    // compile that wrote it did.
    std::reverse(group->begin() + 1, group->end());
    // A master M whose first chain is A, B now reads M, B, A, since the reversal starts behind the
    // master. A second chain C, D is appended as it runs, giving M, B, A, C, D.
    if (!follow_cp_bonding_chain(atom, master_channel_cluster_cell, oport1, iport1, group)) return false;
    create_cdr_pll_cp_bonding_links(master_channel_cluster_cell);
  }
  if (m_debug) hssi_debug_printf("%s create_links_for_control_plane_bonding .. DONE", HSSI_MODULE::debug_prefix());
  return true;
}

bool HSSI_MODULE_DESIGN_CREATOR::follow_cp_bonding_chain(CDB_ATOM_NODE* master_atom, FPP_CELL* master_cluster, DB_OUTPUT_PORT_TYPE oport_type,
                                                         DB_INPUT_PORT_TYPE iport_type, std::vector<FPP_CELL*>* group) {
  HSSI_MODULE* m = m_hssi_module;
  // A miswired chain may come back to a PCS it passed; it would never end.
  std::unordered_set<const CDB_ATOM_NODE*> passed{master_atom};
  CDB_ATOM_NODE* atom = master_atom;
  for (;;) {
    const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(oport_type, 0);
    CDB_ATOM_NODE* slave = oterm != nullptr ? CUT_ATOM_UTIL::get_atom_via_oterm_iterm(oterm, iport_type) : nullptr;
    // A PCS without this output, or whose output reaches no matching input, is the end of the
    // chain. A master with nothing on this side gives a group without additions, which is not an
    // error.
    if (slave == nullptr) return true;
    if (!passed.insert(slave).second) {
      hssi_post_pcs_bonding_chain_ring(master_atom, slave);
      return false;
    }
    FPP_CELL* slave_pcs_cell = m_fpp_design->get_cell_by_payload(slave->get_id());
    HSSI_ASSERT(slave_pcs_cell != NULL);
    FPP_CELL* slave_channel_cluster_cell = slave_pcs_cell->parent();
    HSSI_ASSERT(slave_channel_cluster_cell != NULL);
    // Links run from the master to each slave, not from one slave to the next: a chain M, A, B
    // gives the links M to A and M to B. The group and the cell map are updated in the same step
    // so that they agree.
    FPP_LINK::create(master_cluster, m->OPORT_CP_BONDING, slave_channel_cluster_cell, m->IPORT_CP_BONDING, 0);
    group->push_back(slave_channel_cluster_cell);
    m->m_cell_to_bonded_group[slave_channel_cluster_cell->id()] = group;
    atom = slave;
  }
}

void HSSI_MODULE_DESIGN_CREATOR::create_cdr_pll_cp_bonding_links(FPP_CELL* channel_cluster) {
  HSSI_MODULE* m = m_hssi_module;
  // Receive channels are left out because they have no transmit clock block to look up, and
  // transmit channels without a pad are left out too.
  if (channel_cluster->type() != m->HSSI_TX_CHANNEL_CLUSTER || channel_cluster->descendant(m->IO_PAD) == nullptr) return;
  FPP_CELL* cgb = m->find_unique_descendant_of_element(channel_cluster, DEV_ELEMENT_HSSI_PMA_TX_CGB);
  std::vector<FPP_CELL*> plls;
  m->find_tx_pll_cells_of_cgb(cgb, &plls);
  for (FPP_CELL* pll : plls) {
    // Relies on the PLL channel clusters having been made earlier: a mux cluster that already sits
    // in one is skipped, and the others get a bonding link to themselves.
    if (pll->type() != m->CDR_PLL_MUX_CLUSTER || pll->ancestor(m->CDR_PLL_CHANNEL_CLUSTER) != nullptr) continue;
    FPP_LINK::create(pll, m->OPORT_CDR_PLL_CP_BONDING, pll, m->IPORT_CDR_PLL_CP_BONDING, 0);
  }
}

void HSSI_MODULE_DESIGN_CREATOR::remove_output_links(FPP_DESIGN* design, FPP_SYMBOL cell_type, FPP_SYMBOL oport_symbol) {
  int count = 0;
  for (FPP_CELL* cell : design->get_cells(cell_type)) {
    for (const FPP_LINK* link : cell->get_links(oport_symbol)) {
      // A link on this port whose source is another cell is left in place; the method removes
      // outgoing links alone.
      if (link->source_cell() != cell) continue;
      cell->remove_all_links(link->source_port(), link->destination_port());
      ++count;
    }
  }
  hssi_debug_printf("Removed %d output links from %s.%s", count, cell_type.text().c_str(), oport_symbol.text().c_str());
}

// ---------------------------------------------------------------------------------------------
// PLL channel clusters

bool HSSI_MODULE_DESIGN_CREATOR::create_pll_channel_clusters() {
  HSSI_MODULE* m = m_hssi_module;
  const bool reroute_tx = cached_option("ftv_module_hssi_always_reroute_tx_pld_clk_to_pll_channel", false);
  const bool reroute_rx = cached_option("ftv_module_hssi_always_reroute_rx_pld_clk_to_pll_channel", false);
  int cdr_count = 0;
  int lc_count = 0;
  const FPP_SYMBOL clock_in = m->cgb_clkcdr_iport();
  const FPP_SYMBOL cgb_type = element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  const FPP_SYMBOL to_slave = m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE);
  const FPP_SYMBOL feedback_out = m_symbol_table->lookup(DB_OPORT_TX_SER_FBCLK);
  const FPP_SYMBOL merge_group = m->MERGE_GROUP;
  HSSI_UTIL* util = hssi_get_util();
  PZIC_MODULE* zic = find_zic_module(m);

  for (FPP_CELL* cgb : std::vector<FPP_CELL*>(m_fpp_design->get_cells(cgb_type))) {
    // A CGB with a parent already belongs to a cluster. What remains are the free ones, and each
    // is given a PLL channel cluster if a CDR or LC PLL clocks it.
    if (cgb->parent() != nullptr) continue;
    FPP_CELL* pll = nullptr;
    for (const FPP_LINK* link : cgb->links()) {
      if (link->destination_cell() == cgb && link->destination_port() == clock_in) {
        pll = link->source_cell();
        break;
      }
    }
    // With nothing on its clock input the CGB stays free, and check_for_unclustered_cells judges
    // it later.
    if (pll == nullptr) continue;

    FPP_CELL* cluster = nullptr;
    FPP_CELL* first_child = nullptr;
    DB_INPUT_PORT_TYPE feedback_in;
    if (pll->type() == element_symbol(DEV_ELEMENT_CDR_PLL)) {
      feedback_in = DB_IPORT_CDR_PLL_FBCLK;
      FPP_CELL* src_cell = pll->ancestor(m->CDR_PLL_MUX_CLUSTER);
      if (src_cell == nullptr) {
        // A CDR PLL written without its reference-clock select mux has no mux cluster to stand in.
        const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(pll);
        MSG_POST* msg = hssi_make_msg_unclustered_hssi_cell(atom != nullptr ? atom->get_string_hpath() : pll->name(), pcc_user_text(pll->type()));
        msg->post();
        delete msg;
        return false;
      }
      // A PLL can take one free CGB into its channel cluster. When a second free CGB finds the
      // same PLL, the PLL already has such an ancestor and the design is refused with an error.
      if (src_cell->ancestor(m->CDR_PLL_CHANNEL_CLUSTER) != nullptr) {
        MSG_POST* msg = hssi_make_msg_hssi_pll_master_cgb_conn_overflow(pll->cname());
        msg->post();
        delete msg;
        return false;
      }
      cluster = m->create_cell(m->CDR_PLL_CHANNEL_CLUSTER, stl_sprintf("%s%d~%s", m->CDR_PLL_CHANNEL_CLUSTER.text().c_str(), cdr_count, pll->cname()));
      ++cdr_count;
      // The CDR PLL sits inside its mux cluster, so the whole mux cluster becomes the child. An LC
      // PLL has no such wrapper and is added directly.
      first_child = src_cell;
    } else if (pll->type() == element_symbol(DEV_ELEMENT_LC_PLL)) {
      feedback_in = DB_IPORT_LC_PLL_FBCLK;
      if (pll->ancestor(m->LC_PLL_CHANNEL_CLUSTER) != nullptr) {
        MSG_POST* msg = hssi_make_msg_hssi_pll_master_cgb_conn_overflow(pll->cname());
        msg->post();
        delete msg;
        return false;
      }
      cluster = m->create_cell(m->LC_PLL_CHANNEL_CLUSTER, stl_sprintf("%s%d~%s", m->LC_PLL_CHANNEL_CLUSTER.text().c_str(), lc_count, pll->cname()));
      ++lc_count;
      first_child = pll;
    } else {
      // A free CGB clocked by another kind of PLL gets no channel cluster; the unclustered check
      // makes its own exception for CGBs fed by PLL 1902.
      continue;
    }
    if (cluster == nullptr) continue;
    cluster->add_child(first_child);
    cluster->add_child(cgb);

    // The PLL's feedback comes from a copy of the serializer inside its channel cluster.
    FPP_CELL* feedback = nullptr;
    const FPP_SYMBOL feedback_port = m_symbol_table->lookup(feedback_in);
    for (const FPP_LINK* link : pll->get_links(feedback_port)) {
      if (link->destination_cell() != pll || link->source_port() != feedback_out) continue;
      FPP_CELL* source = link->source_cell();
      feedback = m->create_cell(source->type(), stl_sprintf("%s~FEEDBACK", cluster->cname()));
      // The copy takes over the merge group of the serializer it stands for, so that both carry
      // the same requirement.
      if (source->has_requirement(merge_group, FPP_NULL)) feedback->add_requirement(source->requirement(merge_group, FPP_NULL));
      cluster->add_child(feedback);
      if (zic != nullptr) zic->register_cell(feedback);
      // The old link must go before the new one is made: links are removed by port pair, and the
      // new link uses the same pair, so the reverse order would remove it too.
      pll->remove_all_links(feedback_out, feedback_port);
      FPP_LINK::create(feedback, feedback_out, pll, feedback_port, 0);
      // One feedback source is enough, and the PLL's links have just been changed, so the walk
      // must not go on.
      break;
    }

    // The CGB's slave clocks go through the logical clock input, x6 lines only.
    if (feedback != nullptr) {
      // The slaves are collected first because the removal that follows takes away the very links
      // they are read from.
      std::vector<FPP_CELL*> slaves;
      for (const FPP_LINK* link : cgb->get_links(to_slave)) {
        if (link->source_cell() == cgb) slaves.push_back(link->destination_cell());
      }
      cgb->remove_all_links(to_slave, clock_in);
      for (FPP_CELL* slave : slaves) {
        // The link comes back for each slave, now with a port restriction on its clock input and a
        // second link on the x6 bonding ports. A slave that was collected twice still ends up with
        // one link of each kind.
        FPP_LINK::create_unless_exists(cgb, to_slave, slave, clock_in, 0);
        slave->add_port_restriction(clock_in, m->HSSI_NO_XN_ROUTE, 0);
        FPP_LINK::create_unless_exists(cgb, m->OPORT_X6_ONLY_BONDING, slave, m->IPORT_X6_ONLY_BONDING, 0);
      }
    }

    // PLD-interface clock links of bonded channels.
    FPP_CELL* slave_cgb = nullptr;
    // The first slave found stands for the bonded group: its channel is the one whose PLD clock
    // links are copied below. Without a slave there is nothing to copy.
    for (const FPP_LINK* link : cgb->get_links(to_slave)) {
      if (link->source_cell() == cgb && link->destination_cell() != cgb) {
        slave_cgb = link->destination_cell();
        break;
      }
    }
    if (slave_cgb == nullptr || HSSI_MODULE::has_duplicated_tx_channel()) continue;
    FPP_CELL* slave_tx_channel_cell = slave_cgb->ancestor(m->HSSI_TX_CHANNEL_CLUSTER);
    HSSI_ASSERT(slave_tx_channel_cell != NULL);
    // Either bonded PCS, 8G or 10G, is enough to copy the links, and the setting forces the copy
    // for unbonded ones as well.
    if (reroute_tx || is_child_pcs_bonded(slave_tx_channel_cell, DEV_ELEMENT_HSSI_8G_TX_PCS, util->find_ctrl_plane_bonding_param_util(DEV_ELEMENT_HSSI_8G_TX_PCS)) ||
        is_child_pcs_bonded(slave_tx_channel_cell, DEV_ELEMENT_HSSI_10G_TX_PCS, util->find_ctrl_plane_bonding_param_util(DEV_ELEMENT_HSSI_10G_TX_PCS))) {
      copy_pld_interface_links(cluster, slave_tx_channel_cell);
    }
    std::vector<FPP_CELL*> rx_channels;
    hssi_find_link_destinations(slave_tx_channel_cell, m->OPORT_TX_DUPLEX_OUT, m->HSSI_RX_CHANNEL_CLUSTER, m->IPORT_RX_DUPLEX_IN, rx_channels);
    // A transmit channel without a duplex partner is complete at this point. With more than one
    // partner the choice would be arbitrary, so that is an internal error.
    if (rx_channels.empty()) continue;
    if (rx_channels.size() > 1) hssi_internal_error("Unable to find unique RX channel for a PLL channel", HSSI_SOURCE, __LINE__);
    if (reroute_rx ||
        is_child_pcs_bonded(rx_channels.front(), DEV_ELEMENT_HSSI_8G_RX_PCS, util->find_ctrl_plane_bonding_param_util(DEV_ELEMENT_HSSI_8G_RX_PCS))) {
      copy_pld_interface_links(cluster, rx_channels.front());
    }
  }
  return true;
}

bool HSSI_MODULE_DESIGN_CREATOR::is_child_pcs_bonded(FPP_CELL* channel_cluster, DEV_ELEMENT_ENUM pcs_element,
                                                     HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* param_util) {
  HSSI_ASSERT(param_util != NULL);
  std::vector<FPP_CELL*> pcs_cell_list;
  channel_cluster->get_children(element_symbol(pcs_element), pcs_cell_list);
  // A channel without a PCS of this kind counts as not bonded, which lets the caller ask for 8G
  // and 10G in turn. More than one of a kind is refused by the assert.
  if (pcs_cell_list.empty()) return false;
  HSSI_ASSERT(pcs_cell_list.size() == 1);
  CDB_ATOM_NODE* pcs_atom = PCC_MODULE::get_atom_from_fpp_cell(pcs_cell_list.front());
  HSSI_ASSERT(pcs_atom != NULL);
  return param_util->is_bonded(pcs_atom);
}

void HSSI_MODULE_DESIGN_CREATOR::copy_pld_interface_links(FPP_CELL* pll_channel_cluster_cell, FPP_CELL* hssi_channel_cluster_cell) {
  HSSI_ASSERT(pll_channel_cluster_cell != NULL && hssi_channel_cluster_cell != NULL);
  std::vector<FPP_LINK*> links;
  for (const PLD_PORT& entry : k_pld_interface_ports) {
    const FPP_SYMBOL type = element_symbol(entry.element);
    std::vector<FPP_CELL*> pld_interface_cell_list;
    hssi_channel_cluster_cell->get_children(type, pld_interface_cell_list);
    if (pld_interface_cell_list.empty()) continue;
    HSSI_ASSERT(pld_interface_cell_list.size() == 1);
    const FPP_SYMBOL port = m_hssi_module->iport_enum_to_symbol(type, entry.port, entry.index).second;
    for (FPP_LINK* link : pld_interface_cell_list.front()->get_links(port)) {
      // Links that do not end at the interface cell are left out, so that the copies carry clocks
      // going into the channel.
      if (link->destination_cell() == pld_interface_cell_list.front()) links.push_back(link);
    }
  }
  // The copies are made after the gathering loop, so the link lists are not changed while they are
  // read. Source and destination port stay the same and only the destination cell differs, so the
  // channel keeps its own links.
  for (const FPP_LINK* link : links) {
    FPP_LINK::create(link->source_cell(), link->source_port(), pll_channel_cluster_cell, link->destination_port(), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Port restrictions

bool HSSI_MODULE_DESIGN_CREATOR::is_cpri_pcs(CDB_ATOM_NODE* pcs_atom) const {
  int prot_mode_param = 0;
  int fifo_param = 0;
  switch (pcs_atom->get_default_dev_element()) {
    case DEV_ELEMENT_HSSI_8G_RX_PCS:
      prot_mode_param = 4784;
      fifo_param = 4810;
      break;
    case DEV_ELEMENT_HSSI_8G_TX_PCS:
      prot_mode_param = 4867;
      fifo_param = 4871;
      break;
    default:
      // A PCS of another kind ends here, so the reads below are not reached with parameter number
      // 0.
      return false;
  }
  const int prot_mode = read_enum(pcs_atom, prot_mode_param, -1);
  const int fifo = read_enum(pcs_atom, fifo_param, -1);
  // Both conditions must hold: mode 3 with fifo value 2 is accepted, while mode 3 with fifo value
  // 0 is not. A parameter that keeps its initial -1 fails the test.
  return (prot_mode == 2 || prot_mode == 3) && fifo == 2;
}

void HSSI_MODULE_DESIGN_CREATOR::restrict_clock_buffer_inputs_to_core_routing(FPP_CELL* cell, FPP_SYMBOL oport_symbol) {
  HSSI_ASSERT(cell != NULL);
  const FPP_SYMBOL_PAIR clock_in = m_hssi_module->iport_enum_to_symbol(element_symbol(k_clock_buffer), DB_IPORT_CLKBUF_IN, 0);
  for (const FPP_LINK* link : cell->get_links(oport_symbol)) {
    FPP_CELL* dst = link->destination_cell();
    // Loads other than a clock buffer's clock input are passed over. The type is compared with the
    // symbol the port maps to, and the buffer itself is then looked up below that cell.
    if (dst == nullptr || dst == cell || dst->type() != clock_in.first || link->destination_port() != clock_in.second) continue;
    FPP_CELL* buffer = dst->descendant(m_hssi_module->dev_element_enum_to_symbol(k_clock_buffer));
    CDB_ATOM_NODE* atom = buffer != nullptr ? PCC_MODULE::get_atom_from_fpp_cell(buffer) : nullptr;
    if (atom == nullptr) continue;
    const int clock_type = read_enum(atom, k_clock_buffer_type_param, 0);
    // Types 0 and 6 are held to core routing, other types are left free. Because the read starts
    // from 0, a buffer whose type stays unread is restricted too.
    if (clock_type == 0 || clock_type == 6) dst->add_port_restriction(link->destination_port(), m_hssi_module->CORE_ROUTING, 0);
  }
}

void HSSI_MODULE_DESIGN_CREATOR::add_cpri_restrictions(HINF_CLUSTER_TYPE_ENUM cluster_type, DEV_ELEMENT_ENUM pcs_element,
                                                       DEV_ELEMENT_ENUM interface_element, DB_OUTPUT_PORT_TYPE oport_type, uint16_t index) {
  for (FPP_CELL* cluster : m_fpp_design->get_cells(m_symbol_table->lookup(cluster_type))) {
    FPP_CELL* pcs = cluster->descendant(element_symbol(pcs_element));
    if (pcs == nullptr) continue;
    CDB_ATOM_NODE* pcs_atom = PCC_MODULE::get_atom_from_fpp_cell(pcs);
    HSSI_ASSERT(pcs_atom != NULL);
    if (!is_cpri_pcs(pcs_atom)) continue;
    // The given output serves to find its rotation group; the loop below then covers the group's
    // outputs and not just this one. A missing group is a fault in the device data and is
    // asserted.
    const HINF_OPORT_ROTATION_INFO* oport_rotation_info = m_hssi_module->get_device_data()->find_oport_rotation_info(interface_element, oport_type, index);
    HSSI_ASSERT(oport_rotation_info != NULL);
    for (const HINF_ELEMENT_OPORT_INFO& port : oport_rotation_info->m_oports) {
      const FPP_SYMBOL_PAIR pair = m_hssi_module->oport_enum_to_symbol(element_symbol(port.element), port.port_type, port.index);
      // The group can list elements that this channel does not hold; their ports are passed over.
      if (FPP_CELL* holder = cluster->descendant(pair.first)) restrict_clock_buffer_inputs_to_core_routing(holder, pair.second);
    }
  }
}

void HSSI_MODULE_DESIGN_CREATOR::add_pma_direct_restrictions(DEV_ELEMENT_ENUM dev_element, DB_OUTPUT_PORT_TYPE oport_type) {
  const FPP_SYMBOL port = m_symbol_table->lookup(oport_type);
  for (FPP_CELL* cell : m_fpp_design->get_cells(element_symbol(dev_element))) {
    CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    if (atom == nullptr) continue;
    // Starts as false, so an atom whose flag stays unread is not restricted.
    bool direct = false;
    cga_current_interface()->get_bool_data(atom, static_cast<CGA_BOOL_DATA_ENUM>(k_pma_direct_param), &direct);
    if (direct) restrict_clock_buffer_inputs_to_core_routing(cell, port);
  }
}

void HSSI_MODULE_DESIGN_CREATOR::add_no_rotate_oport_restrictions(HINF_CLUSTER_TYPE_ENUM cluster_type, FPP_CELL* cluster_cell) {
  HSSI_ASSERT(cluster_cell != NULL);
  // One rotation group is taken per cluster type, the first one found, and the restriction goes on
  // those of its outputs whose element is in this cluster.
  const HINF_OPORT_ROTATION_INFO* oport_rotation_info = m_hssi_module->get_device_data()->find_first_oport_rotation_info(cluster_type);
  HSSI_ASSERT(oport_rotation_info != NULL);
  const FPP_SYMBOL no_rotate = FPP_SYMBOL::use("HSSI_NO_ROTATE_OPORT");
  for (const HINF_ELEMENT_OPORT_INFO& port : oport_rotation_info->m_oports) {
    const FPP_SYMBOL_PAIR pair = m_hssi_module->oport_enum_to_symbol(element_symbol(port.element), port.port_type, port.index);
    if (FPP_CELL* holder = cluster_cell->descendant(pair.first)) holder->add_port_restriction(pair.second, no_rotate, 0);
  }
}

void HSSI_MODULE_DESIGN_CREATOR::add_no_rotate_restrictions_for_element(HINF_CLUSTER_TYPE_ENUM cluster_type, DEV_ELEMENT_ENUM dev_element) {
  for (FPP_CELL* cluster : m_fpp_design->get_cells(m_symbol_table->lookup(cluster_type))) {
    if (cluster->descendant(element_symbol(dev_element)) != nullptr) add_no_rotate_oport_restrictions(cluster_type, cluster);
  }
}

void HSSI_MODULE_DESIGN_CREATOR::add_no_rotate_restrictions_for_elements(HINF_CLUSTER_TYPE_ENUM cluster_type, DEV_ELEMENT_ENUM dev_element,
                                                                         DEV_ELEMENT_ENUM element2) {
  for (FPP_CELL* cluster : m_fpp_design->get_cells(m_symbol_table->lookup(cluster_type))) {
    // Both elements must be in the same channel: an 8G receive PCS without element 833 leaves the
    // channel free to rotate its outputs.
    if (cluster->descendant(element_symbol(dev_element)) != nullptr && cluster->descendant(element_symbol(element2)) != nullptr) {
      add_no_rotate_oport_restrictions(cluster_type, cluster);
    }
  }
}
