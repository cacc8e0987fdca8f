# Installs the build into a fresh prefix, then runs the installed driver with
# no --bin-dir: it must take every program from the prefix and pass. An
# installed driver has no sources to build programs from, and says so.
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

# Runs the installed driver with the arguments and a folder of the prefix as
# its output, and checks that it ended 0 and that the JSON file it wrote
# names the programs folder `expected` (relative to the prefix) as the one
# it ran; the file's text is left in `json`, the output in `out`.
function(run_installed_driver name expected)
  execute_process(COMMAND "${PREFIX}/${BIN_DIR}/loopwalk" ${ARGN} --no-plot --output "${PREFIX}/${name}"
                  WORKING_DIRECTORY "${PREFIX}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed driver failed (${status}) on ${ARGN}:\n${out}\n${err}")
  endif()
  file(GLOB written "${PREFIX}/${name}/*.json")
  file(READ "${written}" json)
  string(JSON bin_dir GET "${json}" settings bin_dir)
  file(REAL_PATH "${bin_dir}" bin_dir)
  file(REAL_PATH "${PREFIX}/${expected}" expected_programs)
  if(NOT bin_dir STREQUAL expected_programs)
    message(FATAL_ERROR "the installed driver took the programs in ${bin_dir}, not ${expected_programs}, on ${ARGN}")
  endif()
  set(json "${json}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

run_installed_driver(results ${PROGRAMS_DIR} --size quick --runs 1)
string(JSON failed GET "${json}" failed_rows)
string(JSON rows LENGTH "${json}" rows)
list(LENGTH programs program_count)
if(NOT failed EQUAL 0 OR rows LESS program_count)
  message(FATAL_ERROR "the installed driver ran ${rows} rows, ${failed} failed:\n${out}")
endif()
message(STATUS "installed into ${PREFIX}: ${rows} rows of the quick run passed")

# Where the simulator counts other programs than the timed ones, the
# installed counters take those from the prefix.
if(SIMULATED_DIR)
  run_installed_driver(counters ${SIMULATED_DIR} counters -p real-direct -n 10)
  message(STATUS "the installed counters counted the programs in ${SIMULATED_DIR}")
endif()

execute_process(COMMAND "${PREFIX}/${BIN_DIR}/loopwalk" builds -c g++
                WORKING_DIRECTORY "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "^loopwalk: this loopwalk is installed, and its package holds no sources to build: [^\n]*\n$")
  message(FATAL_ERROR "the installed driver's builds ended ${status}, not 2 with one line that it has no sources:\n${out}\n${err}")
endif()
message(STATUS "the installed driver refuses to build: ${err}")
