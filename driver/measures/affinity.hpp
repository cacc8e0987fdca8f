// The processors this driver may run on: its affinity mask, which taskset,
// cgroups and container limits narrow, and which its programs inherit.
#pragma once

#include <string>
#include <vector>

namespace loopwalk {

// The allowed processors in increasing order; processor 0 alone when the
// mask cannot be read.
std::vector<int> allowed_processors();

// The processors as a list such as "0-3,8,10-11".
std::string processor_list(const std::vector<int>& processors);

} // namespace loopwalk
