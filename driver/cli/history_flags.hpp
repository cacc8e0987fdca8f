// history's flags: declared on the command line as text, converted into its
// options once parsed.
#pragma once

#include "driver/cli/command_options.hpp"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace loopwalk {

struct HistoryText {
  std::string database = default_history().string();
  std::vector<std::string> merge;
  std::vector<std::string> add;
  std::string program;
  std::string order;
  std::string plot;
};

CLI::App* add_history_command(CLI::App& app, HistoryText& text);

HistoryOptions history_options_of(const HistoryText& text, const CLI::App& history);

} // namespace loopwalk
