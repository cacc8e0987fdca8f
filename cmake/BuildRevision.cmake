# Run at build time (cmake -P): writes the header that names the git revision
# of the sources being built, "-dirty" when they differ from it, and rewrites
# it only when that changes, so that a commit followed by a plain rebuild
# records the new revision and an unchanged tree recompiles nothing.
#   -DSOURCE_DIR=<tree>  -DOUTPUT=<header>
find_package(Git QUIET)
set(revision "unknown")
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
                  OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND described)
    set(revision "${described}")
  endif()
endif()
set(text "// Generated at build time by cmake/BuildRevision.cmake: the revision of the
// sources this driver was built from.
#pragma once

namespace loopwalk::build_revision {

inline constexpr const char* revision = R\"(${revision})\";

} // namespace loopwalk::build_revision
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
