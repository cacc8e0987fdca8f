/*
 * Merges other histories and results files into a history database, then shows either one
 * program's points as a table and a plot, or the runs it holds. One History object serves every
 * step and is opened for writing only when there is something to merge or add, so what is shown
 * already includes what was just written. HistoryError, ResultsError and filesystem errors from
 * any step end in one diagnostic and the error status, while the merges and records finished
 * before them stay.
 */
#include "driver/commands/history.hpp"

#include "driver/base/files.hpp"
#include "driver/base/outcome.hpp"
#include "driver/base/text.hpp"
#include "driver/model/history.hpp"
#include "driver/model/json_fields.hpp"
#include "driver/model/paired_builds.hpp"
#include "driver/model/paired_views.hpp"
#include "driver/model/results.hpp"
#include "driver/process/termination.hpp"
#include "driver/programs/catalog.hpp"
#include "driver/report/console.hpp"
#include "driver/report/gnuplot.hpp"
#include "driver/report/history_console.hpp"
#include "driver/report/history_plot.hpp"
#include "driver/runner/drawing.hpp"

#include <cctype>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <iostream>

namespace loopwalk {

namespace fs = std::filesystem;

namespace {

// The picture's files are named after the program and order.
std::string plot_stem(const std::string& program, std::optional<std::int32_t> order) {
  std::string stem = "history-";
  for (const char c : program) {
    // Letters, digits and '-' are kept and the rest become '_', so "a/b-c" at order 50 gives
    // "history-a_b-c-50". The cast is needed because isalnum is undefined for a negative char.
    stem += std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' ? c : '_';
  }
  return order ? stem + '-' + std::to_string(*order) : stem;
}

// Why a program has no history at that order, and what to ask instead.
std::string no_points_text(const History& history, const std::string& program, std::optional<std::int32_t> order) {
  const ProgramInfo* info = find_program(program);
  // A name the catalog does not know passes on to the recorded orders, since the history may still
  // hold it.
  if (order && info != nullptr && !info->reads_order()) {
    return escaped(program) + ": reads no order, so its history has none: leave out -n";
  }
  const std::vector<std::int32_t> orders = history.recorded_orders(program);
  if (orders.empty()) {
    return escaped(program) + ": no recorded run has this program";
  }
  const std::string recorded = fmt::format("{}", fmt::join(orders, ", "));
  // Called only when the lookup found no points, so reaching here without an order means the
  // program is recorded, but under orders that have to be named.
  if (!order) {
    return fmt::format("{}: give the order with -n, as its history is kept per order (recorded: {})",
                       escaped(program), recorded);
  }
  return fmt::format("{} {}: no recorded run has this program at this order (recorded: {})", escaped(program),
                     *order, recorded);
}

bool plot_points(const std::vector<HistoryPoint>& points, const std::string& title,
                 const fs::path& folder, const std::string& stem) {
  const report::PlotText text = report::history_plot(points, title, stem);
  // The same stem goes to the plot's text and to its files' names, so the two must be changed
  // together.
  const PlotOutcome outcome = draw_plot_in_new_folder(folder, report::stem_plot(stem, text));
  if (!report_plot(outcome)) {
    return false;
  }
  report::print_written(std::cout, outcome.files);
  return true;
}

int show_program(const History& history, const HistoryOptions& options) {
  const std::vector<HistoryPoint> points = history.points(*options.program, options.order);
  const std::string title =
      *options.program + (options.order ? " " + std::to_string(*options.order) : "");
  // An empty result is an error and not an empty table; nothing has been printed or drawn yet.
  if (points.empty()) {
    diagnose(no_points_text(history, *options.program, options.order));
    return status_error;
  }
  report::print_points(std::cout, title, points);
  // Without a folder given, the plot goes beside the database. A bare file name such as "runs.db"
  // has an empty parent path, hence the "." below.
  const fs::path folder = options.plot.value_or(options.database.parent_path());
  return plot_points(points, "loopwalk history: " + title, folder.empty() ? "." : folder,
                     plot_stem(*options.program, options.order))
             ? status_passed
             : status_error;
}

// Merges the other histories in and records the results files, each run in
// a transaction of its own, saying what each did.
void merge_and_record(History& history, const HistoryOptions& options) {
  for (const fs::path& other : options.merge) {
    // Lives for one pass of the loop, so a termination signal waits for this merge and its line of
    // output, not for all the merges.
    const DeferredTermination in_transaction;
    report::print_merged(std::cout, history.merge(other), other);
  }
  for (const fs::path& file : options.add) {
    // The file is read and split into runs before the first is recorded, so an unreadable file
    // adds nothing, while the files before it stay recorded.
    for (const RunView& run : runs_of_file(json_fields::read_file(file), file)) {
      const DeferredTermination in_transaction;
      report::print_recorded(std::cout, history.record(run), run.source);
    }
  }
}

} // namespace

int history_command(const HistoryOptions& options) {
  end_at_termination(); // but for its writes, each of which ends its transaction first
  const bool writes = !options.merge.empty() || !options.add.empty();
  std::error_code unreadable;
  // Only a command that just reads needs the file to be there already. With the error code passed,
  // a path that cannot be examined counts as absent instead of throwing.
  if (!writes && !fs::exists(options.database, unreadable)) {
    diagnose(fmt::format("no history yet in {}: every timed run records itself there (run loopwalk first, "
                         "or give the file with --db)",
                         escaped(options.database.string())));
    return status_error;
  }
  try {
    // Compared by path, so naming the default location explicitly is treated like leaving it out.
    const HistoryFolder folder =
        options.database == default_history() ? HistoryFolder::make : HistoryFolder::must_exist;
    History history = writes ? open_for_recording(options.database, folder)
                             : History(options.database, HistoryAccess::read);
    history.stop_when([] { return termination_signal() != 0; });
    merge_and_record(history, options);
    if (options.program) {
      return show_program(history, options);
    }
    // After a merge or an addition, what it did and the count, not the whole list.
    if (!writes) {
      report::print_runs(std::cout, history.runs());
    } else {
      report::print_run_count(std::cout, static_cast<std::size_t>(history.run_count()));
    }
    return status_passed;
  } catch (const HistoryError& error) {
    diagnose(error.what());
  } catch (const ResultsError& error) {
    diagnose(error.what());
  } catch (const fs::filesystem_error& error) {
    diagnose(error.what());
  }
  // Reached only from the handlers above.
  return status_error;
}

} // namespace loopwalk
