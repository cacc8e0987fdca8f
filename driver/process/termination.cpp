#include "driver/process/termination.hpp"

#include "driver/base/files.hpp"
#include "driver/base/outcome.hpp"

#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <system_error>

namespace loopwalk {

namespace {

// A slot holds a watched group, 0 when free, or `reserved_slot` between its
// reservation and the child's start. The handler reads these, so they are
// lock-free atomics and nothing else.
constexpr pid_t reserved_slot = -1;
std::array<std::atomic<pid_t>, WatchedGroup::capacity> groups{};
std::atomic<int> first_signal{0};
std::atomic<int> wake_fd{-1};
std::atomic<bool> end_at_once{false};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<pid_t>::is_always_lock_free);

void end_group(pid_t group) { ::kill(-group, SIGKILL); }

sigset_t termination_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&signals, signal);
  }
  return signals;
}

// The slot's group once the thread that reserved it has started its child
// or given up: that thread holds the termination signals blocked meanwhile,
// so it is not the one running this. Bounded all the same, at about 2 s.
pid_t settled_group(const std::atomic<pid_t>& slot) {
  constexpr timespec pause{0, 1'000'000};
  pid_t group = slot.load();
  for (int waits = 0; group == reserved_slot && waits < 2000; ++waits) {
    ::nanosleep(&pause, nullptr);
    group = slot.load();
  }
  return group;
}

// Ends the driver without its destructors: once the children it ended are
// gone, so that none still makes a file, their temporary files and its own
// are removed.
[[noreturn]] void end_now() {
  for (const std::atomic<pid_t>& slot : groups) {
    if (const pid_t group = settled_group(slot); group > 0) {
      end_group(group);
      ::waitpid(group, nullptr, 0);
    }
  }
  remove_pending_files_at_exit();
  ::_exit(status_for_signal(first_signal.load()));
}

// The waiters are woken before their groups end, so that none of them
// takes the end of its child for an ordinary one.
void on_termination(int signal) {
  const int saved_errno = errno;
  int none = 0;
  first_signal.compare_exchange_strong(none, signal);
  const std::uint64_t one = 1;
  const ssize_t ignored = ::write(wake_fd.load(), &one, sizeof one);
  static_cast<void>(ignored);
  for (const std::atomic<pid_t>& slot : groups) {
    const pid_t group = slot.load();
    if (group > 0) {
      end_group(group);
    }
  }
  if (end_at_once.load()) {
    end_now();
  }
  errno = saved_errno;
}

void set_end_at_once(bool at_once) {
  end_at_once.store(at_once);
  if (at_once && first_signal.load() != 0) {
    end_now();
  }
}

} // namespace

void install_termination_handlers() {
  if (wake_fd.load() < 0) {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
      throw std::system_error(errno, std::generic_category(), "cannot create an eventfd");
    }
    wake_fd.store(fd);
  }
  struct sigaction action {};
  action.sa_handler = on_termination;
  action.sa_flags = SA_RESTART;
  action.sa_mask = termination_signals();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    ::sigaction(signal, &action, nullptr);
  }
}

int termination_signal() { return first_signal.load(); }

void end_at_termination() { set_end_at_once(true); }

DeferredTermination::DeferredTermination() { set_end_at_once(false); }

DeferredTermination::~DeferredTermination() { set_end_at_once(true); }

int termination_wake_fd() { return wake_fd.load(); }

WatchedGroup::WatchedGroup() {
  const sigset_t signals = termination_signals();
  blocking_ = ::pthread_sigmask(SIG_BLOCK, &signals, &previous_mask_) == 0;
  for (std::size_t slot = 0; slot < capacity; ++slot) {
    pid_t free = 0;
    if (groups[slot].compare_exchange_strong(free, reserved_slot)) {
      slot_ = slot;
      return;
    }
  }
}

// The slot is freed first: a signal let through here finds it empty.
WatchedGroup::~WatchedGroup() {
  if (reserved()) {
    groups[slot_].store(0);
  }
  unblock_signals();
}

void WatchedGroup::watch(pid_t group) {
  groups[slot_].store(group);
  // Stored before the signal is read, and the handler stores the signal
  // before it reads the slots, so one of the two ends the group.
  if (termination_signal() != 0) {
    end_group(group);
  }
  unblock_signals();
}

void WatchedGroup::unblock_signals() {
  if (blocking_) {
    blocking_ = false;
    ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  }
}

} // namespace loopwalk
