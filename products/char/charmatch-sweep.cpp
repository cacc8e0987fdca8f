// charmatch-sweep: the character match product built by column sweeps in the
// order j, k, i, a running "and" that writes every element n^3 times in all.
// The count of true elements is written as "(i10)".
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
frame::Matrix<frame::wide_truth, capacity> result; // the product, also its running "and"
static_assert(frame::position_bytes<decltype(x), decltype(y), decltype(result)> == LOOPWALK_POSITION_BYTES,
              "the registration's POSITION_BYTES are those of the matrices declared here");

std::int32_t charmatch_sweep(std::int32_t n) {
  frame::fill_rows_cyclically(x, n, str);
  frame::transpose_by_rows(y, x, n);
  frame::set_by_columns(result, n, frame::wide_truth{1});

  // Column sweeps in the order j, k, i: column k of x against the single
  // character y(k, j), folded into column j of result. Every step writes its
  // element; one that is already false compares nothing and is written as 0
  // again. The character is read once, before its sweep: read in the step,
  // after the test of result(i, j), it would be a conditional read that no
  // compiler hoists, and the sweep would stay a scalar branch per element.
  for (std::int32_t j = 1; j <= n; ++j) {
    for (std::int32_t k = 1; k <= n; ++k) {
      const frame::character c = y(k, j);
      for (std::int32_t i = 1; i <= n; ++i) {
        result(i, j) = result(i, j) != 0 && x(i, k) == c ? 1 : 0;
      }
    }
  }

  return frame::count_true_by_rows(result, n);
}

} // namespace

int main() {
  return frame::run({LOOPWALK_PROGRAM_NAME, capacity}, charmatch_sweep, frame::integer_field);
}
