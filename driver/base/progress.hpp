// The live progress of a run on standard error: one line rewritten in place
// on a terminal; elsewhere (a log, a dumb terminal, which may not take the
// escape that clears the line) plain lines, at most one a minute or one for
// each tenth of the work done, so that a long run's log stays short.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace loopwalk {

class Progress {
public:
  // Rewrites its line in place when `stream` is such a terminal.
  explicit Progress(std::FILE* stream);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();

  // Shows `text` with the time since the progress began; `done` is the
  // share of the work done so far, from 0 to 1, when it is known. Off a
  // terminal the first line is written, then only a line that comes a
  // minute after the last one written or in a tenth of the work not shown yet.
  void show(const std::string& text, std::optional<double> done = std::nullopt);

  bool on_terminal() const { return terminal_; }

  std::chrono::steady_clock::duration elapsed() const { return std::chrono::steady_clock::now() - start_; }

  // Ends the line in place so that what follows starts on a fresh one, and
  // the work: the next line shown is written, off a terminal too.
  void finish();

private:
  std::FILE* stream_;
  bool terminal_;
  bool line_open_ = false;
  std::chrono::steady_clock::time_point start_;
  std::optional<std::chrono::steady_clock::time_point> last_line_; // off a terminal
  int shown_tenth_ = 0;

  bool worth_a_line(std::optional<double> done);
};

// Elapsed time as "42.0 s" or "3 min 07 s".
std::string elapsed_text(std::chrono::steady_clock::duration elapsed);

} // namespace loopwalk
