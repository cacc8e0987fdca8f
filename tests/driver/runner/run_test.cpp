// Judging a run, escaping what a program printed and the stopping rule of
// the timed rows, in-process.
#include "driver/base/text.hpp"
#include "driver/runner/run.hpp"
#include "driver/runner/timed_rows.hpp"

#include "support/results_model.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <csignal>

namespace {

using std::chrono::milliseconds;

// Gives each case a run that started, exited with status 0 and printed the given text, so a case
// has to change only the fields that make it fail.
loopwalk::ProcessResult clean_run(std::string out) {
  loopwalk::ProcessResult run;
  run.started = true;
  run.exited = true;
  run.exit_status = 0;
  // Taken before the move below, which leaves out with an unspecified value. The total equals the
  // length of the kept text, so the run counts as captured whole until a case raises it.
  run.out_bytes_total = out.size();
  run.out = std::move(out);
  return run;
}

TEST(FaultOf, NamesWhatWentWrongOnOneEscapedLine) {
  constexpr std::size_t huge_record_bytes = 20'000'000;
  const std::string expected = "         3\n";
  struct Case {
    const char* what;
    loopwalk::ProcessResult run;
    std::string reason; // the start of it; empty: no fault
  };
  std::vector<Case> cases{{"a correct run", clean_run(expected), ""}};
  cases.push_back({"a wrong record", clean_run("         4\n"),
                   R"(wrong record: printed "         4\n", expected "         3\n")"});
  cases.push_back({"a missing line end", clean_run("         3"), "wrong record"});
  // Of which the runner kept the first 64 KiB.
  auto huge = clean_run(std::string(loopwalk::ProcessOptions{}.capture_limit, '7'));
  huge.out_bytes_total = huge_record_bytes;
  // The quoted output is cut at 256 characters, long before the end of the kept text, and the
  // number after the dots is the 20000000 bytes printed, not the bytes kept.
  cases.push_back({"a huge record", huge, "wrong record: printed \"" + std::string(256, '7') + "... (20000000 bytes)\""});
  auto not_started = clean_run("");
  not_started.started = false;
  not_started.start_error = "cannot start x: No such file or directory";
  cases.push_back({"a program that is not there", not_started, "cannot start x"});
  auto timed_out = clean_run("");
  // With exited false and a signal set, this run looks like a crash as well. The time limit has to
  // be reported ahead of the signal.
  timed_out.timed_out = true;
  timed_out.exited = false;
  timed_out.signal = SIGKILL;
  // The 1.5 s is the limit of 1500 ms that the loop below passes to fault_of.
  cases.push_back({"a run past the limit", timed_out, "timed out: still running after 1.5 s"});
  auto crashed = clean_run("");
  crashed.exited = false;
  crashed.signal = SIGSEGV;
  cases.push_back({"a crash", crashed, "crashed: killed by signal 11 (Segmentation fault)"});
  auto refused = clean_run("");
  refused.exit_status = 1;
  // The prefix check does not ask what becomes of the second line, but a raw newline in the fault
  // would fail the check for printable characters.
  refused.err = "real-direct: order 501 is above the capacity 500\nmore\n";
  cases.push_back({"a non-zero status", refused,
                   "exit status 1: real-direct: order 501 is above the capacity 500"});
  auto raw = clean_run("");
  raw.exit_status = 2;
  // The length of 16 keeps the zero byte and "tail" in the string; built from the bare literal, it
  // would end before the zero byte.
  raw.err = std::string("\x1b]0;owned\x07\r\0tail", 16);
  cases.push_back({"control bytes on standard error", raw, R"(exit status 2: \x1b]0;owned\x07\r\x00tail)"});
  auto chatty = clean_run(expected);
  // Status 0 and the right record are not enough: a message on standard error is a fault too. Its
  // trailing newline is dropped before the text is quoted.
  chatty.err = "note\n";
  cases.push_back({"a message on standard error", chatty, R"(wrote to standard error: "note")"});

  for (const Case& c : cases) {
    const auto fault = loopwalk::fault_of(c.run, expected, milliseconds(1500));
    if (c.reason.empty()) {
      EXPECT_FALSE(fault.has_value()) << c.what << ": " << fault.value_or("");
      continue;
    }
    ASSERT_TRUE(fault.has_value()) << c.what;
    EXPECT_TRUE(fault->starts_with(c.reason)) << c.what << ": " << *fault;
    // Matters most for the huge record, whose kept output alone is 64 KiB.
    EXPECT_LT(fault->size(), 1000U) << c.what;
    // The range 0x20 to 0x7e shuts out line ends, so the fault stays on one line, and the escape
    // byte, so a program's output cannot steer the terminal that shows it.
    EXPECT_TRUE(std::ranges::all_of(*fault, [](unsigned char ch) { return ch >= 0x20 && ch < 0x7f; }))
        << c.what << ": " << *fault;
  }
}

TEST(Escaped, KeepsPrintableTextAndWritesEveryOtherByteAsAnEscape) {
  EXPECT_EQ(loopwalk::escaped("  0.25D+00"), "  0.25D+00");
  EXPECT_EQ(loopwalk::escaped("a\"b\\c\n\t\r"), R"(a\"b\\c\n\t\r)");
  // The text starts with a zero byte, so its length of 7 has to be given; the bare literal would
  // count as empty. The last two bytes are one UTF-8 letter, yet each is escaped on its own.
  EXPECT_EQ(loopwalk::escaped(std::string("\0\x07\x1b\x7f\xff\xc3\xa9", 7)), R"(\x00\x07\x1b\x7f\xff\xc3\xa9)");
  EXPECT_EQ(loopwalk::quoted("x\n"), R"("x\n")");
}

TEST(Bounded, CutsAtTheLimitAndSaysHowMuchThereWas) {
  // The arguments are the text, the limit and the number of bytes there were in all. A text of
  // exactly the limit, with nothing lost, comes back unchanged.
  EXPECT_EQ(loopwalk::bounded("abc", 3, 3), "abc");
  EXPECT_EQ(loopwalk::bounded("abcdef", 3, 6), "abc... (6 bytes)");
  // A capture already cut short by the runner.
  EXPECT_EQ(loopwalk::bounded("abc", 3, 70000), "abc... (70000 bytes)");
}

// A row whose own wall times spread far too wide for its median's target,
// beside pairs that decide on their own: a row in pairs stops by its ratio,
// to the ratio's precision, and never by its median. Its time budget (8 s)
// counts its baseline's runs in its pairs with its own.
TEST(Base64Text, EncodesEachLengthOfTheLastGroupWithItsPadding) {
  // The test vectors of RFC 4648, and every byte value.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\x80", 3), "AP+A"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(loopwalk::base64_text(bytes), text) << bytes;
  }
}

TEST(StopDecision, ARowInPairsAimsAtItsRatioAndAnyOtherAtItsMedian) {
  const std::vector<double> tight{0.500, 0.502, 0.498, 0.501, 0.499, 0.500};
  const std::vector<double> within_two_percent{0.490, 0.510, 0.492, 0.508, 0.500, 0.500};
  const std::vector<double> spread{0.40, 0.60, 0.45, 0.55, 0.50, 0.52};
  const std::vector<double> quick_walls{0.010, 0.020, 0.030, 0.015, 0.025, 0.012};
  const std::vector<double> slow_walls{0.30, 0.60, 0.45, 0.20, 0.50, 0.40};
  struct Case {
    const char* what;
    std::vector<double> walls;
    std::vector<double> pair_ratios;
    double ratio_precision;
    bool in_pairs;
    loopwalk::stats::StopReason reason;
    double baseline_wall = 0.02;
  };
  using loopwalk::stats::StopReason;
  const std::vector<Case> cases{
      {"ratio within its target", quick_walls, tight, 0.025, true, StopReason::precise},
      {"the same row alone, by its median", quick_walls, tight, 0.025, false, StopReason::none},
      {"ratio too wide, budget left", quick_walls, spread, 0.025, true, StopReason::none},
      {"ratio too wide, budget spent", slow_walls, spread, 0.025, true, StopReason::time_budget, 0.9},
      {"a quick row whose baseline's runs spent the budget", quick_walls, spread, 0.025, true,
       StopReason::time_budget, 1.4},
      {"the ratio's target, not the median's", quick_walls, within_two_percent, 0.01, true, StopReason::none},
      {"the ratio's target met", quick_walls, within_two_percent, 0.025, true, StopReason::precise},
      {"fewer pairs than the minimum", quick_walls, {0.5, 0.5, 0.5, 0.5, 0.5}, 0.025, true, StopReason::none},
  };
  for (const Case& test : cases) {
    const loopwalk::Row row = testing_support::timed_row(
        {.program = "maskreal-direct", .family = "real", .order = 100, .walls = test.walls,
         .pair_ratios = test.pair_ratios, .baseline_wall = test.baseline_wall});
    loopwalk::stats::StoppingRule rule;
    ASSERT_EQ(rule.time_budget, 8.0);
    rule.ratio_precision = test.ratio_precision;
    // Each round a block of its own, so that six pairs are six blocks.
    rule.rounds_per_block = 1;
    rule.min_blocks = 1;
    const loopwalk::stats::StopDecision decision = loopwalk::stop_decision(row, rule, test.in_pairs);
    EXPECT_EQ(decision.stop, test.reason != StopReason::none) << test.what;
    EXPECT_EQ(decision.reason, test.reason) << test.what;
  }
}

// What the progress estimates the time left from: the runs a row still
// going will have, from the spread of its runs so far.
TEST(ExpectedRuns, FollowTheSpreadSoFarWithinTheRulesLimits) {
  struct Case {
    const char* what;
    std::vector<double> walls;
    std::vector<double> pair_ratios;
    int runs;
  };
  const std::vector<Case> cases{
      {"one run: no spread yet, the minimum", {0.1}, {}, 6},
      {"a spread of 2 %: one run past the minimum", {0.100, 0.102, 0.098}, {}, 7},
      {"a tight spread: the minimum", {0.100, 0.101, 0.099, 0.1005}, {}, 6},
      {"a spread of 10 %: the run limit", {0.10, 0.11, 0.09}, {}, 100},
      {"in pairs, one block: by the ratios' spread and precision", {0.1, 0.1}, {0.5, 0.55}, 44},
  };
  loopwalk::stats::StoppingRule rule;
  ASSERT_EQ(rule.min_runs, 6);
  ASSERT_EQ(rule.max_runs, 100);
  // The fewest runs in blocks are a rule of their own: none here.
  rule.min_blocks = 1;
  for (const Case& test : cases) {
    const loopwalk::Row row = testing_support::timed_row(
        {.program = "maskreal-direct", .family = "real", .order = 100, .walls = test.walls,
         .pair_ratios = test.pair_ratios});
    EXPECT_EQ(loopwalk::expected_runs(row, rule), test.runs) << test.what;
  }
  // Past the minimum, a reached interval projects from the runs so far.
  const loopwalk::Row reached = testing_support::timed_row(
      {.program = "maskreal-direct", .family = "real", .order = 100,
       .walls = {0.490, 0.510, 0.492, 0.508, 0.500, 0.500, 0.497, 0.503, 0.495, 0.505, 0.499, 0.501}});
  rule.precision = 0.005;
  const loopwalk::stats::StopDecision decision = loopwalk::stop_decision(reached, rule, false);
  ASSERT_TRUE(decision.relative_half_width.has_value());
  const double over = *decision.relative_half_width / rule.precision;
  EXPECT_EQ(loopwalk::expected_runs(reached, rule), static_cast<int>(std::ceil(12 * over * over)));
  // Eight blocks of two rounds are sixteen runs at least.
  const loopwalk::stats::StoppingRule in_blocks;
  EXPECT_EQ(loopwalk::expected_runs(testing_support::timed_row({.program = "maskreal-direct", .family = "real",
                                                                .order = 100, .walls = {0.1}}),
                                    in_blocks),
            16);
}

} // namespace
