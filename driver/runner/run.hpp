// Running a job: each run a fresh process, checked against the oracle and
// timed from the kernel's accounting. Every
// text taken from a program is escaped and bounded before it enters a row.
#pragma once

#include "driver/model/results.hpp"
#include "driver/process/process.hpp"
#include "driver/programs/plan.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk {

// What a job writes to the program's standard input.
std::string input_for(const Job& job);

// The driver could not start a program at all, as when it has no file
// descriptors left: no row's fault, so the whole command ends with it.
class LaunchError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Why a run is not a correct run of the program, or nothing when it is:
// it could not start, ran past the time limit, was killed by a signal, ended
// with a non-zero status, wrote to standard error, or printed something else
// than the expected output. One line, escaped. Throws LaunchError for a run
// the driver could not launch.
std::optional<std::string> fault_of(const ProcessResult& run, std::string_view expected,
                                    std::chrono::milliseconds timeout);

// The termination signal that stopped this run, or 0.
int interruption_of(const ProcessResult& run);

// A row as its runs go: the row so far, its build's programs folder, the
// folder its program runs from and the record every run must print.
struct RowRun {
  Job job;
  std::filesystem::path bin_dir;
  std::filesystem::path runs_from; // bin_dir, or the block's copy of its programs
  Row row;
  std::string expected; // unescaped, to check against
  std::vector<std::string> environment; // added to the driver's for every run of the row
  bool started = false; // it has run at least once, if only to warm up
  bool done = false;    // no more runs: it stopped, failed or was interrupted
};

RowRun start_row(const Job& job, const std::filesystem::path& bin_dir);

// What a run is for: loading the program, a sample of its row, or a run
// that only the pair it belongs to keeps.
enum class RunUse { warm_up, counted, paired_only };

// Runs the row's job once and judges the run; a counted run that passed adds
// its sample. The first faulty run fails the row and ends it; a termination
// signal ends it as interrupted, keeping the samples so far. Returns the
// run's figures, or nothing when the row ended here.
std::optional<Sample> run_once(RowRun& run, std::chrono::milliseconds timeout, RunUse use);

// Runs the job once and checks it, without keeping times.
Row check_once(const Job& job, const std::filesystem::path& bin_dir,
               std::chrono::milliseconds timeout);

} // namespace loopwalk
