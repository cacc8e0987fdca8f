// The figures of a timed run as text for a terminal: the table of rows, the
// failures with their reasons, the rounds, the family ratios and the
// warnings about the machine and the rounds.
#pragma once

#include "driver/model/results.hpp"

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <span>

namespace loopwalk::report {

// The width every line of the console keeps to; the details are in the files.
inline constexpr std::size_t console_columns = 100;

// The build and the processor, wrapped to the console's width.
void print_build(std::ostream& out, const BuildFacts& build, const Machine& machine);
// The processor, caches, memory, governor, boost and load, wrapped to the
// console's width.
void print_machine(std::ostream& out, const Results& results);
void print_table(std::ostream& out, const Results& results, const Figures& figures);
void print_failures(std::ostream& out, const Results& results, const Figures& figures);
// How many rounds ran, with which seed, and how far their speeds spread.
void print_rounds(std::ostream& out, const Results& results, const Figures& figures);
// The family ratios: the pair ratio of processor times, the net-time ratio
// beside it.
void print_ratios(std::ostream& out, const Figures& figures);
// What the run found, one sentence per family.
void print_headlines(std::ostream& out, const Figures& figures);
// The rows that show two speed states, each state's range and share of
// runs, and the ratios in each state where they have enough pairs.
void print_states(std::ostream& out, const Results& results, const Figures& figures);
// Each warning wrapped to `width` columns, for standard error.
void print_warnings(std::ostream& out, const Figures& figures, std::size_t width);

// "Written:" and every file a command wrote, on one line.
void print_written(std::ostream& out, std::span<const std::filesystem::path> files);

} // namespace loopwalk::report
