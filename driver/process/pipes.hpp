// The pipes between the runner and one run: descriptors that close
// themselves, placed clear of the launcher's own.
#pragma once

#include <optional>
#include <unistd.h>
#include <utility>

namespace loopwalk {

// A file descriptor that closes itself.
class Descriptor {
public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }
  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

private:
  int fd_ = -1;
};

struct Pipe {
  Descriptor read;
  Descriptor write;
};

// A pipe whose ends close on exec. The launcher's descriptors are placed at
// 0 to launch::gate_fd; pipe ends kept above them are never overwritten
// while the others are placed, even when the runner's own standard streams
// are closed.
std::optional<Pipe> make_pipe();

// The runner's end never blocks it: it reads or writes only what the pipe
// holds or takes.
void set_nonblocking(const Descriptor& end);

// Every pipe between the runner and one run.
struct Streams {
  Pipe in;
  Pipe out;
  Pipe err;
  Pipe report;
  Pipe gate;

  // The child's ends, once the launcher holds its copies.
  void close_child_ends() {
    in.read.close();
    out.write.close();
    err.write.close();
    report.write.close();
    gate.read.close();
  }
};

} // namespace loopwalk
