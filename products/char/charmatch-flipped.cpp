// charmatch-flipped: the character match product with the left operand held
// transposed in xt, in the order i, j, k; each element's scan stops at its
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

frame::Matrix<frame::character, capacity> x;       // source of both operands
frame::Matrix<frame::character, capacity> y;       // right operand, the transpose of x
frame::Matrix<frame::character, capacity> xt;      // left operand held transposed
frame::Matrix<frame::wide_truth, capacity> result; // the product
static_assert(frame::position_bytes<decltype(x), decltype(y), decltype(xt), decltype(result)> == LOOPWALK_POSITION_BYTES,
              "the registration's POSITION_BYTES are those of the matrices declared here");

std::int32_t charmatch_flipped(std::int32_t n) {
  frame::fill_rows_cyclically(x, n, str);
  frame::transpose_by_rows(y, x, n);
  frame::transpose_by_rows(xt, x, n);

  // Product in the order i, j, k, down column i of xt and column j of y. The
  // scan of an element goes on while v is 1 and ends at its first unequal
  // pair; the element is written once, after its scan. The test of v stands
  // apart from the loop bound: g++ merges the two into one computed
  // condition that costs a third more per pair. The scan has two exits, and
  // clang++ unrolls no such loop by itself, so it took a jump back for every
  // pair; unrolled as asked, each copy keeps both tests and the scan runs
  // about a third faster. Eight copies left clang++'s scan 1.05-1.06x as
  // long as the same loop in plain C at every level on Zen 5; sixteen bring
  // it to 1.03x natively and at x86-64, 0.56x at x86-64-v3 (at 2000, 11
  // interleaved pinned rounds). g++ unrolls it eight times already.
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= n; ++j) {
      frame::wide_truth v = xt(1, i) == y(1, j) ? 1 : 0;
#if defined(__clang__)
#pragma clang loop unroll_count(16)
#else
#pragma GCC unroll 8
#endif
      for (std::int32_t k = 2; k <= n; ++k) {
        if (v != 1) {
          break;
        }
        v = xt(k, i) == y(k, j) ? 1 : 0;
      }
      result(i, j) = v;
    }
  }

  return frame::count_true_by_rows(result, n);
}

} // namespace

int main() {
  return frame::run({LOOPWALK_PROGRAM_NAME, capacity}, charmatch_flipped, frame::integer_field);
}
