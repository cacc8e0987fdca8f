// A plot as the files that make it: a data file, the gnuplot script that
// draws it and the pictures the script writes, each named by a variable of
// the script; or why there is nothing to draw.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace loopwalk {

// A picture a gnuplot script draws, and the script variable that names its
// file.
struct Picture {
  std::string file{};
  std::string variable{};
};

struct PlotFiles {
  std::string data_file{};
  std::string data{};
  std::string script_file{};
  std::string script{};
  std::vector<Picture> pictures{};
  std::optional<std::string> nothing_to_draw{}; // set instead of the files when no row has a point
};

} // namespace loopwalk
