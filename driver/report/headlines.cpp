/*
 * Puts the measured ratios into one sentence per family, with a closing clause on the limits that
 * bind its fastest program. Each family's grid of ratios is read at its last order only: the
 * programs' ratios are listed first, then the lowest of them is looked up among the predictions.
 * The clause is left out when a prediction is lacking or no program beats the baseline.
 */
#include "driver/report/headlines.hpp"

#include "driver/base/number_text.hpp"
#include "driver/report/ratio_grid.hpp"

#include <cctype>

namespace loopwalk::report {

namespace {

// A ratio whose interval holds 1 says no more than "about the same".
std::string ratio_clause(const Ratio& ratio) {
  // Both ends count: 0.97 to 1.02 and 0.95 to 1 are unclear, 0.90 to 0.98 is not.
  const bool unclear = ratio.interval.low <= 1 && ratio.interval.high >= 1;
  return ratio_words(ratio.ratio) + (unclear ? " (not clearly different)" : "");
}

// The pointer leads into the figures and lasts only as long as they do; null means that this
// program has no prediction at this order.
const RowExplanation* explained_at(const Figures& figures, std::string_view program, std::int32_t order) {
  for (const auto& row : figures.explained.rows) {
    if (row && row->program == program && row->order == order) {
      return &*row;
    }
  }
  return nullptr;
}

// Which bound the family's fastest walk escapes, where both are predicted.
std::string escape_clause(const Figures& figures, const RatioGrid& grid, std::int32_t order) {
  const Ratio* fastest = nullptr;
  for (const std::string& program : grid.programs) {
    const Ratio* ratio = grid.at(program, order);
    if (ratio != nullptr && (fastest == nullptr || ratio->ratio < fastest->ratio)) {
      fastest = ratio;
    }
  }
  // A lowest ratio of 1 or more means nothing ran faster than the baseline, so there is no escape
  // to tell of.
  if (fastest == nullptr || fastest->ratio >= 1) {
    return "";
  }
  const RowExplanation* base = explained_at(figures, grid.baseline, order);
  const RowExplanation* fast = explained_at(figures, fastest->program, order);
  if (base == nullptr || fast == nullptr) {
    return "";
  }
  const std::string base_bound(bound_name(base->prediction.bound));
  const std::string fast_bound(bound_name(fast->prediction.bound));
  return base_bound == fast_bound
             ? "; " + fastest->program + " is bound by " + fast_bound + " as " + grid.baseline + " is"
             : "; " + fastest->program + " escapes the " + base_bound + " bound of " + grid.baseline +
                   " and is bound by " + fast_bound;
}

} // namespace

// The third digit keeps small ratios apart: 0.054 stays "0.054" where two digits would say "0.05",
// while 0.19 needs no more.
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
      // Only the first program with a ratio carries the full wording and names the baseline; the
      // rest add just name and ratio. A flag is used because the grid's first program may have no
      // ratio at this order.
      sentence += first ? program + " takes " + ratio_clause(*ratio) + " of " + grid.baseline + "'s time"
                        : ", " + program + " " + ratio_clause(*ratio);
      first = false;
    }
    headlines.push_back(sentence + escape_clause(figures, grid, order));
  }
  return headlines;
}

std::string headline_caption() {
  std::string caption(headline_ratios);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold.
  caption.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(caption.front())));
  return caption;
}

} // namespace loopwalk::report
