// Whole-block phases that several kernels share, each named by the walk it
// makes over the column-major store. Only the leading n x n block is touched.
#pragma once

#include "frame/matrix.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace frame {

// Fills m row by row from a cyclic table: with the fill position p numbering
// the n x n block row by row from 0 (the order n, not the capacity, as the
// row length), m(i, j) = table(1 + mod(p, size)). The inner loop walks a row.
template <typename Element, std::int32_t Capacity, std::size_t Size>
void fill_rows_cyclically(Matrix<Element, Capacity>& m, std::int32_t n,
                          const std::array<Element, Size>& table) {
  constexpr auto size = static_cast<std::int32_t>(Size);
  std::int32_t p = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= n; ++j) {
      m(i, j) = table[static_cast<std::size_t>(p % size)];
      p = p + 1;
    }
  }
}

// to(i, j) = from(j, i), built row by row: the inner loop walks down a
// column of `from` and along a row of `to`.
template <typename Element, std::int32_t Capacity>
void transpose_by_rows(Matrix<Element, Capacity>& to, const Matrix<Element, Capacity>& from,
                       std::int32_t n) {
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= n; ++j) {
      to(i, j) = from(j, i);
    }
  }
}

// to(i, j) = from(j, i), built column by column: the inner loop walks down a
// column of `to` and along a row of `from`.
template <typename Element, std::int32_t Capacity>
void transpose_by_columns(Matrix<Element, Capacity>& to, const Matrix<Element, Capacity>& from,
                          std::int32_t n) {
  for (std::int32_t j = 1; j <= n; ++j) {
    for (std::int32_t i = 1; i <= n; ++i) {
      to(i, j) = from(j, i);
    }
  }
}

// Sets every element of the block to `value`, column by column.
template <typename Element, std::int32_t Capacity>
void set_by_columns(Matrix<Element, Capacity>& m, std::int32_t n, Element value) {
  for (std::int32_t j = 1; j <= n; ++j) {
    for (std::int32_t i = 1; i <= n; ++i) {
      m(i, j) = value;
    }
  }
}

// g++ vectorises the outer loop of a row-by-row integer count, taking several
// rows at once down each column: that is the column walk, not the row walk.
// Vectorising is turned off for the functions that must keep their rows.
#if defined(__GNUC__) && !defined(__clang__) && defined(LOOPWALK_FAITHFUL_WALK)
#define FRAME_KEEP_ROW_WALK [[gnu::optimize("no-tree-loop-vectorize")]]
#else
#define FRAME_KEEP_ROW_WALK
#endif

// The number of nonzero (true) elements, counted row by row.
template <typename Element, std::int32_t Capacity>
FRAME_KEEP_ROW_WALK std::int32_t count_true_by_rows(const Matrix<Element, Capacity>& m, std::int32_t n) {
  std::int32_t count = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= n; ++j) {
      if (m(i, j) != 0) {
        count = count + 1;
      }
    }
  }
  return count;
}

// The number of nonzero (true) elements, counted column by column.
template <typename Element, std::int32_t Capacity>
std::int32_t count_true_by_columns(const Matrix<Element, Capacity>& m, std::int32_t n) {
  std::int32_t count = 0;
  for (std::int32_t j = 1; j <= n; ++j) {
    for (std::int32_t i = 1; i <= n; ++i) {
      if (m(i, j) != 0) {
        count = count + 1;
      }
    }
  }
  return count;
}

// The sum of the elements, added one at a time row by row into a single
// running total that starts at +0.0: no partial sums, no reassociation.
template <std::int32_t Capacity>
real sum_by_rows(const Matrix<real, Capacity>& m, std::int32_t n) {
  real total = +0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= n; ++j) {
      total = total + m(i, j);
    }
  }
  return total;
}

// The sum of the elements, added one at a time column by column into a single
// running total that starts at +0.0: no partial sums, no reassociation.
template <std::int32_t Capacity>
real sum_by_columns(const Matrix<real, Capacity>& m, std::int32_t n) {
  real total = +0.0;
  for (std::int32_t j = 1; j <= n; ++j) {
    for (std::int32_t i = 1; i <= n; ++i) {
      total = total + m(i, j);
    }
  }
  return total;
}

} // namespace frame
