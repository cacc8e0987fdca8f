// Comparing two results models: the ratio table, the marks, the rows found
// in one only, and the escaping of what the files say.
#include "suite/compare.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A row with one sample per wall time. Only the wall time varies; the other sample values are
// fixed, and the verdict keeps its default, which the comparison treats as a timed row.
suite::Row timed(const char* program, std::optional<std::int32_t> order, const std::vector<double>& walls) {
  suite::Row row;
  row.program = program;
  row.order = order;
  for (const double wall : walls) {
    row.samples.push_back({wall, 0, 0, 1});
  }
  return row;
}

// Everything but the rows and the walk is the same in each result, so a difference in the printed
// text comes from those two.
suite::Results results_of(std::vector<suite::Row> rows, const char* walk = "faithful") {
  suite::Results results;
  results.build = {"GNU", "12.2.0", "Release", walk, "x86-64", "-O3", "abc"};
  results.machine.cpu_model = "Some CPU";
  results.machine.cores = 2;
  results.date = "2026-01-01T00:00:00Z";
  results.rows = std::move(rows);
  return results;
}

std::string comparison(const suite::Results& a, const suite::Results& b) {
  std::ostringstream out;
  suite::print_comparison(out, "a.json", a, "b.json", b);
  return out.str();
}

TEST(Compare, PrintsTheRatioOfMediansAndMarksSeparateRanges) {
  // The row still has a sample of 0.1, so this also checks that the verdict outranks the samples:
  // no figures are printed for it.
  suite::Row failed = timed("boolprod-wide", 500, {0.1});
  failed.verdict = suite::Verdict::failed;
  const std::string text = comparison(
      results_of({timed("real-direct", 500, {0.9, 1.0, 1.1}), timed("charmatch-sweep", 2000, {4.0, 5.0, 6.0}),
                  timed("boolprod-wide", 500, {0.1}), timed("ratiosum", std::nullopt, {0.01}),
                  timed("maskreal-direct", 100, {0.1}), timed("real-direct", 50, {1e12})}),
      results_of({timed("real-direct", 500, {1.05, 1.2, 1.3}), timed("charmatch-sweep", 2000, {2.0, 2.5, 3.0}),
                  failed, timed("ratiosum", std::nullopt, {0.01}), timed("maskreal-direct", 250, {0.1}),
                  timed("real-direct", 50, {3e12})}));
  // The ranges 0.9 to 1.1 and 1.05 to 1.3 overlap, so real-direct 500 gets no star at a ratio of
  // 1.2. For charmatch-sweep 4 to 6 and 2 to 3 are apart, so it does. Rows pair up by program and
  // order together, which leaves maskreal-direct at 100 and at 250 unpaired. Each line is searched
  // for alone, so their sequence is not checked.
  for (const char* line : {
           "GNU 12.2.0 Release, faithful walk, target x86-64, revision abc, Some CPU (2 cores)",
           "real-direct          500       1.0000       1.2000    1.200\n",
           "charmatch-sweep     2000       5.0000       2.5000    0.500 *\n",
           "boolprod-wide        500   failed in B\n",
           "ratiosum               -       0.0100       0.0100    1.000\n",
           // A huge median is printed whole.
           "real-direct           50 1000000000000.0000 3000000000000.0000    3.000 *\n",
           "* the min-max ranges of A and B do not overlap\n",
           "only in A: maskreal-direct 100\n",
           "only in B: maskreal-direct 250\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << '\n' << text;
  }
}

TEST(Compare, SaysWhenTheBuildsWalkDifferently) {
  const std::vector<suite::Row> rows{timed("real-direct", 500, {1.0})};
  const std::string note = "A and B are different kinds of build (A: faithful walk, B: unconstrained walk)";
  EXPECT_NE(comparison(results_of(rows), results_of(rows, "unconstrained")).find(note), std::string::npos);
  // The same rows with equal walks must not bring up the note, so it depends on the walk alone.
  EXPECT_EQ(comparison(results_of(rows), results_of(rows)).find("different kinds"), std::string::npos);
}

TEST(Compare, EscapesWhatTheFilesSay) {
  suite::Results a = results_of({timed("real-direct\x1b[2J", 5, {1.0})});
  a.build.compiler = "GNU\r\x07";
  const std::string text = comparison(a, a);
  // In the raw literals the backslash is an ordinary character: the escape byte must come out as
  // the four visible characters \x1b.
  EXPECT_NE(text.find(R"(real-direct\x1b[2J)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(GNU\r\x07)"), std::string::npos) << text;
  // The line end is left out of this set because the table itself is made of lines.
  EXPECT_EQ(text.find_first_of("\x1b\r\x07"), std::string::npos) << text;
}

TEST(RangesOverlap, IncludesTouchingEnds) {
  // Two samples are enough, since only their minimum and maximum matter here.
  const auto range = [](double min, double max) { return suite::stats::summarize({min, max}); };
  EXPECT_TRUE(suite::ranges_overlap(range(1, 2), range(2, 3)));
  EXPECT_TRUE(suite::ranges_overlap(range(0, 5), range(1, 3)));
  EXPECT_FALSE(suite::ranges_overlap(range(1, 2), range(2.5, 3)));
  // The same two ranges as above, swapped, so the answer may not depend on which one comes first.
  EXPECT_FALSE(suite::ranges_overlap(range(2.5, 3), range(1, 2)));
}

} // namespace
