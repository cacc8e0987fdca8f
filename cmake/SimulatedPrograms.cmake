# The programs the simulator counts. valgrind decodes no AVX-512 instruction
# (cmake/Flags.cmake), and the figures the tests hold a count to are of one
# named level, since native code differs with the processor that builds it.
# So a build whose target is no level valgrind decodes by name (native,
# x86-64-v4) also builds the same sources for x86-64-v3, the highest level
# valgrind decodes, into <build>/bin/x86-64-v3: a build of its own of this
# source tree, with this build's compiler, flags, walk and warnings, of the
# programs alone. It is built where the target has AVX-512, for the counters
# command, which counts it in place of the timed programs, and in every build
# with the tests, which count it wherever they compare a count with a figure.
# x86-64-v3 rather than the native target less AVX-512: a named level gives
# the same code on every machine that builds it, and native turns on more
# than AVX-512 (on Zen 4 also GFNI, VAES and 256-bit VPCLMULQDQ) that valgrind
# does not all decode either.
#
# Sets LOOPWALK_SIMULATED_LEVEL (the highest level the simulator decodes),
# LOOPWALK_SIMULATED_BIN_DIR (where the programs the counters command counts
# are), LOOPWALK_SIMULATED_INSTALLED (whether those are a second build,
# installed as their level), LOOPWALK_FIGURES_LEVEL and
# LOOPWALK_FIGURES_BIN_DIR (the named level the tests count and where its
# programs are), and adds the target simulated_programs when there is a
# second build.

option(LOOPWALK_SIMULATED_BUILD
       "Build the programs for x86-64-v3 too when the target is no level valgrind decodes (off: another build holds them)" ON)

set(LOOPWALK_SIMULATED_LEVEL x86-64-v3)
set(LOOPWALK_SIMULATED_BIN_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set(LOOPWALK_SIMULATED_INSTALLED OFF)
set(LOOPWALK_FIGURES_LEVEL ${LOOPWALK_TARGET})
set(LOOPWALK_FIGURES_BIN_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
if(LOOPWALK_TARGET MATCHES "^x86-64(-v3)?$")
  return()
endif()
# A sanitized program cannot run under valgrind at all.
if(NOT LOOPWALK_SIMULATED_BUILD OR LOOPWALK_SANITIZE)
  return()
endif()
if(NOT LOOPWALK_TARGET_HAS_AVX512 AND NOT BUILD_TESTING)
  return()
endif()
set(simulated_bin_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${LOOPWALK_SIMULATED_LEVEL})
set(LOOPWALK_FIGURES_LEVEL ${LOOPWALK_SIMULATED_LEVEL})
set(LOOPWALK_FIGURES_BIN_DIR ${simulated_bin_dir})

set(simulated_cache_args
    -DCMAKE_CXX_COMPILER:FILEPATH=${CMAKE_CXX_COMPILER}
    -DCMAKE_BUILD_TYPE:STRING=${CMAKE_BUILD_TYPE}
    -DCMAKE_CXX_FLAGS:STRING=${CMAKE_CXX_FLAGS}
    -DCMAKE_CXX_FLAGS_RELEASE:STRING=${CMAKE_CXX_FLAGS_RELEASE}
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO:STRING=${CMAKE_CXX_FLAGS_RELWITHDEBINFO}
    -DLOOPWALK_TARGET:STRING=${LOOPWALK_SIMULATED_LEVEL}
    -DLOOPWALK_WALK:STRING=${LOOPWALK_WALK}
    -DLOOPWALK_WERROR:BOOL=${LOOPWALK_WERROR}
    -DLOOPWALK_PROGRAMS_OUTPUT_DIRECTORY:PATH=${simulated_bin_dir}
    -DBUILD_TESTING:BOOL=OFF)
if(CMAKE_C_COMPILER)
  list(APPEND simulated_cache_args -DCMAKE_C_COMPILER:FILEPATH=${CMAKE_C_COMPILER})
endif()

include(ExternalProject)
ExternalProject_Add(simulated_programs
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_BINARY_DIR}/simulated
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_CACHE_ARGS ${simulated_cache_args}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target programs
  # Every build looks at the sources again, as the build of the timed
  # programs does.
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

# Where the target has no AVX-512 the counters command counts the timed
# programs themselves, and the copy serves the tests alone.
if(NOT LOOPWALK_TARGET_HAS_AVX512)
  return()
endif()
set(LOOPWALK_SIMULATED_BIN_DIR ${simulated_bin_dir})
set(LOOPWALK_SIMULATED_INSTALLED ON)
# Installed beside the timed programs as the level they are, where the
# installed driver's counters find them.
install(DIRECTORY ${LOOPWALK_SIMULATED_BIN_DIR}/
        DESTINATION ${LOOPWALK_PROGRAMS_INSTALL_DIR}/${LOOPWALK_SIMULATED_LEVEL}
        COMPONENT programs USE_SOURCE_PERMISSIONS)
