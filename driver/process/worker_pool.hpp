// Many child processes at once: a fixed number of threads take the tasks in
// a given order, each running one to its end before it takes the next.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

namespace loopwalk {

// Runs task(index) for every index of `order`, taken in that order by
// `workers` threads (the caller's among them); once `stopped` says so, no
// thread takes another. A task that throws stops the others taking more,
// and the first exception thrown leaves this call once all have ended.
void in_parallel(std::span<const std::size_t> order, unsigned workers, const std::function<void(std::size_t)>& task,
                 const std::function<bool()>& stopped = [] { return false; });

} // namespace loopwalk
