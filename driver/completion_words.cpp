// Writes the bash completion of loopwalk: the words it offers for program
// and family names, size classes, target levels and formats, taken from the catalog
// and the size table so that they never drift from the driver, and the
// levels an installed tree of the build holds, followed by the completion
// functions.
//   completion_words <functions.bash> <output> <level>...
#include "driver/programs/catalog.hpp"
#include "driver/programs/install_layout.hpp"
#include "driver/programs/plan.hpp"
#include "driver/report/formats.hpp"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A bash assignment of the words, separated by blanks.
template <typename Words>
std::string assignment(std::string_view variable, const Words& words) {
  std::string text = std::string(variable) + "='";
  std::string_view separator;
  for (const auto& word : words) {
    text += std::string(separator) + std::string(word);
    separator = " ";
  }
  return text + "'\n";
}

std::vector<std::string_view> family_names() {
  std::vector<std::string_view> families;
  for (const loopwalk::ProgramInfo& program : loopwalk::all_programs()) {
    if (families.empty() || families.back() != program.family) {
      families.push_back(program.family);
    }
  }
  return families;
}

std::vector<std::string_view> program_names() {
  std::vector<std::string_view> names;
  for (const loopwalk::ProgramInfo& program : loopwalk::all_programs()) {
    names.push_back(program.name);
  }
  return names;
}

// The levels given, lowest first, each once; an unknown one is an error.
std::vector<std::string_view> tree_levels(int argc, char** argv) {
  std::vector<std::string_view> levels;
  for (const std::string_view level : loopwalk::known_levels()) {
    if (std::find(argv + 3, argv + argc, level) != argv + argc) {
      levels.push_back(level);
    }
  }
  return levels;
}

template <typename Formats> std::vector<std::string_view> names_of_formats(const Formats& formats) {
  std::vector<std::string_view> names;
  names.reserve(formats.size());
  for (const auto& format : formats) {
    names.push_back(format.name);
  }
  return names;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: completion_words <functions.bash> <output> <level>...\n";
    return 2;
  }
  const std::vector<std::string_view> levels = tree_levels(argc, argv);
  if (levels.size() != static_cast<std::size_t>(argc - 3)) {
    std::cerr << "completion_words: the levels must be known ones, each given once\n";
    return 2;
  }
  const std::string functions_path = argv[1];
  const std::string output_path = argv[2];
  std::ifstream functions(functions_path);
  std::ofstream out(output_path);
  if (!functions || !out) {
    std::cerr << "completion_words: cannot read " << functions_path << " or write "
              << output_path << '\n';
    return 1;
  }
  out << "# bash completion for loopwalk -*- shell-script -*-\n"
      << assignment("_loopwalk_families", family_names())
      << assignment("_loopwalk_programs", program_names())
      << assignment("_loopwalk_sizes", loopwalk::size_class_names())
      << assignment("_loopwalk_targets", levels)
      << assignment("_loopwalk_compare_formats", names_of_formats(loopwalk::report::comparison_formats))
      << assignment("_loopwalk_export_formats", names_of_formats(loopwalk::report::export_formats)) << functions.rdbuf();
  if (!out.flush()) {
    std::cerr << "completion_words: cannot write " << output_path << '\n';
    return 1;
  }
  return 0;
}
