// counters' flags: declared on the command line as text, converted into its
// options once parsed.
#pragma once

#include "driver/cli/command_options.hpp"
#include "driver/cli/selection_flags.hpp"

#include <CLI/CLI.hpp>

#include <string>

namespace loopwalk {

struct CountersText {
  SelectionText selection;
  std::string size;
  std::string output;
  std::string workers;
  bool no_plot = false;
};

CLI::App* add_counters_command(CLI::App& app, CountersText& text);

CountersOptions counters_options_of(const CountersText& text, const CLI::App& counters);

} // namespace loopwalk
