// Running one job: a warm-up run and K counted runs, each a fresh process,
// each checked against the oracle, timed from the kernel's accounting.
#pragma once

#include "suite/orders.hpp"
#include "suite/process.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace suite {

struct Spread {
  double median = 0;
  double min = 0;
  double max = 0;
};

// The median (the mean of the middle two for an even count), min and max of
// a non-empty set of values.
Spread spread_of(std::vector<double> values);

struct Timing {
  int runs = 0;        // the counted runs the figures cover
  Spread wall;         // seconds
  Spread user;
  Spread system;
  long peak_rss_kib = 0; // the largest peak resident set of the counted runs
};

struct Row {
  Job job;
  std::string output;            // what the last run printed on standard output
  std::string expected;          // what the oracle says it must print
  std::string failure;           // why the row failed; empty when it passed
  std::optional<Timing> timing;  // the counted runs of a row that passed

  bool passed() const { return failure.empty(); }
};

// What a job writes to the program's standard input.
std::string input_for(const Job& job);

// Text in double quotes, with quotes, backslashes and every byte outside
// printable ASCII escaped.
std::string quoted_text(std::string_view text);

// Text between two `quote` characters, each `quote` inside written twice:
// how CSV fields and gnuplot strings are quoted.
std::string doubling_quotes(std::string_view text, char quote);

// Why a run is not a correct run of the program, or nothing when it is:
// it could not start, ran past the time limit, was killed by a signal, ended
// with a non-zero status, wrote to standard error, or printed something else
// than the expected output.
std::optional<std::string> fault_of(const ProcessResult& run, std::string_view expected,
                                    std::chrono::milliseconds timeout);

struct MeasureSettings {
  std::filesystem::path bin_dir;           // the folder the programs are taken from
  int runs = 5;                            // counted runs after the warm-up
  std::chrono::milliseconds timeout{120'000}; // per run
};

// Told before every run; run 0 is the warm-up, then 1 to runs.
using RunObserver = std::function<void(int run, int runs)>;

// Runs the job once to warm up and then `runs` times more, one process after
// the other. The first faulty run fails the row and ends it.
Row measure(const Job& job, const MeasureSettings& settings, const RunObserver& observe);

// Runs the job once and checks it, without keeping times.
Row check_once(const Job& job, const std::filesystem::path& bin_dir,
               std::chrono::milliseconds timeout);

} // namespace suite
