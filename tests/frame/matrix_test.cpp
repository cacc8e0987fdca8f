#include "frame/matrix.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using Small = frame::Matrix<frame::real, 4>;

TEST(Matrix, IsStoredColumnByColumn) {
  EXPECT_EQ(Small::offset(1, 1), 0u);
  EXPECT_EQ(Small::offset(2, 1), 1u); // down a column: neighbours
  EXPECT_EQ(Small::offset(1, 2), 4u); // along a row: capacity apart
  EXPECT_EQ(Small::offset(4, 4), 15u);
  static_assert(sizeof(frame::Matrix<frame::real, 500>) == 2'000'000);
  static_assert(sizeof(frame::Matrix<frame::wide_truth, 500>) == 1'000'000);
  static_assert(sizeof(frame::Matrix<frame::character, 2000>) == 4'000'000);
  // 250000 bytes, padded to whole cache lines.
  static_assert(sizeof(frame::Matrix<frame::narrow_truth, 500>) == 250'048);
}

// A column whose bytes are a multiple of 64 starts on a cache line.
TEST(Matrix, IsAlignedToACacheLine) {
  static_assert(alignof(frame::Matrix<frame::character, 2000>) == 64);
  static frame::Matrix<frame::wide_truth, 2000> m;
  for (const std::int32_t j : {1, 2, 2000}) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&m(1, j)) % 64, 0u) << "column " << j;
  }
}

TEST(Matrix, StartsZeroAndWritesInPlace) {
  static Small m;
  for (std::int32_t j = 1; j <= 4; ++j) {
    for (std::int32_t i = 1; i <= 4; ++i) {
      EXPECT_EQ(m(i, j), 0.0);
    }
  }
  m(2, 3) = 1.5;
  const Small& view = m;
  EXPECT_EQ(view(2, 3), 1.5);
  EXPECT_EQ(&view(2, 3) - &view(1, 1), static_cast<std::ptrdiff_t>(Small::offset(2, 3)));
}

} // namespace
