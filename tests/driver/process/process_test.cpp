// The process runner against programs that misbehave: endless or huge
// output, descendants left behind, hangs, ignored signals, streams closed
// early; and its start gate, its termination handlers and its peak figures.
#include "driver/process/process.hpp"
#include "driver/process/termination.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

fs::path fixture(std::string_view name) { return fs::path(PROCESS_FIXTURE_DIR) / name; }

loopwalk::ProcessResult run_shell(const std::string& script, std::chrono::milliseconds timeout) {
  loopwalk::ProcessOptions options;
  options.arguments = {"-c", script};
  options.timeout = timeout;
  return loopwalk::run_process("/bin/sh", options);
}

// The integers of the text, e.g. the pids a script wrote.
std::vector<pid_t> pids_in(const std::string& text) {
  std::istringstream words(text);
  std::vector<pid_t> pids;
  for (pid_t pid = 0; words >> pid;) {
    pids.push_back(pid);
  }
  return pids;
}

// The processes of the list that have not ended within two seconds (a
// zombie has ended). The runner ends a group with SIGKILL, which the kernel
// delivers a moment later than the call that sends it.
std::vector<pid_t> still_running(const std::vector<pid_t>& pids) {
  std::vector<pid_t> running;
  for (const pid_t pid : pids) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
      continue; // gone, reaped
    }
    pollfd ended{fd, POLLIN, 0};
    if (::poll(&ended, 1, 2000) != 1) {
      running.push_back(pid);
    }
    ::close(fd);
  }
  return running;
}

// The peak resident set of this process so far, in KiB.
long own_peak_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

constexpr std::size_t endless = std::numeric_limits<std::size_t>::max();

struct Misbehaviour {
  const char* name;
  const char* script;
  std::chrono::milliseconds timeout;
  bool timed_out;           // else it ended by itself, with exit_status
  int exit_status;
  std::size_t out_total;    // bytes it writes on standard output, `endless` for more than kept
  std::size_t err_total;    // and on standard error
  bool reports_pids;        // its standard error lists the pids of what it started
};

// Names the case in test listings, in place of its bytes.
void PrintTo(const Misbehaviour& program, std::ostream* out) { *out << program.name; }

class Misbehaving : public testing::TestWithParam<Misbehaviour> {};

TEST_P(Misbehaving, EndsAtItsExitOrTimeoutWithBoundedCaptureAndNothingLeft) {
  const Misbehaviour& program = GetParam();
  const long peak_before = own_peak_kib();
  const auto start = Clock::now();
  const loopwalk::ProcessResult run = run_shell(program.script, program.timeout);
  const auto elapsed = Clock::now() - start;

  ASSERT_TRUE(run.started) << run.start_error;
  EXPECT_EQ(run.timed_out, program.timed_out);
  if (program.timed_out) {
    EXPECT_EQ(run.signal, SIGKILL);
  } else {
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, program.exit_status);
  }
  EXPECT_FALSE(run.interrupted);
  const auto prompt = std::chrono::seconds(5);
  EXPECT_LT(elapsed, prompt) << "a finished run waited for what its program left running";

  constexpr std::size_t kept = 65536;
  if (program.out_total == endless) {
    EXPECT_GT(run.out_bytes_total, kept);
    EXPECT_EQ(run.out.size(), kept);
  } else {
    EXPECT_EQ(run.out_bytes_total, program.out_total);
    EXPECT_EQ(run.out.size(), std::min(kept, program.out_total));
  }
  if (!program.reports_pids) {
    EXPECT_EQ(run.err_bytes_total, program.err_total);
    EXPECT_EQ(run.err.size(), std::min(kept, program.err_total));
  }
  EXPECT_LT(own_peak_kib() - peak_before, 16 * 1024) << "the capture grew the runner";

  const std::vector<pid_t> started = program.reports_pids ? pids_in(run.err) : std::vector<pid_t>{};
  EXPECT_EQ(still_running(started), std::vector<pid_t>{}) << "left running after the run";
}

INSTANTIATE_TEST_SUITE_P(
    Runner, Misbehaving,
    testing::Values(
        Misbehaviour{"WritesZerosForever", "exec cat /dev/zero", 500ms, true, -1, endless, 0, false},
        Misbehaviour{"Prints20MegabytesAndExits",
                     "head -c 20000000 /dev/zero && head -c 100000 /dev/zero >&2", 60s, false, 0,
                     20'000'000, 100'000, false},
        Misbehaviour{"ExitsLeavingABackgroundChildHoldingItsOutput",
                     "sleep 60 & echo $! >&2; echo done", 20s, false, 0, 5, 0, true},
        Misbehaviour{"StartsAGrandchildAndHangs",
                     "sh -c 'sleep 60 & echo $! >&2; wait' & echo $! >&2; wait", 500ms, true, -1, 0,
                     0, true},
        Misbehaviour{"IgnoresSigterm", "trap '' TERM; echo $$ >&2; while :; do sleep 1; done", 500ms,
                     true, -1, 0, 0, true},
        Misbehaviour{"ClosesItsOutputEarlyAndRunsOn", "exec >&- 2>&-; sleep 0.3; exit 3", 20s, false,
                     3, 0, 0, false}),
    [](const testing::TestParamInfo<Misbehaviour>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(Runner, TimesTheProgramToItsExitNotToTheEndOfItsOutput) {
  const loopwalk::ProcessResult run = run_shell("exec >&- 2>&-; sleep 0.3", 20s);
  ASSERT_TRUE(run.succeeded()) << run.start_error;
  EXPECT_GE(run.wall_seconds, 0.25);
}

TEST(Runner, FeedsALargeInputWhileTheProgramWritesItBack) {
  loopwalk::ProcessOptions options;
  options.input = std::string(1 << 20, 'x');
  options.capture_limit = 2 << 20;
  const loopwalk::ProcessResult run = loopwalk::run_process("/bin/cat", options);
  ASSERT_TRUE(run.succeeded()) << run.start_error << run.err;
  EXPECT_EQ(run.out, options.input);
}

// The tests run with a PATH, which the program inherits.
TEST(Runner, GivesTheProgramItsOwnEntriesBesideTheCallersEnvironment) {
  loopwalk::ProcessOptions options;
  options.arguments = {"-c", R"(printf '%s %s' "${PATH:+inherited}" "$LOOPWALK_TEST_ADDED")"};
  options.environment = {"LOOPWALK_TEST_ADDED=xxxx"};
  const loopwalk::ProcessResult run = loopwalk::run_process("/bin/sh", options);
  ASSERT_TRUE(run.succeeded()) << run.start_error << run.err;
  EXPECT_EQ(run.out, "inherited xxxx");
}

TEST(Runner, SaysWhyAProgramCannotStart) {
  for (const fs::path& program : {fs::path("/nonexistent/program"), fs::path("/etc/passwd")}) {
    const loopwalk::ProcessResult run = loopwalk::run_process(program);
    EXPECT_FALSE(run.started);
    EXPECT_TRUE(run.start_error.starts_with("cannot start " + program.string() + ": "))
        << run.start_error;
    EXPECT_FALSE(run.succeeded());
  }
}

TEST(Runner, CallsBeforeExecWithTheProgramsPidBeforeItRunsAndTimesFromTheGate) {
  loopwalk::ProcessOptions options;
  options.arguments = {"-c", "echo $$"};
  pid_t gated = 0;
  fs::path image_at_gate;
  options.before_exec = [&](pid_t pid) {
    gated = pid;
    image_at_gate = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe");
    std::this_thread::sleep_for(300ms);
  };
  const loopwalk::ProcessResult run = loopwalk::run_process("/bin/sh", options);
  ASSERT_TRUE(run.succeeded()) << run.start_error << run.err;
  EXPECT_EQ(pids_in(run.out), std::vector<pid_t>{gated});
  EXPECT_EQ(image_at_gate, fs::canonical(loopwalk::launcher_path())) << "the program ran before the gate";
  EXPECT_LT(run.wall_seconds, 0.25) << "the wall time holds the time spent in before_exec";
}

TEST(Runner, ABeforeExecThatThrowsStartsNothingAndLeavesNothing) {
  const testing_support::ScratchFolder scratch;
  const fs::path marker = scratch.path() / "ran";
  loopwalk::ProcessOptions options;
  options.arguments = {"-c", "touch " + marker.string()};
  pid_t gated = 0;
  options.before_exec = [&](pid_t pid) {
    gated = pid;
    throw std::runtime_error("no counters");
  };
  EXPECT_THROW(loopwalk::run_process("/bin/sh", options), std::runtime_error);
  EXPECT_NE(gated, 0);
  EXPECT_EQ(still_running({gated}), std::vector<pid_t>{});
  EXPECT_FALSE(fs::exists(marker));
}

// In a forked copy of this test, three threads run a script that starts a
// sleeper and reports both pids through a FIFO; the test sends the copy
// SIGTERM once all three run. The copy exits with 0 when every run says
// interrupted and a run asked for afterwards starts nothing.
int run_three_and_check_interrupted(const fs::path& fifo) {
  loopwalk::install_termination_handlers();
  std::array<loopwalk::ProcessResult, 3> runs;
  std::vector<std::thread> threads;
  threads.reserve(runs.size());
  for (loopwalk::ProcessResult& run : runs) {
    threads.emplace_back([&run, &fifo] {
      run = run_shell("sleep 60 & echo $$ $! > " + fifo.string() + "; wait", 30s);
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  const bool all_interrupted = std::all_of(runs.begin(), runs.end(), [](const loopwalk::ProcessResult& run) {
    return run.started && run.interrupted && !run.timed_out && !run.succeeded();
  });
  const loopwalk::ProcessResult late = loopwalk::run_process("/bin/true");
  const bool late_refused = !late.started && late.interrupted;
  return all_interrupted && late_refused && loopwalk::termination_signal() == SIGTERM ? 0 : 1;
}

// What the scripts write into the FIFO until it holds `count` pids, or
// until none is written for twenty seconds.
std::string read_pids(const fs::path& fifo, std::size_t count) {
  // Open for writing too, so that one script closing its end is no end of file.
  const int reader = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  std::string reported;
  pollfd ready{reader, POLLIN, 0};
  std::array<char, 256> chunk{};
  while (pids_in(reported).size() < count && ::poll(&ready, 1, 20'000) == 1) {
    const ssize_t n = ::read(reader, chunk.data(), chunk.size());
    if (n <= 0) {
      break;
    }
    reported.append(chunk.data(), static_cast<std::size_t>(n));
  }
  ::close(reader);
  return reported;
}

TEST(Termination, ASignalEndsTheGroupOfEveryRunningChildAndStopsNewStarts) {
  const testing_support::ScratchFolder scratch;
  const fs::path fifo = scratch.path() / "pids";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t copy = ::fork();
  ASSERT_GE(copy, 0);
  if (copy == 0) {
    ::_exit(run_three_and_check_interrupted(fifo));
  }
  const std::string reported = read_pids(fifo, 6);
  EXPECT_EQ(pids_in(reported).size(), 6U) << "the scripts did not all report; got: " << reported;
  ASSERT_EQ(::kill(copy, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(copy, &status, 0), copy);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "a run was not reported as interrupted (status " << status << ")";
  EXPECT_EQ(still_running(pids_in(reported)), std::vector<pid_t>{});
}

// The median peaks that the runner and /usr/bin/time report for
// touch_memory, in KiB, over runs taken in turn. The kernel sums a process's
// resident pages from per-CPU counts, so one reading can miss up to 128 KiB
// per processor the process ran on; the median of a few does not.
struct Peaks {
  long runner;
  long independent;
};

Peaks peaks_of_touching(int kib) {
  const fs::path program = fixture("touch_memory");
  loopwalk::ProcessOptions direct;
  direct.arguments = {std::to_string(kib)};
  loopwalk::ProcessOptions timed = direct;
  timed.arguments = {"-f", "%M", program.string(), std::to_string(kib)};
  std::vector<long> runner;
  std::vector<long> independent;
  for (int round = 0; round < 5; ++round) {
    const loopwalk::ProcessResult run = loopwalk::run_process(program, direct);
    EXPECT_TRUE(run.succeeded()) << run.start_error << run.err;
    runner.push_back(run.peak_rss_kib);
    const loopwalk::ProcessResult time = loopwalk::run_process("/usr/bin/time", timed);
    EXPECT_TRUE(time.succeeded()) << time.start_error << time.err;
    independent.push_back(std::stol(time.err));
  }
  const auto median = [](std::vector<long>& values) {
    std::nth_element(values.begin(), values.begin() + 2, values.end());
    return values[2];
  };
  return {median(runner), median(independent)};
}

testing::AssertionResult within_64_kib(long a_kib, long b_kib) {
  constexpr long tolerance_kib = 64;
  if (std::labs(a_kib - b_kib) <= tolerance_kib) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << a_kib << " KiB and " << b_kib << " KiB are more than "
                                     << tolerance_kib << " KiB apart";
}

TEST(Runner, ReportsTheProgramsOwnPeakNotTheCallers) {
  ASSERT_TRUE(fs::exists("/usr/bin/time")) << "install the package time (tools/install-deps --checks)";
  const Peaks small = peaks_of_touching(1024);
  EXPECT_TRUE(within_64_kib(small.runner, small.independent));

  // A caller with a large resident set: 64 MiB touched here.
  const std::vector<unsigned char> ballast(64 << 20, 1);
  const Peaks after_ballast = peaks_of_touching(1024);
  EXPECT_TRUE(within_64_kib(after_ballast.runner, small.runner)) << "the caller's memory is in it";
  EXPECT_TRUE(within_64_kib(after_ballast.runner, after_ballast.independent));

  const Peaks large = peaks_of_touching(32 * 1024);
  EXPECT_TRUE(within_64_kib(large.runner, large.independent));
  EXPECT_TRUE(within_64_kib(large.runner - small.runner, 31L * 1024));
  EXPECT_EQ(ballast.back(), 1);
}

} // namespace
