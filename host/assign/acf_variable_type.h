#pragma once
// Assignment variables. An open enumeration: only the variables that the plug-in and the flow
// name are listed; design files name them by the texts of acf_variable_name().

#include <string>

enum ACF_VARIABLE_TYPE_ENUM : int {
  ACF_VARIABLE_NONE = 0,
  ACF_PROJECT_SHOW_ENTITY_NAME = 115,
  ACF_LOCATION = 180,
  ACF_IO_STANDARD = 181,
  ACF_TRB_0PPM_CORE_CLOCK = 962,  // the 0PPM core-clock assignment on a core clock's source
  ACF_XCVR_VCCR_VCCT_VOLTAGE = 987,  // the voltage of the transceivers' VCCR/VCCT supply pins
  ACF_XCVR_VCCH_VOLTAGE = 988,       // the voltage of their VCCH supply pins
  ACF_XCVR_FPLL_OUTPUT_PORT = 992,   // the output of a CMU fractional PLL that a clock must leave by
  ACF_XCVR_LOGICAL_INTERFACE = 996,
  ACF_XCVR_RECONFIG_GROUP = 1004,
  ACF_AUTONOMOUS_PCIE_HIP = 1159,
};

// "LOCATION", "IO_STANDARD", "XCVR_RECONFIG_GROUP", ...; null for a variable without a name.
const char* acf_variable_name(ACF_VARIABLE_TYPE_ENUM variable);
// The name a user knows the variable by: the pins a voltage assignment names ("VCCR_TRB/VCCT_TRB"
// for 987, "VCCH_TRB" for 988), else its name ("" for a variable without one).
const char* acf_get_variable_ui_name_string(ACF_VARIABLE_TYPE_ENUM variable);
// The variable named `name` (any case); ACF_VARIABLE_NONE when none.
ACF_VARIABLE_TYPE_ENUM acf_variable_by_name(const std::string& name);
// Whether the variable applies to designs of the (user) family: every variable applies to every
// family, except the fractional-PLL output port, which applies to the RW family and its RK
// derivative only.
bool acf_variable_includes_family(ACF_VARIABLE_TYPE_ENUM variable, int family);
