// real-direct: the ordinary product of two real matrices in the direct order
// i, j, k, summed row by row into one running total, written as "(D16.8)".
#include "frame/io.hpp"
#include "frame/matrix.hpp"
#include "frame/phases.hpp"
#include "frame/run.hpp"

#include <cstdint>

namespace {

constexpr std::int32_t capacity = LOOPWALK_CAPACITY;

frame::Matrix<frame::real, capacity> x;      // left operand
frame::Matrix<frame::real, capacity> y;      // right operand, the transpose of x
frame::Matrix<frame::real, capacity> result; // the product x * y
static_assert(frame::position_bytes<decltype(x), decltype(y), decltype(result)> == LOOPWALK_POSITION_BYTES,
              "the registration's POSITION_BYTES are those of the matrices declared here");

double real_direct(std::int32_t n) {
  // Fill x row by row: x(i, j) is its row-by-row position in the n x n block
  // plus one half.
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t o = (i - 1) * n;
    for (std::int32_t j = 1; j <= n; ++j) {
      x(i, j) = ((o + 0.5) + j) - 1.0;
    }
  }

  // y is the transpose of x, built along its rows.
  frame::transpose_by_rows(y, x, n);

  // Product in the order i, j, k. result(i, j) is the same element throughout
  // the k loop, so its running value is kept in a local and stored once.
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= n; ++j) {
      double element = +0.0;
      for (std::int32_t k = 1; k <= n; ++k) {
        element = element + x(i, k) * y(k, j);
      }
      result(i, j) = element;
    }
  }

  // Sum row by row into the single running total.
  return frame::sum_by_rows(result, n);
}

} // namespace

int main() {
  return frame::run({LOOPWALK_PROGRAM_NAME, capacity}, real_direct, frame::real_form);
}
