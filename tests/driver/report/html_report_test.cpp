// The HTML report on a model built here: what it escapes, the sections it
// shows, and the notes it shows in place of a counters run or a history
// that the folder does not hold; and the page in a real browser, headless.
#include "driver/base/files.hpp"
#include "driver/process/process.hpp"
#include "driver/report/html_report.hpp"
#include "driver/report/svg_figures.hpp"

#include "support/chromium.hpp"
#include "support/png_image.hpp"
#include "support/results_model.hpp"
#include "support/run_views.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

namespace {

using testing_support::timed_row;

constexpr std::string_view hostile_reason = R"(printed "<script>alert('x')</script>" & more)";

// Rows of a program that ran alike in this run and the previous one, so
// that a row that moved is that program's change rather than the machine's.
constexpr int steady_rows = 8;

// The real family at n = 10 with the start-ups at 0: maskreal-direct at
// half real-direct's processor time in every pair, a row that failed with a
// record that holds markup, and the steady rows.
loopwalk::Results model() {
  loopwalk::Results results;
  results.completion = loopwalk::Completion::complete;
  results.build = testing_support::build_facts();
  results.machine.cpu_model = "Some <CPU>";
  results.machine.cores = 2;
  results.date = "2026-12-19T10:00:00Z";
  results.settings.orders = "list";
  results.settings.seed = 7;
  const std::vector<double> startup(6, 0.001);
  results.rows = {timed_row({.program = "real-direct", .family = "real", .order = 0, .walls = startup}),
                  timed_row({.program = "real-direct", .family = "real", .order = 10,
                             .walls = {0.010, 0.011, 0.010, 0.012, 0.010, 0.011}}),
                  timed_row({.program = "maskreal-direct", .family = "real", .order = 0, .walls = startup}),
                  timed_row({.program = "maskreal-direct", .family = "real", .order = 10,
                             .walls = {0.005, 0.006, 0.005, 0.005, 0.006, 0.005},
                             .pair_ratios = std::vector<double>(6, 0.5)}),
                  timed_row({.program = "maskreal-flipped", .family = "real", .order = 10})};
  loopwalk::Row& failed = results.rows.back();
  failed.verdict = loopwalk::Verdict::failed;
  failed.reason = std::string(hostile_reason);
  // The rows of testing_support::with_steady_rows, which the previous run has too.
  for (int order = 1; order <= steady_rows; ++order) {
    results.rows.push_back(timed_row(
        {.program = "boolprod-wide", .family = "bool", .order = order, .walls = {0.0098, 0.0099, 0.01, 0.0101, 0.0102}}));
  }
  return results;
}

// maskreal-direct's kernel at n = 10: 3000 instructions, 200 L1d misses.
loopwalk::CounterResults counters() {
  loopwalk::CounterResults results;
  results.date = "2026-12-19T09:00:00Z";
  loopwalk::CounterRow row;
  row.program = "maskreal-direct";
  row.family = "real";
  row.order = 10;
  row.source = std::string(loopwalk::simulated_source);
  row.counts = {{"instructions", 3000}, {"data_reads", 1000}, {"l1d_read_misses", 150},
                {"l1d_write_misses", 50}, {"ll_misses", 10}};
  results.rows = {row};
  return results;
}

// The previous run: real-direct at 10 twice as slow, maskreal-direct and
// the steady rows the same.
loopwalk::RunView previous_run() {
  return testing_support::with_steady_rows(
      testing_support::run_of(
          "results/old/suite.json",
          {testing_support::timed_row("real-direct", "real", 10, {0.020, 0.022, 0.020, 0.024, 0.020, 0.022}),
           testing_support::timed_row("maskreal-direct", "real", 10, {0.005, 0.006, 0.005, 0.005, 0.006, 0.005})}),
      steady_rows);
}

std::string page_of(const loopwalk::report::ReportContext& context) {
  const loopwalk::Results results = model();
  return loopwalk::report::html_report(results, loopwalk::figures_of(results), context);
}

// The table of that id, from its start tag to its end.
std::string table_of(const std::string& page, const std::string& id) {
  const std::size_t start = page.find(R"(<table class="sortable" id=")" + id + '"');
  if (start == std::string::npos) {
    return "";
  }
  return page.substr(start, page.find("</table>", start) - start);
}

std::string name_cell(const std::string& name) {
  return R"(<td class="name" data-key=")" + name + R"(">)" + name + "</td>";
}

TEST(HtmlReport, ShowsEverySectionAndLoadsNothing) {
  const loopwalk::report::ReportContext context{counters(), "", previous_run(), "", {}};
  const std::string page = page_of(context);
  for (const char* part : {"<h2 id=\"build\">", "<h2 id=\"pictures\">", "<h2 id=\"ratios\">",
                           "<h2 id=\"table\">", "<h2 id=\"details\">", "<h2 id=\"steps\">",
                           "<h2 id=\"history\">", "<div class=\"warnings\"", "<td>Some &lt;CPU&gt;</td>",
                           "1 of 13 rows failed",
                           // What the run found, by the ratio that leads.
                           "<li>real family: at 10, maskreal-direct takes 0.50 of real-direct&#39;s time</li>",
                           "No pictures in this folder"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // The machine's line, which the console wraps, as one paragraph.
  const std::size_t machine = page.find("<p>Machine: Some &lt;CPU&gt;, 2 processors");
  ASSERT_NE(machine, std::string::npos) << page;
  EXPECT_NE(page.substr(machine, page.find("</p>", machine) - machine).find(" load unknown; runs not pinned"),
            std::string::npos)
      << page.substr(machine, 300);
  // Nothing that names another file or a server: the links are the empty
  // icon and the rows' details on the page.
  EXPECT_EQ(page.find("://"), std::string::npos);
  EXPECT_EQ(page.find(" src="), std::string::npos);
  for (std::size_t link = page.find("href="); link != std::string::npos; link = page.find("href=", link + 1)) {
    const std::string target = page.substr(link, 16);
    EXPECT_TRUE(target.starts_with("href=\"data:,\"") || target.starts_with("href=\"#detail-")) << target;
  }
  // The record's markup is shown, never run: the page's own script is its one.
  EXPECT_NE(page.find("printed &quot;&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&quot; &amp; more"),
            std::string::npos);
  EXPECT_EQ(page.find("<script>"), page.rfind("<script>"));

  // The heat map: maskreal-direct at 0.5 of real-direct, in blue.
  EXPECT_NE(page.find(R"(<td style="background:#b4b4ff" title="6 pairs">0.50<br><small>0.50–0.50</small>)"),
            std::string::npos);

  const std::string rows = table_of(page, "rows");
  EXPECT_NE(rows.find(name_cell("maskreal-flipped") + name_cell("real") + R"(<td data-key="10">10</td>)" +
                      R"(<td class="name failed" data-key="failed">failed: printed &quot;&lt;script&gt;)"),
            std::string::npos)
      << rows;
  EXPECT_NE(rows.find("<svg class=\"strip\""), std::string::npos);

  // 3000 instructions and 150 + 50 L1d misses over 10^3 steps, beside the
  // time per step of the timed row: (5.0 - 1.0) ms over 1000 steps.
  const std::string counts = table_of(page, "counts");
  EXPECT_NE(counts.find(name_cell("maskreal-direct") + R"(<td data-key="10">10</td>)" + name_cell("simulated") +
                        R"(<td data-key="4000">4000.000</td><td data-key="3">3.000</td><td data-key="1">1.000</td>)"
                        R"(<td data-key="0.2">0.2000</td><td data-key="0.01">0.0100</td>)"),
            std::string::npos)
      << counts;

  // real-direct took half the time of the previous run, maskreal-direct the same.
  const std::string previous = table_of(page, "previous");
  const std::size_t real = previous.find(name_cell("real-direct"));
  const std::size_t mask = previous.find(name_cell("maskreal-direct"));
  ASSERT_NE(real, std::string::npos) << previous;
  ASSERT_NE(mask, std::string::npos) << previous;
  EXPECT_NE(previous.find(">0.500</td>", real), std::string::npos) << previous;
  EXPECT_LT(previous.find(name_cell("faster"), real), mask) << previous;
  EXPECT_NE(previous.find(name_cell("no change past the threshold"), mask), std::string::npos) << previous;
  EXPECT_EQ(previous.find("maskreal-flipped"), std::string::npos) << "a failed row has no time to compare";
}

// Each row's strip opens its detail: its runs on one labelled axis with the
// rows of its family at its order, itself in bold, and no other row.
TEST(HtmlReport, ShowsARowsRunsBesideTheRowsItIsComparedWith) {
  const std::string page = page_of({std::nullopt, "", std::nullopt, "", {}});
  // maskreal-direct at 10 is the fourth row.
  EXPECT_NE(table_of(page, "rows").find(R"(<td><a href="#detail-3"><svg class="strip")"), std::string::npos);
  const std::size_t start = page.find(R"(<details class="detail" id="detail-3">)");
  ASSERT_NE(start, std::string::npos) << page;
  const std::string detail = page.substr(start, page.find("</details>", start) - start);
  for (const char* part : {"<summary>maskreal-direct at order 10: 6 runs, median 5.000 ms",
                           "beside 1 other row of the real family</summary>",
                           R"(font-weight="bold">maskreal-direct</text>)", R"(text-anchor="end">real-direct</text>)",
                           // 5 to 12 ms: a linear axis at every 2 ms.
                           "wall time of each run, ms</text>", ">6</text>", ">12</text>"}) {
    EXPECT_NE(detail.find(part), std::string::npos) << "missing: " << part << '\n' << detail;
  }
  EXPECT_EQ(detail.find("maskreal-flipped"), std::string::npos) << "a failed row has no runs to show";
  EXPECT_EQ(detail.find(">0<"), std::string::npos) << "the start-ups are another order";
  // Markup in a program's name is shown, never run.
  loopwalk::Results results = model();
  results.rows[1].program = "<b>x</b>";
  const std::string hostile = loopwalk::report::html_report(results, loopwalk::figures_of(results), {});
  EXPECT_EQ(hostile.find("<b>x"), std::string::npos);
  EXPECT_NE(hostile.find("&lt;b&gt;x&lt;/b&gt;</text>"), std::string::npos);
}

TEST(HtmlReport, HoldsTheFolderPicturesInThePage) {
  const std::string png("\x89PNG\r\n\x1a\n", 8);
  const std::string page = page_of({std::nullopt, "", std::nullopt, "", {{"times <&>", png}, {"steps", png}}});
  EXPECT_NE(page.find(R"(<figure><img alt="times &lt;&amp;&gt;" src="data:image/png;base64,iVBORw0KGgo=">)"
                      "<figcaption>times &lt;&amp;&gt;</figcaption></figure>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find(R"(<img alt="steps" src="data:image/png;base64,iVBORw0KGgo=">)"), std::string::npos);
  EXPECT_EQ(page.find("No pictures in this folder"), std::string::npos);
}

// The axis rows share: linear ticks at round times, or logarithmic ones at
// 1, 2 and 5 of each decade where the times span more than a factor of 3.
TEST(SampleAxis, TicksAtRoundTimesOnALinearOrALogarithmicAxis) {
  struct Case {
    double fastest;
    double slowest;
    bool logarithmic;
    std::vector<double> ticks;
  };
  const Case cases[] = {
      {0.010, 0.012, false, {0.0100, 0.0105, 0.0110, 0.0115, 0.0120}},
      {0.001, 0.1, true, {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1}},
      // Runs that all took the same time still get an axis around them.
      {0.005, 0.005, false, {0.0048, 0.0049, 0.0050, 0.0051, 0.0052}},
  };
  for (const Case& test : cases) {
    const loopwalk::report::SampleAxis axis(test.fastest, test.slowest);
    EXPECT_EQ(axis.logarithmic(), test.logarithmic) << test.fastest;
    const std::vector<double> ticks = axis.ticks();
    ASSERT_EQ(ticks.size(), test.ticks.size()) << test.fastest;
    for (std::size_t index = 0; index < ticks.size(); ++index) {
      EXPECT_NEAR(ticks[index], test.ticks[index], test.ticks[index] * 1e-9) << test.fastest;
    }
    // Every run falls inside the axis.
    EXPECT_GT(axis.fraction(test.fastest), 0);
    EXPECT_LT(axis.fraction(test.slowest), 1);
  }
}

TEST(HtmlReport, SaysWhyTheCountsOrThePreviousRunAreMissing) {
  const loopwalk::report::ReportContext context{std::nullopt, "No counters <here>.", std::nullopt,
                                                "No history & no run.", {}};
  const std::string page = page_of(context);
  EXPECT_NE(page.find("<p class=\"note\">No counters &lt;here&gt;.</p>"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"note\">No history &amp; no run.</p>"), std::string::npos);
  EXPECT_EQ(table_of(page, "counts"), "");
  EXPECT_EQ(table_of(page, "previous"), "");
  EXPECT_NE(table_of(page, "rows"), "");
}

// One load of the whole page in chromium, which draws it into a
// screenshot: the page's script runs without an error, and the picture
// holds the page, not a blank or one-colour window.
TEST(HtmlReport, LoadsInAHeadlessBrowserWithoutAnErrorAndDrawsThePage) {
  const testing_support::ScratchFolder scratch;
  const std::filesystem::path page = scratch.path() / loopwalk::report::html_file_name;
  loopwalk::write_whole_file(page, page_of({counters(), "", previous_run(), "", {}}));
  const std::filesystem::path shot = scratch.path() / "shot.png";
  constexpr std::uint32_t width = 1200;
  constexpr std::uint32_t height = 2000;
  const auto browser = testing_support::headless_chromium(scratch, {"--screenshot=" + shot.string(),
                                                   "--window-size=" + std::to_string(width) + "," +
                                                       std::to_string(height),
                                                   "file://" + page.string()});
  if (!browser) {
    GTEST_SKIP() << testing_support::no_chromium;
  }
  ASSERT_TRUE(browser->exited && browser->exit_status == 0) << browser->start_error << browser->err;
  // The browser logs every console message, an uncaught error among them.
  EXPECT_EQ(browser->err.find(":CONSOLE"), std::string::npos) << browser->err;

  const std::optional<testing_support::PngImage> image = testing_support::read_png(shot);
  ASSERT_TRUE(image.has_value()) << "no screenshot that reads as PNG";
  EXPECT_EQ(image->width, width);
  EXPECT_EQ(image->height, height);
  std::map<std::uint32_t, std::size_t> colours;
  const std::size_t pixels = std::size_t{image->width} * image->height;
  for (std::size_t index = 0; index < pixels; ++index) {
    ++colours[image->colour(index)];
  }
  std::size_t background = 0;
  for (const auto& [colour, count] : colours) {
    background = std::max(background, count);
  }
  // Text, tables and the heat map's colours: many colours over a good part
  // of the window, which is mostly background still.
  EXPECT_GE(colours.size(), 64U);
  const double drawn = 1.0 - static_cast<double>(background) / static_cast<double>(pixels);
  EXPECT_GT(drawn, 0.05);
  EXPECT_LT(drawn, 0.95);
}

// A link to a row's detail opens it, as the page's script leaves the
// document once loaded.
TEST(HtmlReport, ALinkToARowsDetailOpensIt) {
  const testing_support::ScratchFolder scratch;
  const std::filesystem::path page = scratch.path() / loopwalk::report::html_file_name;
  loopwalk::write_whole_file(page, page_of({std::nullopt, "", std::nullopt, "", {}}));
  const auto browser = testing_support::headless_chromium(scratch, {"--dump-dom", "file://" + page.string() + "#detail-3"});
  if (!browser) {
    GTEST_SKIP() << testing_support::no_chromium;
  }
  ASSERT_TRUE(browser->exited && browser->exit_status == 0) << browser->start_error << browser->err;
  EXPECT_NE(browser->out.find(R"(<details class="detail" id="detail-3" open="">)"), std::string::npos)
      << browser->out.substr(0, 2000);
  EXPECT_NE(browser->out.find(R"(<details class="detail" id="detail-1">)"), std::string::npos)
      << "the other details stay closed";
}

} // namespace
