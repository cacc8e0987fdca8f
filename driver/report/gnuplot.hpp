// What the comparison's and the history's gnuplot scripts share: the names
// of their two pictures, and the same commands drawn once as SVG and once as
// PNG.
#pragma once

#include "driver/report/plot.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk::report {

// A data file and the script that draws it.
struct PlotText {
  std::string data;
  std::string script;
};

// The two pictures of one plot, <stem>.svg and <stem>.png, named in its
// script by the variables svg_output and png_output.
struct SvgAndPng {
  explicit SvgAndPng(std::string_view stem);
  std::string svg;
  std::string png;
  std::vector<Picture> pictures() const;
};

// The lines that name the pictures <stem>.svg and <stem>.png unless the
// command line named others (gnuplot -e "svg_output='a.svg'; png_output='a.png'").
std::string default_outputs(const std::filesystem::path& stem);

// The commands run twice, into the files named by the script's variables
// svg_output and png_output, at `width` x 480 pixels.
std::string drawn_as_svg_and_png(const std::string& commands, std::size_t width);

// A plot whose files share one stem: <stem>.dat, <stem>.gp, <stem>.svg and
// <stem>.png.
PlotFiles stem_plot(const std::string& stem, const PlotText& text);

} // namespace loopwalk::report
