/*
 * Turns a comparison into a narrow console table, one line per compared row and one ratio column
 * per build after the base. write_build_grid sets the headings and then the lines in the same
 * column order, and grid_cell reduces a cell to its state, a dash or a marked ratio. The columns
 * depend on the number of files, so a row's cells must match the comparison's files in number and
 * order.
 */
#include "driver/report/build_grid.hpp"

#include "driver/base/number_text.hpp"
#include "driver/base/text.hpp"
#include "driver/model/paired_builds.hpp"
#include "driver/report/comparison_words.hpp"

#include <fmt/format.h>
#include <string>
#include <vector>

namespace loopwalk::report {

using namespace comparison_words;

namespace {

// "1.083+" slower, "0.837-" faster, as the gate marked it.
std::string grid_cell(const Cell& cell, Measure measure) {
  if (cell.state != CellState::measured) {
    return state_word(cell.state, measure);
  }
  // A measured cell can still lack a comparison or a ratio, and the ratio is dereferenced below,
  // so this test must come first.
  if (!cell.compared || !cell.ratio) {
    return "-";
  }
  // An unmarked ratio ends in a space, so "1.002 " is as wide as "1.083+" and the digits line up.
  const char mark = cell.change == Change::higher ? '+' : cell.change == Change::lower ? '-' : ' ';
  return fixed_text(*cell.ratio, 3) + mark;
}

} // namespace

void write_build_grid(std::ostream& out, const Comparison& comparison) {
  std::vector<std::string> headings{"program", "order", "A" + std::string(" ") + unit_of(comparison)};
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    headings.push_back(file_label(file) + "/A ");
  }
  headings.emplace_back("fastest");
  std::vector<TextColumn> columns;
  for (std::size_t index = 0; index < headings.size(); ++index) {
    // The flag is true for the columns between the first and the last: with two files there are
    // five headings, and 1 to 3 get it.
    columns.push_back({headings[index], index > 0 && index + 1 < headings.size()});
  }
  std::vector<std::vector<std::string>> rows;
  for (const ComparedRow& row : comparison.rows) {
    // The base is the row's first cell, so a row must hold at least one.
    std::vector<std::string> line{escaped(row.program), order_of(row), base_column(row.cells.front(), comparison.measure)};
    for (std::size_t file = 1; file < row.cells.size(); ++file) {
      line.push_back(grid_cell(row.cells[file], comparison.measure));
    }
    line.push_back(row.fastest ? file_label(*row.fastest) : "-");
    rows.push_back(std::move(line));
  }
  out << aligned_table(columns, rows)
      << fmt::format("Each build's ratio to A{}, + where the gate marked it slower, - faster; the intervals and "
                     "net ratios: --format markdown, csv or json.\n",
                     ratio_suffix(comparison));
}

} // namespace loopwalk::report
