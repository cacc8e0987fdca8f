// loopwalk-launch: starts one program for the process runner, waits for it
// and reports how it ended (see launch_protocol.hpp).
//
// It exists so that what is measured is the program's own. It is linked
// statically and keeps almost nothing resident, so the peak resident set
// that the kernel carries over into the program at exec is the launcher's
// few pages instead of the driver's. It blocks in wait4 for exactly its one
// child, so the wall time it reads from creating the process to reaping it
// has no polling in it.
#include "driver/process/launch_protocol.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdint>

namespace {

using loopwalk::launch::Record;
using loopwalk::launch::RecordKind;

// What the program's process needs before exec, and what it leaves behind
// for the launcher. The two share memory until exec (CLONE_VM | CLONE_VFORK),
// exactly as posix_spawn does it.
struct Start {
  bool gated = false;
  char** argv = nullptr;
  std::int64_t gate_wait_ns = 0; // how long the process waited for the go
  int exec_error = 0;
};

void write_record(const Record& record) {
  while (::write(loopwalk::launch::report_fd, &record, sizeof record) < 0 && errno == EINTR) {
  }
}

// Waits for the runner's go; false when the runner abandoned the start.
bool gate_opens() {
  char go = 0;
  ssize_t got = 0;
  do {
    got = ::read(loopwalk::launch::gate_fd, &go, 1);
  } while (got < 0 && errno == EINTR);
  return got == 1;
}

std::int64_t nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::int64_t now_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return nanoseconds(now);
}

// Runs in the program's process, on its own stack, until exec. Returning
// ends that process with the status returned.
int become_program(void* argument) {
  Start& start = *static_cast<Start*>(argument);
  if (start.gated) {
    const std::int64_t waiting_from = now_ns();
    write_record(Record{.kind = RecordKind::created, .pid = ::getpid()});
    if (!gate_opens()) {
      start.exec_error = ECANCELED;
      return 127;
    }
    start.gate_wait_ns = now_ns() - waiting_from;
  }
  ::execve(start.argv[0], start.argv, environ);
  start.exec_error = errno;
  return 127;
}

std::int64_t microseconds(const timeval& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000 + t.tv_usec;
}

// The stack the program's process runs on until exec: a few hundred bytes
// of it are ever touched.
constexpr std::size_t start_stack_bytes = 65536;
alignas(64) std::array<char, start_stack_bytes> start_stack;

// The clock starts before clone, as a plain posix_spawn and wait4 timer's
// does: creating and placing the process is part of starting a program, and
// the start-up rows that net times subtract must hold it. Only the wait for
// the runner's go is left out.
Record run(Start& start) {
  const std::int64_t started = now_ns();
  const pid_t pid = ::clone(become_program, start_stack.data() + start_stack.size(),
                            CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  if (pid < 0) {
    return Record{.kind = RecordKind::ended, .start_error = errno};
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  const std::int64_t reaped = now_ns();
  if (start.exec_error != 0) {
    return Record{.kind = RecordKind::ended, .start_error = start.exec_error};
  }
  return Record{.kind = RecordKind::ended,
                .wait_status = status,
                .wall_ns = reaped - started - start.gate_wait_ns,
                .user_us = microseconds(usage.ru_utime),
                .system_us = microseconds(usage.ru_stime),
                .peak_rss_kib = usage.ru_maxrss};
}

} // namespace

int main(int argc, char** argv) {
  const bool usable = argc >= 3 && (argv[1] == loopwalk::launch::direct_mode ||
                                    argv[1] == loopwalk::launch::gated_mode);
  if (!usable) {
    std::fputs("usage: loopwalk-launch direct|gated PROGRAM [ARGUMENT...]\n", stderr);
    return 127;
  }
  // The program gets its three standard streams and nothing else.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  Start start{.gated = argv[1] == loopwalk::launch::gated_mode, .argv = argv + 2};
  write_record(run(start));
  return 0;
}
