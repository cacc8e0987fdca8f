/*
 * Builds a comparison as one HTML page held in a string. comparison_html appends the sections in
 * reading order: the files, two heat maps, the full table, the geometric means, the kernel
 * medians, the method, the notes and the regressions. The heat maps share heat_head and heat_cell,
 * while the full table pairs head_row with body_row, whose columns must stay in step. Text taken
 * from the comparison goes through html_text, mostly by way of cell, before it joins the markup.
 */
#include "driver/report/comparison.hpp"

#include "driver/base/number_text.hpp"
#include "driver/base/text.hpp"
#include "driver/report/comparison_words.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace loopwalk::report {

using namespace comparison_words;

namespace {

// Escapes its text, so markup passed in would show as literal characters; cells that need tags
// inside are put together by hand.
std::string cell(const std::string& text) { return "<td>" + html_text(text) + "</td>"; }

// After the program, the order and A, each further file adds five columns where the measure has a
// net column and four where it has none. body_row makes the same choice.
std::string head_row(const Comparison& comparison) {
  const std::string unit = ' ' + unit_of(comparison);
  std::string row = "<tr><th>program</th><th>order</th><th>A" + html_text(unit) + "</th>";
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    const std::string label = file_label(file);
    row += "<th>" + html_text(label + unit) + "</th><th>" + html_text(label + "/A" + ratio_suffix(comparison)) +
           "</th><th>95 % interval</th>" + (has_net_column(comparison.measure) ? "<th>net</th>" : "") +
           "<th>change</th>";
  }
  return row + "</tr>\n";
}

// The base takes one column from the row's first cell, which must exist; the loop then begins at
// file 1.
std::string body_row(const ComparedRow& row, Measure measure) {
  std::string text = "<tr>" + cell(row.program) + cell(order_of(row)) + cell(base_column(row.cells.front(), measure));
  for (std::size_t file = 1; file < row.cells.size(); ++file) {
    const OtherColumns columns = columns_of(row, file, measure);
    // A change is wrapped in strong tags around its escaped text, which is why it does not go
    // through cell. An empty change still gets a cell, or the columns after it would shift left.
    text += cell(columns.median) + cell(columns.ratio) + cell(columns.interval) +
            (has_net_column(measure) ? cell(columns.net_ratio) : "") +
            (columns.change.empty() ? cell("") : "<td><strong>" + html_text(columns.change) + "</strong></td>");
  }
  return text + "</tr>\n";
}

// A ratio's colour in the heat maps: white at 1, deepening to red at 25 %
// slower and to blue at 20 % faster (the same distance in logs), no further.
std::string heat_colour(double ratio) {
  const double reach = std::log(1.25);
  // Dividing logs makes equal factors equally strong: 1.25 gives 1 and 0.8 gives -1. The clamp
  // keeps the channel below within 0 to 255 for ratios beyond those.
  const double shade = std::clamp(std::log(ratio) / reach, -1.0, 1.0);
  // The two channels that fade together: a ratio of 1.10 gives a shade of about 0.427 and
  // rgb(255,146,146), and 0.90 gives about -0.472 and rgb(135,135,255).
  const auto light = static_cast<int>(std::lround(255 * (1 - std::abs(shade))));
  return shade >= 0 ? fmt::format("rgb(255,{0},{0})", light) : fmt::format("rgb({0},{0},255)", light);
}

// A heat-map cell: the ratio on its colour, bold when the gate marked it,
// its interval on hovering; "-" without a ratio.
std::string heat_cell(const std::optional<double>& ratio, const std::optional<stats::Bounds>& interval,
                      Change change, Measure measure) {
  if (!ratio) {
    return "<td>-</td>";
  }
  const std::string value = fixed_text(*ratio, 3);
  const std::string shown = change == Change::none ? value : "<strong>" + value + "</strong>";
  return "<td style=\"background:" + heat_colour(*ratio) + "\" title=\"" +
         html_text(interval_text(interval) + ' ' + change_word(change, measure)) + "\">" + shown + "</td>";
}

// The first heading is inserted as it stands, without escaping, so callers must pass text that is
// already valid HTML.
std::string heat_head(const Comparison& comparison, const std::string& first, bool with_fastest) {
  std::string row = "<tr><th>" + first + "</th>";
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    row += "<th>" + file_label(file) + "/A</th>";
  }
  return row + (with_fastest ? "<th>fastest</th>" : "") + "</tr>\n";
}

// Programs by builds: each row's ratios to A.
std::string row_heat_map(const Comparison& comparison) {
  // The fastest column is asked for under the same condition that adds its cell in the loop below;
  // the two must change together.
  std::string map = "<h2>Ratios to A</h2>\n<table class=\"heat\">\n<thead>" +
                    heat_head(comparison, "program, order", comparison.measure == Measure::paired_time) + "</thead>\n<tbody>\n";
  for (const ComparedRow& row : comparison.rows) {
    // The event joins the row's name only when there is one, so rows that differ by event alone
    // can be told apart.
    map += "<tr>" + cell(row.program + ' ' + order_of(row) + (row.event.empty() ? "" : ' ' + row.event));
    for (std::size_t file = 1; file < row.cells.size(); ++file) {
      const Cell& ratio = row.cells[file];
      map += heat_cell(ratio.ratio, ratio.ratio_interval, ratio.change, comparison.measure);
    }
    if (comparison.measure == Measure::paired_time) {
      map += cell(row.fastest ? file_label(*row.fastest) : "-");
    }
    map += "</tr>\n";
  }
  return map + "</tbody></table>\n";
}

// Families by builds: each build's geometric mean of the ratios per family,
// whether a build keeps a walk's advantage.
std::string family_heat_map(const Comparison& comparison) {
  std::string map = "<h2>Families: geometric mean of the ratios to A</h2>\n<table class=\"heat\">\n<thead>" +
                    heat_head(comparison, "family", false) + "</thead>\n<tbody>\n";
  // Holds pointers into the comparison to avoid copying the rows; they stay valid because the
  // comparison is const and outlives this call. The overall mean goes last.
  std::vector<const GeomeanRow*> rows;
  for (const GeomeanRow& row : comparison.families) {
    rows.push_back(&row);
  }
  rows.push_back(&comparison.overall);
  for (const GeomeanRow* row : rows) {
    // A row without cells would leave a name with nothing beside it, so it is left out.
    if (row->cells.empty()) {
      continue;
    }
    map += "<tr>" + cell(geomean_name(*row));
    for (const GeomeanCell& mean : row->cells) {
      // A mean over no rows has no figure to colour, so it shows a dash.
      map += mean.rows > 0 ? heat_cell(mean.value, mean.interval, mean.change, comparison.measure) : "<td>-</td>";
    }
    map += "</tr>\n";
  }
  return map + "</tbody></table>\n";
}

} // namespace

// The style sits in the page and the icon is an empty data URL, which keeps a browser from asking
// for a favicon.
std::string comparison_html(const Comparison& comparison, std::string_view title) {
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<link rel=\"icon\" href=\"data:,\">\n<title>" +
                     html_text(title) +
                     "</title>\n<style>body{font-family:sans-serif;margin:1.5em}table{border-collapse:collapse}"
                     "td,th{padding:0.2em 0.6em;border-bottom:1px solid #ddd;text-align:right}"
                     "td:first-child,th:first-child{text-align:left}.heat td{border:1px solid #fff}</style>\n</head>\n<body>\n<h1>" +
                     html_text(title) + "</h1>\n<ul>\n";
  for (std::size_t file = 0; file < comparison.files.size(); ++file) {
    page += "<li><strong>" + file_label(file) + "</strong>" + (file == 0 ? " (base)" : "") + ": " +
            html_text(comparison.files[file].source) + ", " + html_text(comparison.files[file].description) +
            "</li>\n";
  }
  page += "</ul>\n" + row_heat_map(comparison) + family_heat_map(comparison) +
          "<h2>Every figure</h2>\n<table>\n<thead>" + head_row(comparison) + "</thead>\n<tbody>\n";
  for (const ComparedRow& row : comparison.rows) {
    page += body_row(row, comparison.measure);
  }
  page += "</tbody></table>\n<h2>Geometric mean of the ratios to A</h2>\n<ul>\n";
  // Adds to the page where it is called, so the order of the calls is the order of the list. A
  // mean's cells leave out the base: cell 0 belongs to file 1, hence the label of file + 1.
  const auto geomeans = [&](const GeomeanRow& row) {
    for (std::size_t file = 0; file < row.cells.size(); ++file) {
      // A family's mean over no rows is dropped, but a row with an empty family name is listed
      // even then.
      if (row.cells[file].rows > 0 || row.family.empty()) {
        page += "<li>" + html_text(geomean_name(row)) + ' ' + file_label(file + 1) + "/A " +
                html_text(geomean_text(row.cells[file], comparison.measure)) + "</li>\n";
      }
    }
  };
  std::ranges::for_each(comparison.families, geomeans);
  geomeans(comparison.overall);
  page += "</ul>\n";
  // Starts after the base, which has no ratio to itself; a file without a kernel median adds no
  // paragraph.
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    if (const std::optional<KernelMedian>& kernels = comparison.files[file].kernels) {
      page += "<p>" + file_label(file) + "/A " + html_text(kernel_median_name) + ": " +
              html_text(kernel_median_text(*kernels)) + "</p>\n";
    }
  }
  page += "<p>" + html_text(method_text(comparison)) + "</p>\n";
  for (const std::string& note : comparison.notes) {
    page += "<p>Note: " + html_text(note) + "</p>\n";
  }
  // Without regressions neither the heading nor an empty list appears.
  if (!comparison.regressions.empty()) {
    page += "<p>" + html_text(regressions_heading(comparison)) + "</p>\n<ul>\n";
    for (const Regression& regression : comparison.regressions) {
      page += "<li>" + html_text(regression_text(regression)) + "</li>\n";
    }
    page += "</ul>\n";
  }
  return page + "</body>\n</html>\n";
}

} // namespace loopwalk::report
