# Installs the build into a fresh prefix, then runs the installed driver with
# no --bin-dir: it must take every program from the prefix and pass.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder to use>
#         -DPROGRAMS=<the programs, comma-separated>
#         -DFILES=<every file to be installed, comma-separated>
#         -DBIN_DIR=<the driver's folder> -DPROGRAMS_DIR=<the programs' folder>,
#         [-DSIMULATED_DIR=<the folder of the programs the simulator counts>],
#         all relative to the prefix, -P <this file>

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

string(REPLACE "," ";" programs "${PROGRAMS}")
string(REPLACE "," ";" files "${FILES}")
foreach(file IN LISTS files)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

execute_process(COMMAND "${PREFIX}/${BIN_DIR}/loopwalk" --size quick --runs 1 --no-plot
                        --output "${PREFIX}/results"
                WORKING_DIRECTORY "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed driver failed (${status}):\n${out}\n${err}")
endif()

file(READ "${PREFIX}/results/suite.json" json)
string(JSON bin_dir GET "${json}" settings bin_dir)
file(REAL_PATH "${bin_dir}" bin_dir)
file(REAL_PATH "${PREFIX}/${PROGRAMS_DIR}" installed_programs)
if(NOT bin_dir STREQUAL installed_programs)
  message(FATAL_ERROR "the installed driver ran the programs in ${bin_dir}, not ${installed_programs}")
endif()
string(JSON failed GET "${json}" failed_rows)
string(JSON rows LENGTH "${json}" rows)
list(LENGTH programs program_count)
if(NOT failed EQUAL 0 OR rows LESS program_count)
  message(FATAL_ERROR "the installed driver ran ${rows} rows, ${failed} failed:\n${out}")
endif()
message(STATUS "installed into ${PREFIX}: ${rows} rows of the quick run passed")

if(NOT SIMULATED_DIR)
  return()
endif()
# One row of counters: the installed driver must count the programs of the
# simulated level in place of the timed ones.
execute_process(COMMAND "${PREFIX}/${BIN_DIR}/loopwalk" counters -p real-direct -n 10 --no-plot
                        --output "${PREFIX}/counters"
                WORKING_DIRECTORY "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed driver's counters failed (${status}):\n${out}\n${err}")
endif()
file(READ "${PREFIX}/counters/counters.json" json)
string(JSON bin_dir GET "${json}" settings bin_dir)
file(REAL_PATH "${bin_dir}" bin_dir)
file(REAL_PATH "${PREFIX}/${SIMULATED_DIR}" simulated_programs)
if(NOT bin_dir STREQUAL simulated_programs)
  message(FATAL_ERROR "the installed counters counted the programs in ${bin_dir}, not ${simulated_programs}")
endif()
message(STATUS "the installed counters counted the programs in ${simulated_programs}")
