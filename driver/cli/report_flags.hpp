// report's flags: declared on the command line as text, converted into its
// options once parsed.
#pragma once

#include "driver/cli/command_options.hpp"

#include <CLI/CLI.hpp>

#include <string>

namespace loopwalk {

struct ReportText {
  std::string folder;
  std::string database = default_history().string();
};

CLI::App* add_report_command(CLI::App& app, ReportText& text);

ReportOptions report_options_of(const ReportText& text);

} // namespace loopwalk
