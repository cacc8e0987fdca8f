/*
 * Declares the flags that describe builds to make and turns their raw text into a checked
 * BuildList. The work has two phases: the add functions bind each option to a string in the
 * caller's text struct, CLI11 fills those strings while parsing, and the "of" functions then
 * validate them. The text struct must therefore outlive the parse, and an empty string stands for
 * a flag left out. Refused values end in an exception, so a returned list has passed the checks
 * made here.
 */
#include "driver/cli/build_list_flags.hpp"

#include "driver/cli/values.hpp"
#include "driver/programs/cpu_level.hpp"

#include <fmt/format.h>
#include <span>

namespace loopwalk {

namespace {

// The separator goes before a name only once something is there, so two levels x and y give "x, y"
// with no comma at either end.
std::string level_names() {
  std::string names;
  for (const std::string_view level : build_levels()) {
    names += (names.empty() ? "" : ", ") + std::string(level);
  }
  return names;
}

} // namespace

std::vector<CLI::Option*> add_build_list_flags(CLI::App& command, BuildListText& text) {
  CLI::Option* compilers =
      command.add_option("-c,--compilers", text.compilers,
                         "build the programs with each compiler, by its command (g++-11,clang++-16) or path; "
                         "tools/install-deps --compilers installs one missing")
          ->type_name("LIST");
  // --compilers has to stay first in this vector, since the loop below skips one element to leave
  // it out. The default level in the help is read from a fresh BuildList, whose levels must not be
  // empty for front().
  std::vector<CLI::Option*> options{
      compilers,
      command.add_option("-l,--levels", text.levels,
                         fmt::format("the levels to build each for ({}; default: {})",
                                     level_names(), BuildList{}.levels.front()))
          ->type_name("LIST"),
      command.add_option("-f,--flags", text.flag_sets,
                         "one more build of each compiler and level with these options "
                         "added, separated by blanks; every build keeps contraction off and the stated walks, "
                         "and options that break them (-ffast-math, -floop-interchange, ...) are refused "
                         "unless the set starts with \"unconstrained:\", which builds it with the loop nests "
                         "free as the unconstrained presets do (\"unconstrained:\" alone adds no option); "
                         "may be given again")
          ->type_name("SET"),
      command.add_option("--cache", text.cache,
                         fmt::format("the folder of the builds, each kept under a name of "
                                     "what it is made of, the tree's state included (default: {} in the sources)",
                                     default_cache_folder))
          ->type_name("DIR"),
  };
  // CLI11 refuses --levels, --flags or --cache given without --compilers, so build_list_of can
  // ignore them when no compiler is named.
  for (CLI::Option* option : std::span(options).subspan(1)) {
    option->needs(compilers);
  }
  return options;
}

BuildList build_list_of(const BuildListText& text, std::vector<const ProgramInfo*> programs) {
  BuildList list;
  list.programs = std::move(programs);
  // Folders alone are a valid input of compare --run, so no compiler is no error here: the list
  // carries its programs and BuildList's defaults, with no level checked against this processor.
  if (text.compilers.empty()) {
    return list;
  }
  list.compilers = parse_names("--compilers", text.compilers, "compilers");
  for (const std::string& compiler : list.compilers) {
    if (const auto fault = compiler_fault(compiler)) {
      throw OptionError("--compilers: " + *fault);
    }
  }
  if (!text.levels.empty()) {
    list.levels = parse_names("--levels", text.levels, "levels");
  }
  // Runs over the default levels too when --levels was left out, so these are also checked against
  // this processor's level.
  for (const std::string& level : list.levels) {
    if (const auto fault = level_fault(level, cpu_level())) {
      throw OptionError("--levels: " + *fault);
    }
  }
  for (const std::string& set : text.flag_sets) {
    auto flags = flag_set_of(set);
    // The variant holds a message when the set is refused. refuse must not return, or the std::get
    // below would throw std::bad_variant_access.
    if (const auto* fault = std::get_if<std::string>(&flags)) {
      refuse("--flags", set, *fault);
    }
    list.extra_flag_sets.push_back(std::get<FlagSet>(std::move(flags)));
  }
  if (!text.cache.empty()) {
    if (const auto fault = cache_fault(text.cache)) {
      throw OptionError("--cache: " + *fault);
    }
    list.cache = text.cache;
  }
  return list;
}

CLI::App* add_builds_command(CLI::App& app, BuildsText& text) {
  CLI::App* builds = app.add_subcommand(
      "builds",
      fmt::format("Builds the suite's programs with each compiler at each level, and once more with each flag "
                  "set, from the sources of this loopwalk's checkout, and prints the folder of each build's "
                  "programs, a line each, in the order compare --run takes them. Each build is kept in the cache "
                  "under a name of its compiler's path and version, level, flags and the state of the source "
                  "tree (a dirty tree too), and made again only when one of them changes; beside its programs, "
                  "{} records what it was made of, which compare --run reads. compare --run takes the same "
                  "flags to build and time the builds in one run.",
                  provenance_file_name));
  add_build_list_flags(*builds, text.list);
  // Required here and not in the shared function, because compare --run can do without compilers.
  builds->get_option("--compilers")->required();
  builds->add_option("-p,--programs", text.programs, "programs or families to build, comma-separated (default: all)")
      ->type_name("NAMES");
  return builds;
}

BuildsOptions builds_options_of(const BuildsText& text) {
  return BuildsOptions{build_list_of(text.list, parse_programs("--programs", text.programs))};
}

} // namespace loopwalk
