/*
 * Joins a run's figures with an explanation drawn from two optional sources: the machine limits
 * kept in the history and the counters run in the results' folder. When either is absent,
 * explain_run still runs, given an empty optional or a null pointer. Errors differ: a HistoryError
 * ends the explanation with a reason, while a ResultsError from the counters file counts as no
 * counters run.
 */
#include "driver/commands/explanation.hpp"

#include "driver/base/text.hpp"
#include "driver/model/counter_results.hpp"
#include "driver/model/explained.hpp"
#include "driver/model/history.hpp"
#include "driver/model/json_fields.hpp"
#include "driver/report/written_files.hpp"

#include <variant>

namespace loopwalk {

namespace fs = std::filesystem;

namespace {

// The kept limits, nothing where none are kept, or why they cannot be read.
std::variant<std::optional<MachineLimitsSet>, std::string> kept_limits(const Machine& machine,
                                                                       const fs::path& history) {
  if (!fs::exists(history)) {
    // An absent history is no fault: the variant holds an empty optional here, not a diagnostic.
    return std::optional<MachineLimitsSet>{};
  }
  try {
    const MachineKey key = limits_key(machine);
    return History(history, HistoryAccess::read).cached_limits(key.cpu_model, key.host);
  } catch (const HistoryError& error) {
    return "the limits kept in " + history.string() + " cannot be read (" + error.what() +
           "), so no row is predicted";
  }
}

// The counters run beside the results, where there is a readable one.
std::optional<CounterResults> counters_beside(const fs::path& folder) {
  const fs::path file = folder / report::counters_json_name;
  if (!fs::exists(file)) {
    return std::nullopt;
  }
  try {
    const auto json = json_fields::read_file(file);
    // A readable file without counts is treated like an absent one.
    return holds_counts(json) ? std::optional(json_fields::file_as<CounterResults>(json, file)) : std::nullopt;
  } catch (const ResultsError&) {
    return std::nullopt;
  }
}

} // namespace

RunExplanation explanation_of(const Results& results, const Figures& figures, const fs::path& folder,
                              const fs::path& history) {
  auto limits = kept_limits(results.machine, history);
  if (const auto* why = std::get_if<std::string>(&limits)) {
    RunExplanation none;
    none.missing = one_safe_line(*why);
    // Still one entry per result row, so 12 results give 12 default entries.
    none.rows.resize(results.rows.size());
    return none;
  }
  const std::optional<CounterResults> counts = counters_beside(folder);
  // The pointer is into the local counts, so it is valid only until this function returns.
  return explain_run(results, figures.net_times, std::get<std::optional<MachineLimitsSet>>(limits),
                     counts ? &*counts : nullptr);
}

Figures explained_figures_of(const Results& results, const fs::path& folder, const fs::path& history) {
  Figures figures = figures_of(results);
  // Needs figures_of to have run, since the explanation reads its net_times.
  figures.explained = explanation_of(results, figures, folder, history);
  return figures;
}

} // namespace loopwalk
