#include "driver/commands/export.hpp"

#include "driver/base/outcome.hpp"
#include "driver/model/comparison.hpp"
#include "driver/model/json_fields.hpp"
#include "driver/model/paired_builds.hpp"
#include "driver/model/paired_views.hpp"
#include "driver/model/results.hpp"
#include "driver/model/run_view.hpp"
#include "driver/process/termination.hpp"
#include "driver/report/gbench.hpp"
#include "driver/report/hyperfine.hpp"
#include "driver/report/markdown.hpp"

#include <algorithm>
#include <iostream>

namespace loopwalk {

namespace {

// The runs of a file as one: a run of builds' rows each named after its
// build, "A/real-direct", so that every tool tells the builds apart; its
// facts are the first build's.
RunView joined(std::vector<RunView> runs, const std::filesystem::path& file) {
  if (runs.size() == 1) {
    return std::move(runs.front());
  }
  RunView run = runs.front();
  run.source = file.string();
  run.rows.clear();
  for (std::size_t index = 0; index < runs.size(); ++index) {
    for (ViewRow row : runs[index].rows) {
      row.program = file_label(index) + '/' + row.program;
      run.rows.push_back(std::move(row));
    }
  }
  return run;
}

} // namespace

int export_command(const ExportOptions& options) {
  end_at_termination(); // it writes nothing a stop would leave half done
  RunView run;
  // Worked out from the rows of a file of the current layout, for Markdown.
  std::optional<Figures> figures;
  try {
    const nlohmann::ordered_json json = json_fields::read_file(options.file);
    run = joined(runs_of_file(json, options.file), options.file);
    if (options.format == report::ExportFormat::markdown && !is_first_layout(json) && !holds_two_builds(json)) {
      figures = figures_of(json_fields::file_as<Results>(json, options.file));
    }
  } catch (const ResultsError& error) {
    diagnose(error.what());
    return status_error;
  }
  const bool kept_samples = std::ranges::any_of(run.rows, [](const ViewRow& row) { return !row.samples.empty(); });
  if (options.format != report::ExportFormat::markdown && !kept_samples) {
    diagnose(options.file.string() + ": no row kept its samples, and this layout is made of them");
    return status_error;
  }
  switch (options.format) {
  case report::ExportFormat::gbench:
    std::cout << json_fields::document(report::gbench_json(run));
    break;
  case report::ExportFormat::hyperfine:
    std::cout << json_fields::document(report::hyperfine_json(run));
    break;
  case report::ExportFormat::markdown:
    report::write_markdown(std::cout, run, figures ? &*figures : nullptr);
    break;
  }
  return status_passed;
}

} // namespace loopwalk
