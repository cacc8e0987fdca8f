/*
 * Offers counting under cachegrind as a subcommand, in two stages. Before parsing, the flags are
 * bound to the strings and the bool of a CountersText that the caller owns; after it, those texts
 * are checked and converted into CountersOptions. The CountersText has to outlive the parse, since
 * CLI11 writes through the references it was given.
 */
#include "driver/cli/counters_flags.hpp"

#include "driver/base/files.hpp"
#include "driver/cli/values.hpp"
#include "driver/report/written_files.hpp"

#include <fmt/format.h>

namespace loopwalk {

namespace {

// A simulated run is some 50 times slower than the program itself.
constexpr std::string_view default_simulation_timeout = "3600";

} // namespace

CLI::App* add_counters_command(CLI::App& app, CountersText& text) {
  CLI::App* counters = app.add_subcommand(
      "counters", "Counts each kernel's instructions, memory accesses, cache misses and branch "
                  "mispredictions under cachegrind, per step, and checks its stated work.");
  // Set before parsing: CLI11 writes a bound string only when its flag is given, so this timeout
  // stands unless the user names another.
  text.selection.timeout = default_simulation_timeout;
  add_selection_options(*counters, text.selection,
                        "explicit orders, comma-separated decimal integers from 1, instead of a size class");
  // Taken from a default CountersOptions, so that leaving out --size converts back to the same
  // class. The excludes below looks --orders up by name and throws when it is not declared, so the
  // selection options must come first.
  text.size = name_of(CountersOptions{}.size);
  counters->add_option("-s,--size", text.size,
                       "named set of orders, those of a timed run of the same class, so that the counts "
                       "stand beside its times: quick (seconds), default (about two minutes on two cores, "
                       "most of it the character programs at 2000), full (longer); each program runs those "
                       "up to its capacity:" +
                           describe_size_classes())
      ->type_name("CLASS")
      ->excludes("--orders");
  counters->add_option("-o,--output", text.output,
                       fmt::format("folder for the results and plots (default: {}); the run "
                                   "first removes the files it writes there ({})",
                                   default_output_text(), name_patterns(report::counters_files)))
      ->type_name("DIR");
  add_jobs_option(*counters, text.workers, "simulations");
  counters->add_flag("--no-plot", text.no_plot,
                     fmt::format("write no plot files ({})", name_patterns(report::misses_plot_names)));
  return counters;
}

CountersOptions counters_options_of(const CountersText& text, const CLI::App& counters) {
  CountersOptions options;
  options.selection = selection_of(text.selection, counters);
  options.size = parse_size("--size", text.size);
  // Empty means not given, as parse_command_line has already refused an explicitly empty value;
  // the default of CountersOptions then stays.
  if (!text.output.empty()) {
    options.output = text.output;
  }
  options.workers = jobs_of(text.workers);
  options.plot = !text.no_plot;
  return options;
}

} // namespace loopwalk
