// Two or more builds timed in one run: each program of every other build
// right next to the same program of the base build (A) at the same order,
// the pairs of a round in a shuffled order and alternating which build runs
// first, all on one processor. What each build's programs were, as far as
// the run can tell, is kept beside the rows, since the driver that ran them
// built none of them. Its file is the results layout's version after the
// one-build layouts (two_builds_format); compare, export, report and
// history read it, each build as a run of its own where they take one.
#pragma once

#include "driver/model/results.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk {

inline constexpr int paired_builds_format = two_builds_format;

// The fewest pairs a row of a run of builds gets. A pair that straddles a
// change of the machine's speed state gives a wild ratio; at 12 pairs the
// median's 95 % interval already leaves out the two most extreme on each
// side, where at the timed run's 6 it is their range.
inline constexpr int fewest_pairs_per_row = 12;

// One program file as it was run.
struct ProgramFile {
  std::string name;
  std::uintmax_t bytes = 0;
  std::string fingerprint; // of its contents: two builds with the same one ran the same program
};

// One build's side of the run: where its programs came from, and its rows.
struct PairedBuild {
  std::string bin_dir;               // absolute
  std::string version;               // what the driver beside the programs says of its build; empty without one
  std::vector<ProgramFile> programs; // those the run ran, in catalog order
  std::vector<Row> rows;             // every build's alike, program by program and order by order
};

// The letter a build, or a compared file, is shown under: A for the base,
// then B, C, ...
std::string file_label(std::size_t index);

struct PairedBuilds {
  Completion completion = Completion::incomplete;
  BuildFacts driver;       // of the driver that ran both builds
  Machine machine;         // as the run started
  std::string date;        // when the run started, ISO 8601, UTC
  Settings settings;       // bin_dir empty: each build has its own
  // The base (A) first; the others' rows hold the pairs: that build's run as
  // "program", A's as "baseline".
  std::vector<PairedBuild> list;
};

void to_json(nlohmann::ordered_json& json, const PairedBuilds& builds);
// Throws ResultsError for a file of another kind or format, or with a
// missing or mistyped field.
void from_json(const nlohmann::ordered_json& json, PairedBuilds& builds);

// Whether the JSON says it is a run of two or more builds, of whatever format.
bool holds_two_builds(const nlohmann::ordered_json& json);

} // namespace loopwalk
