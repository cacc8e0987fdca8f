/*
 * Builds a valgrind command line for one program, runs it through run_process and turns the two
 * files valgrind leaves behind into counts or a reason for having none. The output file goes
 * through parse_cachegrind_totals; the log is read only when the run failed, to find an
 * instruction valgrind could not decode. Both files are scratch files that live as long as the
 * call to simulate_run, so their text is read before it returns. Failures travel back inside the
 * result as text. simulable_geometry stands apart from this path: simulate_run passes the caches
 * on as given, so they have to be adjusted beforehand.
 */
#include "driver/runner/simulate.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace loopwalk {

namespace {

// A tie goes to the smaller power: 96 lies 32 from both 64 and 128 and gives 64, while 100 gives
// 128. Values below 1 count as 1.
std::int64_t nearest_power_of_two(std::int64_t value) {
  const auto unsigned_value = static_cast<std::uint64_t>(std::max<std::int64_t>(value, 1));
  const std::uint64_t below = std::bit_floor(unsigned_value);
  const std::uint64_t above = std::bit_ceil(unsigned_value);
  return static_cast<std::int64_t>(unsigned_value - below <= above - unsigned_value ? below : above);
}

// cachegrind's shortest line: a shorter one would let one instruction
// straddle three lines.
constexpr std::int64_t shortest_line = 16;

// Splits at any run of whitespace, so the blank left after a label adds no empty word.
std::vector<std::string> words_of(std::string_view line) {
  std::istringstream stream{std::string(line)};
  return {std::istream_iterator<std::string>(stream), std::istream_iterator<std::string>()};
}

// The rest of the line that starts with `label`, or nothing.
std::optional<std::string_view> line_after(std::string_view text, std::string_view label) {
  // Only the start of a line can match, and the first such line wins. The result is a view into
  // `text`, which must outlive it.
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line without a newline makes find return npos, which min turns into the end of the
    // text.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (line.starts_with(label)) {
      return line.substr(label.size());
    }
    start = end + 1;
  }
  return std::nullopt;
}

// The whole word must be a number that fits: "12x", an empty word and an overflowing value all
// give nothing.
std::optional<std::int64_t> whole_number(std::string_view word) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc{} || end != word.data() + word.size()) {
    return std::nullopt;
  }
  return value;
}

// For example "--D1=32768,8,64": size, ways and line size, in the order cachegrind reads them.
std::string option_for(std::string_view level, const CacheGeometry& cache) {
  return "--" + std::string(level) + "=" + std::to_string(cache.size_bytes) + "," +
         std::to_string(cache.ways) + "," + std::to_string(cache.line_bytes);
}

// A file of a unique name in the temporary folder, removed when it goes out
// of scope; parallel simulations each write their own.
class ScratchFile {
public:
  ScratchFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "loopwalk-cachegrind-XXXXXX").string();
    // mkstemp writes the unique name over the X's in place and creates the file. The descriptor is
    // closed at once because valgrind opens the file by its path; on failure the path stays empty,
    // which simulate_run checks.
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor >= 0) {
      ::close(descriptor);
      path_ = pattern;
    }
  }
  // A copy would remove the same file a second time, perhaps while the other still needs it.
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() {
    if (!path_.empty()) {
      // The overload taking an error code keeps a failed removal from throwing out of the
      // destructor.
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
  }
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

// A file that cannot be opened reads as empty, which the parser then reports as missing lines.
std::string text_of(const std::filesystem::path& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

CacheGeometry simulable_geometry(const CacheGeometry& cache) {
  const std::int64_t line = std::max(shortest_line, nearest_power_of_two(cache.line_bytes));
  // Needs a non-zero number of ways. The floor of 1 covers a cache smaller than one set.
  const auto sets = static_cast<std::int64_t>(
      std::bit_floor(static_cast<std::uint64_t>(std::max<std::int64_t>(cache.size_bytes / (cache.ways * line), 1))));
  // Ways make up for the sets lost to rounding: 36 MiB in 12 ways of 64-byte lines has 49152 sets,
  // which become 32768, and 18 ways bring the size back to 36 MiB.
  const auto ways = std::max<std::int64_t>(
      1, std::llround(static_cast<double>(cache.size_bytes) / static_cast<double>(line * sets)));
  return {line * ways * sets, ways, line};
}

std::variant<SimulatedCounts, std::string> parse_cachegrind_totals(std::string_view output_file) {
  const auto events = line_after(output_file, "events:");
  const auto summary = line_after(output_file, "summary:");
  if (!events || !summary) {
    return std::string(R"(no "events:" and "summary:" lines in the cachegrind output)");
  }
  const std::vector<std::string> names = words_of(*events);
  const std::vector<std::string> values = words_of(*summary);
  // Names and totals are matched by position alone, so unequal counts would credit totals to the
  // wrong events.
  if (names.size() != values.size()) {
    return "the cachegrind summary has " + std::to_string(values.size()) + " totals for " +
           std::to_string(names.size()) + " events";
  }
  std::map<std::string, std::int64_t, std::less<>> totals;
  for (std::size_t index = 0; index < names.size(); ++index) {
    const auto value = whole_number(values[index]);
    if (!value) {
      return "the cachegrind total of " + names[index] + " is not a count: " + values[index];
    }
    totals[names[index]] = *value;
  }
  // Checked before the lookups below, where operator[] would quietly turn a missing event into a
  // total of 0. Other events in the file are ignored.
  constexpr std::array needed{"Ir", "Dr", "Dw", "D1mr", "D1mw", "DLmr", "DLmw", "Bc", "Bcm"};
  for (const char* name : needed) {
    if (!totals.contains(name)) {
      return "the cachegrind output has no " + std::string(name) +
             " total (run with cache and branch simulation)";
    }
  }
  // Last-level read and write misses are added into one figure, while the level 1 data misses stay
  // apart.
  return SimulatedCounts{totals["Ir"],   totals["Dr"],   totals["Dw"],
                         totals["D1mr"], totals["D1mw"], totals["DLmr"] + totals["DLmw"],
                         totals["Bc"],   totals["Bcm"]};
}

std::optional<std::string> undecodable_instruction(std::string_view valgrind_log) {
  const auto bytes = line_after(valgrind_log, "vex amd64->IR: unhandled instruction bytes: ");
  if (!bytes) {
    return std::nullopt;
  }
  // In 64-bit code 0x62 opens only an EVEX prefix, which only AVX-512
  // instructions have.
  const std::vector<std::string> words = words_of(*bytes);
  if (!words.empty() && words.front() == "0x62") {
    return "this build's AVX-512 instructions";
  }
  std::string shown;
  // At most four bytes are shown, enough to tell the instruction by.
  for (std::size_t index = 0; index < std::min<std::size_t>(words.size(), 4); ++index) {
    shown += (index == 0 ? "" : " ") + words[index];
  }
  return "the instruction " + shown + "... of this build";
}

SimulatedRun simulate_run(const SimulationSetup& setup, const std::filesystem::path& program, std::int32_t n) {
  SimulatedRun simulated;
  const ScratchFile output;
  const ScratchFile log;
  // Nothing is launched in this case: start_error carries the reason, and counts and no_counts
  // both stay empty.
  if (output.path().empty() || log.path().empty()) {
    simulated.process.start_error = "cannot create cachegrind's files in " +
                                    std::filesystem::temp_directory_path().string();
    return simulated;
  }
  ProcessOptions options;
  // Through env, so that LD_BIND_NOW reaches the program and nothing else
  // of the caller's environment changes. valgrind's own messages go to a
  // file, so that the program's standard error is its own. valgrind's
  // translator by default merges a short forward branch and the code it
  // skips into one block run every time, so the skipped instructions
  // would count as run and the branch not at all; it is kept from that.
  options.arguments = {"LD_BIND_NOW=1",
                       setup.valgrind.string(),
                       "--tool=cachegrind",
                       "--vex-guest-chase=no",
                       "--cache-sim=yes",
                       "--branch-sim=yes",
                       option_for("I1", setup.caches.i1),
                       option_for("D1", setup.caches.d1),
                       option_for("LL", setup.caches.ll),
                       "--cachegrind-out-file=" + output.path().string(),
                       "--log-file=" + log.path().string(),
                       program.string()};
  options.input = std::to_string(n) + "\n";
  options.timeout = setup.timeout;
  simulated.process = run_process("/usr/bin/env", options);
  // The log is searched on its own before it joins the program's standard error, so the program's
  // own output cannot be mistaken for valgrind's message.
  if (!simulated.process.succeeded()) {
    const std::string valgrind_log = text_of(log.path());
    simulated.undecodable = undecodable_instruction(valgrind_log);
    simulated.process.err += valgrind_log;
  }
  // Parsed even after a failed run, so counts being present does not mean the program succeeded;
  // that is for `process` to tell. The temporary text may go after this statement, since the
  // result holds no views into it.
  auto totals = parse_cachegrind_totals(text_of(output.path()));
  if (auto* error = std::get_if<std::string>(&totals)) {
    simulated.no_counts = program.filename().string() + ": " + *error;
  } else {
    simulated.counts = std::get<SimulatedCounts>(totals);
  }
  return simulated;
}

} // namespace loopwalk
