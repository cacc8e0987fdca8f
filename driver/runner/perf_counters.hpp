// The machine's own event counters, through perf_event_open, on one child
// process: opened while the child is held before exec, they count from its
// exec to its end and are read once it has been reaped.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace loopwalk {

enum class CounterEvent {
  cycles,
  instructions,
  l1d_read_misses,
  ll_misses,
  branch_misses,
  task_clock_ns, // software events, which every Linux kernel counts
  page_faults,
};

// The hardware events that explain a kernel's time.
inline constexpr std::array hardware_events{CounterEvent::cycles, CounterEvent::instructions,
                                            CounterEvent::l1d_read_misses, CounterEvent::ll_misses,
                                            CounterEvent::branch_misses};

// The event's name in the results files, e.g. "l1d_read_misses".
std::string_view counter_name(CounterEvent event);

struct CounterValue {
  CounterEvent event = CounterEvent::cycles;
  std::int64_t count = 0;
  // The kernel counted the event only part of the time (more events than
  // counters), and the count is scaled up from that part.
  bool estimated = false;

  bool operator==(const CounterValue&) const = default;
};

// A run at n less the run at n = 0, event by event; both must hold the same
// events in the same order. Unlike simulated counts these vary from run to
// run, so the difference is an estimate.
std::vector<CounterValue> counts_less_start_up(std::span<const CounterValue> at_n,
                                               std::span<const CounterValue> at_zero);

// Counters opened on one process; they start at its next exec.
class ProcessCounters {
public:
  // Opens one counter per event on the process, for user-space work only.
  static std::variant<ProcessCounters, std::string> open(pid_t pid, std::span<const CounterEvent> events);

  ProcessCounters(ProcessCounters&& other) noexcept;
  ProcessCounters& operator=(ProcessCounters&& other) noexcept;
  ProcessCounters(const ProcessCounters&) = delete;
  ProcessCounters& operator=(const ProcessCounters&) = delete;
  ~ProcessCounters();

  // The counts so far; after the process has ended, its totals.
  std::variant<std::vector<CounterValue>, std::string> read() const;

private:
  struct Opened {
    CounterEvent event;
    int descriptor;
  };
  explicit ProcessCounters(std::vector<Opened> opened) : opened_(std::move(opened)) {}
  void close_all();

  std::vector<Opened> opened_;
};

// Nothing when this machine lets perf_event_open count every hardware event
// on a process of this user; otherwise one line that says why not, e.g.
// "not available here (perf_event_open of cycles: No such file or
// directory); the counts are cachegrind's simulation only".
std::optional<std::string> hardware_counters_unavailable();

} // namespace loopwalk
