/*
 * Declares the compare command and turns its parsed text into one of two option sets: a comparison
 * of results files, or with --run a timing of several builds in one run. add_compare_command binds
 * options to the strings of a CompareText, which must stay alive until CLI11 has parsed, and
 * compare_options_of reads them afterwards. FILES, --threshold, --format and --plot serve both
 * modes, while the options of add_run_flags are tied to --run. CLI11 enforces those ties; rules
 * that depend on how many builds or files there are get checked after the parse and raise
 * OptionError.
 */
#include "driver/cli/compare_flags.hpp"

#include "driver/cli/selection_flags.hpp"
#include "driver/cli/values.hpp"
#include "driver/model/comparison.hpp"
#include "driver/report/written_files.hpp"

#include <fmt/format.h>
#include <utility>

namespace loopwalk {

namespace {

// An unknown name is refused with the list of known ones. refuse must not return, since reading an
// empty optional is undefined.
report::ComparisonFormat format_of(const std::string& text) {
  const std::optional<report::ComparisonFormat> format = report::format_named(report::comparison_formats, text);
  if (!format) {
    refuse("--format", text, "is not a format of compare (" + report::format_names(report::comparison_formats) + ")");
  }
  return *format;
}

// --run and the flags that choose what it runs, each of them only with it.
void add_run_flags(CLI::App& compare, CompareText& text) {
  // Created before the other options of this function, since each of them is made to need this
  // pointer.
  CLI::Option* run =
      compare.add_flag("--run", text.run,
                       "time two or more builds in one run: DIR_A DIR_B ... are folders of programs (a "
                       "build's bin folder, or an installed level folder), the first the base; each row's "
                       "runs of every other build right next to A's on one processor, in turn first, the "
                       "pairs of a round in a shuffled order, each block of rounds running every build from fresh "
                       "copies of its programs, as a timed run does; B/A cpu, the figure the gate tests, is the "
                       "median of the pairs' processor-time ratios with its 95 % interval, tested by a sign "
                       "test on the pairs with Holm's adjustment over every row of every build, and net, "
                       "beside it, the ratio with each build's start-up taken off. Each row gets at least "
                       "the pairs that let a real change pass that adjustment, more with more builds. Every "
                       "folder must hold every program the run runs. Every record is checked; the run is "
                       "saved into the output folder, in the results format of builds in one run");
  // Makes CLI11 refuse the option when --run is absent, so the plain comparison need not look at
  // any of these values.
  const auto only_with_run = [&](CLI::Option* option) { option->needs(run); };
  for (CLI::Option* option :
       add_program_options(compare, text.selection, "explicit orders, comma-separated, instead of a size class")) {
    only_with_run(option);
  }
  // Set before the parse, so that without --size the string still names a size class and
  // parse_size has something valid to read. The exclusion below looks up --orders by name, which
  // works only because add_program_options has already added it; get_option throws for an unknown
  // name.
  text.size = name_of(CompareRunOptions{}.size);
  only_with_run(compare.add_option("-s,--size", text.size, "the size class, as for a timed run")
                    ->type_name("CLASS")
                    ->excludes(compare.get_option("--orders")));
  only_with_run(add_timeout_option(compare, text.selection));
  only_with_run(compare.add_option("--seed", text.seed, "seed of the rounds' shuffled order (default: a fresh one, recorded)")
                    ->type_name("N"));
  // The build flags other than --compilers end up with two needs: --compilers, from
  // add_build_list_flags, and --run, from here.
  for (CLI::Option* option : add_build_list_flags(compare, text.builds)) {
    only_with_run(option);
  }
  // The result of this call is not used, so both options are fetched by name to tie them to --run.
  add_pin_options(compare, text.pin, text.no_pin);
  only_with_run(compare.get_option("--pin"));
  only_with_run(compare.get_option("--no-pin"));
  only_with_run(compare.add_option("-o,--output", text.output,
                                   fmt::format("folder for {} (default: {}/{})",
                                               report::paired_builds_file_name, results_root, paired_builds_folder))
                    ->type_name("DIR"));
}

CompareRunOptions run_options_of(const CompareText& text, const CLI::App& compare) {
  CompareRunOptions options;
  // The selection is only a carrier here: its programs, orders and timeout move into the options,
  // and its other fields are dropped.
  Selection chosen = chosen_programs(text.selection, compare);
  options.programs = std::move(chosen.programs);
  options.orders = std::move(chosen.orders);
  options.timeout = chosen.timeout;
  // Passes a copy of the programs, so the builds to make and the run itself cover the same ones.
  // It has to follow the assignment of options.programs, or the list would be built for no
  // program.
  options.builds = build_list_of(text.builds, options.programs);
  // Builds to make and folders given count together: one requested build and one folder make 1 + 1
  // = 2 and pass, as do two folders without --compilers, while a single folder is refused.
  if (requests_of(options.builds).size() + text.files.size() < 2) {
    throw OptionError("--run: times two or more builds, DIR_A DIR_B ... or --compilers, not one");
  }
  if (!text.plot.empty()) {
    options.plot = text.plot;
  }
  options.size = parse_size("--size", text.size);
  // With --run the FILES arguments are folders of programs. Their order is kept, because the first
  // one is the base among them.
  options.bin_dirs.assign(text.files.begin(), text.files.end());
  options.seed = seed_of(text.seed);
  options.pin_cpu = pinned_processor_of(text.pin, text.no_pin);
  if (!text.output.empty()) {
    options.output = text.output;
  }
  // Without --threshold the optional stays empty, which is how later code can tell that no exit
  // status was asked for, even though a default threshold still governs the marks.
  if (!text.threshold.empty()) {
    options.threshold_percent = parse_threshold("--threshold", text.threshold);
  }
  options.format = format_of(text.format);
  return options;
}

} // namespace

CLI::App* add_compare_command(CLI::App& app, CompareText& text) {
  // The tolerance is kept as a fraction and shown in points, so 0.1 would read as 10. The text is
  // a format string: a literal brace added to it must be doubled, while a percent sign needs
  // nothing.
  CLI::App* compare = app.add_subcommand(
      "compare",
      fmt::format(
      "Puts the rows of every file in one table: the base's median (A) and each other file's "
      "median and ratio to A with its 95 % interval, then the geometric mean of the ratios per family "
      "and overall. The gate: a row is marked slower or faster only when its whole interval lies beyond "
      "the threshold and the test that its change is within the threshold gives p < 0.05 after Holm's "
      "step-down adjustment over all of a file's rows, which keeps the chance that two alike builds mark "
      "any row at 5 %, however many rows there are (a false-discovery rule such as Benjamini-Hochberg "
      "would let false rows through beside each real change, and one false row fails a gate). Separate "
      "files have no pairs: a row's ratio is the ratio of the medians of the kept wall times, its "
      "interval over each file's blocks of rounds (as a run's family ratios are formed), the two files' "
      "combined, and its test read off that interval; a file from before blocks has the bootstrap's "
      "interval and test over single runs instead, as a note says. Start-up rows (order 0) are shown, tested "
      "on their own and may be marked \"(start-up)\" as information; they never count as slower, nor "
      "set the exit status, nor enter the geometric means; as a process start moves between separate "
      "invocations on its own, a row or mean of separate files is marked only when its net time (its "
      "program's start-up taken off) moved past the threshold the same way too, and a row whose start-up "
      "is more than half of it is not tested; that net ratio is shown beside the ratio. Files of loopwalk counters compare the same way, a row per "
      "program, order and event, a count marked more or fewer when it moved past the threshold. Timed "
      "runs whose kernel rows moved together, the median of their ratios (start-ups taken off) not "
      "surely within the threshold (its 95 % interval reaches past it), or whose shares of fast-state "
      "runs differ by more than {:g} points, ran on a machine that changed between them (or are builds "
      "changed alike in every program, which separate runs cannot tell apart): it says so and marks "
      "none of that file's rows; builds timed in one run (with the run flag) are free of both rules. "
      "Their results file (one FILE alone) compares again as the run did. Exits with 2 when a file "
      "cannot be read; with a threshold given, with 1 when a row or an overall geometric mean is slower "
      "(counts more) than A past it, else 3 (inconclusive) when a file's machine changed. A run of "
      "builds also ends with 1 when a row of any build failed its check.",
      ComparisonSettings{}.state_share_tolerance * 100));
  // Zero or more values are accepted, because --run with --compilers may come without a folder.
  // The parser thus cannot demand a file, and compare_options_of does it for the plain comparison.
  compare->add_option("FILES", text.files,
                      fmt::format("BASE.json then one or more OTHER.json: {}, {} or {} (a run of builds, "
                                  "alone or as its builds); with --run, DIR_A DIR_B ..., which follow the builds of "
                                  "--compilers when it is given",
                                  report::json_file_name, report::counters_json_name,
                                  report::paired_builds_file_name))
      ->expected(0, -1);
  add_run_flags(*compare, text);
  compare->add_option("--threshold", text.threshold,
                      fmt::format("a change smaller than PCT % is not marked (default: {}); given, it also "
                                  "sets the exit status",
                                  ComparisonSettings{}.threshold_percent))
      ->type_name("PCT");
  // The first format is printed apart as the default, so the remaining names are listed from index
  // 1 to avoid repeating it.
  compare->add_option("--format", text.format,
                      fmt::format("{} (default), {}", report::comparison_formats.front().name,
                                  report::format_names(report::comparison_formats, 1)))
      ->type_name("FORMAT");
  compare->add_option("--plot", text.plot,
                      fmt::format("draw each file's time per family against the order into FOLDER "
                                  "({0}.svg, {0}.png; timed runs only, and a --run)",
                                  report::comparison_plot_stem))
      ->type_name("FOLDER");
  return compare;
}

// The alternative held by the result tells the caller which mode was asked for. Call it only after
// the parse, with the command that add_compare_command returned for this text.
std::variant<CompareOptions, CompareRunOptions> compare_options_of(const CompareText& text,
                                                                  const CLI::App& compare) {
  if (text.run) {
    return run_options_of(text, compare);
  }
  // Only an empty list is refused: a single file is valid, since the results of builds timed in
  // one run can stand alone.
  if (text.files.empty()) {
    throw OptionError("FILES is required");
  }
  CompareOptions options;
  options.files.assign(text.files.begin(), text.files.end());
  if (!text.threshold.empty()) {
    options.threshold_percent = parse_threshold("--threshold", text.threshold);
  }
  options.format = format_of(text.format);
  if (!text.plot.empty()) {
    options.plot = text.plot;
  }
  return options;
}

} // namespace loopwalk
