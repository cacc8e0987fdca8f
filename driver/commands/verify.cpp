#include "driver/commands/verify.hpp"

#include "driver/base/outcome.hpp"
#include "driver/base/progress.hpp"
#include "driver/process/termination.hpp"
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
  const VerifySettings settings{options.selection.bin_dir, options.workers, options.selection.timeout};
  std::vector<Row> failed;
  {
    Progress progress(stderr);
    failed = verify(plan.jobs, settings, [&](std::size_t checked, std::size_t total, std::size_t mismatches) {
      progress.show("verify: " + std::to_string(checked) + " of " + std::to_string(total) + " runs checked, " +
                        std::to_string(mismatches) + " failed",
                    static_cast<double>(checked) / static_cast<double>(total));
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
