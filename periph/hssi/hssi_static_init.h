// Process-wide values that the plug-in sets up when the library is loaded (defined, in load
// order, in hssi_static_init.cpp).
#pragma once

#include <string>
#include <vector>

// The option "rw_hssi_rj_can_use_all_channel", read once at load; the RJ-channel capacity rule
// uses it. Changing the option later has no effect in the same process.
extern const bool s_rj_can_use_all_channel;

// The channel placement planner's name tables (channel types, data flows, PLL types), created
// with their final lengths and null entries; the planner fills in the texts on first use.
extern std::vector<const char*> s_hssi_cpp_str_type;
extern std::vector<const char*> s_hssi_cpp_str_data_flow;
extern std::vector<const char*> s_hssi_cpp_str_pll_type;

// The reconfiguration operation's fixed names: the file-name prefix of the map dumps, the
// regression-test key and the names of the four memory maps.
extern const std::string s_hssi_reconfig_map_file_prefix;
extern const std::string s_hssi_reconfig_regtest_key;
extern const std::string s_hssi_reconfig_location_map_name;
extern const std::string s_hssi_reconfig_cgb_map_name;
extern const std::string s_hssi_reconfig_cdr_refclk_map_name;
extern const std::string s_hssi_reconfig_lc_refclk_map_name;
