// charmatch-direct: the character match product in the direct order i, j, k;
// the k loop always runs n steps but compares nothing after an element's
// first unequal pair. The count of true elements is written as "(i10)".
#include "frame/io.hpp"
#include "frame/matrix.hpp"
#include "frame/phases.hpp"
#include "frame/run.hpp"

#include <array>
#include <cstdint>

namespace {

constexpr std::int32_t capacity = LOOPWALK_CAPACITY;

// The fill alphabet "abcdefghijk".
constexpr std::array<frame::character, 11> str = {'a', 'b', 'c', 'd', 'e', 'f',
                                                  'g', 'h', 'i', 'j', 'k'};

frame::Matrix<frame::character, capacity> x;       // left operand
frame::Matrix<frame::character, capacity> y;       // right operand, the transpose of x
frame::Matrix<frame::wide_truth, capacity> result; // the product
static_assert(frame::position_bytes<decltype(x), decltype(y), decltype(result)> == LOOPWALK_POSITION_BYTES,
              "the registration's POSITION_BYTES are those of the matrices declared here");

std::int32_t charmatch_direct(std::int32_t n) {
  frame::fill_rows_cyclically(x, n, str);
  frame::transpose_by_rows(y, x, n);

  // Product in the order i, j, k, along row i of x and down column j of y.
  // result(i, j) is the same element throughout the k loop, so its running
  // value is kept in a local and stored once. A true element takes the
  // outcome of each comparison and turns false at its first unequal pair;
  // after that a step compares nothing, but the loop still runs all n steps.
  // Held as a bool, the running value lets both compilers keep each unrolled
  // step of a false element to a test and a jump; as a 4-byte truth value
  // g++ threaded those steps into a loop of one step per turn and clang++
  // moved the value between registers at every step, both nearly twice as
  // slow.
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= n; ++j) {
      bool element = true;
      for (std::int32_t k = 1; k <= n; ++k) {
        if (element) {
          element = x(i, k) == y(k, j);
        }
      }
      result(i, j) = element ? 1 : 0;
    }
  }

  return frame::count_true_by_rows(result, n);
}

} // namespace

int main() {
  return frame::run({LOOPWALK_PROGRAM_NAME, capacity}, charmatch_direct, frame::integer_field);
}
