#include "walk/loop_report.hpp"

#include "driver/process/process.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace walk {

namespace {

struct Forbidden {
  Compiler compiler;
  std::string_view marker; // words of a report line that name the transformation
  std::string_view why;
};

// What may not happen to a stated loop nest. Vectorising an innermost loop in
// its own direction, plain unrolling and complete peeling keep the walk and
// are not listed. g++ names a transformation in its message; clang++ names the
// pass that made it after the message.
constexpr std::array forbidden{
    // Swapping the loops of a nest makes the inner loop walk the other way.
    Forbidden{Compiler::gnu, "loops interchanged in loop nest",
              "loop interchange: the nest runs in another order"},
    // Unroll-and-jam runs several iterations of the outer loop inside one
    // inner loop, so neighbouring rows or columns are walked side by side.
    Forbidden{Compiler::gnu, "applying unroll and jam",
              "unroll-and-jam: outer iterations are interleaved in the inner loop"},
    // Splitting cuts a loop's range in two; split on a condition that stays
    // false once false, the second loop drops the steps that compare nothing.
    Forbidden{Compiler::gnu, "loop split", "loop splitting: the range runs as separate loops"},
    // Distribution cuts the body into loops that each run the whole range,
    // or replaces the loop by a library call such as memset or memcpy.
    Forbidden{Compiler::gnu, "distributed: split to",
              "loop distribution: the loop became other loops or a library call"},
    // Unswitching keeps a version of the loop per outcome of a test it
    // hoists; the version whose branch is empty no longer runs the steps.
    Forbidden{Compiler::gnu, "Unswitching loop on condition",
              "loop unswitching: a version of the loop may skip its steps"},
    // An outer loop vectorised takes several of its iterations at once and
    // walks across the direction of the inner loop.
    Forbidden{Compiler::gnu, "OUTER LOOP VECTORIZED",
              "outer-loop vectorisation: several outer iterations run at once"},
    // Path splitting copies the code after a branch into each path, which
    // then drops the stores that write back the value just read.
    Forbidden{Compiler::gnu, "Duplicating join block",
              "path splitting: a path drops the store of its step"},
    Forbidden{Compiler::clang, "[-Rpass=loop-interchange]",
              "loop interchange: the nest runs in another order"},
    Forbidden{Compiler::clang, "[-Rpass=loop-unroll-and-jam]",
              "unroll-and-jam: outer iterations are interleaved in the inner loop"},
    Forbidden{Compiler::clang, "[-Rpass=loop-distribute]",
              "loop distribution: the body runs as separate loops"},
    // Fusion merges loops that run one after the other, interleaving phases.
    Forbidden{Compiler::clang, "[-Rpass=loop-fusion]",
              "loop fusion: two phases run as one loop"},
    // Flattening turns a nest into one loop over all its iterations.
    Forbidden{Compiler::clang, "[-Rpass=loop-flatten]", "loop flattening: the nest became one loop"},
    // Loop idiom recognition replaces fill and copy loops by memset or memcpy.
    Forbidden{Compiler::clang, "[-Rpass=loop-idiom]",
              "loop idiom: the loop became a library call"},
    // Versioning for invariant code motion keeps a version of the loop whose
    // loads and stores are moved out of it, so its steps no longer touch
    // their elements.
    Forbidden{Compiler::clang, "[-Rpass=loop-versioning-licm]",
              "loop versioning: a version of the loop leaves out its memory accesses"},
    Forbidden{Compiler::clang, "[-Rpass=simple-loop-unswitch]",
              "loop unswitching: a version of the loop may skip its steps"},
    // A deleted loop runs none of its steps.
    Forbidden{Compiler::clang, "[-Rpass=loop-delete]", "loop deletion: the steps never run"},
};
// clang++ 14 vectorises outer loops only on its VPlan-native path, which no
// build of the suite turns on, and then reports them like innermost loops.

// The pieces of `text` between separators, empty ones left out.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
  std::vector<std::string_view> found;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(separator), text.size());
    if (end > 0) {
      found.push_back(text.substr(0, end));
    }
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return found;
}

// The definition and the options that a faithful build adds to keep the
// stated walks, as cmake/Flags.cmake sets them for this build's compiler;
// each entry is one option's words.
std::vector<std::vector<std::string_view>> walk_keeping_options() {
  std::vector<std::vector<std::string_view>> options{{"-DLOOPWALK_FAITHFUL_WALK"}};
  for (const std::string_view option : pieces(LOOPWALK_WALK_KEEPING_OPTIONS, '|')) {
    options.push_back(pieces(option, ' '));
  }
  return options;
}

// Words of a shell command line, split at blanks outside quotes. Quotes and
// escapes stay in the words: joined with blanks they are the command again.
std::vector<std::string> shell_words(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (std::size_t at = 0; at < command.size(); ++at) {
    const char c = command[at];
    if (quote == 0 && (c == ' ' || c == '\t' || c == '\n')) {
      if (in_word) {
        words.push_back(std::exchange(word, {}));
        in_word = false;
      }
      continue;
    }
    in_word = true;
    word += c;
    if (c == '\\' && quote != '\'' && at + 1 < command.size()) {
      word += command[++at];
    } else if (quote == 0 && (c == '\'' || c == '"')) {
      quote = c;
    } else if (quote != 0 && c == quote) {
      quote = 0;
    }
  }
  if (in_word) {
    words.push_back(std::move(word));
  }
  return words;
}

std::string shell_quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1);
  }
  return quoted + "'";
}

// The options that add the loop report; g++'s path splitting dump goes to
// `dump`.
std::vector<std::string> report_options(Compiler compiler, const std::filesystem::path& dump) {
  if (compiler == Compiler::gnu) {
    // The loop passes name what they did among the optimised locations; the
    // vectoriser says that it took an outer loop only among its internal
    // notes; path splitting says what it did only in its pass dump.
    return {"-fopt-info-loop-optimized", "-fopt-info-vec-note-internals",
            "-fdump-tree-split-paths-details-lineno=" + dump.string()};
  }
  // Unanchored: every pass whose name holds "loop-", which includes
  // simple-loop-unswitch.
  return {"-Rpass=loop-"};
}

// The options that add the vectoriser's report of the loops it vectorised,
// and the words of such a line.
std::vector<std::string> vectoriser_options(Compiler compiler) {
  return {compiler == Compiler::gnu ? "-fopt-info-vec-optimized" : "-Rpass=loop-vectorize"};
}

std::string_view vectorised_marker(Compiler compiler) {
  return compiler == Compiler::gnu ? "loop vectorized" : "vectorized loop";
}

// Runs the command in its folder with the options added and the object
// written to `object`: whether it compiled, and what the compiler said.
loopwalk::ProcessResult compile_with(const CompileCommand& command, const std::vector<std::string>& added,
                                  const std::filesystem::path& object) {
  std::vector<std::string> words = command.words;
  const auto output = std::ranges::find(words, "-o");
  if (output == words.end() || std::next(output) == words.end()) {
    throw std::runtime_error("no -o in the compile command of " + command.source.string());
  }
  *std::next(output) = shell_quoted(object.string());
  for (const std::string& option : added) {
    words.push_back(shell_quoted(option));
  }
  std::string script = "cd " + shell_quoted(command.directory.string()) + " &&";
  for (const std::string& word : words) {
    script += ' ' + word;
  }
  loopwalk::ProcessOptions options;
  options.arguments = {"-c", script};
  options.timeout = std::chrono::minutes(5);
  return loopwalk::run_process("/bin/sh", options);
}

// Runs task(command) for every command at once, the results in their order.
template <typename Task>
auto for_each_at_once(const std::vector<CompileCommand>& commands, const Task& task) {
  using Result = decltype(task(commands.front()));
  std::vector<std::future<Result>> running;
  running.reserve(commands.size());
  for (const CompileCommand& command : commands) {
    running.push_back(std::async(std::launch::async, task, std::cref(command)));
  }
  std::vector<Result> results;
  results.reserve(running.size());
  for (std::future<Result>& result : running) {
    results.push_back(result.get());
  }
  return results;
}

// Path splitting is not in the optimisation report. Its pass dump names each
// join block it duplicated; this turns those into report lines placed at the
// first statement with a source position that follows the block's label.
std::string path_splits_as_report(std::istream& dump) {
  static const std::regex position(R"(\[([^\]\[]+):(\d+):(\d+)\])");
  constexpr std::string_view duplicating = "Duplicating join block ";
  std::vector<std::string> duplicated; // block numbers of the current function
  std::string wanted;                  // the block whose position is looked for
  std::string report;
  std::string line;
  while (std::getline(dump, line)) {
    const std::string_view text =
        std::string_view(line).substr(std::min(line.find_first_not_of(' '), line.size()));
    if (text.starts_with(";; Function ")) {
      duplicated.clear();
      wanted.clear();
    } else if (text.starts_with(duplicating)) {
      const std::string_view rest = text.substr(duplicating.size());
      duplicated.emplace_back(rest.substr(0, rest.find(' ')));
    } else if (text.starts_with("<bb ")) {
      const std::string_view rest = text.substr(4);
      const std::string block(rest.substr(0, rest.find('>')));
      wanted = std::ranges::find(duplicated, block) != duplicated.end() ? block : std::string{};
    } else if (std::smatch at; !wanted.empty() && std::regex_search(line, at, position)) {
      report += at[1].str() + ':' + at[2].str() + ':' + at[3].str() +
                ": optimized: Duplicating join block " + wanted + " into predecessor paths\n";
      std::erase(duplicated, wanted);
      wanted.clear();
    }
  }
  return report;
}

// The forbidden transformations among the lines of a report, each line being
// "<file>:<line>:<column>: <kind>: <message>".
std::vector<Finding> forbidden_in(std::string_view report, Compiler compiler) {
  static const std::regex located(R"(^(.+?):(\d+):\d+: [a-z]+: +(.*)$)");
  std::vector<Finding> findings;
  std::istringstream lines{std::string(report)};
  std::string line;
  while (std::getline(lines, line)) {
    for (const Forbidden& entry : forbidden) {
      std::smatch parts;
      if (entry.compiler == compiler && line.find(entry.marker) != std::string::npos &&
          std::regex_match(line, parts, located)) {
        findings.push_back({parts[1].str(), std::stoi(parts[2].str()), parts[3].str(), entry.why});
      }
    }
  }
  return findings;
}

LoopReport compile_with_loop_report(const CompileCommand& command, Compiler compiler,
                                    const std::filesystem::path& scratch) {
  const std::string stem = command.source.stem().string();
  const std::filesystem::path object = scratch / (stem + ".o");
  const std::filesystem::path dump = scratch / (stem + ".split-paths");
  const loopwalk::ProcessResult run = compile_with(command, report_options(compiler, dump), object);

  LoopReport report{command, run.succeeded(), {}, {}};
  if (!report.compiled) {
    report.compiler_output = run.start_error + run.err;
    return report;
  }
  std::string text = run.err;
  if (std::ifstream dumped(dump); dumped) {
    text += path_splits_as_report(dumped);
  }
  report.findings = forbidden_in(text, compiler);
  return report;
}

} // namespace

std::optional<Compiler> compiler_of(std::string_view cmake_compiler_id) {
  if (cmake_compiler_id == "GNU") {
    return Compiler::gnu;
  }
  if (cmake_compiler_id == "Clang") {
    return Compiler::clang;
  }
  return std::nullopt;
}

std::vector<CompileCommand> read_compile_commands(const std::filesystem::path& database) {
  std::ifstream in(database);
  if (!in) {
    throw std::runtime_error("cannot read " + database.string());
  }
  std::vector<CompileCommand> commands;
  for (const nlohmann::json& entry : nlohmann::json::parse(in)) {
    const std::filesystem::path directory = entry.at("directory").get<std::string>();
    commands.push_back({directory, directory / entry.at("file").get<std::string>(),
                        shell_words(entry.at("command").get<std::string>())});
  }
  return commands;
}

CompileCommand without_walk_flags(CompileCommand command) {
  std::vector<std::string>& words = command.words;
  for (const std::vector<std::string_view>& option : walk_keeping_options()) {
    for (auto found = std::search(words.begin(), words.end(), option.begin(), option.end());
         found != words.end();
         found = std::search(words.begin(), words.end(), option.begin(), option.end())) {
      words.erase(found, found + std::ssize(option));
    }
  }
  return command;
}

std::string describe(const Finding& finding) {
  return finding.file.string() + ':' + std::to_string(finding.line) + ": " + finding.message +
         " (" + std::string(finding.why) + ")";
}

std::vector<LoopReport> compile_with_loop_reports(const std::vector<CompileCommand>& commands,
                                                  Compiler compiler,
                                                  const std::filesystem::path& scratch) {
  return for_each_at_once(commands, [&](const CompileCommand& command) {
    return compile_with_loop_report(command, compiler, scratch);
  });
}

CompileCommand for_level(CompileCommand command, std::string_view level) {
  for (std::string& word : command.words) {
    if (word.starts_with("-march=")) {
      word = "-march=" + std::string(level);
    }
  }
  return command;
}

std::vector<std::vector<std::string>> vectorised_loops(const std::vector<CompileCommand>& commands,
                                                       Compiler compiler, const std::filesystem::path& scratch) {
  return for_each_at_once(commands, [&](const CompileCommand& command) {
    const loopwalk::ProcessResult run =
        compile_with(command, vectoriser_options(compiler), scratch / (command.source.stem().string() + ".vec.o"));
    if (!run.succeeded()) {
      throw std::runtime_error(command.source.string() + " did not compile:\n" + run.start_error + run.err);
    }
    std::vector<std::string> lines;
    std::istringstream report(run.err);
    for (std::string line; std::getline(report, line);) {
      const std::filesystem::path file = line.substr(0, line.find(':'));
      if (file.filename() == command.source.filename() && line.find(vectorised_marker(compiler)) != std::string::npos) {
        lines.push_back(line);
      }
    }
    return lines;
  });
}

} // namespace walk
