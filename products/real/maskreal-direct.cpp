// maskreal-direct: sums of reals selected by a mask that is read along its
// rows, in the direct order i, j, k; the total is summed row by row and
// written as "(d16.8)".
#include "frame/io.hpp"
#include "frame/matrix.hpp"
#include "frame/phases.hpp"
#include "frame/run.hpp"

#include <cstdint>

namespace {

constexpr std::int32_t capacity = LOOPWALK_CAPACITY;

frame::Matrix<frame::narrow_truth, capacity> x; // the mask
frame::Matrix<frame::real, capacity> y;         // the reals
frame::Matrix<frame::real, capacity> result;    // the masked product
static_assert(frame::position_bytes<decltype(x), decltype(y), decltype(result)> == LOOPWALK_POSITION_BYTES,
              "the registration's POSITION_BYTES are those of the matrices declared here");

double maskreal_direct(std::int32_t n) {
  // Fill y row by row: y(i, j) is its row-by-row position in the n x n block
  // plus one half.
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t o = (i - 1) * n;
    for (std::int32_t j = 1; j <= n; ++j) {
      y(i, j) = (j + (o + 0.5)) - 1.0;
    }
  }

  // The mask, column by column: true where the whole part of y(j, i), the
  // column-by-column position of (i, j), is odd.
  for (std::int32_t j = 1; j <= n; ++j) {
    for (std::int32_t i = 1; i <= n; ++i) {
      const auto t = static_cast<std::int32_t>(y(j, i));
      x(i, j) = t % 2 == 1 ? 1 : 0;
    }
  }

  // Product in the order i, j, k, the mask read along row i. y(k, j) is read
  // only where the mask is true. result(i, j) is the same element throughout
  // the k loop, so its running value is kept in a local and stored once.
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= n; ++j) {
      double element = +0.0;
      for (std::int32_t k = 1; k <= n; ++k) {
        if (x(i, k) != 0) {
          element = element + y(k, j);
        }
      }
      result(i, j) = element;
    }
  }

  return frame::sum_by_rows(result, n);
}

} // namespace

int main() {
  return frame::run({LOOPWALK_PROGRAM_NAME, capacity}, maskreal_direct, frame::real_form);
}
