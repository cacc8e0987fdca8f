#include "driver/report/svg_figures.hpp"

#include "driver/base/text.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace loopwalk::report {

namespace {

constexpr double strip_width = 140;
constexpr double strip_height = 20;
constexpr double strip_margin = 4; // keeps the outermost dots whole

constexpr double figure_width = 900;
constexpr double name_width = 170; // the lanes' names, left of the axis
constexpr double right_margin = 16;
constexpr double lane_height = 24;
constexpr double axis_height = 40; // ticks, their labels and the axis title

// The share of the data's range added at each end of a linear axis, and of
// its factor at each end of a logarithmic one.
constexpr double axis_padding = 0.05;
constexpr double logarithmic_from = 3.0; // slowest over fastest

// A round step of about a fifth of the span: 1, 2 or 5 times a power of ten.
double round_step(double span) {
  const double rough = span / 5;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough * (1 - 1e-9)) { // a span of exactly 5 steps is not rounded up
      return factor * power;
    }
  }
  return 10 * power;
}

std::vector<double> linear_ticks(double low, double high) {
  const double step = round_step(high - low);
  std::vector<double> ticks;
  // Whole multiples of the step, so that no tick drifts off its round value.
  for (auto multiple = static_cast<long>(std::ceil(low / step)); static_cast<double>(multiple) * step <= high;
       ++multiple) {
    ticks.push_back(static_cast<double>(multiple) * step);
  }
  return ticks;
}

// A tick's time in milliseconds with no more digits than the ticks need.
std::string tick_label(double seconds) { return fmt::format("{:.4g}", seconds * 1000.0); }

std::string lane_title(const SampleLane& lane) {
  const stats::Summary& summary = *lane.summary;
  return fmt::format("{}: {} runs from {:.3f} to {:.3f} ms, median {:.3f} ms (95 % interval {:.3f}–{:.3f})",
                     html_text(lane.name), lane.seconds->size(), summary.min * 1000.0, summary.max * 1000.0,
                     summary.median * 1000.0, summary.interval.low * 1000.0, summary.interval.high * 1000.0);
}

// One lane's band, median and dots between x = left and left + width.
std::string lane_marks(const SampleLane& lane, const SampleAxis& axis, double left, double width, double top,
                       double height, bool dark) {
  const auto x = [&](double seconds) { return left + axis.fraction(seconds) * width; };
  const stats::Summary& summary = *lane.summary;
  const double band_low = x(summary.interval.low);
  std::string svg = fmt::format(R"(<rect x="{:.1f}" y="{:.1f}" width="{:.1f}" height="{:.1f}" fill="{}"/>)",
                                band_low, top + 2, std::max(1.0, x(summary.interval.high) - band_low), height - 4,
                                dark ? "#c6d8ec" : "#e6edf4");
  svg += fmt::format(R"(<line x1="{0:.1f}" x2="{0:.1f}" y1="{1:.1f}" y2="{2:.1f}" stroke="{3}" stroke-width="2"/>)",
                     x(summary.median), top + 1, top + height - 1, dark ? "#1f4e79" : "#8aa4bd");
  for (const double value : *lane.seconds) {
    svg += fmt::format(R"(<circle cx="{:.1f}" cy="{:.1f}" r="2.5" fill="{}" fill-opacity="0.45"/>)", x(value),
                       top + height / 2, dark ? "#222" : "#888");
  }
  return svg;
}

} // namespace

SampleAxis::SampleAxis(double fastest, double slowest)
    : logarithmic_(fastest > 0 && slowest / fastest > logarithmic_from) {
  if (logarithmic_) {
    const double factor = std::pow(slowest / fastest, axis_padding);
    low_ = fastest / factor;
    high_ = slowest * factor;
    return;
  }
  // A row whose runs all took the same time still gets an axis around it.
  const double pad = slowest > fastest ? (slowest - fastest) * axis_padding : std::abs(fastest) * axis_padding;
  low_ = std::max(0.0, fastest - pad);
  high_ = slowest + (pad > 0 ? pad : 1e-6);
}

double SampleAxis::fraction(double seconds) const {
  return logarithmic_ ? std::log(seconds / low_) / std::log(high_ / low_) : (seconds - low_) / (high_ - low_);
}

std::vector<double> SampleAxis::ticks() const {
  if (!logarithmic_) {
    return linear_ticks(low_, high_);
  }
  std::vector<double> ticks;
  for (auto decade = static_cast<int>(std::floor(std::log10(low_))); decade <= static_cast<int>(std::ceil(std::log10(high_)));
       ++decade) {
    for (const double step : {1.0, 2.0, 5.0}) {
      const double tick = step * std::pow(10.0, decade);
      if (tick >= low_ && tick <= high_) {
        ticks.push_back(tick);
      }
    }
  }
  return ticks;
}

SampleAxis axis_of(std::span<const SampleLane> lanes) {
  double fastest = std::numeric_limits<double>::infinity();
  double slowest = 0;
  for (const SampleLane& lane : lanes) {
    fastest = std::min({fastest, lane.summary->min, lane.summary->interval.low});
    slowest = std::max({slowest, lane.summary->max, lane.summary->interval.high});
  }
  return {fastest, slowest};
}

std::string strip_plot_svg(const SampleLane& lane, const SampleAxis& axis) {
  std::string svg = fmt::format(R"(<svg class="strip" width="{0}" height="{1}" viewBox="0 0 {0} {1}" role="img">)",
                                strip_width, strip_height);
  svg += "<title>" + lane_title(lane) + "</title>";
  svg += lane_marks(lane, axis, strip_margin, strip_width - 2 * strip_margin, 0, strip_height, true);
  return svg + "</svg>";
}

std::string samples_figure_svg(std::span<const SampleLane> lanes, std::size_t highlighted, const SampleAxis& axis) {
  const double plot_width = figure_width - name_width - right_margin;
  const double height = lane_height * static_cast<double>(lanes.size()) + axis_height;
  std::string svg = fmt::format(R"(<svg class="samples" width="{0}" height="{1}" viewBox="0 0 {0} {1}" role="img" )"
                                R"(font-family="sans-serif" font-size="12">)",
                                figure_width, height);
  const double axis_y = lane_height * static_cast<double>(lanes.size());
  for (const double tick : axis.ticks()) {
    const double x = name_width + axis.fraction(tick) * plot_width;
    svg += fmt::format(R"(<line x1="{0:.1f}" x2="{0:.1f}" y1="0" y2="{1:.1f}" stroke="#e4e4e4"/>)"
                       R"(<line x1="{0:.1f}" x2="{0:.1f}" y1="{1:.1f}" y2="{2:.1f}" stroke="#555"/>)"
                       R"(<text x="{0:.1f}" y="{3:.1f}" text-anchor="middle">{4}</text>)",
                       x, axis_y, axis_y + 4, axis_y + 16, tick_label(tick));
  }
  svg += fmt::format(R"(<line x1="{0}" x2="{1}" y1="{2:.1f}" y2="{2:.1f}" stroke="#555"/>)", name_width,
                     name_width + plot_width, axis_y);
  svg += fmt::format(R"(<text x="{:.1f}" y="{:.1f}" text-anchor="middle">wall time of each run, ms{}</text>)",
                     name_width + plot_width / 2, axis_y + 34, axis.logarithmic() ? " (logarithmic)" : "");
  for (std::size_t index = 0; index < lanes.size(); ++index) {
    const double top = lane_height * static_cast<double>(index);
    const bool dark = index == highlighted;
    svg += "<g><title>" + lane_title(lanes[index]) + "</title>";
    svg += fmt::format(R"(<text x="{}" y="{:.1f}" text-anchor="end"{}>{}</text>)", name_width - 8,
                       top + lane_height / 2 + 4, dark ? R"( font-weight="bold")" : "", html_text(lanes[index].name));
    svg += lane_marks(lanes[index], axis, name_width, plot_width, top, lane_height, dark) + "</g>";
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
