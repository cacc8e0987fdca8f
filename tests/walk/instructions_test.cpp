// The direct-order character scan runs all n steps of every element while the
// transposed scan stops at an element's first unequal pair. Counted in
// instructions under callgrind, the direct order must do several times the
// work: an early stop added to it, or steps dropped by the compiler, shows.
#include "support/programs.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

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
  // Measured at 6.7 times with g++ 12 and 5.9 times with clang++ 14.
  EXPECT_GE(*direct, 3 * *early_stopping)
      << "charmatch-direct " << *direct << ", charmatch-flipped " << *early_stopping;
}

} // namespace
