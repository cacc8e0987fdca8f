// Recompiling the matrix programs with the compiler's loop optimisation
// report, and finding in that report the transformations that reorder the
// walk a program states or drop some of its steps.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace walk {

enum class Compiler { gnu, clang };

// The compiler behind a CMake compiler id, if the check knows its report.
std::optional<Compiler> compiler_of(std::string_view cmake_compiler_id);

// One translation unit of the build; its command line is kept as the shell
// words the compilation database holds, so it runs exactly as the build ran it.
struct CompileCommand {
  std::filesystem::path directory;
  std::filesystem::path source;
  std::vector<std::string> words;
};

// Every entry of a compile_commands.json.
std::vector<CompileCommand> read_compile_commands(const std::filesystem::path& database);

// The command as an unconstrained build runs it: without the options and the
// definition that keep the stated walks.
CompileCommand without_walk_flags(CompileCommand command);

// A forbidden transformation that a report shows.
struct Finding {
  std::filesystem::path file; // where the transformed loop is
  int line = 0;
  std::string message;        // the report's own words
  std::string_view why;       // why the walk no longer is the stated one
};

std::string describe(const Finding& finding);

struct LoopReport {
  CompileCommand command;
  bool compiled = false;
  std::string compiler_output; // what the compiler said when it failed
  std::vector<Finding> findings;
};

// Compiles all commands at once, each with the loop report added and its
// object and dumps written under `scratch`, and returns what every report
// shows, in the order of the commands.
std::vector<LoopReport> compile_with_loop_reports(const std::vector<CompileCommand>& commands,
                                                  Compiler compiler,
                                                  const std::filesystem::path& scratch);

// The command as the build would run it for another instruction-set level:
// its -march= replaced.
CompileCommand for_level(CompileCommand command, std::string_view level);

// Compiles all commands at once with the vectoriser's report added, objects
// written under `scratch`, and returns for each, in the order of the
// commands, the report's lines on the loops it vectorised in the command's
// own source file (not in the headers that file includes).
std::vector<std::vector<std::string>> vectorised_loops(const std::vector<CompileCommand>& commands,
                                                       Compiler compiler, const std::filesystem::path& scratch);

} // namespace walk
