/*
 * Opens one perf_event_open descriptor per event on a child process and turns the readings into
 * counts. open() has to come before the child's exec, because the counters start there; read()
 * then scales up a count that the kernel took only part of the time. The descriptors belong to the
 * ProcessCounters object, which hands them over when moved and closes them when destroyed.
 * Failures come back as text in the variant. hardware_counters_unavailable() tries the same
 * opening path on the calling process.
 */
#include "driver/runner/perf_counters.hpp"

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace loopwalk {

namespace {

struct EventCode {
  std::uint32_t type;
  std::uint64_t config;
};

EventCode code_of(CounterEvent event) {
  switch (event) {
  case CounterEvent::cycles:
    return {PERF_TYPE_HARDWARE, PERF_COUNT_HW_CPU_CYCLES};
  case CounterEvent::instructions:
    return {PERF_TYPE_HARDWARE, PERF_COUNT_HW_INSTRUCTIONS};
  // A cache event packs three fields into config: the cache in the low byte, the operation from
  // bit 8 and the result from bit 16. With L1D = 0, read = 0 and miss = 1 this is 0x10000.
  case CounterEvent::l1d_read_misses:
    return {PERF_TYPE_HW_CACHE, PERF_COUNT_HW_CACHE_L1D | (PERF_COUNT_HW_CACHE_OP_READ << 8U) |
                                    (PERF_COUNT_HW_CACHE_RESULT_MISS << 16U)};
  case CounterEvent::ll_misses:
    return {PERF_TYPE_HARDWARE, PERF_COUNT_HW_CACHE_MISSES};
  case CounterEvent::branch_misses:
    return {PERF_TYPE_HARDWARE, PERF_COUNT_HW_BRANCH_MISSES};
  case CounterEvent::task_clock_ns:
    return {PERF_TYPE_SOFTWARE, PERF_COUNT_SW_TASK_CLOCK};
  case CounterEvent::page_faults:
    return {PERF_TYPE_SOFTWARE, PERF_COUNT_SW_PAGE_FAULTS};
  }
  // Reached only by a value outside the enumerators; the dummy event counts nothing.
  return {PERF_TYPE_SOFTWARE, PERF_COUNT_SW_DUMMY};
}

// One counter of user-space work on the process (pid 0: this one), disabled
// until the process's next exec when `from_exec`.
int open_counter(CounterEvent event, pid_t pid, bool from_exec) {
  const EventCode code = code_of(event);
  perf_event_attr attributes{};
  attributes.size = sizeof(attributes);
  attributes.type = code.type;
  attributes.config = code.config;
  // Each read then yields the value followed by the two times, in the order that the struct in
  // read() lays out.
  attributes.read_format = PERF_FORMAT_TOTAL_TIME_ENABLED | PERF_FORMAT_TOTAL_TIME_RUNNING;
  // Starting at exec keeps the child's own set-up between fork and exec out of the counts. Without
  // `from_exec` the counter runs at once.
  attributes.disabled = from_exec ? 1 : 0;
  attributes.enable_on_exec = from_exec ? 1 : 0;
  // The kernel's own work on the program's behalf is not the kernel's loops,
  // and an ordinary user may not count it anyway.
  attributes.exclude_kernel = 1;
  attributes.exclude_hv = 1;
  // On any CPU (-1) and in no group (-1), so the kernel schedules each counter by itself and may
  // rotate them when there are too many.
  return static_cast<int>(::syscall(SYS_perf_event_open, &attributes, pid, -1, -1, PERF_FLAG_FD_CLOEXEC));
}

std::string open_failure(CounterEvent event, int error) {
  return "perf_event_open of " + std::string(counter_name(event)) + ": " + std::generic_category().message(error);
}

} // namespace

std::string_view counter_name(CounterEvent event) {
  switch (event) {
  case CounterEvent::cycles:
    return "cycles";
  case CounterEvent::instructions:
    return "instructions";
  case CounterEvent::l1d_read_misses:
    return "l1d_read_misses";
  case CounterEvent::ll_misses:
    return "ll_misses";
  case CounterEvent::branch_misses:
    return "branch_misses";
  case CounterEvent::task_clock_ns:
    return "task_clock_ns";
  case CounterEvent::page_faults:
    return "page_faults";
  }
  return "unknown_event";
}

// Pairs the values by position without comparing their events, and stops at the shorter span. A
// count may come out negative, as 1000 less 1040 gives -40, and one estimated side makes the
// difference estimated.
std::vector<CounterValue> counts_less_start_up(std::span<const CounterValue> at_n,
                                               std::span<const CounterValue> at_zero) {
  std::vector<CounterValue> difference;
  for (std::size_t index = 0; index < at_n.size() && index < at_zero.size(); ++index) {
    difference.push_back({at_n[index].event, at_n[index].count - at_zero[index].count,
                          at_n[index].estimated || at_zero[index].estimated});
  }
  return difference;
}

std::variant<ProcessCounters, std::string> ProcessCounters::open(pid_t pid,
                                                                 std::span<const CounterEvent> events) {
  ProcessCounters counters{{}};
  for (const CounterEvent event : events) {
    const int descriptor = open_counter(event, pid, true);
    if (descriptor < 0) {
      return open_failure(event, errno); // those opened so far close with `counters`
    }
    counters.opened_.push_back({event, descriptor});
  }
  return counters;
}

// The exchange leaves `other` with an empty list, so its destructor cannot close descriptors that
// now belong here.
ProcessCounters::ProcessCounters(ProcessCounters&& other) noexcept : opened_(std::exchange(other.opened_, {})) {}

ProcessCounters& ProcessCounters::operator=(ProcessCounters&& other) noexcept {
  if (this != &other) {
    // Its own descriptors go first, since the assignment below would drop their numbers without
    // closing them.
    close_all();
    opened_ = std::exchange(other.opened_, {});
  }
  return *this;
}

ProcessCounters::~ProcessCounters() { close_all(); }

void ProcessCounters::close_all() {
  for (const Opened& counter : opened_) {
    ::close(counter.descriptor);
  }
  // Emptied so that a later call, such as the destructor's, does not close the same numbers twice,
  // when they may already name other files.
  opened_.clear();
}

std::variant<std::vector<CounterValue>, std::string> ProcessCounters::read() const {
  std::vector<CounterValue> values;
  for (const Opened& counter : opened_) {
    struct {
      std::uint64_t value;
      std::uint64_t time_enabled;
      std::uint64_t time_running;
    } reading{};
    if (::read(counter.descriptor, &reading, sizeof(reading)) != static_cast<ssize_t>(sizeof(reading))) {
      return "reading the " + std::string(counter_name(counter.event)) + " counter: " + std::generic_category().message(errno);
    }
    // Caught before the scaling below, where a share of 0 would be the divisor.
    if (reading.time_enabled > 0 && reading.time_running == 0) {
      return "the " + std::string(counter_name(counter.event)) +
             " counter never ran: the machine has fewer counters than events";
    }
    // A value of 600 with 100 ns enabled and 75 ns running has a share of 0.75 and becomes 800.
    // Before the exec both times are 0, so the share stays 1.
    const bool estimated = reading.time_running < reading.time_enabled;
    const double share_counted = estimated ? static_cast<double>(reading.time_running) /
                                                 static_cast<double>(reading.time_enabled)
                                           : 1.0;
    values.push_back({counter.event,
                      static_cast<std::int64_t>(static_cast<double>(reading.value) / share_counted),
                      estimated});
  }
  return values;
}

// Opens and closes the events one at a time and stops at the first failure, so it shows that each
// can be opened, not that all can count together.
std::optional<std::string> hardware_counters_unavailable() {
  for (const CounterEvent event : hardware_events) {
    const int descriptor = open_counter(event, 0, false);
    if (descriptor < 0) {
      // Copied at once, since building the message could change errno.
      const int error = errno;
      return "not available here (" + open_failure(event, error) +
             "); the counts are cachegrind's simulation only";
    }
    ::close(descriptor);
  }
  return std::nullopt;
}

} // namespace loopwalk
