// Two pictures, each as SVG and PNG, drawn by gnuplot from a data file and a
// script left beside them, one panel per family against the order: each
// program's processor time over its family's direct order's, the median of
// the pairs' ratios that every writer leads with (times.*), and the
// net time per inner step (steps.*), with a mark where each program's
// working set outgrows each data cache of this machine. The bars are 95 %
// intervals; the script reads its data file from the folder it is run in.
#pragma once

#include "driver/base/plot_files.hpp"
#include "driver/model/results.hpp"
#include "driver/report/written_files.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk::report {

// The terminals of every picture, without gnuplot's enhanced text, which
// would read a label's ^ _ @ & { } as markup.
inline constexpr std::string_view svg_terminal = "svg dynamic noenhanced background '#ffffff'";
inline constexpr std::string_view png_terminal = "pngcairo noenhanced";

// The colour of a panel's `index`th program for `linecolor rgb`; faded, it
// is mostly transparent (gnuplot's #AARRGGBB).
std::string series_colour(std::size_t index, bool faded = false);

// The ticks of a logarithmic y axis from `low` to `high`: at 1, 2 and 5 of
// each decade, finer where it spans less than a decade or so.
std::string log_ticks(double low, double high);

// The measured orders, ascending and at least one, as the ticks of a
// logarithmic x axis whose range is a little wider than they are.
std::string order_axis(const std::set<std::int32_t>& orders);
// Whether an order (a cache's crossing) falls within that axis.
bool within_order_axis(double order, const std::set<std::int32_t>& orders);
// Where an order falls along that axis: 0 at its left end, 1 at its right.
double order_axis_share(double order, const std::set<std::int32_t>& orders);

// The width of each panel of a picture, in the PNG's pixels.
inline constexpr std::size_t panel_pixels = 520;

// The layout the panels of a picture share: under its title, rows of mark
// names above each panel, so that no name covers a point, its line or
// another name; each panel's key under its own axis; the caption below.
struct PanelPlace {
  std::size_t index = 0;
  std::size_t count = 1;
  std::size_t name_rows = 0; // the most any panel of the picture needs
};
inline constexpr std::string_view panel_bottom = "set bmargin at screen 0.30\n";

// The panel's top margin, its title above the rows of names and its key.
std::string panel_frame(std::string_view title, const PanelPlace& place);

// The name of a mark at `at` on the x axis, in its row above the panel; the
// label's options may follow.
std::string mark_label(std::string_view text, double at, std::size_t row);
// Whether two names, drawn as mark_label draws them in one row at those
// orders of a panel's axis, could touch: judged from a width per character
// and an axis length on the safe side of what gnuplot draws.
bool marks_collide(std::string_view one, double one_at, std::string_view other, double other_at,
                   const std::set<std::int32_t>& orders);

// The build's facts and what the marks mean, under the panels; the first
// panel sets it and unsets it as label 1000.
std::string caption_label(std::string_view build, std::string_view marks);

// times.dat and times.gp, which draw the four pictures. Rows without
// figures or without an order are left out. `caption`, the build's facts,
// stands under the panels.
PlotFiles times_plot(const Results& results, const Figures& figures, const std::string& caption);

} // namespace loopwalk::report
