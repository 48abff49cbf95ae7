// The floorplanner: one process-wide, reference-counted holder (`HSSI_ERROR_MESSAGE`) that owns
// the floorplan model of the transceiver design (`HSSI_FPLAN_IMPL`). The module takes it at the
// end of create_design and gives it back in cleanup_design. Building the holder builds the model
// once: the design's channels and transceiver groups, the device's channel locations grouped into
// PMA AUX blocks and strips, and the channel-group macrocells. Each run (pre-placement checks,
// optional constraints) resets its per-run state and runs the analysis steps in order; the
// floorplan report closes every run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/base/mem.h"
#include "host/fpp/fpp_symbol.h"

class BIG_TIME;
class CDB_ATOM_NODE;
class DEV_PAD;
class DYGR_PLACE_BLOCK_HIERARCHY_INFO;
class FPP_CELL;
class FPP_DESIGN;
class FPP_DESIGN_ELEMENT;
class FPP_DEVICE;
class FPP_LOCATION;
class FPP_MACROCELL;
class HSSI_MODULE_BASE;
class MSG_POST;
class HSSI_ERROR_MESSAGE;
class HSSI_FPLAN_IMPL;
class HSSI_FPLAN_INTERFACE;
struct HSSI_FPLAN_PACK;

using HSSI_DESIGN_ELEMENT_GROUP = std::vector<FPP_DESIGN_ELEMENT*>;

// Atoms ordered by id, so that every walk over a set of atoms is the same in every run.
struct HSSI_FPLAN_ATOM_LESS {
  bool operator()(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const;
};
using HSSI_FPLAN_ATOM_SET = std::set<CDB_ATOM_NODE*, HSSI_FPLAN_ATOM_LESS>;

// One transceiver channel of the design (made from a channel cell) or of the device (made from a
// channel cluster location).
struct HSSI_FPLAN_CHANNEL {
  // A design channel; the model fills the fields it finds.
  HSSI_FPLAN_CHANNEL(FPP_CELL* cell, int channel_class, int direction);
  // A device channel.
  HSSI_FPLAN_CHANNEL(HSSI_FPLAN_IMPL* impl, FPP_LOCATION* location, int channel_class, int direction, FPP_LOCATION* paired_location,
                     FPP_LOCATION* pma_aux_location);
  MEM_TRACKED_CLASS_OPERATORS

  // The PLL and FXMM merge ids that decide group membership.
  void compute_merge_ids(HSSI_FPLAN_IMPL* impl);
  std::string get_location_text() const { return m_location_text; }

  HSSI_FPLAN_CHANNEL* m_partner = nullptr;
  std::string m_name;
  std::string m_location_text;
  FPP_CELL* m_cell = nullptr;
  FPP_CELL* m_paired_cell = nullptr;
  FPP_CELL* m_pma_aux_cell = nullptr;
  FPP_CELL* m_pma_aux_ibuf = nullptr;
  FPP_CELL* m_fxmm_cell = nullptr;
  FPP_CELL* m_tx_cgb_cell = nullptr;
  HSSI_FPLAN_ATOM_SET m_refclk_atoms;
  HSSI_DESIGN_ELEMENT_GROUP* m_group = nullptr;
  std::vector<FPP_CELL*> m_plls;
  std::vector<FPP_CELL*> m_cascade_plls;
  std::vector<int> m_pll_merge_ids;
  int m_fxmm_group_id = -1;
  int m_fxmm_merge_id = -1;
  int m_pma_aux_merge_id = -1;
  int m_cgb_merge_id = -1;
  int m_order = 0;          // creation number: the model's lists of channels follow it
  int8_t m_class = 1;       // 1 standard, 2 ATT
  int8_t m_direction = 0;   // 1 receive, 2 transmit
  uint8_t m_flags = 0;      // 0x01 hard IP, 0x02 clock out, 0x04 RJ, 0x08 shares its FXMM cell with a PLL
  HSSI_FPLAN_INTERFACE* m_interface = nullptr;
  FPP_LOCATION* m_location = nullptr;
  FPP_LOCATION* m_paired_location = nullptr;
  FPP_LOCATION* m_pma_aux_location = nullptr;
};

// The resources one transceiver group, or a sum of groups, needs. The counters are plain ints:
// sums never wrap into a neighbouring counter and never go below zero.
struct HSSI_FPLAN_USAGE {
  int m_tx_channels = 0;
  int m_rx_channels = 0;
  int m_tx_att_channels = 0;
  int m_rx_att_channels = 0;
  int m_cmu_plls = 0;
  int m_lc_plls = 0;
  int m_fplls = 0;
  int m_hips = 0;
  int m_triplets = 0;
  int m_rj_flag = 0;
  // Standard channels whose CDR PLL clocks a duplex group: m_tx_channels counts their transmit
  // sides, which the group leaves free for transmit-only channels (one each).
  int m_lent_tx_sides = 0;
  int m_tx_only_channels = 0;
  std::vector<int> m_ids;
  std::vector<FPP_CELL*> m_pll_cells;

  // Adds `other`; a PLL that both count is counted once.
  void add(const HSSI_FPLAN_USAGE& other);
  // The transmit sides the channels need at least: a transmit-only channel may take the free
  // transmit side of a channel that holds a duplex group's CDR PLL.
  int tx_sides_needed() const { return m_tx_channels - std::min(m_lent_tx_sides, m_tx_only_channels); }
};

// A transceiver group of the design.
class HSSI_FPLAN_INTERFACE {
 public:
  explicit HSSI_FPLAN_INTERFACE(HSSI_FPLAN_IMPL* impl) : m_impl(impl) {}
  MEM_TRACKED_CLASS_OPERATORS

  bool accepts(const HSSI_FPLAN_CHANNEL* channel) const;
  void analyse(HSSI_FPLAN_IMPL* impl);
  void copy_refclk_atoms();
  void order_bonded_channels(HSSI_FPLAN_IMPL* impl);
  void set_ip_name();

  // The second channel of a group of two or more, else the first; null without channels.
  HSSI_FPLAN_CHANNEL* representative() const;
  // The channel whose FXMM ids key the group: the last one, or the first when the last has no
  // PMA AUX input buffer.
  HSSI_FPLAN_CHANNEL* key_channel() const;
  // 3 duplex, else the representative channel's direction.
  int get_direction() const;
  bool is_duplex() const { return get_direction() == 3; }
  // The FXMM key: group id in the upper and merge id in the lower 32 bits.
  int64_t fxmm_key() const;
  int count_shared_fxmm_channels() const;
  int count_plls_of_type(FPP_SYMBOL type) const;
  void collect_master_cgb_plls(std::vector<FPP_CELL*>& out) const;
  bool is_rj() const;
  bool is_hip() const { return (m_flags & 0x02) != 0; }
  bool is_bonded() const { return !m_channels.empty() && m_channels.front()->m_group != nullptr; }
  // Two groups on one PMA AUX block; two groups that one triplet's FXMM interface may serve.
  static bool same_pma_aux_merge_id(const HSSI_FPLAN_INTERFACE* a, const HSSI_FPLAN_INTERFACE* b);
  static bool can_share_triplet(const HSSI_FPLAN_INTERFACE* a, const HSSI_FPLAN_INTERFACE* b);
  // The PMA AUX merge id of the key channel (-1 without channels).
  int pma_aux_merge_id() const;
  // Whether two groups may share a strip: their last channels ask for the same supply voltages.
  static bool same_supply_voltages(const HSSI_FPLAN_INTERFACE* a, const HSSI_FPLAN_INTERFACE* b);
  // Receive only: the representative channel has no partner or parent and receives.
  bool is_rx_only() const;
  // Appends the group's lines of the design-info report.
  void print_group_info(HSSI_FPLAN_IMPL* impl, std::vector<std::string>* lines) const;

  HSSI_FPLAN_IMPL* m_impl;
  std::vector<HSSI_FPLAN_CHANNEL*> m_channels;
  HSSI_FPLAN_ATOM_SET m_refclk_atoms;
  int m_cmu_channel_count = 0;
  std::vector<FPP_CELL*> m_master_cgbs;
  std::vector<int> m_master_cgb_merge_ids;
  std::string m_ip_name;
  int m_master_channel = -1;
  int m_clock_out_count = 0;
  int m_pll_channel = -1;
  uint8_t m_flags = 0;  // 0x02 hard IP, 0x04 fixed (per run), 0x08 master CGBs drive every channel
  int m_region_x = -1;
  int m_region_y = -1;
  int m_order = 0;  // creation number: the tie-breaker of every group ordering
};

// The transceiver groups that one set of reference clocks drives.
struct HSSI_REFCLK_TO_INTERFACE {
  MEM_TRACKED_CLASS_OPERATORS
  HSSI_FPLAN_ATOM_SET m_refclk_atoms;
  std::vector<HSSI_FPLAN_INTERFACE*> m_interfaces;
  HSSI_FPLAN_USAGE m_usage;
  bool m_placed = false;
};

// A node of the device floorplan: a strip or a PMA AUX block.
struct HSSI_FPLAN_LOC {
  MEM_TRACKED_CLASS_OPERATORS
  // Channel i of the node's own list, or of its children's lists in order; null beyond them.
  HSSI_FPLAN_CHANNEL* get_channel(int i) const;
  int num_channels() const;
  // The standard channels among them: an ATT channel is no site for a standard channel.
  int num_standard_channels() const;
  int first_rj_channel_pair() const;
  void add_hip_location(FPP_LOCATION* location);
  // The report's entry of channel i of the node's own list.
  std::string format_channel_entry(int base, bool right, int i, HSSI_FPLAN_IMPL* impl) const;

  std::vector<HSSI_FPLAN_CHANNEL*> m_channels;
  std::vector<HSSI_REFCLK_TO_INTERFACE*> m_assigned_refclk_groups;
  std::vector<HSSI_FPLAN_LOC*> m_children;
  std::vector<int> m_group_positions;
  std::vector<HSSI_FPLAN_INTERFACE*> m_placed_groups;
  std::vector<FPP_LOCATION*> m_hip_locations;
  int m_tx_att_count = 0;

  // Strip fitting (hssi_error_message_fit.cpp). The usage of the assigned groups is kept as
  // groups are assigned, so that a fit test adds only the candidate's groups.
  // 0 does not fit, 1 fits, 2 fits but for the triplets.
  int fits_usage(const HSSI_FPLAN_USAGE& usage, bool half) const;
  int get_tx_load() const { return m_total.m_tx_channels; }
  // The groups of the assigned reference-clock groups; merge id -1: all, else only those of
  // that PMA AUX merge id.
  void collect_interfaces(std::vector<HSSI_FPLAN_INTERFACE*>& out, int merge_id) const;
  void clear_assignments();
  HSSI_FPLAN_USAGE m_total;
  std::unordered_set<int> m_total_ids;             // the PLL ids m_total counts
  std::map<int, HSSI_FPLAN_USAGE> m_merge_totals;  // by PMA AUX merge id, groups with channels
  HSSI_FPLAN_INTERFACE* m_first_group = nullptr;

  // Packs (hssi_error_message_pack.cpp).
  bool build_packs(HSSI_REFCLK_TO_INTERFACE* candidate, std::vector<HSSI_FPLAN_PACK*>& packs, HSSI_FPLAN_IMPL* impl);
  HSSI_FPLAN_PACK* make_pack(HSSI_FPLAN_INTERFACE* group, std::vector<HSSI_FPLAN_INTERFACE*>& face,
                             std::vector<HSSI_FPLAN_INTERFACE*>& single, std::vector<HSSI_FPLAN_INTERFACE*>& whole, HSSI_FPLAN_IMPL* impl);
  bool assign_pack_positions(std::vector<HSSI_FPLAN_PACK*>& packs, HSSI_FPLAN_IMPL* impl);

  // The detail floorplan (hssi_error_message_floorplan.cpp).
  void place_group(HSSI_FPLAN_INTERFACE* group, int& pos, std::vector<int>& positions, bool follower, bool spread,
                   std::vector<HSSI_FPLAN_INTERFACE*>& placed, std::vector<HSSI_FPLAN_CHANNEL*>& slots, bool slot_mode, int half,
                   HSSI_FPLAN_IMPL* impl);
  void apply_floorplan(int index, HSSI_FPLAN_IMPL* impl);
  // x of the first channel location, 0, and the largest y of the channel locations.
  void get_extent(int& x, int& y0, int& y1) const;
};

// Groups that sit together in consecutive triplets of a strip. The list that holds a pack owns it.
struct HSSI_FPLAN_PACK {
  MEM_TRACKED_CLASS_OPERATORS
  std::vector<HSSI_FPLAN_INTERFACE*> m_groups;
  int m_triplets = 0;
  int m_rj_flag = 0;
  // The usage of the pack's groups, kept as groups join.
  HSSI_FPLAN_USAGE m_usage;
  int m_bonded = 0;

  bool can_merge(const HSSI_FPLAN_PACK* other, bool strict, HSSI_FPLAN_IMPL* impl) const;
  // Moves the other pack's groups here and deletes it.
  void merge(HSSI_FPLAN_PACK* other, HSSI_FPLAN_IMPL* impl);
  void add_group(HSSI_FPLAN_INTERFACE* group, HSSI_FPLAN_IMPL* impl);
};
void delete_packs(std::vector<HSSI_FPLAN_PACK*>& packs);

class HSSI_FPLAN_IMPL {
 public:
  explicit HSSI_FPLAN_IMPL(HSSI_ERROR_MESSAGE* owner);
  virtual ~HSSI_FPLAN_IMPL();
  HSSI_FPLAN_IMPL(const HSSI_FPLAN_IMPL&) = delete;
  HSSI_FPLAN_IMPL& operator=(const HSSI_FPLAN_IMPL&) = delete;
  MEM_TRACKED_CLASS_OPERATORS

  // The floorplanner that exists, or null.
  static HSSI_FPLAN_IMPL* s_current;

  HSSI_MODULE_BASE* module() const;
  FPP_DESIGN* design() const;
  FPP_DEVICE* device() const;

  // Runs.
  bool pre_placement_checks();
  bool add_optional_constraints();
  void post_queued_messages();
  void reset_run();
  void end_run();
  // The design analysis of a run: pins, reference clocks, location constraints, six-packs.
  void analyse_design();
  void check_clock_and_bonding_rules();
  void check_capacity();

  // Findings. An error is posted at once (a text already posted by this floorplanner is not
  // posted again) and makes the run fail; a warning waits for a failed placement.
  void post_error(MSG_POST* message);
  void queue_message(MSG_POST* message);

  // Design analysis.
  using PIN_TABLES = std::map<std::string, std::pair<int, std::pair<std::string, std::string>>>;  // kind, location, cell
  void check_group_pins(HSSI_FPLAN_INTERFACE* group, PIN_TABLES& pins);
  void check_refclk_atom(HSSI_FPLAN_INTERFACE* group, CDB_ATOM_NODE* atom, PIN_TABLES& pins);
  void check_partner_refclk_pins(HSSI_FPLAN_INTERFACE* group);
  void check_att_refclk_pins(const PIN_TABLES& pins);
  void record_pin_side(CDB_ATOM_NODE* atom, int x);
  void check_group_side(HSSI_FPLAN_INTERFACE* group, int x);
  // Whether the floorplan's right strip holds a channel that can carry an RJ channel.
  bool right_strip_has_rj() const;
  void check_io_standard(FPP_CELL* cell, FPP_LOCATION* sample, const std::string& signal, const std::string& kind);
  void group_constrained_channels(bool pma_aux_table, std::vector<std::pair<int64_t, std::vector<HSSI_FPLAN_CHANNEL*>>>& six_packs);
  FPP_LOCATION* find_buffer_location(FPP_LOCATION* location, bool att_too) const;
  void check_triplet_sharing(HSSI_FPLAN_CHANNEL* owner, HSSI_FPLAN_CHANNEL* other);
  // Location constraints.
  bool check_location_constraints(HSSI_FPLAN_CHANNEL* channel);
  void check_pll_locations(HSSI_FPLAN_CHANNEL* channel);
  void collect_upstream_plls(const std::vector<FPP_CELL*>& plls, std::vector<FPP_CELL*>& result);
  std::string list_rj_channels(const HSSI_FPLAN_LOC* node) const;
  std::string pad_location_name(FPP_LOCATION* location);
  // Hard-IP rules: the site of a constrained channel, the LC PLL's route to its hard IP, the reset
  // pin (first run only) and, with the debug option, a trace of the hard IP's links.
  void check_hip_location(HSSI_FPLAN_CHANNEL* channel, FPP_LOCATION* location);
  void check_lc_pll_to_hip(HSSI_FPLAN_INTERFACE* group);
  void check_hip_reset_pin(HSSI_FPLAN_INTERFACE* group);
  void check_hip_reset_pin_location(HSSI_FPLAN_INTERFACE* group, FPP_CELL* hip, FPP_LOCATION* entry);
  void trace_hip_connections(HSSI_FPLAN_INTERFACE* group, FPP_CELL* hip, FPP_LOCATION* entry);
  // The hard-IP cell of the channel's cell, else of its paired cell; null when neither has one.
  FPP_CELL* channel_hip_cell(const HSSI_FPLAN_CHANNEL* channel);
  // The location text of a hard-IP entry's device channel in the strip.
  std::string hip_entry_text(const HSSI_FPLAN_LOC* strip, const FPP_LOCATION* entry) const;
  // The pad from which the hard IP whose lowest TX channel location is given is reset, or null.
  FPP_LOCATION* get_hip_reset_pad(const FPP_LOCATION* tx_location) const;
  // Six-pack PLL rules.
  void check_six_pack_plls(int64_t key, const std::vector<HSSI_FPLAN_CHANNEL*>& channels);
  void report_six_pack_violation(const std::vector<HSSI_FPLAN_CHANNEL*>& channels, int reason);
  void report_x1_over_capacity(std::vector<HSSI_FPLAN_INTERFACE*> groups, int usable);
  // Clock and bonding rules.
  void check_x1_lines(HSSI_FPLAN_INTERFACE* group);
  void check_x1_pll_banks(HSSI_FPLAN_INTERFACE* group);
  void check_pcs_bonding_order(HSSI_FPLAN_INTERFACE* group);
  void check_clkout_cascade(FPP_CELL* cell);
  void find_pll_locations_for_channel(FPP_LOCATION* location, std::vector<FPP_LOCATION*>& list, FPP_SYMBOL type);
  // Capacity.
  void report_capacity(const HSSI_FPLAN_USAGE& total, int available);
  // The floorplan report of a run: mode 0 check, 1 placer guide.
  void floorplan_and_report(int mode);

  // Results are the worst finding: a warning never lowers an error.
  void set_result(int level) {
    if (level > m_result) m_result = level;
  }
  int result() const { return m_result; }
  int run_counter() const { return m_run_counter; }
  bool location_constraint_found() const { return m_location_constraint_found; }
  bool detail_floorplan_done() const { return m_detail_floorplan_done; }
  bool sticky_floorplan() const { return m_sticky_floorplan; }
  void note_location_constraint() {
    if (m_run_counter == 0) m_location_constraint_found = true;
  }
  bool debug_on() const { return (m_options & 0x10) != 0; }
  bool pma_aux_mode() const { return (m_options & 0x01) != 0; }

  // Model build.
  void build_models();
  void build_design_channels(const std::vector<FPP_CELL*>& cells);
  HSSI_FPLAN_CHANNEL* make_design_channel(FPP_CELL* cell, bool& ok, bool& bonded_pads);
  void build_groups();
  HSSI_FPLAN_INTERFACE* find_or_create_interface(HSSI_FPLAN_CHANNEL* channel);
  void finish_groups();
  void map_channels_to_pma_aux(std::map<FPP_LOCATION*, FPP_LOCATION*>& map);
  void build_device_channels(const std::vector<FPP_LOCATION*>& locations, std::map<FPP_LOCATION*, FPP_LOCATION*>& map);
  HSSI_FPLAN_CHANNEL* create_device_channel(FPP_LOCATION* location, FPP_LOCATION* pma_aux);
  FPP_LOCATION* find_paired_channel_location(FPP_LOCATION* location);
  FPP_LOCATION* nearest_free_channel_location(FPP_SYMBOL type, FPP_SYMBOL other, const FPP_LOCATION* near);
  void build_device_floorplan(const std::map<FPP_LOCATION*, FPP_LOCATION*>& map);

  // Routing traces, iterative, each node once per call.
  void trace_rr_to_location_type(FPP_LOCATION* src, FPP_SYMBOL dst_type, std::vector<FPP_LOCATION*>& result, FPP_SYMBOL dst_port,
                                 FPP_SYMBOL src_port, bool debug);
  void trace_rr_from_location_type(FPP_LOCATION* dst, FPP_SYMBOL dst_port, FPP_SYMBOL src_type, FPP_SYMBOL src_port,
                                   std::vector<FPP_LOCATION*>& result, bool debug);
  int lowest_reached_tx_index(FPP_LOCATION* location, std::vector<FPP_LOCATION*>& result, int side);

  // Design-side helpers.
  std::set<CDB_ATOM_NODE*, HSSI_FPLAN_ATOM_LESS> trace_refclk_sources(const std::vector<FPP_CELL*>& plls, bool follow_cascades,
                                                                  std::vector<FPP_CELL*>& cascades);
  FPP_CELL* find_fxmm_interface(FPP_CELL* cell, int& merge_id, FPP_SYMBOL& clock_port, FPP_CELL*& clock_driver);
  FPP_CELL* find_transmit_plls(std::vector<FPP_CELL*>& plls, std::vector<FPP_CELL*>& others, FPP_CELL* start);
  bool find_hip_cell(FPP_CELL* cell, FPP_CELL*& hip_cell);
  FPP_CELL* find_pma_aux(FPP_CELL* cell, FPP_CELL*& pma_aux);
  bool collect_fanout_fplls(FPP_CELL* cell, std::vector<FPP_CELL*>& fplls);
  void report_invalid_pll_output(FPP_CELL* start);
  bool is_tx_pll_input(FPP_CELL* pll, FPP_SYMBOL port) const;
  std::string location_text(FPP_CELL* pad_cell) const;

  // Shared accessors.
  FPP_CELL* find_positive_pad_cell(const FPP_CELL* cell) const;
  FPP_LOCATION* find_positive_pad_location(const FPP_LOCATION* location) const;
  int get_tx_location_index(const FPP_LOCATION* location) const;
  FPP_CELL* pll_of_cell(FPP_CELL* cell) const;
  FPP_CELL* clock_mux_of_cell(FPP_CELL* cell) const;
  FPP_CELL* find_clock_mux_under_top(FPP_CELL* cell) const;
  // The one location of the cell's own type that holds its descendants' locations, or null; the
  // descendant's location and cell found last, and the column and row of its location or of a
  // one-column region of its pads. Contradicting assignments are reported. Cached during a run.
  FPP_LOCATION* find_user_location(FPP_CELL* cell, FPP_LOCATION** location_out, FPP_CELL** cell_out, int* x, int* y);

  // Usage.
  void get_interface_usage(const HSSI_FPLAN_INTERFACE* group, HSSI_FPLAN_USAGE& usage) const;
  int get_pll_runs(const HSSI_FPLAN_INTERFACE* group, std::vector<int>& sizes) const;

  // Reference-clock groups and macrocells.
  void add_to_refclk_group(std::vector<HSSI_REFCLK_TO_INTERFACE*>& list, HSSI_FPLAN_INTERFACE* group);
  void create_channel_group_macrocells();
  FPP_CELL* find_group_anchor_pll(HSSI_FPLAN_INTERFACE* group, std::set<int>& ids);
  void pin_located_xn_groups();
  void set_group_target_location(HSSI_FPLAN_INTERFACE* group, FPP_LOCATION* location);

  // Reports.
  void check_refclk_group_same_strip(HSSI_REFCLK_TO_INTERFACE* group);
  void report_refclk_capacity(HSSI_REFCLK_TO_INTERFACE* group, const HSSI_FPLAN_USAGE& total, int available, int kind);
  void print_design_info(const std::vector<HSSI_REFCLK_TO_INTERFACE*>& list);
  void print_device_floorplan();
  void post_line(const std::string& line);

  // Placer guide.
  void set_sort_sample_cell(FPP_CELL* cell);
  void sort_locations(std::vector<FPP_LOCATION*>& locations);
  int location_sort_key(const FPP_LOCATION* location) const;
  void move_cluster_location_first(std::vector<FPP_LOCATION*>& locations) const;

  // Strip distribution and fit (hssi_error_message_fit.cpp). Group usages are computed once
  // per detail floorplan.
  const HSSI_FPLAN_USAGE& usage_of(const HSSI_FPLAN_INTERFACE* group);
  void assign_refclk_groups_to_strips(std::vector<HSSI_REFCLK_TO_INTERFACE*>& groups);
  void assign_to_strip(HSSI_FPLAN_LOC* strip, HSSI_REFCLK_TO_INTERFACE* group);
  int get_refclk_group_strip(HSSI_REFCLK_TO_INTERFACE* group);
  void report_illegal_rj_side(HSSI_REFCLK_TO_INTERFACE* group, const std::string& pin);
  int check_pma_aux_capacity(HSSI_FPLAN_LOC* strip, HSSI_REFCLK_TO_INTERFACE* candidate);
  int estimate_shared_triplets(HSSI_FPLAN_LOC* strip, HSSI_REFCLK_TO_INTERFACE* candidate,
                               std::map<int64_t, std::vector<HSSI_FPLAN_INTERFACE*>>& pairs, int triplets);
  // Packs (hssi_error_message_pack.cpp): the triplets of two groups placed together, 0 when
  // that is not worth it or not allowed.
  int merged_triplets(const HSSI_FPLAN_INTERFACE* a, const HSSI_FPLAN_INTERFACE* b);
  HSSI_FPLAN_PACK* make_refclk_pack(HSSI_REFCLK_TO_INTERFACE* group);
  void repack(std::vector<HSSI_FPLAN_PACK*>& packs, int excess, int index);
  HSSI_FPLAN_PACK* single_pack(HSSI_FPLAN_INTERFACE* group);

  // The detail floorplan (hssi_error_message_floorplan.cpp).
  void detail_floorplan(std::vector<HSSI_REFCLK_TO_INTERFACE*>& groups, bool mode);
  bool floorplan_strip(HSSI_FPLAN_LOC* strip, int index);
  // The HCLK source of a channel: the PLL that drives the first PIPE interface of its partner.
  FPP_CELL* hclk_source(const HSSI_FPLAN_CHANNEL* channel) const;
  void check_hclk_sharing(const std::vector<HSSI_FPLAN_CHANNEL*>& slots);
  bool apply_location_constraints(std::vector<HSSI_FPLAN_CHANNEL*>& slots, int half, const std::vector<HSSI_FPLAN_INTERFACE*>& groups,
                                  std::map<int, int>& halves, int index);
  // The lowest position of the strip that the group's pinned reference clock reaches through a PLL
  // of the group's kinds; 100000 when none.
  int lowest_refclk_reached_tx_index(const HSSI_FPLAN_INTERFACE* group, int index);
  // Places a group's one master CGB under its target location (when nothing drives it yet).
  void try_master_cgb_at(HSSI_FPLAN_INTERFACE* group, FPP_LOCATION* target);
  // Enters a hard-IP group at the strip's first free hard-IP location; false when none takes it.
  bool place_hip_group(HSSI_FPLAN_INTERFACE* group, std::vector<HSSI_FPLAN_CHANNEL*>& slots, int half, int index);
  void print_location_assignment(const std::string& name, const FPP_LOCATION* location);
  FPP_LOCATION* get_triplet_location(int strip, int i) const;
  // The position of a channel's user location in its strip, or -1.
  int location_position(const FPP_LOCATION* location) const;

  // Type symbols.
  FPP_SYMBOL HSSI_TX_CHANNEL_CLUSTER, HSSI_RX_CHANNEL_CLUSTER, HSSI_DUPLEX_CHANNEL_CLUSTER, HSSI_TX_ATT_CHANNEL_CLUSTER,
      HSSI_RX_ATT_CHANNEL_CLUSTER, HSSI_REFCLK_CLUSTER, HSSI_STRIP_CLUSTER, IO_CLUSTER, IO_PAD, NEGATIVE_PAD, CDR_PLL_MUX_CLUSTER,
      FXMM_INTERFACE, FXMM_INTERFACE_2, CLKMUX_GROUP, HSSI_SIX_PACK_CLUSTER, HSSI_PCIE_HIP_X1_CLUSTER, HSSI_PCIE_HIP_X2_CLUSTER,
      HSSI_PCIE_HIP_X4_CLUSTER, HSSI_PCIE_HIP_X8_CLUSTER, FFPLL_GROUP, F_PLL_GROUP, MERGE_GROUP, HSSI_FXMM_INTERFACE_GROUP, LC_PLL,
      CDR_PLL, FRACTIONAL_PLL, TX_CGB, MASTER_CGB, HSSI_BONDED_IO_PADS, RX_BUF, RJ_PIN, HSSI_PCIE_HIP_CLUSTER, PCIE_HIP, TX_PLL_PORT,
      TX_PLL_3, HSSI_CHANNEL_BONDED_GROUP, HSSI_CHANNEL_UNBONDED_GROUP;

  FPP_LOCATION* m_dedicated_refclk_location = nullptr;
  FPP_LOCATION* m_sample_rx_location = nullptr;
  FPP_LOCATION* m_sample_tx_location = nullptr;
  int m_xn_line_capacity = 0;
  HSSI_ERROR_MESSAGE* m_owner = nullptr;
  std::unordered_map<const FPP_CELL*, HSSI_FPLAN_CHANNEL*> m_cell_to_channel;
  std::map<std::string, FPP_LOCATION*> m_fast_lc_plls;
  std::map<std::string, FPP_LOCATION*> m_name_to_location;
  // The suggestion lines of the attempt being applied, written once it is committed.
  std::vector<std::string> m_suggestions;
  std::vector<HSSI_FPLAN_CHANNEL*> m_design_channels;  // creation order
  std::vector<HSSI_FPLAN_CHANNEL*> m_device_channels;  // device order
  std::vector<HSSI_FPLAN_INTERFACE*> m_interfaces;
  std::vector<HSSI_REFCLK_TO_INTERFACE*> m_refclk_groups;
  // The list `add_to_refclk_group` last added to, its size then, and each of its reference-clock
  // atoms' first group in it.
  const std::vector<HSSI_REFCLK_TO_INTERFACE*>* m_refclk_index_list = nullptr;
  std::size_t m_refclk_index_size = 0;
  std::unordered_map<const CDB_ATOM_NODE*, std::size_t> m_refclk_group_index;
  std::vector<HSSI_FPLAN_LOC*> m_pma_aux_blocks;
  std::vector<HSSI_FPLAN_LOC*> m_strips;
  std::map<FPP_LOCATION*, FPP_LOCATION*> m_hip_reset_pad;
  std::unordered_map<const HSSI_FPLAN_CHANNEL*, FPP_LOCATION*> m_channel_to_location;
  std::unordered_map<const FPP_LOCATION*, HSSI_FPLAN_CHANNEL*> m_location_to_channel;
  std::unordered_map<const FPP_LOCATION*, int> m_tx_location_index;
  std::unordered_map<const FPP_LOCATION*, FPP_CELL*> m_location_to_cell;
  std::unordered_map<const FPP_CELL*, int> m_pll_merge_id;
  std::vector<FPP_SYMBOL> m_pll_types;
  std::vector<FPP_SYMBOL> m_clock_mux_types;
  HSSI_FPLAN_INTERFACE* m_sample_interface = nullptr;
  HSSI_FPLAN_CHANNEL* m_sample_channel = nullptr;
  FPP_CELL* m_sample_cell = nullptr;
  int m_target_x = -1;
  int m_target_y = -1;
  int m_pack_size = 6;
  std::map<int64_t, std::vector<HSSI_FPLAN_INTERFACE*>> m_shared_fxmm_pairs;
  uint8_t m_options = 0;
  uint8_t m_mode = 0;
  std::vector<MSG_POST*> m_queued_messages;
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* m_hierarchy_info = nullptr;
  std::map<int, int> m_pin_side;  // by atom id
  bool m_separate_tx_locations = false;
  std::vector<FPP_MACROCELL*> m_macrocells;

  // The span and data-rate check of the xN-bonded groups whose master CGB sits outside their
  // channels, run by the RW bonding feature after placement (hssi_error_message_xn.cpp). Its
  // findings are warnings; it answers false when a span warning was posted.
  virtual bool check_xn_bonding();
  // One master CGB and one channel it drives: false when the span warning was posted.
  bool check_xn_span(const BIG_TIME& datarate, CDB_ATOM_NODE* mcgb_atom, FPP_CELL* mcgb_cell, FPP_LOCATION* channel_location,
                     const std::string& channel_name, bool first_channel);
  // The usages of a detail floorplan (see usage_of).
  std::unordered_map<const HSSI_FPLAN_INTERFACE*, HSSI_FPLAN_USAGE> m_usage_cache;

 private:
  void read_options();
  void init_symbols();
  // Frees the records; the destructor's work, also done when a build stops.
  void release_model();
  // The acceptance index of the groups (see find_or_create_interface).
  void index_group(HSSI_FPLAN_INTERFACE* group);
  void unindex_group(HSSI_FPLAN_INTERFACE* group);

  int m_result = 0;
  int m_run_counter = 0;
  bool m_location_constraint_found = false;
  bool m_detail_floorplan_done = false;
  bool m_sticky_floorplan = false;
  // The design-info report last posted: a run that would post the same lines again posts none.
  std::vector<std::string> m_last_design_info;
  bool m_macrocells_made = false;
  // The run's answers of find_user_location (a run asks for the same cells many times).
  struct USER_LOCATION {
    FPP_LOCATION* result = nullptr;
    FPP_LOCATION* location = nullptr;
    FPP_CELL* cell = nullptr;
    int x = -1;
    int y = -1;
  };
  FPP_LOCATION* compute_user_location(FPP_CELL* cell, USER_LOCATION& out);
  bool m_in_run = false;
  std::unordered_map<const FPP_CELL*, USER_LOCATION> m_user_locations;
  // The errors posted so far (id and text), so that a finding met again is posted once.
  std::set<std::pair<uint32_t, std::string>> m_posted;
  // Warnings queued in the first run, whose rules run only then: kept across run resets.
  std::vector<MSG_POST*> m_first_run_messages;
  int m_next_channel_order = 0;
  // The model's channel records (design and device), in chunks that are never filled past their
  // reserve, so that a record never moves: one block per chunk rather than one per record.
  HSSI_FPLAN_CHANNEL* keep_channel_record(HSSI_FPLAN_CHANNEL&& record);
  std::vector<std::vector<HSSI_FPLAN_CHANNEL>> m_channel_records;
  std::map<std::vector<int64_t>, std::vector<HSSI_FPLAN_INTERFACE*>> m_group_index;
  std::unordered_map<const HSSI_FPLAN_INTERFACE*, std::vector<int64_t>> m_group_keys;
};

class HSSI_ERROR_MESSAGE {
 public:
  // Made and deleted only through get and release.
  HSSI_ERROR_MESSAGE(HSSI_MODULE_BASE* module, FPP_DESIGN* design, FPP_DEVICE* device);
  virtual ~HSSI_ERROR_MESSAGE();
  HSSI_ERROR_MESSAGE(const HSSI_ERROR_MESSAGE&) = delete;
  HSSI_ERROR_MESSAGE& operator=(const HSSI_ERROR_MESSAGE&) = delete;
  MEM_TRACKED_CLASS_OPERATORS

  // The process-wide holder, made with its floorplan model on the first call; every call takes
  // one reference.
  static HSSI_ERROR_MESSAGE* get(HSSI_MODULE_BASE* module, FPP_DESIGN* design, FPP_DEVICE* device);
  // The holder, or null; makes nothing.
  static HSSI_ERROR_MESSAGE* get_singleton();
  // Gives one reference back; the last deletes the holder. Nothing when there is none.
  static void release();

  // Groups the design's channel cells into placement macrocells (once per floorplanner).
  void create_channel_group_macrocells();
  // The floorplanner's checks before placement; false when the run found an error.
  bool pre_placement_checks();
  // The same analysis in placer-guide mode; true once a floorplan guides the placer.
  bool add_optional_constraints();
  // Posts what was queued for a failed placement.
  void failed_placement_postop();
  // The cell whose candidate locations the next sort_locations orders.
  void set_sort_sample_cell(FPP_CELL* cell);
  FPP_CELL* get_sort_sample_cell() const;
  // Reorders the candidates in place by the floorplan's guide.
  void sort_locations(std::vector<FPP_LOCATION*>& locations);

  HSSI_FPLAN_IMPL* get_fplan() const { return m_impl; }
  int get_count() const { return m_count; }
  // Set to 1 when the holder is made; sort_locations is asked only while it is non-zero.
  int m_active = 0;

  HSSI_MODULE_BASE* m_module;
  FPP_DESIGN* m_design;
  FPP_DEVICE* m_device;

 private:
  static HSSI_ERROR_MESSAGE* m_singleton;
  HSSI_FPLAN_IMPL* m_impl = nullptr;  // owned
  int m_count = 0;
};
