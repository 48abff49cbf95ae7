// HSSI_FPP_BONDING: the RW placement feature for bonded transmit channels. Its device step walks
// the TX channels along their control-plane bonding connections into strips, six-packs (tiles)
// with their two master CGBs, and an index of every channel and master-CGB location; its design
// step builds the bonded groups (PCS-bonded chains, then channels that share a master CGB) with
// their sections and reports bonding errors; after placement it writes every PCS-bonded
// serializer's transmit-clock deskew setting from the distance to its master CGB, asks the
// floorplanner for the xN check and warns about FIFO clocks on the low-power clock network.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "host/fpp/fpp_symbol.h"
#include "periph/hssi/hssi_fpp_feature.h"

class FPP_DESIGN_ELEMENT;

// Maps and sets of placement objects are ordered by the object's id.
struct HSSI_FPP_BONDING_ID_LESS {
  template <class T>
  bool operator()(const T* a, const T* b) const {
    return a->id() < b->id();
  }
};
template <class K, class V>
using HSSI_FPP_BONDING_MAP = std::map<K*, V, HSSI_FPP_BONDING_ID_LESS>;
template <class K>
using HSSI_FPP_BONDING_SET = std::set<K*, HSSI_FPP_BONDING_ID_LESS>;

// Where a TX channel location or a master-CGB location sits in the bonding geometry.
struct HSSI_FPP_BONDING_LOCATION_INDEX {
  int strip_index = -1;        // chain of TX channels, 0 for the first found
  int tile_index = -1;         // six-pack within the strip, 0 at the bottom
  int position_in_tile = -1;   // channel 0 (bottom) to 5; master CGB 4 (upper) or 1 (lower)
  int position_in_chain = -1;  // channel from the bottom of the strip; a master CGB its position_in_tile
};

class HSSI_FPP_BONDING_DEVICE_INFO {
 public:
  HSSI_FPP_BONDING_DEVICE_INFO();
  MEM_TRACKED_CLASS_OPERATORS

  void add_loc_to_loc_index_map(FPP_LOCATION* location, int strip, int tile, int position_in_tile, int position_in_chain);
  void add_loc_to_6pack_index_map(FPP_LOCATION* location, int strip, int tile);
  // Records `up` as the channel location above `down` (and `down` below `up`).
  void link_tx_channel_locs(FPP_LOCATION* down, FPP_LOCATION* up);
  // The list must hold two locations, the first lying higher.
  static void check_mcgb_pair(const std::vector<FPP_LOCATION*>& mcgb_locs);
  // Whether the location is indexed, and its record.
  bool find_loc_index(FPP_LOCATION* location, HSSI_FPP_BONDING_LOCATION_INDEX* index) const;
  void dump() const;

  std::vector<std::vector<FPP_LOCATION*>> m_segments_on_chip;
  HSSI_FPP_BONDING_MAP<FPP_LOCATION, int> m_loc_to_6pack_index_map;
  HSSI_FPP_BONDING_MAP<FPP_LOCATION, FPP_LOCATION*> m_tx_channel_loc_to_down_map;
  HSSI_FPP_BONDING_MAP<FPP_LOCATION, FPP_LOCATION*> m_tx_channel_loc_to_up_map;
  std::vector<FPP_LOCATION*> m_mcgb_locs;
  HSSI_FPP_BONDING_MAP<FPP_LOCATION, HSSI_FPP_BONDING_LOCATION_INDEX> m_loc_to_loc_index_map;
};

// A run of consecutive channels of a group fed by one master CGB.
class HSSI_FPP_BONDING_GROUP_SECTION {
 public:
  HSSI_FPP_BONDING_GROUP_SECTION();
  MEM_TRACKED_CLASS_OPERATORS
  void dump() const;

  FPP_CELL* m_mcgb_cell = nullptr;
  FPP_CELL* m_pll_cell = nullptr;
  int m_start_index = 0;
  int m_size = 0;
  HSSI_FPP_BONDING_SET<FPP_LOCATION> m_feasible_loc_set;
  int m_sec_id;
};

class HSSI_FPP_BONDING_GROUP {
 public:
  HSSI_FPP_BONDING_GROUP();
  ~HSSI_FPP_BONDING_GROUP();
  HSSI_FPP_BONDING_GROUP(const HSSI_FPP_BONDING_GROUP&) = delete;
  HSSI_FPP_BONDING_GROUP& operator=(const HSSI_FPP_BONDING_GROUP&) = delete;
  MEM_TRACKED_CLASS_OPERATORS

  // Stores the span (0: one six-pack, 209: any six-packs of one strip) and the duplex flag; with
  // "hssi_advanced_bonding_assert_zero_span" on, false for a span other than 0.
  bool set_span_requirement(int span, bool is_duplex);
  void add_ordered_top_cells(const std::vector<FPP_CELL*>& cells);
  // The channel cells bottom first, with their chain maps; at least two.
  void set_tx_channel_cells(const std::vector<FPP_CELL*>& cells);
  HSSI_FPP_BONDING_GROUP_SECTION* add_section();
  // 2: nothing placed (or no cells), 1: partly placed, 0: all placed.
  int get_placement_status() const;
  // The first top cell without a location; a group without one is an internal error.
  FPP_CELL* get_suggested_cell() const;
  void dump(bool with_placement) const;

  std::vector<FPP_CELL*> m_ordered_top_cells;
  HSSI_FPP_BONDING_MAP<FPP_CELL, FPP_CELL*> m_down_cell_map;
  HSSI_FPP_BONDING_MAP<FPP_CELL, FPP_CELL*> m_up_cell_map;
  std::vector<FPP_CELL*> m_tx_channel_cells;
  HSSI_FPP_BONDING_MAP<FPP_CELL, int> m_tx_channel_cell_index_map;
  uint64_t m_num_of_channels = 0;
  std::vector<HSSI_FPP_BONDING_GROUP_SECTION*> m_sections;  // owned
  int m_num_of_span = 100;
  bool m_is_duplex = false;
  int m_group_id;
  bool m_is_pcs_bonding = true;
  // Placement bookkeeping that only the dump prints.
  std::vector<FPP_CELL*> m_unplaced_tx_cells;
  FPP_LOCATION* m_placed_tx_loc_top = nullptr;
  FPP_LOCATION* m_placed_tx_loc_bot = nullptr;
  HSSI_FPP_BONDING_MAP<FPP_CELL, HSSI_FPP_BONDING_SET<FPP_LOCATION>> m_tx_channel_cell_to_feasible_loc_map;
  HSSI_FPP_BONDING_SET<FPP_LOCATION> m_non_pcs_bonding_cell_feasible_location_set;
  int m_num_of_tx_locs_for_unreserved = 0;
};

class HSSI_FPP_BONDING_DESIGN_INFO {
 public:
  HSSI_FPP_BONDING_DESIGN_INFO() = default;
  ~HSSI_FPP_BONDING_DESIGN_INFO();
  HSSI_FPP_BONDING_DESIGN_INFO(const HSSI_FPP_BONDING_DESIGN_INFO&) = delete;
  HSSI_FPP_BONDING_DESIGN_INFO& operator=(const HSSI_FPP_BONDING_DESIGN_INFO&) = delete;
  MEM_TRACKED_CLASS_OPERATORS

  HSSI_FPP_BONDING_GROUP* get_new_hssi_fpp_bonding_group();
  void add_cell_to_group(FPP_CELL* cell, HSSI_FPP_BONDING_GROUP* group);
  bool has_group(FPP_CELL* cell) const { return m_cell2group.count(cell) != 0; }
  // The last partly placed group, else the first group with nothing placed, else null.
  HSSI_FPP_BONDING_GROUP* choose_group() const;
  void dump(bool with_placement) const;

  std::vector<HSSI_FPP_BONDING_GROUP*> m_ordered_boning_group_vec;  // owned
  HSSI_FPP_BONDING_MAP<FPP_CELL, HSSI_FPP_BONDING_GROUP*> m_cell2group;
  // The placer's last move, tracked while m_move_tracking_off is false.
  bool m_move_tracking_off = true;
  FPP_CELL* m_last_move_cell = nullptr;
  FPP_LOCATION* m_last_move_from = nullptr;
  FPP_LOCATION* m_last_move_to = nullptr;
};

class HSSI_FPP_BONDING : public HSSI_FPP_FEATURE {
 public:
  // Reads "hssi_advanced_bonding", "hssi_advanced_bonding_detail_debug" and
  // "hssi_advanced_bonding_debug" into the process-wide flags.
  HSSI_FPP_BONDING();
  ~HSSI_FPP_BONDING() override;

  bool create_device() override;
  bool create_design() override;
  bool post_process_legal_placement() override;
  FPP_CELL* next_cell_to_place(FPP_CELL* sample, const std::vector<FPP_CELL*>& suggested) override;
  bool sort_locations(FPP_CELL* sample, std::vector<FPP_LOCATION*>& candidates) override;
  bool move(FPP_CELL* cell, FPP_LOCATION* from, FPP_LOCATION* to) override;

  void init_symbols();
  // The delay estimate from a master CGB to a channel: 100 per six-pack of distance, 30 per step
  // within a six-pack.
  int get_mcgb_to_channel_delay(FPP_LOCATION* mcgb_loc, FPP_LOCATION* channel_loc) const;
  // The setting of a channel whose delay is `delay` in a group whose largest delay is `max_delay`.
  static int deskew_setting(int max_delay, int delay);
  void update_tx_dskew_in_design();
  void set_clk_divtx_deskew(int setting, FPP_CELL* tx_channel_cell);
  bool hssi_check_lpclk_usage_for_pcs_bonding();

  // The master CGB cell that clocks the 8G TX PCS cell's channel (the first found), or null;
  // `count` receives the number of distinct master CGBs.
  FPP_CELL* detect_cpluse_mcgb_cell(FPP_CELL* tx_8g_pcs_cell, int* count = nullptr);
  // The PLL cells linked to the master CGB's rotatable inputs (a PLL may appear more than once).
  void find_mcgb_plls(FPP_CELL* mcgb_cell, std::vector<FPP_CELL*>& plls);
  // 0 when a PLL of the master CGB takes its feedback from it, else 209 (also for null).
  int get_span_requirement(FPP_CELL* mcgb_cell);
  bool is_in_duplex_channel(FPP_CELL* cell) const;

  const HSSI_FPP_BONDING_DEVICE_INFO* device_info() const { return m_bonding_device_info; }
  const HSSI_FPP_BONDING_DESIGN_INFO* design_info() const { return m_bonding_design_info; }
  const std::vector<FPP_SYMBOL>& bonding_cell_types() const { return m_bonding_cell_types; }

  // Process-wide state, shared by every bonding feature: the switches, the last device info
  // (read by the group dump), the cluster and resource symbols, and the id counters, which keep
  // growing across compilations.
  static bool s_bonding_enabled;
  static bool s_bonding_debug;
  static bool s_bonding_detail_debug;
  static HSSI_FPP_BONDING_DEVICE_INFO* s_bonding_device_info;
  static FPP_SYMBOL s_tx_channel_cluster;
  static FPP_SYMBOL s_rx_channel_cluster;
  static FPP_SYMBOL s_duplex_channel_cluster;
  static FPP_SYMBOL s_mcgb_type;
  static FPP_SYMBOL s_bonded_io_pads;
  static int s_next_group_id;
  static int s_next_section_id;

 private:
  void add_lvpecl_port_attributes();
  void add_cpulse_port_attributes();
  void walk_strips(const std::vector<FPP_LOCATION*>& tx_pcs_locs);
  bool has_bonded_io_pads(FPP_LOCATION* location) const;
  int tile_gid_of(FPP_LOCATION* tx_cgb_loc) const;
  void add_lvpecl_restriction();
  void add_cpulse_port_restrictions();
  // The 8G TX PCS cell of the channel above (or below) through the control-plane bonding ports.
  FPP_CELL* chain_neighbour(FPP_CELL* tx_8g_pcs_cell, int iport, int oport);
  FPP_CELL* channel_above(FPP_CELL* tx_8g_pcs_cell);
  FPP_CELL* channel_below(FPP_CELL* tx_8g_pcs_cell);
  // The TX CGB cell of the transmit channel that holds the 8G TX PCS cell, or null.
  FPP_CELL* tx_cgb_of_channel(FPP_CELL* tx_8g_pcs_cell) const;
  // Names every 8G TX PCS cell outside a transmit channel with a TX CGB; false when there is one.
  bool check_tx_8g_pcs_channels();
  // Names a PCS chain whose every channel has one above and one below (a ring: no group starts
  // from it); false when there is one.
  bool check_pcs_chain_rings();
  bool create_pcs_bonding_group(FPP_CELL* bottom);
  void post_channel_kinds_differ(const FPP_CELL* channel, const FPP_CELL* other) const;
  // Refuses "hssi_advanced_bonding_assert_zero_span" for the group of this master CGB (bad input).
  [[noreturn]] void refuse_span(const FPP_CELL* mcgb) const;
  bool create_pma_bonding_groups();
  bool is_pll_cell(FPP_CELL* cell) const;
  // Posts a user error that disables the feature's work.
  void post_user_error(MSG_POST* msg, bool disable);

  HSSI_FPP_BONDING_DESIGN_INFO* m_bonding_design_info = nullptr;  // owned
  HSSI_FPP_BONDING_DEVICE_INFO* m_bonding_device_info = nullptr;  // owned
  bool m_device_has_mcgb_locs = false;
  // The device has TX PCS sites but no TX channel sites: the design's TX PCS blocks stand alone.
  bool m_tx_pcs_without_channel_sites = false;
  std::vector<FPP_SYMBOL> m_bonding_cell_types;
  std::vector<FPP_SYMBOL> m_pll_cell_types;
  FPP_SYMBOL m_tx_cgb_type;
  FPP_SYMBOL m_tx_8g_pcs_type;
  FPP_SYMBOL m_rx_8g_pcs_type;
  FPP_SYMBOL m_cpulse_route_attribute;  // never assigned: the same (default) value on both sides
  int m_mcgb_cpulse_oport = 9471;

};
