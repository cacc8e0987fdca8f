/*
 * Builds a JSON object whose one key, results, holds an array with an entry for each row that
 * passed and has samples. hyperfine_json picks the rows; result_of fills an entry from the row's
 * wall times, samples and stored figures, and takes the command from command_of. Nothing is run or
 * written here: the caller gets the object.
 */
#include "driver/report/hyperfine.hpp"

#include "driver/base/text.hpp"
#include "driver/measures/stats.hpp"

#include <filesystem>
#include <string_view>

namespace loopwalk::report {

namespace {

// The command that runs the row once, as hyperfine names a benchmark: one
// that runs with or without hyperfine's shell, e.g.
// sh -c 'echo 500 | /usr/libexec/loopwalk/x86-64-v3/real-direct'.
std::string command_of(const ViewRow& row, const RunView& run) {
  const std::string program =
      run.bin_dir.empty() ? row.program : (std::filesystem::path(run.bin_dir) / row.program).string();
  // Quoted here for the inner shell, so that a space in the path stays within one word, and again
  // below, so that sh -c gets the whole pipeline as one argument.
  const std::string pipeline =
      row.order ? "echo " + std::to_string(*row.order) + " | " + shell_word(program) : shell_word(program);
  return "sh -c " + shell_word(pipeline);
}

double mean_of(const std::vector<RunSample>& samples, double RunSample::*field) {
  std::vector<double> values;
  values.reserve(samples.size());
  for (const RunSample& sample : samples) {
    values.push_back(sample.*field);
  }
  return stats::mean(values);
}

nlohmann::ordered_json result_of(const ViewRow& row, const RunView& run) {
  const std::vector<double> times = wall_times(row);
  nlohmann::ordered_json json;
  json["command"] = command_of(row, run);
  json["mean"] = stats::mean(times);
  const std::optional<double> deviation = stats::standard_deviation(times);
  // null where the times give no deviation; the key stays.
  json["stddev"] = deviation ? nlohmann::ordered_json(*deviation) : nullptr;
  json["median"] = row.median_seconds;
  json["user"] = mean_of(row.samples, &RunSample::user);
  json["system"] = mean_of(row.samples, &RunSample::system);
  json["min"] = row.min_seconds;
  json["max"] = row.max_seconds;
  json["times"] = times;
  // hyperfine_json hands over only rows that passed, so each time gets exit code 0, and the two
  // arrays have the same length.
  json["exit_codes"] = std::vector<int>(times.size(), 0);
  nlohmann::ordered_json parameters;
  parameters["program"] = row.program;
  if (row.order) {
    parameters["order"] = std::to_string(*row.order);
  }
  json["parameters"] = std::move(parameters);
  return json;
}

} // namespace

nlohmann::ordered_json hyperfine_json(const RunView& run) {
  nlohmann::ordered_json results = nlohmann::ordered_json::array();
  for (const ViewRow& row : run.rows) {
    if (row.passed() && !row.samples.empty()) {
      results.push_back(result_of(row, run));
    }
  }
  return {{"results", std::move(results)}};
}

} // namespace loopwalk::report
