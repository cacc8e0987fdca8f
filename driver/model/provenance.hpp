// Where a set of figures comes from: the build facts fixed when the driver
// was built and the time; the machine is read by driver/measures/machine.hpp.
#pragma once

#include "driver/model/results.hpp"

#include <string>

namespace loopwalk {

// The compiler, flags, target and source revision of this build.
BuildFacts build_facts();

// Records which level's programs the driver runs (as the install folder
// names it: "x86-64", "native") and why, e.g. "x86-64-v3, the highest level
// this CPU supports". The levels of an installed tree are built alike but for
// -march, so the recorded flags name the level run rather than the driver's.
void record_target(BuildFacts& build, const std::string& level, const std::string& choice);

// Now, in ISO 8601, UTC.
std::string utc_now();

// What `loopwalk --version` prints: the build facts, one per line.
std::string version_text();

} // namespace loopwalk
