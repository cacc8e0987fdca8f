// ratiosum as a black box: its one line whatever its standard input, and its
// refusals when the line cannot be written or its memory cannot be had.
#include "driver/programs/oracle.hpp"
#include "support/programs.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using testing_support::expect_record;
using testing_support::expect_refused;
using testing_support::Feed;
using testing_support::run_program;

// A feed and whether ratiosum must write its line on it; it reads nothing, so
// only where its output goes decides.
struct Case {
  const char* name;
  Feed feed;
  bool writes_line;
};

void PrintTo(const Case& input, std::ostream* out) { *out << input.name; }

// NOLINTNEXTLINE(cert-err58-cpp): a table that cannot be built fails the test binary at start
const Case cases[] = {
    {"StandardInputEmpty", {}, true},
    {"StandardInputClosed", {.source = loopwalk::InputSource::closed}, true},
    {"StandardOutputFull", {.sink = loopwalk::OutputSink::file, .output_file = "/dev/full"}, false},
    {"StandardOutputClosedPipe", {.sink = loopwalk::OutputSink::closed_pipe}, false},
    {"FileSizeLimitReached", {.limit = testing_support::Limit::file_size, .limit_bytes = 0}, false},
};

class RatiosumFeed : public ::testing::TestWithParam<Case> {};

TEST_P(RatiosumFeed, EndsAsDocumented) {
  const loopwalk::ProcessResult run = run_program("ratiosum", GetParam().feed);
  if (GetParam().writes_line) {
    expect_record(run, "ratiosum", loopwalk::oracle::ratiosum());
  } else {
    expect_refused(run, "ratiosum", "cannot write");
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, RatiosumFeed, ::testing::ValuesIn(cases),
                         [](const auto& input) { return std::string(input.param.name); });

// Raises the address-space limit step by step from where the program cannot
// even be loaded to where it succeeds. Once it loads, its vectors cannot be
// allocated for a while, and every such run must be refused cleanly: never a
// partial line, a wrong line or a crash.
TEST(RatiosumProgram, RefusesWhenItsVectorsCannotBeAllocated) {
#ifdef LOOPWALK_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit a small address space";
#else
  constexpr std::size_t step = std::size_t{256} * 1024;
  constexpr std::size_t ceiling = std::size_t{256} * 1024 * 1024;
  int refusals = 0;
  bool succeeded = false;
  for (std::size_t limit = step; limit <= ceiling && !succeeded; limit += step) {
    SCOPED_TRACE("address space of " + std::to_string(limit) + " bytes");
    const loopwalk::ProcessResult run = run_program(
        "ratiosum", {.limit = testing_support::Limit::address_space, .limit_bytes = limit});
    ASSERT_TRUE(run.started) << run.start_error;
    // Below the size of its own image the program dies in exec or in the
    // loader (status 127) before any of its code runs.
    const bool not_loaded = !run.exited || run.exit_status == 127;
    if (refusals == 0 && not_loaded) {
      continue;
    }
    ASSERT_TRUE(run.exited) << "signal " << run.signal << ", said: " << run.err;
    if (run.exit_status == 0) {
      expect_record(run, "ratiosum", loopwalk::oracle::ratiosum());
      succeeded = true;
    } else {
      expect_refused(run, "ratiosum");
      EXPECT_EQ(run.err, "ratiosum: cannot allocate 4000000 bytes\n");
      ++refusals;
    }
  }
  EXPECT_TRUE(succeeded) << "never succeeded below " << ceiling << " bytes";
  EXPECT_GT(refusals, 0) << "no limit made an allocation fail";
#endif
}

} // namespace
