#include "driver/commands/compiler_builds.hpp"

#include "driver/base/files.hpp"
#include "driver/base/outcome.hpp"
#include "driver/base/text.hpp"
#include "driver/build_config.hpp"
#include "driver/measures/affinity.hpp"
#include "driver/process/process.hpp"
#include "driver/programs/catalog.hpp"
#include "driver/programs/cpu_level.hpp"
#include "driver/programs/install_layout.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace loopwalk {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::hours longest_step{2};
constexpr std::size_t output_kept = std::size_t{16} << 20;

// Runs a tool to its end with its output kept; no shell is involved, each
// argument reaches it as it is.
ProcessResult run_tool(const fs::path& tool, std::vector<std::string> arguments) {
  ProcessOptions options;
  options.arguments = std::move(arguments);
  options.timeout = longest_step;
  options.capture_limit = output_kept;
  options.source = InputSource::closed;
  return run_process(tool, options);
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// What a build is made from, as far as the tree goes.
struct SourceTree {
  fs::path folder;
  std::string revision;    // as git describe gives it, "-dirty" when it differs
  std::string fingerprint; // of every file git would commit, as it is now
};

std::variant<fs::path, std::string> source_folder() {
  if (runs_installed()) {
    return std::string("this loopwalk is installed, and its package holds no sources to build: run the "
                       "loopwalk of a build in a source checkout, e.g. build/release/bin/loopwalk");
  }
  const fs::path folder = build_config::source_dir;
  std::error_code error;
  if (!fs::is_regular_file(folder / "CMakeLists.txt", error)) {
    return fmt::format("the sources this loopwalk was built from are gone ({} holds no CMakeLists.txt)",
                       loopwalk::quoted(folder.string()));
  }
  return folder;
}

// Every file of the tree that git tracks or would add, with its contents:
// a dirty tree has a fingerprint of its own, and a tree put back as it was
// has the one it had.
std::variant<SourceTree, std::string> read_tree(const fs::path& folder, const fs::path& cache) {
  const std::optional<fs::path> git = find_in_path("git");
  if (!git) {
    return std::string("git is not installed: the builds are cached by the state of the tree git lists");
  }
  const ProcessResult described =
      run_tool(*git, {"-C", folder.string(), "describe", "--always", "--dirty", "--abbrev=12"});
  const ProcessResult listed = run_tool(
      *git, {"-C", folder.string(), "ls-files", "-z", "--cached", "--others", "--exclude-standard"});
  if (!described.succeeded() || !listed.succeeded() || listed.out_bytes_total > listed.out.size()) {
    return fmt::format("{} is no git checkout whose files git can list: {}", loopwalk::quoted(folder.string()),
                       escaped(first_line(listed.succeeded() ? described.err : listed.err)));
  }
  std::string contents;
  for (const std::string_view path : pieces_of(listed.out, '\0')) {
    // Builds kept in the tree are no part of its state.
    const bool kept_build = std::ranges::mismatch(cache, (folder / path).lexically_normal()).in1 == cache.end();
    if (!path.empty() && !kept_build) {
      contents += fmt::format("{}\n{}\n", path, content_fingerprint(folder / path));
    }
  }
  return SourceTree{folder, first_line(described.out), text_fingerprint(contents)};
}

// The compiler a request names, as the build will run it.
struct Compiler {
  fs::path path;
  std::string version; // all it says for --version
};

std::string missing_compiler(const std::string& command, const fs::path& source) {
  const ProcessResult package = run_tool(source / "tools" / "install-deps", {"--package-of", command});
  if (!package.succeeded()) {
    return fmt::format("{}: no such compiler, and no Debian package is known to bring it", command);
  }
  return fmt::format("{}: no such compiler; Debian's package {} brings it (tools/install-deps --compilers {})",
                     command, first_line(package.out), command);
}

std::variant<Compiler, std::string> find_compiler(const std::string& command, const fs::path& source) {
  std::optional<fs::path> path;
  if (command.find('/') == std::string::npos) {
    path = find_in_path(command);
  } else if (std::error_code error; fs::is_regular_file(command, error)) {
    path = fs::absolute(command).lexically_normal();
  }
  if (!path) {
    return missing_compiler(command, source);
  }
  // The build system hands the path to a shell as it is.
  if (const auto fault = compiler_fault(path->string())) {
    return fmt::format("{}: found as {}", command, *fault);
  }
  const ProcessResult version = run_tool(*path, {"--version"});
  if (!version.succeeded()) {
    return fmt::format("{}: {} does not run as a compiler (--version failed)", command, loopwalk::quoted(path->string()));
  }
  return Compiler{*path, version.out};
}

// A folder name of the label's plain characters and of the key.
std::string folder_name(const std::string& label, const std::string& key) {
  std::string name;
  for (const char c : label) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '+' || c == '-';
    if (plain) {
      name += c;
    } else if (!name.empty() && name.back() != '-') {
      name += '-';
    }
  }
  return (name.empty() || name.back() == '-' ? name : name + '-') + key;
}

struct Build {
  BuildRequest request;
  Compiler compiler;
  fs::path folder; // the build tree; its programs in bin/
};

fs::path programs_of(const Build& build) { return build.folder / "bin"; }

// Everything the programs' code depends on goes into the key.
std::string key_of(const BuildRequest& request, const Compiler& compiler, const SourceTree& tree) {
  std::string made_of = fmt::format("{}\n{}\n{}\n{}\n", compiler.path.string(), compiler.version, request.level,
                                    walk_of(request.flags));
  for (const std::string& word : request.flags.words) {
    made_of += word + '\n';
  }
  return text_fingerprint(made_of + tree.fingerprint);
}

std::vector<std::string_view> names_asked(const BuildList& list) {
  std::vector<std::string_view> names;
  if (list.programs.empty()) {
    std::ranges::transform(all_programs(), std::back_inserter(names), &ProgramInfo::name);
  } else {
    std::ranges::transform(list.programs, std::back_inserter(names), [](const ProgramInfo* p) { return p->name; });
  }
  return names;
}

std::vector<std::string> targets_of(const BuildList& list) {
  if (list.programs.empty()) {
    return {"programs"};
  }
  const std::vector<std::string_view> names = names_asked(list);
  return {names.begin(), names.end()};
}

// Its provenance is written last, once every program asked for is built.
bool in_cache(const Build& build, const BuildList& list) {
  std::error_code error;
  return fs::is_regular_file(programs_of(build) / provenance_file_name, error) &&
         std::ranges::all_of(names_asked(list), [&](std::string_view name) {
           return fs::is_regular_file(programs_of(build) / name, error);
         });
}

// The release preset's configuration with the request's compiler, level,
// walk and flags, of the programs alone: no tests, no copy for the
// simulator, no benchmark.
std::vector<std::string> configure_arguments(const Build& build, const fs::path& source) {
  const std::string flags = flag_text({build.request.flags.words, false});
  return {"--preset",
          "release",
          "-S",
          source.string(),
          "-B",
          build.folder.string(),
          "-DCMAKE_CXX_COMPILER:FILEPATH=" + build.compiler.path.string(),
          "-DCMAKE_CXX_FLAGS:STRING=" + flags,
          "-DLOOPWALK_TARGET:STRING=" + build.request.level,
          "-DLOOPWALK_WALK:STRING=" + std::string(walk_of(build.request.flags)),
          "-DLOOPWALK_SIMULATED_BUILD:BOOL=OFF",
          "-DLOOPWALK_BENCH_TARGETS:STRING="};
}

// Runs one step of a build; its output goes into the build's log, which the
// diagnostic of a failed step names.
std::optional<std::string> build_step(const Build& build, std::string_view step, std::vector<std::string> arguments) {
  const ProcessResult run = run_tool(build_config::cmake_command, std::move(arguments));
  const fs::path log = build.folder / fmt::format("{}.log", step);
  write_whole_file(log, run.out + run.err);
  if (run.succeeded()) {
    return std::nullopt;
  }
  return fmt::format("{}: the {} failed; its output is in {}", label_of(build.request), step,
                     loopwalk::quoted(log.string()));
}

std::string provenance_of(const Build& build, const SourceTree& tree) {
  std::ifstream facts(build.folder / "program-facts.txt");
  std::string text{std::istreambuf_iterator<char>(facts), std::istreambuf_iterator<char>()};
  const std::string extra = flag_text(build.request.flags);
  text += fmt::format("revision:   {}\n"
                      "build:      {}\n"
                      "compiler path: {}\n"
                      "compiler says: {}\n"
                      "level:      {}\n"
                      "extra flags: {}\n"
                      "source:     {}\n",
                      tree.revision, label_of(build.request), build.compiler.path.string(),
                      first_line(build.compiler.version), build.request.level, extra.empty() ? "none" : extra,
                      tree.folder.string());
  return text;
}

std::optional<std::string> make_build(const Build& build, const BuildList& list, const SourceTree& tree) {
  std::error_code error;
  fs::create_directories(build.folder, error);
  if (error) {
    return fmt::format("{}: cannot make {}: {}", label_of(build.request), loopwalk::quoted(build.folder.string()),
                       error.message());
  }
  // Configured again each time: a configuration that failed before may
  // have left a cache but no build files.
  if (auto fault = build_step(build, "configuration", configure_arguments(build, tree.folder))) {
    return fault;
  }
  std::vector<std::string> arguments{"--build", build.folder.string(), "--parallel",
                                     std::to_string(allowed_processors().size()), "--target"};
  std::ranges::copy(targets_of(list), std::back_inserter(arguments));
  if (auto fault = build_step(build, "build", std::move(arguments))) {
    return fault;
  }
  write_whole_file(programs_of(build) / provenance_file_name, provenance_of(build, tree));
  return std::nullopt;
}

// Every request checked and its compiler found before the first build, so
// that a mistake in the list costs no build.
std::variant<std::vector<Build>, std::string> builds_of(const BuildList& list, const SourceTree& tree,
                                                        const fs::path& cache) {
  std::vector<Build> builds;
  for (const BuildRequest& request : requests_of(list)) {
    if (auto fault = compiler_fault(request.compiler)) {
      return *fault;
    }
    if (auto fault = level_fault(request.level, cpu_level())) {
      return *fault;
    }
    auto compiler = find_compiler(request.compiler, tree.folder);
    if (auto* fault = std::get_if<std::string>(&compiler)) {
      return *fault;
    }
    Build build{request, std::get<Compiler>(std::move(compiler)), {}};
    build.folder = cache / folder_name(label_of(request), key_of(request, build.compiler, tree));
    builds.push_back(std::move(build));
  }
  return builds;
}

} // namespace

std::variant<std::vector<fs::path>, std::string> make_builds(const BuildList& list) {
  auto source = source_folder();
  if (auto* fault = std::get_if<std::string>(&source)) {
    return *fault;
  }
  const fs::path& folder = std::get<fs::path>(source);
  const fs::path cache = fs::absolute(list.cache.value_or(folder / default_cache_folder)).lexically_normal();
  auto tree = read_tree(folder, cache);
  if (auto* fault = std::get_if<std::string>(&tree)) {
    return *fault;
  }
  const SourceTree& state = std::get<SourceTree>(tree);
  auto builds = builds_of(list, state, cache);
  if (auto* fault = std::get_if<std::string>(&builds)) {
    return *fault;
  }
  std::vector<fs::path> folders;
  for (const Build& build : std::get<std::vector<Build>>(builds)) {
    if (in_cache(build, list)) {
      diagnose(fmt::format("{}: in the cache, {}", label_of(build.request), programs_of(build).string()));
    } else {
      diagnose(fmt::format("{}: building into {}", label_of(build.request), build.folder.string()));
      if (auto fault = make_build(build, list, state)) {
        return *fault;
      }
    }
    folders.push_back(programs_of(build));
  }
  return folders;
}

} // namespace loopwalk
