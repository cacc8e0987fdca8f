// The report of a timed run as one HTML page that needs nothing else to be
// read: the warnings and what the run found first, the build and the
// machine, the folder's pictures, the family ratios as heat maps, the
// sortable table of rows with a strip of each row's samples and a detail of
// them beside the rows they are compared with, the counts per step of a
// counters run in the same folder, and each row against the previous run of
// the same build. Its pictures are inline SVG or PNG in data: URIs, its
// style and script inline; it loads nothing.
#pragma once

#include "driver/model/counter_results.hpp"
#include "driver/model/results.hpp"
#include "driver/model/run_view.hpp"
#include "driver/report/written_files.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk::report {

// A picture the folder may hold beside the run, and what it shows.
struct PictureFile {
  std::string file;
  std::string title;
};
// Those the report shows, where they are: the run's two, the counters
// run's and the comparison's.
std::vector<PictureFile> report_pictures();

// One of those pictures as the folder holds it.
struct ReportPicture {
  std::string title;
  std::string png; // the file's bytes
};

// What the report shows beside the run, where the folder and the history
// hold it; each note says why a part is missing.
struct ReportContext {
  std::optional<CounterResults> counters;
  std::string counters_note;
  std::optional<RunView> previous; // the previous run of this build
  std::string previous_note;
  std::vector<ReportPicture> pictures; // in the order of report_pictures
};

std::string html_report(const Results& results, const Figures& figures, const ReportContext& context);

} // namespace loopwalk::report
