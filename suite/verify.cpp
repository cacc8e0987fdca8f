/*
 * Checks jobs on several threads and returns the rows that did not pass. Workers draw positions
 * from one atomic counter, and by_cost turns a position into a job. Each row goes into its job's
 * own slot, so the result keeps the order of the jobs however the threads finish. The counts and
 * the observer share one lock, so observe is not called by two workers at once.
 */
#include "suite/verify.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <numeric>
#include <thread>

namespace suite {

std::vector<Row> verify(const std::vector<Job>& jobs, const VerifySettings& settings,
                        const VerifyObserver& observe) {
  // The longest runs start first so that no worker is left with one at the end.
  std::vector<std::size_t> by_cost(jobs.size());
  std::iota(by_cost.begin(), by_cost.end(), std::size_t{0});
  std::ranges::stable_sort(by_cost, std::greater<>{}, [&](std::size_t index) {
    const auto n = static_cast<double>(jobs[index].order.value_or(1));
    return n * n * n;
  });

  std::vector<Row> rows(jobs.size());
  std::atomic<std::size_t> next{0};
  std::mutex progress;
  std::size_t checked = 0;
  std::size_t mismatches = 0;
  const auto work = [&] {
    for (std::size_t taken = next++; taken < jobs.size(); taken = next++) {
      const std::size_t index = by_cost[taken];
      rows[index] = check_once(jobs[index], settings.bin_dir, settings.timeout);
      const std::scoped_lock lock(progress);
      ++checked;
      if (!rows[index].passed()) {
        ++mismatches;
      }
      observe(checked, jobs.size(), mismatches);
    }
  };
  {
    // Leaving this block joins the threads, so every slot is filled before the rows are filtered.
    std::vector<std::jthread> workers;
    for (unsigned worker = 0; worker < std::max(1U, settings.workers); ++worker) {
      workers.emplace_back(work);
    }
  }
  std::erase_if(rows, [](const Row& row) { return row.passed(); });
  return rows;
}

} // namespace suite
