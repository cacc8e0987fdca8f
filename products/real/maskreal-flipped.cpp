// maskreal-flipped: sums of reals selected by a mask that is read down its
// columns (the transpose of the mask), in the order i, j, k; the total is
// summed column by column and written as "(d16.8)".
#include "frame/io.hpp"
#include "frame/matrix.hpp"
#include "frame/phases.hpp"
#include "frame/run.hpp"

#include <cstdint>

namespace {

constexpr std::int32_t capacity = LOOPWALK_CAPACITY;

frame::Matrix<frame::narrow_truth, capacity> x; // the mask, read transposed
frame::Matrix<frame::real, capacity> y;         // the reals
frame::Matrix<frame::real, capacity> result;    // the masked product
static_assert(frame::position_bytes<decltype(x), decltype(y), decltype(result)> == LOOPWALK_POSITION_BYTES,
              "the registration's POSITION_BYTES are those of the matrices declared here");

double maskreal_flipped(std::int32_t n) {
  // Fill y column by column: y(i, j) is its column-by-column position in the
  // n x n block plus one half.
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::int32_t o = (j - 1) * n;
    for (std::int32_t i = 1; i <= n; ++i) {
      y(i, j) = (i + (o + 0.5)) - 1.0;
    }
  }

  // The mask, row by row: true where the whole part of y(j, i), the
  // row-by-row position of (i, j), is a multiple of 10.
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= n; ++j) {
      const auto t = static_cast<std::int32_t>(y(j, i));
      x(i, j) = t % 10 == 0 ? 1 : 0;
    }
  }

  // Product in the order i, j, k, the mask read down column i. y(k, j) is
  // read only where the mask is true. result(i, j) is the same element
  // throughout the k loop, so its running value is kept in a local and
  // stored once. Only a tenth of the mask is true: the hint keeps the
  // addition off the straight path that the false elements take.
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= n; ++j) {
      double element = +0.0;
      for (std::int32_t k = 1; k <= n; ++k) {
        if (x(k, i) != 0) [[unlikely]] {
          element = element + y(k, j);
        }
      }
      result(i, j) = element;
    }
  }

  return frame::sum_by_columns(result, n);
}

} // namespace

int main() {
  return frame::run({LOOPWALK_PROGRAM_NAME, capacity}, maskreal_flipped, frame::real_form);
}
