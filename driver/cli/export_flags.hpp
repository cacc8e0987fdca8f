// export's flags: declared on the command line as text, converted into its
// options once parsed.
#pragma once

#include "driver/cli/command_options.hpp"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace loopwalk {

struct ExportText {
  std::string format;
  std::string file;
};

CLI::App* add_export_command(CLI::App& app, ExportText& text);

ExportOptions export_options_of(const ExportText& text);

} // namespace loopwalk
