// Running one job: a warm-up run and K counted runs, each a fresh process,
// each checked against the oracle, timed from the kernel's accounting. Every
// text taken from a program is escaped and bounded before it enters a row.
#pragma once

#include "suite/plan.hpp"
#include "suite/process.hpp"
#include "suite/results.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace suite {

// What a job writes to the program's standard input.
std::string input_for(const Job& job);

// Why a run is not a correct run of the program, or nothing when it is:
// it could not start, ran past the time limit, was killed by a signal, ended
// with a non-zero status, wrote to standard error, or printed something else
// than the expected output. One line, escaped.
std::optional<std::string> fault_of(const ProcessResult& run, std::string_view expected,
                                    std::chrono::milliseconds timeout);

// The termination signal that stopped this run, or 0.
int interruption_of(const ProcessResult& run);

struct RunSettings {
  std::filesystem::path bin_dir;              // the folder the programs are taken from
  int runs = 5;                               // counted runs after the warm-up
  std::chrono::milliseconds timeout{120'000}; // per run
};

// Told before every run; run 0 is the warm-up, then 1 to runs.
using RunObserver = std::function<void(int run, int runs)>;

// Runs the job once to warm up and then `runs` times more, one process after
// the other. The first faulty run fails the row and ends it; a termination
// signal ends it as interrupted, keeping the runs counted so far.
Row measure(const Job& job, const RunSettings& settings, const RunObserver& observe);

// Runs the job once and checks it, without keeping times.
Row check_once(const Job& job, const std::filesystem::path& bin_dir,
               std::chrono::milliseconds timeout);

} // namespace suite
