/*
 * Builds a comparison as one JSON value whose keys keep the order in which they are assigned.
 * comparison_json adds the settings, files, rows, geometric means, notes and regressions in turn,
 * leaving the nested parts to small helpers. A figure that is absent becomes null, so its key
 * remains, whereas keys that do not apply to the measure are left out. The measure also decides
 * the shape of the geometric means: a list for counts, an object keyed by family for times.
 */
#include "driver/report/comparison.hpp"

#include "driver/report/comparison_words.hpp"

namespace loopwalk::report {

using namespace comparison_words;

namespace {

// Writes null for an absent value, so a reader finds the key either way.
nlohmann::ordered_json optional_number(const std::optional<double>& value) {
  return value ? nlohmann::ordered_json(*value) : nullptr;
}

nlohmann::ordered_json bounds_json(const std::optional<stats::Bounds>& bounds) {
  return bounds ? nlohmann::ordered_json{{"low", bounds->low}, {"high", bounds->high}} : nullptr;
}

// The measure decides which keys exist and the cell's state which of them hold a figure, so cells
// of one comparison share the same keys.
nlohmann::ordered_json cell_json(const Cell& cell, std::size_t file, Measure measure) {
  const bool measured = cell.state == CellState::measured;
  nlohmann::ordered_json json;
  json["file"] = file_label(file);
  json["state"] = state_word(cell.state, measure);
  if (measure == Measure::counts) {
    // The cast makes the count a JSON integer; as a double, 1200 would be written 1200.0.
    json["count"] = measured ? nlohmann::ordered_json(static_cast<std::int64_t>(cell.value)) : nullptr;
  } else {
    json["median_seconds"] = measured ? nlohmann::ordered_json(cell.value) : nullptr;
    json["ratio_interval"] = bounds_json(cell.ratio_interval);
    json["p_value"] = optional_number(cell.p_value);
    json["adjusted_p_value"] = optional_number(cell.adjusted_p_value);
  }
  if (has_net_column(measure)) {
    json["net_ratio"] = optional_number(cell.net_ratio);
  }
  json["ratio"] = optional_number(cell.ratio);
  // The rule and the change are null for a cell that was not compared, which differs from a
  // compared cell found unchanged.
  json["rule"] = cell.compared ? nlohmann::ordered_json(rule_word(cell.rule)) : nullptr;
  json["change"] = cell.compared ? nlohmann::ordered_json(change_word(cell.change, measure)) : nullptr;
  return json;
}

// The whole object is null when the file has no kernel median; when only the interval is absent,
// that key alone is null.
nlohmann::ordered_json kernel_median_json(const std::optional<KernelMedian>& kernels) {
  return kernels ? nlohmann::ordered_json{{"value", kernels->value},
                                          {"interval", bounds_json(kernels->interval)},
                                          {"rows", kernels->rows}}
                 : nullptr;
}

nlohmann::ordered_json geomean_json(const GeomeanRow& row, Measure measure) {
  // Made an array at once, so a row without cells gives [] and not null.
  nlohmann::ordered_json cells = nlohmann::ordered_json::array();
  for (std::size_t file = 0; file < row.cells.size(); ++file) {
    const GeomeanCell& cell = row.cells[file];
    // A mean's cells start at the first file after the base, so index 0 carries the label of file
    // 1.
    nlohmann::ordered_json json{{"file", file_label(file + 1)},
                                {"rows", cell.rows},
                                {"value", cell.rows > 0 ? nlohmann::ordered_json(cell.value) : nullptr},
                                {"interval", bounds_json(cell.interval)}};
    if (has_net_column(measure)) {
      json["net_value"] = optional_number(cell.net_value);
    }
    json["change"] = change_word(cell.change, measure);
    cells.push_back(std::move(json));
  }
  return cells;
}

} // namespace

nlohmann::ordered_json comparison_json(const Comparison& comparison) {
  nlohmann::ordered_json json;
  json["measure"] = measure_name(comparison.measure);
  json["threshold_percent"] = comparison.settings.threshold_percent;
  json["significance"] = comparison.settings.significance;
  json["method"] = method_text(comparison);
  // The list follows the comparison's order, so the first entry is the base and the labels match
  // those in the rows' cells.
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (std::size_t file = 0; file < comparison.files.size(); ++file) {
    files.push_back({{"label", file_label(file)},
                     {"source", comparison.files[file].source},
                     {"description", comparison.files[file].description},
                     {"has_samples", comparison.files[file].has_samples},
                     {"machine_changed", comparison.files[file].machine_changed},
                     {"kernel_median", kernel_median_json(comparison.files[file].kernels)}});
  }
  json["files"] = std::move(files);
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const ComparedRow& row : comparison.rows) {
    nlohmann::ordered_json cells = nlohmann::ordered_json::array();
    // Includes the base at index 0, unlike the cells of the geometric means.
    for (std::size_t file = 0; file < row.cells.size(); ++file) {
      cells.push_back(cell_json(row.cells[file], file, comparison.measure));
    }
    nlohmann::ordered_json compared{{"program", row.program},
                                    {"family", row.family},
                                    {"order", row.order ? nlohmann::ordered_json(*row.order) : nullptr}};
    // The key is there only for paired times, where null says that no build was named fastest.
    if (comparison.measure == Measure::paired_time) {
      compared["fastest"] = row.fastest ? nlohmann::ordered_json(file_label(*row.fastest)) : nullptr;
    }
    if (counts(comparison)) {
      compared["event"] = row.event;
    }
    // Assigned last, so the row's names and order come before its cells in the text.
    compared["cells"] = std::move(cells);
    rows.push_back(std::move(compared));
  }
  json["rows"] = std::move(rows);
  if (counts(comparison)) {
    // A list, because a family may come once for each event, and as object keys the later entries
    // would replace the earlier ones. An entry without a family has null there.
    nlohmann::ordered_json geomeans = nlohmann::ordered_json::array();
    for (const GeomeanRow& row : comparison.families) {
      geomeans.push_back({{"family", row.family.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(row.family)},
                          {"event", row.event},
                          {"cells", geomean_json(row, comparison.measure)}});
    }
    json["geomeans"] = std::move(geomeans);
  } else {
    nlohmann::ordered_json families = nlohmann::ordered_json::object();
    for (const GeomeanRow& family : comparison.families) {
      // The family's name is the key, so the names must be distinct: a second row of the same name
      // would replace the first.
      families[family.family] = geomean_json(family, comparison.measure);
    }
    json["family_geomeans"] = std::move(families);
    json["overall_geomean"] = geomean_json(comparison.overall, comparison.measure);
  }
  json["notes"] = comparison.notes;
  nlohmann::ordered_json regressions = nlohmann::ordered_json::array();
  for (const Regression& regression : comparison.regressions) {
    nlohmann::ordered_json json_regression{{"file", file_label(regression.file)},
                                           {"what", regression.what},
                                           {"ratio", optional_number(regression.ratio)}};
    // Without a ratio the two counts show what changed; they are cast to integers as in the cells.
    if (!regression.ratio) {
      json_regression["base_count"] = static_cast<std::int64_t>(regression.base_value);
      json_regression["count"] = static_cast<std::int64_t>(regression.value);
    }
    regressions.push_back(std::move(json_regression));
  }
  json["regressions"] = std::move(regressions);
  return json;
}

} // namespace loopwalk::report
