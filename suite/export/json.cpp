#include "suite/export/json.hpp"

namespace suite::exporter {

namespace {

using Json = nlohmann::ordered_json;

Json spread_json(const Spread& spread) {
  return {{"median", spread.median}, {"min", spread.min}, {"max", spread.max}};
}

Json summary_json(const Summary& summary) {
  return {{"runs", summary.runs},
          {"wall_seconds", spread_json(summary.wall)},
          {"user_seconds", spread_json(summary.user)},
          {"system_seconds", spread_json(summary.system)},
          {"peak_rss_kib", summary.peak_rss_kib}};
}

} // namespace

std::string json_text(const Results& results, const Figures& figures) {
  Json json = results;
  Json& rows = json["rows"];
  for (std::size_t index = 0; index < results.rows.size(); ++index) {
    const auto& summary = figures.summaries[index];
    rows[index]["summary"] = summary ? summary_json(*summary) : Json(nullptr);
    const auto& ratio = figures.row_ratios[index];
    rows[index]["ratio_to_baseline"] = ratio ? Json(*ratio) : Json(nullptr);
  }
  json["failed_rows"] = figures.failed_rows;
  // Every text in the model is escaped already; replacing invalid bytes
  // still keeps a file that a later change fills wrongly readable.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + '\n';
}

} // namespace suite::exporter
