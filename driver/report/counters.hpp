// The results of a counters run in every form: JSON and CSV files like a
// timed run's, the table for a terminal, and the plot of cache misses per
// step against the order with the simulated cache sizes marked.
#pragma once

#include "driver/model/counter_results.hpp"
#include "driver/report/plot.hpp"

#include <array>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace loopwalk::exporter {

inline constexpr std::string_view counters_json_name = "counters.json";
inline constexpr std::string_view counters_csv_name = "counters.csv";
inline constexpr std::array<std::string_view, 4> misses_plot_names{"misses.dat", "misses.gp", "misses.svg",
                                                                   "misses.png"};

// Every row with its counts and their values per step.
std::string counters_json_text(const CounterResults& results);

// A header and one line per row: a column pair (count, per step) for every
// event of either source, empty where the row's source has no such event.
std::string counters_csv_text(const CounterResults& results);

// One table per source, every count per step, and the working set.
void print_counters_table(std::ostream& out, const CounterResults& results);

// The rows that failed, with their reasons.
void print_counter_failures(std::ostream& out, const CounterResults& results);

// L1 data and last-level misses per step against the order, one log-log
// panel per family, with the orders at which the family's baseline fills the
// simulated L1 data and last-level caches marked.
PlotOutcome plot_misses(const CounterResults& results, const std::filesystem::path& folder,
                        const std::string& title);

} // namespace loopwalk::exporter
