// The flags that list builds to make (compilers, levels, extra flag sets,
// the cache), shared by the builds command and compare --run, and the
// builds command itself.
#pragma once

#include "driver/cli/command_options.hpp"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace loopwalk {

struct BuildListText {
  std::string compilers;
  std::string levels;
  std::vector<std::string> flag_sets;
  std::string cache;
};

// Adds the flags to the command; returns them, for the command to tie to
// its own.
std::vector<CLI::Option*> add_build_list_flags(CLI::App& command, BuildListText& text);

// The list the flags give, of the programs chosen; no compiler when
// --compilers was not given.
BuildList build_list_of(const BuildListText& text, std::vector<const ProgramInfo*> programs);

struct BuildsText {
  BuildListText list;
  std::string programs;
};

CLI::App* add_builds_command(CLI::App& app, BuildsText& text);

BuildsOptions builds_options_of(const BuildsText& text);

} // namespace loopwalk
