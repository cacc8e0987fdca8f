/*
 * Makes close-on-exec pipes with both ends numbered above gate_fd, and switches single ends to
 * non-blocking.
 */
#include "driver/process/pipes.hpp"

#include "driver/process/launch_protocol.hpp"

#include <array>
#include <fcntl.h>

namespace loopwalk {

namespace {

Descriptor above_launcher_fds(int fd) {
  if (fd > launch::gate_fd) {
    return Descriptor(fd);
  }
  // Closes the low number on return, after the copy is made: 3 becomes 5 or higher. A failed copy
  // yields a closed Descriptor, which make_pipe checks for.
  const Descriptor low(fd);
  return Descriptor(::fcntl(fd, F_DUPFD_CLOEXEC, launch::gate_fd + 1));
}

} // namespace

std::optional<Pipe> make_pipe() {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  Pipe pipe{above_launcher_fds(ends[0]), above_launcher_fds(ends[1])};
  if (!pipe.read.is_open() || !pipe.write.is_open()) {
    return std::nullopt;
  }
  return pipe;
}

void set_nonblocking(const Descriptor& end) {
  ::fcntl(end.get(), F_SETFL, ::fcntl(end.get(), F_GETFL) | O_NONBLOCK);
}

} // namespace loopwalk
