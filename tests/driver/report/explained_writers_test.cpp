// The writers of each row's prediction, on a model built here: the console
// table, the CSV and JSON fields, the headline's clause and the picture's
// files.
#include "driver/base/number_text.hpp"
#include "driver/model/explained.hpp"
#include "driver/report/console.hpp"
#include "driver/report/csv.hpp"
#include "driver/report/explained_console.hpp"
#include "driver/report/explained_plot.hpp"
#include "driver/report/headlines.hpp"
#include "driver/report/html_report.hpp"
#include "driver/report/json.hpp"

#include "support/results_model.hpp"
#include "tests/driver/model/fixed_machine.hpp"
#include "support/machine_caches.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

namespace {

using loopwalk::Figures;
using loopwalk::Results;

using loopwalk::testing::cache_of;

// The family and printed output are fixed, so the rows built here all fall into one family; only
// the program, order, wall times and pair ratios differ from row to row.
loopwalk::Row timed(const char* program, std::int32_t order, std::vector<double> walls,
                    std::vector<double> pair_ratios = {}) {
  return testing_support::timed_row({.program = program,
                                     .family = "real",
                                     .order = order,
                                     .walls = std::move(walls),
                                     .output = "  0.19781250D+05\\n",
                                     .pair_ratios = std::move(pair_ratios)});
}

// real-direct and maskreal-flipped at 200, maskreal-flipped at half the
// time, with their start-up rows.
Results model() {
  // Less its start-up of 1 ms, real-direct at 200 takes 5 - 1 = 4 ms and maskreal-flipped 3 - 1 =
  // 2 ms, which is the 0.5 given as each of its pair ratios.
  Results results;
  results.completion = loopwalk::Completion::complete;
  results.build = testing_support::build_facts({.target = "x86-64-v3"});
  results.machine.caches = {cache_of(1, "Data", 48 << 10), cache_of(2, "Unified", 1 << 20), cache_of(3, "Unified", 32 << 20)};
  // The order of the rows matters: the tests below take row 0 as a start-up, which has no
  // prediction, and row 1 as real-direct at 200.
  results.rows = {timed("real-direct", 0, {0.001, 0.001}), timed("real-direct", 200, {0.005, 0.005}),
                  timed("maskreal-flipped", 0, {0.001, 0.001}),
                  timed("maskreal-flipped", 200, {0.003, 0.003}, std::vector<double>(16, 0.5))};
  return results;
}

// The processor, CPU model and date given here come back word for word in the provenance line that
// the console, JSON and HTML tests look for, so a change here has to be made there too.
loopwalk::MachineLimitsSet kept_limits() {
  return {.provenance = {.cpu_model = "Some CPU", .host = "h", .date = "2027-01-01T00:00:00Z", .processor = 3},
          .states = {loopwalk::testing::fixed_limits()}};
}

// The figures are worked out first because explain_run reads their net times. Passing nullopt for
// the limits gives the case in which a writer has no predictions to show and says so instead.
Figures explained(const Results& results, const std::optional<loopwalk::MachineLimitsSet>& kept) {
  Figures figures = loopwalk::figures_of(results);
  figures.explained = loopwalk::explain_run(results, figures.net_times, kept, nullptr);
  return figures;
}

// Covers both outputs of print_explained: the request for limits when none are kept, and the table
// when they are.
TEST(ExplainedWriters, TheConsoleListsEachPredictedRowOrSaysHowToGetLimits) {
  const Results results = model();
  std::ostringstream none;
  loopwalk::report::print_explained(none, results, explained(results, std::nullopt));
  // The line that asks for limits, wrapped to the console's width.
  std::istringstream asked(none.str());
  // The text opens with one empty line, which is read off here so that the loop below sees only
  // the wrapped message.
  std::string asking;
  ASSERT_TRUE(std::getline(asked, asking));
  EXPECT_EQ(asking, "");
  std::string flowed;
  int asking_lines = 0;
  // Puts the wrapped lines back together with one space between them. The result equals the
  // unwrapped message only if wrapping replaced single spaces by line breaks and added no indent
  // or trailing space.
  for (; std::getline(asked, asking); ++asking_lines) {
    EXPECT_LE(asking.size(), loopwalk::report::console_columns) << asking;
    flowed += (flowed.empty() ? "" : " ") + asking;
  }
  // A message that fitted on one line would pass the width check without any wrapping having been
  // tested.
  EXPECT_GT(asking_lines, 1);
  EXPECT_EQ(flowed, loopwalk::no_limits_line());

  std::ostringstream table;
  const Figures figures = explained(results, kept_limits());
  loopwalk::report::print_explained(table, results, figures);
  const std::string text = table.str();
  EXPECT_NE(text.find("measured on processor 3 of Some CPU at 2027-01-01T00:00:00Z"), std::string::npos) << text;
  // One line per predicted row; start-up rows are not predicted.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Rows are told from the heading and the provenance line by a program's name at the very start
    // of the line.
    if (line.starts_with("real-direct") || line.starts_with("maskreal-flipped")) {
      lines.push_back(line);
    }
  }
  // Two of the model's four rows are start-ups, which leaves two. This has to be an ASSERT, since
  // the lines are indexed next.
  ASSERT_EQ(lines.size(), 2u) << text;
  // The spaces on both sides keep 200 from matching inside a longer number.
  EXPECT_NE(lines[0].find(" 200 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" latency "), std::string::npos) << lines[0];
  // Each entry of the explained rows is an optional, and so is its efficiency; entry 1 is
  // real-direct at 200, for which both are set. The console rounds the efficiency to two decimals.
  EXPECT_EQ(loopwalk::report::bound_and_efficiency(*figures.explained.rows[1]),
            "latency " + loopwalk::fixed_text(*figures.explained.rows[1]->efficiency, 2));
}

// Takes the efficiency from the figures themselves and expects the same value in both formats, so
// that the test holds no number that depends on the fixed limits.
TEST(ExplainedWriters, CsvAndJsonCarryTheBoundAndEfficiencyOfEachRow) {
  const Results results = model();
  const Figures figures = explained(results, kept_limits());
  const std::string csv = loopwalk::report::csv_text(results, figures);
  const std::string header = csv.substr(0, csv.find('\n'));
  EXPECT_NE(header.find(",predicted_ns_per_step,bound,efficiency"), std::string::npos) << header;
  const double efficiency = *figures.explained.rows[1]->efficiency;
  // The bound and the efficiency are neighbouring columns, so one search checks both. The CSV has
  // the shortest text of the number, not the console's two decimals.
  EXPECT_NE(csv.find(",latency," + loopwalk::shortest_text(efficiency)), std::string::npos) << csv;

  const auto json = nlohmann::json::parse(loopwalk::report::json_text(results, figures));
  // Row 0 is the start-up of real-direct. The parsed document is const, so looking up a key cannot
  // add it as null, as it would on a mutable one.
  EXPECT_TRUE(json["rows"][0]["prediction"].is_null());
  EXPECT_EQ(json["rows"][1]["prediction"]["bound"], "latency");
  EXPECT_DOUBLE_EQ(json["rows"][1]["prediction"]["efficiency"].get<double>(), efficiency);
  EXPECT_EQ(json["rows"][1]["prediction"]["phases"].size(), 4u);
  EXPECT_EQ(json["predictions"]["limits"], "measured on processor 3 of Some CPU at 2027-01-01T00:00:00Z");
  // The limits and the missing message take turns: with limits kept the message is null, and
  // without them it is the same line that the console prints.
  EXPECT_TRUE(json["predictions"]["missing"].is_null());
  const auto unexplained = nlohmann::json::parse(loopwalk::report::json_text(results, explained(results, std::nullopt)));
  EXPECT_EQ(unexplained["predictions"]["missing"], loopwalk::no_limits_line());
}

TEST(ExplainedWriters, TheReportsTableHasTheBoundAndEfficiencyOfEachRow) {
  const Results results = model();
  const Figures figures = explained(results, kept_limits());
  const std::string page = loopwalk::report::html_report(results, figures, {});
  // The closing tag in the searched text ties the word to the end of a table cell, so the same
  // word in running text does not count.
  EXPECT_NE(page.find(">bound</th>"), std::string::npos);
  EXPECT_NE(page.find(">efficiency</th>"), std::string::npos);
  EXPECT_NE(page.find(">latency</td>"), std::string::npos);
  EXPECT_NE(page.find("measured on processor 3 of Some CPU"), std::string::npos);
  const std::string unexplained = loopwalk::report::html_report(results, explained(results, std::nullopt), {});
  EXPECT_NE(unexplained.find("no measured limits are kept for this machine"), std::string::npos);
}

// maskreal-flipped, the faster walk, leaves the add latency that bounds
// real-direct for the core's branches.
TEST(ExplainedWriters, TheHeadlineSaysWhichBoundTheFasterWalkEscapes) {
  const Results results = model();
  // Both programs belong to the family real, so there is one headline for the two of them.
  const std::vector<std::string> headlines = loopwalk::report::family_headlines(explained(results, kept_limits()));
  ASSERT_EQ(headlines.size(), 1u);
  // The leading semicolon shows that the clause is added to the end of the headline's own
  // sentence.
  EXPECT_NE(headlines[0].find("; maskreal-flipped escapes the latency bound of real-direct and is bound by core"),
            std::string::npos)
      << headlines[0];
  // Without limits the clause is left out altogether; the word bound must not occur anywhere in
  // the headline.
  const std::vector<std::string> plain = loopwalk::report::family_headlines(explained(results, std::nullopt));
  EXPECT_EQ(plain[0].find("bound"), std::string::npos) << plain[0];
}

TEST(ExplainedWriters, ThePictureHasAPanelPerFamilyAndNamesTheBound) {
  const Results results = model();
  const loopwalk::PlotFiles files = loopwalk::report::explained_plot(results, explained(results, kept_limits()), "build");
  ASSERT_FALSE(files.nothing_to_draw);
  EXPECT_EQ(files.data_file, "explained.dat");
  // The line right after the block's heading starts with 200, so the start-up row at order 0 is
  // not among the points.
  EXPECT_NE(files.data.find("# real-direct (real)\n200 "), std::string::npos) << files.data;
  EXPECT_NE(files.data.find("\"latency\""), std::string::npos) << files.data;
  // One family gives one panel, hence a layout of one row and one column.
  EXPECT_NE(files.script.find("multiplot layout 1,1"), std::string::npos);
  EXPECT_EQ(files.pictures.size(), 2u);
  // A run without predictions is reported through this flag, which a caller has to look at before
  // using the files.
  EXPECT_TRUE(loopwalk::report::explained_plot(results, explained(results, std::nullopt), "build").nothing_to_draw);
}

// A bound named above a panel: where, and in which row.
struct NamedBound {
  std::string text;
  // The label's x position, which the script gives in the axis's own units, so it can be compared
  // with an order directly.
  double order = 0;
  double offset = 0; // in lines above the panel: its row
};

// The names of the first terminal's panels, as the script places them.
std::vector<NamedBound> first_panel_names(const std::string& script) {
  // Cuts the script off at its second "set terminal", because each terminal draws the panels again
  // and the names would be counted twice. With a single terminal the search gives npos and the
  // whole script is kept.
  const std::string panel = script.substr(0, script.find("set terminal", script.find("set terminal") + 1));
  // Matches only labels centred at the panel's top edge (graph 1), and captures the text, the
  // order and the offset. It is a named variable because the iterators below refer to it while
  // they run.
  const std::regex label(R"(set label '([^']+)' at ([0-9.]+), graph 1 center offset 0, ([0-9.]+))");
  std::vector<NamedBound> names;
  for (auto match = std::sregex_iterator(panel.begin(), panel.end(), label); match != std::sregex_iterator(); ++match) {
    names.push_back({(*match)[1].str(), std::stod((*match)[2].str()), std::stod((*match)[3].str())});
  }
  return names;
}

// Three programs of one family whose predicted bound changes at the same
// orders, one of them twice at orders close together, and a fourth whose
// one bound is named far from the rest.
TEST(ExplainedWriters, ThePicturesBoundNamesNeverLieOverEachOther) {
  using loopwalk::Bound;
  struct Walk {
    const char* program;
    std::vector<std::pair<std::int32_t, Bound>> bounds;
  };
  // A name is due at a program's first order and at each change: direct and flipped have 2 each
  // (100 and 250), sweep has 4 because its bound changes at each order, and wide has 1. That makes
  // the 9 names expected below.
  const std::vector<Walk> walks{
      {"charmatch-direct", {{100, Bound::first_touch}, {250, Bound::core}, {400, Bound::core}, {500, Bound::core}}},
      {"charmatch-flipped", {{100, Bound::first_touch}, {250, Bound::core}, {400, Bound::core}, {500, Bound::core}}},
      {"charmatch-sweep", {{100, Bound::first_touch}, {250, Bound::core}, {400, Bound::memory}, {500, Bound::l1}}},
      {"charmatch-wide", {{2000, Bound::l2}}},
  };
  Results results;
  results.completion = loopwalk::Completion::complete;
  results.build = testing_support::build_facts({.target = "x86-64-v3"});
  // Filled in step with results.rows, one entry for each row, so that an index means the same row
  // in both.
  std::vector<std::optional<loopwalk::RowExplanation>> explained_rows;
  for (const Walk& walk : walks) {
    for (const auto& [order, bound] : walk.bounds) {
      results.rows.push_back(testing_support::timed_row(
          {.program = walk.program, .family = "char", .order = order, .walls = {0.01, 0.01}, .output = "1\n"}));
      explained_rows.emplace_back(loopwalk::RowExplanation{
          .program = walk.program,
          .order = order,
          .prediction = {.phases = {}, .ns_per_step = 0.1, .bound = bound, .outside_product_share = 0},
          .efficiency = std::nullopt});
    }
  }
  Figures figures = loopwalk::figures_of(results);
  // The explanations are set by hand in place of a call to explain_run, so that the bounds change
  // exactly where the test needs them to.
  figures.explained.rows = explained_rows;
  const loopwalk::PlotFiles files = loopwalk::report::explained_plot(results, figures, "build");
  const std::vector<NamedBound> names = first_panel_names(files.script);

  // Named at each program's first order and where its bound changes.
  ASSERT_EQ(names.size(), 9u) << files.script;
  // Gives the offset of the first name with this text and order, or -1 when there is none. The
  // pattern reads no minus sign, so -1 cannot be mistaken for a row.
  const auto row_of = [&](const char* text, double order) {
    const auto found = std::ranges::find_if(
        names, [&](const NamedBound& name) { return name.text == text && name.order == order; });
    return found == names.end() ? -1.0 : found->offset;
  };
  const auto rows_at = [&](double order) {
    // A set keeps equal offsets once: if two of the three names at an order shared a row, its size
    // would be 2.
    std::set<double> rows;
    for (const NamedBound& name : names) {
      if (name.order == order) {
        rows.insert(name.offset);
      }
    }
    return rows.size();
  };
  EXPECT_EQ(rows_at(100), 3u) << "three first touches at 100 share a row\n" << files.script;
  EXPECT_EQ(rows_at(250), 3u) << "three cores at 250 share a row\n" << files.script;
  // Both names belong to charmatch-sweep. They stand at different orders, but close enough for
  // their texts to overlap in one row.
  EXPECT_NE(row_of("memory", 400), row_of("L1", 500)) << files.script;
  // Rows are shared where names are apart, so that there are no more of
  // them above the panel than one order needs: here three.
  EXPECT_EQ(row_of("L2", 2000), row_of("first touch", 100)) << files.script;
  std::set<double> rows;
  for (const NamedBound& name : names) {
    rows.insert(name.offset);
  }
  EXPECT_EQ(rows.size(), 3u) << files.script;
  // The panel's title stands above every row of names.
  const std::regex title(R"(set title 'char family' offset 0, ([0-9.]+))");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(files.script, match, title)) << files.script;
  // The set is sorted, so its last element is the highest row of names.
  EXPECT_GT(std::stod(match[1].str()), *rows.rbegin()) << files.script;
}

} // namespace
