# Fails unless libhssi.so exports the transmit-deskew operation: the owner's constructor,
# destructor, init and work, and every method of its implementation class (nm -DC).
execute_process(COMMAND ${NM} -DC --defined-only ${LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
set(owner HSSI_RW_TX_DESKEW_OP)
set(impl HSSI_RW_TX_DESKEW_OP_IMPL)
set(expected
  "${owner}::${owner}(CDB_ATOM_NETLIST*)" "${owner}::~${owner}()" "${owner}::init()" "${owner}::work()"
  "${impl}::${impl}(CDB_ATOM_NETLIST*)" "${impl}::~${impl}()" "${impl}::init()" "${impl}::work()")
foreach(method find_bonded_channels find_next_bonded_atom build_setting_delay_map
        find_deskew_settings_delay_for_operating_conditions compute_deskew_settings check_if_common_mcgb
        compute_clock_output_delay_for_channel compute_and_set_deskew_for_channel find_xn_src_oterm_for_channel
        find_routing_and_mux_delay find_refclk_and_pll_delay find_iterm_for_input_mux find_intra_atom_delay
        find_inter_atom_delay find_intra_atom_timing_edges_r find_inter_atom_timing_edges_r)
  list(APPEND expected "${impl}::${method}(")
endforeach()
foreach(name IN LISTS expected)
  string(FIND "${symbols}" " ${name}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "libhssi.so does not export ${name}")
  endif()
endforeach()
list(LENGTH expected count)
message(STATUS "all ${count} transmit-deskew exports present")
