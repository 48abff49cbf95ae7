# Compiles a design whose placement rotates a CGB's clock onto another input, writes its netlist,
# and compiles that netlist again without the select setting that followed the clock: the second
# compile refuses the CGB in the design step, naming it and its clock's source, instead of
# stopping in the port rotation after placement.
#   -DHSSI_FIT=path -DDESIGN=path -DDB=dir -DWORK=path-prefix -DCGB=instance -DSOURCE=instance
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${HSSI_FIT}" --design "${DESIGN}" --db-dir "${DB}" --write-netlist "${WORK}.first.hssi"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "first compile: exit status ${status}\n${out}\n${err}")
endif()
file(READ "${WORK}.first.hssi" netlist)
set(setting "\nparam ${CGB} enum 5033 6\n")
string(FIND "${netlist}" "${setting}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the written netlist has no select setting 5033 of ${CGB} naming input 6813:\n${netlist}")
endif()
string(FIND "${netlist}" "\nconnect ${SOURCE}:7776 ${CGB}:6813\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the written netlist does not hold ${SOURCE}'s clock on ${CGB}:6813")
endif()
string(REPLACE "${setting}" "\n" netlist "${netlist}")
file(WRITE "${WORK}.edited.hssi" "${netlist}")

execute_process(COMMAND "${HSSI_FIT}" --design "${WORK}.edited.hssi" --db-dir "${DB}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected "Error (178063): Can't place ${CGB}: the clock from ${SOURCE} enters its input IPORT_6813, which none of its clock input select settings names")
string(FIND "${out}" "${expected}" found)
if(NOT status EQUAL 1 OR found EQUAL -1 OR NOT out MATCHES "\nstep create_design: failed\n")
  message(FATAL_ERROR "second compile: exit status ${status}, expected 1 with\n${expected}\n${out}\n${err}")
endif()
