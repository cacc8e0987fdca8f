// loopwalk-limits KERNEL WORKING_SET_BYTES TRIAL_MICROSECONDS TRIALS
//
// Runs one kernel: first with doubling repetitions until one call lasts the
// trial time (which also warms the caches, the predictors and the clock),
// then TRIALS calls of that many repetitions, printing for each the units of
// work done, the nanoseconds they took and those of the clock's witness
// taken right before (a fixed chain of dependent adds, which tells the speed
// state), "UNITS NANOSECONDS WITNESS_NANOSECONDS" on a line. The statistics
// are the driver's.
#include "limits/kernels.hpp"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>

namespace {

constexpr int usage_status = 2;

// The most repetitions a call may take: a first touch maps this many pages
// at most, 256 MiB.
constexpr std::uint64_t most_repetitions = std::uint64_t{1} << 36;
constexpr std::uint64_t most_pages = std::uint64_t{1} << 16;

std::optional<std::uint64_t> positive_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value == 0) {
    return std::nullopt;
  }
  return value;
}

int usage(const char* reason) {
  std::fprintf(stderr,
               "loopwalk-limits: %s\nusage: loopwalk-limits KERNEL WORKING_SET_BYTES TRIAL_MICROSECONDS TRIALS\n"
               "kernels: %.*s\n",
               reason, static_cast<int>(limits::kernel_names().size()), limits::kernel_names().data());
  return usage_status;
}

// The repetitions one call needs to last the trial time, or the most it may take.
std::uint64_t calibrated_repetitions(const limits::Kernel& kernel, std::uint64_t trial_ns, std::uint64_t most) {
  std::uint64_t repetitions = 1;
  while (repetitions < most && kernel(repetitions).nanoseconds < trial_ns) {
    repetitions *= 2;
  }
  return repetitions;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    return usage("four arguments are needed");
  }
  const std::string_view name = argv[1];
  const auto working_set = positive_number(argv[2]);
  const auto trial_us = positive_number(argv[3]);
  const auto trials = positive_number(argv[4]);
  if (!working_set || !trial_us || !trials) {
    return usage("the working set, trial time and trial count are positive whole numbers");
  }
  try {
    const std::optional<limits::Kernel> kernel = limits::make_kernel(name, *working_set);
    if (!kernel) {
      return usage("no such kernel, or a working set too small for its stream");
    }
    const std::uint64_t most = name == "page-touch" ? most_pages : most_repetitions;
    const std::uint64_t repetitions = calibrated_repetitions(*kernel, *trial_us * 1000, most);
    for (std::uint64_t trial = 0; trial < *trials; ++trial) {
      const std::uint64_t witness = limits::clock_witness_nanoseconds();
      const limits::Trial done = (*kernel)(repetitions);
      std::printf("%llu %llu %llu\n", static_cast<unsigned long long>(done.units),
                  static_cast<unsigned long long>(done.nanoseconds), static_cast<unsigned long long>(witness));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "loopwalk-limits: %s\n", error.what());
    return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
