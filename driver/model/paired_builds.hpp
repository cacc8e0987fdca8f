// Two builds timed in one run: each program of build B right next to the
// same program of build A at the same order, in rounds whose pairs alternate
// which build runs first, all on one processor. What each build's programs
// were, as far as the run can tell, is kept beside the rows, since the
// driver that ran them built neither.
#pragma once

#include "driver/model/results.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk {

inline constexpr int paired_builds_format = 1;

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

} // namespace loopwalk
