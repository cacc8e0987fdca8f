/*
 * Asks the kernel which processors this process may run on, picks one of them for pinning and
 * prints such a list in compact form.
 */
#include "driver/measures/affinity.hpp"

#include <sched.h>

namespace loopwalk {

std::vector<int> allowed_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) {
    return {0};
  }
  std::vector<int> processors;
  // Counting upwards yields the increasing order that default_pinned_processor and processor_list
  // rely on.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(static_cast<std::size_t>(cpu), &set)) {
      processors.push_back(cpu);
    }
  }
  return processors.empty() ? std::vector<int>{0} : processors;
}

int default_pinned_processor(const std::vector<int>& allowed) { return allowed.empty() ? 0 : allowed.back(); }

std::string processor_list(const std::vector<int>& processors) {
  std::string list;
  for (std::size_t first = 0; first < processors.size();) {
    std::size_t last = first;
    // Extends the run while the numbers are consecutive: 0, 1, 2, 3, 8 gives "0-3" and then "8"
    // alone.
    while (last + 1 < processors.size() && processors[last + 1] == processors[last] + 1) {
      ++last;
    }
    list += (list.empty() ? "" : ",") + std::to_string(processors[first]);
    if (last > first) {
      list += "-" + std::to_string(processors[last]);
    }
    first = last + 1;
  }
  return list;
}

} // namespace loopwalk
