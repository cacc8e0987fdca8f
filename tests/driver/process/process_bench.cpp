// Benchmark of the process runner's wall time against an independent timer
// that starts the same program with posix_spawn and blocks in wait4, the two
// taken in turn (ABBA) so that drift of the machine cancels out.
//
//   process_bench PROGRAM INPUT [ROUNDS]
//
// Prints the median wall time of each and the median of the differences,
// runner minus reference, in microseconds, and the median peak resident set
// the runner reports.
#include "driver/process/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The input waits in a pipe before the start; the output goes to /dev/null.
// The clock is read just before posix_spawn and just after wait4 returns.
double reference_seconds(const char* program, const std::string& input) {
  std::array<int, 2> in{};
  if (::pipe2(in.data(), O_CLOEXEC) != 0 ||
      ::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::system_error(errno, std::generic_category(), "input pipe");
  }
  ::close(in[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::array<char*, 2> argv{const_cast<char*>(program), nullptr};
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  if (const int error = ::posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
      error != 0) {
    throw std::system_error(error, std::generic_category(), std::string("cannot start ") + program);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  return std::chrono::duration<double>(end - start).count();
}

struct Figures {
  double wall_seconds;
  double peak_kib;
};

Figures runner_figures(const char* program, const std::string& input) {
  loopwalk::ProcessOptions options;
  options.input = input;
  const loopwalk::ProcessResult run = loopwalk::run_process(program, options);
  if (!run.succeeded()) {
    throw std::runtime_error(std::string(program) + " failed: " + run.start_error + run.err);
  }
  return {run.wall_seconds, static_cast<double>(run.peak_rss_kib)};
}

void compare(const char* program, const std::string& order, int rounds) {
  const std::string input = order + "\n";
  std::vector<double> reference;
  std::vector<double> runner;
  std::vector<double> difference;
  std::vector<double> peak;
  runner_figures(program, input); // warm-up
  for (int round = 0; round < rounds; ++round) {
    const bool reference_first = round % 4 == 0 || round % 4 == 3;
    const double before = reference_first ? reference_seconds(program, input) : 0;
    const Figures figures = runner_figures(program, input);
    reference.push_back(reference_first ? before : reference_seconds(program, input));
    runner.push_back(figures.wall_seconds);
    peak.push_back(figures.peak_kib);
    difference.push_back(runner.back() - reference.back());
  }
  std::printf("%s %s: %d rounds, median wall: reference %.1f us, runner %.1f us; "
              "median runner - reference %+.1f us; runner's median peak %.0f KiB\n",
              program, order.c_str(), rounds, median(reference) * 1e6, median(runner) * 1e6,
              median(difference) * 1e6, median(peak));
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fputs("usage: process_bench PROGRAM INPUT [ROUNDS]\n", stderr);
    return 2;
  }
  try {
    compare(argv[1], argv[2], argc == 4 ? std::stoi(argv[3]) : 200);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "process_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
