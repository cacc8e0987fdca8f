#include "driver/report/headlines.hpp"

#include "driver/base/number_text.hpp"
#include "driver/report/ratio_grid.hpp"

#include <cctype>

namespace loopwalk::report {

namespace {

// A ratio whose interval holds 1 says no more than "about the same".
std::string ratio_clause(const Ratio& ratio) {
  const bool unclear = ratio.interval.low <= 1 && ratio.interval.high >= 1;
  return ratio_words(ratio.ratio) + (unclear ? " (not clearly different)" : "");
}

} // namespace

std::string ratio_words(double ratio) { return fixed_text(ratio, ratio < 0.1 ? 3 : 2); }

std::vector<std::string> family_headlines(const Figures& figures) {
  std::vector<std::string> headlines;
  for (const RatioGrid& grid : ratio_grids(figures, [](const Ratio&) { return true; })) {
    const std::int32_t order = grid.orders.back();
    std::string sentence = grid.family + " family: at " + std::to_string(order) + ", ";
    bool first = true;
    for (const std::string& program : grid.programs) {
      const Ratio* ratio = grid.at(program, order);
      if (ratio == nullptr) {
        continue;
      }
      sentence += first ? program + " takes " + ratio_clause(*ratio) + " of " + grid.baseline + "'s time"
                        : ", " + program + " " + ratio_clause(*ratio);
      first = false;
    }
    headlines.push_back(sentence);
  }
  return headlines;
}

std::string headline_caption() {
  std::string caption(headline_ratios);
  caption.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(caption.front())));
  return caption;
}

} // namespace loopwalk::report
