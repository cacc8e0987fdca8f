// Where a run's rows are explained from: the limits the history keeps for
// its machine and a counters run beside its results.
#include "driver/commands/explanation.hpp"

#include "driver/base/files.hpp"
#include "driver/model/explained.hpp"
#include "driver/model/history.hpp"
#include "driver/report/counters_json.hpp"
#include "driver/report/written_files.hpp"

#include "support/results_model.hpp"
#include "support/scratch_folder.hpp"
#include "tests/driver/model/fixed_machine.hpp"
#include "support/machine_caches.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using loopwalk::Results;

using loopwalk::testing::cache_of;

// A finished run on "Some CPU" at host "h", the pair under which `keep_limits` stores its limits;
// change either here and the tests stop finding them. `rows[0]` is order 0 and `rows[1]` is order
// 100, and the tests look into `rows[1]`, so the order of the rows matters. Cache sizes are in
// bytes: `48 << 10` is 49,152, or 48 KiB.
Results model() {
  Results results;
  results.completion = loopwalk::Completion::complete;
  results.build = testing_support::build_facts({.target = "x86-64-v3"});
  results.machine.cpu_model = "Some CPU";
  results.machine.host = "h";
  results.machine.caches = {cache_of(1, "Data", 48 << 10), cache_of(2, "Unified", 1 << 20), cache_of(3, "Unified", 32 << 20)};
  results.rows = {testing_support::timed_row({.program = "boolprod-direct", .family = "bool", .order = 0,
                                              .walls = {0.001, 0.001}, .output = " 0\\n"}),
                  testing_support::timed_row({.program = "boolprod-direct", .family = "bool", .order = 100,
                                              .walls = {0.002, 0.002}, .output = " 3334\\n"})};
  return results;
}

// Stores one set of fixed limits under the processor and host that `model()` names. The scratch
// folder has to be there already, as `must_exist` asks, while the database file itself need not
// be.
void keep_limits(const fs::path& history) {
  loopwalk::History kept = loopwalk::open_for_recording(history, loopwalk::HistoryFolder::must_exist);
  kept.store_limits({.provenance = {.cpu_model = "Some CPU", .host = "h", .date = "2027-01-01T00:00:00Z",
                                    .processor = 3},
                     .states = {loopwalk::testing::fixed_limits()}});
}

TEST(Explanation, ComesFromTheKeptLimitsOfTheRunsMachine) {
  const testing_support::ScratchFolder folder;
  const fs::path history = folder.path() / "history.sqlite";
  Results results = model();
  // Captures by reference and asks afresh at each call, so one lambda sees first the missing
  // history, then the stored limits, then the changed host. It returns its own copy of
  // `explained`, which outlives the temporary it is taken from.
  const auto explained = [&] {
    return loopwalk::explained_figures_of(results, folder.path(), history).explained;
  };
  EXPECT_EQ(explained().missing, loopwalk::no_limits_line()); // no history at all

  keep_limits(history);
  const loopwalk::RunExplanation kept = explained();
  EXPECT_FALSE(kept.missing);
  // Stops the test if the row has no explanation, since the next line dereferences it.
  ASSERT_TRUE(kept.rows[1]);
  EXPECT_TRUE(kept.rows[1]->efficiency);
  EXPECT_EQ(kept.counts_from, "from the loop nests");

  // The processor still matches and only the host differs, which shows that limits are not
  // borrowed from another machine with the same processor.
  results.machine.host = "another host";
  EXPECT_EQ(explained().missing, loopwalk::no_limits_line());
}

TEST(Explanation, AHistoryThatCannotBeReadPredictsNothingAndSaysWhy) {
  const testing_support::ScratchFolder folder;
  const fs::path history = folder.path() / "history.sqlite";
  loopwalk::write_whole_file(history, "not a database, but long enough to be read as one's header........");
  const loopwalk::RunExplanation explained = loopwalk::explained_figures_of(model(), folder.path(), history).explained;
  // `missing` holds the reason when nothing can be predicted, so it must be set before the text is
  // searched.
  ASSERT_TRUE(explained.missing);
  EXPECT_NE(explained.missing->find("cannot be read"), std::string::npos) << *explained.missing;
}

TEST(Explanation, TakesTheCountersRunBesideTheResults) {
  const testing_support::ScratchFolder folder;
  const fs::path history = folder.path() / "history.sqlite";
  // Limits come first: without them the explanation would be missing whatever the counters say.
  keep_limits(history);
  loopwalk::CounterResults counts;
  counts.completion = loopwalk::Completion::complete;
  counts.build = testing_support::build_facts({.target = "x86-64-v3"});
  loopwalk::CounterRow counted;
  // Program, family and order repeat those of `rows[1]` in `model()`, and the build target is the
  // same too, so that the counts belong to that row.
  counted.program = "boolprod-direct";
  counted.family = "bool";
  counted.order = 100;
  counted.source = std::string(loopwalk::simulated_source);
  counted.counts = {{"instructions", 5'000'000}, {"conditional_branches", 1'100'000}};
  counts.rows = {counted};
  // The file goes into the same folder that is passed as the results' folder, under the name the
  // report code gives it; no path to it is handed over.
  loopwalk::write_whole_file(folder.path() / loopwalk::report::counters_json_name,
                             loopwalk::report::counters_json_text(counts));
  const loopwalk::RunExplanation explained = loopwalk::explained_figures_of(model(), folder.path(), history).explained;
  EXPECT_EQ(explained.counts_from, "simulated, of the x86-64-v3 programs");
  ASSERT_TRUE(explained.rows[1]);
  EXPECT_TRUE(explained.rows[1]->prediction.phases[2].counted);

  // A counters file that cannot be read is left aside.
  loopwalk::write_whole_file(folder.path() / loopwalk::report::counters_json_name, "{");
  // The broken file replaces the good one, so the source falls back to the loop nests although the
  // limits are still kept.
  EXPECT_EQ(loopwalk::explained_figures_of(model(), folder.path(), history).explained.counts_from,
            "from the loop nests");
}

} // namespace
