// perf_event_open on a child held before its exec: for real with the
// software events every Linux kernel counts, and the hardware events either
// counted or refused in one line, as this machine has them.
#include "driver/runner/perf_counters.hpp"

#include "support/programs.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <variant>

namespace {

using loopwalk::CounterEvent;
using loopwalk::CounterValue;

constexpr std::array software_events{CounterEvent::task_clock_ns, CounterEvent::page_faults};

// CPU time of the calling process, in nanoseconds.
std::int64_t process_cpu_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// A child that waits for its gate before it execs a program of the suite
// with the order on standard input, as the runner's start gate does, but
// able to burn CPU time between the gate and its exec, which the counters
// must not see.
class HeldChild {
public:
  HeldChild(std::string_view program, std::int32_t n, std::chrono::milliseconds busy_before_exec) {
    std::array<int, 2> gate{};
    std::array<int, 2> input{};
    if (::pipe(gate.data()) != 0 || ::pipe(input.data()) != 0) {
      return;
    }
    const std::string path = testing_support::program_path(program).string();
    const std::string order = std::to_string(n) + "\n";
    pid_ = ::fork();
    if (pid_ == 0) {
      char released = 0;
      ::close(gate[1]);
      ::close(input[1]);
      if (::read(gate[0], &released, 1) != 1) {
        ::_exit(126);
      }
      const std::int64_t until = process_cpu_ns() + busy_before_exec.count() * 1'000'000;
      while (process_cpu_ns() < until) {
      }
      ::dup2(input[0], STDIN_FILENO);
      const int nowhere = ::open("/dev/null", O_WRONLY);
      ::dup2(nowhere, STDOUT_FILENO);
      ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(gate[0]);
    ::close(input[0]);
    gate_ = gate[1];
    // A few bytes fit the pipe: the child reads them after its exec.
    EXPECT_EQ(::write(input[1], order.data(), order.size()), static_cast<ssize_t>(order.size()));
    ::close(input[1]);
  }
  HeldChild(const HeldChild&) = delete;
  HeldChild& operator=(const HeldChild&) = delete;
  ~HeldChild() {
    if (gate_ >= 0) {
      ::close(gate_);
    }
    if (pid_ > 0 && !reaped_) {
      ::waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }

  // Lets the child go on to its exec and waits for it: true when it ended
  // with status 0.
  bool release_and_wait() {
    const char go = 1;
    EXPECT_EQ(::write(gate_, &go, 1), 1);
    ::close(gate_);
    gate_ = -1;
    int status = 0;
    reaped_ = ::waitpid(pid_, &status, 0) == pid_;
    return reaped_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

private:
  pid_t pid_ = -1;
  int gate_ = -1;
  bool reaped_ = false;
};

// The counts of one run of the program, counted from its exec.
std::vector<CounterValue> counted_run(std::string_view program, std::int32_t n,
                                      std::span<const CounterEvent> events,
                                      std::chrono::milliseconds busy_before_exec = {}) {
  HeldChild child(program, n, busy_before_exec);
  EXPECT_GT(child.pid(), 0) << "fork failed";
  auto counters = loopwalk::ProcessCounters::open(child.pid(), events);
  if (const auto* error = std::get_if<std::string>(&counters)) {
    ADD_FAILURE() << *error;
    return {};
  }
  EXPECT_TRUE(child.release_and_wait()) << program << " at n = " << n;
  const auto values = std::get<loopwalk::ProcessCounters>(counters).read();
  if (const auto* error = std::get_if<std::string>(&values)) {
    ADD_FAILURE() << *error;
    return {};
  }
  return std::get<std::vector<CounterValue>>(values);
}

std::int64_t count_of(const std::vector<CounterValue>& values, CounterEvent event) {
  for (const CounterValue& value : values) {
    if (value.event == event) {
      return value.count;
    }
  }
  ADD_FAILURE() << "no " << loopwalk::counter_name(event) << " count";
  return 0;
}

class SoftwareCounters : public ::testing::Test {
protected:
  void SetUp() override {
    // Some containers forbid perf_event_open altogether.
    const auto own = loopwalk::ProcessCounters::open(::getpid(), software_events);
    if (const auto* error = std::get_if<std::string>(&own)) {
      GTEST_SKIP() << *error;
    }
  }
};

TEST_F(SoftwareCounters, CountTheProgramsOwnWork) {
  const auto start_up = counted_run("charmatch-direct", 0, software_events);
  const auto whole = counted_run("charmatch-direct", 600, software_events);
  ASSERT_EQ(whole.size(), software_events.size());
  ASSERT_EQ(start_up.size(), software_events.size());
  EXPECT_GT(count_of(start_up, CounterEvent::page_faults), 0);
  // 216 million steps of the direct-order scan, a scalar test and jump each
  // on every target, against a start-up of about a millisecond. The vector
  // sweep runs its steps at n = 400 in a few milliseconds, which a start-up
  // slowed by a busy machine came within ten times of.
  const auto kernel = loopwalk::counts_less_start_up(whole, start_up);
  EXPECT_GT(count_of(kernel, CounterEvent::task_clock_ns), 10 * count_of(start_up, CounterEvent::task_clock_ns));
  EXPECT_FALSE(kernel.front().estimated);
}

// As the driver counts: opened from the runner's start gate.
TEST_F(SoftwareCounters, CountARunOpenedFromTheRunnersStartGate) {
  std::optional<loopwalk::ProcessCounters> counters;
  loopwalk::ProcessOptions options;
  options.input = "300\n";
  options.before_exec = [&](pid_t pid) {
    auto opened = loopwalk::ProcessCounters::open(pid, software_events);
    ASSERT_TRUE(std::holds_alternative<loopwalk::ProcessCounters>(opened)) << std::get<std::string>(opened);
    counters.emplace(std::get<loopwalk::ProcessCounters>(std::move(opened)));
  };
  const loopwalk::ProcessResult run = loopwalk::run_process(testing_support::program_path("boolprod-direct"), options);
  ASSERT_TRUE(run.succeeded()) << run.err;
  ASSERT_TRUE(counters);
  const auto values = counters->read();
  ASSERT_TRUE(std::holds_alternative<std::vector<CounterValue>>(values)) << std::get<std::string>(values);
  const auto& counted = std::get<std::vector<CounterValue>>(values);
  // 27 million steps take milliseconds of the program's own CPU time.
  EXPECT_GT(count_of(counted, CounterEvent::task_clock_ns), 1'000'000);
  EXPECT_GT(count_of(counted, CounterEvent::page_faults), 0);
}

TEST_F(SoftwareCounters, StartAtTheExec) {
  // The child burns 300 ms between its gate and its exec; a run at n = 0
  // itself takes about a millisecond.
  const auto values = counted_run("charmatch-sweep", 0, software_events, std::chrono::milliseconds(300));
  ASSERT_EQ(values.size(), software_events.size());
  EXPECT_LT(count_of(values, CounterEvent::task_clock_ns), 100'000'000);
}

TEST_F(SoftwareCounters, AreRefusedForAProcessThatIsGone) {
  const pid_t gone = ::fork();
  if (gone == 0) {
    ::_exit(0);
  }
  ::waitpid(gone, nullptr, 0);
  const auto counters = loopwalk::ProcessCounters::open(gone, software_events);
  ASSERT_TRUE(std::holds_alternative<std::string>(counters));
  EXPECT_EQ(std::get<std::string>(counters).rfind("perf_event_open of task_clock_ns: ", 0), 0)
      << std::get<std::string>(counters);
}

TEST(StartUpCounts, AreTakenOffEventByEvent) {
  const std::vector<CounterValue> at_n{{CounterEvent::cycles, 5000, false}, {CounterEvent::instructions, 900, true}};
  const std::vector<CounterValue> at_zero{{CounterEvent::cycles, 1200, true}, {CounterEvent::instructions, 100, false}};
  const std::vector<CounterValue> expected{{CounterEvent::cycles, 3800, true}, {CounterEvent::instructions, 800, true}};
  EXPECT_EQ(loopwalk::counts_less_start_up(at_n, at_zero), expected);
}

// Here the hardware events are refused, as on most virtual machines; where
// a machine has them, they count a real run.
TEST(HardwareCounters, AreCountedOrRefusedInOneLine) {
  if (const auto unavailable = loopwalk::hardware_counters_unavailable()) {
    EXPECT_EQ(unavailable->rfind("not available here (perf_event_open of ", 0), 0)
        << *unavailable;
    EXPECT_EQ(unavailable->find('\n'), std::string::npos) << *unavailable;
    return;
  }
  const auto values = counted_run("boolprod-direct", 200, loopwalk::hardware_events);
  ASSERT_EQ(values.size(), loopwalk::hardware_events.size());
  EXPECT_GT(count_of(values, CounterEvent::cycles), count_of(values, CounterEvent::branch_misses));
  EXPECT_GT(count_of(values, CounterEvent::instructions), 8'000'000); // n^3 steps
}

} // namespace
