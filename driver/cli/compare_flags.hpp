// compare's flags: declared on the command line as text, converted into its
// options once parsed.
#pragma once

#include "driver/cli/build_list_flags.hpp"
#include "driver/cli/command_options.hpp"
#include "driver/cli/selection_flags.hpp"

#include <CLI/CLI.hpp>

#include <string>
#include <variant>
#include <vector>

namespace loopwalk {

struct CompareText {
  std::vector<std::string> files;
  std::string threshold;
  std::string format{report::comparison_formats.front().name};
  std::string plot;
  // With --run, the files are two folders of programs, timed in one run.
  bool run = false;
  SelectionText selection; // the programs, orders and timeout, not where the programs come from
  std::string size;
  std::string seed;
  std::string pin;
  bool no_pin = false;
  std::string output;
  BuildListText builds; // made before the folders, and timed first
};

CLI::App* add_compare_command(CLI::App& app, CompareText& text);

// compare of files, or compare --run of two builds.
std::variant<CompareOptions, CompareRunOptions> compare_options_of(const CompareText& text, const CLI::App& compare);

} // namespace loopwalk
