// The timed run's flags, on the command line itself: declared as text,
// converted into its options once parsed.
#pragma once

#include "driver/cli/command_options.hpp"
#include "driver/cli/selection_flags.hpp"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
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

// The processor --pin names, checked against those the driver may run on;
// the default one without it; none with --no-pin.
std::optional<int> pinned_processor_of(const std::string& pin, bool no_pin);

// The seed --seed gives, none without it.
std::optional<std::uint64_t> seed_of(const std::string& seed);

// Declares --pin and --no-pin on the app, the texts they fill.
void add_pin_options(CLI::App& app, std::string& pin, bool& no_pin);

// Describes the timed run as the app's own and declares its flags on it.
void add_run_options(CLI::App& app, RunText& text);

RunOptions run_options_of(const RunText& text, const CLI::App& app);

} // namespace loopwalk
