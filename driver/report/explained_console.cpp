/*
 * Renders the predictions as console text, either as a short tag for one row or as a table with a
 * line per predicted row. The table's cells are gathered first and laid out only after the loop,
 * so a run without a predicted row prints nothing. When the predictions are missing as a whole,
 * the reason for that is printed in the table's place.
 */
#include "driver/report/explained_console.hpp"

#include "driver/base/number_text.hpp"
#include "driver/base/text.hpp"
#include "driver/report/console.hpp"
#include "driver/report/row_figures.hpp"

#include <array>
#include <fmt/format.h>

namespace loopwalk::report {

std::string bound_and_efficiency(const RowExplanation& explained) {
  // An efficiency of 0.947 on the core bound gives "core 0.95"; without an efficiency the name
  // stands alone, with no trailing space.
  const std::string bound(bound_name(explained.prediction.bound));
  return explained.efficiency ? bound + " " + fixed_text(*explained.efficiency, 2) : bound;
}

void print_explained(std::ostream& out, const Results& results, const Figures& figures) {
  const std::vector<RowFigures> rows = rows_with_figures(results, figures);
  if (figures.explained.missing) {
    // The reason is worth printing only if some row has an order above 0; rows without an order,
    // or at order 0, leave the output empty.
    if (std::ranges::any_of(rows, [](const RowFigures& row) { return row.row->order && *row.row->order > 0; })) {
      out << '\n' << wrapped(one_safe_line(*figures.explained.missing), console_columns, 0);
    }
    return;
  }
  std::vector<std::vector<std::string>> cells;
  for (const RowFigures& row : rows) {
    if (row.explained == nullptr) {
      continue;
    }
    const bool measured = row.net != nullptr && row.net->per_step_ns;
    // The cells follow the order of the columns declared below. The row's order is read unchecked,
    // so a row with a prediction must have one. An absent measurement or efficiency becomes "-",
    // which keeps the later cells in their columns, and a share of 0.25 is written "25 %".
    cells.push_back({row.row->program, std::to_string(*row.row->order),
                     measured ? fmt::format("{:.4f}", row.net->per_step_ns->value) : "-",
                     fmt::format("{:.4f}", row.explained->prediction.ns_per_step),
                     std::string(bound_name(row.explained->prediction.bound)),
                     row.explained->efficiency ? fixed_text(*row.explained->efficiency, 2) : "-",
                     fmt::format("{:.0f} %", row.explained->prediction.outside_product_share * 100)});
  }
  if (cells.empty()) {
    return;
  }
  constexpr std::array<TextColumn, 7> columns{{{"program"},
                                               {"order", true},
                                               {"ns/step", true},
                                               {"predicted", true},
                                               {"bound"},
                                               {"efficiency", true},
                                               {"outside product", true}}};
  out << '\n'
      << wrapped(one_safe_line("Predicted from the machine's limits (" + figures.explained.limits_from +
                     "; instructions and branches: " + figures.explained.counts_from +
                     "): " + std::string(prediction_model) +
                     ". The bound is the limit that takes most of the predicted time; efficiency is the measured "
                     "net time per step over the predicted (1: at the limit); outside product: the predicted "
                     "share of the fills, copies, counts and first touches."),
                 console_columns, 0)
      << aligned_table(columns, cells);
}

} // namespace loopwalk::report
