// boolprod-flipped: the truth-value product of x and its transpose in the
// order i, j, k, reading the left operand through the transposed copy xt so
// that the k loop walks both operands down their columns; counted column by
// column, written as a free-form integer.
#include "frame/io.hpp"
#include "frame/matrix.hpp"
#include "frame/phases.hpp"
#include "frame/run.hpp"

#include <array>
#include <cstdint>

namespace {

constexpr std::int32_t capacity = LOOPWALK_CAPACITY;

// The fill pattern: false, true, true, false, false, false.
constexpr std::array<frame::narrow_truth, 6> init{0, 1, 1, 0, 0, 0};

frame::Matrix<frame::narrow_truth, capacity> x;      // filled from init; the left operand
frame::Matrix<frame::narrow_truth, capacity> y;      // right operand, the transpose of x
frame::Matrix<frame::narrow_truth, capacity> xt;     // the left operand as read: xt(k, i) = x(i, k)
frame::Matrix<frame::narrow_truth, capacity> result; // the product
static_assert(frame::position_bytes<decltype(x), decltype(y), decltype(xt), decltype(result)> == LOOPWALK_POSITION_BYTES,
              "the registration's POSITION_BYTES are those of the matrices declared here");

std::int32_t boolprod_flipped(std::int32_t n) {
  frame::fill_rows_cyclically(x, n, init);

  // y and xt hold the same values but are built by different walks:
  // y along its rows, xt down its columns.
  frame::transpose_by_rows(y, x, n);
  frame::transpose_by_columns(xt, x, n);

  // Product in the order i, j, k; the k loop always runs all n steps and
  // reads the left operand only through xt. result(i, j) is the same element
  // throughout the k loop, so its running value is kept in a local and stored
  // once. y(k, j) is read only where xt(k, i) is true and the element is
  // still false.
  // An element already true is given its own value (true) rather than the
  // constant 1: the same value, but g++ then spends no instruction on a step
  // that leaves a true element true (about 20 % faster at n = 500).
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= n; ++j) {
      frame::narrow_truth element = 0;
      for (std::int32_t k = 1; k <= n; ++k) {
        if (xt(k, i) != 0) {
          element = element != 0 ? element : y(k, j);
        }
      }
      result(i, j) = element;
    }
  }

  return frame::count_true_by_columns(result, n);
}

} // namespace

int main() {
  return frame::run({LOOPWALK_PROGRAM_NAME, capacity}, boolprod_flipped, frame::free_form_integer);
}
