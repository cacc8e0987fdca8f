// Ending the driver's children when the driver itself is told to stop.
//
// Every child of run_process runs in its own process group, so a Ctrl-C at
// the terminal reaches the driver only. The handlers installed here end the
// group of every child being waited on, from any thread, and remember the
// signal; from then on run_process starts nothing and reports every run as
// interrupted, and the caller saves what it has and exits.
#pragma once

#include <csignal>
#include <cstddef>
#include <sys/types.h>

namespace loopwalk {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP. Call it once, early,
// before any thread runs a child.
void install_termination_handlers();

// The first termination signal that arrived, or 0.
int termination_signal();

// From this call on, a termination signal ends the driver at once, with
// 128 + the signal, once it has ended the groups of its children, waited
// for their leaders and removed every temporary file of a PendingFile: for the
// commands that write nothing a stop would leave half done, so that no read
// (a FIFO, a slow disk) or long computation keeps them going. A signal that
// came before ends the driver here.
void end_at_termination();

// While one lives, a termination signal is only remembered, as before
// end_at_termination: for a database transaction, which must see it, roll
// back and end. Ending it, a signal that came ends the driver.
class DeferredTermination {
public:
  DeferredTermination();
  DeferredTermination(const DeferredTermination&) = delete;
  DeferredTermination& operator=(const DeferredTermination&) = delete;
  ~DeferredTermination();
};

// A place on the list of process groups that a termination signal ends, held
// by run_process for one child. Reserved before the child starts, so a child
// that starts is always on the list. From the reservation until watch, the
// thread holds the termination signals blocked: a signal that comes in
// between is handled once the group is on the list, or on another thread,
// which waits for the slot to be filled or freed before the driver ends.
class WatchedGroup {
public:
  static constexpr std::size_t capacity = 1024; // children waited on at once

  WatchedGroup();
  WatchedGroup(const WatchedGroup&) = delete;
  WatchedGroup& operator=(const WatchedGroup&) = delete;
  ~WatchedGroup();

  // False when `capacity` children are already being waited on.
  bool reserved() const { return slot_ < capacity; }

  // Puts the group on the list. When a termination signal arrived already,
  // the group is ended at once. The signals are unblocked again.
  void watch(pid_t group);

private:
  void unblock_signals();

  std::size_t slot_ = capacity;
  sigset_t previous_mask_{};
  bool blocking_ = false;
};

// Readable once a termination signal has arrived, and from then on, so that
// a waiter that polls it wakes; -1 until the handlers are installed.
int termination_wake_fd();

} // namespace loopwalk
