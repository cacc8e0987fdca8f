// The timed run's flags, on the command line itself: declared as text,
// converted into its options once parsed.
#pragma once

#include "driver/cli/command_options.hpp"
#include "driver/cli/selection_flags.hpp"

#include <CLI/CLI.hpp>

#include <string>

namespace loopwalk {

struct RunText {
  SelectionText selection;
  std::string size;
  std::string min_runs;
  std::string max_runs;
  std::string precision;
  std::string ratio_precision;
  std::string max_time;
  std::string runs;
  std::string seed;
  std::string pin;
  bool no_pin = false;
  std::string output;
  bool no_plot = false;
  std::string history;
  bool no_history = false;
};

// Describes the timed run as the app's own and declares its flags on it.
void add_run_options(CLI::App& app, RunText& text);

RunOptions run_options_of(const RunText& text, const CLI::App& app);

} // namespace loopwalk
