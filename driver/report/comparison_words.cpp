/*
 * Turns the enums, optional figures and settings of a comparison into the strings its writers
 * print. columns_of is the centre: it takes one cell of a row and builds the texts from the
 * smaller functions here, while method_text puts the rules of judgement into sentences. The
 * functions keep no state and judge nothing themselves; they read the change, rule and state
 * already stored in the cells. A missing figure becomes "-" or an empty string depending on the
 * place, and the table layout relies on that difference.
 */
#include "driver/report/comparison_words.hpp"

#include "driver/base/number_text.hpp"
#include "driver/base/text.hpp"

namespace loopwalk::report::comparison_words {

namespace {

// Times are held in seconds: 0.0125 becomes "12.500".
std::string milliseconds(double seconds) { return fixed_text(seconds * 1000.0, 3); }

// The threshold is already in percent, so it is not scaled here.
std::string percent(double threshold) { return shortest_text(threshold) + " %"; }

} // namespace

std::string order_of(const ComparedRow& row) {
  // Tests whether an order is present, not its value, so a start-up row of order 0 shows "0" and
  // not "-".
  return row.order ? std::to_string(*row.order) : "-";
}

bool counts(const Comparison& comparison) { return comparison.measure == Measure::counts; }

bool has_net_column(Measure measure) { return measure != Measure::counts; }

// A count has no speed, so the same change reads "fewer" or "more" there. No change gives an empty
// string, which leaves the column blank.
const char* change_word(Change change, Measure measure) {
  const bool counted = measure == Measure::counts;
  switch (change) {
  case Change::lower:
    return counted ? "fewer" : "faster";
  case Change::higher:
    return counted ? "more" : "slower";
  case Change::none:
    break;
  }
  return "";
}

// The measured case leaves the switch and is named by the measure. The table's columns ask for a
// word only when the cell is not measured, and show the value otherwise.
const char* state_word(CellState state, Measure measure) {
  switch (state) {
  case CellState::missing:
    return "missing";
  case CellState::failed:
    return "failed";
  case CellState::measured:
    break;
  }
  return measure == Measure::counts ? "counted" : "timed";
}

const char* rule_word(Rule rule) {
  switch (rule) {
  case Rule::blocks:
    return "blocks";
  case Rule::bootstrap:
    return "bootstrap";
  case Rule::ranges:
    return "ranges";
  case Rule::exact:
    return "exact";
  case Rule::pairs:
    break;
  }
  return "pairs";
}

// These are identifiers for the JSON, not prose: rewording one changes the output format for
// whoever reads it.
const char* measure_name(Measure measure) {
  switch (measure) {
  case Measure::wall_time:
    return "wall_time";
  case Measure::counts:
    return "counts";
  case Measure::paired_time:
    break;
  }
  return "paired_time";
}

// The same field holds seconds or a count, so the measure decides how it is read: 0.0015 gives
// "1.500" as a time, while a count is printed without decimals.
std::string value_text(const Cell& cell, Measure measure) {
  return measure == Measure::counts ? fixed_text(cell.value, 0) : milliseconds(cell.value);
}

std::string event_of(const ComparedRow& row) { return row.event.empty() ? "-" : row.event; }

// An absent interval gives an empty string rather than "-"; a present one reads like "[0.981,
// 1.004]".
std::string interval_text(const std::optional<stats::Bounds>& interval) {
  return interval ? "[" + fixed_text(interval->low, 3) + ", " + fixed_text(interval->high, 3) + "]" : "";
}

// Counts return early with their own text, and the two timed measures share the gate sentence and
// differ in how the ratio and its interval are explained. The threshold and the significance come
// from the settings; the other figures are literals. The text describes rules applied elsewhere,
// so a change to those rules needs a change of the words here.
std::string method_text(const Comparison& comparison) {
  if (counts(comparison)) {
    return "The simulated counts are deterministic: a count is marked more or fewer when it moved by "
           "more than " +
           percent(comparison.settings.threshold_percent) +
           " from A's, and so is a geometric mean of the ratios, per family and event; its [ ] is the "
           "95 % Student-t interval of the mean log ratio, which says how alike the rows moved.";
  }
  const std::string threshold = percent(comparison.settings.threshold_percent);
  const bool paired = comparison.measure == Measure::paired_time;
  // Begins with a blank because it is appended to a finished sentence. The measure alters only the
  // clause on which rows the Holm adjustment spans: those of all builds together when paired, else
  // those of one file.
  const std::string gate =
      " A row is faster or slower only when its [ ] lies wholly beyond " + threshold +
      " and the test that its change is within " + threshold + " gives p < " +
      shortest_text(comparison.settings.significance) + " after Holm's step-down adjustment over " +
      (paired ? "every row of every build, so that alike builds mark no row of any"
              : "all of a file's rows, so that two alike builds mark no row") +
      " but by a 5 % chance in all. Start-up rows (order 0) are tested as a family of their own and "
      "inform alone: marked \"(start-up)\", they never count as slower, nor in the geometric means; a geometric "
      "mean is marked when its [ ], the 95 % Student-t interval of the mean log ratio, lies wholly beyond " +
      threshold + ".";
  if (paired) {
    return "The builds ran in one run, each run of a build but A right next to one of A's, in turn first: the "
           "times are processor times, B/A cpu is the median of the pairs' processor-time ratios, its [ ] the "
           "distribution-free 95 % interval of that median, tested by a sign test on the pairs; net is the "
           "ratio of the times less each build's start-up of the program, beside it." +
           gate;
  }
  // The wall-time text goes on after the gate, with the extra conditions on net time and the
  // kernels' median, and holds a line break of its own before the explanation of net.
  return "B/A is the ratio of the medians of the kept wall times. Its [ ] spans invocations: each file's median "
         "with its 95 % interval over the blocks of rounds the file ran in (Student's t over the blocks' log "
         "medians), the two combined on the log scale, and its test is read off that interval; a row of a file "
         "from before blocks has the bootstrap's interval and test over single runs instead, as a note says." +
         gate +
         " A process start moves between invocations on its own, so where the program's start-up was timed, a "
         "row is marked only when its net time, the medians less the start-up's, moved past " +
         threshold + " the same way too, and a row whose start-up is more than half of it is not tested."
         "\nnet is that ratio of the net times, each file's median less its median start-up of the program, "
         "beside B/A; \"-\" where the start-up was not timed or is more than half the row. A geometric mean's "
         "net is taken over each row's net ratio, or its ratio where it has none, and is marked only with it. "
         "The kernels' median is the median of the kernel rows' ratios, each its net ratio where it has one, "
         "with the distribution-free 95 % interval of that median: where that reaches past " +
         threshold + ", the machine may have moved, and no row or mean of that file is marked.";
}

// `file` indexes the row's cells, where 0 is the base, and must be below their number, as it is
// not checked. For example a wall-time start-up row with value 0.0125, ratio 1.05 and change
// higher, judged by another rule than ranges, gives "12.500", "1.050" and "slower (start-up)".
OtherColumns columns_of(const ComparedRow& row, std::size_t file, Measure measure) {
  const Cell& cell = row.cells[file];
  if (cell.state != CellState::measured) {
    // The state takes the place of the median, and the other columns stay blank.
    return {state_word(cell.state, measure), "", "", "", ""};
  }
  // The initialisers go by position: median, ratio, interval, net ratio, change.
  OtherColumns columns{value_text(cell, measure), "", "", "", ""};
  // A measured cell that was not compared shows its median alone. Once compared, a missing ratio
  // or net ratio shows "-", which tells it apart from a cell without comparison.
  if (cell.compared) {
    columns.ratio = cell.ratio ? fixed_text(*cell.ratio, 3) : "-";
    columns.interval = interval_text(cell.ratio_interval);
    columns.net_ratio = cell.net_ratio ? fixed_text(*cell.net_ratio, 3) : "-";
    columns.change = change_word(cell.change, measure);
    // The suffixes qualify a change, so a row without one gets neither; both can be added, ranges
    // first.
    if (cell.change != Change::none && cell.rule == Rule::ranges) {
      columns.change += " (ranges)";
    }
    if (cell.change != Change::none && row.is_startup()) {
      columns.change += " (start-up)";
    }
  }
  return columns;
}

std::string base_column(const Cell& cell, Measure measure) {
  return cell.state == CellState::measured ? value_text(cell, measure) : state_word(cell.state, measure);
}

std::string geomean_text(const GeomeanCell& cell, Measure measure) {
  // Returns before the mean is read, as a mean over no rows has no figure to show.
  if (cell.rows == 0) {
    return "no rows in common";
  }
  std::string text = fixed_text(cell.value, 3);
  if (cell.interval) {
    text += ' ' + interval_text(cell.interval);
  }
  // The optional parts keep a fixed order around the row count, for example "1.012 [0.998, 1.020]
  // over 37 rows, net 1.015, slower".
  text += " over " + std::to_string(cell.rows) + (cell.rows == 1 ? " row" : " rows");
  if (cell.net_value) {
    text += ", net " + fixed_text(*cell.net_value, 3);
  }
  if (cell.change != Change::none) {
    text += std::string(", ") + change_word(cell.change, measure);
  }
  return text;
}

std::string kernel_median_text(const KernelMedian& kernels) {
  return fixed_text(kernels.value, 3) + ' ' + interval_text(kernels.interval) + " over " +
         std::to_string(kernels.rows) + (kernels.rows == 1 ? " row" : " rows");
}

std::string regression_text(const Regression& regression) {
  const std::string where = file_label(regression.file) + ": " + escaped(regression.what) + " at ";
  // Without a ratio the two values themselves are shown as whole numbers, the file's and then A's,
  // so the regression still has figures behind it.
  return regression.ratio ? where + fixed_text(*regression.ratio, 3) + " x A"
                          : where + fixed_text(regression.value, 0) + " where A counted " +
                                fixed_text(regression.base_value, 0);
}

std::string regressions_heading(const Comparison& comparison) {
  return (counts(comparison) ? "Counting more than A by more than " : "Slower than A by more than ") +
         percent(comparison.settings.threshold_percent) + ":";
}

std::string unit_of(const Comparison& comparison) {
  if (counts(comparison)) {
    return "count";
  }
  return comparison.measure == Measure::paired_time ? "cpu ms" : "ms";
}

// The leading blank lets the caller append the suffix straight to "B/A", and the empty string
// leaves that heading as it is.
std::string ratio_suffix(const Comparison& comparison) {
  return comparison.measure == Measure::paired_time ? " cpu" : "";
}

std::string geomean_name(const GeomeanRow& row) {
  // An empty family marks the mean over all families. The name is returned unescaped, so a writer
  // has to escape it before printing.
  const std::string family = row.family.empty() ? "overall" : row.family;
  return row.event.empty() ? family : family + ' ' + row.event;
}

} // namespace loopwalk::report::comparison_words
