// loopwalk: builds nothing itself, but runs, verifies, times, compares and plots
// the suite's programs, which lie in the same folder as this driver.
#include "suite/compare.hpp"
#include "suite/counters.hpp"
#include "suite/options.hpp"
#include "suite/outcome.hpp"
#include "suite/provenance.hpp"
#include "suite/termination.hpp"
#include "suite/timed_run.hpp"
#include "suite/verify.hpp"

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

int run_command(const suite::Command& command) {
  return std::visit(
      Dispatch{[](const suite::RunOptions& options) { return suite::timed_run(options); },
               [](const suite::VerifyOptions& options) { return suite::verify_command(options); },
               [](const suite::CountersOptions& options) { return suite::counters_command(options); },
               [](const suite::CompareOptions& options) { return suite::compare_command(options); },
               [](const suite::ShowVersion&) {
                 std::cout << suite::version_text();
                 return suite::status_passed;
               },
               [](const suite::HelpShown& help) { return help.status; }},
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
    suite::diagnose("standard output is closed; give it a file or a terminal");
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
    return suite::status_error;
  }
  survive_failed_writes();
  // Ctrl-C, SIGTERM and SIGHUP end every running program; each command then
  // saves what it has and ends with 128 + the signal.
  suite::install_termination_handlers();
  // An error no command handles itself (a failing file system call, memory
  // running out) ends the run with a diagnostic rather than an abort.
  try {
    return suite::with_output_checked(run_command(suite::parse_command_line(argc, argv)));
  } catch (const suite::OptionError& error) {
    suite::diagnose(error.what());
    return suite::with_output_checked(suite::status_error);
  } catch (const std::exception& error) {
    suite::diagnose(error.what());
    return suite::status_error;
  }
}
