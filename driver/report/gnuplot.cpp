/*
 * Builds the file names and script text shared by plots that come as an SVG and a PNG. The
 * variables svg_output and png_output link the parts: default_outputs gives them values,
 * drawn_as_svg_and_png draws into them, and the picture list reports them. A script therefore
 * needs the defaults ahead of the drawing commands.
 */
#include "driver/report/gnuplot.hpp"

#include "driver/base/text.hpp"

#include <utility>

namespace loopwalk::report {

SvgAndPng::SvgAndPng(std::string_view stem)
    : svg(std::string(stem) + ".svg"), png(std::string(stem) + ".png") {}

std::vector<Picture> SvgAndPng::pictures() const {
  return {Picture{svg, "svg_output"}, Picture{png, "png_output"}};
}

// The ending is appended, not swapped in, so a stem "run.1" becomes "run.1.svg" and keeps its own
// dot.
std::string default_outputs(const std::filesystem::path& stem) {
  return "# gnuplot -e \"svg_output='a.svg'; png_output='a.png'\" draws elsewhere.\n"
         "if (!exists('svg_output')) svg_output = " +
         gnuplot_string(stem.string() + ".svg") +
         "\n"
         "if (!exists('png_output')) png_output = " +
         gnuplot_string(stem.string() + ".png") + "\n";
}

std::string drawn_as_svg_and_png(const std::string& commands, std::size_t width) {
  std::string script;
  for (const auto& [terminal, output] : {std::pair{svg_terminal, "svg_output"}, std::pair{png_terminal, "png_output"}}) {
    script += "\nset terminal " + std::string(terminal) + " size " + std::to_string(width) +
              ",480\nset output " + output + '\n' + commands + "set output\n";
  }
  return script;
}

PlotFiles stem_plot(const std::string& stem, const PlotText& text) {
  return {.data_file = stem + ".dat",
          .data = text.data,
          .script_file = stem + ".gp",
          .script = text.script,
          .pictures = SvgAndPng(stem).pictures()};
}

} // namespace loopwalk::report
