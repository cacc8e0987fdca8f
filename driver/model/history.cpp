#include "driver/model/history.hpp"

#include "driver/base/number_text.hpp"
#include "driver/base/outcome.hpp"
#include "driver/model/json_fields.hpp"
#include "driver/model/machine_limits_json.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

namespace loopwalk {

namespace {

// The layout's version, kept in the file's user_version: a file of another
// version is refused rather than misread.
constexpr int layout_version = 1;

constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS runs (
  id INTEGER PRIMARY KEY,
  identity TEXT NOT NULL UNIQUE, -- every fact of the run: the same run is recorded once
  date TEXT, revision TEXT, compiler TEXT, walk TEXT, target TEXT, machine TEXT, cpu TEXT,
  source TEXT);
CREATE TABLE IF NOT EXISTS facts (
  run_id INTEGER NOT NULL REFERENCES runs(id), key TEXT NOT NULL, value TEXT);
CREATE TABLE IF NOT EXISTS rows (
  run_id INTEGER NOT NULL REFERENCES runs(id), program TEXT NOT NULL, family TEXT,
  "order" INTEGER, -- NULL for a program that reads no order
  median_s REAL NOT NULL, interval_low_s REAL, interval_high_s REAL, runs INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS rows_by_program ON rows (program, "order");
CREATE TABLE IF NOT EXISTS samples (
  run_id INTEGER NOT NULL REFERENCES runs(id), program TEXT NOT NULL, "order" INTEGER,
  run_index INTEGER NOT NULL, wall_s REAL NOT NULL, user_s REAL, system_s REAL);
)";

// What a run's facts, rows and samples are found by, so that listing and
// merging take time in proportion to the runs. Not part of the layout: a
// file written before them gets them when it is next opened for writing.
constexpr const char* run_indexes = R"(
CREATE INDEX IF NOT EXISTS facts_by_run ON facts (run_id);
CREATE INDEX IF NOT EXISTS rows_by_run ON rows (run_id);
CREATE INDEX IF NOT EXISTS samples_by_run ON samples (run_id);
)";

// Each machine's latest measured limits, as the JSON of a limits file. Not
// part of the layout either: made by the first set stored, and a history
// without it simply holds none.
constexpr const char* limits_table = R"(
CREATE TABLE IF NOT EXISTS machine_limits (
  cpu_model TEXT NOT NULL, host TEXT NOT NULL, date TEXT NOT NULL, limits TEXT NOT NULL,
  PRIMARY KEY (cpu_model, host));
)";

// The fact a run's rounds per block is kept under, beside its provenance:
// a run recorded before blocks has none, and is compared over single runs.
constexpr std::string_view rounds_per_block_fact = "rounds_per_block";

// Waits this long for another writer of a shared file before giving up.
constexpr int busy_timeout_ms = 30'000;

class Statement {
public:
  Statement(sqlite3* database, std::string_view sql) : database_(database) {
    if (sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &statement_,
                           nullptr) != SQLITE_OK) {
      throw HistoryError(sqlite3_errmsg(database));
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(statement_); }

  Statement& bind(int index, const std::string& text) {
    return check(sqlite3_bind_text(statement_, index, text.c_str(),
                                   static_cast<int>(text.size()), SQLITE_TRANSIENT));
  }
  Statement& bind(int index, double value) {
    return check(sqlite3_bind_double(statement_, index, value));
  }
  Statement& bind(int index, std::int64_t value) {
    return check(sqlite3_bind_int64(statement_, index, value));
  }
  Statement& bind(int index, std::optional<std::int32_t> value) {
    return value ? bind(index, std::int64_t{*value}) : check(sqlite3_bind_null(statement_, index));
  }
  Statement& bind(int index, std::optional<double> value) {
    return value ? bind(index, *value) : check(sqlite3_bind_null(statement_, index));
  }

  // Steps once; true while there is a row to read.
  bool step() {
    const int status = sqlite3_step(statement_);
    if (status != SQLITE_ROW && status != SQLITE_DONE) {
      throw HistoryError(sqlite3_errmsg(database_));
    }
    return status == SQLITE_ROW;
  }
  // Runs it to the end and makes it ready to be bound and run again.
  void run() {
    while (step()) {
    }
    reset();
  }
  // Makes it ready to be bound and run again, after its last row was read.
  void reset() { sqlite3_reset(statement_); }

  // The whole text, NUL bytes and all: SQLite keeps a text's length.
  std::string text(int column) const {
    const unsigned char* value = sqlite3_column_text(statement_, column);
    if (value == nullptr) {
      return "";
    }
    return {reinterpret_cast<const char*>(value), static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
  }
  double real(int column) const { return sqlite3_column_double(statement_, column); }
  std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
  bool is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

private:
  Statement& check(int status) {
    if (status != SQLITE_OK) {
      throw HistoryError(sqlite3_errmsg(database_));
    }
    return *this;
  }
  sqlite3* database_;
  sqlite3_stmt* statement_ = nullptr;
};

void execute(sqlite3* database, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(database, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string reason = message != nullptr ? message : sqlite3_errmsg(database);
    sqlite3_free(message);
    throw HistoryError(reason);
  }
}

// One integer read by a query. The statement is finalized before this
// returns, so that no read lock is held into a transaction that follows: two
// writers that each held one would wait for each other.
std::int64_t single_integer(sqlite3* database, const std::string& sql) {
  Statement statement(database, sql);
  statement.step();
  return statement.integer(0);
}

int user_version(sqlite3* database, const std::string& schema_name) {
  return static_cast<int>(single_integer(database, "PRAGMA " + schema_name + ".user_version"));
}

// A write transaction takes the write lock as it begins, waiting for it as
// long as the busy timeout allows: one that read first and then asked for it
// would be refused at once wherever waiting could deadlock.
enum class TransactionLock { read, write };

// A transaction that is rolled back unless committed, so that a failed or
// stopped record or merge leaves the file as it was.
class Transaction {
public:
  Transaction(sqlite3* database, TransactionLock lock, bool (*stopped)() = nullptr)
      : database_(database), stopped_(stopped) {
    execute(database, lock == TransactionLock::write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (!committed_) {
      sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
      // After a failed write, as on a full disk, SQLite leaves the journal
      // hot for the next reader to play back; one read plays it back now.
      sqlite3_exec(database_, "SELECT count(*) FROM main.sqlite_master", nullptr, nullptr, nullptr);
    }
  }
  void commit() {
    if (stopped_ != nullptr && stopped_()) {
      throw HistoryError("stopped before its changes were kept");
    }
    execute(database_, "COMMIT");
    committed_ = true;
  }

private:
  sqlite3* database_;
  bool (*stopped_)();
  bool committed_ = false;
};

// A run's facts and every kept time: two runs of one build started within
// the same second are still two runs, and the same run merged twice is one.
std::string identity_of(const RunView& run) {
  std::string identity;
  for (const auto& [key, value] : run.provenance) {
    identity.append(key).append(1, '=').append(value).append(1, '\n');
  }
  for (const ViewRow& row : run.rows) {
    identity.append(benchmark_name(row));
    for (const RunSample& sample : row.samples) {
      identity.append(1, ' ').append(shortest_text(sample.wall));
    }
    identity.append(1, '\n');
  }
  return identity;
}

std::string compiler_of(const RunView& run) {
  return run.fact("compiler") + ' ' + run.fact("compiler_version");
}

// The host, or the processor for a run that did not record its host.
std::string machine_of(const RunView& run) {
  const std::string host = run.fact("host");
  return host != "?" ? host : run.fact("cpu_model");
}

void insert_rows(sqlite3* database, std::int64_t run_id, const RunView& run) {
  Statement row_statement(database, R"(INSERT INTO rows
      (run_id, program, family, "order", median_s, interval_low_s, interval_high_s, runs)
      VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8))");
  Statement sample_statement(database, R"(INSERT INTO samples
      (run_id, program, "order", run_index, wall_s, user_s, system_s)
      VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7))");
  for (const ViewRow& row : run.rows) {
    if (!row.passed()) {
      continue;
    }
    row_statement.bind(1, run_id).bind(2, row.program).bind(3, row.family).bind(4, row.order);
    row_statement.bind(5, row.median_seconds);
    row_statement.bind(6, row.interval ? std::optional(row.interval->low) : std::nullopt);
    row_statement.bind(7, row.interval ? std::optional(row.interval->high) : std::nullopt);
    row_statement.bind(8, static_cast<std::int64_t>(row.samples.size())).run();
    for (std::size_t index = 0; index < row.samples.size(); ++index) {
      const RunSample& sample = row.samples[index];
      sample_statement.bind(1, run_id).bind(2, row.program).bind(3, row.order);
      sample_statement.bind(4, static_cast<std::int64_t>(index)).bind(5, sample.wall);
      sample_statement.bind(6, sample.user).bind(7, sample.system).run();
    }
  }
}

} // namespace

void History::Closer::operator()(sqlite3* database) const { sqlite3_close(database); }

namespace {

sqlite3* open_database(const std::filesystem::path& path, int flags) {
  sqlite3* opened = nullptr;
  const int status = sqlite3_open_v2(path.c_str(), &opened, flags, nullptr);
  if (status != SQLITE_OK) {
    const std::string reason = opened != nullptr ? sqlite3_errmsg(opened) : "cannot be opened";
    sqlite3_close(opened);
    throw HistoryError(reason);
  }
  sqlite3_busy_timeout(opened, busy_timeout_ms);
  return opened;
}

bool holds_no_tables(sqlite3* database) {
  return single_integer(database, "SELECT count(*) FROM sqlite_schema") == 0;
}

// Makes an empty database a history. Whether it still is empty is read again
// under the write lock, as another driver may be making it so at this moment.
int make_history(sqlite3* database) {
  Transaction transaction(database, TransactionLock::write);
  int version = user_version(database, "main");
  if (version == 0 && holds_no_tables(database)) {
    execute(database, schema);
    execute(database, ("PRAGMA user_version = " + std::to_string(layout_version)).c_str());
    version = layout_version;
  }
  transaction.commit();
  return version;
}

void refuse_other_layouts(int version) {
  if (version != layout_version) {
    throw HistoryError("not a loopwalk history of layout " + std::to_string(layout_version) + " (found " +
                       std::to_string(version) + ")");
  }
}

} // namespace

History::History(const std::filesystem::path& path, HistoryAccess access) : path_(path) {
  try {
    const bool writes = access == HistoryAccess::write;
    database_.reset(open_database(path, writes ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY));
    int version = user_version(database_.get(), "main");
    if (version == 0 && writes) {
      version = make_history(database_.get());
    } else if (version == 0 && holds_no_tables(database_.get())) {
      // An empty file reads as a history without runs, and is left as it is.
      database_.reset(open_database(":memory:", SQLITE_OPEN_READWRITE));
      version = make_history(database_.get());
    }
    refuse_other_layouts(version);
    if (writes) {
      // A file this driver may only read keeps what it has, and is read more slowly.
      sqlite3_exec(database_.get(), run_indexes, nullptr, nullptr, nullptr);
    }
  } catch (const HistoryError& error) {
    throw HistoryError(path.string() + ": " + error.what());
  }
}

void History::stop_when(bool (*stopped)()) {
  // SQLite's own wait for a lock cannot be stopped: this one polls.
  constexpr int poll_ms = 10;
  stopped_ = stopped;
  const auto told_to_stop = [](void* history) { return static_cast<History*>(history)->stopped_() ? 1 : 0; };
  const auto wait_for_lock = [](void* history, int attempts) {
    if (static_cast<History*>(history)->stopped_() || attempts * poll_ms >= busy_timeout_ms) {
      return 0;
    }
    sqlite3_sleep(poll_ms);
    return 1;
  };
  constexpr int steps_between_checks = 1000;
  sqlite3_progress_handler(database_.get(), steps_between_checks, told_to_stop, this);
  sqlite3_busy_handler(database_.get(), wait_for_lock, this);
}

bool History::record(const RunView& run) {
  sqlite3* database = database_.get();
  try {
    Transaction transaction(database, TransactionLock::write, stopped_);
    Statement insert(database, R"(INSERT OR IGNORE INTO runs
        (identity, date, revision, compiler, walk, target, machine, cpu, source)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9))");
    insert.bind(1, identity_of(run)).bind(2, run.fact("date")).bind(3, run.fact("revision"));
    insert.bind(4, compiler_of(run)).bind(5, run.fact("walk")).bind(6, run.fact("target"));
    insert.bind(7, machine_of(run)).bind(8, run.fact("cpu_model")).bind(9, run.source).run();
    if (sqlite3_changes(database) == 0) {
      return false;
    }
    const std::int64_t run_id = sqlite3_last_insert_rowid(database);
    Statement fact(database, "INSERT INTO facts (run_id, key, value) VALUES (?1, ?2, ?3)");
    for (const auto& [key, value] : run.provenance) {
      fact.bind(1, run_id).bind(2, key).bind(3, value).run();
    }
    if (run.rounds_per_block) {
      fact.bind(1, run_id).bind(2, std::string(rounds_per_block_fact));
      fact.bind(3, std::to_string(*run.rounds_per_block)).run();
    }
    insert_rows(database, run_id, run);
    transaction.commit();
    return true;
  } catch (const HistoryError& error) {
    throw HistoryError(path_.string() + ": " + error.what());
  }
}

namespace {

// Another history attached to the connection as "other" while this lives.
class Attached {
public:
  Attached(sqlite3* database, const std::filesystem::path& file) : database_(database) {
    Statement attach(database, "ATTACH DATABASE ?1 AS other");
    attach.bind(1, file.string()).run();
  }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;
  ~Attached() { sqlite3_exec(database_, "DETACH DATABASE other", nullptr, nullptr, nullptr); }

private:
  sqlite3* database_;
};

// Copies the runs of the attached history that this one lacks, with their
// facts, rows and samples, into temporary tables, in one read transaction
// that locks neither file for writing. A merge writes from these, holding no
// lock on its source, so that two histories merged into each other at once
// cannot each hold the lock the other waits for.
void copy_source(sqlite3* database, bool (*stopped)()) {
  // The copy stays in memory up to this size, and goes to a temporary file
  // beyond it; the destination's own writes spill at SQLite's usual size.
  execute(database, "PRAGMA temp.cache_size = -65536");
  execute(database, R"(DROP TABLE IF EXISTS temp.source_runs; DROP TABLE IF EXISTS temp.source_facts;
      DROP TABLE IF EXISTS temp.source_rows; DROP TABLE IF EXISTS temp.source_samples)");
  Transaction reading(database, TransactionLock::read, stopped);
  // Each table in one pass, so that a source without indexes is read in
  // proportion too; "place" keeps the source's order.
  execute(database, R"(CREATE TEMP TABLE source_runs AS SELECT * FROM other.runs
        WHERE identity NOT IN (SELECT identity FROM main.runs);
      CREATE INDEX temp.source_runs_by_id ON source_runs (id);
      CREATE TEMP TABLE source_facts AS SELECT rowid AS place, * FROM other.facts
        WHERE run_id IN (SELECT id FROM temp.source_runs);
      CREATE TEMP TABLE source_rows AS SELECT rowid AS place, * FROM other.rows
        WHERE run_id IN (SELECT id FROM temp.source_runs);
      CREATE TEMP TABLE source_samples AS SELECT rowid AS place, * FROM other.samples
        WHERE run_id IN (SELECT id FROM temp.source_runs))");
  reading.commit();
}

// Writes the copied runs this history still lacks, under its write lock;
// returns how many.
int write_copied_runs(sqlite3* database, bool (*stopped)()) {
  Transaction writing(database, TransactionLock::write, stopped);
  // The runs first, each id they had paired with the one they get here;
  // then the facts, rows and samples of all of them, each table in one pass.
  execute(database, "CREATE TEMP TABLE IF NOT EXISTS merged_ids (old_id INTEGER PRIMARY KEY, new_id INTEGER)");
  execute(database, "DELETE FROM temp.merged_ids");
  // Read again under the lock: another driver may have added some since.
  Statement missing(database, R"(SELECT id FROM temp.source_runs
      WHERE identity NOT IN (SELECT identity FROM main.runs) ORDER BY id)");
  Statement copy_run(database, R"(INSERT INTO main.runs
      (identity, date, revision, compiler, walk, target, machine, cpu, source)
      SELECT identity, date, revision, compiler, walk, target, machine, cpu, source
      FROM temp.source_runs WHERE id = ?1)");
  Statement pair_ids(database, "INSERT INTO temp.merged_ids (old_id, new_id) VALUES (?1, ?2)");
  int copied = 0;
  while (missing.step()) {
    const std::int64_t old_id = missing.integer(0);
    copy_run.bind(1, old_id).run();
    pair_ids.bind(1, old_id).bind(2, static_cast<std::int64_t>(sqlite3_last_insert_rowid(database))).run();
    ++copied;
  }
  execute(database, R"(INSERT INTO main.facts (run_id, key, value)
      SELECT merged_ids.new_id, key, value FROM temp.source_facts
      JOIN temp.merged_ids ON merged_ids.old_id = source_facts.run_id ORDER BY source_facts.place)");
  execute(database, R"(INSERT INTO main.rows
      (run_id, program, family, "order", median_s, interval_low_s, interval_high_s, runs)
      SELECT merged_ids.new_id, program, family, "order", median_s, interval_low_s, interval_high_s, runs
      FROM temp.source_rows JOIN temp.merged_ids ON merged_ids.old_id = source_rows.run_id
      ORDER BY source_rows.place)");
  execute(database, R"(INSERT INTO main.samples
      (run_id, program, "order", run_index, wall_s, user_s, system_s)
      SELECT merged_ids.new_id, program, "order", run_index, wall_s, user_s, system_s
      FROM temp.source_samples JOIN temp.merged_ids ON merged_ids.old_id = source_samples.run_id
      ORDER BY source_samples.place)");
  writing.commit();
  return copied;
}

} // namespace

int History::merge(const std::filesystem::path& other) {
  if (!std::filesystem::exists(other)) {
    throw HistoryError(other.string() + ": no such file");
  }
  // By any path: the merge would wait on its own lock.
  if (std::filesystem::equivalent(other, path_)) {
    throw HistoryError(other.string() + ": is " + path_.string() + " itself, which cannot be merged into itself");
  }
  sqlite3* database = database_.get();
  {
    // What is wrong with the source is said of the source.
    std::optional<Attached> attached;
    try {
      attached.emplace(database, other);
      if (user_version(database, "other") != layout_version) {
        throw HistoryError("not a loopwalk history of layout " + std::to_string(layout_version));
      }
    } catch (const HistoryError& error) {
      throw HistoryError(other.string() + ": " + error.what());
    }
    try {
      copy_source(database, stopped_);
    } catch (const HistoryError& error) {
      throw HistoryError(path_.string() + ": merging " + other.string() + " failed, nothing of it was kept: " +
                         error.what());
    }
  }
  try {
    return write_copied_runs(database, stopped_);
  } catch (const HistoryError& error) {
    // What failed here is the writing, as when the disk fills: it is the
    // destination's, which the rolled-back transaction leaves as it was.
    throw HistoryError(path_.string() + ": merging " + other.string() + " failed, nothing of it was kept: " +
                       error.what());
  }
}

std::vector<HistoryPoint> History::points(const std::string& program,
                                          std::optional<std::int32_t> order) const {
  Statement query(database_.get(), R"(SELECT runs.date, runs.revision, runs.compiler, runs.walk,
        runs.target, runs.machine, runs.cpu, rows.median_s, rows.interval_low_s,
        rows.interval_high_s, rows.runs, runs.id
      FROM rows JOIN runs ON runs.id = rows.run_id
      WHERE rows.program = ?1 AND rows."order" IS ?2
      ORDER BY runs.date, runs.id)");
  query.bind(1, program).bind(2, order);
  Statement samples(database_.get(), R"(SELECT wall_s FROM samples
      WHERE run_id = ?1 AND program = ?2 AND "order" IS ?3 ORDER BY run_index)");
  std::vector<HistoryPoint> points;
  while (query.step()) {
    HistoryPoint point{query.text(0), query.text(1), query.text(2), query.text(3),
                       query.text(4), query.text(5), query.text(6), query.real(7),
                       std::nullopt,  static_cast<int>(query.integer(10)), {}};
    if (!query.is_null(8) && !query.is_null(9)) {
      point.interval = stats::Bounds{query.real(8), query.real(9)};
    }
    samples.bind(1, query.integer(11)).bind(2, program).bind(3, order);
    while (samples.step()) {
      point.wall_seconds.push_back(samples.real(0));
    }
    samples.reset();
    points.push_back(std::move(point));
  }
  return points;
}

std::vector<std::int32_t> History::recorded_orders(const std::string& program) const {
  Statement query(database_.get(), R"(SELECT DISTINCT "order" FROM rows
      WHERE program = ?1 AND "order" IS NOT NULL ORDER BY "order")");
  query.bind(1, program);
  std::vector<std::int32_t> orders;
  while (query.step()) {
    orders.push_back(static_cast<std::int32_t>(query.integer(0)));
  }
  return orders;
}

std::vector<HistoryRun> History::runs() const {
  Statement query(database_.get(), R"(SELECT date, revision, compiler, walk, target, machine,
        (SELECT count(*) FROM rows WHERE rows.run_id = runs.id)
      FROM runs ORDER BY date, id)");
  std::vector<HistoryRun> runs;
  while (query.step()) {
    runs.push_back({query.text(0), query.text(1), query.text(2), query.text(3), query.text(4),
                    query.text(5), static_cast<int>(query.integer(6))});
  }
  return runs;
}

namespace {

// The rows of a recorded run, each with its kept samples in the order they ran.
std::vector<ViewRow> recorded_rows(sqlite3* database, std::int64_t run_id) {
  Statement rows(database, R"(SELECT program, family, "order", median_s, interval_low_s, interval_high_s
      FROM rows WHERE run_id = ?1 ORDER BY rowid)");
  Statement samples(database, R"(SELECT wall_s, user_s, system_s FROM samples
      WHERE run_id = ?1 AND program = ?2 AND "order" IS ?3 ORDER BY run_index)");
  rows.bind(1, run_id);
  std::vector<ViewRow> read;
  while (rows.step()) {
    ViewRow row{rows.text(0), rows.text(1), std::nullopt, "", rows.real(3), 0, 0, std::nullopt, {}};
    if (!rows.is_null(2)) {
      row.order = static_cast<std::int32_t>(rows.integer(2));
    }
    if (!rows.is_null(4) && !rows.is_null(5)) {
      row.interval = stats::Bounds{rows.real(4), rows.real(5)};
    }
    samples.bind(1, run_id).bind(2, row.program).bind(3, row.order);
    while (samples.step()) {
      row.samples.push_back({samples.real(0), samples.real(1), samples.real(2)});
    }
    samples.reset();
    const std::vector<double> walls = wall_times(row);
    if (!walls.empty()) {
      row.min_seconds = *std::ranges::min_element(walls);
      row.max_seconds = *std::ranges::max_element(walls);
    }
    read.push_back(std::move(row));
  }
  return read;
}

// The kept rounds per block, refused unless a count of 1 or more, as a
// results file's is.
int rounds_per_block_of(const std::string& value) {
  int count = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
  if (error != std::errc() || end != value.data() + value.size() || count < 1) {
    throw HistoryError("a run's " + std::string(rounds_per_block_fact) + " is \"" + value +
                       "\", not a count of 1 or more");
  }
  return count;
}

} // namespace

std::optional<RunView> History::previous_run(const RunView& run) const {
  sqlite3* database = database_.get();
  Statement latest(database, R"(SELECT id, source FROM runs
      WHERE compiler = ?1 AND walk = ?2 AND target = ?3 AND machine = ?4 AND date < ?5
      ORDER BY date DESC, id DESC LIMIT 1)");
  latest.bind(1, compiler_of(run)).bind(2, run.fact("walk")).bind(3, run.fact("target"));
  latest.bind(4, machine_of(run)).bind(5, run.fact("date"));
  if (!latest.step()) {
    return std::nullopt;
  }
  const std::int64_t run_id = latest.integer(0);
  RunView previous{latest.text(1), {}, recorded_rows(database, run_id), "", std::nullopt, std::nullopt};
  Statement facts(database, "SELECT key, value FROM facts WHERE run_id = ?1 ORDER BY rowid");
  facts.bind(1, run_id);
  try {
    while (facts.step()) {
      if (facts.text(0) == rounds_per_block_fact) {
        previous.rounds_per_block = rounds_per_block_of(facts.text(1));
      } else {
        previous.provenance.emplace_back(facts.text(0), facts.text(1));
      }
    }
  } catch (const HistoryError& error) {
    throw HistoryError(path_.string() + ": " + error.what());
  }
  return previous;
}

bool History::read_only() const { return sqlite3_db_readonly(database_.get(), "main") == 1; }

int History::run_count() const {
  return static_cast<int>(single_integer(database_.get(), "SELECT count(*) FROM runs"));
}

void History::store_limits(const MachineLimitsSet& limits) {
  sqlite3* database = database_.get();
  try {
    Transaction transaction(database, TransactionLock::write, stopped_);
    execute(database, limits_table);
    Statement insert(database, R"(INSERT INTO machine_limits (cpu_model, host, date, limits)
        VALUES (?1, ?2, ?3, ?4)
        ON CONFLICT (cpu_model, host) DO UPDATE SET date = excluded.date, limits = excluded.limits
        WHERE excluded.date >= machine_limits.date)");
    insert.bind(1, limits.provenance.cpu_model).bind(2, limits.provenance.host).bind(3, limits.provenance.date);
    insert.bind(4, json_fields::document(limits_json(limits))).run();
    transaction.commit();
  } catch (const HistoryError& error) {
    throw HistoryError(path_.string() + ": the limits were not kept: " + error.what());
  }
}

std::optional<MachineLimitsSet> History::cached_limits(const std::string& cpu_model, const std::string& host) const {
  sqlite3* database = database_.get();
  if (single_integer(database, "SELECT count(*) FROM sqlite_schema WHERE name = 'machine_limits'") == 0) {
    return std::nullopt;
  }
  Statement query(database, "SELECT limits FROM machine_limits WHERE cpu_model = ?1 AND host = ?2");
  query.bind(1, cpu_model).bind(2, host);
  if (!query.step()) {
    return std::nullopt;
  }
  try {
    return limits_from_json(json_fields::Json::parse(query.text(0)));
  } catch (const std::exception& error) {
    // A parse error of the library or a field refused by the reader.
    throw HistoryError(path_.string() + ": the limits kept for " + host + " cannot be read: " + error.what());
  }
}

namespace {

void check_folder(const std::filesystem::path& database, HistoryFolder rule) {
  const std::filesystem::path folder = database.parent_path();
  if (folder.empty()) {
    return;
  }
  try {
    if (rule == HistoryFolder::make) {
      std::filesystem::create_directories(folder);
    } else if (!std::filesystem::is_directory(folder)) {
      throw HistoryError(database.string() + ": there is no folder " + folder.string());
    }
  } catch (const std::filesystem::filesystem_error& error) {
    throw HistoryError(error.what());
  }
}

} // namespace

History open_for_recording(const std::filesystem::path& database, HistoryFolder folder) {
  check_folder(database, folder);
  History history(database, HistoryAccess::write);
  if (history.read_only()) {
    throw HistoryError(database.string() + ": cannot be written");
  }
  return history;
}

bool record_in_history(const std::filesystem::path& database, HistoryFolder folder, const RunView& run) {
  try {
    open_for_recording(database, folder).record(run);
    return true;
  } catch (const HistoryError& error) {
    diagnose("the run was not recorded in the history: " + std::string(error.what()));
  }
  return false;
}

MachineKey limits_key(const Machine& machine) {
  return {machine.cpu_model.value_or("unknown processor"), machine.host.value_or("unknown host")};
}

} // namespace loopwalk
