// Starting one program as a child process, feeding its standard input,
// capturing its output and reading the kernel's accounting of its resources.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace suite {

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
  std::chrono::milliseconds timeout{60'000};  // the child is killed past this
  OutputSink sink = OutputSink::capture;
  std::filesystem::path output_file;          // for OutputSink::file
};

struct ProcessResult {
  bool started = false;     // false when the program could not be started
  std::string start_error;  // why, when it could not
  std::string out;          // standard output (OutputSink::capture)
  std::string err;          // standard error
  bool exited = false;      // ended by exit(); exit_status is then valid
  int exit_status = -1;
  int signal = 0;           // the signal that ended it, or 0
  bool timed_out = false;   // killed for running past the timeout
  double wall_seconds = 0;  // from start to reaping
  double user_seconds = 0;  // CPU time, from wait4's accounting of the child
  double system_seconds = 0;
  long peak_rss_kib = 0;    // peak resident set size of the child

  bool succeeded() const { return started && exited && exit_status == 0 && !timed_out; }
};

ProcessResult run_process(const std::filesystem::path& program, const ProcessOptions& options = {});

// The executable of that name in a folder of PATH, as a shell would find it.
std::optional<std::filesystem::path> find_in_path(std::string_view name);

} // namespace suite
