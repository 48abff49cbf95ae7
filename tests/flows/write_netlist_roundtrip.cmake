# Compiles a design with --write-netlist; the written netlist reads back as the same netlist (the
# reader and writer give its own bytes again). Then compiles the written netlist: both compiles succeed
# (the flow's verifier checks every placement), the second one needs a single round, every atom
# of the written netlist lands where the first compile placed it, and the second compile writes
# the first's netlist again, byte for byte.
# One difference is allowed, and only when the first compile inserted a dummy channel: the dummy
# channel's CGB merged into the master CGB, so the recompiled design holds the master CGB inside
# a data channel instead of alone in a PLL channel, its slaves' clock inputs are no longer limited
# to the x6 lines, and the router may choose another bundle row of the slaves' CGB inputs (with
# the matching xN select parameter 5024). The netlists must then be equal with those masked, and
# a third compile must write the second's netlist again, byte for byte.
#   -DHSSI_FIT=path -DREAD_BACK=path -DDESIGN=path -DDB=dir -DWORK=path-prefix
cmake_minimum_required(VERSION 3.25)

# Compiles `design` into the netlist WORK.<run>.hssi with the report WORK.<run>.json.
function(compile run design)
  file(REMOVE "${WORK}.${run}.hssi" "${WORK}.${run}.json")
  execute_process(COMMAND "${HSSI_FIT}" --design "${design}" --db-dir "${DB}" --write-netlist "${WORK}.${run}.hssi"
                          --report "${WORK}.${run}.json"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out MATCHES "\nresult: success\n")
    message(FATAL_ERROR "compile ${run} of ${design}: exit status ${status}\n${out}\n${err}")
  endif()
  file(READ "${WORK}.${run}.hssi" netlist)
  file(READ "${WORK}.${run}.json" report)
  set(netlist_${run} "${netlist}" PARENT_SCOPE)
  set(report_${run} "${report}" PARENT_SCOPE)
endfunction()

# The report's placements ("instance|type|location" each), sorted; with `declared_in`, only the
# atoms that netlist declares.
function(placements report result)
  cmake_parse_arguments(P "" "DECLARED_IN" "" ${ARGN})
  string(REGEX MATCHALL "\\{\"instance\": \"[^\"]*\", \"type\": \"[^\"]*\", \"location\": \"[^\"]*\"" entries "${report}")
  set(rows "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\\{\"instance\": \"([^\"]*)\", \"type\": \"([^\"]*)\", \"location\": \"([^\"]*)\"$" "\\1 \\2 \\3" row "${entry}")
    if(DEFINED P_DECLARED_IN)
      string(REGEX REPLACE " .*" "" instance "${row}")
      string(FIND "${P_DECLARED_IN}" "\natom ${instance} " at)
      if(at EQUAL -1)
        continue()
      endif()
    endif()
    list(APPEND rows "${row}")
  endforeach()
  list(SORT rows)
  set(${result} "${rows}" PARENT_SCOPE)
endfunction()

# The netlist with the bundle row of every CGB xN input (6805 to 6828, four rows of six ports)
# and the xN select parameter's value masked.
function(mask_bundle_rows netlist result)
  foreach(column "6805-6808:e" "6809-6812:b" "6813-6816:a" "6817-6820:c" "6821-6824:d" "6825-6828:f")
    string(REGEX MATCH "^([0-9]+)-([0-9]+):(.)$" _ "${column}")
    set(first ${CMAKE_MATCH_1})
    set(last ${CMAKE_MATCH_2})
    set(name ${CMAKE_MATCH_3})
    foreach(port RANGE ${first} ${last})
      string(REGEX REPLACE ":${port}([\n /])" ":xn_bundle_${name}\\1" netlist "${netlist}")
    endforeach()
  endforeach()
  string(REGEX REPLACE "( enum 5024 )[0-9]+\n" "\\1*\n" netlist "${netlist}")
  set(${result} "${netlist}" PARENT_SCOPE)
endfunction()

# The written netlist, read back and written again, is the same file.
function(read_back run)
  execute_process(COMMAND "${READ_BACK}" "${WORK}.${run}.hssi" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the netlist written by compile ${run} does not read back as the same netlist (status ${status}):\n${out}${err}")
  endif()
endfunction()

compile(1 "${DESIGN}")
read_back(1)
compile(2 "${WORK}.1.hssi")
read_back(2)

string(REGEX MATCHALL "\natom " atoms "${netlist_1}")
list(LENGTH atoms atom_count)
if(atom_count EQUAL 0)
  message(FATAL_ERROR "no atom written:\n${netlist_1}")
endif()
string(JSON rounds GET "${report_2}" rounds)
if(NOT rounds EQUAL 1)
  message(FATAL_ERROR "the written netlist took ${rounds} rounds to compile, not 1:\n${report_2}")
endif()

placements("${report_1}" first DECLARED_IN "${netlist_1}")
placements("${report_2}" second)
list(LENGTH second placed)
if(placed EQUAL 0 OR NOT first STREQUAL second)
  string(REPLACE ";" "\n" first "${first}")
  string(REPLACE ";" "\n" second "${second}")
  message(FATAL_ERROR "the written netlist placed differently:\n--- first compile\n${first}\n--- second compile\n${second}")
endif()

if(netlist_1 STREQUAL netlist_2)
  return()
endif()
string(JSON dummies LENGTH "${report_1}" dummy_channels)
if(dummies EQUAL 0)
  message(FATAL_ERROR "the netlist written from the written netlist differs:\n--- first\n${netlist_1}\n--- second\n${netlist_2}")
endif()
mask_bundle_rows("${netlist_1}" masked_1)
mask_bundle_rows("${netlist_2}" masked_2)
if(NOT masked_1 STREQUAL masked_2)
  message(FATAL_ERROR "the netlist written from the written netlist differs in more than the CGB bundle rows:\n--- first\n${masked_1}\n--- second\n${masked_2}")
endif()
compile(3 "${WORK}.2.hssi")
if(NOT netlist_2 STREQUAL netlist_3)
  message(FATAL_ERROR "a third compile still changes the netlist:\n--- second\n${netlist_2}\n--- third\n${netlist_3}")
endif()
