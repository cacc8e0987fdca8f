// What every gnuplot script of the driver shares: how a text is quoted, and
// the same commands drawn once as SVG and once as PNG.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace suite::exporter {

// A data file and the script that draws it.
struct PlotText {
  std::string data;
  std::string script;
};

// A gnuplot string in single quotes, where only the quote itself is special.
std::string gnuplot_string(std::string_view text);

// The lines that name the pictures <stem>.svg and <stem>.png unless the
// command line named others (gnuplot -e "svg_output='a.svg'; png_output='a.png'").
std::string default_outputs(const std::filesystem::path& stem);

// The commands run twice, into the files named by the script's variables
// svg_output and png_output, at `width` x 480 pixels.
std::string drawn_as_svg_and_png(const std::string& commands, std::size_t width);

} // namespace suite::exporter
