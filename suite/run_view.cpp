/*
 * Gives the names, description and wall times by which a run is presented, drawn from its
 * provenance pairs and its rows.
 */
#include "suite/run_view.hpp"

#include <algorithm>

namespace suite {

// The first entry with the key wins, and a missing one reads "?", so describe_run still gives a
// complete line.
std::string RunView::fact(const std::string& key) const {
  const auto found =
      std::ranges::find_if(provenance, [&](const auto& entry) { return entry.first == key; });
  return found == provenance.end() ? "?" : found->second;
}

// Program p at order 50 becomes "p/50".
std::string benchmark_name(const ViewRow& row) {
  return row.order ? row.program + '/' + std::to_string(*row.order) : row.program;
}

std::string order_text(const ViewRow& row) {
  return row.order ? std::to_string(*row.order) : "-";
}

std::string describe_run(const RunView& run) {
  return run.fact("compiler") + ' ' + run.fact("compiler_version") + ", " + run.fact("walk") +
         " walk, target " + run.fact("target") + ", revision " + run.fact("revision") + ", " +
         run.fact("host") + " (" + run.fact("cpu_model") + "), " + run.fact("date");
}

std::vector<double> wall_times(const ViewRow& row) {
  std::vector<double> times;
  times.reserve(row.samples.size());
  for (const RunSample& sample : row.samples) {
    times.push_back(sample.wall);
  }
  return times;
}

} // namespace suite
