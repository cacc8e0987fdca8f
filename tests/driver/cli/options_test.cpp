// The command line: what each option accepts, and the message for what it
// refuses.
#include "driver/cli/options.hpp"

#include "driver/measures/affinity.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sched.h>

namespace {

// Parses the arguments as a shell would pass them. The program's name goes in first, since
// parse_command_line takes an argv like main's, whose element 0 is not an argument. The result is
// a variant holding the options of the command that was named; a refused line comes out as an
// OptionError, which the tests of refusals catch.
loopwalk::Command parsed(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "loopwalk");
  std::vector<const char*> argv;
  argv.reserve(arguments.size());
  // argv points into the strings of arguments, so the name must already be in place: a later
  // insertion would move the strings and leave the pointers behind.
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  return loopwalk::parse_command_line(static_cast<int>(argv.size()), argv.data());
}

// For lines without a subcommand, which are timed runs. The options of another command make
// std::get throw std::bad_variant_access, which fails the test.
loopwalk::RunOptions run_of(std::vector<std::string> arguments) {
  return std::get<loopwalk::RunOptions>(parsed(std::move(arguments)));
}

TEST(Options, Defaults) {
  const loopwalk::RunOptions run = run_of({});
  EXPECT_EQ(run.selection.programs.size(), 11U);
  // An explicit list of orders and a size class exclude each other on the command line, so the
  // empty optional tells that no list was given and the size class stands.
  EXPECT_FALSE(run.selection.orders.has_value());
  EXPECT_EQ(run.selection.timeout, std::chrono::seconds(120));
  EXPECT_EQ(run.size, loopwalk::SizeClass::standard);
  EXPECT_EQ(run.stopping.min_runs, 6);
  EXPECT_EQ(run.stopping.max_runs, 100);
  // Held as shares, not percentages: 0.02 is what a user types as 2 or 2%.
  EXPECT_DOUBLE_EQ(run.stopping.precision, 0.02);
  EXPECT_DOUBLE_EQ(run.stopping.ratio_precision, 0.025);
  // The budget is an optional; comparing it with 8.0 also fails when it is empty.
  EXPECT_EQ(run.stopping.time_budget, 8.0);
  EXPECT_FALSE(run.seed.has_value());
  // Pinned unless told not to, to the last processor the driver may run on.
  EXPECT_EQ(run.pin_cpu, loopwalk::allowed_processors().back());
  EXPECT_FALSE(run.output.has_value());
  EXPECT_TRUE(run.plot);
  // As many workers as there are processors the driver may run on, which
  // taskset and container limits narrow.
  const std::size_t allowed = loopwalk::allowed_processors().size();
  EXPECT_EQ(std::get<loopwalk::VerifyOptions>(parsed({"verify"})).workers, allowed);
  EXPECT_TRUE(std::holds_alternative<loopwalk::ShowVersion>(parsed({"--version"})));
  EXPECT_TRUE(std::holds_alternative<loopwalk::ShowVersion>(parsed({"-V"})));
  const auto counters = std::get<loopwalk::CountersOptions>(parsed({"counters"}));
  EXPECT_EQ(counters.selection.programs.size(), 11U);
  EXPECT_EQ(counters.size, loopwalk::SizeClass::standard);
  EXPECT_EQ(counters.selection.timeout, std::chrono::hours(1)); // a simulation is slow
  EXPECT_EQ(counters.workers, allowed);
  EXPECT_TRUE(counters.plot);
}

// A processor outside the driver's affinity mask cannot be pinned to: the
// kernel would refuse it only at the first run, or a wider mask set later
// would let it through.
TEST(Options, RefusesToPinOutsideTheProcessorsAllowed) {
  const std::vector<int> allowed = loopwalk::allowed_processors();
  int outside = 0;
  // Finds the lowest number missing from the allowed ones: for 0, 1 and 3 it stops at 2, and for 0
  // to 3 at 4, which may name a processor the machine lacks but is refused in the same way.
  while (std::ranges::find(allowed, outside) != allowed.end()) {
    ++outside;
  }
  // Numbers from CPU_SETSIZE on fall to the range check, which words its refusal differently, so
  // with no gap below it there is nothing to test.
  if (outside >= CPU_SETSIZE) {
    GTEST_SKIP() << "every processor is allowed";
  }
  try {
    parsed({"--pin", std::to_string(outside)});
    // Reached when parsed returns instead of throwing; without it an accepted pin would pass the
    // test.
    ADD_FAILURE() << "--pin " << outside << " was accepted";
  } catch (const loopwalk::OptionError& error) {
    // The whole message is compared, so it must list the allowed processors in the short form of
    // processor_list, 0-3 for instance.
    EXPECT_EQ(std::string(error.what()),
              "--pin: \"" + std::to_string(outside) + "\" is not among the processors this driver may run on (" +
                  loopwalk::processor_list(allowed) + ")");
  }
}

TEST(ProcessorList, PinsByDefaultToTheLastProcessorAllowed) {
  EXPECT_EQ(loopwalk::default_pinned_processor({0}), 0);
  EXPECT_EQ(loopwalk::default_pinned_processor({0, 1, 2, 3}), 3);
  // Gives the processor's own number, not its place in the list: 9 for the processors 5 and 9,
  // where the place would be 1.
  EXPECT_EQ(loopwalk::default_pinned_processor({5, 9}), 9);
}

TEST(ProcessorList, JoinsRunsOfProcessors) {
  EXPECT_EQ(loopwalk::processor_list({0}), "0");
  EXPECT_EQ(loopwalk::processor_list({0, 1, 2, 3}), "0-3");
  // Neighbours join into a range from two on: 0 stands alone, 2 and 3 give 2-3, 8 stands alone,
  // and 10 and 11 give 10-11. The gap at 1 is not bridged.
  EXPECT_EQ(loopwalk::processor_list({0, 2, 3, 8, 10, 11}), "0,2-3,8,10-11");
  EXPECT_EQ(loopwalk::processor_list({12, 13}), "12-13");
}

TEST(Options, AcceptsDecimalValues) {
  using Orders = std::vector<std::int32_t>;
  // A leading zero does not mean octal: 010 is ten, not eight. The same holds below for 08, which
  // is no octal number at all, for 0042 and for 03.
  EXPECT_EQ(run_of({"-n", "010"}).selection.orders, Orders{10});
  // A plus sign, zero and the largest 32-bit value pass; one more, 2147483648, is refused as out
  // of range.
  EXPECT_EQ(run_of({"-n", "+7,0,2147483647"}).selection.orders, (Orders{7, 0, 2147483647}));
  // Negative orders are parsed too. The equals sign ties the value to its option, so that it
  // cannot be taken for another option.
  EXPECT_EQ(run_of({"--orders=-5"}).selection.orders, Orders{-5});
  // -k sets the floor and the ceiling together, so the number of runs is fixed, which is why it
  // excludes --min-runs. 1000 is the highest it accepts.
  const loopwalk::RunOptions fixed = run_of({"-k", "1000"});
  EXPECT_EQ(fixed.stopping.min_runs, 1000);
  EXPECT_EQ(fixed.stopping.max_runs, 1000);
  // A floor equal to the ceiling is accepted, while a ceiling below the floor is refused. The
  // percent sign is optional: 0.5% gives 0.005, and the bare 3 further down gives 0.03.
  const loopwalk::RunOptions adaptive =
      run_of({"--min-runs", "8", "--max-runs", "08", "--precision", "0.5%", "--ratio-precision", "1%", "--max-time",
              "20"});
  EXPECT_EQ(adaptive.stopping.min_runs, 8);
  EXPECT_EQ(adaptive.stopping.max_runs, 8);
  EXPECT_DOUBLE_EQ(adaptive.stopping.precision, 0.005);
  EXPECT_DOUBLE_EQ(adaptive.stopping.ratio_precision, 0.01);
  EXPECT_EQ(adaptive.stopping.time_budget, 20.0);
  EXPECT_DOUBLE_EQ(run_of({"--precision", "3"}).stopping.precision, 0.03);
  EXPECT_EQ(run_of({"--seed", "0042"}).seed, 42U);
  const int allowed = loopwalk::allowed_processors().back();
  EXPECT_EQ(run_of({"--pin", std::to_string(allowed)}).pin_cpu, allowed);
  EXPECT_FALSE(run_of({"--no-pin"}).pin_cpu.has_value());
  EXPECT_EQ(run_of({"--timeout", "0.5"}).selection.timeout, std::chrono::milliseconds(500));
  // Both limits are inclusive: 86400 s and 0.001 s pass, 86400.001 and 0.0001 are refused. A
  // number may start with its decimal point.
  EXPECT_EQ(run_of({"--timeout", "86400"}).selection.timeout, std::chrono::hours(24));
  EXPECT_EQ(run_of({"--timeout", ".001"}).selection.timeout, std::chrono::milliseconds(1));
  EXPECT_EQ(run_of({"-s", "quick"}).size, loopwalk::SizeClass::quick);
  // A family stands for its programs: real gives three, and ratiosum is one more. The selection
  // does not follow the order typed: real-direct comes first although ratiosum was named first.
  const loopwalk::RunOptions picked = run_of({"-p", "ratiosum,real", "--no-plot", "-o", "out"});
  ASSERT_EQ(picked.selection.programs.size(), 4U);
  EXPECT_EQ(picked.selection.programs.front()->name, "real-direct");
  EXPECT_FALSE(picked.plot);
  EXPECT_EQ(picked.output, "out");
  EXPECT_EQ(std::get<loopwalk::VerifyOptions>(parsed({"verify", "-j", "03"})).workers, 3U);
  const auto counters = std::get<loopwalk::CountersOptions>(
      parsed({"counters", "-p", "char", "-s", "quick", "-j", "2", "-o", "out", "--no-plot", "--timeout", "30"}));
  // char is a family of three programs, as bool is one of four in the comparison of builds below.
  EXPECT_EQ(counters.selection.programs.size(), 3U);
  EXPECT_EQ(counters.size, loopwalk::SizeClass::quick);
  EXPECT_EQ(counters.workers, 2U);
  EXPECT_EQ(counters.output, "out");
  EXPECT_FALSE(counters.plot);
  EXPECT_EQ(counters.selection.timeout, std::chrono::seconds(30));
}

TEST(Options, ReadsTheComparisonExportAndHistoryCommands) {
  // Result files and the folders of builds are positional words alike; --run decides whether the
  // line gives CompareOptions or CompareRunOptions.
  const auto compare = std::get<loopwalk::CompareOptions>(
      parsed({"compare", "a.json", "b.json", "c.json", "--threshold", "2.5", "--format", "csv"}));
  EXPECT_EQ(compare.files, (std::vector<std::filesystem::path>{"a.json", "b.json", "c.json"}));
  EXPECT_EQ(compare.threshold_percent, 2.5);
  EXPECT_EQ(compare.format, loopwalk::report::ComparisonFormat::csv);
  EXPECT_FALSE(compare.plot.has_value());
  const auto plain = std::get<loopwalk::CompareOptions>(parsed({"compare", "a.json", "b.json"}));
  EXPECT_FALSE(plain.threshold_percent.has_value()) << "no threshold: no failing status";
  EXPECT_EQ(plain.format, loopwalk::report::ComparisonFormat::table);

  // The first allowed processor, since the default is the last: where more than one is allowed,
  // the check below cannot pass on a --pin that was ignored.
  const int first_allowed = loopwalk::allowed_processors().front();
  const auto paired = std::get<loopwalk::CompareRunOptions>(
      parsed({"compare", "--run", "old/bin", "new/bin", "other/bin", "-p", "bool", "-n", "100,500", "--pin",
              std::to_string(first_allowed), "--seed", "7", "--threshold", "5", "-o", "out", "--plot", "drawn"}));
  EXPECT_EQ(paired.bin_dirs, (std::vector<std::filesystem::path>{"old/bin", "new/bin", "other/bin"}));
  EXPECT_EQ(paired.programs.size(), 4U);
  EXPECT_EQ(paired.orders, (std::vector<std::int32_t>{100, 500}));
  EXPECT_EQ(paired.pin_cpu, first_allowed);
  EXPECT_EQ(paired.seed, 7U);
  EXPECT_EQ(paired.threshold_percent, 5.0);
  EXPECT_EQ(paired.output, "out");
  EXPECT_EQ(paired.plot, "drawn");
  const auto paired_defaults = std::get<loopwalk::CompareRunOptions>(parsed({"compare", "--run", "a", "b"}));
  EXPECT_EQ(paired_defaults.size, loopwalk::SizeClass::standard);
  EXPECT_EQ(paired_defaults.pin_cpu, loopwalk::allowed_processors().back()) << "pinned as a timed run";
  EXPECT_FALSE(paired_defaults.output.has_value());
  EXPECT_FALSE(paired_defaults.plot.has_value());
  EXPECT_FALSE(std::get<loopwalk::CompareRunOptions>(parsed({"compare", "--run", "a", "b", "--no-pin"})).pin_cpu);

  const auto exported =
      std::get<loopwalk::ExportOptions>(parsed({"export", "--format", "hyperfine", "a.json"}));
  EXPECT_EQ(exported.format, loopwalk::report::ExportFormat::hyperfine);
  EXPECT_EQ(exported.file, "a.json");

  // A bare history names no program and is accepted; an order or a plot without a program is
  // refused, as the cases of refusal show.
  const auto listed = std::get<loopwalk::HistoryOptions>(parsed({"history"}));
  EXPECT_EQ(listed.database, "results/history.sqlite");
  EXPECT_FALSE(listed.program.has_value());
  const auto shown = std::get<loopwalk::HistoryOptions>(
      parsed({"history", "--db", "h.sqlite", "--merge", "x.sqlite", "--merge", "y.sqlite", "-p",
              "ratiosum"}));
  EXPECT_EQ(shown.database, "h.sqlite");
  // Each --merge adds a file to the list instead of replacing the one before.
  EXPECT_EQ(shown.merge.size(), 2U);
  EXPECT_EQ(shown.program, "ratiosum");
  EXPECT_FALSE(shown.order.has_value()) << "a program that reads no order";
  // Unlike the timed run's list, -n is one order here, held as a single optional number.
  EXPECT_EQ(std::get<loopwalk::HistoryOptions>(parsed({"history", "-p", "real-direct", "-n", "0500"})).order,
            500);
  // The names history's flags had before they matched the timed run's.
  const auto old_names =
      std::get<loopwalk::HistoryOptions>(parsed({"history", "--program", "real-direct", "--order", "50"}));
  EXPECT_EQ(old_names.program, "real-direct");
  EXPECT_EQ(old_names.order, 50);
  const auto new_names =
      std::get<loopwalk::HistoryOptions>(parsed({"history", "--programs", "real-direct", "--orders", "50"}));
  EXPECT_EQ(new_names.program, "real-direct");
  EXPECT_EQ(new_names.order, 50);

  // Recording is on with no database named; --db names one and --no-history switches recording
  // off, so giving both is refused.
  EXPECT_TRUE(run_of({}).record_history);
  EXPECT_FALSE(run_of({}).history.has_value());
  EXPECT_FALSE(run_of({"--no-history"}).record_history);
  EXPECT_EQ(run_of({"--db", "h.sqlite"}).history, "h.sqlite");
}

// The builds of a list: every compiler at every level, first with no extra
// flags and then with each set; a set marked unconstrained may break the
// walk, and builds that way.
TEST(Options, ReadsTheBuildsOfAList) {
  const auto builds = std::get<loopwalk::BuildsOptions>(
      parsed({"builds", "-c", "g++-11,/usr/bin/clang++", "-l", "native,x86-64", "-f", "-O2 -fno-tree-vectorize",
              "-f", "unconstrained: -ffast-math", "-p", "real", "--cache", "kept"}));
  // 2 compilers by 2 levels by 3 flag sets, the empty one and the two given, make 12. The compiler
  // changes slowest and the flags fastest, so a build's place is 6 x compiler + 3 x level + set,
  // each counted from 0: g++-11 x86-64 without flags is 0 + 3 + 0 = 3, and clang++ native is 6.
  const std::vector<loopwalk::BuildRequest> requests = loopwalk::requests_of(builds.list);
  // ASSERT, not EXPECT: the checks below index the list, and a shorter one would be read past its
  // end.
  ASSERT_EQ(requests.size(), 12U);
  EXPECT_EQ(loopwalk::label_of(requests[0]), "g++-11 native");
  EXPECT_EQ(loopwalk::label_of(requests[1]), "g++-11 native -O2 -fno-tree-vectorize");
  EXPECT_EQ(loopwalk::label_of(requests[2]), "g++-11 native unconstrained: -ffast-math");
  EXPECT_EQ(loopwalk::label_of(requests[3]), "g++-11 x86-64");
  EXPECT_EQ(loopwalk::label_of(requests[6]), "/usr/bin/clang++ native");
  // A set without the mark counts as faithful, because flags such as -ffast-math are refused
  // unless the set is marked; the next set holds that very flag and is accepted for its mark.
  EXPECT_EQ(loopwalk::walk_of(requests[1].flags), "faithful");
  EXPECT_EQ(loopwalk::walk_of(requests[2].flags), "unconstrained");
  EXPECT_EQ(builds.list.programs.size(), 3U);
  EXPECT_EQ(builds.list.cache, "kept");

  // The mark with no flags after it is still a set of its own: it makes a second build beside the
  // plain one, with no extra words. A blank set without the mark is refused.
  const auto bare = std::get<loopwalk::BuildsOptions>(parsed({"builds", "-c", "g++", "-f", "unconstrained:"}));
  ASSERT_EQ(loopwalk::requests_of(bare.list).size(), 2U);
  EXPECT_TRUE(loopwalk::requests_of(bare.list)[1].flags.words.empty());
  EXPECT_EQ(loopwalk::requests_of(bare.list)[1].level, "native") << "the default level";

  // compare --run times the builds first, then the folders named.
  const auto run =
      std::get<loopwalk::CompareRunOptions>(parsed({"compare", "--run", "-c", "g++,clang++", "prebuilt/bin"}));
  // Two compilers at the default level without flags give two builds; the folder named is kept
  // apart in bin_dirs and not counted among them.
  EXPECT_EQ(loopwalk::requests_of(run.builds).size(), 2U);
  EXPECT_EQ(run.bin_dirs, (std::vector<std::filesystem::path>{"prebuilt/bin"}));
  // Without -c there is nothing to build, and the folders named are the whole comparison.
  EXPECT_TRUE(std::get<loopwalk::CompareRunOptions>(parsed({"compare", "--run", "a", "b"})).builds.compilers.empty());
}

TEST(Options, RefusesWithAMessageNamingTheOptionAndTheValue) {
  // Shared by --timeout and --max-time, which are held to the same range; each case puts the
  // option and the value in front.
  const std::string timeout_rule =
      "is not a time limit: give seconds as a decimal number from 0.001 to 86400 (24 hours)";
  // Each case holds a command line and a part its message must contain. A refusal can rest on a
  // default: --max-runs 5 fails against the floor of 6. The form is judged before the range, so
  // --seed -1 is out of range while -k 0x5 is no integer. Values are quoted escaped and bounded:
  // 300 nines are cut to 40 with the length beside them, and the escape byte before [2J appears as
  // the four characters \x1b.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"-n", "0x10"}, R"(--orders: "0x10" is not a decimal integer)"},
      {{"-n", "1e3"}, R"(--orders: "1e3" is not a decimal integer)"},
      {{"-n", "five"}, R"(--orders: "five" is not a decimal integer)"},
      {{"-n", "--7"}, R"(--orders: "--7" is not a decimal integer)"},
      {{"-n", "5,,6"}, R"(--orders: "5,,6" has an empty order: give decimal integers separated by commas)"},
      {{"-n", "2147483648"}, R"(--orders: "2147483648" is out of range (-2147483648 to 2147483647))"},
      {{"-n", std::string(300, '9')},
       R"(--orders: ")" + std::string(40, '9') + R"x(... (300 bytes)" is out of range (-2147483648 to 2147483647))x"},
      {{"-k", "0"}, R"(--runs: "0" is out of range (1 to 1000))"},
      {{"-k", "0x5"}, R"(--runs: "0x5" is not a decimal integer)"},
      {{"-k", "5", "--min-runs", "3"}, "excludes"},
      {{"--min-runs", "0"}, R"(--min-runs: "0" is out of range (1 to 1000))"},
      {{"--min-runs", "10", "--max-runs", "9"}, R"(--max-runs: "9" is below --min-runs 10)"},
      {{"--max-runs", "5"}, R"(--max-runs: "5" is below --min-runs 6)"},
      {{"--precision", "0"}, R"(--precision: "0" is not a percentage)"},
      {{"--precision", "150%"}, R"(--precision: "150%" is not a percentage)"},
      {{"--precision", "2%%"}, R"(--precision: "2%%" is not a percentage)"},
      {{"--precision", "-1"}, R"(--precision: "-1" is not a percentage)"},
      {{"--ratio-precision", "0"}, R"(--ratio-precision: "0" is not a percentage)"},
      {{"--max-time", "0"}, R"(--max-time: "0" )" + timeout_rule},
      {{"--seed", "-1"}, R"(--seed: "-1" is out of range)"},
      {{"--pin", "x"}, R"(--pin: "x" is not a decimal integer)"},
      {{"--pin", "5000"}, R"(--pin: "5000" is out of range (0 to 1023))"},
      {{"--pin", "0", "--no-pin"}, "excludes"},
      {{"--timeout", "0"}, R"(--timeout: "0" )" + timeout_rule},
      {{"--timeout", "0.0001"}, R"(--timeout: "0.0001" )" + timeout_rule},
      {{"--timeout", "-1"}, R"(--timeout: "-1" )" + timeout_rule},
      {{"--timeout", "nan"}, R"(--timeout: "nan" )" + timeout_rule},
      {{"--timeout", "inf"}, R"(--timeout: "inf" )" + timeout_rule},
      {{"--timeout", "1e300"}, R"(--timeout: "1e300" )" + timeout_rule},
      {{"--timeout", "1e10"}, R"(--timeout: "1e10" )" + timeout_rule},
      {{"--timeout", "86400.001"}, R"(--timeout: "86400.001" )" + timeout_rule},
      {{"--timeout", "1.2.3"}, R"(--timeout: "1.2.3" )" + timeout_rule},
      {{"-p", ","}, R"(--programs: "," has an empty name: give programs or families separated by commas)"},
      {{"-p", "real,"}, R"(--programs: "real," has an empty name: give programs or families separated by commas)"},
      {{"-p", "real-direct,nonesuch"}, R"(--programs: no program or family is called "nonesuch" (see loopwalk --help))"},
      {{"-p", "\x1b[2J"}, R"(--programs: no program or family is called "\x1b[2J" (see loopwalk --help))"},
      {{"-s", "huge"}, R"(--size: "huge" is not a size class (quick, default or full))"},
      {{"verify", "-j", "0"}, R"(--jobs: "0" is out of range (1 to 1024))"},
      {{"-s", "quick", "-n", "5"}, "excludes"},
      {{"counters", "-j", "0"}, R"(--jobs: "0" is out of range (1 to 1024))"},
      {{"counters", "-s", "huge"}, R"(--size: "huge" is not a size class (quick, default or full))"},
      {{"counters", "-s", "quick", "-n", "5"}, "excludes"},
      {{"--no-such-option"}, "--no-such-option"},
      {{"compare", "a.json", "b.json", "--threshold", "-1"},
       R"(--threshold: "-1" is not a threshold: give a percentage as a decimal number from 0 to 1000)"},
      {{"compare", "a.json", "b.json", "--threshold", "5%"}, R"(--threshold: "5%" is not a threshold)"},
      {{"compare", "a.json", "b.json", "--threshold", "nan"}, R"(--threshold: "nan" is not a threshold)"},
      {{"compare", "a.json", "b.json", "--threshold", "1001"}, R"(--threshold: "1001" is not a threshold)"},
      {{"compare", "a.json", "b.json", "--format", "xml"},
       R"(--format: "xml" is not a format of compare (table, markdown, json or csv))"},
      {{"compare", "a.json", "b.json", "-p", "bool"}, "--programs requires --run"},
      {{"compare", "a.json", "b.json", "--pin", "0"}, "--pin requires --run"},
      {{"compare", "--run", "a"}, "--run: times two or more builds, DIR_A DIR_B ... or --compilers, not one"},
      {{"compare", "--run", "a", "b", "-s", "quick", "-n", "5"}, "excludes"},
      {{"compare", "--run", "a", "b", "-p", "nonesuch"}, R"(--programs: no program or family is called "nonesuch")"},
      // Compilers and flags reach the build system, which runs them through a shell.
      {{"builds"}, "--compilers is required"},
      {{"builds", "-c", "g++,"}, R"(--compilers: "g++," has an empty name: give compilers separated by commas)"},
      {{"builds", "-c", "g++;touch x"}, R"(--compilers: "g++;touch x" is no compiler command)"},
      {{"builds", "-c", "-g++"}, R"(--compilers: "-g++" is no compiler command)"},
      {{"builds", "-c", "g++", "-l", "x86-64-v2"},
       R"(--levels: "x86-64-v2" is not a level (x86-64, x86-64-v3, x86-64-v4, native))"},
      {{"builds", "-c", "g++", "-f", "-ffast-math"},
       R"(--flags: "-ffast-math" holds "-ffast-math", which breaks the stated walks: start the set with )"
       R"("unconstrained:")"},
      {{"builds", "-c", "g++", "-f", "-O2 -ffp-contract=fast"}, R"(holds "-ffp-contract=fast", which breaks)"},
      {{"builds", "-c", "g++", "-f", "-floop-interchange"}, "which breaks the stated walks"},
      {{"builds", "-c", "g++", "-f", "-mllvm -enable-loopinterchange"}, R"(holds "-mllvm", which breaks)"},
      {{"builds", "-c", "g++", "-f", "-O2 $(touch CANARY)"},
       R"(holds "$(touch", which is no compiler option of letters, digits and -_=+,.:/)"},
      {{"builds", "-c", "g++", "-f", "unconstrained: -O3 'x'"}, R"(holds "'x'", which is no compiler option)"},
      {{"builds", "-c", "g++", "-f", "-O2\n-O3"}, "which is no compiler option"},
      {{"builds", "-c", "g++", "-f", "-march=znver4"}, "the instruction set is the build's level (--levels)"},
      {{"builds", "-c", "g++", "-f", "  "}, "holds no option (every build is also made with no extra flags)"},
      {{"compare", "--run", "a", "b", "-l", "native"}, "--levels requires --compilers"},
      {{"builds", "-c", "g++", "--cache", "kept;builds"},
       R"(--cache: "kept;builds" is no folder the build system can keep builds in)"},
      {{"builds", "-c", "g++", "--cache", "$(touch x)"}, "is no folder the build system can keep builds in"},
      {{"compare", "--run", "a", "b", "-f", "-O2"}, "--flags requires --compilers"},
      {{"compare", "a.json", "b.json", "-c", "g++"}, "--compilers requires --run"},
      {{"export", "--format", "csv", "a.json"},
       R"(--format: "csv" is not a format of export (gbench, hyperfine or markdown))"},
      {{"export", "a.json"}, "--format is required"},
      {{"history", "-n", "500"}, "--orders: the history of one order is a program's: give the program with -p too"},
      {{"history", "--order", "500"}, "--orders: the history of one order is a program's"},
      {{"history", "--plot", "pictures"}, "--plot: draws a program's history: give the program with -p"},
      {{"history", "-p", "real-direct", "-n", "5.5"}, R"(--orders: "5.5" is not a decimal integer)"},
      {{"history", "-p", "bool"},
       R"(--programs: "bool" is a family, not one program: give one of boolprod-direct, )"},
      {{"history", "-p", "nonesuch"}, R"(--programs: no program or family is called "nonesuch" (see loopwalk --help))"},
      // A word where a subcommand may stand names them all.
      {{"verfy"}, "verfy: not a subcommand; the subcommands are verify, counters, compare, builds, export, history, "
                  "report, limits "
                  "and help"},
      {{"-s", "quick", "500"}, "500: not a subcommand"},
      {{"history", "extra"}, "not expected: extra"},
      {{"help", "verfy"}, R"(help: "verfy" is not a subcommand; the subcommands are verify, )"},
      {{"--db", "h.sqlite", "--no-history"}, "excludes"},
      // The timed run's options reach no subcommand given after them.
      {{"-p", "real-direct", "verify", "-n", "10"},
       "--programs: given before the subcommand verify, where it is not read: put it after verify"},
      {{"-p", "real-direct", "-n", "10", "verify"}, "--programs: given before the subcommand verify"},
      {{"-o", "out", "counters", "-p", "real-direct"}, "--output: given before the subcommand counters"},
      {{"--db", "x.sqlite", "history"}, "--db: given before the subcommand history"},
      {{"--size", "quick", "compare", "a.json", "b.json"}, "--size: given before the subcommand compare"},
      {{"--bin-dir", "/nonexistent", "verify"}, "--bin-dir: given before the subcommand verify"},
      // An empty value, as an unset variable gives, is refused, never read as "not given".
      {{"compare", "a.json", "b.json", "--threshold", ""}, R"(--threshold: "" is empty: give a value)"},
      {{"compare", "a.json", "b.json", "--plot", ""}, R"(--plot: "" is empty: give a value)"},
      {{"compare", "", "b.json"}, R"(FILES: "" is empty: give a value)"},
      {{"-p", ""}, R"(--programs: "" is empty: give a value)"},
      {{"-o", ""}, R"(--output: "" is empty: give a value)"},
      {{"--db", ""}, R"(--db: "" is empty: give a value)"},
      {{"--bin-dir", ""}, R"(--bin-dir: "" is empty: give a value)"},
      {{"--target", ""}, R"(--target: "" is empty: give a value)"},
      {{"verify", "-p", ""}, R"(--programs: "" is empty: give a value)"},
      {{"counters", "-o", ""}, R"(--output: "" is empty: give a value)"},
      {{"history", "--db", ""}, R"(--db: "" is empty: give a value)"},
      {{"history", "-p", "real-direct", "--plot", ""}, R"(--plot: "" is empty: give a value)"},
      {{"export", "--format", "gbench", ""}, R"(FILE: "" is empty: give a value)"},
  };
  for (const auto& [arguments, message] : cases) {
    // An OptionError is what counts as a refusal: another exception leaves the loop, and the test
    // fails there with the later cases untried.
    try {
      (void)parsed(arguments);
      // Prints the first word of the line, so a case needs at least one argument.
      ADD_FAILURE() << arguments[0] << ": accepted";
    } catch (const loopwalk::OptionError& error) {
      const std::string what = error.what();
      // A part is enough: several cases give just the opening words, and a list of programs or
      // subcommands may follow them.
      EXPECT_NE(what.find(message), std::string::npos) << what;
      // This holds even for the flags -O2 and -O3 parted by a newline, which must not reach the
      // message as it is.
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
      // Bounds the message whatever the length of the value; the order of 300 nines would break
      // this if it were quoted whole.
      EXPECT_LT(what.size(), 200U) << what;
    }
  }
}

} // namespace
