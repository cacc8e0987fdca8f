// The gate over a whole run's rows, on synthetic suites with known effects:
// identical draws mark nothing, a 10 % slower kernel marks that program's
// rows and no other, and a shift in the start-ups alone informs without
// gating. Builds run in pairs, two or more, and separate files alike; in
// separate files every kernel moved together is left unmarked as a moved
// machine.
#include "driver/model/comparison.hpp"
#include "support/run_views.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using loopwalk::Change;

constexpr std::array<std::string_view, 10> programs{
    "real-direct",       "maskreal-flipped", "maskreal-direct", "charmatch-direct", "charmatch-flipped",
    "charmatch-sweep",   "boolprod-direct",  "boolprod-flipped", "boolprod-sweep",  "boolprod-wide"};
constexpr std::array<std::int32_t, 4> orders{0, 100, 250, 500};

// A row's time: the process start, 0.4 ms, and its kernel's n^3 ns.
constexpr double process_start = 0.0004;
double seconds_of(std::int32_t order) { return process_start + 1e-9 * order * order * order; }

// A run's effect: the factor by which B's runs of a row are slower.
using Effect = double (*)(std::string_view program, std::int32_t order);

double none(std::string_view /*program*/, std::int32_t /*order*/) { return 1.0; }
double slower_real_direct(std::string_view program, std::int32_t order) {
  return program == "real-direct" && order > 0 ? 1.10 : 1.0;
}
double slower_startups(std::string_view /*program*/, std::int32_t order) { return order == 0 ? 1.10 : 1.0; }
double slower_kernels(std::string_view /*program*/, std::int32_t order) { return order > 0 ? 1.06 : 1.0; }
// The process start 25 % slower, in the start-ups and in every row's share
// of it: the rows it is most of move past the threshold with no kernel
// slower, which between separate invocations is the machine's doing.
double slower_process_start(std::string_view /*program*/, std::int32_t order) {
  return (seconds_of(order) + 0.25 * process_start) / seconds_of(order);
}
double slower_real_family(std::string_view program, std::int32_t order) {
  return program.find("real") != std::string_view::npos && order > 0 ? 2.0 : 1.0;
}

std::string family_of(std::string_view program) { return std::string(program.substr(0, program.find('-'))); }

// Noise of a shared machine: each run off by up to `spread` either way,
// from a fixed seed, the same on every platform. A pair's two runs, right
// next to each other, differ less than separate invocations.
class Noise {
public:
  Noise(std::uint32_t seed, double spread) : engine_(seed), spread_(spread) {}
  double next() { return 1.0 + 2 * spread_ * (static_cast<double>(engine_()) / 4294967295.0 - 0.5); }

private:
  std::mt19937 engine_;
  double spread_;
};


// Every program at every order, `pairs` pairs a row of each build but the
// base, build k + 1 slowed by effects[k].
loopwalk::PairedBuilds paired_suite(const std::vector<Effect>& effects, std::uint32_t seed, int pairs = 12) {
  Noise noise(seed, 0.015);
  loopwalk::PairedBuilds builds;
  builds.list.resize(effects.size() + 1);
  for (const std::string_view program : programs) {
    for (const std::int32_t order : orders) {
      loopwalk::Row a;
      a.program = program;
      a.family = family_of(program);
      a.order = order;
      std::vector<loopwalk::Row> others(effects.size(), a);
      for (int pair = 0; pair < pairs; ++pair) {
        const double seconds = seconds_of(order);
        for (std::size_t build = 0; build < effects.size(); ++build) {
          const loopwalk::Sample a_run{seconds, seconds * noise.next(), 0.0, 0};
          const loopwalk::Sample b_run{seconds, seconds * effects[build](program, order) * noise.next(), 0.0, 0};
          if (build == 0) {
            a.samples.push_back(a_run);
          }
          others[build].samples.push_back(b_run);
          others[build].pairs.push_back({pair, pair % 2 == 0, a_run, b_run});
        }
      }
      builds.list[0].rows.push_back(a);
      for (std::size_t build = 0; build < effects.size(); ++build) {
        builds.list[build + 1].rows.push_back(others[build]);
      }
    }
  }
  return builds;
}

// The same suite as two separate files of 20 kept runs a row, in blocks of
// that many rounds as their settings record (none: a file from before
// blocks).
std::vector<loopwalk::RunView> separate_suite(Effect effect, std::uint32_t seed,
                                              std::optional<int> rounds_per_block) {
  Noise noise(seed, 0.03);
  std::vector<loopwalk::RunView> runs;
  for (const char* source : {"a.json", "b.json"}) {
    std::vector<loopwalk::ViewRow> rows;
    for (const std::string_view program : programs) {
      for (const std::int32_t order : orders) {
        std::vector<double> walls(20);
        const double factor = source == std::string_view("b.json") ? effect(program, order) : 1.0;
        for (double& wall : walls) {
          wall = seconds_of(order) * factor * noise.next();
        }
        rows.push_back(testing_support::timed_row(std::string(program), family_of(program), order, walls));
      }
    }
    runs.push_back(testing_support::run_of(source, rows));
    runs.back().rounds_per_block = rounds_per_block;
  }
  return runs;
}

// "real-direct 500" of every row a file (B unless told) marks, start-up rows too.
std::vector<std::string> marked(const loopwalk::Comparison& comparison, std::size_t file = 1) {
  std::vector<std::string> names;
  for (const loopwalk::ComparedRow& row : comparison.rows) {
    if (row.cells[file].change != Change::none) {
      names.push_back(row.program + ' ' + std::to_string(row.order.value_or(-1)));
    }
  }
  return names;
}

std::vector<std::string> regressions(const loopwalk::Comparison& comparison) {
  std::vector<std::string> names;
  for (const loopwalk::Regression& regression : comparison.regressions) {
    names.push_back(regression.what);
  }
  return names;
}

struct Case {
  const char* what;
  Effect effect;
  std::vector<std::string> marked;
  std::vector<std::string> regressions;
};

// Every start-up row, as marked() names them.
std::vector<std::string> startups() {
  std::vector<std::string> names;
  names.reserve(programs.size());
  for (const std::string_view program : programs) {
    names.push_back(std::string(program) + " 0");
  }
  return names;
}

std::vector<Case> cases() {
  const std::vector<std::string> kernels{"real-direct 100", "real-direct 250", "real-direct 500"};
  return {{"identical draws", none, {}, {}},
          {"real-direct's kernel 10 % slower", slower_real_direct, kernels, kernels},
          {"the start-ups alone 10 % slower: information, never a regression", slower_startups, startups(), {}}};
}

TEST(Gate, MarksTheKnownEffectsOfTwoBuildsRunInPairsAndNothingElse) {
  for (const Case& c : cases()) {
    for (const std::uint32_t seed : {1U, 2U, 3U}) {
      const loopwalk::Comparison comparison = loopwalk::compare_pairs(paired_suite({c.effect}, seed), {});
      EXPECT_EQ(marked(comparison), c.marked) << c.what << ", seed " << seed;
      EXPECT_EQ(regressions(comparison), c.regressions) << c.what << ", seed " << seed;
    }
  }
}

// Four builds beside the base, only C slowed: C's effects are marked and no
// other build's row, however many alike builds share the run. Its 120
// kernel rows' tests ask for more pairs than two builds' 30 (see
// stats::fewest_pairs_for).
TEST(Gate, MarksTheKnownEffectsOfOneBuildAmongManyAndNothingElse) {
  for (const Case& c : cases()) {
    for (const std::uint32_t seed : {1U, 2U, 3U}) {
      const loopwalk::Comparison comparison = loopwalk::compare_pairs(paired_suite({none, c.effect, none, none}, seed, 17), {});
      for (const std::size_t file : {1U, 2U, 3U, 4U}) {
        EXPECT_EQ(marked(comparison, file), file == 2 ? c.marked : std::vector<std::string>{})
            << c.what << ", seed " << seed << ", file " << file;
      }
      EXPECT_EQ(regressions(comparison), c.regressions) << c.what << ", seed " << seed;
      EXPECT_TRUE(std::ranges::all_of(comparison.regressions, [](const loopwalk::Regression& regression) {
        return regression.file == 2;
      })) << c.what << ", seed " << seed;
    }
  }
}

// Separate files have no pairs to cancel the machine out: every kernel
// moved together is what a machine that ran slower gives, so nothing of
// that file is marked, while one program's change is marked as in pairs and
// start-ups moved alone only inform, in their rows and in the kernel rows'
// share of them.
TEST(Gate, MarksTheKnownEffectsOfSeparateFilesAndNothingElse) {
  struct SeparateCase {
    Case expected;
    bool machine_changed = false;
  };
  std::vector<SeparateCase> separate_cases;
  for (const Case& c : cases()) {
    separate_cases.push_back({c, false});
  }
  separate_cases.push_back({{"every kernel 6 % slower: the machine's doing, or every program's alike", slower_kernels, {}, {}}, true});
  separate_cases.push_back({{"the process start 25 % slower, order 100 7 % slower with it: no kernel marked",
                             slower_process_start, startups(), {}},
                            false});
  // Nine rows of thirty: the kernels' median stays with the other rows, and
  // a change that large and wide moves the overall geometric mean past the
  // threshold too.
  std::vector<std::string> real_family;
  for (const char* program : {"real-direct", "maskreal-flipped", "maskreal-direct"}) {
    for (const char* order : {" 100", " 250", " 500"}) {
      real_family.push_back(std::string(program) + order);
    }
  }
  std::vector<std::string> real_regressions = real_family;
  real_regressions.emplace_back("overall geomean");
  separate_cases.push_back({{"the real family's kernels twice as slow", slower_real_family, real_family, real_regressions}, false});
  for (const SeparateCase& separate : separate_cases) {
    const Case& c = separate.expected;
    for (const std::optional<int> rounds_per_block : {std::optional<int>(), std::optional<int>(2)}) {
      for (const std::uint32_t seed : {1U, 2U, 3U}) {
        SCOPED_TRACE(testing::Message() << c.what << ", seed " << seed << ", "
                                        << (rounds_per_block ? "in blocks" : "from before blocks"));
        const loopwalk::Comparison comparison =
            loopwalk::compare_runs(separate_suite(c.effect, seed, rounds_per_block), {});
        EXPECT_EQ(comparison.files[1].machine_changed, separate.machine_changed);
        if (!rounds_per_block) {
          EXPECT_EQ(marked(comparison), c.marked);
          EXPECT_EQ(regressions(comparison), c.regressions);
          continue;
        }
        // Over blocks a row's interval spans what invocations differ by, as
        // wide as the spread of 10 blocks allows, so one row whose draws
        // put it near the threshold may go unmarked; nothing beyond the known
        // effects is ever marked.
        const auto within = [](const std::vector<std::string>& names, const std::vector<std::string>& known) {
          return std::ranges::all_of(names, [&](const std::string& name) { return std::ranges::count(known, name) == 1; });
        };
        const std::vector<std::string> found = marked(comparison);
        EXPECT_TRUE(within(found, c.marked)) << testing::PrintToString(found);
        EXPECT_LE(c.marked.size() - found.size(), 1U) << testing::PrintToString(found);
        const std::vector<std::string> listed = regressions(comparison);
        EXPECT_TRUE(within(listed, c.regressions)) << testing::PrintToString(listed);
      }
    }
  }
}

// A row 11 of whose 12 pairs lie past the threshold (p = 0.0063) is marked
// alone, but not among 30 kernel rows of alike builds: it is held to the
// run's chance of any false alarm, not its own; and among the rows of two
// builds beside the base, to that of all 60.
TEST(Gate, HoldsARowToTheEvidenceTheWholeRunAsks) {
  loopwalk::PairedBuilds among = paired_suite({none}, 7);
  std::vector<loopwalk::Pair>& pairs = among.list[1].rows[3].pairs; // real-direct 500
  for (std::size_t pair = 0; pair < pairs.size(); ++pair) {
    pairs[pair].program.user_seconds = pairs[pair].baseline.user_seconds * (pair == 0 ? 1.0 : 1.10);
  }
  loopwalk::PairedBuilds alone = among;
  alone.list[0].rows = {among.list[0].rows[3]};
  alone.list[1].rows = {among.list[1].rows[3]};

  const loopwalk::Cell one = loopwalk::compare_pairs(alone, {}).rows[0].cells[1];
  EXPECT_NEAR(*one.p_value, 2.0 * 13 / 4096, 1e-12);
  EXPECT_EQ(one.change, Change::higher);
  const loopwalk::Comparison many = loopwalk::compare_pairs(among, {});
  const loopwalk::Cell& cell = many.rows[3].cells[1];
  EXPECT_NEAR(*cell.p_value, 2.0 * 13 / 4096, 1e-12);
  EXPECT_GT(*cell.adjusted_p_value, 0.05);
  EXPECT_EQ(cell.change, Change::none);
  EXPECT_TRUE(many.regressions.empty());

  loopwalk::PairedBuilds three = paired_suite({none, none}, 7);
  three.list[1].rows[3] = among.list[1].rows[3];
  const double smallest = 2.0 * 13 / 4096; // the alike rows' tests all give more
  EXPECT_NEAR(*loopwalk::compare_pairs(among, {}).rows[3].cells[1].adjusted_p_value, 30 * smallest, 1e-12);
  EXPECT_NEAR(*loopwalk::compare_pairs(three, {}).rows[3].cells[1].adjusted_p_value, 60 * smallest, 1e-12);
}

} // namespace
