// The part of a timed run's results that comparisons, exports and the
// history read: each row's program, order and kept samples, and the run's
// provenance as named texts. They see the results through this view only,
// so the layout of a results file is known in one place.
#pragma once

#include "driver/measures/machine.hpp"
#include "driver/measures/stats.hpp"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace loopwalk {

// One counted run of a row, in seconds.
struct RunSample {
  double wall = 0;
  double user = 0;
  double system = 0;
};

struct ViewRow {
  std::string program;
  std::string family;
  std::optional<std::int32_t> order; // none for a program that reads no order
  std::string failure;               // why the row failed; empty when it passed
  double median_seconds = 0;         // of the wall times
  double min_seconds = 0;
  double max_seconds = 0;
  std::optional<stats::Bounds> interval; // of the median, 95 %
  std::vector<RunSample> samples;    // empty when the file kept none

  bool passed() const { return failure.empty(); }
};

struct RunView {
  std::string source; // where the results were read from
  // Named facts about the build, the machine and the run, in the order they
  // are shown: "compiler", "compiler_version", "walk", "revision",
  // "target", "cpu_model", "host", "date" and whatever else the run recorded.
  std::vector<std::pair<std::string, std::string>> provenance;
  std::vector<ViewRow> rows;
  std::string bin_dir;            // the folder the programs ran from; empty when not recorded
  std::optional<Machine> machine; // as the run read it; none in the first layout
  // Its rounds went in blocks of this many, each drawn afresh; none in files
  // from before blocks.
  std::optional<int> rounds_per_block;

  // The named fact, or "?" when the run did not record it.
  std::string fact(const std::string& key) const;
};

// "real-direct/500", or the bare name of a program that reads no order: how
// a row is named to tools that know one name per benchmark.
std::string benchmark_name(const ViewRow& row);

// The target without why it was chosen: "native (znver3)" of "native
// (znver3), the level this build was compiled for".
std::string_view target_level(std::string_view target);

// The order as text, "-" for a program that reads none.
std::string order_text(const ViewRow& row);

struct Results;
struct BuildFacts;
enum class Completion;

// The named facts of a run's build, machine, date and completion, as a
// view's provenance holds them.
std::vector<std::pair<std::string, std::string>> provenance_facts(const BuildFacts& build, const Machine& machine,
                                                                  const std::string& date, Completion completion);

// The view of a results model; `source` names where it came from.
RunView view_of(const Results& results, const std::string& source);

// The first layout of a timed run's results, which kept no samples; a
// counters file has a format of its own, told apart by its "kind".
bool is_first_layout(const nlohmann::ordered_json& json);

// A results file's JSON as a view: the current layout through the results
// model, and files of the first layout, which kept no samples, with each
// row's median, min and max. Throws ResultsError naming the file.
RunView view_of_file(const nlohmann::ordered_json& json, const std::filesystem::path& path);

// Reads a results file and takes its view as above.
RunView load_view(const std::filesystem::path& path);

// The build, machine and date on one line, "?" for what was not recorded.
std::string describe_run(const RunView& run);

// The wall times of the kept samples, in the order they were run.
std::vector<double> wall_times(const ViewRow& row);

// The same in lists by the block each ran in: a row's sample k ran in round
// k, as the rounds go. Requires rounds_per_block >= 1.
std::vector<std::vector<double>> wall_times_by_block(const ViewRow& row, int rounds_per_block);

} // namespace loopwalk
