/*
 * Turns figures into pieces of a page: a strip of dots for a row's runs, and a background colour
 * for a ratio. The strip maps seconds to x through one scale, shared by the interval's band, the
 * median line and the dots, so that they line up. The two functions share no state.
 */
#include "driver/report/svg_figures.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace loopwalk::report {

namespace {

constexpr double strip_width = 140;
constexpr double strip_height = 20;
constexpr double strip_margin = 4; // keeps the outermost dots whole

// Where a time falls across the strip, from its fastest to its slowest.
struct StripScale {
  double low = 0;
  double high = 0;

  double x(double seconds) const {
    // With no spread the division below would be by zero, so everything sits in the middle.
    if (high <= low) {
      return strip_width / 2;
    }
    // From 10 to 20 ms, a run of 15 ms falls at 4 + 0.5 * 132 = 70.
    return strip_margin + (seconds - low) / (high - low) * (strip_width - 2 * strip_margin);
  }
};

} // namespace

std::string strip_plot_svg(const std::vector<double>& seconds, const stats::Summary& summary) {
  // The interval may reach past the runs, so the scale covers both.
  const StripScale scale{std::min(summary.min, summary.interval.low), std::max(summary.max, summary.interval.high)};
  std::string svg = fmt::format(R"(<svg class="strip" width="{0}" height="{1}" viewBox="0 0 {0} {1}" role="img">)",
                                strip_width, strip_height);
  svg += fmt::format("<title>{} runs from {:.3f} to {:.3f} ms, median {:.3f} ms</title>", seconds.size(),
                     summary.min * 1000.0, summary.max * 1000.0, summary.median * 1000.0);
  const double band_low = scale.x(summary.interval.low);
  svg += fmt::format(R"(<rect x="{:.1f}" y="2" width="{:.1f}" height="{}" fill="#d8e4f0"/>)", band_low,
                     std::max(1.0, scale.x(summary.interval.high) - band_low), strip_height - 4);
  const double median_x = scale.x(summary.median);
  svg += fmt::format(R"(<line x1="{0:.1f}" x2="{0:.1f}" y1="1" y2="{1}" stroke="#1f4e79" stroke-width="2"/>)",
                     median_x, strip_height - 1);
  for (const double value : seconds) {
    svg += fmt::format(R"(<circle cx="{:.1f}" cy="{}" r="2.5" fill="#333" fill-opacity="0.45"/>)", scale.x(value),
                       strip_height / 2);
  }
  return svg + "</svg>";
}

std::string heat_colour(double ratio) {
  constexpr double deepest = 2.0; // log2 of the factor at which the colour is full
  // The logarithm treats a factor and its inverse alike: 2 and 0.5 both give strength 0.5 and
  // faded 180, hence #ffb4b4 and #b4b4ff. From 4 or 0.25 on, the colour stays at its deepest.
  const double strength = std::clamp(std::abs(std::log2(ratio)) / deepest, 0.0, 1.0);
  // The other two channels fade from white towards the hue.
  const auto faded = static_cast<int>(std::lround(255.0 - 150.0 * strength));
  return ratio < 1 ? fmt::format("#{0:02x}{0:02x}ff", faded) : fmt::format("#ff{0:02x}{0:02x}", faded);
}

} // namespace loopwalk::report
