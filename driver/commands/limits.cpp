/*
 * Prints a machine's limits as a table and writes them as JSON, taking them from the history or
 * from a fresh run of the kernels' program. Both ways use the same key, the CPU model and host, so
 * limits stored by one run are found by a later cached one. A fresh run checks the history and
 * pins itself first, then measures, prints, writes the file and stores last, so that a failed
 * store still leaves the table and the file.
 */
#include "driver/commands/limits.hpp"

#include "driver/base/files.hpp"
#include "driver/base/outcome.hpp"
#include "driver/base/progress.hpp"
#include "driver/base/text.hpp"
#include "driver/commands/run_output.hpp"
#include "driver/measures/limit_kernels.hpp"
#include "driver/measures/machine.hpp"
#include "driver/model/history.hpp"
#include "driver/model/json_fields.hpp"
#include "driver/model/machine_limits_json.hpp"
#include "driver/model/provenance.hpp"
#include "driver/process/termination.hpp"
#include "driver/report/console.hpp"
#include "driver/report/limits_table.hpp"
#include "driver/runner/limits_run.hpp"
#include "driver/runner/run.hpp"

#include <array>
#include <fmt/format.h>
#include <iostream>

namespace loopwalk {

namespace fs = std::filesystem;

namespace {

// Reads only: it neither starts a kernel nor makes a history, and it writes a file only when one
// is named, where measure has a default.
int print_cached(const LimitsOptions& options, const MachineKey& key) {
  if (!fs::exists(options.history)) {
    diagnose(fmt::format("{}: no such history, so no limits are kept: measure them with loopwalk limits",
                         escaped(options.history.string())));
    return status_error;
  }
  std::optional<MachineLimitsSet> limits;
  try {
    limits = History(options.history, HistoryAccess::read).cached_limits(key.cpu_model, key.host);
  } catch (const HistoryError& error) {
    diagnose(escaped(error.what()));
    return status_error;
  }
  // An empty result means the history was readable but holds nothing under this key, which is told
  // apart from the failure to read above.
  if (!limits) {
    diagnose(fmt::format("{} keeps no limits of this machine ({}, {}): measure them with loopwalk limits",
                         escaped(options.history.string()), escaped(key.cpu_model), escaped(key.host)));
    return status_error;
  }
  std::cout << report::limits_table(*limits);
  if (options.output) {
    try {
      write_whole_file(*options.output, json_fields::document(limits_json(*limits)));
    } catch (const FileError& error) {
      diagnose(error.what());
      return status_error;
    }
    std::cout << '\n';
    report::print_written(std::cout, std::array{*options.output});
  }
  return status_passed;
}

// Throws LimitsError when the program is absent; what run_kernels throws passes through to
// measure, which turns both into a status.
MachineLimitsSet measured_limits(const LimitsOptions& options, const Machine& machine, const MachineKey& key) {
  const fs::path program = options.kernels_dir / limits_program_name;
  if (!fs::exists(program)) {
    throw LimitsError(fmt::format("{}: no such program: the kernels' program is built with the suite's programs",
                                  escaped(program.string())));
  }
  // The same plan drives the run and the reading of its trials, so both calls below must get this
  // one object.
  const LimitsPlan plan = limits_plan(machine);
  MachineLimitsSet limits;
  // An unpinned measurement is recorded as processor -1.
  limits.provenance = {key.cpu_model, key.host, utc_now(), options.pin_cpu.value_or(-1)};
  {
    // Progress goes to standard error, which keeps standard output to the table and the list of
    // files.
    Progress progress(stderr);
    const std::vector<KernelTrials> trials =
        run_kernels(plan, program, [&](double done) { progress.show("measuring the machine's limits", done); });
    progress.finish();
    limits.states = limits_by_state(plan, trials);
  }
  return limits;
}

int measure(const LimitsOptions& options, const Machine& machine, const MachineKey& key) {
  const HistoryFolder history_folder = options.history_given ? HistoryFolder::must_exist : HistoryFolder::make;
  // The opened history is dropped at once and opened again for the store, so it is not held while
  // the kernels run.
  if (options.record_history) {
    // Found out before the kernels run, not after.
    try {
      (void)open_for_recording(options.history, history_folder);
    } catch (const HistoryError& error) {
      diagnose("the limits could not be kept: " + std::string(error.what()) + " (--no-history measures without)");
      return status_error;
    }
  }
  // Has to come before the kernels start, as a program takes its processor binding from the driver
  // when it is launched.
  if (options.pin_cpu) {
    if (const auto failure = pin_to(*options.pin_cpu)) {
      diagnose(*failure);
      return status_error;
    }
  }
  MachineLimitsSet limits;
  try {
    limits = measured_limits(options, machine, key);
  } catch (const LimitsError& error) {
    // A signal can surface as a LimitsError, so it is looked for first; the command then ends with
    // the signal's status and no diagnostic.
    if (const int signal_number = termination_signal(); signal_number != 0) {
      return status_for_signal(signal_number);
    }
    diagnose(std::string("the limits could not be measured: ") + error.what());
    return status_error;
  } catch (const LaunchError& error) {
    diagnose(error.what());
    return status_error;
  }
  std::cout << report::limits_table(limits);
  // Only the default folder is made when missing; for a file the user names, no folder is created
  // here.
  const fs::path output = options.output.value_or(fs::path(results_root) / limits_file_name);
  try {
    if (!options.output) {
      fs::create_directories(output.parent_path());
    }
    write_whole_file(output, json_fields::document(limits_json(limits)));
  } catch (const std::exception& error) {
    diagnose(error.what());
    return status_error;
  }
  std::cout << '\n';
  report::print_written(std::cout, std::array{output});
  if (options.record_history) {
    try {
      // The table and the file are already out, so a failure here changes only the exit status.
      open_for_recording(options.history, history_folder).store_limits(limits);
    } catch (const HistoryError& error) {
      diagnose(error.what());
      return status_error;
    }
  }
  return status_passed;
}

} // namespace

// The machine is read even for cached limits, because the lookup key comes from it.
int limits_command(const LimitsOptions& options) {
  const Machine machine = read_machine();
  const MachineKey key = limits_key(machine);
  return options.cached ? print_cached(options, key) : measure(options, machine, key);
}

} // namespace loopwalk
