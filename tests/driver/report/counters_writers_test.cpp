// The exporters of a counters run on a model built here, with no process
// run.
#include "driver/report/counters_console.hpp"
#include "driver/report/counters_csv.hpp"
#include "driver/report/counters_json.hpp"
#include "driver/report/counters_plot.hpp"
#include "driver/runner/drawing.hpp"

#include "support/results_model.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// Builds one counters run in memory and checks what the JSON, CSV, console and plot exporters make
// of it, and that the JSON reads back. This model is the shared input: a simulated row that
// passed, one that failed, and a hardware row. Each call returns a fresh copy, so a test may
// change its own. Positions, counts and texts of the model are repeated in the expectations and
// have to change with it. Per-step figures divide a count by the order cubed, so at order 10 the
// 9000 instructions become 9.
loopwalk::CounterResults model() {
  loopwalk::CounterResults results;
  results.completion = loopwalk::Completion::complete;
  results.build = testing_support::build_facts();
  results.machine.cpu_model = "Some CPU";
  results.machine.cores = 2;
  results.machine.kernel = "6.1.0";
  results.date = "2026-01-01T00:00:00Z";
  results.orders = "list";
  results.timeout_seconds = 120;
  results.bin_dir = "/bin";
  results.workers = 2;
  const loopwalk::CacheGeometry l1{.size_bytes = 32768, .ways = 8, .line_bytes = 64};
  // The two last-level caches differ in size and ways, so an exporter that mixes up machine and
  // simulation is caught. 19922944 bytes in 19 ways of 64-byte lines make 16384 sets, a power of
  // two; the machine's 20185088 bytes in 11 ways make 28672, which is not.
  results.machine_caches = {.i1 = l1, .d1 = l1, .ll = {.size_bytes = 20185088, .ways = 11, .line_bytes = 64}};
  results.simulated_caches = {.i1 = l1, .d1 = l1, .ll = {.size_bytes = 19922944, .ways = 19, .line_bytes = 64}};
  results.last_level = 3;
  results.hardware = "not available here (perf_event_open of cycles: No such file or directory)";

  loopwalk::CounterRow counted;
  counted.program = "charmatch-direct";
  counted.family = "char";
  counted.order = 10;
  counted.source = "simulated";
  counted.work_check = "runs-every-step";
  counted.working_set_bytes = 600;
  // The values are matched to events by position: the first, 9000, becomes instructions, the
  // fourth, 8, l1d_read_misses and the fifth, 39, l1d_write_misses.
  counted.counts = loopwalk::event_counts({9000, 800, 350, 8, 39, 76, 1750, 179});
  loopwalk::CounterRow broken = counted;
  broken.order = 20;
  // Verdict and reason are set by hand, as no check runs here. The counts agree with them: 4000
  // instructions are fewer than 20^3 = 8000 steps.
  broken.verdict = loopwalk::Verdict::failed;
  broken.reason = "stated work (runs-every-step): 4000 instructions, fewer than the n^3 = 8000 steps";
  broken.counts = loopwalk::event_counts({4000, 800, 350, 8, 39, 76, 1750, 179});
  // Copied from the good row, not from the broken one, so it keeps the passing verdict and order
  // 10.
  loopwalk::CounterRow hardware = counted;
  hardware.source = "hardware";
  // Only three events, one of them absent from the simulated rows, so exporters have to cope with
  // rows whose events differ.
  hardware.counts = {{"cycles", 20000}, {"instructions", 9500}, {"branch_misses", 150}};
  results.rows = {counted, broken, hardware};
  return results;
}

TEST(CountersJson, HoldsTheCountsPerStepTheCachesAndTheSource) {
  const nlohmann::json json = nlohmann::json::parse(loopwalk::report::counters_json_text(model()));
  EXPECT_EQ(json["kind"], "counters");
  EXPECT_EQ(json["status"], "complete");
  EXPECT_EQ(json["build"]["walk"], "faithful");
  EXPECT_EQ(json["caches"]["LL"]["machine"]["ways"], 11);
  EXPECT_EQ(json["caches"]["LL"]["simulated"]["ways"], 19);
  EXPECT_EQ(json["caches"]["LL"]["level"], 3);
  // Only the opening words are fixed, which leaves the rest of the sentence free to change.
  EXPECT_TRUE(json["start_up"].get<std::string>().starts_with("subtracted"));
  EXPECT_TRUE(json["hardware"].get<std::string>().starts_with("not available here"));
  EXPECT_EQ(json["failed_rows"], 1);
  ASSERT_EQ(json["rows"].size(), 3U);
  const nlohmann::json& row = json["rows"][0];
  EXPECT_EQ(row["source"], "simulated");
  EXPECT_EQ(row["check"], "ok");
  EXPECT_EQ(row["work_check"], "runs-every-step");
  EXPECT_EQ(row["working_set_bytes"], 600);
  EXPECT_EQ(row["counts"]["instructions"], 9000);
  EXPECT_DOUBLE_EQ(row["per_step"]["instructions"].get<double>(), 9.0);
  // 39 misses over 10^3 steps are 0.039 for each step.
  EXPECT_DOUBLE_EQ(row["per_step"]["l1d_write_misses"].get<double>(), 0.039);
  EXPECT_EQ(json["rows"][1]["check"], "failed");
  EXPECT_EQ(json["rows"][2]["source"], "hardware");
  EXPECT_EQ(json["rows"][2]["counts"]["cycles"], 20000);
}

// What compare reads back must be what the run wrote: every row, its
// source, check and counts, and the caches simulated.
TEST(CountersJson, ReadsBackAsWritten) {
  const loopwalk::CounterResults written = model();
  // Goes through the text and not just the json object, so number formatting and string escaping
  // are part of the round trip.
  const loopwalk::CounterResults read =
      nlohmann::ordered_json::parse(loopwalk::report::counters_json_text(written)).get<loopwalk::CounterResults>();
  EXPECT_EQ(read.completion, written.completion);
  EXPECT_EQ(read.build.revision, written.build.revision);
  EXPECT_EQ(read.machine.cpu_model, written.machine.cpu_model);
  EXPECT_EQ(read.simulated_caches, written.simulated_caches);
  EXPECT_EQ(read.machine_caches, written.machine_caches);
  EXPECT_EQ(read.last_level, written.last_level);
  EXPECT_EQ(read.hardware, written.hardware);
  // Has to hold before the loop, which uses one index for both vectors.
  ASSERT_EQ(read.rows.size(), written.rows.size());
  for (std::size_t index = 0; index < read.rows.size(); ++index) {
    const loopwalk::CounterRow& got = read.rows[index];
    const loopwalk::CounterRow& want = written.rows[index];
    EXPECT_EQ(got.program, want.program);
    EXPECT_EQ(got.order, want.order);
    EXPECT_EQ(got.source, want.source);
    EXPECT_EQ(got.verdict, want.verdict);
    EXPECT_EQ(got.reason, want.reason);
    EXPECT_EQ(got.working_set_bytes, want.working_set_bytes);
    ASSERT_EQ(got.counts.size(), want.counts.size()) << index;
    for (const loopwalk::EventCount& count : want.counts) {
      // Counts are looked up by event name, so their order in the file does not matter. The equal
      // sizes asserted above rule out extra events.
      EXPECT_EQ(got.count_of(count.event), count.count) << index << ' ' << count.event;
    }
  }
}

TEST(CountersJson, RefusesAFileItCannotReadInOneLineNamingTheField) {
  const nlohmann::ordered_json good = nlohmann::ordered_json::parse(loopwalk::report::counters_json_text(model()));
  struct Case {
    const char* what;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*damage)(nlohmann::ordered_json&);
    const char* reason;
  };
  // Each case breaks one thing in a good file and gives a part of the message it must cause.
  // Messages count rows from 1, so damage to rows[0] is reported as row 1.
  const Case cases[] = {
      {"a timed run's results", [](nlohmann::ordered_json& json) { json.erase("kind"); }, "not a counters file"},
      {"a later format", [](nlohmann::ordered_json& json) { json["format"] = 2; }, "counters format 2"},
      {"a count that is no integer", [](nlohmann::ordered_json& json) { json["rows"][0]["counts"]["instructions"] = 9.5; },
       "row 1: \"instructions\" is not an integer"},
      {"an unknown check", [](nlohmann::ordered_json& json) { json["rows"][1]["check"] = "fine"; },
       "row 2: \"check\" is not one of the known values"},
      {"no caches", [](nlohmann::ordered_json& json) { json.erase("caches"); }, "no \"caches\""},
      {"a negative working set", [](nlohmann::ordered_json& json) { json["rows"][0]["working_set_bytes"] = -1; },
       "\"working_set_bytes\" is out of range"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that damage does not add up and each message has a single
    // cause.
    nlohmann::ordered_json damaged = good;
    c.damage(damaged);
    try {
      (void)damaged.get<loopwalk::CounterResults>();
      // Reached only if the damaged file was read without an exception. An exception of another
      // type is not caught below and fails the test as well.
      ADD_FAILURE() << c.what << " was read";
    } catch (const loopwalk::ResultsError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << c.what << ": " << error.what();
    }
  }
}

// Splits one CSV line at the commas outside quotes. A quote character only switches the state and
// is dropped; a doubled quote switches twice, so field borders stay right although the quote
// itself is lost. The last field has no comma after it and is added behind the loop, so a line
// ending in a comma gives an empty last field.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(field);
  return fields;
}

TEST(CountersCsv, HasACountAndAPerStepColumnForEveryEventOfEitherSource) {
  std::istringstream text(loopwalk::report::counters_csv_text(model()));
  std::string line;
  std::getline(text, line);
  const std::vector<std::string> header = fields_of(line);
  // Finds a column's position by its name, so the checks below do not depend on the order of the
  // columns.
  const auto column = [&](std::string_view name) {
    return static_cast<std::size_t>(std::ranges::find(header, name) - header.begin());
  };
  std::vector<std::vector<std::string>> records;
  while (std::getline(text, line)) {
    records.push_back(fields_of(line));
    // Rows of both sources have the full width of the header, although the hardware row has three
    // events only.
    EXPECT_EQ(records.back().size(), header.size()) << line;
  }
  ASSERT_EQ(records.size(), 3U);
  EXPECT_EQ(records[0][column("source")], "simulated");
  EXPECT_EQ(records[0][column("instructions")], "9000");
  EXPECT_EQ(records[0][column("instructions_per_step")], "9");
  // An event the source did not count is an empty field, which keeps it apart from a count of 0.
  EXPECT_EQ(records[0][column("cycles")], "");
  EXPECT_EQ(records[0][column("simulated_ll")], "19922944 B 19-way 64 B lines");
  EXPECT_EQ(records[1][column("check")], "failed");
  EXPECT_EQ(records[2][column("source")], "hardware");
  // 20000 cycles over 10^3 steps.
  EXPECT_EQ(records[2][column("cycles_per_step")], "20");
  EXPECT_EQ(records[2][column("data_reads")], "");
  EXPECT_EQ(records[2][column("walk")], "faithful");
}

TEST(CountersConsole, ShowsOneTablePerSourceAndTheFailures) {
  std::ostringstream out;
  // The table and the list of failures are separate printers, written to one stream here in the
  // order a reader would see them.
  loopwalk::report::print_counters_table(out, model());
  loopwalk::report::print_counter_failures(out, model());
  const std::string text = out.str();
  EXPECT_NE(text.find("Per step (count / n^3), simulated:"), std::string::npos) << text;
  EXPECT_NE(text.find("Per step (count / n^3), hardware:"), std::string::npos) << text;
  // Order, check and the 9 instructions for each step, with the padding between them, so the
  // column widths are part of what is tested.
  EXPECT_NE(text.find("charmatch-direct      10 ok           9"), std::string::npos) << text;
  EXPECT_NE(text.find("charmatch-direct      20 FAIL"), std::string::npos) << text;
  EXPECT_NE(text.find("1 of 3 rows failed:\n  charmatch-direct 20 (simulated): stated work (runs-every-step)"),
            std::string::npos)
      << text;
}

// Two programs with the same counts at each order, as charmatch-direct's
// and charmatch-sweep's can be: each keeps a shape and width of its own so
// that neither hides the other, and the x axis ends at the counted orders.
TEST(MissesPlot, KeepsEveryProgramInSightAndItsAxisAtTheData) {
  loopwalk::CounterResults results = model();
  // A copy and not a reference, because the push_back below may move the rows. It keeps the counts
  // of order 10, so at order 100 its figures per step are a thousand times smaller.
  loopwalk::CounterRow larger = results.rows.front();
  larger.order = 100;
  results.rows.push_back(larger);
  for (const std::int32_t order : {10, 100}) {
    loopwalk::CounterRow same = larger;
    same.program = "charmatch-sweep";
    same.order = order;
    results.rows.push_back(same);
  }
  const testing_support::ScratchFolder scratch;
  // Draws into the scratch folder and leaves the data and the script there as misses.dat and
  // misses.gp, which the rest of the test reads.
  const loopwalk::PlotOutcome outcome = loopwalk::draw_plot(scratch.path(), loopwalk::report::misses_plot(results, "a build"));
  EXPECT_FALSE(outcome.failure) << outcome.failure.value_or("");
  std::ostringstream data;
  // Copies the whole file into the string stream. If the file is missing or empty the text stays
  // empty, and the search below fails.
  data << std::ifstream(scratch.path() / "misses.dat").rdbuf();
  // (8 + 39) L1d read and write misses and 76 LL misses over 10^3 steps.
  EXPECT_NE(data.str().find("\n10 0.047 0.076\n"), std::string::npos) << data.str();
  std::ostringstream script;
  script << std::ifstream(scratch.path() / "misses.gp").rdbuf();
  const std::string text = script.str();
  // The range is the smallest and largest order widened by a quarter: 10 / 1.25 = 8 and 100 * 1.25
  // = 125. The tick at 20 comes from the row whose check failed. The first program's lines are
  // thicker, 4 against 2.5, and its points larger, so they still show where the second program's
  // equal values cover them.
  for (const char* part : {
           // Ticks at the counted orders, the range a little wider.
           "set xrange [8:125]\nset xtics (10, 20, 100)\n",
           // The L1d mark within the orders, above the panel.
           "set label 'L1d 32 KiB' at ",
           ", graph 1 center offset 0, 0.7 font ',9'",
           // Each program once in the legend in its own colour, shape and width.
           "using 1:2 with linespoints pointtype 7 pointsize 1.4 linewidth 4 linecolor rgb '#0072b2' "
           "title 'charmatch-direct'",
           "using 1:3 with linespoints pointtype 6 pointsize 1.4 linewidth 4 dashtype 3 linecolor rgb '#0072b2' "
           "notitle",
           "using 1:2 with linespoints pointtype 5 pointsize 1 linewidth 2.5 linecolor rgb '#d55e00' "
           "title 'charmatch-sweep'",
           "keyentry with lines linecolor 'black' title 'L1d misses'",
           "keyentry with lines dashtype 3 linecolor 'black' title 'LL misses'",
           // A short title; the build in the caption.
           "title 'Simulated cache misses per inner step'",
           R"(set label 1000 'a build'."\n".')"}) {
    EXPECT_NE(text.find(part), std::string::npos) << "missing: " << part << '\n' << text;
  }
  // The last level fills far beyond order 100: no mark stretches the axis.
  EXPECT_EQ(text.find("LL 19 MiB"), std::string::npos) << text;
  // The scratch path must not appear in the script, so the folder can be moved as a whole and
  // still be drawn from.
  EXPECT_EQ(text.find(scratch.path().string()), std::string::npos) << "the files name each other relatively\n" << text;
}

} // namespace
