// HSSI_MODULE_DESIGN_CREATOR: builds the placer's design for a TERMOLAV compilation. The module's
// create_design step runs `create_design` once: the manual PLL merge or FXMM disconnection, the
// merge groups, the leaf cells (design builder), the clusters and links, the port restrictions,
// the IQTXRX design side, the reconfiguration operation's group requirements, the pad
// requirements and regions, the reference-clock steps, and the floorplanner hand-over. Each
// operation works on the design that the design builder made and can also run on its own.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/device/dev_device.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_symbol.h"
#include "host/netlist/db_port_types.h"

class CDB_ATOM_NODE;
class FPP_CELL;
class FPP_DESIGN;
class FPP_DEVICE;
class HSSI_CTRL_PLANE_BONDING_PARAM_UTIL;
class HSSI_MODULE;
class HSSI_MODULE_SYMBOL_TABLE;
class PCC_CLUSTER_INFO;
class PCC_MERGE_ATOM_GROUPS;

class HSSI_MODULE_DESIGN_CREATOR {
 public:
  explicit HSSI_MODULE_DESIGN_CREATOR(HSSI_MODULE* module);
  virtual ~HSSI_MODULE_DESIGN_CREATOR();
  HSSI_MODULE_DESIGN_CREATOR(const HSSI_MODULE_DESIGN_CREATOR&) = delete;
  HSSI_MODULE_DESIGN_CREATOR& operator=(const HSSI_MODULE_DESIGN_CREATOR&) = delete;

  // The whole design step; false when a cell, cluster, link or reconfiguration step failed (the
  // reference-clock steps and the floorplanner hand-over still run). A floorplanner reference
  // left from an earlier run without clean-up is an internal error, raised last.
  virtual bool create_design();
  // The design builder's leaf cells and the superblock cells; true.
  bool create_leaf_cells(PCC_MERGE_ATOM_GROUPS* groups);
  // Clusters, duplex and bonding links, PLL channel clusters, merge-group propagation, hard-IP
  // clusters, power requirements and PMA AUX copies; false at the first failed step.
  bool create_clustered_and_linked_cells(PCC_MERGE_ATOM_GROUPS* groups);
  // Every FXMM interface cell requires the id of its controller group (INT_MAX without one); true.
  bool add_fxmm_interface_group_requirements();
  // Pads inside a transceiver channel or reference-clock cluster require an HSSI pin instead of
  // a general-purpose one; true.
  bool remove_gpio_requirement_from_hssi_pads();
  // The regions recorded for the duplicated TX channels become region constraints; true.
  bool apply_pending_cell_regions();
  // The placer's depth-first order does not follow links downstream of RX channel clusters.
  static void set_dfs_skip_downstream_directive(FPP_DESIGN* design);

  // ---- Manual PLL merge and FXMM disconnection

  // Applies a comma-separated list of atom paths (the first names the atom that stays): cuts the
  // FXMM interfaces of the listed atoms and, with `merge`, folds the others into the first.
  // Answers whether the first atom was found (nothing changes otherwise).
  bool apply_manual_pll_list(const std::string& text, bool merge);
  void disconnect_fxmm_interfaces(const std::vector<CDB_ATOM_NODE*>& fxmm_atoms, const std::vector<CDB_ATOM_NODE*>& listed_atoms);
  // Moves the other atom's fan-outs to the kept atom's output of the same port and index (cut
  // where the kept atom has none), removes its reference-clock driver when it drives nothing else,
  // and deletes it.
  bool merge_pll_pair(CDB_ATOM_NODE* kept, CDB_ATOM_NODE* other);
  bool remove_atom(CDB_ATOM_NODE* atom);

  // ---- Duplex, bonding and requirement links

  // The one link rule of the TV family: the duplex connections between PCS and PMA blocks.
  void init_clustering_rules(std::vector<PCC_CLUSTER_INFO>* cluster_infos);
  // Gives every TX-to-RX duplex link its RX-to-TX return link.
  void create_rx_duplex_return_links(FPP_SYMBOL cluster_type);
  // Copies the MERGE_GROUP requirement of the first child of `child_type` to each cluster of
  // `cluster_type` that has none.
  void propagate_merge_group_requirement(FPP_SYMBOL cluster_type, FPP_SYMBOL child_type);
  // Self links for masters and unbonded channels, chain links from each master's cluster to its
  // slaves' clusters, the module's bonded groups.
  bool create_links_for_control_plane_bonding(DEV_ELEMENT_ENUM pcs_element, DB_OUTPUT_PORT_TYPE oport2, DB_INPUT_PORT_TYPE iport2,
                                              DB_OUTPUT_PORT_TYPE oport1, DB_INPUT_PORT_TYPE iport1);
  // Follows the chain from the master's PCS through (oport, iport); a chain that comes back to a
  // PCS it passed is the user's netlist: 178023 names both atoms and the answer is false.
  bool follow_cp_bonding_chain(CDB_ATOM_NODE* master_atom, FPP_CELL* master_cluster, DB_OUTPUT_PORT_TYPE oport, DB_INPUT_PORT_TYPE iport,
                               std::vector<FPP_CELL*>* group);
  void create_cdr_pll_cp_bonding_links(FPP_CELL* channel_cluster);
  // Removes the links of every cell of the type at the output port; prints how many.
  void remove_output_links(FPP_DESIGN* design, FPP_SYMBOL cell_type, FPP_SYMBOL oport);

  // ---- PLL channel clusters

  // One PLL channel cluster per unclustered CGB fed by a CDR or LC PLL; false (message posted)
  // when a PLL already sits in a PLL channel.
  bool create_pll_channel_clusters();
  bool is_child_pcs_bonded(FPP_CELL* channel_cluster, DEV_ELEMENT_ENUM pcs_element, HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* param_util);
  // Whatever drives the channel's PLD-interface clock inputs also drives the PLL channel cluster.
  void copy_pld_interface_links(FPP_CELL* pll_channel_cluster, FPP_CELL* channel_cluster);

  // ---- Port restrictions

  void add_cpri_restrictions(HINF_CLUSTER_TYPE_ENUM cluster_type, DEV_ELEMENT_ENUM pcs_element, DEV_ELEMENT_ENUM interface_element,
                             DB_OUTPUT_PORT_TYPE oport, uint16_t index);
  bool is_cpri_pcs(CDB_ATOM_NODE* pcs_atom) const;
  void restrict_clock_buffer_inputs_to_core_routing(FPP_CELL* cell, FPP_SYMBOL oport);
  void add_pma_direct_restrictions(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE oport);
  void add_no_rotate_restrictions_for_element(HINF_CLUSTER_TYPE_ENUM cluster_type, DEV_ELEMENT_ENUM element);
  void add_no_rotate_restrictions_for_elements(HINF_CLUSTER_TYPE_ENUM cluster_type, DEV_ELEMENT_ENUM element, DEV_ELEMENT_ENUM element2);
  void add_no_rotate_oport_restrictions(HINF_CLUSTER_TYPE_ENUM cluster_type, FPP_CELL* cluster_cell);

 private:
  bool is_hssi_atom(CDB_ATOM_NODE* atom) const;
  FPP_SYMBOL element_symbol(DEV_ELEMENT_ENUM element) const;

  HSSI_MODULE* m_hssi_module;
  FPP_DEVICE* m_fpp_device;
  FPP_DESIGN* m_fpp_design;
  HSSI_MODULE_SYMBOL_TABLE* m_symbol_table;
  std::vector<std::pair<CDB_ATOM_NODE*, FPP_SYMBOL>>* m_hssi_atoms;
  bool m_debug;
  bool m_enable_merging;
  // The netlist's duplex channels are cross-wired (named when found): the closing steps pair every
  // channel with its partner, so the design step ends before them.
  bool m_duplex_refused = false;
  // A reference-clock cluster with two dividers was named: the closing steps read one divider.
  bool m_refclk_refused = false;
  // A transmit ATT channel without exactly one ATT transmitter was named.
  bool m_att_refused = false;
};
