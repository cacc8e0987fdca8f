// The results model in-process: its JSON read back as written, the reader's
// refusals, the summaries and the family ratios worked out from the samples.
#include "driver/model/results.hpp"

#include "support/results_model.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace {

using Json = nlohmann::ordered_json;
using testing_support::timed_row;

// Builds one document with the variety the tests need: a passed row that also serves as a
// baseline, a failed row without an order, and a row measured in a pair. The tests index into it,
// so the order of the rows matters. Row 3 finds its baseline in row 1 because both belong to the
// family real at order 5.
loopwalk::Results some_results() {
  loopwalk::Results results;
  results.completion = loopwalk::Completion::incomplete;
  results.build = testing_support::build_facts({.target = "native (znver3)", .flags = "-O3", .revision = "abc-dirty"});
  results.machine.cpu_model = "Some CPU";
  results.machine.cores = 2;
  results.machine.caches = {
      {.level = 1, .type = "Data", .size_bytes = 32768, .line_bytes = 64, .ways = 8, .shared_cpu_list = "0", .shared_by = 1},
      {.level = 2, .type = "Unified", .size_bytes = 524288, .line_bytes = 64, .ways = 8, .shared_cpu_list = "0-1",
       .shared_by = 2}};
  results.machine.governor = "performance";
  results.final_load = loopwalk::LoadAverage{0.5, 0.25, 0.125};
  results.date = "2026-01-01T00:00:00Z";
  // The unset fields at the end describe a run that was not pinned and not split into blocks. The
  // test of the intervals over blocks starts from this state and fills in the block fields later.
  results.settings = {.orders = "list",
                      .min_runs = 3,
                      .max_runs = 30,
                      .precision = 0.02,
                      .ratio_precision = 0.025,
                      .max_time_seconds = 1.5,
                      .timeout_seconds = 120,
                      .bin_dir = "/bin",
                      .seed = 12345,
                      .pinned_cpu = std::nullopt,
                      .rounds_per_block = std::nullopt,
                      .min_blocks = std::nullopt};
  results.rows.push_back(timed_row({.program = "real-direct", .family = "real", .order = 5, .walls = {0.3, 0.1, 0.2}}));
  loopwalk::Row failed = timed_row({.program = "ratiosum", .family = "vector", .order = 0, .walls = {0.5}});
  // timed_row is given an order, so the row without one is made by clearing it here. It has to
  // come back from JSON as unset, which is not the same as order 0, the start-up row.
  failed.order.reset();
  failed.verdict = loopwalk::Verdict::failed;
  // The doubled backslashes keep these fields as printable text: the output holds the four
  // characters \xff, not the single byte, which would not be valid UTF-8 in a JSON string.
  failed.reason = "run 2: exit status 3: \\x1b[31m";
  failed.output = "\\xff";
  failed.expected = "result: 1.000000\\n";
  results.rows.push_back(failed);
  // The pair's runs are kept apart from the row's samples: the one sample took 0.2 s, while the
  // program's side of the pair took 0.5 s.
  results.rows.push_back(timed_row(
      {.program = "maskreal-direct", .family = "real", .order = 5, .walls = {0.2}, .pair_ratios = {0.5}}));
  return results;
}

TEST(ResultsJson, ReadsBackWhatItWrites) {
  const loopwalk::Results written = some_results();
  const Json json = written;
  EXPECT_EQ(json["format"], loopwalk::results_format);
  EXPECT_EQ(json["status"], "incomplete");
  const auto read = json.get<loopwalk::Results>();
  // Comparing the two documents covers each key that was written, but a field that both directions
  // left out would pass unnoticed. The single values checked after this close that gap for the
  // fields they name.
  EXPECT_EQ(Json(read), json);
  EXPECT_EQ(read.build.target, "native (znver3)");
  ASSERT_EQ(read.rows.size(), 3U);
  EXPECT_EQ(read.rows[0].samples.size(), 3U);
  // The walls went in as 0.3, 0.1 and 0.2, so 0.2 in the last place shows that samples keep the
  // order of the runs and are not sorted.
  EXPECT_EQ(read.rows[0].samples[2].wall_seconds, 0.2);
  EXPECT_FALSE(read.rows[1].order.has_value());
  EXPECT_EQ(read.rows[1].verdict, loopwalk::Verdict::failed);
  EXPECT_EQ(read.machine.caches.at(1).size_bytes, 524288U);
  EXPECT_EQ(read.settings.seed, 12345U);
  EXPECT_FALSE(read.machine.boost.has_value());
  // The CPU time is one figure; its tick-sampled split is kept apart.
  EXPECT_EQ(json["rows"][0]["samples"][0]["cpu_seconds"], 0.3 * 0.75);
  // By default a run from timed_row spends half its wall time in user mode and a quarter in system
  // mode: 0.3 s of wall time gives 0.15 s and 0.075 s, which add up to the 0.225 s above.
  EXPECT_EQ(json["rows"][0]["samples"][0]["tick_sampled"]["user_seconds"], 0.15);
  // Every pair, with the round it ran in and which of the two ran first.
  ASSERT_EQ(read.rows[2].pairs.size(), 1U);
  EXPECT_EQ(read.rows[2].pairs[0].program.wall_seconds, 0.5);
  EXPECT_EQ(json["rows"][2]["pairs"][0]["baseline_first"], true);
  // A row without pairs still writes the key, with an empty array. Leaving it out would make the
  // file unreadable, since the reader refuses a row of the present format that has no "pairs".
  EXPECT_EQ(json["rows"][0]["pairs"], Json::array());
  // A file written before the ratios had a precision of their own has none.
  Json older = json;
  older["settings"].erase("ratio_precision");
  // Unset must stay distinct from a number: figures_of marks no ratio as short of its precision
  // when the file does not say what was aimed at.
  EXPECT_FALSE(older.get<loopwalk::Results>().settings.ratio_precision);
}

// The layout before pairs: its rows read without them, so it gives no
// family ratios.
TEST(ResultsJson, ReadsTheLayoutBeforePairsWithoutThem) {
  Json json = some_results();
  // The format number has to change together with the rows. The same omission under the number the
  // writer puts out is refused, as the case "a row without pairs" shows.
  json["format"] = 3;
  for (Json& row : json["rows"]) {
    row.erase("pairs");
  }
  const auto read = json.get<loopwalk::Results>();
  ASSERT_EQ(read.rows.size(), 3U);
  EXPECT_TRUE(read.rows[2].pairs.empty());
  EXPECT_EQ(read.rows[2].samples.size(), 1U);
  // Row 3 still has its baseline, real-direct at order 5, so the lack of pairs is what leaves it
  // without a ratio; the two rows' own times are not divided instead.
  EXPECT_TRUE(loopwalk::figures_of(read).ratios.empty());
}

// Each case breaks one thing in a document that is otherwise accepted and expects a ResultsError
// that says where the trouble is. The changes are made to the JSON in memory, which lets a case
// hold an infinite time that JSON text could not express.
TEST(ResultsJson, RefusesWhatItDoesNotUnderstand) {
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    // Only a part of the message, searched for with find, so the wording around it may change
    // without touching the case.
    const char* message;
  };
  // Messages count rows and samples from 1, so a change to rows[1] is reported as row 2. The
  // orders guard against silent conversion: 50.7 would be cut to 50, and 50 + 2^32 would wrap to
  // 50 in 32 bits, each passing for a real order. Even 50.0 is refused, because the type of the
  // JSON number counts and not just its value.
  const std::vector<Case> cases{
      {"not an object", [](Json& json) { json = Json::array(); }, "not a results file of loopwalk"},
      {"another suite", [](Json& json) { json["suite"] = "other"; }, "not a results file of loopwalk"},
      {"no format", [](Json& json) { json.erase("format"); }, "not a results file of loopwalk"},
      {"an older format", [](Json& json) { json["format"] = 2; },
       "results format 2, but this loopwalk reads formats 3 and 4 only"},
      {"a newer format", [](Json& json) { json["format"] = "5"; }, "results format \"5\""},
      {"no rows", [](Json& json) { json.erase("rows"); }, "no \"rows\""},
      {"no build", [](Json& json) { json.erase("build"); }, "no \"build\""},
      {"no target", [](Json& json) { json["build"].erase("target"); }, "no \"target\""},
      {"an unknown status", [](Json& json) { json["status"] = "done"; }, "\"status\" is not one of"},
      {"a row without samples", [](Json& json) { json["rows"][1].erase("samples"); },
       "row 2: no \"samples\""},
      {"an order as text", [](Json& json) { json["rows"][0]["order"] = "5"; },
       "row 1: \"order\" is not an integer"},
      {"a fractional order", [](Json& json) { json["rows"][0]["order"] = 50.7; },
       "row 1: \"order\" is not an integer"},
      {"an order written as a real", [](Json& json) { json["rows"][0]["order"] = 50.0; },
       "row 1: \"order\" is not an integer"},
      {"an order beyond 32 bits", [](Json& json) { json["rows"][0]["order"] = 50 + (1LL << 32); },
       "row 1: \"order\" is out of range"},
      {"a wall time as text", [](Json& json) { json["rows"][0]["samples"][0]["wall_seconds"] = "1"; },
       "row 1: sample 1: \"wall_seconds\" is not a number"},
      {"cores as text", [](Json& json) { json["machine"]["cores"] = "2"; }, "\"machine\" is not as written"},
      {"a load of two figures", [](Json& json) { json["final_load"] = {1, 2}; },
       "\"final_load\" is not as written"},
      {"a sample without its CPU split", [](Json& json) { json["rows"][0]["samples"][0].erase("tick_sampled"); },
       "row 1: sample 1: no \"tick_sampled\""},
      {"a time that is no number", [](Json& json) { json["rows"][0]["samples"][0]["wall_seconds"] = std::numeric_limits<double>::infinity(); },
       "row 1: sample 1: \"wall_seconds\" is inf: not a time"},
      {"a seed as text", [](Json& json) { json["settings"]["seed"] = "1"; }, "\"seed\" is not an integer"},
      {"a row without pairs", [](Json& json) { json["rows"][0].erase("pairs"); }, "row 1: no \"pairs\""},
      {"a pair without the baseline's run", [](Json& json) { json["rows"][2]["pairs"][0].erase("baseline"); },
       "row 3: no \"baseline\""},
      {"an order of the pair as text", [](Json& json) { json["rows"][2]["pairs"][0]["baseline_first"] = "yes"; },
       "row 3: \"baseline_first\" is not true or false"},
  };
  for (const Case& c : cases) {
    // A fresh document for each case, so that one case's damage cannot cause the refusal expected
    // of the next.
    Json json = some_results();
    c.change(json);
    try {
      (void)json.get<loopwalk::Results>();
      // Reports the case and lets the loop go on. Any exception other than ResultsError is not
      // caught here and fails the test, so an error of the JSON library must not leak out of the
      // reader.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const loopwalk::ResultsError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.what << ": " << error.what();
    }
  }
}

TEST(LoadResults, NamesTheFileItCannotRead) {
  const testing_support::ScratchFolder scratch;
  // Turns the outcome into a string so that each file takes one comparison. A file that loads
  // gives "accepted", which matches none of the expected messages and so fails the check.
  const auto message_for = [](const std::filesystem::path& path) {
    try {
      (void)loopwalk::load_results(path);
    } catch (const loopwalk::ResultsError& error) {
      return std::string(error.what());
    }
    return std::string("accepted");
  };
  EXPECT_EQ(message_for(scratch.path() / "none.json"), (scratch.path() / "none.json").string() + ": cannot be read: No such file or directory");
  const auto broken = scratch.path() / "broken.json";
  // The stream is a temporary, destroyed at the end of the statement; that flushes and closes the
  // file before load_results opens it.
  std::ofstream(broken) << R"({"format": 2, "rows": [)";
  // The text is 23 characters long, so the parser meets the end of input at column 24. The
  // unsupported format 2 in it goes unmentioned, because the text has to parse before its format
  // can be looked at.
  EXPECT_EQ(message_for(broken), broken.string() + ": not valid JSON: parse error at line 1, column 24: syntax error "
                                 "while parsing value - unexpected end of input; expected '[', '{', or a literal");
  const auto old = scratch.path() / "old.json";
  // This file also lacks "build", yet the message is about the format: the number is checked
  // first, so an old layout is named as such and not reported as a damaged file.
  std::ofstream(old) << R"({"suite": "loopwalk", "format": 1, "rows": []})";
  EXPECT_EQ(message_for(old), old.string() + ": results format 1, but this loopwalk reads formats 3 and 4 only");
}

// A summary needs both a passed verdict and at least one sample. The same row is first summed up
// and then given another verdict, so its samples cannot be the reason for the second result.
TEST(SummaryOf, CoversRowsThatPassedWithSamples) {
  loopwalk::Row row = timed_row({.program = "real-direct", .family = "real", .order = 5, .walls = {0.3, 0.1, 0.2}});
  row.samples[1].peak_rss_kib = 2048;
  const auto summary = loopwalk::summary_of(row);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->runs, 3);
  EXPECT_DOUBLE_EQ(summary->wall.median, 0.2);
  EXPECT_DOUBLE_EQ(summary->cpu.max, 0.3 * 0.75); // user + system of each run
  EXPECT_DOUBLE_EQ(summary->wall.interval.low, 0.1);
  // The range from the fastest to the slowest of n independent runs holds the true median with a
  // probability of 1 - 2/2^n. Three runs give 75 %, short of the 95 % wanted, so the interval is
  // still filled in but marked as not reached.
  EXPECT_FALSE(summary->wall.interval.reached);
  EXPECT_EQ(summary->peak_rss_kib, 2048);
  row.verdict = loopwalk::Verdict::interrupted;
  EXPECT_FALSE(loopwalk::summary_of(row).has_value());
  EXPECT_FALSE(loopwalk::summary_of(timed_row({.program = "real-direct", .family = "real", .order = 5, .walls = {}})).has_value());
}

// Two of the eight rows can give a ratio; each of the others lacks one condition or is a baseline
// itself. Ratios come out in the order of their rows, while row_ratios keeps one entry per row,
// empty where there is none, so the two are indexed differently.
TEST(FamilyRatios, AreTheMedianOfThePairsWithTheBaselineAtTheSameOrder) {
  loopwalk::Results results;
  results.rows = {
      timed_row({.program = "charmatch-direct", .family = "char", .order = 100, .walls = {2.0}}),
      timed_row({.program = "charmatch-direct", .family = "char", .order = 200, .walls = {8.0}}),
      // Seven pairs: their median, and [min, max] as its 95 % interval.
      timed_row({.program = "charmatch-flipped", .family = "char", .order = 100, .walls = {1.0},
                 .pair_ratios = {0.5, 0.52, 0.48, 0.5, 0.49, 0.51, 0.5}}),
      // Two pairs: an interval that does not reach 95 %.
      timed_row({.program = "charmatch-flipped", .family = "char", .order = 200, .walls = {2.0},
                 .pair_ratios = {0.2, 0.3}}),
      timed_row({.program = "charmatch-sweep", .family = "char", .order = 300, .walls = {1.0},
                 .pair_ratios = {0.5}}), // no baseline at 300
      timed_row({.program = "boolprod-sweep", .family = "bool", .order = 100, .walls = {1.0},
                 .pair_ratios = {0.5}}), // its baseline did not run
      timed_row({.program = "charmatch-sweep", .family = "char", .order = 200, .walls = {1.0}}), // no pairs
  };
  // This row has a pair and a baseline at order 100, so its verdict alone keeps it from getting a
  // ratio.
  loopwalk::Row failed = timed_row(
      {.program = "charmatch-sweep", .family = "char", .order = 100, .walls = {5.0}, .pair_ratios = {0.5}});
  failed.verdict = loopwalk::Verdict::failed;
  results.rows.push_back(failed);

  const loopwalk::Figures figures = loopwalk::figures_of(results);
  ASSERT_EQ(figures.ratios.size(), 2U);
  const loopwalk::Ratio& seven = figures.ratios[0];
  EXPECT_EQ(seven.baseline, "charmatch-direct");
  EXPECT_EQ(seven.program, "charmatch-flipped");
  EXPECT_EQ(seven.order, 100);
  EXPECT_EQ(seven.pairs, 7);
  EXPECT_DOUBLE_EQ(seven.ratio, 0.5);
  EXPECT_DOUBLE_EQ(seven.interval.low, 0.48);
  EXPECT_DOUBLE_EQ(seven.interval.high, 0.52);
  // With seven pairs the range from lowest to highest covers the median with 1 - 2/128, about 98.4
  // %. The next narrower choice, second lowest to second highest, would cover only 87.5 %, so the
  // full range is needed.
  EXPECT_TRUE(seven.interval.reached);
  EXPECT_DOUBLE_EQ(seven.wall_ratio, 0.5);
  // The runs of these pairs use three quarters of their wall time on the processor, which leaves
  // 0.25. Both sides have the same split, so the wall ratio equals the processor ratio here.
  EXPECT_DOUBLE_EQ(seven.off_processor_share, 0.25);
  const loopwalk::Ratio& two = figures.ratios[1];
  EXPECT_EQ(two.order, 200);
  // With an even number of pairs the median is the midpoint of the middle two: (0.2 + 0.3) / 2.
  EXPECT_DOUBLE_EQ(two.ratio, 0.25);
  EXPECT_FALSE(two.interval.reached);
  EXPECT_EQ(figures.row_ratios[3], 0.25);
  EXPECT_FALSE(figures.row_ratios[0].has_value()) << "a baseline has no ratio to itself";
  for (const std::size_t none : {4U, 5U, 6U, 7U}) {
    EXPECT_FALSE(figures.row_ratios[none].has_value()) << "row " << none;
  }
  EXPECT_EQ(figures.failed_rows, 1U);
}

// A run in blocks forms a ratio's interval over its blocks' medians, the
// pairs' rounds telling which block each ran in; a file from before blocks
// keeps the interval of its pooled pairs. The settings say which.
TEST(FamilyRatios, FormTheirIntervalOverTheBlocksTheRunHad) {
  // Taken for its settings, which leave the block fields unset; the rows are replaced. The same
  // rows are then evaluated twice, so that the settings alone change the interval.
  loopwalk::Results results = some_results();
  results.rows = {
      timed_row({.program = "charmatch-direct", .family = "char", .order = 100, .walls = {2.0}}),
      // Rounds 0-5 in blocks of two: medians 0.5, 0.5 exp(0.1), 0.5 exp(-0.1).
      timed_row({.program = "charmatch-flipped", .family = "char", .order = 100, .walls = {1.0},
                 .pair_ratios = {0.5, 0.5, 0.5 * std::exp(0.1), 0.5 * std::exp(0.1), 0.5 * std::exp(-0.1),
                                 0.5 * std::exp(-0.1)}}),
  };
  // Held by value: the figures are a temporary that is gone after this statement, so a reference
  // to its ratio would dangle.
  const loopwalk::Ratio pooled = loopwalk::figures_of(results).ratios.at(0);
  EXPECT_EQ(pooled.blocks, 0);
  EXPECT_EQ(pooled.interval_over(), "pairs");
  EXPECT_DOUBLE_EQ(pooled.interval.high, 0.5 * std::exp(0.1));

  // Rounds 0 and 1 now form the first block, 2 and 3 the second, 4 and 5 the third, and the
  // interval rests on three block medians where it had six pooled pairs.
  results.settings.rounds_per_block = 2;
  results.settings.min_blocks = 3;
  const loopwalk::Ratio blocked = loopwalk::figures_of(results).ratios.at(0);
  EXPECT_EQ(blocked.blocks, 3);
  EXPECT_EQ(blocked.interval_over(), "blocks");
  EXPECT_DOUBLE_EQ(blocked.ratio, 0.5);
  // A Student t interval on the logarithms: the block medians lie at 0, 0.1 and -0.1 around log
  // 0.5, with a standard deviation of 0.1, and 4.303 is the two-sided 95 % quantile for two
  // degrees of freedom. That gives about 0.390 to 0.641. The tolerance is tight enough that the
  // quantile has to be this rounded value; one with more digits would fail.
  EXPECT_NEAR(blocked.interval.high, 0.5 * std::exp(4.303 * 0.1 / std::sqrt(3.0)), 1e-12);
  EXPECT_NEAR(blocked.interval.low, 0.5 * std::exp(-4.303 * 0.1 / std::sqrt(3.0)), 1e-12);
  // Blocks of four split the six rounds into 0-3 and 4-5, so a last block that is not full is
  // still returned.
  EXPECT_EQ(loopwalk::pair_ratios_by_block(results.rows[1], 4).size(), 2U);

  // Both fields have to survive the file: without them a reread result would fall back to the
  // interval over pooled pairs and show other figures than the run itself.
  const Json json = results;
  EXPECT_EQ(json["settings"]["rounds_per_block"], 2);
  EXPECT_EQ(json["settings"]["min_blocks"], 3);
  EXPECT_EQ(json.get<loopwalk::Results>().settings.rounds_per_block, 2);
  Json zero_rounds = json;
  // A block of zero rounds cannot hold any pair, so the reader refuses it before the figures are
  // worked out.
  zero_rounds["settings"]["rounds_per_block"] = 0;
  EXPECT_THROW(zero_rounds.get<loopwalk::Results>(), loopwalk::ResultsError);
}

// Each row is marked when the interval it aimed at missed its precision:
// a row with a ratio by the ratio's, any other row by its median's; a file
// that does not say what the ratios aimed at marks no ratio.
TEST(FamilyRatios, MarkTheRowsAndRatiosShortOfTheirPrecision) {
  // Crosses narrow and wide row times with narrow and wide ratios to show which of them decides.
  // Six values suffice for a 95 % interval from lowest to highest, so the wide times have a
  // half-width of 20 % and the narrow ones 1 %, against a target of 2 %.
  const auto results_with = [](std::optional<double> ratio_precision) {
    loopwalk::Results results;
    results.settings.precision = 0.02;
    results.settings.ratio_precision = ratio_precision;
    const std::vector<double> wide{1.0, 1.2, 0.8, 1.1, 0.9, 1.0};
    const std::vector<double> narrow{1.0, 1.01, 0.99, 1.0, 1.0, 1.0};
    results.rows = {
        timed_row({.program = "boolprod-direct", .family = "bool", .order = 100, .walls = narrow}),
        timed_row({.program = "boolprod-direct", .family = "bool", .order = 200, .walls = wide}),
        // Ratios of 2 % half-width, however wide the rows' own times.
        timed_row({.program = "boolprod-sweep", .family = "bool", .order = 100, .walls = wide,
                   .pair_ratios = {0.50, 0.49, 0.51, 0.50, 0.50, 0.50}}),
        timed_row({.program = "boolprod-sweep", .family = "bool", .order = 200, .walls = narrow,
                   .pair_ratios = {0.50, 0.40, 0.60, 0.45, 0.55, 0.50}}),
    };
    return loopwalk::figures_of(results);
  };
  const loopwalk::Figures aimed = results_with(0.025);
  // The baselines are judged by their times: 1 % passes and 20 % does not. The sweep rows are
  // judged by their ratios: the third passes with 2 % against 2.5 % although its times are wide,
  // and the fourth fails with 20 % although its times are narrow.
  EXPECT_EQ(aimed.short_of_target, (std::vector<bool>{false, true, false, true}));
  ASSERT_EQ(aimed.ratios.size(), 2U);
  EXPECT_FALSE(aimed.ratios[0].short_of_target);
  EXPECT_TRUE(aimed.ratios[1].short_of_target);
  EXPECT_TRUE(results_with(0.01).ratios[0].short_of_target) << "2 % against a target of 1 %";
  const loopwalk::Figures unknown = results_with(std::nullopt);
  // Without a ratio target the sweep rows do not fall back to the precision of the medians: the
  // third stays unmarked although its times miss 2 % by far.
  EXPECT_EQ(unknown.short_of_target, (std::vector<bool>{false, true, false, false}));
}

// A pair's processor time leaves out what the host took: the wall-time
// ratio and the share off the processor say how much that was.
TEST(FamilyRatios, APairsRatiosOnProcessorAndWallTime) {
  // The baseline uses 8 of 10 ms on the processor and the program 4 of 6 ms, so the two ratios
  // differ: 4/8 against 6/10.
  const loopwalk::Pair pair{.round = 0,
                            .baseline_first = true,
                            .baseline = {.wall_seconds = 0.010, .user_seconds = 0.007, .system_seconds = 0.001},
                            .program = {.wall_seconds = 0.006, .user_seconds = 0.002, .system_seconds = 0.002}};
  EXPECT_DOUBLE_EQ(pair.cpu_ratio(), 0.5);
  EXPECT_DOUBLE_EQ(pair.wall_ratio(), 0.6);
  // The share is taken over both runs together, 12 ms of processor time in 16 ms of wall time,
  // which gives 0.25. Averaging the two runs' shares, 20 % and 33.3 %, would give about 26.7 %
  // instead.
  EXPECT_DOUBLE_EQ(pair.off_processor_share(), 1 - 0.012 / 0.016);
}

// A ratio is split by speed state only when each state has enough pairs: 6 and 14 suffice for the
// first ratio, while 4 in the fast state leave the second without a split.
TEST(FamilyRatios, InEachSpeedStateWhereBothHaveFivePairs) {
  const loopwalk::Figures figures = loopwalk::figures_of(testing_support::two_state_results());
  ASSERT_TRUE(figures.modes[0]);
  EXPECT_EQ(figures.modes[0]->fast.count, 6);
  EXPECT_FALSE(figures.modes[1]) << "a single run";
  ASSERT_EQ(figures.ratios.size(), 2U);
  const auto& wide = figures.ratios[0].by_state;
  ASSERT_TRUE(wide);
  // The fast state's ratio is about 0.133 and the slow state's about 0.089. The drop is a third of
  // the fast figure, which is where the 33 % in the warning comes from.
  EXPECT_DOUBLE_EQ(wide->fast, 0.005 / 0.0375);
  EXPECT_EQ(wide->fast_pairs, 6);
  EXPECT_DOUBLE_EQ(wide->slow, 0.006 / 0.0675);
  EXPECT_EQ(wide->slow_pairs, 14);
  EXPECT_FALSE(figures.ratios[1].by_state) << "4 fast-state pairs";
  // One warning says so, and by how much the ratios move.
  const auto states = std::ranges::count_if(figures.warnings, [](const std::string& warning) {
    return warning.starts_with("the machine ran in two speed states: 1 row shows") &&
           warning.find("by up to 33 % between a ratio's fast-state and slow-state pairs") != std::string::npos;
  });
  EXPECT_EQ(states, 1) << testing::PrintToString(figures.warnings);
}

// Rows of order 0 measure what a program costs before it does any work, and that time is
// subtracted from the same program's other rows. The entries of net_times follow the rows.
TEST(NetTimes, TakeEachProgramsStartUpOffItsRows) {
  loopwalk::Results results;
  results.rows = {
      timed_row({.program = "real-direct", .family = "real", .order = 0, .walls = {0.001, 0.001, 0.001}}),
      timed_row({.program = "real-direct", .family = "real", .order = 100, .walls = {0.003, 0.003, 0.003}}),
      timed_row({.program = "real-direct", .family = "real", .order = 200, .walls = {0.011, 0.009, 0.010}}),
      timed_row({.program = "maskreal-direct", .family = "real", .order = 0, .walls = {0.002}}),
      timed_row({.program = "maskreal-direct", .family = "real", .order = 100, .walls = {0.003}, .pair_ratios = {1.0}}),
      timed_row({.program = "maskreal-flipped", .family = "real", .order = 100, .walls = {0.004},
                 .pair_ratios = {1.25}}), // no start-up row
  };
  const loopwalk::Figures figures = loopwalk::figures_of(results);
  EXPECT_FALSE(figures.net_times[0]) << "a start-up row has no net time";
  ASSERT_TRUE(figures.net_times[1]);
  const loopwalk::NetTime& at_100 = *figures.net_times[1];
  EXPECT_DOUBLE_EQ(at_100.startup.value, 0.001);
  EXPECT_DOUBLE_EQ(at_100.net.value, 0.002);
  // Order 100 counts as 100^3, or a million, steps, so 2 ms of net time comes to 2 ns a step.
  EXPECT_DOUBLE_EQ(at_100.per_step_ns->value, 0.002 * 1e9 / 1e6);
  // Start-up is 1 of 3 ms here and does not dominate; at 2 of 3 ms, further down, it does.
  EXPECT_FALSE(at_100.startup_dominated);
  const loopwalk::NetTime& at_200 = *figures.net_times[2];
  EXPECT_DOUBLE_EQ(at_200.net.low, 0.009 - 0.001); // only the row's interval is wide
  EXPECT_DOUBLE_EQ(at_200.net.high, 0.011 - 0.001);
  EXPECT_TRUE(figures.net_times[4]->startup_dominated); // 2 of 3 ms
  // A start-up time belongs to one program and is not shared in the family: maskreal-direct has an
  // order 0 row, but maskreal-flipped cannot borrow it.
  EXPECT_FALSE(figures.net_times[5]);

  // Start-up rows have no ratio; net ratios need both net times.
  ASSERT_EQ(figures.ratios.size(), 2U);
  EXPECT_EQ(figures.ratios[0].program, "maskreal-direct");
  EXPECT_DOUBLE_EQ(figures.ratios[0].ratio, 1.0);
  EXPECT_TRUE(figures.ratios[0].net_ratio);
  EXPECT_FALSE(figures.ratios[1].net_ratio);
}

// The net ratio comes from the pairs, as the ratio does: each pair's
// processor times less each side's start-up, whatever the rows' medians say.
TEST(NetTimes, TheNetRatioIsTheMedianOfThePairsNetRatios) {
  // All runs take the same 40 ms of wall time and put their processor time into user mode, so a
  // net ratio worked out from wall times would be 1 and could not pass for the right one.
  const auto run_of = [](double cpu) {
    return loopwalk::Sample{.wall_seconds = 0.040, .user_seconds = cpu, .system_seconds = 0, .peak_rss_kib = 0};
  };
  const auto results_with = [&](double lowest_program_cpu) {
    loopwalk::Results results;
    for (const char* program : {"real-direct", "maskreal-direct"}) {
      // A quarter of 4 ms in user mode and nothing in system mode gives the 1 ms of start-up
      // processor time that is taken off each side of a pair.
      results.rows.push_back(timed_row({.program = program, .family = "real", .order = 0,
                                        .walls = {0.004, 0.004, 0.004}, .user_share = 0.25, .system_share = 0}));
      results.rows.push_back(
          timed_row({.program = program, .family = "real", .order = 100, .walls = {0.040, 0.040, 0.040}}));
    }
    // Start-ups of 1 ms processor time; net 1 of 2, 1 of 4 and 1.5 of 1 ms.
    results.rows.back().pairs = {{0, true, run_of(0.003), run_of(0.002)},
                                 {1, false, run_of(0.005), run_of(lowest_program_cpu)},
                                 {2, true, run_of(0.002), run_of(0.0025)}};
    return results;
  };
  const loopwalk::Figures figures = loopwalk::figures_of(results_with(0.002));
  ASSERT_EQ(figures.ratios.size(), 1U);
  const auto& net = figures.ratios[0].net_ratio;
  ASSERT_TRUE(net) << "the rows' net wall times are 36 ms each";
  // The net ratios are (2 - 1) / (3 - 1) = 0.5, (2 - 1) / (5 - 1) = 0.25 and (2.5 - 1) / (2 - 1) =
  // 1.5, with 0.5 in the middle. Without the subtraction the median would be 2/3.
  EXPECT_DOUBLE_EQ(net->value, 0.5);
  EXPECT_DOUBLE_EQ(net->interval.low, 0.25);
  EXPECT_DOUBLE_EQ(net->interval.high, 1.5);
  EXPECT_FALSE(net->interval.reached) << "3 pairs";
  // One run of 0.9 ms against a start-up of 1 ms is enough to withhold the net ratio of the whole
  // row; the pair is not skipped in favour of the other two.
  EXPECT_FALSE(loopwalk::figures_of(results_with(0.0009)).ratios[0].net_ratio)
      << "a pair's run below its start-up has no net time to divide";
}

// The sweep's runs at order 100, 2.6 and 2.8 ms, fall inside the 2.5 to 3.0 ms its start-up alone
// takes, so its net time cannot be told from zero. The plain ratio needs no start-up and stays.
TEST(NetTimes, NoNetRatioForARowWithinItsStartUpsNoise) {
  loopwalk::Results results;
  results.rows = {
      timed_row({.program = "boolprod-direct", .family = "bool", .order = 0, .walls = {0.0020, 0.0020}}),
      timed_row({.program = "boolprod-direct", .family = "bool", .order = 100, .walls = {0.0030, 0.0030}}),
      timed_row({.program = "boolprod-sweep", .family = "bool", .order = 0, .walls = {0.0025, 0.0030}}),
      timed_row({.program = "boolprod-sweep", .family = "bool", .order = 100, .walls = {0.0026, 0.0028},
                 .pair_ratios = {0.9}}),
  };
  const loopwalk::Figures figures = loopwalk::figures_of(results);
  ASSERT_EQ(figures.ratios.size(), 1U);
  EXPECT_DOUBLE_EQ(figures.ratios[0].ratio, 0.9);
  EXPECT_FALSE(figures.ratios[0].net_ratio) << "net 0.00005 s, its low end below 0";
}

TEST(Figures, WarnAboutTheMachineAndARoundThatRanSlow) {
  loopwalk::Results results;
  results.machine.cores = 4;
  results.machine.governor = "powersave";
  results.final_load = loopwalk::LoadAverage{3.0, 1.0, 1.0};
  results.rows = {
      timed_row({.program = "real-direct", .family = "real", .order = 100, .walls = {1.0, 1.0, 1.2, 1.0}}),
      timed_row({.program = "real-direct", .family = "real", .order = 200, .walls = {2.0, 2.0, 2.4, 2.0}}),
  };
  // A row that ran on alone after the others stopped: its rounds 5 and 6
  // say nothing about the machine.
  results.rows.push_back(timed_row({.program = "maskreal-direct", .family = "real", .order = 100, .walls = {3.0, 3.0, 3.6, 3.0, 9.0, 1.0}}));
  const loopwalk::Figures figures = loopwalk::figures_of(results);
  // Each round is compared with its row's own median, so rows of different length can be put
  // together: 1.2 of 1.0, 2.4 of 2.0 and 3.6 of 3.0 all give 1.2. Four factors remain, as the last
  // two rounds were run by a single row.
  EXPECT_EQ(figures.round_factors, (std::vector<double>{1.0, 1.0, 1.2, 1.0}));
  ASSERT_EQ(figures.warnings.size(), 3U);
  // The checks by index rely on the order of the warnings: governor, load, then slow rounds.
  // Warnings count rounds from 1, so round 3 is the third factor.
  EXPECT_NE(figures.warnings[0].find("powersave"), std::string::npos);
  EXPECT_TRUE(figures.warnings[1].starts_with("at the end, the load average is 3.0"));
  EXPECT_NE(figures.warnings[2].find("round 3 ran 20 % slower"), std::string::npos);

  // High at the start and at the end: said once.
  results.machine.load = loopwalk::LoadAverage{2.5, 1.0, 1.0};
  const loopwalk::Figures loaded = loopwalk::figures_of(results);
  // The count stays at three because the load at the start takes the place of the one at the end,
  // which is still 3.0.
  ASSERT_EQ(loaded.warnings.size(), 3U);
  EXPECT_TRUE(loaded.warnings[1].starts_with("the load average is 2.5")) << loaded.warnings[1];
}

// The label joins a short compiler name, "gcc" for GNU, and the version. The faithful walk adds
// nothing, while the unconstrained one adds a suffix, so that two builds by the same compiler do
// not get the same label.
TEST(BuildLabel, KeepsUnconstrainedBuildsInAFolderOfTheirOwn) {
  loopwalk::BuildFacts build;
  build.compiler = "GNU";
  build.compiler_version = "12.2.0";
  build.walk = "faithful";
  EXPECT_EQ(loopwalk::build_label(build), "gcc-12.2.0");
  build.walk = "unconstrained";
  EXPECT_EQ(loopwalk::build_label(build), "gcc-12.2.0-unconstrained");
  build.compiler = "Clang";
  build.compiler_version = "14.0.6";
  EXPECT_EQ(loopwalk::build_label(build), "clang-14.0.6-unconstrained");
}

} // namespace
