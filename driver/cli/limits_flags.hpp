// limits' flags: declared on the command line as text, converted into its
// options once parsed.
#pragma once

#include "driver/cli/command_options.hpp"

#include <CLI/CLI.hpp>

#include <string>

namespace loopwalk {

struct LimitsText {
  bool cached = false;
  std::string bin_dir;
  std::string pin;
  bool no_pin = false;
  std::string output;
  std::string database = default_history().string();
  bool no_history = false;
};

CLI::App* add_limits_command(CLI::App& app, LimitsText& text);

LimitsOptions limits_options_of(const LimitsText& text, const CLI::App& limits);

} // namespace loopwalk
