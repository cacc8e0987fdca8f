#include "driver/report/gbench.hpp"

#include "driver/measures/stats.hpp"

#include <charconv>
#include <map>
#include <string_view>

namespace loopwalk::report {

namespace {

// Times are written in nanoseconds, the unit Google Benchmark writes by
// default and the one its comparison script shows best: in milliseconds it
// rounds a 0.6 ms row to 1.
constexpr double nanoseconds_per_second = 1e9;
constexpr std::string_view time_unit = "ns";

// Gives a JSON number only when the whole text is an int: "8" becomes 8, while "8 cores", an empty
// text or a value too large for int stays a string.
nlohmann::ordered_json number_or_text(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size()) {
    return value;
  }
  return text;
}

nlohmann::ordered_json caches_of(const Machine& machine) {
  // Set to an array explicitly, so that a machine with no known caches gives [] and not null.
  nlohmann::ordered_json caches = nlohmann::ordered_json::array();
  for (const Cache& cache : machine.caches) {
    caches.push_back({{"type", cache.type},
                      {"level", cache.level},
                      {"size", cache.size_bytes},
                      {"num_sharing", cache.shared_by}});
  }
  return caches;
}

// The fields Google Benchmark itself writes about the machine, those the
// run read (it reads no clock rate, so mhz_per_cpu is left out), then every
// fact of the run under its own name.
nlohmann::ordered_json context_of(const RunView& run) {
  nlohmann::ordered_json context;
  context["date"] = run.fact("date");
  context["host_name"] = run.fact("host");
  context["executable"] = "loopwalk";
  context["num_cpus"] = number_or_text(run.fact("cores"));
  if (run.machine) {
    if (run.machine->governor) {
      // Any governor other than "performance" counts as scaling. Without a known governor the
      // field is left out instead of guessed.
      context["cpu_scaling_enabled"] = *run.machine->governor != "performance";
    }
    context["caches"] = caches_of(*run.machine);
    if (const auto& load = run.machine->load) {
      context["load_avg"] = {load->one_minute, load->five_minutes, load->fifteen_minutes};
    }
  }
  for (const auto& [key, value] : run.provenance) {
    // The fields set above win: a fact with the same key, such as "date", is not written over
    // them.
    if (!context.contains(key)) {
      context[key] = value;
    }
  }
  return context;
}

struct Indices {
  int family = 0;   // the program
  int instance = 0; // the order within the program
};

nlohmann::ordered_json entry(const ViewRow& row, const Indices& indices) {
  const std::string name = benchmark_name(row);
  nlohmann::ordered_json json;
  json["name"] = name;
  json["family_index"] = indices.family;
  json["per_family_instance_index"] = indices.instance;
  json["run_name"] = name;
  json["run_type"] = "iteration";
  json["repetitions"] = 1;
  json["threads"] = 1;
  return json;
}

std::vector<double> cpu_times(const ViewRow& row) {
  std::vector<double> times;
  for (const RunSample& sample : row.samples) {
    times.push_back(sample.user + sample.system);
  }
  return times;
}

// The row as one run of as many iterations as it kept samples, timed by
// their medians, the figures a comparison divides. One entry a row, however
// many samples it kept: compare.py's overall geometric mean pools every such
// entry, so a row with more samples would otherwise weigh more, and two runs
// with different sample counts would disagree with the ratios of their rows.
nlohmann::ordered_json row_entry(const ViewRow& row, const Indices& indices) {
  nlohmann::ordered_json json = entry(row, indices);
  json["repetition_index"] = 0;
  json["iterations"] = row.samples.size();
  json["real_time"] = row.median_seconds * nanoseconds_per_second;
  json["cpu_time"] = stats::median(cpu_times(row)) * nanoseconds_per_second;
  json["time_unit"] = time_unit;
  return json;
}

nlohmann::ordered_json aggregate(const ViewRow& row, const Indices& indices, std::string_view name,
                                 double real, double cpu, bool is_time) {
  nlohmann::ordered_json json = entry(row, indices);
  json["name"] = benchmark_name(row) + '_' + std::string(name);
  json["run_type"] = "aggregate";
  json["aggregate_name"] = name;
  json["aggregate_unit"] = is_time ? "time" : "percentage";
  json["iterations"] = row.samples.size();
  const double scale = is_time ? nanoseconds_per_second : 1.0;
  json["real_time"] = real * scale;
  json["cpu_time"] = cpu * scale;
  json["time_unit"] = time_unit;
  return json;
}

void add_row(nlohmann::ordered_json& benchmarks, const ViewRow& row, const Indices& indices) {
  benchmarks.push_back(row_entry(row, indices));
  if (row.samples.size() < 2) {
    return; // a single sample has no spread
  }
  const std::vector<double> wall = wall_times(row);
  const std::vector<double> cpu = cpu_times(row);
  const double wall_mean = stats::mean(wall);
  const double cpu_mean = stats::mean(cpu);
  const double wall_deviation = stats::standard_deviation(wall).value_or(0);
  const double cpu_deviation = stats::standard_deviation(cpu).value_or(0);
  benchmarks.push_back(aggregate(row, indices, "mean", wall_mean, cpu_mean, true));
  benchmarks.push_back(aggregate(row, indices, "median", row.median_seconds, stats::median(cpu), true));
  benchmarks.push_back(aggregate(row, indices, "stddev", wall_deviation, cpu_deviation, true));
  benchmarks.push_back(aggregate(row, indices, "cv", wall_deviation / wall_mean,
                                 cpu_mean > 0 ? cpu_deviation / cpu_mean : 0, false));
}

} // namespace

nlohmann::ordered_json gbench_json(const RunView& run) {
  nlohmann::ordered_json benchmarks = nlohmann::ordered_json::array();
  // Families are numbered by the program's first row, instances by order
  // of appearance within the program.
  std::map<std::string, Indices> next;
  for (const ViewRow& row : run.rows) {
    if (!row.passed() || row.samples.empty()) {
      continue; // no times to report
    }
    Indices& indices =
        next.try_emplace(row.program, Indices{static_cast<int>(next.size()), 0}).first->second;
    add_row(benchmarks, row, indices);
    ++indices.instance;
  }
  nlohmann::ordered_json json;
  json["context"] = context_of(run);
  json["benchmarks"] = std::move(benchmarks);
  return json;
}

} // namespace loopwalk::report
