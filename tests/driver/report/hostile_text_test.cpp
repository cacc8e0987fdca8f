// Outside text through every writer. Each text of a hostile set, in each
// field of a results file or a history that comes from outside, goes
// through each writer; every output must show it as data: no raw control
// byte, no byte that is not UTF-8, no character that hides or reverses
// text, no extra line, cell or element, a JSON file that parses. Then
// every gnuplot writer draws once, every field holding the whole set: no
// command runs and every SVG is well-formed XML; the report loads once in
// chromium, whose DOM holds the page's own script alone; and the driver
// itself records, lists and draws such a file, and refuses such a compiler
// or flag to build with.
//
// A new writer joins the table of writers; a new outside field, the table
// of fields.
#include "driver/base/files.hpp"
#include "driver/base/text.hpp"
#include "driver/model/comparison.hpp"
#include "driver/model/history.hpp"
#include "driver/model/json_fields.hpp"
#include "driver/process/process.hpp"
#include "driver/report/comparison.hpp"
#include "driver/report/comparison_plot.hpp"
#include "driver/report/console.hpp"
#include "driver/report/counters_plot.hpp"
#include "driver/report/csv.hpp"
#include "driver/report/explained_console.hpp"
#include "driver/report/explained_plot.hpp"
#include "driver/report/gbench.hpp"
#include "driver/report/gnuplot.hpp"
#include "driver/report/history_plot.hpp"
#include "driver/report/html_report.hpp"
#include "driver/report/hyperfine.hpp"
#include "driver/report/json.hpp"
#include "driver/report/markdown.hpp"
#include "driver/report/plot.hpp"
#include "driver/runner/drawing.hpp"

#include "support/chromium.hpp"
#include "support/programs.hpp"
#include "support/results_model.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The file a command run by gnuplot, a shell or a browser would leave in
// the folder it runs in.
constexpr std::string_view canary = "CANARY";

struct Hostile {
  std::string_view name;
  std::string text;
};

const std::vector<Hostile>& hostile_texts() {
  static const std::vector<Hostile> texts{
      // Ends a double-quoted gnuplot string on the next line, then runs a command.
      {"backslash, line end, double quote", "a-\\\n\" 0); print system('touch CANARY') #"},
      {"backslash, line end, single quote", "a-\\\n' . system('touch CANARY') . '"},
      {"substitutions", "`touch CANARY` $(touch CANARY) @x"},
      {"end of character data", "abc-]]>x&y<z"},
      {"script", "</script><script>document.title='CANARY'</script>"},
      {"single quote", "it's"},
      {"double quote", "say \"so\""},
      {"backslash", "ends in \\"},
      {"escape", "\x1b[2J\x1b]0;title\x07"},
      {"NUL", "a\0b"s},
      // NOLINTNEXTLINE(misc-misleading-bidirectional): the case is that character
      {"U+202E", "ab\xe2\x80\xae" "cd\xc2\x85" "ef"},
      {"not UTF-8", "\xff\xfe\xc0\xaf"},
  };
  return texts;
}

std::string every_hostile_text() {
  std::string text;
  for (const Hostile& hostile : hostile_texts()) {
    text += hostile.text + ' ';
  }
  return text;
}

// A run of the real family at n = 10 in two builds' worth of fields, a
// failed row among its rows; what the writers read, in one place.
struct Fixture {
  loopwalk::Results results;
  loopwalk::Figures figures;
  std::string source = "results/suite.json"; // the path the run was read from
};

Fixture plain_fixture() {
  Fixture fixture;
  loopwalk::Results& results = fixture.results;
  results.completion = loopwalk::Completion::complete;
  results.build = testing_support::build_facts();
  results.machine.cpu_model = "Some CPU";
  results.machine.host = "host";
  results.machine.kernel = "6.1.0";
  results.machine.governor = "performance";
  results.machine.cores = 2;
  results.date = "2026-12-19T10:00:00Z";
  results.settings.orders = "list";
  results.settings.bin_dir = "/opt/loopwalk/bin";
  results.settings.seed = 7;
  const std::vector<double> startup(6, 0.001);
  results.rows = {
      testing_support::timed_row({.program = "real-direct", .family = "real", .order = 0, .walls = startup}),
      testing_support::timed_row({.program = "real-direct", .family = "real", .order = 10,
                                  .walls = {0.010, 0.011, 0.010, 0.012, 0.010, 0.011}, .output = "1.5"}),
      testing_support::timed_row({.program = "maskreal-direct", .family = "real", .order = 0, .walls = startup}),
      testing_support::timed_row({.program = "maskreal-direct", .family = "real", .order = 10,
                                  .walls = {0.005, 0.006, 0.005, 0.005, 0.006, 0.005},
                                  .pair_ratios = std::vector<double>(6, 0.5)}),
      testing_support::timed_row({.program = "maskreal-flipped", .family = "real", .order = 10})};
  loopwalk::Row& failed = results.rows.back();
  failed.verdict = loopwalk::Verdict::failed;
  failed.reason = "wrong record";
  fixture.figures = loopwalk::figures_of(results);
  // real-direct 10 predicted from limits whose provenance is outside text.
  loopwalk::RowExplanation predicted{.program = "real-direct", .order = 10, .prediction = {}, .efficiency = 1.25};
  predicted.prediction.ns_per_step = 8000;
  fixture.figures.explained = {.missing = std::nullopt,
                               .limits_from = "measured on processor 0 of Some CPU",
                               .counts_from = "from the loop nests",
                               .rows = {std::nullopt, predicted, std::nullopt, std::nullopt, std::nullopt}};
  return fixture;
}

// Every outside string field of a results file and of what the driver makes
// of one: its build, its machine, its paths, its rows' records and failure
// reasons, and the warnings made of them.
struct Field {
  std::string_view name;
  std::function<void(Fixture&, const std::string&)> set;
};

const std::vector<Field>& fields() {
  static const std::vector<Field> all{
      {"compiler", [](Fixture& f, const std::string& text) { f.results.build.compiler = text; }},
      {"compiler version", [](Fixture& f, const std::string& text) { f.results.build.compiler_version = text; }},
      {"build type", [](Fixture& f, const std::string& text) { f.results.build.build_type = text; }},
      {"walk", [](Fixture& f, const std::string& text) { f.results.build.walk = text; }},
      {"target", [](Fixture& f, const std::string& text) { f.results.build.target = text; }},
      {"flags", [](Fixture& f, const std::string& text) { f.results.build.flags = text; }},
      {"revision", [](Fixture& f, const std::string& text) { f.results.build.revision = text; }},
      {"processor", [](Fixture& f, const std::string& text) { f.results.machine.cpu_model = text; }},
      {"host", [](Fixture& f, const std::string& text) { f.results.machine.host = text; }},
      {"kernel", [](Fixture& f, const std::string& text) { f.results.machine.kernel = text; }},
      {"governor", [](Fixture& f, const std::string& text) { f.results.machine.governor = text; }},
      {"programs folder", [](Fixture& f, const std::string& text) { f.results.settings.bin_dir = text; }},
      {"results path", [](Fixture& f, const std::string& text) { f.source = text; }},
      {"record", [](Fixture& f, const std::string& text) { f.results.rows[1].output = text; }},
      {"failure reason", [](Fixture& f, const std::string& text) { f.results.rows.back().reason = text; }},
      {"warning", [](Fixture& f, const std::string& text) { f.figures.warnings.push_back(text); }},
      {"limits provenance", [](Fixture& f, const std::string& text) { f.figures.explained.limits_from = text; }},
      {"counts provenance", [](Fixture& f, const std::string& text) { f.figures.explained.counts_from = text; }},
  };
  return all;
}

const Field& field_named(std::string_view name) {
  return *std::ranges::find(fields(), name, &Field::name);
}

Fixture fixture_with(const Field& field, const std::string& text) {
  Fixture fixture = plain_fixture();
  field.set(fixture, text);
  return fixture;
}

// Every field holding every hostile text.
Fixture hostile_fixture() {
  Fixture fixture = plain_fixture();
  for (const Field& field : fields()) {
    field.set(fixture, every_hostile_text());
  }
  return fixture;
}

loopwalk::RunView view_of(const Fixture& fixture) { return loopwalk::view_of(fixture.results, fixture.source); }

// The fixture's run against the plain one, as `compare` reads them.
std::vector<loopwalk::RunView> compared_runs(const Fixture& fixture) {
  return {loopwalk::view_of(plain_fixture().results, "base/suite.json"), view_of(fixture)};
}

loopwalk::Comparison comparison_of(const Fixture& fixture) {
  return loopwalk::compare_runs(compared_runs(fixture), {});
}

// The fixture's run as the history lists it: three recorded runs.
std::vector<loopwalk::HistoryPoint> history_of(const Fixture& fixture) {
  const loopwalk::BuildFacts& build = fixture.results.build;
  const loopwalk::HistoryPoint point{.date = fixture.results.date,
                                     .revision = build.revision,
                                     .compiler = build.compiler + ' ' + build.compiler_version,
                                     .walk = build.walk,
                                     .target = build.target,
                                     .machine = fixture.results.machine.host.value_or("?"),
                                     .cpu = fixture.results.machine.cpu_model.value_or("?"),
                                     .median_seconds = 0.01,
                                     .interval = std::nullopt,
                                     .runs = 2,
                                     .wall_seconds = {0.01, 0.011}};
  return {point, point, point};
}

// What a writer's output is, and so what it must keep to.
enum class Kind { terminal, csv, json, markdown, html, gnuplot };

struct Writer {
  std::string_view name;
  Kind kind;
  std::function<std::string(const Fixture&)> write;
};

template <typename Write> std::string streamed(Write write) {
  std::ostringstream out;
  write(out);
  return out.str();
}

std::string comparison_in(const Fixture& fixture, loopwalk::report::ComparisonFormat format) {
  return streamed([&](std::ostream& out) { loopwalk::report::write_comparison(out, comparison_of(fixture), format); });
}

const std::vector<Writer>& writers() {
  using loopwalk::report::ComparisonFormat;
  namespace report = loopwalk::report;
  static const std::vector<Writer> all{
      {"run's console", Kind::terminal,
       [](const Fixture& f) {
         return streamed([&](std::ostream& out) {
           report::print_build(out, f.results.build, f.results.machine);
           report::print_machine(out, f.results);
           report::print_table(out, f.results, f.figures);
           report::print_explained(out, f.results, f.figures);
           report::print_failures(out, f.results, f.figures);
           report::print_ratios(out, f.figures);
           report::print_warnings(out, f.figures, 100);
         });
       }},
      {"suite.csv", Kind::csv, [](const Fixture& f) { return report::csv_text(f.results, f.figures); }},
      {"suite.json", Kind::json, [](const Fixture& f) { return report::json_text(f.results, f.figures); }},
      {"report.html", Kind::html,
       [](const Fixture& f) { return report::html_report(f.results, f.figures, {std::nullopt, "", view_of(f), "", {}}); }},
      {"export markdown", Kind::markdown,
       [](const Fixture& f) {
         return streamed([&](std::ostream& out) { report::write_markdown(out, view_of(f), &f.figures); });
       }},
      {"export gbench", Kind::json,
       [](const Fixture& f) { return loopwalk::json_fields::document(report::gbench_json(view_of(f))); }},
      {"export hyperfine", Kind::json,
       [](const Fixture& f) { return loopwalk::json_fields::document(report::hyperfine_json(view_of(f))); }},
      {"compare table", Kind::terminal, [](const Fixture& f) { return comparison_in(f, ComparisonFormat::table); }},
      {"compare markdown", Kind::markdown,
       [](const Fixture& f) { return comparison_in(f, ComparisonFormat::markdown); }},
      {"compare json", Kind::json, [](const Fixture& f) { return comparison_in(f, ComparisonFormat::json); }},
      {"compare csv", Kind::csv, [](const Fixture& f) { return comparison_in(f, ComparisonFormat::csv); }},
      {"compare html", Kind::html,
       [](const Fixture& f) { return report::comparison_html(comparison_of(f), "loopwalk comparison"); }},
      {"compare plot", Kind::gnuplot,
       [](const Fixture& f) {
         const report::PlotText plot = report::comparison_plot(comparison_of(f), compared_runs(f), "compare");
         return plot.data + plot.script;
       }},
      {"explained plot", Kind::gnuplot,
       [](const Fixture& f) {
         const loopwalk::PlotFiles plot =
             report::explained_plot(f.results, f.figures, loopwalk::build_summary(f.results.build, f.results.machine));
         return plot.data + plot.script;
       }},
      {"history plot", Kind::gnuplot,
       [](const Fixture& f) {
         const report::PlotText plot = report::history_plot(history_of(f), "loopwalk history: real-direct 10", "history");
         return plot.data + plot.script;
       }},
  };
  return all;
}

// The UTF-8 of the characters that hide or reverse the text after them:
// the C1 controls, the zero-width and direction marks, embeddings and
// overrides (U+202A to U+202E), isolates, and the byte order mark.
bool hiding_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t offset) {
    return at + offset < text.size() ? static_cast<unsigned char>(text[at + offset]) : 0U;
  };
  return (byte(0) == 0xc2 && byte(1) >= 0x80 && byte(1) <= 0x9f) ||
         (byte(0) == 0xe2 && byte(1) == 0x80 && ((byte(2) >= 0x8b && byte(2) <= 0x8f) || (byte(2) >= 0xaa && byte(2) <= 0xae))) ||
         (byte(0) == 0xe2 && byte(1) == 0x81 && byte(2) >= 0xa6 && byte(2) <= 0xa9) ||
         (byte(0) == 0xef && byte(1) == 0xbb && byte(2) == 0xbf);
}

// The first character of the text that no output may hold raw, described;
// empty when there is none. Line feeds are the outputs' own; HTML may keep
// a tab. The JSON library refuses to write a text that is not UTF-8.
std::string forbidden_character(std::string_view text, Kind kind) {
  try {
    static_cast<void>(nlohmann::json(std::string(text)).dump());
  } catch (const nlohmann::json::type_error& error) {
    return error.what();
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const bool control = (byte < 0x20 && byte != '\n' && !(kind == Kind::html && byte == '\t')) || byte == 0x7f;
    if (control || hiding_at(text, at)) {
      return "a hidden or control character at " + std::to_string(at);
    }
  }
  return "";
}

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The characters of Markdown's markup, those without a backslash before
// them: the pipes of its tables, the start of inline HTML, and code.
std::size_t markup_characters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '|' || text[at] == '<' || text[at] == '`') {
      ++count;
    }
  }
  return count;
}

// What the output of a hostile fixture must share with the plain one's, and
// what it must not hold; empty when it keeps to both.
std::string fault_of(const std::string& output, const std::string& plain, Kind kind) {
  if (const std::string character = forbidden_character(output, kind); !character.empty()) {
    return "holds " + character;
  }
  // Line-based outputs: each text stays within its line.
  if (kind != Kind::terminal && kind != Kind::html && count_of(output, "\n") != count_of(plain, "\n")) {
    return "has " + std::to_string(count_of(output, "\n")) + " lines, not " + std::to_string(count_of(plain, "\n"));
  }
  switch (kind) {
  case Kind::json:
    if (!nlohmann::json::accept(output)) {
      return "is not JSON";
    }
    break;
  case Kind::markdown:
    if (markup_characters(output) != markup_characters(plain)) {
      return "has cells or markup of its own";
    }
    break;
  case Kind::html:
    if (count_of(output, "<script") != count_of(plain, "<script") || count_of(output, "<") != count_of(plain, "<")) {
      return "has elements of its own";
    }
    break;
  case Kind::terminal:
  case Kind::csv:
  case Kind::gnuplot:
    break;
  }
  return "";
}

TEST(HostileText, EveryWriterShowsEveryOutsideFieldAsData) {
  for (const Writer& writer : writers()) {
    for (const Field& field : fields()) {
      const std::string plain = writer.write(fixture_with(field, "plain"));
      for (const Hostile& hostile : hostile_texts()) {
        const std::string output = writer.write(fixture_with(field, hostile.text));
        const std::string fault = fault_of(output, plain, writer.kind);
        EXPECT_EQ(fault, "") << writer.name << " with the " << field.name << " " << hostile.name << ":\n"
                             << loopwalk::one_safe_line(output.substr(0, 600));
      }
    }
  }
}

// The files of a folder, by name.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Whether xmllint reads the file as well-formed XML; what it said if not.
std::string xml_fault(const fs::path& xmllint, const fs::path& file) {
  loopwalk::ProcessOptions options;
  options.arguments = {"--noout", file.string()};
  const loopwalk::ProcessResult run = loopwalk::run_process(xmllint, options);
  return run.succeeded() ? "" : loopwalk::one_safe_line(run.err.substr(0, 400));
}

// The counted row whose misses plot shows the family's programs.
loopwalk::CounterResults counted(const Fixture& fixture) {
  loopwalk::CounterResults results;
  results.build = fixture.results.build;
  results.machine = fixture.results.machine;
  results.date = fixture.results.date;
  results.simulated_caches.d1.size_bytes = 32768;
  results.simulated_caches.ll.size_bytes = 1 << 20;
  loopwalk::CounterRow row;
  row.program = "real-direct";
  row.family = "real";
  row.order = 10;
  row.source = std::string(loopwalk::simulated_source);
  row.counts = {{"instructions", 3000}, {"l1d_read_misses", 150}, {"l1d_write_misses", 50}, {"ll_misses", 10}};
  results.rows = {row};
  return results;
}

// Each gnuplot writer once, every field holding every hostile text: the
// pictures are drawn, no command ran, each SVG is well-formed.
TEST(HostileText, NoGnuplotWriterRunsACommandOrBreaksItsPictures) {
  if (!loopwalk::find_in_path("gnuplot")) {
    GTEST_SKIP() << "gnuplot is not installed (tools/install-deps --checks installs it)";
  }
  const std::optional<fs::path> xmllint = loopwalk::find_in_path("xmllint");
  ASSERT_TRUE(xmllint.has_value()) << "xmllint is not installed (tools/install-deps --checks installs it)";
  namespace report = loopwalk::report;
  const Fixture fixture = hostile_fixture();
  const std::string caption = loopwalk::build_summary(fixture.results.build, fixture.results.machine);
  const std::pair<std::string_view, std::function<loopwalk::PlotOutcome(const fs::path&)>> plots[] = {
      {"run's plot",
       [&](const fs::path& folder) {
         return loopwalk::draw_plot(folder, report::times_plot(fixture.results, fixture.figures, caption));
       }},
      {"misses plot",
       [&](const fs::path& folder) { return loopwalk::draw_plot(folder, report::misses_plot(counted(fixture), caption)); }},
      {"compare plot",
       [&](const fs::path& folder) {
         return loopwalk::draw_plot(
             folder, report::stem_plot("compare", report::comparison_plot(comparison_of(fixture), compared_runs(fixture),
                                                                         "compare")));
       }},
      {"history plot",
       [&](const fs::path& folder) {
         return loopwalk::draw_plot(
             folder, report::stem_plot("history", report::history_plot(history_of(fixture), "history", "history")));
       }},
  };
  for (const auto& [name, draw] : plots) {
    const testing_support::ScratchFolder scratch;
    const loopwalk::PlotOutcome outcome = draw(scratch.path());
    EXPECT_FALSE(outcome.failure) << name << ": " << outcome.failure.value_or("");
    EXPECT_EQ(std::ranges::count(names_in(scratch.path()), std::string(canary)), 0) << name << " ran a command";
    std::size_t pictures = 0;
    for (const fs::path& file : outcome.files) {
      if (file.extension() == ".svg") {
        EXPECT_EQ(xml_fault(*xmllint, file), "") << name << ": " << file;
        ++pictures;
      }
    }
    EXPECT_GE(pictures, 1U) << name;
  }
}

// The commands of the hyperfine export, run by sh as hyperfine would, with
// each hostile text in the programs' folder: each runs the program it names
// (missing here) and nothing else.
TEST(HostileText, TheExportedCommandsRunNothingButTheirProgram) {
  for (const Hostile& hostile : hostile_texts()) {
    if (hostile.text.find('\0') != std::string::npos) {
      continue; // a command line cannot carry NUL
    }
    const testing_support::ScratchFolder scratch;
    const Fixture fixture = fixture_with(field_named("programs folder"), hostile.text);
    const nlohmann::ordered_json exported = loopwalk::report::hyperfine_json(view_of(fixture));
    for (const nlohmann::ordered_json& result : exported["results"]) {
      loopwalk::ProcessOptions shell;
      shell.arguments = {"-c", result["command"].get<std::string>()};
      shell.working_directory = scratch.path();
      const loopwalk::ProcessResult ran = loopwalk::run_process("/bin/sh", shell);
      EXPECT_TRUE(ran.exited && ran.exit_status == 127) << hostile.name << ": " << loopwalk::one_safe_line(ran.err);
    }
    EXPECT_EQ(std::ranges::count(names_in(scratch.path()), std::string(canary)), 0) << hostile.name;
  }
}

// The report of a fixture whose every field holds every hostile text, in a
// real browser: its DOM holds the page's own script and no other.
TEST(HostileText, TheReportsDomHoldsOnlyItsOwnScript) {
  const testing_support::ScratchFolder scratch;
  const fs::path page = scratch.path() / loopwalk::report::html_file_name;
  const Fixture fixture = hostile_fixture();
  loopwalk::write_whole_file(page, loopwalk::report::html_report(fixture.results, fixture.figures,
                                                                 {std::nullopt, "", view_of(fixture), "", {}}));
  const auto browser = testing_support::headless_chromium(scratch, {"--dump-dom", "file://" + page.string()});
  if (!browser) {
    GTEST_SKIP() << testing_support::no_chromium;
  }
  ASSERT_TRUE(browser->exited && browser->exit_status == 0) << browser->start_error << browser->err;
  EXPECT_EQ(count_of(browser->out, "<script"), 1U) << browser->out;
  EXPECT_EQ(browser->out.find("<title>CANARY"), std::string::npos) << browser->out;
}

// The issue's own case through the built driver: a results file whose build
// and machine hold every hostile text, recorded in a history, listed and
// drawn, and compared with a plot.
TEST(HostileText, TheDriverRecordsListsAndDrawsAHostileFileWithoutRunningIt) {
  const testing_support::ScratchFolder scratch;
  const fs::path& folder = scratch.path();
  Fixture fixture = plain_fixture();
  for (const Field& field : fields()) {
    if (field.name != "warning" && field.name != "results path" && field.name != "record") {
      field.set(fixture, every_hostile_text());
    }
  }
  fixture.figures = loopwalk::figures_of(fixture.results);
  const fs::path hostile = folder / "hostile.json";
  loopwalk::write_whole_file(hostile, loopwalk::report::json_text(fixture.results, fixture.figures));
  const Fixture plain = plain_fixture();
  const fs::path base = folder / "base.json";
  loopwalk::write_whole_file(base, loopwalk::report::json_text(plain.results, plain.figures));
  const fs::path database = folder / "history.sqlite";
  const auto driver = [&](std::vector<std::string> arguments) {
    loopwalk::ProcessOptions options;
    options.arguments = std::move(arguments);
    options.working_directory = folder;
    return loopwalk::run_process(testing_support::program_path("loopwalk"), options);
  };
  const bool drawn = loopwalk::find_in_path("gnuplot").has_value();
  const std::vector<std::string> commands[] = {
      {"history", "--db", database.string(), "--add", hostile.string()},
      {"history", "--db", database.string()},
      {"history", "--db", database.string(), "-p", "real-direct", "-n", "10", "--plot", (folder / "history").string()},
      {"compare", base.string(), hostile.string(), "--plot", (folder / "compare").string()},
      {"export", "--format", "markdown", hostile.string()},
  };
  for (const std::vector<std::string>& command : commands) {
    const loopwalk::ProcessResult run = driver(command);
    EXPECT_TRUE(run.exited && run.exit_status == 0) << command[0] << ' ' << command[1] << ": " << run.err;
    EXPECT_EQ(forbidden_character(run.out, Kind::terminal), "") << command[0] << ": " << loopwalk::one_safe_line(run.out);
    EXPECT_EQ(forbidden_character(run.err, Kind::terminal), "") << command[0] << ": " << loopwalk::one_safe_line(run.err);
    EXPECT_EQ(std::ranges::count(names_in(folder), std::string(canary)), 0) << command[0] << " ran a command";
  }
  // The listing shows the NUL of each field, not the text cut there.
  const loopwalk::ProcessResult listing = driver(commands[1]);
  EXPECT_NE(listing.out.find(R"(a\x00b)"), std::string::npos) << loopwalk::one_safe_line(listing.out);
  if (drawn) {
    for (const fs::path& picture : {folder / "history" / "history-real-direct-10.svg", folder / "compare" / "compare.svg"}) {
      EXPECT_TRUE(fs::exists(picture)) << picture;
    }
  }
}

// Compilers, flags and the cache folder to build with, which the build
// system would hand to a shell: each hostile text is refused on one safe
// line, as a compiler, as a flag set, as compare --run's compiler and in the
// cache's path, before anything is built.
TEST(HostileText, NoCompilerOrFlagOfTheBuildsRunsOrIsBuiltWith) {
  const testing_support::ScratchFolder scratch;
  const fs::path cache = scratch.path() / "cache";
  for (const Hostile& hostile : hostile_texts()) {
    if (hostile.text.find('\0') != std::string::npos) {
      continue; // a command line cannot carry NUL
    }
    const std::vector<std::string> commands[] = {
        {"builds", "--cache", cache.string(), "-c", hostile.text},
        {"builds", "--cache", cache.string(), "-c", "g++", "-f", hostile.text},
        {"builds", "--cache", cache.string(), "-c", "g++", "-f", "unconstrained: -O2 " + hostile.text},
        {"compare", "--run", "--cache", cache.string(), "-c", "g++," + hostile.text},
        {"builds", "--cache", (cache / hostile.text).string(), "-c", "g++"},
    };
    for (const std::vector<std::string>& command : commands) {
      loopwalk::ProcessOptions options;
      options.arguments = command;
      options.working_directory = scratch.path();
      const loopwalk::ProcessResult run = loopwalk::run_process(testing_support::program_path("loopwalk"), options);
      EXPECT_TRUE(run.exited && run.exit_status == 2) << hostile.name << ": " << loopwalk::one_safe_line(run.err);
      EXPECT_EQ(std::ranges::count(run.err, '\n'), 1) << hostile.name << ": " << loopwalk::one_safe_line(run.err);
      EXPECT_EQ(forbidden_character(run.err, Kind::terminal), "") << hostile.name << ": "
                                                                    << loopwalk::one_safe_line(run.err);
    }
    EXPECT_EQ(std::ranges::count(names_in(scratch.path()), std::string(canary)), 0) << hostile.name;
    EXPECT_FALSE(fs::exists(cache)) << hostile.name << ": built";
  }
}

// gnuplot's diagnostic is its error, not a warning before it, nor the blank
// line and the caret it writes around the failing command.
TEST(GnuplotFailure, QuotesTheErrorThatStoppedIt) {
  if (!loopwalk::find_in_path("gnuplot")) {
    GTEST_SKIP() << "gnuplot is not installed (tools/install-deps --checks installs it)";
  }
  const testing_support::ScratchFolder scratch;
  // A warning of the y range first, then the error of the x range.
  const std::string script = "set terminal svg\nset output svg_output\nset xrange [1:1]\nplot x\n";
  const loopwalk::PlotOutcome outcome = loopwalk::draw_plot(
      scratch.path(), loopwalk::report::stem_plot("broken", {.data = "# no points\n", .script = script}));
  ASSERT_TRUE(outcome.failure.has_value());
  EXPECT_EQ(*outcome.failure, "gnuplot failed: \"broken.gp\" line 4: x_min should not equal x_max!");
}

} // namespace
