// loopwalk: builds nothing itself, but runs, verifies, times, compares and plots
// the suite's programs: those beside it in a build tree, or those of the
// instruction-set level it chooses in an installed tree (install_layout.hpp).
#include "suite/build_config.hpp"
#include "suite/catalog.hpp"
#include "suite/compare.hpp"
#include "suite/install_layout.hpp"
#include "suite/measure.hpp"
#include "suite/orders.hpp"
#include "suite/plot.hpp"
#include "suite/progress.hpp"
#include "suite/provenance.hpp"
#include "suite/report.hpp"
#include "suite/verify.hpp"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Exit statuses: every row passed; some row failed; the command could not run.
constexpr int status_passed = 0;
constexpr int status_failed = 1;
constexpr int status_error = 2;

void diagnose(const std::string& message) { std::cerr << "loopwalk: " << message << '\n'; }

std::chrono::milliseconds to_milliseconds(double seconds) {
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
}

std::string program_help() {
  std::string text = "programs or families, comma-separated (default: all):";
  std::string_view family;
  for (const suite::ProgramInfo& program : suite::all_programs()) {
    if (program.family != family) {
      family = program.family;
      text += "\n  " + std::string(family) + ":";
    }
    text += " " + std::string(program.name);
  }
  return text;
}

// The options shared by the timed run and the verification.
struct Selection {
  std::vector<std::string> programs;
  std::vector<std::int32_t> orders;
  std::string bin_dir; // empty: found from the driver's own folder
  std::string target;  // empty: the best level the CPU runs
  double timeout_seconds = 120;
};

void add_selection_options(CLI::App& app, Selection& selection) {
  app.add_option("-p,--programs", selection.programs, program_help())
      ->delimiter(',')
      ->type_name("NAMES");
  CLI::Option* bin_dir =
      app.add_option("--bin-dir", selection.bin_dir,
                     "folder the programs are taken from (default: beside the driver in its build "
                     "tree, or the installed level folder that --target chooses)")
          ->type_name("DIR");
  app.add_option("--target", selection.target,
                 "instruction-set level of the installed programs to run, e.g. x86-64 or "
                 "x86-64-v3 (default: the highest installed level this CPU supports)")
      ->type_name("LEVEL")
      ->excludes(bin_dir);
  app.add_option("--timeout", selection.timeout_seconds,
                 "seconds one run may take before it is killed and its row fails")
      ->check(CLI::PositiveNumber)
      ->type_name("SECONDS")
      ->capture_default_str();
}

// The selected programs, or nothing after a diagnostic.
std::optional<std::vector<const suite::ProgramInfo*>> selected_programs(const Selection& selection) {
  auto selected = suite::select_programs(selection.programs);
  if (const auto* unknown = std::get_if<std::string>(&selected)) {
    diagnose("no program or family is called \"" + *unknown + "\" (see loopwalk --help)");
    return std::nullopt;
  }
  return std::get<std::vector<const suite::ProgramInfo*>>(std::move(selected));
}

// Where the programs to run are, or nothing after a diagnostic.
std::optional<suite::ProgramSource> located_programs(const Selection& selection) {
  auto source = suite::program_source(selection.bin_dir, selection.target);
  if (const auto* error = std::get_if<std::string>(&source)) {
    diagnose(*error);
    return std::nullopt;
  }
  return std::get<suite::ProgramSource>(std::move(source));
}

// The explicit orders that fit a program; says once which ones do not.
std::vector<std::int32_t> listed_orders(const std::vector<std::int32_t>& orders,
                                        const suite::ProgramInfo& program) {
  std::vector<std::int32_t> kept = suite::orders_within_capacity(orders, program);
  if (kept.size() < orders.size()) {
    diagnose(std::string(program.name) + ": orders above its capacity " +
             std::to_string(program.capacity) + " are skipped");
  }
  return kept;
}

bool write_text_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out.flush());
}

struct RunOptions {
  Selection selection;
  std::string size = "default";
  int runs = 5;
  std::string output;
  bool no_plot = false;
};

int save_results(const std::vector<suite::Row>& rows, const RunOptions& options,
                 const suite::Provenance& provenance, const fs::path& bin_dir) {
  const fs::path folder = options.output.empty()
                              ? fs::path("results") / suite::build_label(provenance)
                              : fs::path(options.output);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    diagnose("cannot create the output folder " + folder.string() + ": " + error.message());
    return status_error;
  }
  const suite::RunDescription description{options.selection.orders.empty() ? options.size : "list",
                                          options.runs, 1, options.selection.timeout_seconds,
                                          bin_dir.string()};
  std::ostringstream json;
  suite::write_json(json, rows, provenance, description);
  std::ostringstream csv;
  suite::write_csv(csv, rows, provenance);
  std::vector<fs::path> written{folder / "suite.json", folder / "suite.csv"};
  if (!write_text_file(written[0], json.str()) || !write_text_file(written[1], csv.str())) {
    diagnose("cannot write the results into " + folder.string());
    return status_error;
  }
  if (!options.no_plot) {
    const suite::PlotOutcome plot = suite::plot_times(
        rows, folder, "loopwalk: " + suite::build_summary(provenance));
    written.insert(written.end(), plot.files.begin(), plot.files.end());
    if (!plot.note.empty()) {
      diagnose(plot.note);
    }
  }
  std::cout << "\nWritten:";
  for (const fs::path& path : written) {
    std::cout << ' ' << path.string();
  }
  std::cout << '\n';
  return status_passed;
}

int run_suite(const RunOptions& options) {
  const auto programs = selected_programs(options.selection);
  if (!programs) {
    return status_error;
  }
  const auto size = suite::parse_size_class(options.size);
  if (!size) {
    diagnose("no size class is called \"" + options.size + "\" (quick, default or full)");
    return status_error;
  }
  const std::vector<suite::Job> jobs =
      suite::plan_jobs(*programs, [&](const suite::ProgramInfo& program) {
        return options.selection.orders.empty() ? suite::orders_for(*size, program)
                                                : listed_orders(options.selection.orders, program);
      });
  if (jobs.empty()) {
    diagnose("nothing to run: no selected program takes any of the orders");
    return status_error;
  }

  const auto source = located_programs(options.selection);
  if (!source) {
    return status_error;
  }
  suite::Provenance provenance = suite::collect_provenance();
  suite::record_target(provenance, source->target, source->choice);
  const suite::MeasureSettings settings{source->folder, options.runs,
                                        to_milliseconds(options.selection.timeout_seconds)};
  std::vector<suite::Row> rows;
  {
    suite::Progress progress(stderr);
    for (std::size_t index = 0; index < jobs.size(); ++index) {
      const suite::Job& job = jobs[index];
      const std::string label = "[" + std::to_string(index + 1) + "/" + std::to_string(jobs.size()) +
                                "] " + std::string(job.program->name) +
                                (job.order ? " " + std::to_string(*job.order) : "");
      rows.push_back(suite::measure(job, settings, [&](int run, int runs) {
        // Off a terminal, one line per row rather than per run.
        if (progress.on_terminal()) {
          progress.show(label + (run == 0 ? ", warm-up"
                                          : ", run " + std::to_string(run) + " of " +
                                                std::to_string(runs)));
        } else if (run == 0) {
          progress.show(label + ": a warm-up and " + std::to_string(runs) + " counted runs");
        }
      }));
    }
  }

  std::cout << "Build: " << suite::build_summary(provenance) << "\n\n";
  suite::print_table(std::cout, rows);
  std::cout << '\n';
  suite::print_failures(std::cout, rows);
  suite::print_ratios(std::cout, rows);
  const int saved = save_results(rows, options, provenance, source->folder);
  if (saved != status_passed) {
    return saved;
  }
  const bool all_passed = std::ranges::all_of(rows, [](const suite::Row& row) { return row.passed(); });
  return all_passed ? status_passed : status_failed;
}

struct VerifyOptions {
  Selection selection;
  unsigned workers = std::max(1U, std::thread::hardware_concurrency());
};

int run_verification(const VerifyOptions& options) {
  const auto programs = selected_programs(options.selection);
  if (!programs) {
    return status_error;
  }
  const std::vector<suite::Job> jobs =
      suite::plan_jobs(*programs, [&](const suite::ProgramInfo& program) {
        return options.selection.orders.empty() ? suite::verification_orders(program)
                                                : listed_orders(options.selection.orders, program);
      });
  if (jobs.empty()) {
    diagnose("nothing to verify: no selected program takes any of the orders");
    return status_error;
  }
  const auto source = located_programs(options.selection);
  if (!source) {
    return status_error;
  }
  const suite::VerifySettings settings{source->folder, options.workers,
                                       to_milliseconds(options.selection.timeout_seconds)};
  std::vector<suite::Row> failed;
  {
    suite::Progress progress(stderr);
    std::size_t shown_tenth = 0;
    failed = suite::verify(jobs, settings, [&](std::size_t checked, std::size_t total,
                                                std::size_t mismatches) {
      // Off a terminal, one line per tenth of the work.
      const std::size_t tenth = checked * 10 / total;
      if (progress.on_terminal() || tenth > shown_tenth) {
        shown_tenth = tenth;
        progress.show("verify: " + std::to_string(checked) + " of " + std::to_string(total) +
                      " runs checked, " + std::to_string(mismatches) + " failed");
      }
    });
  }
  for (const suite::Row& row : failed) {
    std::cout << row.job.program->name << ' '
              << (row.job.order ? std::to_string(*row.job.order) : "-") << ": " << row.failure
              << '\n';
  }
  std::cout << "Verified " << jobs.size() << " runs of " << programs->size() << " programs on "
            << settings.workers << " workers: "
            << (failed.empty() ? "every record is the expected one"
                               : std::to_string(failed.size()) + " failed")
            << ".\n";
  return failed.empty() ? status_passed : status_failed;
}

int run_comparison(const std::string& first, const std::string& second) {
  const auto a = suite::load_results(first);
  const auto b = suite::load_results(second);
  for (const auto* loaded : {&a, &b}) {
    if (const auto* error = std::get_if<std::string>(loaded)) {
      diagnose(*error);
      return status_error;
    }
  }
  suite::print_comparison(std::cout, std::get<suite::ResultSet>(a), std::get<suite::ResultSet>(b));
  return status_passed;
}

// Builds the command line, parses it and runs the chosen command.
int run_command_line(int argc, char** argv) {
  CLI::App app{"Runs every program of the suite as a fresh process at each selected order: one\n"
               "warm-up run and K counted runs, every output checked byte for byte against the\n"
               "oracle. Prints the table and the family ratios, writes suite.json, suite.csv\n"
               "and the plots times.svg and times.png (with gnuplot) into the output folder.\n"
               "Exits with 1 when any row failed.",
               "loopwalk"};
  app.set_version_flag("--version", std::string("loopwalk ") + suite::build_config::version);
  RunOptions run;
  add_selection_options(app, run.selection);
  app.add_option("-s,--size", run.size,
                 "named set of orders: quick (a smoke test in seconds), default (every program at "
                 "its capacity and below it, about two minutes on two cores), full (a log-spaced "
                 "sweep for the plot); each program runs those up to its capacity:" +
                     suite::describe_size_classes())
      ->type_name("CLASS")
      ->capture_default_str();
  app.add_option("-n,--orders", run.selection.orders,
                 "explicit orders, comma-separated, instead of a size class; orders above a "
                 "program's capacity are skipped for it")
      ->delimiter(',')
      ->check(CLI::PositiveNumber)
      ->type_name("LIST")
      ->excludes("--size");
  app.add_option("-k,--runs", run.runs, "counted runs per program and order, after one warm-up")
      ->check(CLI::Range(1, 1000))
      ->type_name("K")
      ->capture_default_str();
  app.add_option("-o,--output", run.output,
                 "folder for the results and plots (default: results/<compiler>-<version>)")
      ->type_name("DIR");
  app.add_flag("--no-plot", run.no_plot, "write no plot files (times.*)");

  VerifyOptions verify_options;
  CLI::App* verify = app.add_subcommand(
      "verify", "Checks without timing every order from 1 to the capacity of the 500-capacity "
                "programs and a spread of orders up to 2000 for the character programs, on every "
                "core, and reports each mismatch.");
  add_selection_options(*verify, verify_options.selection);
  verify->add_option("-n,--orders", verify_options.selection.orders,
                     "explicit orders, comma-separated, instead of the full spread")
      ->delimiter(',')
      ->check(CLI::PositiveNumber)
      ->type_name("LIST");
  verify->add_option("-j,--jobs", verify_options.workers, "programs run at once (default: cores)")
      ->check(CLI::Range(1U, 1024U));

  std::string first;
  std::string second;
  CLI::App* compare = app.add_subcommand(
      "compare", "Prints B's median wall time over A's, program by program and order by order, "
                 "from two suite.json files, and marks rows whose min-max ranges do not overlap.");
  compare->add_option("A", first, "the first suite.json")->required();
  compare->add_option("B", second, "the second suite.json")->required();
  app.require_subcommand(0, 1);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? status_passed : status_error;
  }
  if (verify->parsed()) {
    return run_verification(verify_options);
  }
  if (compare->parsed()) {
    return run_comparison(first, second);
  }
  return run_suite(run);
}

} // namespace

int main(int argc, char** argv) {
  // An error no command handles itself (a failing file system call, memory
  // running out) ends the run with a diagnostic rather than an abort.
  try {
    return run_command_line(argc, argv);
  } catch (const std::exception& error) {
    diagnose(error.what());
    return status_error;
  }
}
