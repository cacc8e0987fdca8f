// The results history on temporary database files: recording, following a
// program and order across runs, merging another file, refusing others.
#include "driver/model/history.hpp"
#include "driver/model/comparison.hpp"
#include "support/run_views.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <latch>
#include <mutex>
#include <thread>
#include <sys/resource.h>

namespace {

using testing_support::timed_row;

// A run of one build on one machine: real-direct at 100 and 500, ratiosum.
loopwalk::RunView run_on(const std::string& host, const std::string& revision, const std::string& date,
                      double factor) {
  loopwalk::RunView run = testing_support::run_of(
      "results/" + host + "/suite.json",
      {timed_row("real-direct", "real", 100, {0.004 * factor, 0.003 * factor, 0.005 * factor}),
       timed_row("real-direct", "real", 500, {0.3 * factor, 0.31 * factor}),
       testing_support::failed_row("charmatch-direct", "char", 100, "crashed"),
       timed_row("ratiosum", "vector", std::nullopt, {0.02 * factor})});
  for (auto& [key, value] : run.provenance) {
    if (key == "host") {
      value = host;
    } else if (key == "revision") {
      value = revision;
    } else if (key == "date") {
      value = date;
    }
  }
  run.rows[0].interval = loopwalk::stats::Bounds{0.003 * factor, 0.005 * factor};
  return run;
}

class HistoryTest : public ::testing::Test {
protected:
  testing_support::ScratchFolder scratch;
  std::filesystem::path database = scratch.path() / "history.sqlite";
};

TEST_F(HistoryTest, FollowsAProgramAndOrderAcrossRuns) {
  {
    loopwalk::History history(database);
    EXPECT_TRUE(history.record(run_on("bench-2", "bbbbbbb", "2026-12-18T02:00:00Z", 2.0)));
    EXPECT_TRUE(history.record(run_on("bench-1", "aaaaaaa", "2026-12-18T01:00:00Z", 1.0)));
    EXPECT_TRUE(history.record(run_on("bench-1", "ccccccc", "2026-12-18T03:00:00Z", 3.0)));
  }
  const loopwalk::History reopened(database);
  EXPECT_EQ(reopened.run_count(), 3);
  const std::vector<loopwalk::HistoryPoint> points = reopened.points("real-direct", 100);
  ASSERT_EQ(points.size(), 3U);
  EXPECT_EQ(points[0].revision, "aaaaaaa") << "oldest first";
  EXPECT_EQ(points[1].machine, "bench-2");
  EXPECT_EQ(points[2].compiler, "GNU 12.2.0");
  EXPECT_EQ(points[2].walk, "faithful");
  EXPECT_DOUBLE_EQ(points[2].median_seconds, 0.012);
  ASSERT_TRUE(points[2].interval.has_value());
  EXPECT_DOUBLE_EQ(points[2].interval->low, 0.009);
  EXPECT_EQ(points[2].runs, 3);
  // The run's own samples, in the order they ran, and no other run's.
  EXPECT_EQ(points[2].wall_seconds, (std::vector<double>{0.004 * 3.0, 0.003 * 3.0, 0.005 * 3.0}));
  EXPECT_EQ(points[0].wall_seconds, (std::vector<double>{0.004, 0.003, 0.005}));

  EXPECT_FALSE(reopened.points("real-direct", 500)[0].interval.has_value());
  EXPECT_EQ(reopened.points("ratiosum", std::nullopt).size(), 3U) << "a row without an order";
  EXPECT_TRUE(reopened.points("charmatch-direct", 100).empty()) << "failed rows are not recorded";
  EXPECT_TRUE(reopened.points("real-direct", 250).empty());
}

TEST_F(HistoryTest, RecordsTheSameRunOnce) {
  loopwalk::History history(database);
  const loopwalk::RunView run = run_on("bench-1", "aaaaaaa", "2026-12-18T01:00:00Z", 1.0);
  EXPECT_TRUE(history.record(run));
  EXPECT_FALSE(history.record(run));
  // Another run of the same build started in the same second.
  EXPECT_TRUE(history.record(run_on("bench-1", "aaaaaaa", "2026-12-18T01:00:00Z", 1.01)));
  EXPECT_EQ(history.points("real-direct", 100).size(), 2U);
}

// The previous run is the build's own on the same machine, the latest that
// started before the run asked about, read back with its rows and samples.
TEST_F(HistoryTest, FindsThePreviousRunOfTheSameBuildOnTheSameMachine) {
  loopwalk::History history(database);
  loopwalk::RunView other_compiler = run_on("bench-1", "ddddddd", "2026-12-18T02:30:00Z", 4.0);
  other_compiler.provenance[0].second = "Clang";
  for (const loopwalk::RunView& run :
       {run_on("bench-1", "aaaaaaa", "2026-12-18T01:00:00Z", 1.0), run_on("bench-2", "bbbbbbb", "2026-12-18T02:00:00Z", 2.0),
        other_compiler, run_on("bench-1", "ccccccc", "2026-12-18T02:00:00Z", 3.0),
        run_on("bench-1", "eeeeeee", "2026-12-18T05:00:00Z", 5.0)}) {
    ASSERT_TRUE(history.record(run));
  }
  struct Case {
    const char* date;
    const char* previous_revision; // none: no earlier run
  };
  for (const Case& c : {Case{"2026-12-18T04:00:00Z", "ccccccc"}, Case{"2026-12-18T02:00:00Z", "aaaaaaa"},
                        Case{"2026-12-18T01:00:00Z", nullptr}}) {
    const std::optional<loopwalk::RunView> previous = history.previous_run(run_on("bench-1", "fffffff", c.date, 1.0));
    ASSERT_EQ(previous.has_value(), c.previous_revision != nullptr) << c.date;
    if (previous) {
      EXPECT_EQ(previous->fact("revision"), c.previous_revision) << c.date;
    }
  }

  const std::optional<loopwalk::RunView> previous =
      history.previous_run(run_on("bench-1", "fffffff", "2026-12-18T04:00:00Z", 1.0));
  ASSERT_TRUE(previous.has_value());
  EXPECT_EQ(previous->source, "results/bench-1/suite.json");
  ASSERT_EQ(previous->rows.size(), 3U) << "the failed row is not recorded";
  const loopwalk::ViewRow& row = previous->rows[0];
  EXPECT_EQ(row.program, "real-direct");
  EXPECT_EQ(row.order, 100);
  EXPECT_DOUBLE_EQ(row.median_seconds, 0.012);
  ASSERT_TRUE(row.interval.has_value());
  EXPECT_DOUBLE_EQ(row.interval->high, 0.015);
  EXPECT_EQ(loopwalk::wall_times(row), (std::vector<double>{0.004 * 3.0, 0.003 * 3.0, 0.005 * 3.0}))
      << "in the order they ran";
  EXPECT_DOUBLE_EQ(row.min_seconds, 0.009);
  EXPECT_EQ(previous->rows[2].order, std::nullopt);
}

// A run of eight rounds in blocks of `rounds_per_block` (none: a run
// recorded before blocks were kept, whose facts hold none).
loopwalk::RunView run_in_blocks(const std::string& date, std::optional<int> rounds_per_block) {
  loopwalk::RunView run = testing_support::with_steady_rows(
      testing_support::run_of("results/bench-1/suite.json",
                              {timed_row("real-direct", "real", 500,
                                         {0.300, 0.302, 0.298, 0.301, 0.303, 0.299, 0.300, 0.302})}),
      4);
  for (auto& [key, value] : run.provenance) {
    if (key == "date") {
      value = date;
    }
  }
  run.rounds_per_block = rounds_per_block;
  return run;
}

// The previous run read back keeps its rounds per block, so the report's
// comparison against it forms each row's interval over blocks as between
// two files; one recorded without them still falls back, and says so.
TEST_F(HistoryTest, APreviousRunIsComparedInTheBlocksItRan) {
  struct Case {
    const char* what = "";
    std::optional<int> recorded;
    loopwalk::Rule rule = loopwalk::Rule::blocks;
  };
  const Case cases[] = {
      {"recorded with its blocks", 2, loopwalk::Rule::blocks},
      {"recorded before blocks were kept", std::nullopt, loopwalk::Rule::bootstrap},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(database);
    loopwalk::History history(database);
    ASSERT_TRUE(history.record(run_in_blocks("2026-12-18T01:00:00Z", c.recorded))) << c.what;
    const loopwalk::RunView current = run_in_blocks("2026-12-18T02:00:00Z", 2);
    const std::optional<loopwalk::RunView> previous = history.previous_run(current);
    ASSERT_TRUE(previous.has_value()) << c.what;
    EXPECT_EQ(previous->rounds_per_block, c.recorded) << c.what;
    EXPECT_EQ(previous->fact("rounds_per_block"), "?") << c.what << ": a setting, not one of the run's facts";

    const loopwalk::Comparison comparison = loopwalk::compare_runs({*previous, current}, {});
    for (const loopwalk::ComparedRow& row : comparison.rows) {
      EXPECT_EQ(row.cells[1].rule, c.rule) << c.what << ": " << row.program << ' ' << *row.order;
    }
    const bool noted = std::ranges::any_of(comparison.notes, [](const std::string& note) {
      return note.find("no interval over blocks") != std::string::npos;
    });
    EXPECT_EQ(noted, c.rule == loopwalk::Rule::bootstrap) << c.what;
  }
}

TEST_F(HistoryTest, RefusesAKeptRoundsPerBlockThatIsNotACount) {
  for (const char* value : {"0", "-2", "two", "2 ", ""}) {
    std::filesystem::remove(database);
    loopwalk::History history(database);
    ASSERT_TRUE(history.record(run_in_blocks("2026-12-18T01:00:00Z", 2)));
    sqlite3* opened = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &opened), SQLITE_OK);
    sqlite3_stmt* update = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(opened, "UPDATE facts SET value = ?1 WHERE key = 'rounds_per_block'", -1, &update,
                                 nullptr),
              SQLITE_OK);
    sqlite3_bind_text(update, 1, value, -1, SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
    sqlite3_finalize(update);
    sqlite3_close(opened);
    try {
      history.previous_run(run_in_blocks("2026-12-18T02:00:00Z", 2));
      ADD_FAILURE() << '"' << value << "\" was read";
    } catch (const loopwalk::HistoryError& error) {
      EXPECT_NE(std::string(error.what()).find(database.string()), std::string::npos) << error.what();
    }
  }
}

TEST_F(HistoryTest, MergesTheRunsAnotherFileLacks) {
  const std::filesystem::path other = scratch.path() / "other.sqlite";
  {
    loopwalk::History mine(database);
    mine.record(run_on("bench-1", "aaaaaaa", "2026-12-18T01:00:00Z", 1.0));
    loopwalk::History theirs(other);
    theirs.record(run_on("bench-1", "aaaaaaa", "2026-12-18T01:00:00Z", 1.0)); // shared
    theirs.record(run_on("bench-2", "aaaaaaa", "2026-12-18T01:30:00Z", 1.5));
    theirs.record(run_on("bench-3", "bbbbbbb", "2026-12-18T02:00:00Z", 2.0));
  }
  loopwalk::History history(database);
  EXPECT_EQ(history.merge(other), 2);
  EXPECT_EQ(history.merge(other), 0) << "merging again adds nothing";
  EXPECT_EQ(history.run_count(), 3);
  const std::vector<loopwalk::HistoryPoint> points = history.points("real-direct", 500);
  ASSERT_EQ(points.size(), 3U);
  EXPECT_EQ(points[1].machine, "bench-2");
  EXPECT_DOUBLE_EQ(points[2].median_seconds, 0.305 * 2.0);
  EXPECT_EQ(history.points("ratiosum", std::nullopt).size(), 3U);
}

// A merge told to stop rolls back whole; a history merged into itself, by
// whatever path, is refused at once rather than waiting on its own lock.
TEST_F(HistoryTest, AStoppedMergeChangesNothingAndNoneMergesItself) {
  const std::filesystem::path other = scratch.path() / "other.sqlite";
  {
    loopwalk::History theirs(other);
    theirs.record(run_on("bench-2", "aaaaaaa", "2026-12-18T01:30:00Z", 1.5));
    theirs.record(run_on("bench-3", "bbbbbbb", "2026-12-18T02:00:00Z", 2.0));
  }
  loopwalk::History history(database);
  history.stop_when([] { return true; });
  EXPECT_THROW(history.merge(other), loopwalk::HistoryError);
  EXPECT_THROW(history.record(run_on("bench-4", "ccccccc", "2026-12-18T03:00:00Z", 1.0)), loopwalk::HistoryError);
  history.stop_when([] { return false; });
  EXPECT_EQ(history.run_count(), 0);
  EXPECT_FALSE(std::filesystem::exists(database.string() + "-journal")) << "a journal left hot";
  std::filesystem::create_symlink(database, scratch.path() / "link.sqlite");
  for (const std::filesystem::path& same : {database, scratch.path() / "." / "history.sqlite",
                                            scratch.path() / "link.sqlite"}) {
    try {
      (void)history.merge(same);
      ADD_FAILURE() << same << " was merged into itself";
    } catch (const loopwalk::HistoryError& error) {
      EXPECT_NE(std::string(error.what()).find("cannot be merged into itself"), std::string::npos) << error.what();
    }
  }
  EXPECT_EQ(history.merge(other), 2);
}

// A merge takes no write lock on its source: another writer holding it, as
// the merge the other way round does, neither stops nor delays the merge.
TEST_F(HistoryTest, AMergeReadsASourceAnotherWriterHoldsLocked) {
  const std::filesystem::path other = scratch.path() / "other.sqlite";
  loopwalk::History(other).record(run_on("bench-b", "bbbbbbb", "2026-12-18T02:00:00Z", 2.0));
  loopwalk::History history(database);
  history.record(run_on("bench-a", "aaaaaaa", "2026-12-18T01:00:00Z", 1.0));
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(writer);
  EXPECT_EQ(history.merge(other), 1);
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  EXPECT_EQ(history.run_count(), 2);
}

// Two histories merged into each other at once: each merge waits for the
// other's lock rather than failing, however their steps interleave.
TEST_F(HistoryTest, TwoFilesMergedIntoEachOtherAtOnceBothSucceed) {
  constexpr int attempts = 20;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const std::filesystem::path a = scratch.path() / ("a" + std::to_string(attempt) + ".sqlite");
    const std::filesystem::path b = scratch.path() / ("b" + std::to_string(attempt) + ".sqlite");
    loopwalk::History(a).record(run_on("bench-a", "aaaaaaa", "2026-12-18T01:00:00Z", 1.0));
    loopwalk::History(b).record(run_on("bench-b", "bbbbbbb", "2026-12-18T02:00:00Z", 2.0));
    std::latch start(2);
    std::string failures;
    std::mutex failures_lock;
    const auto merge = [&](const std::filesystem::path& into, const std::filesystem::path& from) {
      try {
        loopwalk::History history(into);
        start.arrive_and_wait();
        EXPECT_EQ(history.merge(from), 1);
      } catch (const loopwalk::HistoryError& error) {
        const std::scoped_lock locked(failures_lock);
        failures += std::string(error.what()) + '\n';
      }
    };
    {
      std::jthread one(merge, a, b);
      std::jthread other(merge, b, a);
    }
    ASSERT_EQ(failures, "") << "attempt " << attempt;
    EXPECT_EQ(loopwalk::History(a).run_count(), 2);
    EXPECT_EQ(loopwalk::History(b).run_count(), 2);
  }
}

// An empty file read is a history without runs, and stays empty.
TEST_F(HistoryTest, AnEmptyFileReadIsAnEmptyHistoryLeftAsItIs) {
  std::ofstream(database).close(); // 0 bytes
  const loopwalk::History history(database, loopwalk::HistoryAccess::read);
  EXPECT_EQ(history.run_count(), 0);
  EXPECT_TRUE(history.runs().empty());
  EXPECT_TRUE(history.points("real-direct", 100).empty());
  EXPECT_EQ(std::filesystem::file_size(database), 0U);
}

// Files of this process may not grow past a size while it lives: a full
// disk for what the process writes, without filling one.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) : previous_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    const rlimit limited{bytes, previous_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }

private:
  rlimit previous_{};
  void (*previous_handler_)(int);
};

// A merge whose writes fail, as when the disk fills, names the file it was
// writing, not the one it read, and leaves that file as it was.
TEST_F(HistoryTest, AMergeThatCannotBeWrittenNamesTheDestinationAndKeepsIt) {
  // More runs than SQLite's page cache holds, so that the merge spills pages
  // into the file before it commits, and the write that fails is one of them:
  // one run, copied as others with SQL.
  const std::filesystem::path other = scratch.path() / "other.sqlite";
  loopwalk::History(other).record(run_on("bench", "aaaaaaa", "2026-12-18T01:00:00Z", 1.0));
  sqlite3* theirs = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &theirs), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(theirs, R"(BEGIN;
      WITH RECURSIVE copy(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM copy WHERE n < 20000)
      INSERT INTO runs (identity, date, revision, compiler, walk, target, machine, cpu, source)
        SELECT identity || n, date, revision, compiler, walk, target, machine, cpu, source FROM runs, copy;
      INSERT INTO rows SELECT runs.id, program, family, "order", median_s, interval_low_s, interval_high_s, rows.runs
        FROM runs, rows WHERE runs.id > 1;
      INSERT INTO samples SELECT runs.id, program, "order", run_index, wall_s, user_s, system_s
        FROM runs, samples WHERE runs.id > 1;
      COMMIT;)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(theirs);
  sqlite3_close(theirs);
  loopwalk::History history(database);
  history.record(run_on("mine", "aaaaaaa", "2026-12-18T00:00:00Z", 1.0));
  try {
    const FileSizeLimit full(std::filesystem::file_size(database) + 4096);
    (void)history.merge(other);
    ADD_FAILURE() << "the merge was written past the limit";
  } catch (const loopwalk::HistoryError& error) {
    const std::string message = error.what();
    EXPECT_TRUE(message.starts_with(database.string() + ": merging " + other.string() + " failed")) << message;
  }
  // Looked for before anything reads the file, which would play it back.
  EXPECT_FALSE(std::filesystem::exists(database.string() + "-journal")) << "a journal left hot";
  EXPECT_EQ(history.run_count(), 1);
}

TEST_F(HistoryTest, RefusesFilesThatAreNotAHistory) {
  const std::filesystem::path text = scratch.path() / "notes.txt";
  std::ofstream(text) << "not a database, but long enough to have a header of sorts\n";
  // Another program's database: tables, but not of this layout.
  const std::filesystem::path foreign = scratch.path() / "foreign.sqlite";
  sqlite3* opened = nullptr;
  ASSERT_EQ(sqlite3_open(foreign.c_str(), &opened), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(opened, "CREATE TABLE notes (text TEXT)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(opened);
  struct Case {
    const char* what;
    std::filesystem::path path;
  };
  const Case cases[] = {
      {"a text file", text},
      {"another program's database", foreign},
      {"a file in a folder that does not exist", scratch.path() / "missing" / "history.sqlite"},
  };
  for (const Case& c : cases) {
    try {
      const loopwalk::History history(c.path);
      ADD_FAILURE() << c.what << " was opened";
    } catch (const loopwalk::HistoryError& error) {
      EXPECT_NE(std::string(error.what()).find(c.path.string()), std::string::npos)
          << c.what << ": " << error.what();
    }
  }
  loopwalk::History history(database);
  EXPECT_THROW(history.merge(text), loopwalk::HistoryError);
  EXPECT_THROW(history.merge(foreign), loopwalk::HistoryError);
  EXPECT_THROW(history.merge(scratch.path() / "absent.sqlite"), loopwalk::HistoryError);
  EXPECT_EQ(history.run_count(), 0) << "a failed merge changes nothing";
}

} // namespace
