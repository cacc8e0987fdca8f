/*
 * Checks the selected programs over the orders and turns the outcome into an exit status. The jobs
 * come from one plan, run under a progress display, and come back as the rows that failed, which
 * are printed before anything else is decided. A termination signal outranks failed rows, and an
 * empty plan is an error rather than a pass.
 */
#include "driver/commands/verify.hpp"

#include "driver/base/outcome.hpp"
#include "driver/base/progress.hpp"
#include "driver/process/termination.hpp"
#include "driver/report/verify_console.hpp"
#include "driver/runner/verification.hpp"

#include <iostream>

namespace loopwalk {

int verify_command(const VerifyOptions& options) {
  const Plan plan = plan_jobs(options.selection.programs, options.selection.orders, verification_orders);
  for (const std::string& note : plan.notes) {
    diagnose(note);
  }
  if (plan.jobs.empty()) {
    diagnose("nothing to verify: no selected program takes any of the orders");
    return status_error;
  }
  const VerifySettings settings{
      .bin_dir = options.selection.bin_dir, .workers = options.workers, .timeout = options.selection.timeout};
  std::vector<Row> failed;
  {
    // The inner block ends the display's lifetime before the report goes to standard output.
    Progress progress(stderr);
    failed = verify(plan.jobs, settings, [&](std::size_t checked, std::size_t total, std::size_t mismatches) {
      progress.show("verify: " + std::to_string(checked) + " of " + std::to_string(total) + " runs checked, " +
                        std::to_string(mismatches) + " failed",
                    static_cast<double>(checked) / static_cast<double>(total));
    });
  }
  report::print_failed_checks(std::cout, failed);
  // Tested before the summary, which gives the whole plan's size as the runs checked.
  if (const int signal_number = termination_signal(); signal_number != 0) {
    diagnose("interrupted before every run was checked");
    return status_for_signal(signal_number);
  }
  report::print_verified(std::cout, {.runs = plan.jobs.size(),
                                     .programs = options.selection.programs.size(),
                                     .workers = settings.workers,
                                     .failed = failed.size()});
  return failed.empty() ? status_passed : status_failed;
}

} // namespace loopwalk
