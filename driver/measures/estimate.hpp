// A figure with the interval it is known to within, as the statistics form
// it and the measured limits keep it.
#pragma once

namespace loopwalk::stats {

// low <= value <= high.
struct Estimate {
  double value = 0;
  double low = 0;
  double high = 0;
};

} // namespace loopwalk::stats
