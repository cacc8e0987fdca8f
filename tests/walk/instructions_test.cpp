// Instructions counted under callgrind, which are the same on every run of
// a build whatever the machine is doing.
//  - The direct-order character scan runs all n steps of every element while
//    the transposed scan stops at an element's first unequal pair: the
//    direct order must do several times the work, so an early stop added to
//    it, or steps dropped by the compiler, shows.
//  - Each kernel's instructions per step may not grow past a margin over the
//    figure recorded for the toolchain and level: a change that loses a
//    loop's vectorisation shows here even on a machine too noisy to time.
#include "driver/programs/catalog.hpp"

#include "support/programs.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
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
                       testing_support::simulated_program_path(program).string()};
  options.input = std::to_string(n) + "\n";
  options.timeout = std::chrono::minutes(5);
  const loopwalk::ProcessResult run = loopwalk::run_process(valgrind, options);
  EXPECT_TRUE(run.succeeded()) << program << " under callgrind:\n" << run.start_error << run.err;
  EXPECT_EQ(run.out, std::string(record) + "\n") << program << " at n = " << n;
  const std::optional<std::int64_t> count = collected_instructions(run.err);
  EXPECT_TRUE(count) << "no instruction count from callgrind:\n" << run.err;
  return count;
}

// The instructions of the kernel at n = 100: the run at n = 0 reads, writes
// and starts up the same way but runs no kernel, so it is taken off.
std::optional<std::int64_t> kernel_instructions(const std::filesystem::path& valgrind,
                                                std::string_view program) {
  const auto whole = instructions_at(valgrind, program, 100, "       910");
  const auto frame_only = instructions_at(valgrind, program, 0, "         0");
  if (!whole || !frame_only) {
    return std::nullopt;
  }
  std::cout << program << ": " << *whole << " instructions at n = 100, " << *frame_only
            << " at n = 0, " << *whole - *frame_only << " in the kernel\n";
  ::testing::Test::RecordProperty(std::string(program), std::to_string(*whole - *frame_only));
  return *whole - *frame_only;
}

TEST(InstructionCount, DirectScanDoesSeveralTimesTheWorkOfTheEarlyStoppingScan) {
  const auto valgrind = loopwalk::find_in_path("valgrind");
  if (!valgrind) {
    GTEST_SKIP() << "valgrind is not on PATH";
  }
  const auto direct = kernel_instructions(*valgrind, "charmatch-direct");
  const auto early_stopping = kernel_instructions(*valgrind, "charmatch-flipped");
  ASSERT_TRUE(direct && early_stopping);
  // Measured at 3.3 times with g++ 12 and 2.9 times with clang++ 14, whose
  // direct scan is unrolled eight times; a direct scan that stopped early
  // would compare the pairs the transposed one compares, at about its count.
  EXPECT_GE(*direct, 2 * *early_stopping)
      << "charmatch-direct " << *direct << ", charmatch-flipped " << *early_stopping;
}

// The order the figures are counted at: large enough that a kernel's loops,
// not their set-up, make the count; small enough to take a second.
constexpr int guard_order = 100;

// How far above its recorded figure a kernel's instructions per step may go.
// A build's count is exact; a small change of code or compiler moves it a
// few per cent, while a loop that loses its vectorisation runs several
// times the instructions.
constexpr double guard_margin = 0.10;

// The recorded instructions per step of each kernel, for this build's
// compiler, major version and the level of the programs counted.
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
        version == LOOPWALK_CXX_COMPILER_MAJOR && level == LOOPWALK_GUARD_LEVEL) {
      figures[program] = per_step;
    }
  }
  return figures;
}

class InstructionsPerStep : public ::testing::TestWithParam<const loopwalk::ProgramInfo*> {};

TEST_P(InstructionsPerStep, StayWithinTheMarginOfTheRecordedFigure) {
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
  const double per_step = static_cast<double>(*whole - *frame_only) / (double{guard_order} * guard_order * guard_order);
  // The line to record, in the file's own layout.
  const std::string line = std::string(LOOPWALK_CXX_COMPILER_ID) + "," + LOOPWALK_CXX_COMPILER_MAJOR + "," +
                           LOOPWALK_GUARD_LEVEL + "," + std::string(program.name) + "," + std::to_string(per_step);
  if (recorded == figures.end()) {
    GTEST_SKIP() << "no figure is recorded for this toolchain and level in " << LOOPWALK_INSTRUCTION_FIGURES
                 << "; this build's line:\n"
                 << line;
  }
  EXPECT_LE(per_step, recorded->second * (1 + guard_margin))
      << program.name << " runs " << per_step << " instructions per step at n = " << guard_order << ", more than "
      << guard_margin * 100 << " % over the " << recorded->second << " recorded in " << LOOPWALK_INSTRUCTION_FIGURES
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
