#include "driver/base/progress.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace loopwalk {

namespace {

// A terminal that takes the line-clearing escape: not one TERM calls dumb.
bool rewritable_terminal(std::FILE* stream) {
  const char* term = std::getenv("TERM");
  return ::isatty(::fileno(stream)) == 1 && term != nullptr && std::string_view(term) != "dumb" &&
         *term != '\0';
}

// Off a terminal, the longest a run goes without a line.
constexpr std::chrono::minutes quiet_at_most{1};

} // namespace

Progress::Progress(std::FILE* stream)
    : stream_(stream), terminal_(rewritable_terminal(stream)), start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() { finish(); }

bool Progress::worth_a_line(std::optional<double> done) {
  const auto now = std::chrono::steady_clock::now();
  const int tenth = done ? static_cast<int>(std::clamp(*done, 0.0, 1.0) * 10) : shown_tenth_;
  if (last_line_ && now - *last_line_ < quiet_at_most && tenth <= shown_tenth_) {
    return false;
  }
  last_line_ = now;
  shown_tenth_ = std::max(shown_tenth_, tenth);
  return true;
}

void Progress::show(const std::string& text, std::optional<double> done) {
  if (!terminal_ && !worth_a_line(done)) {
    return;
  }
  const std::string line = text + "  (" + elapsed_text(elapsed()) + ")";
  if (terminal_) {
    // Back to the start of the line and clear it.
    std::fprintf(stream_, "\r\033[2K%s", line.c_str());
    line_open_ = true;
  } else {
    std::fprintf(stream_, "%s\n", line.c_str());
  }
  std::fflush(stream_);
}

void Progress::finish() {
  if (line_open_) {
    std::fprintf(stream_, "\r\033[2K");
    std::fflush(stream_);
    line_open_ = false;
  }
  // What follows is other work, whose share done starts again from 0.
  last_line_.reset();
  shown_tenth_ = 0;
}

std::string elapsed_text(std::chrono::steady_clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  std::array<char, 32> text{};
  if (seconds < 60) {
    std::snprintf(text.data(), text.size(), "%.1f s", seconds);
  } else {
    // The cast drops the fraction: 187.9 becomes 187, shown as "3 min 07 s".
    const auto whole = static_cast<long>(seconds);
    std::snprintf(text.data(), text.size(), "%ld min %02ld s", whole / 60, whole % 60);
  }
  return text.data();
}

} // namespace loopwalk
