// Counting a program's work under valgrind's cachegrind: its instructions,
// data accesses, cache misses and branch mispredictions, simulated on a given
// cache geometry. The simulation is deterministic: the same build on the
// same geometry gives the same counts on every run and every machine.
#pragma once

#include "driver/measures/counts.hpp"
#include "driver/process/process.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace loopwalk {

// cachegrind simulates a cache only when its number of sets and its line
// size are powers of two and the line is at least 16 bytes. The nearest such
// geometry: the line rounded to a power of two, the sets rounded down to one,
// and the ways chosen so that the size stays as close as it can to the real
// one (the size is what decides which walks fit).
CacheGeometry simulable_geometry(const CacheGeometry& cache);

// The totals of a cachegrind output file, from its "events:" and "summary:"
// lines; an error when either is missing or lacks one of the events counted.
std::variant<SimulatedCounts, std::string> parse_cachegrind_totals(std::string_view output_file);

struct SimulationSetup {
  std::filesystem::path valgrind;
  SimulatedCaches caches;
  std::chrono::milliseconds timeout{600'000}; // the simulation runs some 50 times slower
};

// One simulated run: the program's run as valgrind passes it through (its
// output, status or signal; when it failed, its standard error ends with
// valgrind's own messages) and the counts.
struct SimulatedRun {
  ProcessResult process;
  std::optional<SimulatedCounts> counts; // nothing when no totals came out
  std::string no_counts;                 // why not
  // When valgrind stopped the program at an instruction it cannot decode:
  // what kind, as "this build's AVX-512 instructions" or "the instruction
  // 0x.. 0x.. of this build". The program itself may well run.
  std::optional<std::string> undecodable;
};

// What valgrind's log says it could not decode, as SimulatedRun::undecodable
// has it; nothing when it says no such thing.
std::optional<std::string> undecodable_instruction(std::string_view valgrind_log);

// Runs the program under cachegrind with the order on standard input.
// The dynamic linker binds every symbol at start-up, so that a kernel's
// first calls into the libraries cost the same as at n = 0.
SimulatedRun simulate_run(const SimulationSetup& setup, const std::filesystem::path& program, std::int32_t n);

} // namespace loopwalk
