#include "driver/base/outcome.hpp"

#include "driver/base/text.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <system_error>

namespace loopwalk {

void diagnose(std::string_view message) {
  std::cerr << "loopwalk: " << one_safe_line(message) << '\n' << std::flush;
}

int with_output_checked(int status) {
  errno = 0;
  std::cout.flush();
  const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (!failed) {
    return status;
  }
  int number = errno;
  if (number == 0) {
    // The write that failed came earlier, when a full buffer went out, and
    // its error is gone; one more byte meets it again.
    std::clearerr(stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    number = errno;
  }
  // A reader that has gone, as `loopwalk | head` leaves: ended quietly, as
  // command-line tools end, but not as a success.
  if (number != EPIPE) {
    diagnose("cannot write to standard output" +
             (number != 0 ? ": " + std::generic_category().message(number) : std::string{}));
  }
  return status == status_passed || status == status_failed ? status_error : status;
}

} // namespace loopwalk
