// The results history: every timed run's rows and samples in one SQLite
// database, so that a program's median can be followed across revisions,
// compilers and machines. Many machines may write one file on a shared disk
// (each run goes in as one transaction), or keep their own and merge them.
#pragma once

#include "driver/measures/machine_limits.hpp"
#include "driver/model/run_view.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace loopwalk {

// What the database could not do, with the file's name and SQLite's reason.
class HistoryError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// One run's figures for one program and order.
struct HistoryPoint {
  std::string date;
  std::string revision;
  std::string compiler; // the compiler and its version, e.g. "GNU 12.2.0"
  std::string walk;
  std::string target;
  std::string machine;  // the host name, or the processor where none was recorded
  std::string cpu;
  double median_seconds = 0;
  std::optional<stats::Bounds> interval;
  int runs = 0;         // the kept samples
  std::vector<double> wall_seconds; // those samples, in the order they ran
};

// A recorded run, as the list of runs shows it.
struct HistoryRun {
  std::string date;
  std::string revision;
  std::string compiler;
  std::string walk;
  std::string target;
  std::string machine;
  int rows = 0; // the rows that passed
};

// What a machine's limits are kept under: its processor and host, each
// named "unknown ..." where the machine does not say.
struct MachineKey {
  std::string cpu_model;
  std::string host;
};
MachineKey limits_key(const Machine& machine);

// Whether a history is opened to be changed or only read.
enum class HistoryAccess { read, write };

class History {
public:
  // Opens the database; for writing, creating the file and its tables when
  // absent. Read, an empty file is a history without runs and is left as it
  // is. Refuses a file that is not a history of this layout.
  explicit History(const std::filesystem::path& path, HistoryAccess access = HistoryAccess::write);

  // Records a run and its rows that passed; a run recorded before (the
  // same facts) is not recorded twice. Returns whether it was new.
  bool record(const RunView& run);

  // Copies every run of another history file that this one lacks; returns
  // how many were copied. The source is read before the write lock is
  // taken, so that two files merged into each other at once both succeed.
  int merge(const std::filesystem::path& other);

  // The program's figures at that order in every recorded run, oldest first.
  std::vector<HistoryPoint> points(const std::string& program,
                                   std::optional<std::int32_t> order) const;

  // The orders the program was recorded at in any run, smallest first.
  std::vector<std::int32_t> recorded_orders(const std::string& program) const;

  // Every recorded run, oldest first.
  std::vector<HistoryRun> runs() const;

  // The latest run recorded before `run` started of the same compiler,
  // walk and target on the same machine, with its rows and kept samples;
  // none when there is none.
  std::optional<RunView> previous_run(const RunView& run) const;

  int run_count() const;

  // Keeps a machine's measured limits, found by its processor model and
  // host, in place of an older set of the same machine (a set older than
  // the one kept is not kept).
  void store_limits(const MachineLimitsSet& limits);

  // The limits kept for that machine; none when there are none. Throws
  // HistoryError when the kept set cannot be read.
  std::optional<MachineLimitsSet> cached_limits(const std::string& cpu_model, const std::string& host) const;

  // Whether the file may only be read, as SQLite opens one it cannot write.
  bool read_only() const;

  // From now on a statement, or a wait for another writer, ends with a
  // HistoryError once `stopped` says so, and its transaction is rolled back.
  void stop_when(bool (*stopped)());

private:
  struct Closer {
    void operator()(sqlite3* database) const;
  };
  std::filesystem::path path_;
  std::unique_ptr<sqlite3, Closer> database_;
  bool (*stopped_)() = nullptr;
};

// Whether a history's missing folder is made: the default history's is, a
// folder the user named must exist.
enum class HistoryFolder { make, must_exist };

// The history a run is to be recorded in; throws HistoryError when it cannot
// be opened or written.
History open_for_recording(const std::filesystem::path& database, HistoryFolder folder);

// Records a finished run; false, having said why, when the file could not
// take it.
bool record_in_history(const std::filesystem::path& database, HistoryFolder folder, const RunView& run);

} // namespace loopwalk
