/*
 * Handles the channels of bonded groups around their master CGB. Insertion reads where the CGB
 * cells stand, so it needs a placed design; for a master in a PLL channel it looks for the nearest
 * slaves above and below and may copy the master's channel into that position as a dummy data
 * channel. The contiguity check collects groups of 8G and 10G TX PCS channels that are not
 * contiguous and reports them in one message. Insertion reports back through a flag, the check
 * through its return value.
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
#include "periph/hssi/hssi_module_device_creator.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_port_rotation.h"
#include "periph/hssi/hssi_reconfig_merge_log.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "periph/hssi/hssi_util.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_dummy_channels"

using namespace hssi_module_internal;

// ---------------------------------------------------------------------------------------------
// Dummy channels and bonded-channel contiguity

uint32_t HSSI_MODULE::s_insert_dummy_channels_runs = 0;
// Static, so the runs of all module objects share one numbering; the numbers serve to tell runs
// apart in the debug output and in the dumped netlists.
uint32_t HSSI_MODULE::s_check_contiguity_runs = 0;

// Tells whether the PLL beside the master CGB takes its feedback from a TX serializer. The cluster
// around the CGB decides both which PLL is looked up and which feedback input is followed.
bool HSSI_MODULE::is_pll_channel_fed_by_tx_serializer(FPP_CELL* master_cgb) {
  FPP_CELL* pll = nullptr;
  // A placeholder that is never looked up: it keeps this value only while the PLL is null, and
  // that case returns early.
  DB_INPUT_PORT_TYPE feedback_in = DB_MAX_INPUT_PORT_TYPE;
  if (FPP_CELL* cluster = master_cgb->ancestor(CDR_PLL_CHANNEL_CLUSTER)) {
    pll = cluster->descendant(m_symbol_table->lookup(DEV_ELEMENT_CDR_PLL));
    feedback_in = DB_IPORT_CDR_PLL_FBCLK;
  } else if (FPP_CELL* lc_cluster = master_cgb->ancestor(LC_PLL_CHANNEL_CLUSTER)) {
    pll = lc_cluster->descendant(m_symbol_table->lookup(DEV_ELEMENT_LC_PLL));
    feedback_in = DB_IPORT_LC_PLL_FBCLK;
  }
  // Covers a master in neither kind of PLL channel cluster as well as a cluster without such a PLL
  // cell.
  if (pll == nullptr) return false;
  std::vector<FPP_CELL*> serializers;
  // Walks the link backwards, from the PLL's feedback input to the serializer's feedback output;
  // one source is enough.
  hssi_find_link_sources(pll, m_symbol_table->lookup(feedback_in), m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_SER),
                         m_symbol_table->lookup(DB_OPORT_TX_SER_FBCLK), serializers);
  return !serializers.empty();
}

// The flag is only ever set to true here. The caller must initialise it, as it stays untouched
// when insertion is switched off or adds nothing.
void HSSI_MODULE::insert_dummy_channels(bool* inserted) {
  if (!cfg_is_on("ftv_module_hssi_allow_dummy_channel_insertion", true)) return;
  const bool dump_netlist = cfg_is_on("ftv_module_hssi_insert_dummy_channels_dump_netlist", false);
  const int run = static_cast<int>(++s_insert_dummy_channels_runs);
  hssi_debug_printf("%s insert_dummy_channels begin(%d)", debug_prefix(), run);
  if (dump_netlist) dump_atom_netlist("hssi_before_insert_dummy_channels", run);

  const FPP_SYMBOL cgb_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  int num_inserted = 0;
  std::vector<FPP_LOCATION*> cgb_locations;
  std::vector<FPP_CELL*> slaves;
  for (FPP_LOCATION* location : m_fpp_device->get_locations(cgb_type)) {
    // The vector is reused, so it is emptied to make the size test below speak of this location
    // alone.
    cgb_locations.clear();
    location->get_descendants(cgb_type, cgb_locations);
    if (cgb_locations.size() != 1) hssi_internal_error("Expect only one DEV_ELEMENT_HSSI_PMA_TX_CGB in a *_PLL_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
    FPP_LOCATION* tx_cgb_location = cgb_locations.front();
    // Several cells can share one CGB location, so all of them are sorted by the cluster they
    // belong to before anything is decided.
    const std::vector<FPP_CELL*> cells = tx_cgb_location->get_cells();
    if (cells.empty()) continue;

    FPP_CELL* master_cell = nullptr;
    CDB_ATOM_NODE* master_atom = nullptr;
    int pll_channel_cgbs = 0;
    int channel_cgbs = 0;
    for (FPP_CELL* cell : cells) {
      if (cell->ancestor(CDR_PLL_CHANNEL_CLUSTER) != nullptr || cell->ancestor(LC_PLL_CHANNEL_CLUSTER) != nullptr) {
        ++pll_channel_cgbs;
        CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
        // The first PLL channel CGB that has an atom stands for the location. Cell and atom are
        // set together, so either both are null or neither is.
        if (master_atom == nullptr && atom != nullptr) {
          master_cell = cell;
          master_atom = atom;
        }
      } else if (cell->ancestor(HSSI_TX_CHANNEL_CLUSTER) != nullptr) {
        ++channel_cgbs;
      } else if (!is_cgb_fed_by_pll_1902(cell)) {
        // A CGB outside the three cluster types is accepted only if it passes the test above, and
        // then it counts neither as a PLL channel's nor as a data channel's.
        hssi_internal_error("Expect CGB cell to have ancestor of type [CDR_PLL_CHANNEL_CLUSTER, LC_PLL_CHANNEL_CLUSTER, HSSI_TX_CHANNEL_CLUSTER]",
                            HSSI_SOURCE, __LINE__);
      }
    }
    // Nothing to do without a PLL channel's CGB, or when a data channel shares its channel.
    if (pll_channel_cgbs == 0 || channel_cgbs > 0) continue;

    // A box of a single point. It is the position that every cell here must have and also the
    // place given to the copy below.
    const FPP_BBOX region(tx_cgb_location->x(), tx_cgb_location->y(), tx_cgb_location->x(), tx_cgb_location->y());
    // Declared outside the loop and handed to each call, so that the nearest slaves are sought
    // over all cells of this location and not for the last one only.
    HSSI_NEAREST_SLAVE_CGBS nearest;
    for (FPP_CELL* cell : cells) {
      const FPP_LOCATION* master_location = cell->location();
      if (master_location == nullptr ||
          FPP_BBOX(master_location->x(), master_location->y(), master_location->x(), master_location->y()) != region) {
        hssi_internal_error("Expect master CGB to have the same location data", HSSI_SOURCE, __LINE__);
      }
      // Emptied for each cell, as otherwise the slaves of the previous cell would hide a master
      // that has none.
      slaves.clear();
      find_slave_cgbs(cell, slaves);
      if (slaves.empty()) hssi_internal_error("Expect master CGB cell to have at least one slave CGB", HSSI_SOURCE, __LINE__);
      hssi_find_nearest_slave_cgbs(cell, slaves, HSSI_TX_CHANNEL_CLUSTER, HSSI_SOURCE, &nearest);
    }
    FPP_CELL* slave_above = nearest.above;
    FPP_CELL* slave_below = nearest.below;
    if (slave_above == nullptr && slave_below == nullptr) {
      hssi_internal_error("Expect master CGB cell to have a slave CGB in a separate channel", HSSI_SOURCE, __LINE__);
    }
    // Slaves on one side only: the master's channel needs a data channel only when its PLL takes
    // its feedback from a TX serializer.
    if ((slave_above == nullptr || slave_below == nullptr) && (master_cell == nullptr || !is_pll_channel_fed_by_tx_serializer(master_cell))) {
      // Slaves on both sides never reach this point: the master's position then lies between two
      // channels of its group, and the feedback source does not matter.
      continue;
    }
    FPP_CELL* channel_above = slave_above != nullptr ? slave_above->ancestor(HSSI_TX_CHANNEL_CLUSTER) : nullptr;
    FPP_CELL* channel_below = slave_below != nullptr ? slave_below->ancestor(HSSI_TX_CHANNEL_CLUSTER) : nullptr;
    // One neighbour may be missing, as with slaves on one side only, but the copy needs at least
    // one data channel to go by.
    if (channel_above == nullptr && channel_below == nullptr) {
      hssi_internal_error("Expect master CGB to have a slave CGB in a HSSI_TX_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
    }
    // Locations whose cells have no atom, or whose master is not in bonded mode, are left as they
    // are without a message.
    if (master_atom != nullptr && CUT_TERMOLAV_HSSI_PMA_UTIL::is_tx_cgb_bonded_mode(master_atom)) {
      const CDB_ATOM_NODE* copy = duplicate_tx_channel_cluster(master_atom, region, channel_above, channel_below);
      // The pair is logged with the path of the copy first and that of the master second.
      pcc_record_dummy_channel({copy->get_string_hpath(), master_atom->get_string_hpath()});
      ++num_inserted;
    }
  }
  hssi_debug_printf("%s insert_dummy_channels end(%d) inserted %d channels", debug_prefix(), run, num_inserted);
  if (num_inserted > 0) {
    *inserted = true;
    // Uses the same run number as the dump made at the start, so run 3 leaves a "before" and an
    // "after" netlist both marked 3. A run that inserts nothing leaves only the first.
    if (dump_netlist) dump_atom_netlist("hssi_after_insert_dummy_channels", run);
  }
}

bool HSSI_MODULE::check_contiguity_of_bonded_channels() {
  // With this option on, the groups are not examined at all and count as contiguous.
  if (cfg_is_on("ftv_module_hssi_allow_non_contiguous_bonded_channels", false)) return true;
  const int run = static_cast<int>(++s_check_contiguity_runs);
  hssi_debug_printf("%s check_contiguity_of_bonded_channels begin (%d)", debug_prefix(), run);
  std::vector<CDB_ATOM_NODE*> discontiguous;
  // Both element types add to the same list before anything is posted, so one message covers the
  // whole design.
  for (DEV_ELEMENT_ENUM element : {DEV_ELEMENT_HSSI_8G_TX_PCS, DEV_ELEMENT_HSSI_10G_TX_PCS}) {
    const HINF_CP_BONDING_INFO* cp_bonding_info = m_data->find_cp_bonding_info(element);
    HSSI_ASSERT(cp_bonding_info != NULL);
    const HINF_CONST_ARRAY_WRAPPER<HINF_CP_BONDING_PORTS> ports = cp_bonding_info->get_ports();
    // The first port pair is read just below, so an empty list must stop here.
    if (ports.size() == 0) hssi_internal_error("m_size > 0", HSSI_SOURCE, __LINE__);
    collect_non_contiguous_bonded_groups(discontiguous, m_symbol_table->lookup(cp_bonding_info->get_cluster_type()), element, ports[0].iport1,
                                         ports[0].iport2);
  }
  if (!discontiguous.empty()) {
    MSG_POST* msg = hssi_make_msg_enforce_contiguity_of_bonded_channels();
    for (CDB_ATOM_NODE* atom : discontiguous) {
      // The list holds netlist atoms; the placer's cell is found by the atom's id, and its TX
      // channel cluster leads to the pad that names the group.
      FPP_CELL* atom_cell = m_fpp_design->get_cell_by_payload(atom->get_id());
      HSSI_ASSERT(atom_cell != NULL);
      FPP_CELL* channel = atom_cell->ancestor(HSSI_TX_CHANNEL_CLUSTER);
      HSSI_ASSERT(channel != NULL);
      // A channel without a pad (a dummy channel, or one whose pad the netlist lacks) is named by
      // the atom reported.
      FPP_CELL* pad = get_channel_io_pad_cell(channel);
      msg->add_msg(hssi_make_msg_representative_atom_in_discontiguous_bonded_channel_group(pad != nullptr ? pad->name() : atom->get_string_hpath()));
    }
    msg->post();
    // The message is owned here and is deleted once posted; the added sub-messages are not deleted
    // separately.
    delete msg;
  }
  hssi_debug_printf("%s check_contiguity_of_bonded_channels end (%d)", debug_prefix(), run);
  return discontiguous.empty();
}
