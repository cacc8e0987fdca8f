// What a timed run found, said the same way by every writer: the measure
// that leads (the processor-time pair ratio), why the net-time ratio beside
// it differs, and one sentence per family.
#pragma once

#include "driver/model/results.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace loopwalk::report {

// What the headlines' ratios are: within a sentence ("Found (...)"), and as
// the caption above a list of them.
inline constexpr std::string_view headline_ratios = "pair ratios of processor time to the family's direct order";
std::string headline_caption();

// The leading measure, as a heading names it.
inline constexpr std::string_view leading_measure =
    "processor time over the family's direct order at the same order, the median of the ratios of pairs of runs "
    "one right after the other, with its 95 % interval";

// Why the net-time ratio beside it is not the same number.
inline constexpr std::string_view net_ratio_reason =
    "the net ratio takes each program's start-up (its order 0 run) off both sides of every pair, which the pair "
    "ratio keeps in both; they differ most at small orders, where start-up is much of the time";

// A ratio as a headline says it: two digits after the point, three below 0.1.
std::string ratio_words(double ratio);

// One sentence per family with a ratio, in the order of the rows: at the
// largest order with ratios, each program's pair ratio to the direct order,
// e.g. "char family: at 2000, charmatch-flipped takes 0.19 of
// charmatch-direct's time, charmatch-sweep 2.47".
std::vector<std::string> family_headlines(const Figures& figures);

} // namespace loopwalk::report
