// Instructions counted under callgrind, which are the same on every run of
// a build whatever the machine is doing. The programs counted are those of a
// named level, whose code is the same whichever machine builds it: each
// kernel's instructions per step must be the figure recorded for the
// toolchain and level, so that a change that loses a loop's vectorisation,
// adds work to it or drops steps from it shows even on a machine too noisy
// to time. Whether a kernel does its stated work is the work checks' part.
#include "driver/programs/catalog.hpp"

#include "support/programs.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The count on callgrind's "==<pid>== Collected : <count>" line.
std::optional<std::int64_t> collected_instructions(std::string_view log) {
  constexpr std::string_view label = "Collected : ";
  const std::size_t at = log.find(label);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view digits = log.substr(at + label.size());
  std::int64_t count = 0;
  if (std::from_chars(digits.data(), digits.data() + digits.size(), count).ec != std::errc{}) {
    return std::nullopt;
  }
  return count;
}

// Runs the program under callgrind at order n and returns the instructions it
// executed, after checking that it wrote `record`.
std::optional<std::int64_t> instructions_at(const std::filesystem::path& valgrind,
                                            std::string_view program, int n,
                                            std::string_view record) {
  loopwalk::ProcessOptions options;
  options.arguments = {"--tool=callgrind", "--callgrind-out-file=/dev/null",
                       testing_support::figures_program_path(program).string()};
  options.input = std::to_string(n) + "\n";
  options.timeout = std::chrono::minutes(5);
  const loopwalk::ProcessResult run = loopwalk::run_process(valgrind, options);
  EXPECT_TRUE(run.succeeded()) << program << " under callgrind:\n" << run.start_error << run.err;
  EXPECT_EQ(run.out, std::string(record) + "\n") << program << " at n = " << n;
  const std::optional<std::int64_t> count = collected_instructions(run.err);
  EXPECT_TRUE(count) << "no instruction count from callgrind:\n" << run.err;
  return count;
}

// The order the figures are counted at: large enough that a kernel's loops,
// not their set-up, make the count; small enough to take a second.
constexpr int guard_order = 100;

// The recorded instructions per step of each kernel, for this build's
// compiler, major version and the named level of the programs counted.
std::map<std::string, double, std::less<>> recorded_figures() {
  std::map<std::string, double, std::less<>> figures;
  std::ifstream file(LOOPWALK_INSTRUCTION_FIGURES);
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line.starts_with('#')) {
      continue;
    }
    std::istringstream fields(line);
    std::string compiler;
    std::string version;
    std::string level;
    std::string program;
    double per_step = 0;
    if (std::getline(fields, compiler, ',') && std::getline(fields, version, ',') && std::getline(fields, level, ',') &&
        std::getline(fields, program, ',') && fields >> per_step && compiler == LOOPWALK_CXX_COMPILER_ID &&
        version == LOOPWALK_CXX_COMPILER_MAJOR && level == LOOPWALK_FIGURES_LEVEL) {
      figures[program] = per_step;
    }
  }
  return figures;
}

class InstructionsPerStep : public ::testing::TestWithParam<const loopwalk::ProgramInfo*> {};

TEST_P(InstructionsPerStep, MatchTheRecordedFigure) {
  const loopwalk::ProgramInfo& program = *GetParam();
  const auto valgrind = loopwalk::find_in_path("valgrind");
  if (!valgrind) {
    GTEST_SKIP() << "valgrind is not on PATH";
  }
  const auto figures = recorded_figures();
  const auto recorded = figures.find(program.name);
  const auto whole = instructions_at(*valgrind, program.name, guard_order, program.record(guard_order));
  const auto frame_only = instructions_at(*valgrind, program.name, 0, program.record(0));
  ASSERT_TRUE(whole && frame_only);
  const std::int64_t steps = std::int64_t{guard_order} * guard_order * guard_order;
  const std::int64_t kernel = *whole - *frame_only;
  const double per_step = static_cast<double>(kernel) / static_cast<double>(steps);
  // The line to record, in the file's own layout.
  const std::string line = std::string(LOOPWALK_CXX_COMPILER_ID) + "," + LOOPWALK_CXX_COMPILER_MAJOR + "," +
                           LOOPWALK_FIGURES_LEVEL + "," + std::string(program.name) + "," + std::to_string(per_step);
  if (recorded == figures.end()) {
    GTEST_SKIP() << "no figure is recorded for this toolchain and level in " << LOOPWALK_INSTRUCTION_FIGURES
                 << "; this build's line:\n"
                 << line;
  }
  // The figure holds the kernel's count to a thousandth: the C library picks
  // its string and memory routines by the processor's features, so the same
  // code's count moves by a few hundred instructions from one processor kind
  // to another, where a lost vectorisation, an added operation per step or
  // dropped steps move it by a tenth or more.
  constexpr double tolerance = 0.001;
  EXPECT_NEAR(per_step, recorded->second, tolerance * recorded->second)
      << program.name << " runs " << per_step << " instructions per step at n = " << guard_order << ", not the "
      << recorded->second << " recorded in " << LOOPWALK_INSTRUCTION_FIGURES
      << "; if the change is meant, record this build's line:\n"
      << line;
}

std::vector<const loopwalk::ProgramInfo*> matrix_programs() {
  std::vector<const loopwalk::ProgramInfo*> programs;
  for (const loopwalk::ProgramInfo& program : loopwalk::all_programs()) {
    if (program.reads_order()) {
      programs.push_back(&program);
    }
  }
  return programs;
}

INSTANTIATE_TEST_SUITE_P(Programs, InstructionsPerStep, ::testing::ValuesIn(matrix_programs()),
                         [](const auto& parameter) { return testing_support::test_name_of(parameter.param->name); });

} // namespace
