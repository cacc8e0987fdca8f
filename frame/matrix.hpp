// The fixed-capacity column-major matrix that every matrix program keeps its
// operands and results in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace frame {

// Element kinds of the suite's matrices.
using real = double;               // 8-byte IEEE-754 double
using narrow_truth = std::uint8_t; // 1 byte; 0 is false, the programs write 0 and 1
using wide_truth = std::int32_t;   // 4 bytes; 0 is false, the programs write 0 and 1
using character = char;            // one 8-bit character code

// A square matrix of Capacity x Capacity elements stored column by column:
// element (i, j), 1-based, lies at (i - 1) + (j - 1) * Capacity, so a column is
// contiguous and neighbours along a row are Capacity elements apart.
//
// Declare matrices with static storage duration: they then exist, zero-filled
// and at full capacity, for the whole run without a single store at start-up,
// and only the elements a kernel touches are ever brought into memory.
// There are no bounds checks; 1 <= i, j <= n <= Capacity is the kernels'
// precondition and the frame refuses larger orders before a kernel runs.
template <typename Element, std::int32_t Capacity>
class Matrix {
  static_assert(Capacity > 0);

public:
  using element_type = Element;
  static constexpr std::int32_t capacity = Capacity;

  constexpr Element& operator()(std::int32_t i, std::int32_t j) noexcept {
    return elements_[offset(i, j)];
  }
  constexpr const Element& operator()(std::int32_t i, std::int32_t j) const noexcept {
    return elements_[offset(i, j)];
  }

  // Linear position of element (i, j) in the column-major store.
  static constexpr std::size_t offset(std::int32_t i, std::int32_t j) noexcept {
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i - 1) +
                                    static_cast<std::ptrdiff_t>(j - 1) * Capacity);
  }

private:
  // Aligned to a cache line: where a column's bytes are a multiple of 64, as
  // for every 4- and 8-byte matrix of the suite, each column then starts on
  // a line, and the vector loads and stores of a sweep down it never
  // straddle two lines (the element type alone would align it to 4 bytes).
  alignas(64) std::array<Element, static_cast<std::size_t>(Capacity) * Capacity> elements_{};
};

// The bytes of one element position over the matrices a kernel walks: what
// its registration states as POSITION_BYTES, and each program checks at
// compile time against the matrices it declares.
template <typename... Matrices>
inline constexpr std::size_t position_bytes = (sizeof(typename Matrices::element_type) + ...);

} // namespace frame
