// compare's flags: declared on the command line as text, converted into its
// options once parsed.
#pragma once

#include "driver/cli/options.hpp"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace loopwalk {

struct CompareText {
  std::vector<std::string> files;
  std::string threshold;
  std::string format{report::comparison_formats.front().name};
  std::string plot;
};

CLI::App* add_compare_command(CLI::App& app, CompareText& text);

CompareOptions compare_options_of(const CompareText& text);

} // namespace loopwalk
