/*
 * Converts a run's results to and from JSON and derives from them the figures a report shows.
 * Reading a whole results document settles first what kind and format it is, then reads its parts,
 * and last checks the rows against one another and against any stated count of failures. The
 * figures are built in passes over the rows: summaries, then net times and speed modes, then
 * ratios and warnings. Later passes look up other rows by index, so an earlier pass must have
 * covered every row before the next one starts.
 */
#include "driver/model/results.hpp"

#include "driver/base/text.hpp"
#include "driver/measures/rounds.hpp"
#include "driver/programs/catalog.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <limits>

namespace loopwalk {

namespace {

using Json = nlohmann::ordered_json;
using json_fields::array_at;
using json_fields::integer_at;
using json_fields::integer_of;
using json_fields::member;
using json_fields::number_at;
using json_fields::parsed_name;
using json_fields::read_as;
using json_fields::text_at;

// A count written under the key, 1 or more, or none when the key is absent.
std::optional<int> optional_count_at(const Json& object, std::string_view key) {
  // An absent key and an explicit null mean the same here. The presence test has to come first,
  // because at() throws on a key that is not there.
  if (!object.contains(key) || object.at(key).is_null()) {
    return std::nullopt;
  }
  // The range passed in ends at the largest int, so the cast cannot change the value.
  return static_cast<int>(integer_of(member(object, key), key, 1, std::numeric_limits<int>::max()));
}

// One table serves both directions: name_of searches it by enumerator, verdict_at by text. name_of
// dereferences what it finds without comparing it to the end, so a new Verdict needs an entry here
// before it is written.
constexpr std::array verdict_names{std::pair{Verdict::ok, "ok"}, std::pair{Verdict::failed, "failed"},
                                   std::pair{Verdict::interrupted, "interrupted"}};
// The same rule as for the verdicts: each Completion needs its entry, and changing a text changes
// what existing files must contain to be read.
constexpr std::array completion_names{std::pair{Completion::complete, "complete"},
                                      std::pair{Completion::incomplete, "incomplete"},
                                      std::pair{Completion::interrupted, "interrupted"}};

// CPU time as the one figure to use, its split kept under a name that says
// what it is.
Json sample_json(const Sample& sample) {
  return {{"wall_seconds", sample.wall_seconds},
          {"cpu_seconds", sample.cpu_seconds()},
          {"tick_sampled",
           {{"user_seconds", sample.user_seconds}, {"system_seconds", sample.system_seconds}}},
          {"peak_rss_kib", sample.peak_rss_kib}};
}

// Reads the user and system halves but not the written "cpu_seconds", which is computed again from
// the sample. Editing that figure in a file therefore changes nothing.
Sample sample_from(const Json& json) {
  using json_fields::Time;
  const Json& split = member(json, "tick_sampled");
  // The braces fill Sample by position, so this order must follow its declaration. Either half of
  // the processor time may be zero, while the wall time is held to the stricter Time::taken.
  return {json_fields::seconds_at(json, "wall_seconds", Time::taken),
          json_fields::seconds_at(split, "user_seconds", Time::may_be_zero),
          json_fields::seconds_at(split, "system_seconds", Time::may_be_zero),
          static_cast<long>(integer_of(member(json, "peak_rss_kib"), "peak_rss_kib", 0,
                                       std::numeric_limits<long>::max()))};
}

// The counted runs of a row; the reader of the file refused more than a
// timed row gets.
std::vector<Sample> samples_from(const Json& json) {
  return json_fields::list_at(json, "samples", "sample", sample_from);
}

// An empty optional is written as null, so the key stays in the file. final_load_from and
// optional_number_at turn that null back into an empty optional.
template <typename T> Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

std::optional<LoadAverage> final_load_from(const Json& json) {
  if (member(json, "final_load").is_null()) {
    return std::nullopt;
  }
  return read_as<LoadAverage>(json, "final_load");
}

std::optional<double> optional_number_at(const Json& object, std::string_view key) {
  return member(object, key).is_null() ? std::nullopt : std::optional(number_at(object, key));
}

// Stores only the two raw samples and their order of running; the ratios are computed from them on
// demand, so a file cannot hold a ratio that disagrees with its samples.
Json pair_json(const Pair& pair) {
  return {{"round", pair.round},
          {"baseline_first", pair.baseline_first},
          {"baseline", sample_json(pair.baseline)},
          {"program", sample_json(pair.program)}};
}

Pair pair_from(const Json& json) {
  return {integer_at<int>(json, "round"), json_fields::flag_at(json, "baseline_first"),
          sample_from(member(json, "baseline")), sample_from(member(json, "program"))};
}

Json row_json(const Row& row) {
  Json samples = Json::array();
  for (const Sample& sample : row.samples) {
    samples.push_back(sample_json(sample));
  }
  Json pairs = Json::array();
  for (const Pair& pair : row.pairs) {
    pairs.push_back(pair_json(pair));
  }
  // A null order says the program reads none, which differs from order 0, the start-up run that
  // net times subtract.
  return {{"program", row.program},
          {"family", row.family},
          {"order", row.order ? Json(*row.order) : Json(nullptr)},
          {"check", name_of(row.verdict)},
          {"reason", row.reason},
          {"output", row.output},
          {"expected", row.expected},
          {"stopped", row.stopped},
          {"samples", std::move(samples)},
          {"pairs", std::move(pairs)}};
}

// With `paired` false the row's pairs are not looked at and stay empty, which lets a file in the
// older, unpaired format load. paired_ratio then gives no ratio for such a row.
Row row_from(const Json& json, bool paired) {
  Row row;
  row.program = text_at(json, "program");
  row.family = text_at(json, "family");
  if (const Json& order = member(json, "order"); !order.is_null()) {
    // The limits given are those of int32_t, so the cast keeps the value. How large an order the
    // program takes is checked next, by refuse_foreign_row.
    row.order = static_cast<std::int32_t>(integer_of(order, "order", std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
  }
  refuse_foreign_row(row.program, row.order);
  row.verdict = verdict_at(json, "check");
  row.reason = text_at(json, "reason");
  row.output = text_at(json, "output");
  row.expected = text_at(json, "expected");
  row.stopped = text_at(json, "stopped");
  row.samples = samples_from(json);
  // Only a passed row must have samples; a failed or interrupted one may have none. Without this
  // check a passed row would load and then show no figures, since summary_of gives none for an
  // empty list.
  if (row.passed() && row.samples.empty()) {
    throw ResultsError(R"("check" is "ok", but the row has no samples: it was never measured)");
  }
  if (paired) {
    for (const Json& pair : array_at(json, "pairs")) {
      row.pairs.push_back(pair_from(pair));
    }
  }
  return row;
}

} // namespace

std::string_view name_of(Verdict verdict) {
  return std::ranges::find(verdict_names, verdict, &std::pair<Verdict, const char*>::first)->second;
}

std::string_view name_of(Completion completion) {
  return std::ranges::find(completion_names, completion, &std::pair<Completion, const char*>::first)
      ->second;
}

void to_json(Json& json, const BuildFacts& build) {
  json = {{"compiler", build.compiler},
          {"compiler_version", build.compiler_version},
          {"build_type", build.build_type},
          {"walk", build.walk},
          {"target", build.target},
          {"flags", build.flags},
          {"revision", build.revision}};
}

void from_json(const Json& json, BuildFacts& build) {
  // Filled by position from seven texts: two of them swapped would still compile, and would put
  // one fact under another's name.
  build = {text_at(json, "compiler"), text_at(json, "compiler_version"), text_at(json, "build_type"),
           text_at(json, "walk"),     text_at(json, "target"),           text_at(json, "flags"),
           text_at(json, "revision")};
}

Verdict verdict_at(const Json& object, std::string_view key) {
  return parsed_name(verdict_names, text_at(object, key), key);
}

Completion completion_at(const Json& object, std::string_view key) {
  return parsed_name(completion_names, text_at(object, key), key);
}

void to_json(Json& json, const Settings& settings) {
  json = {{"orders", settings.orders},
          {"min_runs", settings.min_runs},
          {"max_runs", settings.max_runs},
          {"precision", settings.precision},
          {"ratio_precision", or_null(settings.ratio_precision)},
          {"max_time_seconds", or_null(settings.max_time_seconds)},
          {"timeout_seconds", settings.timeout_seconds},
          {"bin_dir", settings.bin_dir},
          {"seed", settings.seed},
          {"pinned_cpu", or_null(settings.pinned_cpu)},
          {"rounds_per_block", or_null(settings.rounds_per_block)},
          {"min_blocks", or_null(settings.min_blocks)}};
}

void to_json(Json& json, const Row& row) { json = row_json(row); }

void to_json(Json& json, const Results& results) {
  Json rows = Json::array();
  for (const Row& row : results.rows) {
    rows.push_back(row_json(row));
  }
  // The JSON type keeps insertion order, so the identity and format stand at the head of the file.
  // No "failed_rows" is written here, and the reader accepts its absence.
  json = {{json_fields::identity_key, json_fields::identity_value},
          {"format", results_format},
          {"status", name_of(results.completion)},
          {"build", results.build},
          {"machine", results.machine},
          {"final_load", or_null(results.final_load)},
          {"date", results.date},
          {"settings", results.settings},
          {"rows", std::move(rows)}};
}

void from_json(const Json& json, Settings& settings) {
  // The optional settings differ in how they may be missing. "ratio_precision", "rounds_per_block"
  // and "min_blocks" may be absent or null, while "max_time_seconds" and "pinned_cpu" are asked
  // for through member and tested only for null.
  settings = {text_at(json, "orders"),
              integer_at<int>(json, "min_runs"),
              integer_at<int>(json, "max_runs"),
              number_at(json, "precision"),
              json.contains("ratio_precision") ? optional_number_at(json, "ratio_precision") : std::nullopt,
              optional_number_at(json, "max_time_seconds"),
              number_at(json, "timeout_seconds"),
              text_at(json, "bin_dir"),
              static_cast<std::uint64_t>(integer_at<std::int64_t>(json, "seed")),
              member(json, "pinned_cpu").is_null() ? std::nullopt : std::optional(integer_at<int>(json, "pinned_cpu")),
              optional_count_at(json, "rounds_per_block"),
              optional_count_at(json, "min_blocks")};
}

// A row read by itself carries no format number to say whether it has pairs, so it is read as the
// current format and its "pairs" are looked up.
void from_json(const Json& json, Row& row) { row = row_from(json, true); }

void from_json(const Json& json, Results& results) {
  // Testing for "format" here lets at("format") below succeed, and gives a foreign file this
  // message in place of the JSON library's own exception.
  if (!json_fields::is_own_file(json) || !json.contains("format")) {
    throw ResultsError(R"(not a results file of loopwalk (no "suite": "loopwalk" with a "format"))");
  }
  json_fields::refuse_other_kinds(json, json_fields::results_kind);
  const Json& format = json.at("format");
  // The format is compared as a JSON value before any part is read, so a value of another type is
  // refused like an unknown number. The message dumps it compactly with non-ASCII characters
  // escaped.
  if (format != results_format && format != unpaired_results_format) {
    throw ResultsError(fmt::format("results format {}, but this loopwalk reads formats {} and {} only",
                                   format.dump(-1, ' ', true), unpaired_results_format, results_format));
  }
  const bool paired = format == results_format;
  results.completion = completion_at(json, "status");
  results.build = read_as<BuildFacts>(json, "build");
  results.machine = read_as<Machine>(json, "machine");
  results.final_load = final_load_from(json);
  results.date = text_at(json, "date");
  results.settings = read_as<Settings>(json, "settings");
  results.rows = json_fields::list_at(json, "rows", "row", [&](const Json& row) { return row_from(row, paired); });
  std::vector<std::string> keys;
  std::vector<std::string> failed;
  keys.reserve(results.rows.size());
  for (const Row& row : results.rows) {
    // The key is added before the verdict is looked at, so keys.size() is the row's number counted
    // from 1. If the third row failed, the entry reads "row 3 (...)" with that row's key.
    keys.push_back(row_key(row.program, row.order));
    if (!row.passed()) {
      failed.push_back(fmt::format("row {} ({})", keys.size(), keys.back()));
    }
  }
  json_fields::refuse_repeated_rows(keys);
  refuse_wrong_failure_count(json, failed);
}

std::string row_key(std::string_view program, std::optional<std::int32_t> order) {
  // Order 0 is a value and gives "P at order 0"; only a missing order gives the bare name "P". The
  // two must differ, as these keys decide whether a row is repeated.
  return order ? fmt::format("{} at order {}", program, *order) : std::string(program);
}

// Checks a row against the catalog in an order that matters: the program must be known before its
// entry is read, and the presence of an order must fit before its size is compared.
void refuse_foreign_row(const std::string& program, std::optional<std::int32_t> order) {
  const ProgramInfo* info = find_program(program);
  if (info == nullptr) {
    throw ResultsError(fmt::format("\"program\" is {}, which is no program of the suite", loopwalk::quoted(program)));
  }
  // The inequality catches both mismatches, an order given to a program that reads none and a null
  // where one is read. Which one it was is then told by whether `order` holds a value.
  if (order.has_value() != info->reads_order()) {
    throw ResultsError(order ? fmt::format("\"order\" is {}, but {} reads no order", *order, program)
                             : fmt::format("\"order\" is null, but {} reads one", program));
  }
  // The capacity itself is allowed: with a capacity of 500, order 500 passes and 501 is refused.
  if (order && *order > info->capacity) {
    throw ResultsError(
        fmt::format("\"order\" is {}, beyond the capacity of {}, {}", *order, program, info->capacity));
  }
}

// The stated count is optional, but once present it must match the verdicts. If it says 0 and the
// second row failed, the error reads: "failed_rows" is 0, but 1 row failed: row 2 (...).
void refuse_wrong_failure_count(const Json& json, const std::vector<std::string>& failed) {
  if (!json.contains("failed_rows")) {
    return;
  }
  // Read as a signed number and compared as one, so a negative count is a plain mismatch and does
  // not wrap round to a large size.
  const auto stated = json_fields::integer_at<std::int64_t>(json, "failed_rows");
  if (stated == static_cast<std::int64_t>(failed.size())) {
    return;
  }
  const std::string rows =
      failed.empty() ? "no row failed"
                     : fmt::format("{} failed: {}", failed.size() == 1 ? "1 row" : fmt::format("{} rows", failed.size()),
                                   fmt::join(failed, ", "));
  throw ResultsError(fmt::format("\"failed_rows\" is {}, but {}", stated, rows));
}

Results load_results(const std::filesystem::path& path) {
  return json_fields::file_as<Results>(json_fields::read_file(path), path);
}

std::vector<double> wall_seconds_of(const Row& row) { return stats::values_of(row.samples, &Sample::wall_seconds); }

// Builds two parallel lists from the same pairs, the round and the ratio at each index, and
// in_blocks relies on that match. Blocks follow the recorded round of a pair, not its position in
// the row.
std::vector<std::vector<double>> pair_ratios_by_block(const Row& row, int rounds_per_block) {
  std::vector<int> rounds;
  rounds.reserve(row.pairs.size());
  for (const Pair& pair : row.pairs) {
    rounds.push_back(pair.round);
  }
  return stats::in_blocks(stats::values_of(row.pairs, &Pair::cpu_ratio), rounds, rounds_per_block);
}

std::optional<RowSummary> summary_of(const Row& row) {
  // A row that did not pass gets no summary even when it has samples, and this keeps it out of net
  // times, modes and ratios alike. The emptiness test also guards ranges::max below, which needs
  // at least one element.
  if (!row.passed() || row.samples.empty()) {
    return std::nullopt;
  }
  const std::vector<double> cpu = stats::values_of(row.samples, &Sample::cpu_seconds);
  // Times are summarized over the samples, but memory is the highest peak of any one sample.
  return RowSummary{static_cast<int>(row.samples.size()), stats::summarize(wall_seconds_of(row)), stats::summarize(cpu),
                 std::ranges::max(row.samples, {}, &Sample::peak_rss_kib).peak_rss_kib};
}

namespace {

// The row of `program` at `order` that has figures.
std::optional<std::size_t> row_with_figures(const Results& results, const Figures& figures,
                                            std::string_view program, std::int32_t order) {
  // Returns the first match. The summaries must already be filled for all rows, since any index
  // may be read, and a row with a null order never equals the order asked for.
  for (std::size_t index = 0; index < results.rows.size(); ++index) {
    const Row& row = results.rows[index];
    if (row.program == program && row.order == order && figures.summaries[index]) {
      return index;
    }
  }
  return std::nullopt;
}

// Takes the start-up time off a row's wall time, using the same program's row at order 0. Without
// figures for that row there is no net time, and so no net ratio later either.
std::optional<NetTime> net_time_of(const Results& results, const Figures& figures, std::size_t index) {
  const Row& row = results.rows[index];
  if (!figures.summaries[index] || !row.order || row.is_startup()) {
    return std::nullopt;
  }
  const auto startup_row = row_with_figures(results, figures, row.program, 0);
  if (!startup_row) {
    return std::nullopt;
  }
  NetTime net;
  net.startup = stats::median_estimate(figures.summaries[*startup_row]->wall);
  const stats::Estimate whole = stats::median_estimate(figures.summaries[index]->wall);
  net.net = stats::difference(whole, net.startup);
  // Only a positive order has steps to divide by.
  if (*row.order > 0) {
    // At order 100 there are 1,000,000 steps, so the scale is 1e9 / 1e6 = 1000, and a net time of
    // 0.002 s becomes 2 ns per step.
    const double steps = std::pow(static_cast<double>(*row.order), 3);
    net.per_step_ns = stats::scaled(net.net, 1e9 / steps);
  }
  net.startup_dominated = startup_dominates(net.startup.value, whole.value);
  return net;
}

// Sample k of a row ran in round k. Only the rounds every row that passed
// ran in count: later rounds hold only the rows that needed more runs, the
// quick and noisy ones, whose median says little about the machine.
std::vector<double> round_factors_of(const Results& results) {
  std::vector<std::vector<double>> samples_by_row;
  // Starts at the largest value so that the first row sets it. Rows with 10, 15 and 12 samples
  // give 10. If no row qualifies the list stays empty, and this huge value is never used as a
  // length.
  std::size_t common_rounds = std::numeric_limits<std::size_t>::max();
  for (const Row& row : results.rows) {
    if (row.passed() && !row.samples.empty()) {
      samples_by_row.push_back(wall_seconds_of(row));
      common_rounds = std::min(common_rounds, row.samples.size());
    }
  }
  for (std::vector<double>& wall : samples_by_row) {
    wall.resize(common_rounds);
  }
  return stats::round_factors(samples_by_row);
}

// The ratio in each state, where the row's pairs fall in both often enough.
std::optional<StateRatios> state_ratios(const Row& row, const std::optional<stats::Modes>& baseline_modes,
                                        const std::optional<stats::Modes>& program_modes) {
  // Without modes on either side there is no state to sort by. This return also makes it certain
  // that program_modes holds a value wherever baseline_modes does not.
  if (!baseline_modes && !program_modes) {
    return std::nullopt;
  }
  std::vector<double> fast;
  std::vector<double> slow;
  for (const Pair& pair : row.pairs) {
    // The baseline's processor time decides the state of the whole pair whenever the baseline has
    // two modes; the program's own time decides only when it has none.
    const bool is_fast = baseline_modes ? baseline_modes->is_fast(pair.baseline.cpu_seconds())
                                        : program_modes->is_fast(pair.program.cpu_seconds());
    (is_fast ? fast : slow).push_back(pair.cpu_ratio());
  }
  // The smaller group decides: one state with plenty of pairs does not make up for too few in the
  // other.
  if (std::min(fast.size(), slow.size()) < static_cast<std::size_t>(fewest_pairs_per_state)) {
    return std::nullopt;
  }
  return StateRatios{stats::median(fast), static_cast<int>(fast.size()), stats::median(slow),
                     static_cast<int>(slow.size())};
}

// When rows show two speed states: how far the ratios move with them, and
// what follows for comparing runs.
std::optional<std::string> states_warning(const Figures& figures) {
  const auto rows = std::ranges::count_if(figures.modes, [](const auto& modes) { return modes.has_value(); });
  if (rows == 0) {
    return std::nullopt;
  }
  double largest = 0;
  for (const Ratio& ratio : figures.ratios) {
    if (ratio.by_state) {
      // The change counts in either direction. A ratio of 1.50 in the fast state and 1.62 in the
      // slow one gives 1.62 / 1.50 - 1 = 0.08, printed as 8 %. If no ratio has both states, the
      // figure stays 0 and the message says so.
      largest = std::max(largest, std::abs(ratio.by_state->slow / ratio.by_state->fast - 1));
    }
  }
  return fmt::format("the machine ran in two speed states: {} a fast and a slow mode in their "
                     "processor times (listed under the ratios), and the ratios change with the state{}; "
                     "a run's figures hold for its share of fast-state runs, so runs whose shares differ "
                     "are not comparable, whatever their intervals say",
                     rows == 1 ? std::string("1 row shows") : fmt::format("{} rows show", rows),
                     largest > 0 ? fmt::format(", by up to {} % between a ratio's fast-state and slow-state pairs",
                                               std::lround(largest * 100))
                                 : std::string(" (too few pairs in each state to say by how much)"));
}

std::vector<std::string> warnings_of(const Results& results, const std::vector<double>& round_factors) {
  std::vector<std::string> warnings = machine_warnings(results.machine);
  // The load said once: at the end only when it was not high at the start.
  const bool loaded_at_start = results.machine.load && load_warning(*results.machine.load, results.machine.cores);
  if (results.final_load && !loaded_at_start) {
    if (auto warning = load_warning(*results.final_load, results.machine.cores)) {
      warnings.push_back("at the end, " + *warning);
    }
  }
  if (auto warning = drift_warning(round_factors)) {
    warnings.push_back(std::move(*warning));
  }
  return warnings;
}

// The row's ratio to its baseline from its pairs, its interval over their
// blocks where the run had blocks; nothing without pairs.
std::optional<Ratio> paired_ratio(const Row& row, std::string_view baseline, std::optional<int> rounds_per_block) {
  if (row.pairs.empty()) {
    return std::nullopt;
  }
  const std::vector<double> cpu = stats::values_of(row.pairs, &Pair::cpu_ratio);
  // Without a block size the list stays empty, so the ratio reports 0 blocks and its interval
  // comes from the single pairs.
  const std::vector<std::vector<double>> blocks =
      rounds_per_block ? pair_ratios_by_block(row, *rounds_per_block) : std::vector<std::vector<double>>{};
  // The median is over the single pairs in both cases; blocks change only the interval. The net
  // ratio and the ratios by state are left empty for figures_of to fill in.
  return Ratio{row.family,
               std::string(baseline),
               row.program,
               row.order.value_or(0),
               static_cast<int>(row.pairs.size()),
               stats::median(cpu),
               rounds_per_block ? stats::block_median_interval(blocks) : stats::median_interval(cpu),
               static_cast<int>(blocks.size()),
               stats::median(stats::values_of(row.pairs, &Pair::wall_ratio)),
               stats::median(stats::values_of(row.pairs, &Pair::off_processor_share)),
               std::nullopt,
               std::nullopt};
}


} // namespace

// Takes each program's start-up off every pair before dividing. With start-ups of 1.0 and 0.5 s, a
// pair of 5.0 and 2.5 s gives 4.0 / 2.0 = 2. A single pair with nothing left on either side drops
// the whole figure, as a median over only the remaining pairs would be of a selected set.
std::optional<NetRatio> paired_net_ratio(const Row& row, double program_startup, double baseline_startup) {
  std::vector<double> ratios;
  ratios.reserve(row.pairs.size());
  for (const Pair& pair : row.pairs) {
    const double program = pair.program.cpu_seconds() - program_startup;
    const double baseline = pair.baseline.cpu_seconds() - baseline_startup;
    if (program <= 0 || baseline <= 0) {
      return std::nullopt;
    }
    ratios.push_back(program / baseline);
  }
  return NetRatio{stats::median(ratios), stats::median_interval(ratios)};
}

// The part of both runs' wall time not spent on a processor: 4.0 s of wall time with 3.6 s of
// processor time gives 0.1. It goes below zero if the processor time exceeds the wall time. A zero
// wall time gives 0, not a division by zero.
double Pair::off_processor_share() const {
  const double wall = baseline.wall_seconds + program.wall_seconds;
  return wall > 0 ? 1 - (baseline.cpu_seconds() + program.cpu_seconds()) / wall : 0;
}

Figures figures_of(const Results& results) {
  Figures figures;
  const std::vector<Row>& rows = results.rows;
  // This pass must finish on its own first: net_time_of looks for a start-up row that may stand
  // anywhere in the list, later rows included.
  for (const Row& row : rows) {
    figures.summaries.push_back(summary_of(row));
    figures.failed_rows += row.passed() ? 0U : 1U;
  }
  for (std::size_t index = 0; index < rows.size(); ++index) {
    figures.net_times.push_back(net_time_of(results, figures, index));
    figures.modes.push_back(figures.summaries[index]
                                ? stats::two_modes(stats::values_of(rows[index].samples, &Sample::cpu_seconds))
                                : std::nullopt);
  }
  // A separate pass again, because the baseline's net time and modes are read at its own index,
  // which may be after this row's.
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const Row& row = rows[index];
    const ProgramInfo* baseline = baseline_of(row.family);
    std::optional<double> ratio;
    if (figures.summaries[index] && row.order && !row.is_startup() && baseline != nullptr) {
      const auto base = row_with_figures(results, figures, baseline->name, *row.order);
      std::optional<Ratio> paired = paired_ratio(row, baseline->name, results.settings.rounds_per_block);
      if (base && paired) {
        // Only nets clearly above zero: a row within its start-up's noise
        // has no net time to divide.
        const auto clearly_positive = [&](std::size_t at) {
          return figures.net_times[at] && figures.net_times[at]->net.low > 0;
        };
        if (clearly_positive(index) && clearly_positive(*base)) {
          const auto startup_cpu = [&](std::string_view program) {
            // The lookup is dereferenced unchecked. That holds because this runs only when both
            // rows have a net time, and net_time_of gives one only after finding the program's row
            // at order 0.
            return figures.summaries[*row_with_figures(results, figures, program, 0)]->cpu.median;
          };
          paired->net_ratio = paired_net_ratio(row, startup_cpu(row.program), startup_cpu(baseline->name));
        }
        paired->by_state = state_ratios(row, figures.modes[*base], figures.modes[index]);
        // Without a target for ratios, no ratio counts as short of it.
        paired->short_of_target =
            results.settings.ratio_precision &&
            !stats::within_target(paired->interval, paired->ratio, *results.settings.ratio_precision);
        // Copied out before the ratio is moved into the list on the next line.
        ratio = paired->ratio;
        figures.ratios.push_back(std::move(*paired));
      }
    }
    // Has one entry per row, empty where there is no ratio, whereas figures.ratios holds only the
    // ratios that exist. The two lists therefore do not share an index.
    figures.row_ratios.push_back(ratio);
    // When `ratio` is set, this row's ratio was the last one added, so back() is its own. Other
    // rows are judged by their wall-time interval against the general precision, and a row without
    // figures is not short of anything.
    figures.short_of_target.push_back(
        ratio ? figures.ratios.back().short_of_target
              : figures.summaries[index] && !stats::within_target(figures.summaries[index]->wall.interval,
                                                                  figures.summaries[index]->wall.median,
                                                                  results.settings.precision));
  }
  figures.round_factors = round_factors_of(results);
  figures.warnings = warnings_of(results, figures.round_factors);
  // Added apart from the other warnings because it needs the modes and the ratios by state, not
  // just the results and the round factors.
  if (auto warning = states_warning(figures)) {
    figures.warnings.push_back(std::move(*warning));
  }
  return figures;
}

std::string build_label(const BuildFacts& build) {
  // GNU is renamed before the lowering, so it becomes "gcc" and not "gnu"; a compiler named
  // "Clang" becomes "clang". The walk is added only when it is not "faithful", which keeps the
  // usual label short.
  std::string compiler = build.compiler == "GNU" ? "gcc" : build.compiler;
  std::ranges::transform(compiler, compiler.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string label = compiler + "-" + build.compiler_version;
  if (build.walk != "faithful") {
    label += "-" + build.walk;
  }
  return label;
}

std::string build_summary(const BuildFacts& build, const Machine& machine) {
  return fmt::format("{} {} {}, {} walk, target {}, revision {}, {}", build.compiler,
                     build.compiler_version, build.build_type, build.walk, build.target,
                     build.revision, machine.cpu_model.value_or("unknown CPU"));
}

} // namespace loopwalk
