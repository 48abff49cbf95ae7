// The periphery placement-module layer: PCC_PERIPH_MODULE and PCC_MODULE, the base of every
// periphery module. The host drives a module only through these virtual operations; each has a
// host default. A module binds, when it is made, the current device and chip entry and gets its
// own placer device and design.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/device/dev_element.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_module.h"
#include "host/netlist/db_port_types.h"
#include "host/pcc/pcc_cluster_info.h"
#include "host/pcc/pcc_translator.h"

class AMM_ATOM_MOD_UTILITY;
class BPM_BOUNDARY_PORT_MANAGER;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_CHIP_DB_ENTRY;
class DEV_DEVICE;
class PCC_CONTEXT;
class PCC_MERGE_LEGALITY;
class PCC_MERGE_LOG;

// Which cluster each clustered cell went to.
using PCC_CELL_CLUSTER_MAP = std::unordered_map<const FPP_CELL*, FPP_CELL*>;

// A cluster_pair request as the periphery layer received it.
struct PCC_CLUSTER_PAIR_RECORD {
  FPP_CELL* src_cell;
  DB_OUTPUT_PORT_TYPE oport;
  uint16_t oindex;
  FPP_CELL* dst_cell;
  DB_INPUT_PORT_TYPE iport;
  uint16_t iindex;
  FPP_SYMBOL cluster_type;
  PCC_CLUSTERING_CONNECTION connection;
  bool with_cell_group;
  bool with_cluster_map;
};

class PCC_MODULE;

// The host's periphery modules: every module is listed from its construction to its
// destruction, in the order they were made.
class PCC_MODULE_MANAGER {
 public:
  static PCC_MODULE_MANAGER* get();
  const std::vector<PCC_MODULE*>& get_modules() const { return m_modules; }
  // The module whose placer design is `design`, or null.
  PCC_MODULE* find_module_of(const FPP_DESIGN* design) const;
  void add_module(PCC_MODULE* module);
  void remove_module(PCC_MODULE* module);

 private:
  std::vector<PCC_MODULE*> m_modules;
};

// The design's partitions as a module sees them: one entry per partition of the flow's
// boundary-port manager. An entry's test answers whether the partition lets its transceiver atoms
// be optimised together with other partitions' atoms: a plain partition (kind 0) does, a partition
// of any other kind (kept or imported as it is) does not.
class PCC_PARTITION_LIST {
 public:
  explicit PCC_PARTITION_LIST(const BPM_BOUNDARY_PORT_MANAGER* bpm = nullptr) : m_bpm(bpm) {}
  int get_count() const;
  bool test(int index) const;

 private:
  const BPM_BOUNDARY_PORT_MANAGER* m_bpm;
};

// A cell as the user knows it, for the host's own texts: the user name with its type that the
// module owning the cell's design gives (PCC_MODULE::user_name), or the cell's name when no
// module owns that design.
std::string pcc_cell_user_name(const FPP_CELL* cell);

// The cell of the user's atom that stands for a cell: the cell itself when it has an atom, else
// the first pad inside it, else the first cell with an atom inside it (pre-order); null when it
// holds no atom (a cell the module made on its own, such as a core interface).
FPP_CELL* pcc_user_atom_cell(FPP_CELL* cell);

// A destination of the routing operations over the die's routing data: an input port bit of the
// blocks of an element.
struct MCF_DESTINATION_PORT {
  DEV_ELEMENT_ENUM dst_dev_type;
  DB_INPUT_PORT_TYPE dst_port_type;
  uint16_t dst_index;
};

class PCC_PERIPH_MODULE : public FPP_MODULE {
 public:
  PCC_PERIPH_MODULE() = default;
  ~PCC_PERIPH_MODULE() override;
};

class PCC_MODULE : public PCC_PERIPH_MODULE {
 public:
  PCC_MODULE();
  ~PCC_MODULE() override;

  // Placer callbacks. Defaults: no hint; the placer's order; the cell's name.
  virtual FPP_CELL* next_cell_to_place(FPP_CELL* placed, const std::vector<FPP_CELL*>& suggested);
  virtual void sort_locations(FPP_CELL* sample, std::vector<FPP_LOCATION*>& candidates);
  virtual std::string user_ip_name(FPP_CELL* cell);
  // The user's name of the cell: the name of the atom that stands for it (pcc_user_atom_cell),
  // so that a cluster is named by the pad or block inside it and never by the clustering's own
  // name, or the cell's name when it holds no atom; after its user type and a blank when
  // `with_type` is set.
  virtual std::string user_name(FPP_CELL* cell, bool with_type);
  // Must the host run the module? Default: true.
  virtual bool is_required();

  // Lifecycle steps; true: go on. Defaults: nothing to do, true.
  virtual bool create_device();
  virtual bool validate_device();
  virtual bool alter_device();
  virtual bool cleanup_device();
  virtual bool create_design();
  virtual bool validate_design();
  virtual bool alter_design();
  virtual bool cleanup_design();
  virtual bool netlist_read_assignments();
  virtual bool netlist_legalize_without_design();
  virtual bool netlist_legalize_with_design();
  virtual bool netlist_flush();
  virtual bool pre_placement_legality_checks();
  virtual bool modify_placement();
  virtual bool post_process_legal_placement();
  virtual bool post_placement_annotation_op();
  virtual bool generate_post_placement_report();
  virtual bool auto_promote_io_std();
  virtual bool failed_placement_postop();
  virtual bool add_optional_constraints();

  // Facts of the device step that the placer's device does not show, as text lines that the
  // flow's device dump (hssi-fit --dump-device) appends. Default: none.
  virtual std::string device_dump_notes() const { return std::string(); }

  // Port enumerations to (location type, port symbol). Default: the cell type and the
  // translator's port symbol.
  virtual FPP_SYMBOL_PAIR iport_enum_to_symbol(FPP_SYMBOL cell_type, DB_INPUT_PORT_TYPE type, uint16_t index);
  virtual FPP_SYMBOL_PAIR oport_enum_to_symbol(FPP_SYMBOL cell_type, DB_OUTPUT_PORT_TYPE type, uint16_t index);

  // Cells of the module's design. Defaults: a cell of the type with the name; a cell for an atom
  // (its name and id as payload); a cell of the same type, name and requirements.
  virtual FPP_CELL* create_cell(FPP_SYMBOL type, const std::string& name);
  virtual FPP_CELL* create_cell(FPP_SYMBOL type, CDB_ATOM_NODE* atom);
  virtual FPP_CELL* clone_cell(FPP_CELL* cell);
  // The placement symbol of an atom (its default element's) and of an element. Defaults: the
  // translator's.
  virtual FPP_SYMBOL get_atom_symbol(CDB_ATOM_NODE* atom);
  virtual FPP_SYMBOL dev_element_enum_to_symbol(DEV_ELEMENT_ENUM element);

  // Placer-device objects, made in the module's placer device. A new location; `no_merge` false
  // lets several cells share it.
  FPP_LOCATION* create_location(FPP_SYMBOL type, const std::string& name, bool no_merge);
  // The location of a place block: named after the block, carrying its gid as payload and its
  // coordinate. The location that carries the gid already, when there is one.
  FPP_LOCATION* create_location_with_gid(FPP_SYMBOL type, int gid, bool no_merge);
  // The node of a routing element: the node that carries its gid, else a new one named after the
  // element, at its driver's position, carrying the gid, under `location` with `port` (in the
  // device when `location` is null).
  FPP_RR_NODE* create_or_get_node(int gid, FPP_LOCATION* location, FPP_SYMBOL port);
  // Puts two locations, or their single ancestors of the parent types when those are given, under
  // one location of `type`. When neither location has an ancestor of the type, a new one named
  // "<type>_<index>" takes both (`created` true; it allows mergeable cells when both do); when one
  // side has ancestors of the type, each of them takes in the other side. Locations under
  // different ancestors of the type are an internal error. Unless the option
  // "relax_periphery_merging_restrictions" (default on, read once) is on, an ancestor that takes
  // in a location forbidding mergeable cells forbids them too. Returns the new location or null.
  FPP_LOCATION* create_clustered_location(FPP_SYMBOL type, FPP_LOCATION* first_loc, FPP_LOCATION* second_loc, int index,
                                          FPP_SYMBOL first_parent_type, FPP_SYMBOL second_parent_type, bool& created);
  // Clusters the blocks that the die's routing connects: for every enabled block of the source
  // element that has a location, each block of the destination element whose input (dst_port,
  // dst_index) the block's output (src_port, src_index) reaches within `max_depth` routing
  // elements is put with it under a location of `type` by create_clustered_location, with the
  // parent types given; `counter` names the new locations and counts them. The search passes
  // through routing elements at positions without a block of the destination element and ends at
  // a position that holds one (taking it when it is enabled and the element serves its input).
  void create_clustered_locations_from_mcf(FPP_SYMBOL type, int& counter, DEV_ELEMENT_ENUM src_element, DB_OUTPUT_PORT_TYPE src_port,
                                           uint16_t src_index, FPP_SYMBOL src_parent_type, DEV_ELEMENT_ENUM dst_element,
                                           DB_INPUT_PORT_TYPE dst_port, uint16_t dst_index, FPP_SYMBOL dst_parent_type, int max_depth);
  // The nearest ancestor of the type (the location itself included), or null.
  FPP_LOCATION* get_ancestor(FPP_LOCATION* location, FPP_SYMBOL type) const;
  // Ties a location to a place block: its payload becomes the gid, its coordinate the block's.
  void set_gid_on_location(FPP_LOCATION* location, int gid) const;

  // Block ports of the die. The routing elements of a port's bits in bit order (-1 for a bit
  // without one); none when no bit of the port has one.
  void get_blk_output_re_gids(int blk_gid, DB_OUTPUT_PORT_TYPE port, std::vector<int>& re_gids) const;
  void get_blk_input_re_gids(int blk_gid, DB_INPUT_PORT_TYPE port, std::vector<int>& re_gids) const;
  // Whether get_blk_input_re_gids gives `re_gid` for that bit of the port (without making the list).
  bool is_blk_input_re_gid(int blk_gid, DB_INPUT_PORT_TYPE port, uint16_t bit, int re_gid) const;
  // The routing-element type of a block's input port, DEV_ELEMENT_INVALID when it has none.
  DEV_ELEMENT_ENUM get_blk_input_re_dev_type(int blk_gid, DB_INPUT_PORT_TYPE port) const;
  // Whether some input port of the block is served by routing elements of the type.
  bool is_blk_input_re_dev_type(int blk_gid, DEV_ELEMENT_ENUM re_type) const;
  // The input port (type, bit) of the block that the routing element serves;
  // (DB_MAX_INPUT_PORT_TYPE, 0) when it serves none.
  std::pair<DB_INPUT_PORT_TYPE, uint16_t> input_re_gid_to_input_port_index_pair(int blk_gid, int re_gid) const;

  // Routing over the die's routing data (host/README.md, "Route-data operations"). A walk from a
  // routing element R with a remaining depth D: at an element after the start that sits at the
  // position of an enabled block of a destination's element and has the type of that block's
  // destination input, the walk ends; when the element is the destination bit's own, the
  // destination is reached: its node is the port node of the block's location (the ancestor that
  // the module's iport_enum_to_symbol names, created when missing) or, with `re_nodes`, the
  // element's own node. Otherwise, with D > 0 and unless `stop_at_direct` holds at an element of
  // type 46 or 47, the walk goes on into every fan-out not on the current path. An element through
  // which some destination is reached gets its node (create_rr_node_for_re), fanning out to the
  // next nodes on those paths. A ring in the routing data ends the walk where it closes; each
  // (element, remaining depth) is walked once per call, so the cost stays linear in the data.
  // Returns the node of R, or null when R reaches no destination.
  FPP_RR_NODE* create_re_to_blk_routing_from_mcf_recursive(int re_gid, const std::vector<MCF_DESTINATION_PORT>& destinations, int max_depth,
                                                          bool stop_at_direct, bool re_nodes);
  // For every enabled block of the source element with a location and a routing element at the
  // output bit: the walk above from that element; the port node of the location's ancestor that
  // the module's oport_enum_to_symbol names fans out to the node the walk returns. A block
  // without that ancestor is skipped. Returns the number of source ports connected.
  int create_blk_to_blk_routing_from_mcf(DEV_ELEMENT_ENUM src_element, DB_OUTPUT_PORT_TYPE src_port, uint16_t src_index,
                                         const std::vector<MCF_DESTINATION_PORT>& destinations, int max_depth, bool stop_at_direct,
                                         bool re_nodes);
  int create_blk_to_blk_routing_from_mcf(DEV_ELEMENT_ENUM src_element, DB_OUTPUT_PORT_TYPE src_port, uint16_t src_index,
                                         DEV_ELEMENT_ENUM dst_element, DB_INPUT_PORT_TYPE dst_port, uint16_t dst_index, int max_depth,
                                         bool stop_at_direct, bool re_nodes);
  // The walk above from every routing element of the type (gid order) whose index is in
  // `start_indexes` (every one when null). Returns the number of elements that reach a destination.
  int create_re_to_blk_routing_from_mcf(DEV_ELEMENT_ENUM re_type, const std::vector<MCF_DESTINATION_PORT>& destinations, int max_depth,
                                        bool stop_at_direct, bool re_nodes, const std::vector<int>* start_indexes);
  // The node of a routing element: the device's node carrying its gid, else a new node without
  // location, named after the element.
  FPP_RR_NODE* create_rr_node_for_re(int re_gid);
  // Appends to `out` every routing element of the type in the fan-in of `re_gid` (the elements
  // that drive it, those that drive them, ...) within `max_depth - depth + 1` steps back, each once;
  // `visited` holds the elements already entered (shared across calls when the caller keeps it).
  void collect_res_in_fanin_by_type_recur(int re_gid, DEV_ELEMENT_ENUM re_type, int depth, int max_depth, std::vector<int>& out,
                                          std::unordered_set<int>& visited) const;
  // The output port (type, bit) of the block that the routing element serves;
  // (DB_MAX_OUTPUT_PORT_TYPE, 0) when it serves none.
  std::pair<DB_OUTPUT_PORT_TYPE, uint16_t> output_re_gid_to_output_port_index_pair(int blk_gid, int re_gid) const;
  // Whether some port of the block of that kind (DYGR_PORT_INPUT or DYGR_PORT_OUTPUT) is served by
  // routing elements of the type.
  bool is_blk_port_re_dev_type(int blk_gid, DEV_ELEMENT_ENUM re_type, int port_kind) const;

  // Clusters (or, with the null cluster type, links) the cells of atoms that the netlist connects
  // as the info's connections list; see host/README.md for the rule. False when a pair could not
  // join one cluster (it would make a cell its own ancestor) or a cluster cell could not be made;
  // every connection is still tried.
  bool cluster_cells(const PCC_CLUSTER_INFO& info);
  // Frees the index of source terms that cluster_cells keeps across calls; the next call builds it
  // again. A module calls it once its design's clustering is done.
  void release_source_index();
  // Clusters (or links) two cells through one connection, as cluster_cells does for one pair.
  // `cell_group` receives both cells (once each), `cluster_map` the cluster of each. Each
  // request is also recorded in order.
  bool cluster_pair(FPP_CELL* src_cell, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex, FPP_CELL* dst_cell,
                    DB_INPUT_PORT_TYPE iport, uint16_t iindex, FPP_SYMBOL cluster_type,
                    const PCC_CLUSTERING_CONNECTION& connection, std::vector<FPP_CELL*>* cell_group,
                    PCC_CELL_CLUSTER_MAP* cluster_map);
  const std::vector<PCC_CLUSTER_PAIR_RECORD>& cluster_pair_log() const { return m_cluster_pairs; }

  // The restriction mode that a design build opens around its cluster and link steps: a nesting
  // depth. Closing more often than opening is an internal error.
  void init_restrict();
  void remove_restrict();
  bool is_restricted() const { return m_restrict_depth > 0; }

  // Copies the atoms beside them (named "<atom>_DUP", made unique) through the module's
  // atom-modification utility: same type, output terms and parameters; each input takes the
  // copy of its source when the source atom is among the copied ones, else the same source
  // (ties and inversion kept). The copies have no fan-out outside the set. `copies` receives
  // them in the given order; false (and no copy of the failing atom) when the utility refuses.
  bool duplicate_atoms(const std::vector<CDB_ATOM_NODE*>& atoms, std::vector<CDB_ATOM_NODE*>& copies);

  // Merges the atoms of the cells placed together on each location of the type (every such
  // location of the module's device, in device order, or those listed): the cells of a location,
  // in placement order, form groups whose atoms the checker accepts with the group's first; the
  // atoms of a group of two or more become its first atom through the module's atom-modification
  // utility (which first gives it the used outputs it lacks), told to the log before and after. `fxmm` marks FXMM interface merging: the group's
  // inputs are united, each input bit keeping the driver of the first atom that drives it (the
  // kept atom first), and the other atoms' different drivers of it are cut before the merge.
  // False when the utility refused a merge (the others still happen).
  bool merge_atoms_with_custom_checker(FPP_SYMBOL location_type, const PCC_MERGE_LEGALITY* checker, PCC_MERGE_LOG* log,
                                       const std::vector<FPP_LOCATION*>* locations, bool fxmm);

  // The atom of a cell of the current netlist (by the cell's payload), or null.
  // A cluster stands where its blocks are: it takes the column and row of its first child with
  // a coordinate and sub-location 0, so the transmit and receive clusters of one channel share
  // the channel's coordinate. Nothing when no child has one.
  static void set_cluster_coordinate(FPP_LOCATION* cluster);
  static CDB_ATOM_NODE* get_atom_from_fpp_cell(const FPP_CELL* cell);
  static int get_gid_from_fpp_rr_node(const FPP_RR_NODE* node);

  DEV_DEVICE* get_device() const { return m_device; }
  FPP_DEVICE* get_fpp_device() const { return m_fpp_device.get(); }
  FPP_DESIGN* get_fpp_design() const { return m_fpp_design.get(); }
  CDB_CHIP_DB_ENTRY* get_chip_db_entry() const { return m_chip_db_entry; }
  AMM_ATOM_MOD_UTILITY* get_amu() const { return m_amu; }
  PCC_CONTEXT* get_context() const { return m_context; }
  // The manager that lists the host's periphery modules, this one among them.
  PCC_MODULE_MANAGER* get_manager() const { return PCC_MODULE_MANAGER::get(); }
  bool is_debug() const { return m_debug; }
  void set_debug(bool on) { m_debug = on; }

  // The compilation's partition list, or null when the design has no partitions.
  const PCC_PARTITION_LIST* get_partition_list();

  // A fresh, empty placer design for the next placement round.
  void reset_design();

 private:
  // Joins two cells into one cluster of the type; links them when the type is null.
  bool join(FPP_CELL* src_cell, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex, FPP_CELL* dst_cell, DB_INPUT_PORT_TYPE iport,
            uint16_t iindex, FPP_SYMBOL cluster_type, FPP_SYMBOL src_type, FPP_SYMBOL dst_type, PCC_CELL_CLUSTER_MAP* cluster_map);
  bool cluster_two(FPP_CELL* a, FPP_CELL* b, FPP_SYMBOL type, PCC_CELL_CLUSTER_MAP* cluster_map);
  FPP_CELL* new_cluster_cell(FPP_SYMBOL type);

  // The output terms on `oport` of the atoms of the design's cells of `type`: cell by cell in the
  // type's creation order, each atom's terms in its order. Built on first use per type from one
  // walk of the type's cells; dropped when the netlist, its atoms or output terms, or the
  // design's cells with payloads change.
  struct SOURCE_TERM {
    FPP_CELL* cell;
    CDB_ATOM_OTERM* oterm;
  };
  const std::vector<SOURCE_TERM>& source_terms(CDB_ATOM_NETLIST* netlist, FPP_SYMBOL type, DB_OUTPUT_PORT_TYPE oport);
  // The atom cells of a type with their atoms' output port bits, and the terms per port found so
  // far: a port's terms are picked from this dense list, visiting only the atoms that have some.
  struct SOURCE_ATOM {
    FPP_CELL* cell;
    CDB_ATOM_NODE* atom;
    uint64_t oport_bits;
  };
  struct TYPE_SOURCES {
    std::vector<SOURCE_ATOM> atoms;
    std::unordered_map<int, std::vector<SOURCE_TERM>> by_port;
  };
  struct SOURCE_INDEX {
    const FPP_DESIGN* design = nullptr;
    uint64_t design_revision = 0;
    uint64_t netlist_serial = 0;
    uint64_t netlist_revision = 0;
    std::unordered_map<FPP_SYMBOL, TYPE_SOURCES> by_type;
  };
  SOURCE_INDEX m_source_index;

  // Fan-ins of the routing elements, built on the first fan-in walk: the records' fan-outs
  // reversed, in compressed rows by record index (the route information maps gids to records).
  struct FANIN_INDEX {
    const void* route = nullptr;
    std::vector<uint32_t> begin;                 // row -> first entry, one past the last row too
    std::vector<int> drivers;
  };
  const FANIN_INDEX& fanin_index() const;
  mutable FANIN_INDEX m_fanin;

  int m_restrict_depth = 0;
  std::unordered_map<FPP_SYMBOL, int> m_cluster_counts;  // per cluster type, for names

 protected:
  DEV_DEVICE* m_device = nullptr;
  std::unique_ptr<FPP_DEVICE> m_fpp_device;
  std::unique_ptr<FPP_DESIGN> m_fpp_design;
  CDB_CHIP_DB_ENTRY* m_chip_db_entry = nullptr;
  AMM_ATOM_MOD_UTILITY* m_amu = nullptr;
  PCC_CONTEXT* m_context = nullptr;
  bool m_debug = false;

 private:
  std::vector<PCC_CLUSTER_PAIR_RECORD> m_cluster_pairs;
  PCC_PARTITION_LIST m_partition_list;
};
