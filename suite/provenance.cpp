/*
 * Gathers build constants, the git revision and facts about the machine into one Provenance, and
 * derives a label and a summary from it. collect_provenance leaves the target empty and
 * record_target fills it in once a level is chosen; build_label and build_summary called before
 * that give text without a level. A git, CPU or system lookup that fails yields "unknown" instead
 * of an error, so a run does not depend on it.
 */
#include "suite/provenance.hpp"

#include "suite/build_config.hpp"
#include "suite/process.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <sys/utsname.h>
#include <thread>

namespace suite {

namespace {

std::string trimmed(std::string text) {
  const auto not_space = [](unsigned char c) { return std::isspace(c) == 0; };
  text.erase(text.begin(), std::ranges::find_if(text, not_space));
  // base() of the reverse iterator is the position just past the last non-space character, so " a
  // b \n" ends as "a b". A text of blanks only is already empty here.
  text.erase(std::ranges::find_if(text.rbegin(), text.rend(), not_space).base(), text.end());
  return text;
}

std::string git_revision() {
  const auto git = find_in_path("git");
  if (!git) {
    return "unknown";
  }
  ProcessOptions options;
  // -C makes git describe the source tree whatever folder the driver runs in, and --always falls
  // back to a commit hash when no tag describes it.
  options.arguments = {"-C", build_config::source_dir, "describe", "--always", "--dirty",
                       "--abbrev=12"};
  options.timeout = std::chrono::seconds(10);
  const ProcessResult run = run_process(*git, options);
  return run.succeeded() && !run.out.empty() ? trimmed(run.out) : "unknown";
}

std::string cpu_model() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.starts_with("model name")) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        return trimmed(line.substr(colon + 1));
      }
    }
  }
  return "unknown";
}

std::string operating_system() {
  utsname names{};
  if (::uname(&names) != 0) {
    return "unknown";
  }
  return std::string(names.sysname) + " " + names.release + " " + names.machine;
}

std::string utc_now() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text.data();
}

} // namespace

Provenance collect_provenance() {
  // Filled by position, so this order must match the fields of Provenance; most are strings, and a
  // swap would still compile. The two empty braces are target and target_choice.
  return {build_config::compiler_id,
          build_config::compiler_version,
          build_config::build_type,
          build_config::walk,
          {},
          {},
          build_config::flags,
          git_revision(),
          cpu_model(),
          std::thread::hardware_concurrency(),
          operating_system(),
          utc_now()};
}

void record_target(Provenance& provenance, const std::string& level, const std::string& choice) {
  const std::string built_for = std::string("-march=") + build_config::level;
  // Only the first match is replaced; flags that do not name the driver's level stay as they are.
  if (const std::size_t at = provenance.flags.find(built_for); at != std::string::npos) {
    provenance.flags.replace(at, built_for.size(), "-march=" + level);
  }
  // The driver's own level has its build's fuller description ("native (znver3)").
  provenance.target = level == build_config::level ? std::string(build_config::target) : level;
  provenance.target_choice = choice;
}

// "GNU" 12.2.0 with the walk "unconstrained" and the target "x86-64" gives
// "gcc-12.2.0-unconstrained-x86-64", as long as the driver's own target is a different one.
std::string build_label(const Provenance& provenance) {
  std::string compiler = provenance.compiler == "GNU" ? "gcc" : provenance.compiler;
  std::ranges::transform(compiler, compiler.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string label = compiler + "-" + provenance.compiler_version;
  if (provenance.walk != "faithful") {
    label += "-" + provenance.walk;
  }
  // record_target stores build_config::target for the driver's own level, so a difference here
  // means programs of another level.
  if (!provenance.target.empty() && provenance.target != build_config::target) {
    label += "-" + provenance.target;
  }
  return label;
}

std::string build_summary(const Provenance& provenance) {
  return provenance.compiler + " " + provenance.compiler_version + " " + provenance.build_type +
         ", " + provenance.walk + " walk, " +
         (provenance.target.empty() ? ""
                                    : provenance.target + " (" + provenance.target_choice + "), ") +
         "revision " + provenance.revision + ", " + provenance.cpu_model;
}

} // namespace suite
