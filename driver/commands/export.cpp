#include "driver/commands/export.hpp"

#include "driver/base/outcome.hpp"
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

void write_json(const nlohmann::ordered_json& json) {
  std::cout << json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

} // namespace

int export_command(const ExportOptions& options) {
  end_at_termination(); // it writes nothing a stop would leave half done
  RunView run;
  try {
    run = load_view(options.file);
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
    write_json(report::gbench_json(run));
    break;
  case report::ExportFormat::hyperfine:
    write_json(report::hyperfine_json(run));
    break;
  case report::ExportFormat::markdown:
    report::write_markdown(std::cout, run);
    break;
  }
  return status_passed;
}

} // namespace loopwalk
