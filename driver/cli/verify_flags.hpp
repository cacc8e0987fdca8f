// verify's flags: declared on the command line as text, converted into its
// options once parsed.
#pragma once

#include "driver/cli/command_options.hpp"
#include "driver/cli/selection_flags.hpp"

#include <CLI/CLI.hpp>

#include <string>

namespace loopwalk {

struct VerifyText {
  SelectionText selection;
  std::string workers;
};

CLI::App* add_verify_command(CLI::App& app, VerifyText& text);

VerifyOptions verify_options_of(const VerifyText& text, const CLI::App& verify);

} // namespace loopwalk
