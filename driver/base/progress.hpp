// The live progress of a run on standard error: one line rewritten in place
// on a terminal, plain lines otherwise, and on a terminal whose TERM is
// dumb or unset, which may not take the escape that clears the line.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace loopwalk {

class Progress {
public:
  // Rewrites its line in place when `stream` is such a terminal.
  explicit Progress(std::FILE* stream);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();

  // Shows `text` with the time since the progress began.
  void show(const std::string& text);

  bool on_terminal() const { return terminal_; }

  // Ends the line in place so that what follows starts on a fresh one.
  void finish();

private:
  std::FILE* stream_;
  bool terminal_;
  bool line_open_ = false;
  std::chrono::steady_clock::time_point start_;
};

// Elapsed time as "42.0 s" or "3 min 07 s".
std::string elapsed_text(std::chrono::steady_clock::duration elapsed);

} // namespace loopwalk
