/*
 * Threads draw positions in `order` from one shared atomic counter, so no index is handed out
 * twice. The first exception is kept under a lock and rethrown to the caller.
 */
#include "driver/process/worker_pool.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace loopwalk {

void in_parallel(std::span<const std::size_t> order, unsigned workers, const std::function<void(std::size_t)>& task,
                 const std::function<bool()>& stopped) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failure_lock;
  const auto work = [&] {
    try {
      for (std::size_t taken = next++; taken < order.size() && !failed && !stopped(); taken = next++) {
        task(order[taken]);
      }
    } catch (...) {
      const std::scoped_lock locked(failure_lock);
      if (!failure) {
        failure = std::current_exception();
      }
      failed = true;
    }
  };
  {
    // The jthreads join when this scope closes, so `failure` is read afterwards without the lock.
    // With 0 or 1 workers the caller runs everything itself.
    std::vector<std::jthread> threads;
    for (unsigned worker = 1; worker < std::max(workers, 1U); ++worker) {
      threads.emplace_back(work);
    }
    work();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

} // namespace loopwalk
