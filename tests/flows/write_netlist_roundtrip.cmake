# Runs hssi-fit on a design with --write-netlist, then again on the written file: both runs succeed,
# and the netlist the second run writes is the first one, byte for byte.
#   -DHSSI_FIT=path -DDESIGN=path -DDB=dir -DFIRST=path -DSECOND=path
cmake_minimum_required(VERSION 3.25)
file(REMOVE "${FIRST}" "${SECOND}")
execute_process(COMMAND "${HSSI_FIT}" --design "${DESIGN}" --db-dir "${DB}" --write-netlist "${FIRST}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "first run: exit status ${status}\n${out}\n${err}")
endif()
execute_process(COMMAND "${HSSI_FIT}" --design "${FIRST}" --db-dir "${DB}" --write-netlist "${SECOND}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "second run, on the written netlist: exit status ${status}\n${out}\n${err}")
endif()
file(READ "${FIRST}" first)
file(READ "${SECOND}" second)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "the netlist written from the written netlist differs:\n--- ${FIRST}\n${first}\n--- ${SECOND}\n${second}")
endif()
string(REGEX MATCHALL "\natom " atoms "${first}")
list(LENGTH atoms count)
if(count EQUAL 0)
  message(FATAL_ERROR "no atom written:\n${first}")
endif()
