/*
 * Turns the words of a build request into checked values, expands them into one request per build,
 * and writes them back as text. The fault functions return the reason for a refusal, or nothing
 * when the word is accepted. Flag text is parsed by `flag_set_of`, which checks word by word and
 * stops at the first fault; `requests_of` checks nothing, so its list must hold words already
 * accepted.
 */
#include "driver/programs/build_list.hpp"

#include "driver/base/text.hpp"
#include "driver/build_config.hpp"
#include "driver/programs/cpu_level.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace loopwalk {

namespace {

constexpr std::string_view unconstrained_mark = "unconstrained:";

// Letters, digits and the punctuation of options and paths: nothing a shell
// reads as quoting, expansion, redirection or a separator.
bool plain_text(std::string_view text, std::string_view punctuation) {
  return !text.empty() && std::ranges::all_of(text, [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           punctuation.find(c) != std::string_view::npos;
  });
}

// The -march= and -mcpu= refusal holds for unconstrained sets too; only the walk-breaking options
// are let through by the mark.
std::optional<std::string> word_fault(std::string_view word, bool unconstrained) {
  if (!word.starts_with('-') || !plain_text(word, "-_=+,.:/")) {
    return fmt::format("holds {}, which is no compiler option of letters, digits and -_=+,.:/", loopwalk::quoted(word));
  }
  if (word.starts_with("-march=") || word.starts_with("-mcpu=")) {
    return fmt::format("holds {}: the instruction set is the build's level (--levels)", loopwalk::quoted(word));
  }
  if (!unconstrained && std::ranges::find(build_config::walk_breaking_options, word) !=
                            build_config::walk_breaking_options.end()) {
    return fmt::format("holds {}, which breaks the stated walks: start the set with \"{}\" to build it with "
                       "the loop nests free",
                       loopwalk::quoted(word), unconstrained_mark);
  }
  return std::nullopt;
}

} // namespace

std::span<const std::string_view> build_levels() { return build_config::build_levels; }

std::vector<BuildRequest> requests_of(const BuildList& list) {
  // The empty set comes first, so each compiler and level also gets a plain build: 2 compilers, 1
  // level and 1 extra set make 4 requests.
  std::vector<FlagSet> sets{FlagSet{}};
  sets.insert(sets.end(), list.extra_flag_sets.begin(), list.extra_flag_sets.end());
  std::vector<BuildRequest> requests;
  for (const std::string& compiler : list.compilers) {
    for (const std::string& level : list.levels) {
      for (const FlagSet& flags : sets) {
        requests.push_back({compiler, level, flags});
      }
    }
  }
  return requests;
}

std::variant<FlagSet, std::string> flag_set_of(std::string_view text) {
  FlagSet flags;
  // The mark is cut off before the words are read, since it would fail as an option. It counts
  // only at the very start of the text.
  if (text.starts_with(unconstrained_mark)) {
    flags.unconstrained = true;
    text.remove_prefix(unconstrained_mark.size());
  }
  for (const std::string_view word : pieces_of(text, ' ')) {
    if (word.empty()) {
      continue;
    }
    if (const auto fault = word_fault(word, flags.unconstrained)) {
      return *fault;
    }
    flags.words.emplace_back(word);
  }
  // The mark alone is accepted, because freeing the loop nests already makes a different build; an
  // empty or blank text would only repeat the plain one.
  if (flags.words.empty() && !flags.unconstrained) {
    return std::string("holds no option (every build is also made with no extra flags)");
  }
  return flags;
}

std::optional<std::string> compiler_fault(std::string_view command) {
  // A hyphen is allowed inside a name, as in g++-11, so a leading one, which would read as an
  // option, is refused separately.
  if (command.starts_with('-') || !plain_text(command, "-_+./")) {
    return fmt::format("{} is no compiler command: a name on PATH or a path, of letters, digits and -_+./",
                       loopwalk::quoted(command));
  }
  return std::nullopt;
}

std::optional<std::string> cache_fault(std::string_view folder) {
  constexpr std::string_view punctuation = " -_+.,/=@~:%";
  if (!plain_text(folder, punctuation)) {
    // The blank leads `punctuation` and is dropped here because the message names it in words.
    return fmt::format("{} is no folder the build system can keep builds in: give one of letters, digits, "
                       "blanks and {}",
                       loopwalk::quoted(folder), punctuation.substr(1));
  }
  return std::nullopt;
}

std::optional<std::string> level_fault(std::string_view level, std::string_view cpu_level) {
  const auto& levels = build_config::build_levels;
  if (std::ranges::find(levels, level) == levels.end()) {
    std::string names;
    for (const std::string_view known : levels) {
      names += (names.empty() ? "" : ", ") + std::string(known);
    }
    return fmt::format("{} is not a level ({})", loopwalk::quoted(level), names);
  }
  // Ranks are positions in the x86-64 list, lowest first: on an x86-64-v3 processor, x86-64-v4 has
  // rank 3 against 2 and is refused. A level outside that list has no rank and passes.
  const auto named = x86_64_levels();
  const auto rank = std::ranges::find(named, level);
  if (rank != named.end() && rank > std::ranges::find(named, cpu_level)) {
    return fmt::format("{}: this processor runs at most {}, so its programs could not be timed here", level,
                       cpu_level);
  }
  return std::nullopt;
}

std::string_view walk_of(const FlagSet& flags) { return flags.unconstrained ? "unconstrained" : "faithful"; }

std::string flag_text(const FlagSet& flags) {
  std::string text(flags.unconstrained ? unconstrained_mark : "");
  for (const std::string& word : flags.words) {
    // With the mark already in `text`, the first word also gets a blank before it, giving
    // "unconstrained: -O2".
    text += (text.empty() ? "" : " ") + word;
  }
  return text;
}

std::string label_of(const BuildRequest& request) {
  const std::string flags = flag_text(request.flags);
  return request.compiler + ' ' + request.level + (flags.empty() ? "" : ' ' + flags);
}

} // namespace loopwalk
