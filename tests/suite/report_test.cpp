// The driver's parts in-process: run checks, statistics, ratios, CSV fields,
// the comparison of two results files and the planned orders.
#include "suite/catalog.hpp"
#include "suite/compare.hpp"
#include "suite/measure.hpp"
#include "suite/orders.hpp"
#include "suite/provenance.hpp"
#include "suite/report.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <set>
#include <sstream>

namespace {

using std::chrono::milliseconds;

// Inputs are deliberately unsorted, so spread_of has to order the values itself before it picks
// the middle. With {4, 1, 2, 8} the sorted values are 1, 2, 4, 8 and the median is (2 + 4) / 2 =
// 3, a value that is not in the sample.
TEST(SpreadOf, GivesMedianMinAndMax) {
  struct Case {
    std::vector<double> values;
    double median, min, max;
  };
  const Case cases[] = {
      {{3.0}, 3.0, 3.0, 3.0},
      {{5.0, 1.0, 3.0}, 3.0, 1.0, 5.0},
      {{4.0, 1.0, 2.0, 8.0}, 3.0, 1.0, 8.0}, // even count: mean of the middle two
      {{2.0, 2.0, 9.0, 2.0, 1.0}, 2.0, 1.0, 9.0},
  };
  for (const Case& c : cases) {
    const suite::Spread spread = suite::spread_of(c.values);
    EXPECT_DOUBLE_EQ(spread.median, c.median);
    EXPECT_DOUBLE_EQ(spread.min, c.min);
    EXPECT_DOUBLE_EQ(spread.max, c.max);
  }
}

// A run with no fault of its own: started, exited with status 0, nothing on standard error. The
// cases below start from it and change just the fields that make up one kind of failure, so a
// field not mentioned there still has its value from here.
suite::ProcessResult clean_run(std::string out) {
  suite::ProcessResult run;
  run.started = true;
  run.exited = true;
  run.exit_status = 0;
  run.out = std::move(out);
  return run;
}

// Several failing runs also print nothing, which by itself would be a wrong record. Their expected
// reasons therefore also fix a precedence: the way a run ended is reported before its output is
// compared.
TEST(FaultOf, NamesWhatWentWrong) {
  const std::string expected = "         3\n";
  struct Case {
    const char* what;
    suite::ProcessResult run;
    std::string reason_start; // empty: no fault
  };
  std::vector<Case> cases{{"a correct run", clean_run(expected), ""}};
  // The raw string holds a backslash and an n, not a line end: the reason shows the line ends of
  // both records in escaped form, which keeps it on one line.
  cases.push_back({"a wrong record", clean_run("         4\n"),
                   R"(wrong record: printed "         4\n", expected "         3\n")"});
  // The digits are right and only the final line end is absent, so the comparison has to be exact
  // to the last byte.
  cases.push_back({"a missing line end", clean_run("         3"), "wrong record"});
  auto not_started = clean_run("");
  not_started.started = false;
  not_started.start_error = "cannot start x: No such file or directory";
  cases.push_back({"a program that is not there", not_started, "cannot start x"});
  // A run stopped at the limit also carries the signal that killed it. Both facts are set here,
  // and the reason must name the time limit, not a crash by signal 9.
  auto timed_out = clean_run("");
  timed_out.timed_out = true;
  timed_out.exited = false;
  timed_out.signal = SIGKILL;
  cases.push_back({"a run past the limit", timed_out, "timed out: still running after 1.5 s"});
  auto crashed = clean_run("");
  crashed.exited = false;
  crashed.signal = SIGSEGV;
  cases.push_back({"a crash", crashed, "crashed: killed by signal 11"});
  // Standard error has two lines here. The reason has to start with the first, and the search for
  // a line end in the loop below fails if the second were carried over with its break.
  auto refused = clean_run("");
  refused.exit_status = 1;
  refused.err = "real-direct: order 501 is above the capacity 500\nmore\n";
  cases.push_back({"a non-zero status", refused,
                   "exit status 1: real-direct: order 501 is above the capacity 500"});
  // The record is correct and the status is 0, so the message alone has to count as a fault. Its
  // closing line end is not part of the quoted text.
  auto chatty = clean_run(expected);
  chatty.err = "note\n";
  cases.push_back({"a message on standard error", chatty, R"(wrote to standard error: "note")"});

  for (const Case& c : cases) {
    // The limit is passed only for the wording of a timeout: 1500 ms has to appear as "1.5 s". No
    // process is run or waited for in this test.
    const auto fault = suite::fault_of(c.run, expected, milliseconds(1500));
    if (c.reason_start.empty()) {
      EXPECT_FALSE(fault.has_value()) << c.what << ": " << fault.value_or("");
    } else {
      // ASSERT leaves the test at once, which keeps the dereferences below from touching an empty
      // optional.
      ASSERT_TRUE(fault.has_value()) << c.what;
      EXPECT_TRUE(fault->starts_with(c.reason_start)) << c.what << ": " << *fault;
      // A reason must fit on one line whatever the program printed, so this is checked for each
      // faulty case and not just for those with line ends in their output.
      EXPECT_EQ(fault->find('\n'), std::string::npos) << c.what << ": " << *fault;
    }
  }
}

// A row that ran and was timed, with the same value as median, min and max. The program name must
// be in the catalog, since the row refers to the entry that find_program returns.
suite::Row timed_row(const char* program, std::int32_t order, double median) {
  suite::Row row{{suite::find_program(program), order}, {}, {}, {}, std::nullopt};
  row.timing = suite::Timing{3, {median, median, median}, {}, {}, 1000};
  return row;
}

// Each ratio is a program's median over that of its family's baseline at the same order:
// charmatch-flipped gives 1.0 / 2.0 = 0.5 at order 100 and 2.0 / 8.0 = 0.25 at 200. Rows without a
// usable partner are left out and do not raise an error.
TEST(FamilyRatios, DivideByTheBaselineAtTheSameOrder) {
  std::vector<suite::Row> rows{
      timed_row("charmatch-direct", 100, 2.0),  timed_row("charmatch-direct", 200, 8.0),
      timed_row("charmatch-flipped", 100, 1.0), timed_row("charmatch-flipped", 200, 2.0),
      timed_row("charmatch-sweep", 300, 1.0), // no baseline at 300
      timed_row("boolprod-sweep", 100, 1.0),  // its baseline did not run
  };
  // A baseline does exist at order 100, so this row can be dropped only because it failed and has
  // no timing.
  suite::Row failed = timed_row("charmatch-sweep", 100, 5.0);
  failed.failure = "wrong record";
  failed.timing.reset();
  rows.push_back(failed);

  std::vector<std::tuple<std::string_view, std::int32_t, double>> found;
  for (const suite::Ratio& ratio : suite::family_ratios(rows)) {
    EXPECT_EQ(ratio.baseline, "charmatch-direct");
    found.emplace_back(ratio.program, ratio.order, ratio.ratio);
  }
  // The baseline is listed against itself with ratio 1. The vectors are compared element by
  // element, so the order of the ratios matters too; comparing doubles with == works because 1,
  // 0.5 and 0.25 are exact in binary.
  const std::vector<std::tuple<std::string_view, std::int32_t, double>> expected{
      {"charmatch-direct", 100, 1.0},
      {"charmatch-direct", 200, 1.0},
      {"charmatch-flipped", 100, 0.5},
      {"charmatch-flipped", 200, 0.25}};
  EXPECT_EQ(found, expected);
}

// A comma, a double quote or a line end forces quotes, and a quote inside is doubled. Leading
// blanks and an empty field do not, so records with padded numbers stay as the program printed
// them.
TEST(CsvField, QuotesOnlyWhereNeeded) {
  EXPECT_EQ(suite::csv_field("  0.25000000D+00"), "  0.25000000D+00");
  EXPECT_EQ(suite::csv_field(""), "");
  EXPECT_EQ(suite::csv_field("-O3 -DNDEBUG, and more"), "\"-O3 -DNDEBUG, and more\"");
  EXPECT_EQ(suite::csv_field(R"(printed "4")"), R"("printed ""4""")");
  EXPECT_EQ(suite::csv_field("two\nlines"), "\"two\nlines\"");
}

// The result is enclosed even when the text is empty. The other kind of quote passes through
// unchanged: with ' as the enclosing quote, it's becomes 'it''s' while the double quotes around so
// stay single.
TEST(DoublingQuotes, DoublesOnlyTheQuoteItEnclosesWith) {
  EXPECT_EQ(suite::doubling_quotes("", '\''), "''");
  EXPECT_EQ(suite::doubling_quotes("it's \"so\"", '\''), "'it''s \"so\"'");
  EXPECT_EQ(suite::doubling_quotes("it's \"so\"", '"'), "\"it's \"\"so\"\"\"");
}

// A results file in memory with fixed build and machine data. Only the rows and the walk vary, so
// two files made here differ in nothing else that a comparison could report.
nlohmann::json results_json(const std::vector<nlohmann::json>& rows,
                            const char* walk = "faithful") {
  return {{"build",
           {{"compiler", "GNU"}, {"compiler_version", "12.2.0"}, {"walk", walk}, {"revision", "abc"}}},
          {"machine", {{"cpu_model", "Some CPU"}, {"cores", 2}}},
          {"date", "2026-01-01T00:00:00Z"},
          {"rows", rows}};
}

// The arguments run min, median, max, in ascending order, while the JSON object is written with
// the median first. Swapping two of them would still compile.
nlohmann::json timed_entry(const char* program, int order, double min, double median, double max) {
  return {{"program", program},
          {"order", order},
          {"check", "ok"},
          {"wall_seconds", {{"median", median}, {"min", min}, {"max", max}}}};
}

TEST(Compare, PrintsTheRatioOfMediansAndMarksSeparateRanges) {
  // A failed entry has no wall_seconds at all, and parse_results still has to accept it.
  const nlohmann::json failed{{"program", "boolprod-wide"}, {"order", 500}, {"check", "failed"}};
  // This program takes no order. The null has to survive parsing, pair up between the two files
  // and print as "-".
  const nlohmann::json ratiosum{{"program", "ratiosum"},
                                {"order", nullptr},
                                {"check", "ok"},
                                {"wall_seconds", {{"median", 0.01}, {"min", 0.01}, {"max", 0.01}}}};
  const auto a = suite::parse_results(
      results_json({timed_entry("real-direct", 500, 0.9, 1.0, 1.1),
                    timed_entry("charmatch-sweep", 2000, 4.0, 5.0, 6.0),
                    timed_entry("boolprod-wide", 500, 0.1, 0.1, 0.1), ratiosum,
                    timed_entry("maskreal-direct", 100, 0.1, 0.1, 0.1)}),
      "a.json");
  const auto b = suite::parse_results(
      results_json({timed_entry("real-direct", 500, 1.05, 1.2, 1.3),       // overlaps
                    timed_entry("charmatch-sweep", 2000, 2.0, 2.5, 3.0), // apart
                    failed, ratiosum, timed_entry("maskreal-direct", 250, 0.1, 0.1, 0.1)}),
      "b.json");
  // parse_results returns either the set or an error text, so the alternative is checked before
  // std::get, which would throw on the wrong one.
  ASSERT_TRUE(std::holds_alternative<suite::ResultSet>(a));
  ASSERT_TRUE(std::holds_alternative<suite::ResultSet>(b));
  std::ostringstream out;
  suite::print_comparison(out, std::get<suite::ResultSet>(a), std::get<suite::ResultSet>(b));
  const std::string text = out.str();
  EXPECT_NE(text.find("GNU 12.2.0"), std::string::npos) << text;
  // The line end straight after 1.200 is part of the check: the ranges 0.9 to 1.1 and 1.05 to 1.3
  // overlap, so no star may follow.
  EXPECT_NE(text.find("real-direct          500       1.0000       1.2000    1.200\n"),
            std::string::npos)
      << text;
  // Here the ranges are 4 to 6 and 2 to 3, which do not meet, and the line carries the star that
  // the footnote explains.
  EXPECT_NE(text.find("charmatch-sweep     2000       5.0000       2.5000    0.500 *\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("boolprod-wide        500   failed in B\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ratiosum               -       0.0100       0.0100    1.000\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("* the min-max ranges of A and B do not overlap\n"), std::string::npos);
  // maskreal-direct is in both files but at orders 100 and 250, so neither entry has a partner and
  // each is listed for its own side.
  EXPECT_NE(text.find("only in A: maskreal-direct 100\n"), std::string::npos) << text;
  EXPECT_NE(text.find("only in B: maskreal-direct 250\n"), std::string::npos) << text;
}

// Both files hold the same rows, so the walk is the only thing that can bring out the note.
TEST(Compare, SaysWhenTheBuildsWalkDifferently) {
  const std::vector<nlohmann::json> rows{timed_entry("real-direct", 500, 0.9, 1.0, 1.1)};
  const auto faithful = suite::parse_results(results_json(rows), "a.json");
  const auto unconstrained = suite::parse_results(results_json(rows, "unconstrained"), "b.json");
  ASSERT_TRUE(std::holds_alternative<suite::ResultSet>(faithful));
  ASSERT_TRUE(std::holds_alternative<suite::ResultSet>(unconstrained));
  const std::string note = "A and B are different kinds of build (A: faithful walk, B: "
                           "unconstrained walk)";

  std::ostringstream mixed;
  suite::print_comparison(mixed, std::get<suite::ResultSet>(faithful),
                          std::get<suite::ResultSet>(unconstrained));
  EXPECT_NE(mixed.str().find(note), std::string::npos) << mixed.str();
  EXPECT_NE(mixed.str().find("GNU 12.2.0 ?, unconstrained walk"), std::string::npos) << mixed.str();

  std::ostringstream alike;
  suite::print_comparison(alike, std::get<suite::ResultSet>(faithful),
                          std::get<suite::ResultSet>(faithful));
  // Only the core phrase is searched for here, so the note is caught even if its details were
  // worded differently.
  EXPECT_EQ(alike.str().find("different kinds of build"), std::string::npos) << alike.str();
}

// The compiler names are mapped to gcc and clang, and only the unconstrained walk adds a suffix.
// One provenance is changed step by step, so the Clang case still has the unconstrained walk set
// before it.
TEST(BuildLabel, KeepsUnconstrainedBuildsInAFolderOfTheirOwn) {
  suite::Provenance provenance;
  provenance.compiler = "GNU";
  provenance.compiler_version = "12.2.0";
  provenance.walk = "faithful";
  EXPECT_EQ(suite::build_label(provenance), "gcc-12.2.0");
  provenance.walk = "unconstrained";
  EXPECT_EQ(suite::build_label(provenance), "gcc-12.2.0-unconstrained");
  provenance.compiler = "Clang";
  provenance.compiler_version = "14.0.6";
  EXPECT_EQ(suite::build_label(provenance), "clang-14.0.6-unconstrained");
}

TEST(Compare, RefusesWhatIsNotAResultsFile) {
  // nlohmann::json turns a braced list of pairs that begin with strings into an object, and other
  // lists into arrays. The extra braces after "rows" therefore make an array that holds one
  // object.
  const nlohmann::json cases[] = {
      nlohmann::json::array(),
      {{"rows", 3}},
      {{"rows", {{{"program", "real-direct"}}}}}, // no order, no check
      {{"rows", {{{"program", "real-direct"}, {"order", "five"}, {"check", "ok"}}}}},
  };
  for (const nlohmann::json& json : cases) {
    const auto parsed = suite::parse_results(json, "x.json");
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << json.dump();
    // The message starts with the name given to parse_results, which tells a user comparing two
    // files which one was refused.
    EXPECT_TRUE(std::get<std::string>(parsed).starts_with("x.json: ")) << json.dump();
  }
}

// Each triple reads median, min, max. The ranges 1 to 2 and 2 to 3 share only the value 2 and
// still overlap; the last two lines swap the sides to show that the answer does not depend on the
// order.
TEST(RangesOverlap, IncludesTouchingEnds) {
  EXPECT_TRUE(suite::ranges_overlap({1, 1, 2}, {2, 2, 3}));
  EXPECT_TRUE(suite::ranges_overlap({2, 0, 5}, {2, 1, 3}));
  EXPECT_FALSE(suite::ranges_overlap({1, 1, 2}, {3, 2.5, 3}));
  EXPECT_FALSE(suite::ranges_overlap({3, 2.5, 3}, {1, 1, 2}));
}

TEST(SizeClasses, TheDefaultRunsEveryProgramAtItsCapacity) {
  for (const suite::ProgramInfo& program : suite::all_programs()) {
    if (!program.reads_order()) {
      continue;
    }
    for (const char* name : {"quick", "default", "full"}) {
      const auto size = suite::parse_size_class(name);
      ASSERT_TRUE(size.has_value()) << name;
      const std::vector<std::int32_t> orders = suite::orders_for(*size, program);
      // front and back below are undefined on an empty vector, so the test stops here if there are
      // no orders.
      ASSERT_FALSE(orders.empty()) << program.name << ' ' << name;
      // Once the orders are known to be sorted, checking the first against 1 and the last against
      // the capacity bounds all those between.
      EXPECT_TRUE(std::ranges::is_sorted(orders)) << program.name << ' ' << name;
      EXPECT_GE(orders.front(), 1) << program.name << ' ' << name;
      EXPECT_LE(orders.back(), program.capacity) << program.name << ' ' << name;
      // The quick class may stop short of the capacity, while the other two must end exactly on
      // it.
      if (*size != suite::SizeClass::quick) {
        EXPECT_EQ(orders.back(), program.capacity) << program.name << ' ' << name;
      }
    }
  }
  EXPECT_FALSE(suite::parse_size_class("huge").has_value());
}

TEST(VerificationOrders, CoverEveryOrderOrEveryResidue) {
  const std::vector<std::int32_t> real = suite::verification_orders(*suite::find_program("real-direct"));
  // The loop indexes up to 499, so a wrong size has to end the test first. Order n sits at index n
  // - 1.
  ASSERT_EQ(real.size(), 500U);
  for (std::int32_t n = 1; n <= 500; ++n) {
    EXPECT_EQ(real[static_cast<std::size_t>(n - 1)], n);
  }
  // The character programs' counts depend on n modulo 11: every residue
  // occurs among the large orders as well as among the small ones.
  const std::vector<std::int32_t> chars =
      suite::verification_orders(*suite::find_program("charmatch-sweep"));
  EXPECT_TRUE(std::ranges::is_sorted(chars));
  // No equal neighbours in a sorted list means no order is planned twice.
  EXPECT_EQ(std::ranges::adjacent_find(chars), chars.end());
  EXPECT_EQ(chars.front(), 1);
  EXPECT_EQ(chars.back(), 2000);
  std::set<std::int32_t> large_residues;
  for (const std::int32_t n : chars) {
    if (n > 100) {
      large_residues.insert(n % 11);
    }
  }
  // The set keeps distinct remainders, which can only be 0 to 10, so a size of 11 means that none
  // is missing above order 100.
  EXPECT_EQ(large_residues.size(), 11U);
}

TEST(SelectPrograms, TakesNamesAndFamilies) {
  // std::get throws if the selection came back as an error, so a misspelt name in an expectation
  // below fails the test and does not pass as an empty list.
  const auto names = [](const std::vector<std::string>& wanted) {
    std::vector<std::string_view> picked;
    const auto selected = suite::select_programs(wanted);
    for (const suite::ProgramInfo* program :
         std::get<std::vector<const suite::ProgramInfo*>>(selected)) {
      picked.push_back(program->name);
    }
    return picked;
  };
  // No names at all selects the whole catalog.
  EXPECT_EQ(names({}).size(), 11U);
  // ratiosum is asked for first but comes last: the result does not follow the order of the
  // request.
  EXPECT_EQ(names({"ratiosum", "real"}),
            (std::vector<std::string_view>{"real-direct", "maskreal-flipped", "maskreal-direct",
                                           "ratiosum"}));
  // A program named on its own and again through its family is taken once.
  EXPECT_EQ(names({"boolprod-wide", "bool"}).size(), 4U);
  // One unknown name rejects the whole request, although "real" is valid, and the error is just
  // that name.
  const auto unknown = suite::select_programs({"real", "realdirect"});
  ASSERT_TRUE(std::holds_alternative<std::string>(unknown));
  EXPECT_EQ(std::get<std::string>(unknown), "realdirect");
}

} // namespace
