# The registry of the suite's programs. Each program states what it is once,
# where its target is added:
#
#   loopwalk_register_program(<target> FAMILY <family> RECORD <format> ORACLE <function>
#                             [CAPACITY <largest order> POSITION_BYTES <bytes>]
#                             [WORK_CHECK <check>] [BASELINE])
#
#   FAMILY    the family the driver selects and compares it in
#   RECORD    the format of its record, as the README and --help show it
#   ORACLE    the function of driver/programs/oracle.hpp that gives its record
#   CAPACITY  the largest order its matrices hold, compiled into the program
#             as LOOPWALK_CAPACITY; a program without one reads no order
#   POSITION_BYTES the bytes of one element position summed over the matrices
#             its kernel walks, as a sum with a term per matrix (x, y, xt
#             where kept, result: "8+8+8"): n^2 times it is the working set
#             at order n; stated with CAPACITY, and compiled into the program
#             as LOOPWALK_POSITION_BYTES, which it checks against its matrices
#   WORK_CHECK the check of driver/programs/work_checks.hpp that its simulated counts
#             must pass: the work its loops are defined to do (steps run,
#             elements written, scans stopped early, columns skipped)
#   BASELINE  the family's direct-order program, the one the others are timed
#             against (at most one per family)
#
# Every program also gets its name as LOOPWALK_PROGRAM_NAME. From the
# registrations come the list of programs (the global property
# LOOPWALK_PROGRAMS: the install list, the tests' dependencies) and the
# driver's catalog, written by loopwalk_write_catalog.
#
# A new property of every program is a keyword below, a member of
# loopwalk::ProgramInfo and its initializer in the entry; each program then
# states it in its registration.

function(loopwalk_register_program name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "BASELINE" "FAMILY;RECORD;ORACLE;CAPACITY;POSITION_BYTES;WORK_CHECK" "")
  foreach(required FAMILY RECORD ORACLE)
    if(NOT DEFINED ARG_${required})
      message(FATAL_ERROR "program ${name}: ${required} is not stated")
    endif()
  endforeach()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "program ${name}: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  # The texts become C++ string literals and list entries as they are.
  if(ARG_RECORD MATCHES "[\";]" OR ARG_FAMILY MATCHES "[\";]")
    message(FATAL_ERROR "program ${name}: FAMILY and RECORD hold no quote or semicolon")
  endif()
  if(DEFINED ARG_WORK_CHECK AND NOT ARG_WORK_CHECK MATCHES "^[a-z-]+$")
    message(FATAL_ERROR "program ${name}: WORK_CHECK names a check in lower case and hyphens, not '${ARG_WORK_CHECK}'")
  endif()

  target_compile_definitions(${name} PRIVATE LOOPWALK_PROGRAM_NAME="${name}")
  if(DEFINED ARG_CAPACITY)
    if(NOT ARG_CAPACITY MATCHES "^[1-9][0-9]*$")
      message(FATAL_ERROR "program ${name}: CAPACITY must be a positive integer, not '${ARG_CAPACITY}'")
    endif()
    target_compile_definitions(${name} PRIVATE LOOPWALK_CAPACITY=${ARG_CAPACITY})
    # A sum, one term per matrix, so that the registration shows its parts.
    if(NOT ARG_POSITION_BYTES MATCHES "^[1-9][0-9]*(\\+[1-9][0-9]*)*$")
      message(FATAL_ERROR "program ${name}: POSITION_BYTES must be a sum of positive integers, not '${ARG_POSITION_BYTES}'")
    endif()
    math(EXPR ARG_POSITION_BYTES "${ARG_POSITION_BYTES}")
    target_compile_definitions(${name} PRIVATE LOOPWALK_POSITION_BYTES=${ARG_POSITION_BYTES})
  elseif(DEFINED ARG_POSITION_BYTES)
    message(FATAL_ERROR "program ${name}: POSITION_BYTES is for a program with matrices, which states its CAPACITY")
  else()
    set(ARG_CAPACITY 0)
    set(ARG_POSITION_BYTES 0)
  endif()

  if(ARG_BASELINE)
    get_property(baseline_families GLOBAL PROPERTY LOOPWALK_BASELINE_FAMILIES)
    if(ARG_FAMILY IN_LIST baseline_families)
      message(FATAL_ERROR "program ${name}: family ${ARG_FAMILY} already has a baseline")
    endif()
    set_property(GLOBAL APPEND PROPERTY LOOPWALK_BASELINE_FAMILIES ${ARG_FAMILY})
    set(baseline true)
  else()
    set(baseline false)
  endif()

  # The program's catalog entry, one designated initializer per field.
  string(CONCAT entry
         "ProgramInfo{.name = \"${name}\", .family = \"${ARG_FAMILY}\", "
         ".capacity = ${ARG_CAPACITY}, .position_bytes = ${ARG_POSITION_BYTES}, "
         ".record_format = \"${ARG_RECORD}\", "
         ".baseline = ${baseline}, .record = record_of<oracle::${ARG_ORACLE}>, "
         ".work_check = \"${ARG_WORK_CHECK}\"},")
  set_property(GLOBAL APPEND PROPERTY LOOPWALK_CATALOG_ENTRIES "${entry}")
  set_property(GLOBAL APPEND PROPERTY LOOPWALK_PROGRAMS ${name})
endfunction()

# Writes <output> from <template> once every program is registered (when the
# top-level folder has been read), with @LOOPWALK_CATALOG_ENTRIES@ replaced by
# the entries in the order of registration.
function(loopwalk_write_catalog template output)
  # A deferred call expands its arguments when it runs, where this
  # function's variables are gone: they go in as they are now.
  cmake_language(EVAL CODE "
    cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]]
                   CALL loopwalk_configure_catalog [[${template}]] [[${output}]])")
endfunction()

function(loopwalk_configure_catalog template output)
  get_property(entries GLOBAL PROPERTY LOOPWALK_CATALOG_ENTRIES)
  list(JOIN entries "\n    " LOOPWALK_CATALOG_ENTRIES)
  configure_file(${template} ${output} @ONLY)
endfunction()
