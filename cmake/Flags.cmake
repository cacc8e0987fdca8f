# Compiler flags shared by every target of the suite.
#
# The programs exist to be timed, and what users time is the memory walk each
# kernel states. So in every configuration:
#  - floating-point contraction is off and no fast-math is used: every product
#    and sum is rounded to double on its own, as the totals require;
#  - the loop-nest transformations that would change the stated walk are off
#    (g++ turns them on at -O3): loop interchange, unroll-and-jam, loop
#    splitting (which would drop the steps of a direct-order scan that compare
#    nothing), loop distribution, the replacement of fill loops by library
#    calls, and path splitting (which duplicates the code after a branch and
#    then drops the stores that write back the value just read, so a sweep
#    would no longer write every element at every step). Vectorising an
#    innermost loop in its own direction stays allowed.
# clang++ runs none of the nest transformations in its default pipeline; it
# only needs its loop-idiom pass kept from turning fill loops into memset.

add_compile_options(-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow)
add_compile_options(-ffp-contract=off -fno-fast-math)

# LOOPWALK_WALK=unconstrained is the opposite build, for comparing compilers:
# the nest transformations stay as -O3 has them, so the programs may no longer
# walk memory as stated. The driver records which kind of build it timed.
set(LOOPWALK_WALK "faithful" CACHE STRING
    "faithful: keep every stated loop nest; unconstrained: let -O3 transform them")
set_property(CACHE LOOPWALK_WALK PROPERTY STRINGS faithful unconstrained)
if(NOT LOOPWALK_WALK MATCHES "^(faithful|unconstrained)$")
  message(FATAL_ERROR "LOOPWALK_WALK must be faithful or unconstrained, not '${LOOPWALK_WALK}'")
endif()

# The options that keep the stated walks, one list entry per option (the walk
# check of tests/walk takes them from here to build the unconstrained form).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(LOOPWALK_WALK_KEEPING_OPTIONS
      -fno-loop-interchange
      -fno-loop-unroll-and-jam
      -fno-split-loops
      -fno-tree-loop-distribution
      -fno-tree-loop-distribute-patterns
      -fno-split-paths)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # clang++ runs none of the nest transformations in its default pipeline;
  # its loop-idiom pass is kept from turning fill loops into memset.
  set(LOOPWALK_WALK_KEEPING_OPTIONS "-mllvm -disable-loop-idiom-all")
endif()
# The options that would undo either rule above in a faithful build, from
# whatever compiler: the rounding of every operation on its own, and the
# stated nests (the positive forms of the options that keep them, graphite's
# nest rewriting, and -mllvm, through which any of clang's passes can be
# turned on). A faithful build refuses them in CMAKE_CXX_FLAGS, and the
# driver refuses them in the flags it is asked to build with.
set(LOOPWALK_WALK_BREAKING_OPTIONS
    -ffast-math -Ofast -ffp-contract=fast -ffp-contract=on -funsafe-math-optimizations
    -fassociative-math -freciprocal-math
    -floop-interchange -floop-unroll-and-jam -fsplit-loops -ftree-loop-distribution
    -ftree-loop-distribute-patterns -fsplit-paths -floop-nest-optimize -fgraphite-identity
    -mllvm)
if(LOOPWALK_WALK STREQUAL "faithful")
  separate_arguments(given_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  foreach(option IN LISTS given_flags)
    if(option IN_LIST LOOPWALK_WALK_BREAKING_OPTIONS)
      message(FATAL_ERROR "CMAKE_CXX_FLAGS holds ${option}, which breaks the stated walks: "
                          "build it with LOOPWALK_WALK=unconstrained")
    endif()
  endforeach()
  add_compile_definitions(LOOPWALK_FAITHFUL_WALK)
  foreach(option IN LISTS LOOPWALK_WALK_KEEPING_OPTIONS)
    add_compile_options("SHELL:${option}")
  endforeach()
endif()

# LOOPWALK_TARGET is the instruction set the programs are compiled for:
# x86-64 (the baseline every x86-64 machine runs), x86-64-v3 (AVX2),
# x86-64-v4 (AVX-512) or native (this machine's own, the default: the release
# build is timed on the machine that builds it, and at baseline x86-64 the
# compilers cannot vectorise the conditional reads of the sweeps with masked
# loads). The driver records it with every result.
# LOOPWALK_TARGETS lists them lowest first, the order in which whatever
# lists a build's levels gives them.
set(LOOPWALK_TARGETS x86-64 x86-64-v3 x86-64-v4 native)
list(JOIN LOOPWALK_TARGETS ", " target_names)
set(LOOPWALK_TARGET "native" CACHE STRING "instruction set: ${target_names}")
set_property(CACHE LOOPWALK_TARGET PROPERTY STRINGS ${LOOPWALK_TARGETS})
if(NOT LOOPWALK_TARGET IN_LIST LOOPWALK_TARGETS)
  message(FATAL_ERROR "LOOPWALK_TARGET must be one of ${target_names}, not '${LOOPWALK_TARGET}'")
endif()
add_compile_options(-march=${LOOPWALK_TARGET})

# -march=native also tunes for the processor kind the compiler takes this
# machine for. Where that tuning was measured to slow a program, a native
# build tunes otherwise; the instruction set stays this machine's, and the
# walk is untouched. Processor kinds nobody has measured keep the compiler's
# own choice, which is what native asks for. The named levels tune for
# generic whatever the machine, and so do the figures the tests count.
#  - g++ 12 on AMD Zen 3 (family 25, models 0x00-0x0f and 0x20-0x5f) tunes
#    for znver3, and boolprod-sweep at 500 ran 35.6 ms against 19.5 ms
#    tuned for generic (31 interleaved pinned rounds): tuned for generic.
#  - g++ 12 on AMD Zen 5 (family 26), which it predates and takes for
#    znver3: its own choice stays; tuned for generic, charmatch-direct at 2000
#    ran 1.13x and boolprod-direct at 500 1.08x as long, every other program
#    within 2.5 % (11 interleaved rounds pinned to one processor).
function(loopwalk_native_tuning result)
  set(${result} "" PARENT_SCOPE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT EXISTS /proc/cpuinfo)
    return()
  endif()
  file(STRINGS /proc/cpuinfo vendor LIMIT_COUNT 1 REGEX "^vendor_id")
  file(STRINGS /proc/cpuinfo family LIMIT_COUNT 1 REGEX "^cpu family")
  file(STRINGS /proc/cpuinfo model LIMIT_COUNT 1 REGEX "^model[ \t]*:")
  string(REGEX REPLACE ".*: *" "" vendor "${vendor}")
  string(REGEX REPLACE ".*: *" "" family "${family}")
  string(REGEX REPLACE ".*: *" "" model "${model}")
  if(vendor STREQUAL "AuthenticAMD" AND family EQUAL 25
     AND (model LESS 16 OR (model GREATER_EQUAL 32 AND model LESS 96)))
    set(${result} generic PARENT_SCOPE)
  endif()
endfunction()
if(LOOPWALK_TARGET STREQUAL "native")
  loopwalk_native_tuning(native_tuning)
  if(native_tuning)
    add_compile_options(-mtune=${native_tuning})
  endif()
endif()

# valgrind 3.19, whose simulation the counters and the work checks run on,
# decodes no AVX-512 instruction: whatever processor it runs on, it stops a
# program that uses one with SIGILL. Whether the target lets the compiler
# emit them is what the compiler defines for it.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -march=${LOOPWALK_TARGET} -dM -E -x c++ /dev/null
                OUTPUT_VARIABLE target_macros ERROR_QUIET)
if(target_macros MATCHES "#define __AVX512F__ ")
  set(LOOPWALK_TARGET_HAS_AVX512 ON)
else()
  set(LOOPWALK_TARGET_HAS_AVX512 OFF)
endif()

# "native" names no processor by itself; the results say which one the
# compiler took it to be, as it reports for -march=native.
function(loopwalk_native_cpu result)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -march=native -Q --help=target
                    OUTPUT_VARIABLE report ERROR_QUIET)
    string(REGEX MATCH "-march=[ \t]+([^ \t\n]+)" found "${report}")
  else()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -march=native "-###" -c -x c++ /dev/null
                    ERROR_VARIABLE report OUTPUT_QUIET)
    string(REGEX MATCH "\"-target-cpu\" \"([^\"]+)\"" found "${report}")
  endif()
  if(CMAKE_MATCH_1)
    set(${result} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${result} "unknown" PARENT_SCOPE)
  endif()
endfunction()
if(LOOPWALK_TARGET STREQUAL "native")
  loopwalk_native_cpu(native_cpu)
  set(LOOPWALK_TARGET_DESCRIPTION "native (${native_cpu})")
else()
  set(LOOPWALK_TARGET_DESCRIPTION "${LOOPWALK_TARGET}")
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports false -Wrestrict overlaps inside std::string concatenation
  # at -O3 (GCC bug 105329); nothing of the suite's own triggers it.
  add_compile_options(-Wno-restrict)
  # Plain unrolling of innermost loops keeps their walk and the order of
  # their steps; g++ does not unroll loops with a run-time trip count at -O3
  # by itself (clang++ does), and without it g++'s branchy inner loops run up
  # to twice as slow. Aligning loop heads to cache lines keeps a program's
  # time from depending on where its hot loop happens to land (seen to swing
  # 1.5x between otherwise equal builds).
  add_compile_options(-funroll-loops -falign-loops=64)
endif()

option(LOOPWALK_WERROR "Treat compiler warnings as errors" OFF)
if(LOOPWALK_WERROR)
  add_compile_options(-Werror)
endif()

option(LOOPWALK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(LOOPWALK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The programs (not the driver or the tests) link statically: a one-number
# program then starts without the dynamic loader and the shared C++ runtime,
# in the time and memory of the same loops written in C and linked
# dynamically; and without the sections of the static libraries that nothing
# calls, a seventh of each program. The sanitizers' runtimes exist only as
# shared libraries here, so a sanitized build links its programs dynamically.
if(LOOPWALK_SANITIZE)
  set(LOOPWALK_PROGRAM_LINK_OPTIONS "")
else()
  set(LOOPWALK_PROGRAM_LINK_OPTIONS -static -Wl,--gc-sections)
endif()

# A helper executable whose own memory must stay at a few pages (the
# runner's launcher, the runner's test fixtures): linked statically, and with
# no sanitizer runtime even in a sanitizer build.
function(loopwalk_static_unsanitized target)
  target_compile_options(${target} PRIVATE -fno-sanitize=all)
  target_link_options(${target} PRIVATE -static -fno-sanitize=all)
endfunction()

# Report which loops the optimiser changed, to check the release flags keep
# every stated nest (see README).
option(LOOPWALK_OPT_REPORT "Print the compiler's loop optimisation report" OFF)
if(LOOPWALK_OPT_REPORT)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fopt-info-loop-optimized)
  else()
    add_compile_options(-Rpass=loop.* -Rpass-missed=loop-vectorize)
  endif()
endif()
