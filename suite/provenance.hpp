// Where a set of figures comes from: the build facts fixed when the driver
// was built and the time; the machine is read by suite/machine.hpp.
#pragma once

#include "suite/results.hpp"

#include <string>

namespace suite {

// The compiler, flags, target and source revision of this build.
BuildFacts build_facts();

// Now, in ISO 8601, UTC.
std::string utc_now();

// What `loopwalk --version` prints: the build facts, one per line.
std::string version_text();

} // namespace suite
