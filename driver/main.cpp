// loopwalk: builds nothing itself, but runs, verifies, times, compares and plots
// the suite's programs, which lie in the same folder as this driver.
#include "driver/base/outcome.hpp"
#include "driver/cli/options.hpp"
#include "driver/commands/builds.hpp"
#include "driver/commands/compare.hpp"
#include "driver/commands/compare_run.hpp"
#include "driver/commands/counters.hpp"
#include "driver/commands/export.hpp"
#include "driver/commands/history.hpp"
#include "driver/commands/limits.hpp"
#include "driver/commands/report.hpp"
#include "driver/commands/timed_run.hpp"
#include "driver/commands/verify.hpp"
#include "driver/model/provenance.hpp"
#include "driver/process/termination.hpp"

#include <csignal>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace {

template <typename... Handlers>
struct Dispatch : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Dispatch(Handlers...) -> Dispatch<Handlers...>;

int run_command(const loopwalk::Command& command) {
  return std::visit(
      Dispatch{[](const loopwalk::RunOptions& options) { return loopwalk::timed_run(options); },
               [](const loopwalk::VerifyOptions& options) { return loopwalk::verify_command(options); },
               [](const loopwalk::CountersOptions& options) { return loopwalk::counters_command(options); },
               [](const loopwalk::CompareOptions& options) { return loopwalk::compare_command(options); },
               [](const loopwalk::CompareRunOptions& options) { return loopwalk::compare_run_command(options); },
               [](const loopwalk::BuildsOptions& options) { return loopwalk::builds_command(options); },
               [](const loopwalk::ExportOptions& options) { return loopwalk::export_command(options); },
               [](const loopwalk::HistoryOptions& options) { return loopwalk::history_command(options); },
               [](const loopwalk::ReportOptions& options) { return loopwalk::report_command(options); },
               [](const loopwalk::LimitsOptions& options) { return loopwalk::limits_command(options); },
               [](const loopwalk::ShowVersion&) {
                 std::cout << loopwalk::version_text();
                 return loopwalk::status_passed;
               },
               [](const loopwalk::HelpShown& help) { return help.status; }},
      command);
}

// A standard stream that is not open would be taken by the next file the
// driver opens, so its output would land in a results file. Standard input
// and error get /dev/null; a closed standard output is refused.
bool standard_streams_open() {
  for (const int fd : {STDIN_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDWR) != fd) {
      return false;
    }
  }
  if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) {
    loopwalk::diagnose("standard output is closed; give it a file or a terminal");
    return false;
  }
  return true;
}

void on_failed_write(int /*signal*/) {}

// A write to a closed pipe or past a file-size limit then fails with its
// error and diagnostic, instead of killing the driver. A handler rather than
// ignoring the signals: the programs and gnuplot start with them at their
// defaults, as from a shell.
void survive_failed_writes() {
  struct sigaction action {};
  action.sa_handler = on_failed_write;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGPIPE, SIGXFSZ}) {
    ::sigaction(signal_number, &action, nullptr);
  }
}

} // namespace

int main(int argc, char** argv) {
  if (!standard_streams_open()) {
    return loopwalk::status_error;
  }
  survive_failed_writes();
  // Ctrl-C, SIGTERM and SIGHUP end every running program; each command then
  // saves what it has and ends with 128 + the signal.
  loopwalk::install_termination_handlers();
  // An error no command handles itself (a failing file system call, memory
  // running out) ends the run with a diagnostic rather than an abort.
  int status = loopwalk::status_error;
  try {
    status = loopwalk::with_output_checked(run_command(loopwalk::parse_command_line(argc, argv)));
  } catch (const loopwalk::OptionError& error) {
    loopwalk::diagnose(error.what());
    status = loopwalk::with_output_checked(loopwalk::status_error);
  } catch (const std::exception& error) {
    loopwalk::diagnose(error.what());
  }
  // A command a signal stopped, whatever it was doing then, ends as stopped.
  const int signal_number = loopwalk::termination_signal();
  return signal_number != 0 ? loopwalk::status_for_signal(signal_number) : status;
}
