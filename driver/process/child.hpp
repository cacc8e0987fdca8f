// What a child process is started with and what came of it: its input and
// output, its limits, and the kernel's accounting of its resources.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace loopwalk {

// What the child's standard input is.
enum class InputSource {
  text,   // a pipe fed with ProcessOptions::input, then closed
  closed, // none at all: file descriptor 0 is not open in the child
};

// Where the child's standard output goes.
enum class OutputSink {
  capture,     // a pipe read into ProcessResult::out
  closed_pipe, // a pipe whose reading end is closed before the child writes
  file,        // the file named by ProcessOptions::output_file (e.g. /dev/full)
};

struct ProcessOptions {
  std::vector<std::string> arguments;         // after the program's own name
  std::string input;                          // written to standard input, then closed
  InputSource source = InputSource::text;     // InputSource::closed ignores input
  std::chrono::milliseconds timeout{60'000};  // the child's group is ended past this
  OutputSink sink = OutputSink::capture;
  std::filesystem::path output_file;          // for OutputSink::file
  std::size_t capture_limit = 65536;         // bytes kept of each output stream
  std::filesystem::path working_directory;    // where the program starts; empty: where the caller is
  std::vector<std::string> environment;       // "NAME=value" entries added to the driver's own

  // Called on the calling thread with the pid of the program's own process
  // once that process exists and before it runs the program's first
  // instruction: it waits until the call returns, then executes the
  // program. Counters attached to that pid with enable_on_exec count the
  // program and nothing of its start. The wall time starts after the call.
  // When the call throws, the program is not started and the exception
  // leaves run_process, with nothing left running.
  std::function<void(pid_t)> before_exec;
};

struct ProcessResult {
  bool started = false;     // false when the program could not be started
  std::string start_error;  // why, when it could not
  // The driver could not start the launcher (no file descriptors, processes
  // or slots left): what failed is the driver's surroundings, not the program.
  bool launch_failed = false;
  std::string out;          // standard output (OutputSink::capture), its first capture_limit bytes
  std::string err;          // standard error, its first capture_limit bytes
  std::size_t out_bytes_total = 0; // all the bytes each stream carried
  std::size_t err_bytes_total = 0;
  bool exited = false;      // ended by exit(); exit_status is then valid
  int exit_status = -1;
  int signal = 0;           // the signal that ended it, or 0
  bool timed_out = false;   // its group was ended for running past the timeout
  bool interrupted = false; // a termination signal arrived meanwhile and ended its group
  // The program's own figures when it ran to its end; when it was ended for
  // a timeout or an interruption, the wall time is the runner's and the
  // rest are 0.
  double wall_seconds = 0;  // from creating the process to reaping it
  double user_seconds = 0;  // CPU time, from wait4's accounting of the program
  double system_seconds = 0;
  long peak_rss_kib = 0;    // peak resident set size of the program

  bool succeeded() const {
    return started && exited && exit_status == 0 && !timed_out && !interrupted;
  }
};

} // namespace loopwalk
