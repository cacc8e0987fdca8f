// Checking many jobs against the oracle without timing them, on every core.
#pragma once

#include "driver/model/results.hpp"
#include "driver/programs/plan.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace loopwalk {

struct VerifySettings {
  std::filesystem::path bin_dir;
  unsigned workers = 1;                        // processes run at once
  std::chrono::milliseconds timeout{};         // per run
};

// Told after each checked job, from one worker at a time.
using VerifyObserver = std::function<void(std::size_t checked, std::size_t total,
                                          std::size_t mismatches)>;

// Runs every job once, the costliest first, and returns the rows of the jobs
// that did not pass, in the order of `jobs`. Workers take no new job after a
// termination signal.
std::vector<Row> verify(const std::vector<Job>& jobs, const VerifySettings& settings,
                        const VerifyObserver& observe);

} // namespace loopwalk
