#include "suite/compare.hpp"

#include "suite/comparison.hpp"
#include "suite/comparison_report.hpp"
#include "suite/export/comparison_plot.hpp"
#include "suite/export/gnuplot.hpp"
#include "suite/export/plot.hpp"
#include "suite/files.hpp"
#include "suite/outcome.hpp"
#include "suite/results.hpp"
#include "suite/run_view.hpp"
#include "suite/text.hpp"

#include <iostream>

namespace suite {

namespace {

// Draws the plot into the folder; false, having said why, when it could not.
bool plot_comparison(const std::vector<RunView>& runs, const std::filesystem::path& folder) {
  try {
    prepare_output_folder(folder);
  } catch (const FileError& error) {
    diagnose(error.what());
    return false;
  }
  const exporter::PlotText text =
      exporter::comparison_plot(runs, std::filesystem::absolute(folder) / "compare");
  const exporter::SvgAndPng pictures("compare");
  const exporter::PlotOutcome outcome = exporter::draw_plot(folder, "compare.dat", text.data, "compare.gp",
                                                            text.script, pictures.pictures());
  return exporter::report_plot(outcome);
}

} // namespace

int compare_command(const CompareOptions& options) {
  std::vector<RunView> runs;
  try {
    for (const std::filesystem::path& file : options.files) {
      runs.push_back(load_view(file));
    }
  } catch (const ResultsError& error) {
    diagnose(error.what());
    return status_error;
  }
  ComparisonSettings settings;
  if (options.threshold_percent) {
    settings.threshold_percent = *options.threshold_percent;
  }
  const Comparison comparison = compare_runs(runs, settings);
  write_comparison(std::cout, comparison, options.format);
  if (options.plot && !plot_comparison(runs, *options.plot)) {
    return status_error;
  }
  return options.threshold_percent && !comparison.regressions.empty() ? status_failed
                                                                      : status_passed;
}

} // namespace suite
