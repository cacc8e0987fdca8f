/*
 * Declares the limits subcommand, which either measures this machine or, with --cached, prints
 * what the history holds, and converts its flags into LimitsOptions. Flags that matter only to a
 * measurement are made to exclude --cached, so CLI11 rejects the mix while parsing. The conversion
 * follows the same split and looks for the kernels' program and a processor only when measuring.
 */
#include "driver/cli/limits_flags.hpp"

#include "driver/cli/selection_flags.hpp"
#include "driver/measures/limit_kernels.hpp"
#include "driver/programs/install_layout.hpp"

#include <fmt/format.h>

namespace loopwalk {

CLI::App* add_limits_command(CLI::App& app, LimitsText& text) {
  CLI::App* limits = app.add_subcommand(
      "limits",
      fmt::format("Measures the limits of one core of this machine with generic kernels, pinned (--pin): the "
                  "latency of a dependent double add; the throughput of independent integer adds, byte compares "
                  "and scalar stores; the cost of a taken, a not-taken and a mispredicted branch and of the first "
                  "touch of a 4 KiB page; and the load, store and copy bandwidth with working sets sized to L1, "
                  "L2, L3 and memory. Each figure is the median of its trials with a 95 % interval over several "
                  "starts of the kernels' program. Prints them, writes {} and keeps them in the history for this "
                  "machine (its processor and host), in place of those kept before; --cached prints the kept "
                  "ones. Takes about {} s. Exits with 2 when they cannot be measured or read.",
                  limits_file_name, usual_limits_time.count()));
  // The pointer is kept because the measuring flags below name this one in their excludes. CLI11
  // applies an exclusion both ways, so the order on the command line does not matter.
  CLI::Option* cached =
      limits->add_flag("--cached", text.cached, "print the limits kept in the history for this machine; measure nothing");
  limits->add_option("--bin-dir", text.bin_dir,
                     "folder the kernels' program is taken from (default: that of the programs)")
      ->type_name("DIR")
      ->excludes(cached);
  // Must come before the loop, where get_option throws for a flag not yet declared.
  add_pin_options(*limits, text.pin, text.no_pin);
  // What only a measurement reads is refused beside --cached, not dropped.
  for (const char* measuring : {"--pin", "--no-pin"}) {
    limits->get_option(measuring)->excludes(cached);
  }
  limits->add_option("-o,--output", text.output,
                     fmt::format("the JSON file to write (default when measuring: {}/{}; with --cached: none)",
                                 results_root, limits_file_name))
      ->type_name("FILE");
  // Left compatible with --cached, as it also tells which history file the kept limits are read
  // from.
  CLI::Option* database =
      limits->add_option("--db", text.database, "the history file (default: " + default_history().string() + ")")
          ->type_name("FILE");
  limits->add_flag("--no-history", text.no_history, "keep the measured limits out of the history")
      ->excludes(database)
      ->excludes(cached);
  return limits;
}

LimitsOptions limits_options_of(const LimitsText& text, const CLI::App& limits) {
  LimitsOptions options;
  options.cached = text.cached;
  // Skipped with --cached, so printing kept limits does not fail because the kernels' program
  // cannot be found.
  if (!text.cached) {
    auto source = program_source(text.bin_dir, "");
    // program_source yields either a message or a source. The message is prefixed with --bin-dir
    // when that flag was given, else with the command's name, so the user is not pointed at a flag
    // they never typed.
    if (const auto* error = std::get_if<std::string>(&source)) {
      throw OptionError(fmt::format("{}: {}", text.bin_dir.empty() ? "limits" : "--bin-dir", *error));
    }
    options.kernels_dir = std::get<ProgramSource>(source).folder;
    options.pin_cpu = pinned_processor_of(text.pin, text.no_pin);
  }
  if (!text.output.empty()) {
    options.output = text.output;
  }
  options.history = text.database;
  // The database text is filled with the default path beforehand, so its content cannot tell a
  // given file from the default; the count can.
  options.history_given = limits.count("--db") > 0;
  options.record_history = !text.no_history;
  return options;
}

} // namespace loopwalk
