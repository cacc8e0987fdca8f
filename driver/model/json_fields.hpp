// Checked readers of the fields of the files the driver writes: each says
// which field is missing or of the wrong kind, so that a damaged file is
// refused in one line instead of read as wrong figures.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fmt/format.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace loopwalk {

// A results file that cannot be read, with a one-line reason.
class ResultsError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A timed row gets at most this many counted runs; a file that holds more
// was not written by a timed run.
inline constexpr int most_counted_runs = 1000;

namespace json_fields {

using Json = nlohmann::ordered_json;

// Every file the driver writes names its writer first: "suite": "loopwalk".
inline constexpr std::string_view identity_key = "suite";
inline constexpr std::string_view identity_value = "loopwalk";

// Whether the JSON is an object that names loopwalk as its writer.
bool is_own_file(const Json& json);

// The kinds of file the driver writes, each with a format number of its
// own: "kind" names one, but for a timed run's results, which have none.
inline constexpr std::string_view results_kind;
inline constexpr std::string_view counters_kind = "counters";
inline constexpr std::string_view paired_builds_kind = "paired builds";
inline constexpr std::string_view machine_limits_kind = "machine limits";

struct FileKind {
  std::string_view kind;
  std::string_view description; // what the file is, in a user's words
};

inline constexpr std::array file_kinds{
    FileKind{results_kind, "a timed run's results"},
    FileKind{counters_kind, "a counters file, written by loopwalk counters"},
    FileKind{paired_builds_kind, "the paired runs of two builds, written by loopwalk compare --run"},
    FileKind{machine_limits_kind, "a machine's measured limits, written by loopwalk limits"},
};

// Refuses a file of the driver's of another kind than `expected`, saying
// what it is: "is a counters file, written by loopwalk counters, not a timed
// run's results".
void refuse_other_kinds(const Json& json, std::string_view expected);

// The bounds of a measured time: the clock counts nanoseconds, and a run is
// killed past its time limit, which is at most a day.
inline constexpr double shortest_measured_seconds = 1e-9;
inline constexpr double longest_run_seconds = 24 * 60 * 60;

// Whether a time the file states may be 0: a run's wall time never is, its
// CPU time charged in whole ticks may be.
enum class Time { taken, may_be_zero };

const Json& member(const Json& object, std::string_view key);
std::string text_at(const Json& object, std::string_view key);
double number_at(const Json& object, std::string_view key);
bool flag_at(const Json& object, std::string_view key);
const Json& array_at(const Json& object, std::string_view key);
// A time in seconds, finite and within the bounds above; a figure outside
// them is refused, never read.
double seconds_at(const Json& object, std::string_view key, Time time);

// An integer written as one (50.7 and 50.0 are not) that fits the range.
std::int64_t integer_of(const Json& value, std::string_view key, std::int64_t low, std::int64_t high);

template <typename Integer> Integer integer_at(const Json& object, std::string_view key) {
  return static_cast<Integer>(integer_of(member(object, key), key, std::numeric_limits<Integer>::min(),
                                         std::numeric_limits<Integer>::max()));
}

// The value of the enumeration written under its name.
template <typename Enum, std::size_t Size>
Enum parsed_name(const std::array<std::pair<Enum, const char*>, Size>& names, const std::string& text,
                 std::string_view key) {
  for (const auto& [value, name] : names) {
    if (text == name) {
      return value;
    }
  }
  throw ResultsError(fmt::format("\"{}\" is not one of the known values", key));
}

// A value read by its type's own reader, its errors in the words of the others.
template <typename T> T read_as(const Json& object, std::string_view key) {
  try {
    return member(object, key).get<T>();
  } catch (const Json::exception& error) {
    throw ResultsError(fmt::format("\"{}\" is not as written: {}", key, error.what()));
  }
}

// The list under the key, each entry read by `read`; an entry it cannot
// read is named by its place ("row 3: ...").
template <typename Read>
auto list_at(const Json& object, std::string_view key, std::string_view entry, Read read)
    -> std::vector<decltype(read(object))> {
  const Json& list = array_at(object, key);
  std::vector<decltype(read(object))> entries;
  entries.reserve(list.size());
  for (std::size_t index = 0; index < list.size(); ++index) {
    try {
      entries.push_back(read(list[index]));
    } catch (const ResultsError& error) {
      throw ResultsError(fmt::format("{} {}: {}", entry, index + 1, error.what()));
    }
  }
  return entries;
}

// Refuses a key given twice: `keys` names each row in the file's order, and
// the message the second one, e.g. "row 5 repeats row 2 (real-direct at
// order 50)".
void refuse_repeated_rows(const std::vector<std::string>& keys);

// The whole file as JSON; throws ResultsError naming the file when it cannot
// be read, holds no JSON, nests deeper or holds a longer array than any
// results file, a row with more samples than most_counted_runs (refused as
// it is read, before the rest is), or does not fit in memory.
Json read_file(const std::filesystem::path& path);

// A file's JSON through the reader of T, its errors naming the file.
template <typename T> T file_as(const Json& json, const std::filesystem::path& path) {
  try {
    return json.get<T>();
  } catch (const ResultsError& error) {
    throw ResultsError(path.string() + ": " + error.what());
  }
}

// A JSON file or stream as every writer writes it: indented by two, in
// ASCII, every other character as a \u escape (U+202E and the like show as
// such wherever the file is read), any byte that is not UTF-8 as U+FFFD, so
// that no outside text can make it unreadable; a line end after it.
std::string document(const Json& json);

} // namespace json_fields

} // namespace loopwalk
