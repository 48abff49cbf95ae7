/*
 * Keeps option values as text in one process-wide store and converts them at each read. The typed
 * getters share one lookup, which logs the name even when no value is set, and fall back to the
 * caller's default. The first call that touches the store creates it and loads the environment, so
 * a value set later replaces one from there. A separate constant table describes known options;
 * storing a value does not consult it, so a caller that wants bad settings refused has to run the
 * check first.
 */
#include "host/base/cfg.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>

namespace {

// The log gives the order of first reads and the set answers whether a name was read. Both hold
// the same names, each once, so add to or clear them together.
struct CFG_STATE {
  std::map<std::string, std::string> values;
  std::vector<std::string> read_log;
  std::set<std::string> read_set;
};

// Splits at commas, then at the first equals sign of each item. With "a=1,b=x=y" the first pass
// stores a as "1" and moves start to 4, the second stores b as "x=y". A value can hold an equals
// sign but not a comma, and spaces are kept.
void load_environment(CFG_STATE& s) {
  const char* env = std::getenv("HSSI_OPTIONS");
  if (env == nullptr) return;
  std::string all(env);
  std::size_t start = 0;
  // After the last item start becomes size + 1, which ends the loop. A trailing comma gives one
  // more pass with start equal to size, whose empty item is dropped.
  while (start <= all.size()) {
    std::size_t end = all.find(',', start);
    if (end == std::string::npos) end = all.size();
    std::string item = all.substr(start, end - start);
    std::size_t eq = item.find('=');
    // Items without an equals sign or with nothing before it are skipped silently. A name given
    // twice keeps the later value, and "a=" stores an empty text, which counts as set.
    if (eq != std::string::npos && eq > 0) s.values[item.substr(0, eq)] = item.substr(eq + 1);
    start = end + 1;
  }
}

// The object is never deleted, so constructors and destructors of static objects in other files
// can use it in any order. The lambda runs once, before any caller sees the store.
CFG_STATE& state() {
  static CFG_STATE* s = [] {
    auto* st = new CFG_STATE;
    load_environment(*st);
    return st;
  }();
  return *s;
}

// An integer in decimal, octal or hex, as the whole text.
bool parse_int_text(const std::string& text, long* value) {
  // strtol would convert nothing here and leave the end pointer on the terminator, which the last
  // test takes for success.
  if (text.empty()) return false;
  // strtol reports overflow through errno but does not clear an older error.
  errno = 0;
  // Base 0 picks the notation from the prefix: "0x1F" gives 31 and "010" gives 8.
  char* end = nullptr;
  *value = std::strtol(text.c_str(), &end, 0);
  // Anything left after the number refuses the text, as in "12x" or "5 ". Leading spaces are
  // skipped by strtol, so " 5" passes.
  return errno == 0 && *end == '\0';
}

// Returns null when the option has no value. The pointer leads into the map and is good until that
// entry is erased or the store is reset; the getters convert or copy the text before they return.
const std::string* lookup(const char* name) {
  CFG_STATE& s = state();
  // insert reports true only for a new name, so repeated reads leave one log entry. This comes
  // before the search so that reads answered by a default are logged too.
  if (s.read_set.insert(name).second) s.read_log.emplace_back(name);
  auto it = s.values.find(name);
  return it == s.values.end() ? nullptr : &it->second;
}

}  // namespace

bool cfg_parse_bool(const std::string& text, bool* value) {
  std::string t(text);
  // Taking each byte as unsigned char keeps the argument of tolower in its defined range where
  // plain char is signed.
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
  if (t == "on" || t == "true" || t == "yes" || t == "1") {
    *value = true;
    return true;
  }
  if (t == "off" || t == "false" || t == "no" || t == "0") {
    *value = false;
    return true;
  }
  return false;
}

bool cfg_is_on(const char* name, bool default_value) {
  const std::string* v = lookup(name);
  bool result = default_value;
  // The parser's result can be ignored because it writes only when it recognises the text: with a
  // default of true, "maybe" still gives true and "off" gives false.
  if (v != nullptr) cfg_parse_bool(*v, &result);
  return result;
}

int cfg_get_int_value(const char* name, int default_value) {
  const std::string* v = lookup(name);
  long n = 0;
  // The tests run left to right, so n is compared only after a full parse. The range test precedes
  // the narrowing cast: where long has 64 bits, "3000000000" parses but gives the default and not
  // a wrapped int.
  if (v == nullptr || !parse_int_text(*v, &n) || n < INT_MIN || n > INT_MAX) return default_value;
  return static_cast<int>(n);
}

std::string cfg_get_value(const char* name, const char* default_value) {
  const std::string* v = lookup(name);
  // Returns a copy, so the result outlives later changes to the store. An option set to empty text
  // returns that and not the default; a null default counts as empty text.
  return v != nullptr ? *v : std::string(default_value != nullptr ? default_value : "");
}

// Adds or replaces without checking name or value. It wins over the environment even as the first
// call of all, since the store is loaded before the assignment.
void cfg_set_value(const std::string& name, const std::string& value) { state().values[name] = value; }

// Removes the value only; the name stays in the read log.
void cfg_unset_value(const std::string& name) { state().values.erase(name); }

// Searches the map directly and not through the lookup, so asking does not count as a read.
bool cfg_has_value(const std::string& name) { return state().values.count(name) != 0; }

void cfg_reset() {
  // If nothing has used the store yet, this loads the environment, which is then discarded, so a
  // reset as the first call also leaves no values.
  CFG_STATE& s = state();
  s.values.clear();
  s.read_log.clear();
  s.read_set.clear();
}

// This is the live log: a first read of another option appends to it and may move its elements, so
// copy it before reading options while walking over it.
const std::vector<std::string>& cfg_read_log() { return state().read_log; }

bool cfg_was_read(const std::string& name) { return state().read_set.count(name) != 0; }

// The value is taken from the store while the message is built, so an unset option shows nothing
// after the equals sign. Going through the getter also marks the option as read.
CFG_BAD_VALUE::CFG_BAD_VALUE(const std::string& name, const std::string& reason)
    : std::runtime_error("option " + name + "=" + cfg_get_value(name.c_str()) + ": " + reason), m_name(name) {}

void cfg_refuse_value(const std::string& name, const std::string& reason) { throw CFG_BAD_VALUE(name, reason); }

namespace {

// Every option that a reader of this system reads, with the kind of value it takes.
const CFG_OPTION_INFO k_known_options[] = {
    {"HSSI_FPP_BONDING_CREATE_DESIGN", CFG_BOOL, 0, 0},
    {"cut_rw_hssi_allow_rj_on_any_part", CFG_BOOL, 0, 0},
    {"enable_nonbond_macro", CFG_BOOL, 0, 0},
    {"fkv_merge_plls", CFG_TEXT, 0, 0},
    {"fpp_placer_search_budget", CFG_INT, 0, INT_MAX},
    {"fpp_verify_error_overrides", CFG_BOOL, 0, 0},
    {"ftv_disconnect_fxmms", CFG_TEXT, 0, 0},
    {"ftv_dump_generated_0ppm_asgns", CFG_BOOL, 0, 0},
    {"ftv_hssi_builder_iqtxrx_pclk_load_rcf_for_vpr", CFG_BOOL, 0, 0},
    {"ftv_hssi_builder_iqtxrx_pclk_write_rcf_to_file", CFG_BOOL, 0, 0},
    {"ftv_hssi_ignore_zic_for_fxmm", CFG_BOOL, 0, 0},
    {"ftv_kv_hssi_ignore_zic_for_fxmm", CFG_BOOL, 0, 0},
    {"ftv_hssi_reconfig_deep_debug_mode", CFG_BOOL, 0, 0},
    {"ftv_hssi_reconfig_enable_cgb_mapping", CFG_BOOL, 0, 0},
    {"ftv_hssi_reconfig_enable_debug_dump", CFG_BOOL, 0, 0},
    {"ftv_hssi_reconfig_enable_fpp_debug_dump", CFG_BOOL, 0, 0},
    {"ftv_hssi_reconfig_enable_refclk_mapping", CFG_BOOL, 0, 0},
    {"ftv_hssi_reconfig_enable_regtest_mode_dump", CFG_BOOL, 0, 0},
    {"ftv_hssi_reconfig_generate_fake_physical_interface_mappings", CFG_BOOL, 0, 0},
    {"ftv_hssi_reconfig_generate_fake_physical_location_mappings", CFG_BOOL, 0, 0},
    {"ftv_hssi_reconfig_mem_file_location_map_relative_index", CFG_INT, 0, 1023},
    {"ftv_hssi_reconfig_mem_file_step_size", CFG_INT, 1, 1024},
    {"ftv_hssi_reconfig_strict_mode", CFG_BOOL, 0, 0},
    {"ftv_hssi_rx_pin_as_refclk_for_es", CFG_BOOL, 0, 0},
    {"ftv_hssi_verify_logical_to_physical_mapping", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_10g_tx_pcs_check_for_comp_cnt_zero_bug", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_10g_tx_pcs_control_plane_bonding_latency_per_channel", CFG_INT, 0, 65535},
    {"ftv_module_hssi_10g_tx_pcs_control_plane_bonding_max_cp_count", CFG_INT, 0, INT_MAX},
    {"ftv_module_hssi_allow_dummy_channel_insertion", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_allow_non_contiguous_bonded_channels", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_always_reroute_rx_pld_clk_to_pll_channel", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_always_reroute_tx_pld_clk_to_pll_channel", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_bonding_master_channel_offset", CFG_INT, 0, 1024},
    {"ftv_module_hssi_bonding_max_channels_for_cdr_pll", CFG_INT, 2, 1024},
    {"ftv_module_hssi_bonding_max_lcell_inputs", CFG_INT, 2, 64},
    {"ftv_module_hssi_bypass_lc_pll_production_location_warning", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_compute_clk_divtx_deskew", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_create_pll_channel_cluster_cells", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_debug", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_debug_is_xn_non_bonded_slave_cgb", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_disable_error_message", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_disable_xn_non_bonded_fixup", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_dump_netlist", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_duplicate_bonded_tx_plls", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_all_clkbuf_to_hssi", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_builder_iqtxrx_pclk", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_cdr_lc_pll_pldclk", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_cdr_pll_pldclk", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_channel_placement_planner_checks", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_clustering_info_dump", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_cpri_routing_restrictions", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_fixup_netlist_for_control_plane_bonding", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_hssi_pma_aux_duplication", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_hssi_to_clkbuf", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_lc_pll_pldclk", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_merging", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_next_cell_to_place", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_pma_clock_to_clkbuf", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_pma_direct_routing_restrictions", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_power_restrictions", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_xn_restrictions", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_sort_locations", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_enable_sort_refclk_locations", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_experimental_autodisable", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_fixup_fxmm_interface_dump_netlist", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_fxmm_use_pad_hssi_channel_id", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_insert_dummy_channels_dump_netlist", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_kv_apply_cpri_channel_speed_based_restriction", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_kv_cpri_restrictions", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_kv_force_apply_cpri_channel_speed_based_restriction", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_kv_iqtxrx_pclk_restrictions", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_kv_pma_direct_restrictions", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_kv_rj_pma_direct_enable_channel_zero", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_kv_rj_pma_direct_placement_support", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_kv_rj_triplet_restriciton", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_merge_dump_netlist", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_pcie_hip_x1_lc_pll_index", CFG_INT, 0, 2},
    {"ftv_module_hssi_pcie_hip_x2_lc_pll_index", CFG_INT, 0, 2},
    {"ftv_module_hssi_pcie_hip_x4_lc_pll_index", CFG_INT, 0, 2},
    {"ftv_module_hssi_pcie_hip_x8_lc_pll_index", CFG_INT, 0, 2},
    {"ftv_module_hssi_pcie_support", CFG_BOOL, 0, 0},
    {"ftv_module_hssi_skip_pre_placement_legality_checks", CFG_BOOL, 0, 0},
    {"ftv_periphery_placement_module_hssi_enable", CFG_BOOL, 0, 0},
    {"ftv_periphery_placement_module_hssi_enable_gpio_resource_only", CFG_BOOL, 0, 0},
    {"host_refuse_constraint_propagation", CFG_BOOL, 0, 0},
    {"host_timing_unknown_delay_locations", CFG_TEXT, 0, 0},
    {"hssi_advanced_bonding", CFG_BOOL, 0, 0},
    {"hssi_advanced_bonding_assert_zero_span", CFG_BOOL, 0, 0},
    {"hssi_advanced_bonding_debug", CFG_BOOL, 0, 0},
    {"hssi_advanced_bonding_detail_debug", CFG_BOOL, 0, 0},
    {"hssi_check_xn_datarate_legality", CFG_BOOL, 0, 0},
    {"hssi_core_clock_op_disable_illegal_iterms", CFG_BOOL, 0, 0},
    {"hssi_core_clock_op_enable_auto_promoted_clocks", CFG_BOOL, 0, 0},
    {"hssi_core_clock_promote_if_cclk_use_priority", CFG_BOOL, 0, 0},
    {"hssi_debug_dump_detail_floorplan", CFG_BOOL, 0, 0},
    {"hssi_debug_msg", CFG_BOOL, 0, 0},
    {"hssi_device_data_checker_dump_cluster_connections_tcl_script", CFG_BOOL, 0, 0},
    {"hssi_device_data_checker_test_cluster_connections", CFG_BOOL, 0, 0},
    {"hssi_device_info_enable_logical_port_bundles", CFG_BOOL, 0, 0},
    {"hssi_device_info_remove_wire_routing", CFG_BOOL, 0, 0},
    {"hssi_device_info_show_iport_src_oport_set", CFG_BOOL, 0, 0},
    {"hssi_device_info_show_oport_dst_iport_set", CFG_BOOL, 0, 0},
    {"hssi_device_info_show_port_driven_by_core", CFG_BOOL, 0, 0},
    {"hssi_device_info_show_port_with_route_info", CFG_BOOL, 0, 0},
    {"hssi_device_info_show_shared_iport_info_set_from_pld", CFG_BOOL, 0, 0},
    {"hssi_device_info_show_te_test_atom_iport_src_oport_set", CFG_BOOL, 0, 0},
    {"hssi_device_info_show_te_test_atom_oport_dst_iport_set", CFG_BOOL, 0, 0},
    {"hssi_device_info_show_transient_data_for_init", CFG_BOOL, 0, 0},
    {"hssi_device_info_show_unique_iport_to_src_oport_map", CFG_BOOL, 0, 0},
    {"hssi_device_info_show_unique_oport_to_dst_iport_map", CFG_BOOL, 0, 0},
    {"hssi_display_control_plane_bonding_atoms_rearrangement", CFG_BOOL, 0, 0},
    {"hssi_disable_atom_solver", CFG_BOOL, 0, 0},
    {"hssi_disable_detail_floorplan", CFG_BOOL, 0, 0},
    {"hssi_disable_floorplan", CFG_BOOL, 0, 0},
    {"hssi_disable_oport_rotation", CFG_BOOL, 0, 0},
    {"hssi_disable_re_reduction", CFG_BOOL, 0, 0},
    {"hssi_dump_fitter_atom_solver_netlist", CFG_BOOL, 0, 0},
    {"hssi_enable_14p1g_for_all_dash_one_hrb_plls", CFG_BOOL, 0, 0},
    {"hssi_enable_all_elements", CFG_BOOL, 0, 0},
    {"hssi_enable_connectivity_check_rw", CFG_BOOL, 0, 0},
    {"hssi_enable_connectivity_check_tv", CFG_BOOL, 0, 0},
    {"hssi_enable_core_clock_op", CFG_BOOL, 0, 0},
    {"hssi_enable_core_clock_promote_if_cclk", CFG_BOOL, 0, 0},
    {"hssi_enable_core_routing_node", CFG_BOOL, 0, 0},
    {"hssi_enable_directive", CFG_BOOL, 0, 0},
    {"hssi_enable_extended_hrb_pll_range", CFG_BOOL, 0, 0},
    {"hssi_enable_io_buffer_atom_connectivity_check_rw", CFG_BOOL, 0, 0},
    {"hssi_enable_te_test_atom_connectivity_check_rw", CFG_BOOL, 0, 0},
    {"hssi_force_oport_rotation", CFG_BOOL, 0, 0},
    {"hssi_ie_if_no_io_in_clusters", CFG_BOOL, 0, 0},
    {"hssi_ignore_skew_mismatches_in_preserved_blocks", CFG_BOOL, 0, 0},
    {"hssi_insert_atoms_rarp_atom_dump", CFG_BOOL, 0, 0},
    {"hssi_module_add_dedicated_refclk_constraint", CFG_BOOL, 0, 0},
    {"hssi_module_ignore_rx_pin_as_refclk_errors", CFG_BOOL, 0, 0},
    {"hssi_module_skip_connectivity_check_to_hssi", CFG_BOOL, 0, 0},
    {"hssi_netlist_util_enable_clustering", CFG_BOOL, 0, 0},
    {"hssi_no_floorplan_with_location", CFG_BOOL, 0, 0},
    {"hssi_pcs_bonding_dskew_support", CFG_BOOL, 0, 0},
    {"hssi_pma_bonding_contiguous_placement", CFG_BOOL, 0, 0},
    {"hssi_print_pll_location", CFG_BOOL, 0, 0},
    {"hssi_routing_graph_show_number_of_gid_ranges", CFG_BOOL, 0, 0},
    {"hssi_rw_check_lpclk_for_pcs_bonding", CFG_BOOL, 0, 0},
    {"hssi_rw_create_pma_aux_in_ip_partition", CFG_BOOL, 0, 0},
    {"hssi_rw_enable_cdr_pll_place_checks", CFG_BOOL, 0, 0},
    {"hssi_rw_enable_insert_pma_aux_op", CFG_BOOL, 0, 0},
    {"hssi_rw_enable_insert_pma_uc_op", CFG_BOOL, 0, 0},
    {"hssi_rw_enable_lvpecl_restriction", CFG_BOOL, 0, 0},
    {"hssi_rw_enable_merge_fxmm_if_op", CFG_BOOL, 0, 0},
    {"hssi_rw_enable_sweep_te_test_atom_iterm_gnd_op", CFG_BOOL, 0, 0},
    {"hssi_rw_fpp_module_enable_a2c", CFG_BOOL, 0, 0},
    {"hssi_rw_fpp_module_enable_netlist_preprocessor", CFG_BOOL, 0, 0},
    {"hssi_rw_rx_pin_as_refclk_supported", CFG_BOOL, 0, 0},
    {"hssi_strict_reconfig_controller", CFG_BOOL, 0, 0},
    {"hssi_use_common_hssi_to_pld_in", CFG_BOOL, 0, 0},
    {"relax_periphery_merging_restrictions", CFG_BOOL, 0, 0},
    {"rw_hssi_check_span", CFG_BOOL, 0, 0},
    {"rw_hssi_rj_can_use_all_channel", CFG_BOOL, 0, 0},
    {"zic_dont_rotate_ports_on_post_fit_xcvr_atoms", CFG_BOOL, 0, 0},
};

}  // namespace

// Compares names exactly, case included. The pointer leads into the constant table and stays good
// for the life of the program; null means the name is not there.
const CFG_OPTION_INFO* cfg_find_known_option(const std::string& name) {
  for (const CFG_OPTION_INFO& o : k_known_options)
    if (name == o.name) return &o;
  return nullptr;
}

std::size_t cfg_known_option_count() { return std::size(k_known_options); }

const CFG_OPTION_INFO& cfg_known_option(std::size_t index) { return k_known_options[index]; }

std::string cfg_describe_values(const CFG_OPTION_INFO& option) {
  switch (option.kind) {
    case CFG_BOOL:
      return "on or off";
    case CFG_INT:
      return "an integer from " + std::to_string(option.min) + " to " + std::to_string(option.max);
    case CFG_TEXT:
      return "text";
  }
  return "text";
}

// Neither stores the setting nor marks the option as read. The reason is written on failure alone,
// through a pointer that must not be null.
bool cfg_check_setting(const std::string& name, const std::string& value, std::string* why) {
  const CFG_OPTION_INFO* option = cfg_find_known_option(name);
  if (option == nullptr) {
    *why = "unknown option";
    return false;
  }
  bool b = false;
  long n = 0;
  switch (option->kind) {
    case CFG_BOOL:
      // This is the parser the getter uses, so text accepted here is not replaced by the default
      // there.
      if (cfg_parse_bool(value, &b)) return true;
      *why = "expected a truth value (on, off, true, false, yes, no, 1 or 0)";
      return false;
    case CFG_INT:
      // Both bounds are included: for 1 to 1024, "1" and "0x400" pass, "0" and "1025" do not. The
      // comparison is made in long, so a number too large for int is refused and not cut down
      // first.
      if (parse_int_text(value, &n) && n >= option->min && n <= option->max) return true;
      *why = "expected an integer from " + std::to_string(option->min) + " to " + std::to_string(option->max);
      return false;
    case CFG_TEXT:
      return true;
  }
  return true;
}
