#include "driver/commands/verify.hpp"

#include "driver/base/outcome.hpp"
#include "driver/base/progress.hpp"
#include "driver/process/termination.hpp"
#include "driver/process/worker_pool.hpp"
#include "driver/runner/run.hpp"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <numeric>

namespace loopwalk {

std::vector<Row> verify(const std::vector<Job>& jobs, const VerifySettings& settings,
                        const VerifyObserver& observe) {
  // The longest runs start first so that no worker is left with one at the end.
  std::vector<std::size_t> by_cost(jobs.size());
  std::iota(by_cost.begin(), by_cost.end(), std::size_t{0});
  std::ranges::stable_sort(by_cost, std::greater<>{}, [&](std::size_t index) {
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
    if (row && !row->passed()) {
      failed.push_back(std::move(*row));
    }
  }
  return failed;
}

int verify_command(const VerifyOptions& options) {
  const Plan plan = plan_jobs(options.selection.programs, options.selection.orders, verification_orders);
  for (const std::string& note : plan.notes) {
    diagnose(note);
  }
  if (plan.jobs.empty()) {
    diagnose("nothing to verify: no selected program takes any of the orders");
    return status_error;
  }
  const VerifySettings settings{options.selection.bin_dir, options.workers, options.selection.timeout};
  std::vector<Row> failed;
  {
    Progress progress(stderr);
    std::size_t shown_tenth = 0;
    failed = verify(plan.jobs, settings, [&](std::size_t checked, std::size_t total, std::size_t mismatches) {
      // Off a terminal, one line per tenth of the work.
      const std::size_t tenth = checked * 10 / total;
      if (progress.on_terminal() || tenth > shown_tenth) {
        shown_tenth = tenth;
        progress.show("verify: " + std::to_string(checked) + " of " + std::to_string(total) +
                      " runs checked, " + std::to_string(mismatches) + " failed");
      }
    });
  }
  for (const Row& row : failed) {
    std::cout << row.program << ' ' << (row.order ? std::to_string(*row.order) : "-") << ": "
              << row.reason << '\n';
  }
  if (const int signal_number = termination_signal(); signal_number != 0) {
    diagnose("interrupted before every run was checked");
    return status_for_signal(signal_number);
  }
  std::cout << "Verified " << plan.jobs.size() << " runs of " << options.selection.programs.size()
            << " programs on " << settings.workers << " workers: "
            << (failed.empty() ? "every record is the expected one"
                               : std::to_string(failed.size()) + " failed")
            << ".\n";
  return failed.empty() ? status_passed : status_failed;
}

} // namespace loopwalk
