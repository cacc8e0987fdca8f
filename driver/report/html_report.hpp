// The report of a timed run as one HTML page that needs nothing else to be
// read: the build, the machine and the warnings first, then the family ratios
// as heat maps, the sortable table of rows with a strip of each row's
// samples, the counts per step of a counters run in the same folder, and
// each row against the previous run of the same build. Its pictures are
// inline SVG, its style and script inline; it loads nothing.
#pragma once

#include "driver/model/counter_results.hpp"
#include "driver/model/results.hpp"
#include "driver/model/run_view.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace loopwalk::report {

inline constexpr std::string_view html_file_name = "report.html";

// What the report shows beside the run, where the folder and the history
// hold it; each note says why a part is missing.
struct ReportContext {
  std::optional<CounterResults> counters;
  std::string counters_note;
  std::optional<RunView> previous; // the previous run of this build
  std::string previous_note;
};

// The text with &, <, >, " and ' written as references, fit for an element
// or a quoted attribute, and other control bytes but tab and line end as
// U+FFFD, which HTML does not allow.
std::string html_escaped(std::string_view text);

std::string html_report(const Results& results, const Figures& figures, const ReportContext& context);

} // namespace loopwalk::report
