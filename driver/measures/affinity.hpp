// The processors this driver may run on: its affinity mask, which taskset,
// cgroups and container limits narrow, and which its programs inherit.
#pragma once

#include <string>
#include <vector>

namespace loopwalk {

// The allowed processors in increasing order; processor 0 alone when the
// mask cannot be read.
std::vector<int> allowed_processors();

// The processor a timed run binds to unless told otherwise: the last one
// allowed, since processor 0 carries most of the kernel's own work (timers,
// interrupts) on many systems. `taskset -c N` narrows the mask to N, so runs
// started side by side that way each get their own.
int default_pinned_processor(const std::vector<int>& allowed);

// The processors as a list such as "0-3,8,10-11".
std::string processor_list(const std::vector<int>& processors);

} // namespace loopwalk
