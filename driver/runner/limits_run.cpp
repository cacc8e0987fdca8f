/*
 * Runs the kernels' program for each planned run, round after round, and gathers the trials it
 * prints. The first run that is interrupted, fails or prints something else throws, so the caller
 * gets a full set of trials or none.
 */
#include "driver/runner/limits_run.hpp"

#include "driver/base/text.hpp"
#include "driver/process/process.hpp"
#include "driver/process/termination.hpp"
#include "driver/runner/run.hpp"

#include <fmt/format.h>

namespace loopwalk {

namespace {

// Bounds how much unexpected output an error message quotes.
constexpr std::size_t quoted_output_bytes = 120;

std::string run_name(const KernelRun& run) {
  return fmt::format("{} {}", run.kernel, run.working_set_bytes);
}

std::vector<KernelTrial> trials_of_run(const KernelRun& run, const LimitsPlan& plan,
                                       const std::filesystem::path& program) {
  ProcessOptions options;
  options.arguments = kernel_arguments(run, plan);
  options.source = InputSource::closed;
  options.timeout = kernel_run_timeout;
  const ProcessResult result = run_process(program, options);
  // Asked before fault_of, which does not look at the interruption and would report such a run as
  // a fault of the kernel.
  if (const int signal_number = interruption_of(result); signal_number != 0) {
    throw LimitsError("interrupted by signal " + signal_text(signal_number));
  }
  // Whatever it printed passes here: its trials are read next.
  if (const std::optional<std::string> fault = fault_of(result, result.out, kernel_run_timeout)) {
    throw LimitsError(fmt::format("{} {}: {}", escaped(program.string()), run_name(run), *fault));
  }
  std::optional<std::vector<KernelTrial>> trials = parse_trials(result.out);
  // Output that parses but holds the wrong number of trials is refused too, so each list returned
  // has exactly plan.trials entries.
  if (!trials || trials->size() != static_cast<std::size_t>(plan.trials)) {
    throw LimitsError(fmt::format("{} {}: printed {}, not {} lines of units, nanoseconds and the clock's witness",
                                  escaped(program.string()), run_name(run),
                                  loopwalk::quoted(bounded(result.out, quoted_output_bytes, result.out_bytes_total)),
                                  plan.trials));
  }
  return std::move(*trials);
}

} // namespace

std::vector<KernelTrials> run_kernels(const LimitsPlan& plan, const std::filesystem::path& program,
                                      const LimitsProgress& progress) {
  std::vector<KernelTrials> trials(plan.runs.size());
  // A floating-point total keeps the share below from being an integer division.
  const double total = static_cast<double>(plan.runs.size()) * plan.invocations;
  double done = 0;
  for (int invocation = 0; invocation < plan.invocations; ++invocation) {
    // With kernels A and B and three invocations the order is A B A B A B; trials[0] collects A's
    // three lists, and progress goes 1/6, 2/6 up to 1.
    for (std::size_t index = 0; index < plan.runs.size(); ++index) {
      trials[index].push_back(trials_of_run(plan.runs[index], plan, program));
      if (progress) {
        progress(++done / total);
      }
    }
  }
  return trials;
}

} // namespace loopwalk
