// boolprod-wide: the column-sweep truth-value product of boolprod-sweep on
// 4-byte truth values: every matrix element and every entry of the fill
// pattern is a whole signed 32-bit value, and every test for true tests all
// four bytes for nonzero. Counted column by column, written as a free-form
// integer.
#include "frame/io.hpp"
#include "frame/matrix.hpp"
#include "frame/phases.hpp"
#include "frame/run.hpp"

#include <array>
#include <cstdint>

namespace {

constexpr std::int32_t capacity = LOOPWALK_CAPACITY;

// The fill pattern, 4 bytes an entry: false, true, true, false, false, false.
constexpr std::array<frame::wide_truth, 6> init{0, 1, 1, 0, 0, 0};

frame::Matrix<frame::wide_truth, capacity> x;      // left operand, filled from init
frame::Matrix<frame::wide_truth, capacity> y;      // right operand, the transpose of x
frame::Matrix<frame::wide_truth, capacity> result; // the product
static_assert(frame::position_bytes<decltype(x), decltype(y), decltype(result)> == LOOPWALK_POSITION_BYTES,
              "the registration's POSITION_BYTES are those of the matrices declared here");

std::int32_t boolprod_wide(std::int32_t n) {
  frame::fill_rows_cyclically(x, n, init);

  // y is the transpose of x, built along its rows.
  frame::transpose_by_rows(y, x, n);

  // The product only ever turns elements from false to true.
  frame::set_by_columns(result, n, frame::wide_truth{0});

  // Product in the order j, k, i. A false y(k, j) skips the whole i loop;
  // otherwise every step stores into result(i, j), reading x(i, k) only
  // where result(i, j) is still false.
  for (std::int32_t j = 1; j <= n; ++j) {
    for (std::int32_t k = 1; k <= n; ++k) {
      if (y(k, j) != 0) {
        for (std::int32_t i = 1; i <= n; ++i) {
          result(i, j) = result(i, j) != 0 ? frame::wide_truth{1} : x(i, k);
        }
      }
    }
  }

  return frame::count_true_by_columns(result, n);
}

} // namespace

int main() {
  return frame::run({LOOPWALK_PROGRAM_NAME, capacity}, boolprod_wide, frame::free_form_integer);
}
