/*
 * Gathers a description of the machine from small text files under a root directory, derives
 * warnings from it, and writes and reads it as JSON. read_machine fills a Machine field by field
 * through helpers that give nothing or a neutral default when a file is missing or does not parse,
 * so one unreadable value leaves the others intact. The warnings look at the filled fields and
 * stay silent about unknown ones. to_json writes an unknown optional value as null and from_json
 * turns null back into unknown, so the distinction survives the round trip.
 */
#include "driver/measures/machine.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string_view>
#include <tuple>
#include <utility>

namespace loopwalk {

namespace {

namespace fs = std::filesystem;

// Whitespace alone gives an empty string. The result owns its characters, so it may outlive the
// line it was cut from.
std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// The first line of a small file, trimmed; nothing when it cannot be read or
// is empty.
std::optional<std::string> first_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!std::getline(in, line)) {
    return std::nullopt;
  }
  std::string text = trimmed(line);
  return text.empty() ? std::nullopt : std::optional(std::move(text));
}

// The whole text has to be a number: from_chars stops at the first character it cannot use, and
// the check of end refuses any rest. So "12" gives 12, while "12K", " 12" and an empty text give
// nothing.
template <typename Number> std::optional<Number> number_in(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

template <typename Number> std::optional<Number> number_file(const fs::path& file) {
  const std::optional<std::string> text = first_line(file);
  return text ? number_in<Number>(*text) : std::nullopt;
}

// The value after "key :" on the first line of /proc/cpuinfo that has the key.
std::optional<std::string> cpuinfo_field(const fs::path& root, std::string_view key) {
  std::ifstream in(root / "proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // Keys are padded before the colon, hence the trimming; blank lines between processors have no
    // colon and are skipped. The split is at the first colon, so the value keeps any later ones.
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos && trimmed(std::string_view(line).substr(0, colon)) == key) {
      return trimmed(std::string_view(line).substr(colon + 1));
    }
  }
  return std::nullopt;
}

// The flags that bear on the kernels' inner loops, in rising width; "flags"
// on x86, "Features" on Arm.
constexpr std::array<std::pair<std::string_view, int>, 10> flags_of_interest{{
    {"sse2", 128},
    {"sse4_2", 128},
    {"asimd", 128},
    {"sve", 128}, // at least; the length is not in the flags
    {"avx", 256},
    {"avx2", 256},
    {"fma", 0},
    {"avx512f", 512},
    {"avx512bw", 512},
    {"avx512vl", 512},
}};

void read_flags(const fs::path& root, Machine& machine) {
  std::optional<std::string> listed = cpuinfo_field(root, "flags");
  if (!listed) {
    listed = cpuinfo_field(root, "Features");
  }
  if (!listed) {
    return;
  }
  std::istringstream words(*listed);
  // Split into whole words, so that "avx" is not found inside "avx2".
  std::vector<std::string> present{std::istream_iterator<std::string>(words), {}};
  for (const auto& [flag, bits] : flags_of_interest) {
    if (std::ranges::find(present, flag) != present.end()) {
      // Flags are recorded in the table's order, not the file's. An entry of width 0, such as fma,
      // is listed but leaves vector_bits as it was.
      machine.cpu_flags.emplace_back(flag);
      machine.vector_bits = std::max(machine.vector_bits, bits);
    }
  }
}

// "32K", "16384K", "1M" or a plain byte count.
std::optional<std::uint64_t> cache_size(std::string_view text) {
  unsigned shift = 0;
  // back() needs a character; an empty text keeps shift 0 and is then refused by number_in.
  if (!text.empty()) {
    switch (text.back()) {
    case 'K':
      shift = 10;
      break;
    case 'M':
      shift = 20;
      break;
    case 'G':
      shift = 30;
      break;
    default:
      break;
    }
  }
  const std::uint64_t unit = std::uint64_t{1} << shift;
  // A unit of 1 means no suffix was seen, so the whole text is the number; otherwise the last
  // character is cut off first. "32K" gives shift 10, unit 1024 and 32 * 1024 = 32768 bytes.
  const std::optional<std::uint64_t> count = number_in<std::uint64_t>(unit == 1 ? text : text.substr(0, text.size() - 1));
  return count ? std::optional(*count * unit) : std::nullopt;
}

std::optional<Cache> read_cache(const fs::path& index) {
  const std::optional<int> level = number_file<int>(index / "level");
  const std::optional<std::string> size_text = first_line(index / "size");
  const std::optional<std::uint64_t> size = size_text ? cache_size(*size_text) : std::nullopt;
  // An entry without a level or a size is dropped; the other fields fall back to "unknown", 0 or
  // an empty string.
  if (!level || !size) {
    return std::nullopt;
  }
  Cache cache;
  cache.level = *level;
  cache.type = first_line(index / "type").value_or("unknown");
  cache.size_bytes = *size;
  cache.line_bytes = number_file<int>(index / "coherency_line_size").value_or(0);
  cache.ways = number_file<int>(index / "ways_of_associativity").value_or(0);
  cache.shared_cpu_list = first_line(index / "shared_cpu_list").value_or("");
  // An empty list counts as nothing, so unknown sharing becomes 0 and not 1.
  cache.shared_by = count_cpu_list(cache.shared_cpu_list).value_or(0);
  return cache;
}

std::vector<Cache> read_caches(const fs::path& root) {
  std::vector<Cache> caches;
  // With an error_code, a directory that cannot be opened gives an empty range instead of an
  // exception, and the list of caches stays empty.
  std::error_code error;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(root / "sys/devices/system/cpu/cpu0/cache", error)) {
    if (entry.path().filename().string().starts_with("index")) {
      if (std::optional<Cache> cache = read_cache(entry.path())) {
        caches.push_back(std::move(*cache));
      }
    }
  }
  // Directory order is unspecified, so sorting fixes the order of the list; within one level
  // "Data" comes before "Instruction".
  std::ranges::sort(caches, [](const Cache& l, const Cache& r) {
    return std::tie(l.level, l.type) < std::tie(r.level, r.type);
  });
  return caches;
}

std::optional<std::uint64_t> memory_size(const fs::path& root) {
  std::ifstream in(root / "proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("MemTotal:")) {
      // 9 is the length of "MemTotal:". The line "MemTotal: 16384 kB" gives 16384 * 1024 =
      // 16777216 bytes; a line with another unit is passed over rather than misread.
      std::istringstream fields(line.substr(9));
      std::uint64_t kib = 0;
      std::string unit;
      if (fields >> kib >> unit && unit == "kB") {
        return kib * 1024;
      }
    }
  }
  return std::nullopt;
}

// The cpufreq boost switch where the driver has one, else intel_pstate's
// no_turbo, which says the opposite.
std::optional<bool> boost_state(const fs::path& root) {
  const fs::path cpu = root / "sys/devices/system/cpu";
  if (const std::optional<int> boost = number_file<int>(cpu / "cpufreq/boost")) {
    return *boost != 0;
  }
  if (const std::optional<int> no_turbo = number_file<int>(cpu / "intel_pstate/no_turbo")) {
    return *no_turbo == 0;
  }
  return std::nullopt;
}

int online_cores(const fs::path& root) {
  if (const std::optional<std::string> online = first_line(root / "sys/devices/system/cpu/online")) {
    if (const std::optional<int> count = count_cpu_list(*online)) {
      return *count;
    }
  }
  // 0 stands for unknown, and load_warning gives no warning for it.
  return 0;
}

// Keeps the key in the output with a null value rather than dropping it.
template <typename T> nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// A missing key and a null both read as unknown, but a value of the wrong type still throws from
// get.
template <typename T> std::optional<T> optional_field(const nlohmann::ordered_json& json, const char* key) {
  const auto field = json.find(key);
  if (field == json.end() || field->is_null()) {
    return std::nullopt;
  }
  return field->get<T>();
}

// Formats 5 as "5.0", where std::to_string would give "5.000000".
std::string one_decimal(double value) {
  std::ostringstream text;
  text.precision(1);
  text << std::fixed << value;
  return text.str();
}

} // namespace

// Adds last - first + 1 for each comma-separated piece: "0-3,8,10-11" gives 4 + 1 + 2 = 7. One
// piece that does not parse, or a range running backwards such as "3-1", voids the whole list. An
// empty list has no pieces and gives nothing rather than 0.
std::optional<int> count_cpu_list(const std::string& list) {
  int count = 0;
  std::istringstream ranges(list);
  std::string range;
  while (std::getline(ranges, range, ',')) {
    const std::size_t dash = range.find('-');
    // Without a dash, substr(0, npos) takes the whole piece, and last is then the same number.
    const std::optional<int> first = number_in<int>(std::string_view(range).substr(0, dash));
    const std::optional<int> last =
        dash == std::string::npos ? first : number_in<int>(std::string_view(range).substr(dash + 1));
    if (!first || !last || *last < *first) {
      return std::nullopt;
    }
    count += *last - *first + 1;
  }
  return count > 0 ? std::optional(count) : std::nullopt;
}

std::optional<LoadAverage> read_load_average(const fs::path& root) {
  const std::optional<std::string> line = first_line(root / "proc/loadavg");
  if (!line) {
    return std::nullopt;
  }
  std::istringstream fields(*line);
  LoadAverage load;
  // All three numbers have to parse; what follows them on the line is not read.
  if (!(fields >> load.one_minute >> load.five_minutes >> load.fifteen_minutes)) {
    return std::nullopt;
  }
  return load;
}

// The paths joined to root here and in the helpers have no leading slash, because joining an
// absolute path with / would discard root.
Machine read_machine(const fs::path& root) {
  Machine machine;
  machine.cpu_model = cpuinfo_field(root, "model name");
  read_flags(root, machine);
  machine.cores = online_cores(root);
  machine.caches = read_caches(root);
  machine.memory_bytes = memory_size(root);
  machine.host = first_line(root / "proc/sys/kernel/hostname");
  machine.kernel = first_line(root / "proc/sys/kernel/osrelease");
  machine.governor = first_line(root / "sys/devices/system/cpu/cpu0/cpufreq/scaling_governor");
  machine.boost = boost_state(root);
  machine.load = read_load_average(root);
  return machine;
}

std::optional<std::string> load_warning(const LoadAverage& load, int cores) {
  // The limit itself still passes: with 8 processors a load of 4.0 gives no warning and 4.1 does.
  // Dividing by 2.0 keeps the half for odd counts, so 3 processors allow 1.5.
  if (cores <= 0 || load.one_minute <= cores / 2.0) {
    return std::nullopt;
  }
  return "the load average is " + one_decimal(load.one_minute) + " on " + std::to_string(cores) +
         " processors: other work shares the caches and the memory bandwidth, so times come out "
         "longer and vary more than on a quiet machine; time when it is quieter, or compare only "
         "runs taken under the same load";
}

std::vector<std::string> machine_warnings(const Machine& machine) {
  std::vector<std::string> warnings;
  if (machine.governor && *machine.governor != "performance") {
    warnings.push_back("the frequency governor is \"" + *machine.governor +
                       "\", not \"performance\": the clock rises and falls with the load, so short "
                       "rows and the first runs after a pause may run slower and the figures vary "
                       "more; for steady figures set the governor to performance");
  }
  // Unknown boost counts as off here, so the warning needs a value that was really read.
  if (machine.boost.value_or(false)) {
    warnings.emplace_back(
        "frequency boost is on: the clock runs above its base as far as temperature and the other "
        "cores allow, so the same row can run at different speeds from run to run and figures of "
        "other machines or times are less comparable; turn boost off for steady figures");
  }
  if (machine.load) {
    if (std::optional<std::string> warning = load_warning(*machine.load, machine.cores)) {
      warnings.push_back(std::move(*warning));
    }
  }
  return warnings;
}

// The keys have to match those in from_json below, which requires every one of them.
void to_json(nlohmann::ordered_json& json, const Cache& cache) {
  json = {{"level", cache.level},
          {"type", cache.type},
          {"size_bytes", cache.size_bytes},
          {"line_bytes", cache.line_bytes},
          {"ways", cache.ways},
          {"shared_cpu_list", cache.shared_cpu_list},
          {"shared_by", cache.shared_by}};
}

// at throws when a key is missing and get_to when its type does not fit, so an incomplete cache is
// an error and not a set of defaults.
void from_json(const nlohmann::ordered_json& json, Cache& cache) {
  json.at("level").get_to(cache.level);
  json.at("type").get_to(cache.type);
  json.at("size_bytes").get_to(cache.size_bytes);
  json.at("line_bytes").get_to(cache.line_bytes);
  json.at("ways").get_to(cache.ways);
  json.at("shared_cpu_list").get_to(cache.shared_cpu_list);
  json.at("shared_by").get_to(cache.shared_by);
}

void to_json(nlohmann::ordered_json& json, const LoadAverage& load) {
  json = nlohmann::ordered_json::array({load.one_minute, load.five_minutes, load.fifteen_minutes});
}

void from_json(const nlohmann::ordered_json& json, LoadAverage& load) {
  // Checked first because operator[] on a const array does not check its index. The exception is
  // the library's own type error, with the id it uses for a value of the wrong type, so a caller
  // can catch it together with those from get_to.
  if (!json.is_array() || json.size() != 3) {
    throw nlohmann::ordered_json::type_error::create(302, "a load average is three numbers", &json);
  }
  json[0].get_to(load.one_minute);
  json[1].get_to(load.five_minutes);
  json[2].get_to(load.fifteen_minutes);
}

// caches and load go through the to_json overloads above, which the library finds by argument
// type.
void to_json(nlohmann::ordered_json& json, const Machine& machine) {
  json = {{"cpu_model", or_null(machine.cpu_model)},
          {"cpu_flags", machine.cpu_flags},
          {"vector_bits", machine.vector_bits},
          {"cores", machine.cores},
          {"caches", machine.caches},
          {"memory_bytes", or_null(machine.memory_bytes)},
          {"host", or_null(machine.host)},
          {"kernel", or_null(machine.kernel)},
          {"governor", or_null(machine.governor)},
          {"boost", or_null(machine.boost)},
          {"load", or_null(machine.load)}};
}

// The fields that are optional in Machine may be null or absent. cpu_flags, vector_bits, cores and
// caches are written with a value even when unknown, and so are required here.
void from_json(const nlohmann::ordered_json& json, Machine& machine) {
  machine.cpu_model = optional_field<std::string>(json, "cpu_model");
  json.at("cpu_flags").get_to(machine.cpu_flags);
  json.at("vector_bits").get_to(machine.vector_bits);
  json.at("cores").get_to(machine.cores);
  json.at("caches").get_to(machine.caches);
  machine.memory_bytes = optional_field<std::uint64_t>(json, "memory_bytes");
  machine.host = optional_field<std::string>(json, "host");
  machine.kernel = optional_field<std::string>(json, "kernel");
  machine.governor = optional_field<std::string>(json, "governor");
  machine.boost = optional_field<bool>(json, "boost");
  machine.load = optional_field<LoadAverage>(json, "load");
}

} // namespace loopwalk
