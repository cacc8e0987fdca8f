#include "driver/report/comparison.hpp"

#include "driver/base/text.hpp"
#include "driver/report/comparison_words.hpp"

namespace loopwalk::report {

using namespace comparison_words;

namespace {

std::string cell(const std::string& text) { return "<td>" + html_text(text) + "</td>"; }

std::string head_row(const Comparison& comparison) {
  const std::string unit = ' ' + unit_of(comparison);
  std::string row = "<tr><th>program</th><th>order</th><th>A" + html_text(unit) + "</th>";
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    const std::string label = file_label(file);
    row += "<th>" + html_text(label + unit) + "</th><th>" + html_text(label + "/A" + ratio_suffix(comparison)) +
           "</th><th>95 % interval</th>" + (comparison.measure == Measure::paired_time ? "<th>net</th>" : "") +
           "<th>change</th>";
  }
  return row + "</tr>\n";
}

std::string body_row(const ComparedRow& row, Measure measure) {
  std::string text = "<tr>" + cell(row.program) + cell(order_of(row)) + cell(base_column(row.cells.front(), measure));
  for (std::size_t file = 1; file < row.cells.size(); ++file) {
    const OtherColumns columns = columns_of(row, file, measure);
    text += cell(columns.median) + cell(columns.ratio) + cell(columns.interval) +
            (measure == Measure::paired_time ? cell(columns.net_ratio) : "") +
            (columns.change.empty() ? cell("") : "<td><strong>" + html_text(columns.change) + "</strong></td>");
  }
  return text + "</tr>\n";
}

} // namespace

std::string comparison_html(const Comparison& comparison, std::string_view title) {
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<link rel=\"icon\" href=\"data:,\">\n<title>" +
                     html_text(title) +
                     "</title>\n<style>body{font-family:sans-serif;margin:1.5em}table{border-collapse:collapse}"
                     "td,th{padding:0.2em 0.6em;border-bottom:1px solid #ddd;text-align:right}"
                     "td:first-child,th:first-child{text-align:left}</style>\n</head>\n<body>\n<h1>" +
                     html_text(title) + "</h1>\n<ul>\n";
  for (std::size_t file = 0; file < comparison.files.size(); ++file) {
    page += "<li><strong>" + file_label(file) + "</strong>" + (file == 0 ? " (base)" : "") + ": " +
            html_text(comparison.files[file].source) + ", " + html_text(comparison.files[file].description) +
            "</li>\n";
  }
  page += "</ul>\n<table>\n<thead>" + head_row(comparison) + "</thead>\n<tbody>\n";
  for (const ComparedRow& row : comparison.rows) {
    page += body_row(row, comparison.measure);
  }
  page += "</tbody></table>\n<h2>Geometric mean of the ratios to A</h2>\n<ul>\n";
  const auto geomeans = [&](const GeomeanRow& row) {
    for (std::size_t file = 0; file < row.cells.size(); ++file) {
      if (row.cells[file].rows > 0 || row.family.empty()) {
        page += "<li>" + html_text(geomean_name(row)) + ' ' + file_label(file + 1) + "/A " +
                html_text(geomean_text(row.cells[file], comparison.measure)) + "</li>\n";
      }
    }
  };
  std::ranges::for_each(comparison.families, geomeans);
  geomeans(comparison.overall);
  page += "</ul>\n<p>" + html_text(method_text(comparison)) + "</p>\n";
  for (const std::string& note : comparison.notes) {
    page += "<p>Note: " + html_text(note) + "</p>\n";
  }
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
