// The order of a timed run's counted runs: interleaved rounds, so that a
// machine that drifts or switches speed during a run slows every row alike
// instead of the rows that happened to run at that time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace loopwalk {

// rounds[k] lists the rows 0 .. rows - 1 in the order they run in round k:
// every row once per round, each round a fresh shuffle drawn in turn from one
// SeededDraws(seed) (driver/measures/seeded.hpp), so that the seed recorded with the
// results reproduces the order. The first k rounds do not depend on how many
// rounds follow, so a run that stops early still ran the seed's order.
std::vector<std::vector<std::size_t>> interleaved_rounds(std::size_t rows, int rounds,
                                                         std::uint64_t seed);

// Rounds whose speed factors (loopwalk::stats::round_factors) differ by more
// than `tolerance` mean the machine changed speed during the run: a warning
// that says by how much, what it means for the figures and what to do.
// Nothing for rounds that agree, or for fewer than two rounds.
std::optional<std::string> drift_warning(const std::vector<double>& round_factors,
                                         double tolerance = 0.03);

} // namespace loopwalk
