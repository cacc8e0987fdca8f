/*
 * Runs the jobs on several workers and keeps just the rows that did not pass. Each job fills the
 * slot of its own index, so the order of running does not show in the result, while one mutex
 * guards the counts and the observer's calls.
 */
#include "driver/runner/verification.hpp"

#include "driver/process/termination.hpp"
#include "driver/process/worker_pool.hpp"
#include "driver/runner/run.hpp"

#include <algorithm>
#include <mutex>
#include <numeric>

namespace loopwalk {

std::vector<Row> verify(const std::vector<Job>& jobs, const VerifySettings& settings,
                        const VerifyObserver& observe) {
  // The longest runs start first so that no worker is left with one at the end.
  std::vector<std::size_t> by_cost(jobs.size());
  std::iota(by_cost.begin(), by_cost.end(), std::size_t{0});
  std::ranges::stable_sort(by_cost, std::greater<>{}, [&](std::size_t index) {
    // A missing order or order 0 counts as 1. The cube is taken in double because 2000 cubed, 8e9,
    // already exceeds 32 bits.
    const auto n = static_cast<double>(std::max(1, jobs[index].order.value_or(1)));
    return n * n * n;
  });

  std::vector<std::optional<Row>> rows(jobs.size());
  std::mutex progress;
  std::size_t checked = 0;
  std::size_t mismatches = 0;
  in_parallel(
      by_cost, settings.workers,
      [&](std::size_t index) {
        rows[index] = check_once(jobs[index], settings.bin_dir, settings.timeout);
        const std::scoped_lock lock(progress);
        ++checked;
        if (!rows[index]->passed()) {
          ++mismatches;
        }
        observe(checked, jobs.size(), mismatches);
      },
      [] { return termination_signal() != 0; });
  std::vector<Row> failed;
  for (std::optional<Row>& row : rows) {
    // A slot is still empty when a signal came before its job was taken.
    if (row && !row->passed()) {
      failed.push_back(std::move(*row));
    }
  }
  return failed;
}

} // namespace loopwalk
