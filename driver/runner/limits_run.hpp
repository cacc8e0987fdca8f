// Measuring the machine's limits: the kernels' program run once per kernel
// and invocation, every invocation of each kernel before the next round of
// them, so that drift over the measurement spreads over every figure.
#pragma once

#include "driver/measures/limit_kernels.hpp"
#include "driver/measures/machine_limits.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace loopwalk {

// A kernel run that failed or printed something else than trials, naming
// the kernel, or a measurement stopped by a signal.
class LimitsError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Called after each kernel run with the share of the runs done.
using LimitsProgress = std::function<void(double done)>;

// One run past this is ended and the measurement fails with it.
inline constexpr std::chrono::seconds kernel_run_timeout{60};

// Runs the plan with the program (the processors the driver is bound to
// bind it too) and returns each run's trials by invocation. Throws
// LimitsError, or LaunchError when no program can be started at all.
std::vector<KernelTrials> run_kernels(const LimitsPlan& plan, const std::filesystem::path& program,
                                      const LimitsProgress& progress = {});

} // namespace loopwalk
