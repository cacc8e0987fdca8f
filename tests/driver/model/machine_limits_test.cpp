// The limits file and the history's cache of limits: what is written reads
// back the same, what is damaged is refused in one line, and the history
// keeps one set per machine, the newest.
#include "driver/model/history.hpp"
#include "driver/model/json_fields.hpp"
#include "driver/model/machine_limits_json.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using loopwalk::History;
using loopwalk::HistoryAccess;
using loopwalk::MachineLimitsSet;
using loopwalk::ResultsError;
using Json = nlohmann::ordered_json;

// The limits measured on one machine, as the tests' fixed machine description.
std::filesystem::path described_machine() { return LOOPWALK_LIMITS_FIXTURE; }

// The description is read from disk on each call and returned by value, so a test may change its
// set without touching another's.
MachineLimitsSet fixture_limits() { return loopwalk::read_limits_file(described_machine()); }

// Two speed states whose every figure differs, so that a field read into
// the wrong place shows.
MachineLimitsSet two_state_limits() {
  // The second state is copied from the first before that one is renamed, then gets twice the add
  // latency and half the copy bandwidth at its first level. A reader that mixed up the two states
  // would show in the name and in these two figures.
  MachineLimitsSet limits = fixture_limits();
  loopwalk::MachineLimits slow = limits.states.front();
  slow.speed_state = "slow";
  slow.add_latency_ns = loopwalk::stats::scaled(slow.add_latency_ns, 2);
  slow.levels.front().copy_bytes_per_ns = loopwalk::stats::scaled(slow.levels.front().copy_bytes_per_ns, 0.5);
  limits.states.front().speed_state = "fast";
  limits.states.push_back(slow);
  return limits;
}

// Equality is exact, with no tolerance: a figure must survive being written as text and parsed
// again without losing a digit. A NaN would fail here, since it never equals itself.
void expect_same(const loopwalk::stats::Estimate& read, const loopwalk::stats::Estimate& written) {
  EXPECT_EQ(read.value, written.value);
  EXPECT_EQ(read.low, written.low);
  EXPECT_EQ(read.high, written.high);
}

// The ASSERT lines leave only this helper when they fail; the calling test carries on after it.
void expect_same(const MachineLimitsSet& read, const MachineLimitsSet& written) {
  EXPECT_EQ(read.provenance.cpu_model, written.provenance.cpu_model);
  EXPECT_EQ(read.provenance.host, written.provenance.host);
  EXPECT_EQ(read.provenance.date, written.provenance.date);
  EXPECT_EQ(read.provenance.processor, written.provenance.processor);
  // The sizes must agree before the loop, which indexes both sets by the count of the one read.
  ASSERT_EQ(read.states.size(), written.states.size());
  for (std::size_t state = 0; state < read.states.size(); ++state) {
    const loopwalk::MachineLimits& got = read.states[state];
    const loopwalk::MachineLimits& want = written.states[state];
    EXPECT_EQ(got.speed_state, want.speed_state);
    // Pointers to members let one loop compare the same figure in both states. A figure added to
    // MachineLimits goes unchecked here until it joins this list.
    for (const auto figure : {&loopwalk::MachineLimits::add_latency_ns, &loopwalk::MachineLimits::scalar_op_ns,
                              &loopwalk::MachineLimits::compare_ns, &loopwalk::MachineLimits::store_ns,
                              &loopwalk::MachineLimits::taken_branch_ns,
                              &loopwalk::MachineLimits::not_taken_branch_ns,
                              &loopwalk::MachineLimits::mispredicted_branch_ns,
                              &loopwalk::MachineLimits::page_first_touch_ns}) {
      expect_same(got.*figure, want.*figure);
    }
    ASSERT_EQ(got.levels.size(), want.levels.size());
    for (std::size_t level = 0; level < got.levels.size(); ++level) {
      EXPECT_EQ(got.levels[level].level, want.levels[level].level);
      EXPECT_EQ(got.levels[level].capacity_bytes, want.levels[level].capacity_bytes);
      EXPECT_EQ(got.levels[level].stream_bytes, want.levels[level].stream_bytes);
      expect_same(got.levels[level].load_bytes_per_ns, want.levels[level].load_bytes_per_ns);
      expect_same(got.levels[level].store_bytes_per_ns, want.levels[level].store_bytes_per_ns);
      expect_same(got.levels[level].copy_bytes_per_ns, want.levels[level].copy_bytes_per_ns);
    }
  }
}

// The other tests lean on this shape: two_state_limits copies the single state, and the damages
// below reach into its first two levels.
TEST(MachineLimitsJson, TheFixedDescriptionHoldsEveryLevelFromL1ToMemory) {
  const MachineLimitsSet limits = fixture_limits();
  ASSERT_EQ(limits.states.size(), 1U);
  for (const loopwalk::MemoryLevel level : loopwalk::memory_levels) {
    EXPECT_NE(limits.states.front().bandwidth_at(level), nullptr) << loopwalk::level_name(level);
  }
}

// The set goes through the document's text and a fresh parse, not straight from one Json value to
// the reader, so the way figures are printed is tested too.
TEST(MachineLimitsJson, ReadsBackWhatItWrote) {
  const MachineLimitsSet limits = two_state_limits();
  const Json json = Json::parse(loopwalk::json_fields::document(loopwalk::limits_json(limits)));
  expect_same(loopwalk::limits_from_json(json), limits);
}

// Each damage, done to the fixture's JSON, and a part of the message it must give.
struct Damage {
  std::string name;
  std::function<void(Json&)> apply;
  // Only a part of the error's text, so the rest of the wording may change without breaking the
  // case.
  std::string message;
};

TEST(MachineLimitsJson, RefusesDamagedFilesNamingWhatIsWrong) {
  // Indexes in the JSON count from 0 and the messages from 1: damage to states[0] is reported as
  // state 1, and levels[1] as level 2. Swapping the first two levels therefore puts L1 second,
  // which gives "level 2 (L1) comes after L2".
  const std::vector<Damage> damages{
      {"not the driver's", [](Json& json) { json.erase("suite"); }, "not a limits file of loopwalk"},
      {"another kind", [](Json& json) { json["kind"] = "counters"; }, "is a counters file"},
      {"another format", [](Json& json) { json["format"] = 2; }, "limits format 2"},
      {"no states", [](Json& json) { json["states"] = Json::array(); }, "no speed state"},
      {"a missing figure", [](Json& json) { json["states"][0].erase("taken_branch_ns"); },
       "state 1: no \"taken_branch_ns\""},
      {"a figure of text", [](Json& json) { json["states"][0]["store_ns"]["value"] = "fast"; }, "\"store_ns\""},
      {"a figure outside its interval",
       [](Json& json) { json["states"][0]["add_latency_ns"]["value"] = 5.0; }, "\"add_latency_ns\": holds 5"},
      {"a figure of zero",
       [](Json& json) {
         // All three numbers become zero, so the value still lies within its interval and the
         // refusal has to come from the check for a positive figure.
         json["states"][0]["page_first_touch_ns"] = Json{{"value", 0.0}, {"low", 0.0}, {"high", 0.0}};
       },
       "not a positive figure"},
      {"an unknown level", [](Json& json) { json["states"][0]["levels"][1]["level"] = "L4"; },
       R"(level 2: "level" is "L4")"},
      {"levels out of order",
       [](Json& json) { std::swap(json["states"][0]["levels"][0], json["states"][0]["levels"][1]); },
       "level 2 (L1) comes after L2"},
      {"a negative size", [](Json& json) { json["states"][0]["levels"][0]["stream_bytes"] = -1; },
       "\"stream_bytes\""},
      {"no provenance", [](Json& json) { json.erase("provenance"); }, "no \"provenance\""},
  };
  const Json whole = loopwalk::limits_json(fixture_limits());
  for (const Damage& damage : damages) {
    // Each case damages its own copy; otherwise the first one, which erases "suite", would decide
    // the message of every later case.
    Json json = whole;
    damage.apply(json);
    try {
      (void)loopwalk::limits_from_json(json);
      // This records a failure without leaving the test, so one damage that is wrongly accepted
      // does not hide the cases after it.
      ADD_FAILURE() << damage.name << ": read";
    } catch (const ResultsError& error) {
      EXPECT_NE(std::string(error.what()).find(damage.message), std::string::npos)
          << damage.name << ": " << error.what();
    }
  }
}

TEST(MachineLimitsJson, AFileThatIsNoJsonIsRefusedByItsName) {
  const testing_support::ScratchFolder scratch;
  const auto path = scratch.path() / "limits.json";
  // The temporary stream closes at the end of this statement, so the cut-off object is on disk
  // before it is read.
  std::ofstream(path) << "{\"suite\": ";
  try {
    (void)loopwalk::read_limits_file(path);
    FAIL() << "read";
  } catch (const ResultsError& error) {
    EXPECT_NE(std::string(error.what()).find(path.string() + ": not valid JSON"), std::string::npos) << error.what();
  }
}

// The processor model stays the fixture's, so sets made here differ as machines by host alone. The
// processor number serves as a mark that tells which stored set came back.
MachineLimitsSet measured_at(std::string date, std::string host, int processor) {
  MachineLimitsSet limits = fixture_limits();
  limits.provenance.date = std::move(date);
  limits.provenance.host = std::move(host);
  limits.provenance.processor = processor;
  return limits;
}

TEST(LimitsCache, KeepsTheNewestSetOfEachMachine) {
  const testing_support::ScratchFolder scratch;
  const auto path = scratch.path() / "history.sqlite";
  const std::string cpu = fixture_limits().provenance.cpu_model;
  {
    // This history is closed at the end of the block, so the checks on a's and b's sets further
    // down read what reached the file, not what an open object still holds.
    History history(path);
    EXPECT_FALSE(history.cached_limits(cpu, "a")) << "an empty history keeps none";
    history.store_limits(measured_at("2027-01-02T00:00:00Z", "a", 1));
    history.store_limits(measured_at("2027-01-03T00:00:00Z", "a", 2));
    history.store_limits(measured_at("2027-01-01T00:00:00Z", "a", 3)); // older: not kept
    history.store_limits(measured_at("2027-01-01T00:00:00Z", "b", 4));
  }
  const History history(path, HistoryAccess::read);
  const auto a = history.cached_limits(cpu, "a");
  ASSERT_TRUE(a);
  // The second of a's three sets must come back whole: it replaced the one stored before it and
  // outlived the older one stored after it.
  expect_same(*a, measured_at("2027-01-03T00:00:00Z", "a", 2));
  const auto b = history.cached_limits(cpu, "b");
  ASSERT_TRUE(b);
  // Host b's only set bears the same date as the one refused for a, so a set's age counts only
  // against others of its own machine.
  EXPECT_EQ(b->provenance.processor, 4);
  // Both the processor model and the host must match; one alone finds nothing.
  EXPECT_FALSE(history.cached_limits("another processor", "a"));
  EXPECT_FALSE(history.cached_limits(cpu, "c"));
}

TEST(LimitsCache, AKeptSetThatCannotBeReadIsAnErrorNamingTheFile) {
  const testing_support::ScratchFolder scratch;
  const auto path = scratch.path() / "history.sqlite";
  const MachineLimitsSet limits = fixture_limits();
  // The temporary history stores the set and closes at once, before the raw connection below opens
  // the same file.
  History(path).store_limits(limits);
  sqlite3* database = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
  // The new text lacks its closing brace, so it is not valid JSON. With no WHERE clause the update
  // reaches every row, here the single one just stored.
  ASSERT_EQ(sqlite3_exec(database, "UPDATE machine_limits SET limits = '{\"suite\": \"loopwalk\"'", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(database);
  try {
    (void)History(path, HistoryAccess::read).cached_limits(limits.provenance.cpu_model, limits.provenance.host);
    FAIL() << "read";
  } catch (const loopwalk::HistoryError& error) {
    // The message must name the database file, as the kept text has no file of its own to point
    // at.
    EXPECT_NE(std::string(error.what()).find(path.string() + ": the limits kept for"), std::string::npos)
        << error.what();
  }
}

TEST(LimitsCache, AReadOnlyHistoryCannotKeepThem) {
  const testing_support::ScratchFolder scratch;
  const auto path = scratch.path() / "history.sqlite";
  (void)History(path);
  // The line above creates the database first, so opening it for reading succeeds and the
  // exception expected below can come only from the attempt to store.
  History history(path, HistoryAccess::read);
  EXPECT_THROW(history.store_limits(fixture_limits()), loopwalk::HistoryError);
}

} // namespace
