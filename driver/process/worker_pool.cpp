/*
 * The threads share one atomic position in the order, so each place is handed out once and a long
 * task holds up no thread but its own.
 */
#include "driver/process/worker_pool.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace loopwalk {

void in_parallel(std::span<const std::size_t> order, unsigned workers, const std::function<void(std::size_t)>& task,
                 const std::function<bool()>& stopped) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t taken = next++; taken < order.size() && !stopped(); taken = next++) {
      task(order[taken]);
    }
  };
  // The destructors join these threads, so the call returns after the last running task; next and
  // work are declared earlier and outlive them.
  std::vector<std::jthread> threads;
  for (unsigned worker = 1; worker < std::max(workers, 1U); ++worker) {
    threads.emplace_back(work);
  }
  work();
}

} // namespace loopwalk
