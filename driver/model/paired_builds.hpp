// Two builds timed in one run: each program of build B right next to the
// same program of build A at the same order, in rounds whose pairs alternate
// which build runs first, all on one processor. What each build's programs
// were, as far as the run can tell, is kept beside the rows, since the
// driver that ran them built neither. Its file is the results layout's
// version after the one-build layouts (two_builds_format); compare, export,
// report and history read it, each build as a run of its own where they
// take one.
#pragma once

#include "driver/model/results.hpp"
#include "driver/model/run_view.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk {

inline constexpr int paired_builds_format = two_builds_format;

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
  std::vector<Row> rows;             // A's and B's alike, program by program and order by order
};

struct PairedBuilds {
  Completion completion = Completion::incomplete;
  BuildFacts driver;       // of the driver that ran both builds
  Machine machine;         // as the run started
  std::string date;        // when the run started, ISO 8601, UTC
  Settings settings;       // bin_dir empty: each build has its own
  PairedBuild a;
  PairedBuild b;           // its rows hold the pairs: B's run as "program", A's as "baseline"
};

void to_json(nlohmann::ordered_json& json, const PairedBuilds& builds);
// Throws ResultsError for a file of another kind or format, or with a
// missing or mistyped field.
void from_json(const nlohmann::ordered_json& json, PairedBuilds& builds);

// Whether the JSON says it is a run of two builds, of whatever format.
bool holds_two_builds(const nlohmann::ordered_json& json);

// Each build as a run of its own, A's then B's, named "<source> A" and
// "<source> B": its facts those its own driver gave ("?" where it gave
// none), the run's machine and date.
std::vector<RunView> views_of(const PairedBuilds& builds, const std::string& source);

// The runs a results file holds: a run of two builds' two, as views_of
// gives them, else the one view_of_file takes. Throws ResultsError naming
// the file.
std::vector<RunView> runs_of_file(const nlohmann::ordered_json& json, const std::filesystem::path& path);

} // namespace loopwalk
