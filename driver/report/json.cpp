/*
 * Joins the run's model and the figures derived from it into one JSON text. json_text first
 * converts the results, then adds the derived keys to each row in place, and last appends the
 * ratios, warnings and predictions at the top level. The helpers before it each turn one kind of
 * figure into a JSON value. A row figure that is missing becomes null, so the keys added to a row
 * are the same for every row.
 */
#include "driver/report/json.hpp"

#include "driver/model/json_fields.hpp"

namespace loopwalk::report {

namespace {

using Json = nlohmann::ordered_json;

// Wraps the value explicitly, so that both branches have the type Json and an empty optional
// becomes null instead of a missing key.
template <typename T> Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// nlohmann reads a braced list as an object when each element is a pair that starts with a string,
// and as an array otherwise. So interval and outliers become objects, while quartiles becomes an
// array of three numbers: lower, median, upper.
Json statistics_json(const stats::Summary& summary) {
  return {{"median", summary.median},
          {"interval",
           {{"low", summary.interval.low},
            {"high", summary.interval.high},
            {"coverage", summary.interval.coverage},
            {"reached_95_percent", summary.interval.reached}}},
          {"quartiles", {summary.quartiles.lower, summary.quartiles.median, summary.quartiles.upper}},
          {"min", summary.min},
          {"max", summary.max},
          {"outliers",
           {{"rule", "Tukey: beyond 1.5 IQR past the quartiles"},
            {"low", summary.outliers.low},
            {"high", summary.outliers.high}}},
          {"cv", or_null(summary.cv)}};
}

Json summary_json(const RowSummary& summary) {
  return {{"runs", summary.runs},
          {"wall_seconds", statistics_json(summary.wall)},
          {"cpu_seconds", statistics_json(summary.cpu)},
          {"peak_rss_kib", summary.peak_rss_kib}};
}

// The keys carry no unit, so the key that holds the estimate has to name it, as startup_seconds
// and net_ns_per_step do.
Json estimate_json(const stats::Estimate& estimate) {
  return {{"value", estimate.value}, {"low", estimate.low}, {"high", estimate.high}};
}

Json modes_json(const stats::Modes& modes) {
  const auto mode_json = [](const stats::Mode& mode) {
    return Json{{"low_seconds", mode.low}, {"high_seconds", mode.high}, {"runs", mode.count}};
  };
  return {{"fast", mode_json(modes.fast)}, {"slow", mode_json(modes.slow)}};
}

// The time per step can be missing while the net time is there; it alone is null then.
Json net_json(const NetTime& net) {
  return {{"startup_seconds", estimate_json(net.startup)},
          {"net_seconds", estimate_json(net.net)},
          {"net_ns_per_step", net.per_step_ns ? estimate_json(*net.per_step_ns) : Json(nullptr)},
          {"startup_over_half", net.startup_dominated}};
}

// A row's prediction, phase by phase, with the time each limit takes.
Json prediction_json(const RowExplanation& explained) {
  // Made an array from the start, so that a prediction without phases gives [] and not null.
  Json phases = Json::array();
  for (const PhasePrediction& phase : explained.prediction.phases) {
    Json levels;
    for (const MemoryLevel level : memory_levels) {
      // level_ns is indexed by the enumerator's number, so its order must follow that of
      // MemoryLevel. The key is the level's name, which lets readers do without that order.
      levels[std::string(level_name(level))] = phase.level_ns[static_cast<std::size_t>(level)];
    }
    phases.push_back({{"phase", phase.phase},
                      {"ns", phase.ns},
                      {"bound", bound_name(phase.bound)},
                      {"core_ns", phase.core_ns},
                      {"latency_ns", phase.latency_ns},
                      {"level_ns", std::move(levels)},
                      {"first_touch_ns", phase.first_touch_ns},
                      {"instructions", phase.instructions},
                      {"branches", phase.branches},
                      {"mispredicted", phase.mispredicted},
                      {"counted", phase.counted}});
  }
  // The bound here is that of the whole prediction; each phase names its own, which may differ.
  return {{"ns_per_step", explained.prediction.ns_per_step},
          {"bound", bound_name(explained.prediction.bound)},
          {"efficiency", or_null(explained.efficiency)},
          {"outside_product_share", explained.prediction.outside_product_share},
          {"phases", std::move(phases)}};
}

} // namespace

std::string json_text(const Results& results, const Figures& figures) {
  Json json = results;
  // A reference into json. An ordered_json object keeps its members in a vector, so adding a
  // top-level key may move them and leave this reference dangling; those keys are therefore added
  // only after the loop.
  Json& rows = json["rows"];
  // The figures are matched to the rows by position: summaries, net_times, row_ratios,
  // short_of_target and modes need an entry for each row, as they are read without a bounds check.
  for (std::size_t index = 0; index < results.rows.size(); ++index) {
    const auto& summary = figures.summaries[index];
    rows[index]["summary"] = summary ? summary_json(*summary) : Json(nullptr);
    const auto& net = figures.net_times[index];
    rows[index]["net"] = net ? net_json(*net) : Json(nullptr);
    rows[index]["ratio_to_baseline"] = or_null(figures.row_ratios[index]);
    rows[index]["short_of_target"] = figures.short_of_target[index];
    rows[index]["speed_modes"] = figures.modes[index] ? modes_json(*figures.modes[index]) : Json(nullptr);
    // The explained rows may be fewer than the run's, even none, so the index is checked before
    // the entry itself; a row past their end gets a null prediction.
    const bool explained = index < figures.explained.rows.size() && figures.explained.rows[index];
    rows[index]["prediction"] = explained ? prediction_json(*figures.explained.rows[index]) : Json(nullptr);
  }
  Json net_ratios = Json::array();
  // Each ratio is a flat object. Without a net ratio its value and both interval ends are null
  // together; without a split by speed state, by_state is null as a whole.
  for (const Ratio& ratio : figures.ratios) {
    net_ratios.push_back({{"program", ratio.program},
                          {"order", ratio.order},
                          {"baseline", ratio.baseline},
                          {"pairs", ratio.pairs},
                          {"ratio", ratio.ratio},
                          {"ratio_ci95_low", ratio.interval.low},
                          {"ratio_ci95_high", ratio.interval.high},
                          {"ratio_ci95_coverage", ratio.interval.coverage},
                          {"ratio_ci95_over", ratio.interval_over()},
                          {"blocks", ratio.blocks},
                          {"wall_ratio", ratio.wall_ratio},
                          {"off_processor_share", ratio.off_processor_share},
                          {"short_of_target", ratio.short_of_target},
                          {"net_ratio", ratio.net_ratio ? Json(ratio.net_ratio->value) : Json(nullptr)},
                          {"net_ratio_ci95_low", ratio.net_ratio ? Json(ratio.net_ratio->interval.low) : Json(nullptr)},
                          {"net_ratio_ci95_high",
                           ratio.net_ratio ? Json(ratio.net_ratio->interval.high) : Json(nullptr)},
                          {"by_state", ratio.by_state ? Json{{"fast", ratio.by_state->fast},
                                                             {"fast_pairs", ratio.by_state->fast_pairs},
                                                             {"slow", ratio.by_state->slow},
                                                             {"slow_pairs", ratio.by_state->slow_pairs}}
                                                       : Json(nullptr)}});
  }
  json["family_ratios"] = std::move(net_ratios);
  json["round_factors"] = figures.round_factors;
  json["warnings"] = figures.warnings;
  json["failed_rows"] = figures.failed_rows;
  // Says what the rows' predictions rest on; missing is null unless the figures hold a text for
  // it.
  json["predictions"] = {{"model", prediction_model},
                         {"limits", figures.explained.limits_from},
                         {"counts", figures.explained.counts_from},
                         {"missing", figures.explained.missing ? Json(*figures.explained.missing) : Json(nullptr)}};
  return json_fields::document(json);
}

} // namespace loopwalk::report
