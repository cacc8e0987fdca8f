// The release build keeps every loop nest the programs state: each matrix
// program's source (and the frame phases it includes), recompiled exactly as
// the build compiles it but with the loop report added, shows no forbidden
// transformation. Compiled without the walk-keeping flags, the same check must
// see the transformations the compilers are known to make to these sources.
#include "driver/programs/catalog.hpp"
#include "support/scratch_folder.hpp"
#include "walk/loop_report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The build's compile command for every matrix program's source.
std::vector<walk::CompileCommand> matrix_program_commands() {
  const std::vector<walk::CompileCommand> all = walk::read_compile_commands(LOOPWALK_COMPILE_COMMANDS);
  std::vector<walk::CompileCommand> commands;
  for (const loopwalk::ProgramInfo& program : loopwalk::all_programs()) {
    if (!program.reads_order()) {
      continue;
    }
    const auto command = std::ranges::find_if(
        all, [&](const walk::CompileCommand& entry) { return entry.source.stem() == program.name; });
    if (command == all.end()) {
      ADD_FAILURE() << "no compile command for " << program.name << " in " LOOPWALK_COMPILE_COMMANDS;
      continue;
    }
    commands.push_back(*command);
  }
  return commands;
}

std::string listed(const std::vector<walk::Finding>& findings) {
  std::string list;
  for (const walk::Finding& finding : findings) {
    list += "  " + walk::describe(finding) + '\n';
  }
  return list.empty() ? "  (none)\n" : list;
}

// What the compilers do to these sources when the walk-keeping flags are left
// out; the check has to see each of them.
struct KnownTransformation {
  walk::Compiler compiler;
  std::string_view program;  // whose source is compiled
  std::string_view file;     // the file name of the transformed loop
  std::string_view message;  // words of the report line
};

constexpr std::array known_transformations{
    // the mask fill
    KnownTransformation{walk::Compiler::gnu, "maskreal-direct", "maskreal-direct.cpp",
                        "loops interchanged in loop nest"},
    // the column sweep
    KnownTransformation{walk::Compiler::gnu, "charmatch-sweep", "charmatch-sweep.cpp",
                        "applying unroll and jam"},
    KnownTransformation{walk::Compiler::gnu, "charmatch-sweep", "charmatch-sweep.cpp",
                        "Duplicating join block"},
    // the clear of the result
    KnownTransformation{walk::Compiler::gnu, "boolprod-sweep", "phases.hpp", "library calls"},
    // frame::count_true_by_rows
    KnownTransformation{walk::Compiler::gnu, "charmatch-direct", "phases.hpp",
                        "OUTER LOOP VECTORIZED"},
    // the clear of the result
    KnownTransformation{walk::Compiler::clang, "boolprod-sweep", "phases.hpp", "memset"},
};

class Walk : public ::testing::Test {
protected:
  void SetUp() override {
    const auto known = walk::compiler_of(LOOPWALK_CXX_COMPILER_ID);
    if (!known) {
      GTEST_SKIP() << "the loop report of the compiler " LOOPWALK_CXX_COMPILER_ID " is not known";
    }
    compiler = *known;
  }

  // Compiles the commands with their loop reports; every one must compile.
  std::vector<walk::LoopReport> reports_of(const std::vector<walk::CompileCommand>& commands) const {
    std::vector<walk::LoopReport> reports =
        walk::compile_with_loop_reports(commands, compiler, scratch.path());
    for (const walk::LoopReport& report : reports) {
      EXPECT_TRUE(report.compiled) << report.command.source.string() << " did not compile:\n"
                                   << report.compiler_output;
    }
    return reports;
  }

  walk::Compiler compiler = walk::Compiler::gnu;
  testing_support::ScratchFolder scratch; // the objects and dumps
};

TEST_F(Walk, ReleaseBuildKeepsEveryStatedLoopNest) {
  for (const walk::LoopReport& report : reports_of(matrix_program_commands())) {
    EXPECT_TRUE(report.findings.empty())
        << "compiling " << report.command.source.string() << ":\n" << listed(report.findings);
  }
}

TEST_F(Walk, SeesTheTransformationsThatTheWalkFlagsPrevent) {
  std::vector<walk::CompileCommand> unconstrained;
  for (walk::CompileCommand& command : matrix_program_commands()) {
    unconstrained.push_back(walk::without_walk_flags(std::move(command)));
  }
  const std::vector<walk::LoopReport> reports = reports_of(unconstrained);

  for (const KnownTransformation& known : known_transformations) {
    if (known.compiler != compiler) {
      continue;
    }
    const auto report = std::ranges::find_if(reports, [&](const walk::LoopReport& candidate) {
      return candidate.command.source.stem() == known.program;
    });
    ASSERT_NE(report, reports.end()) << known.program;
    EXPECT_TRUE(std::ranges::any_of(report->findings,
                                    [&](const walk::Finding& finding) {
                                      return finding.file.filename() == known.file &&
                                             finding.message.find(known.message) != std::string::npos;
                                    }))
        << "compiling " << known.program << " without the walk flags, no finding \"" << known.message
        << "\" in " << known.file << "; the findings were:\n"
        << listed(report->findings);
  }
}

// The sweeps' innermost loops walk a column at unit stride and read only
// where an element is (still) true: with AVX-512's masked reads both
// compilers vectorise them in their own direction, which is what makes the
// sweeps as fast as the same loops written by hand. A change of source that
// loses it shows here on any machine, as only the compiler runs.
TEST_F(Walk, VectorisesTheSweepsForAvx512) {
  constexpr std::array sweeps{"charmatch-sweep", "boolprod-sweep", "boolprod-wide"};
  std::vector<walk::CompileCommand> commands;
  for (walk::CompileCommand& command : matrix_program_commands()) {
    if (std::ranges::find(sweeps, command.source.stem().string()) != sweeps.end()) {
      commands.push_back(walk::for_level(std::move(command), "x86-64-v4"));
    }
  }
  ASSERT_EQ(commands.size(), sweeps.size());
  const std::vector<std::vector<std::string>> vectorised = walk::vectorised_loops(commands, compiler, scratch.path());
  for (std::size_t index = 0; index < commands.size(); ++index) {
    EXPECT_FALSE(vectorised[index].empty())
        << "compiled for x86-64-v4, no loop of " << commands[index].source.string() << " is vectorised";
  }
}

} // namespace
