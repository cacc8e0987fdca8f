// The records the suite's programs must print, worked out from the closed
// forms of what each computation yields, never from the kernels' own loops.
// Each function returns the record without its line end; an order below 1
// gives the zero record of the program's format.
#pragma once

#include <cstdint>
#include <string>

namespace loopwalk::oracle {

// The real form of an exact total given in units of 1/4, rounded to eight
// significant digits on its exact decimal value (an exact tie goes to the
// even digit), so totals beyond double precision still get the right digits.
std::string real_record_of_quarters(std::uint64_t quarters);

// real-direct: the sum over k of s_k squared, s_k = n * n(n - 1)/2 + n(k - 1/2)
// being the sum of column k of x. Orders up to 500.
std::string real_direct(std::int32_t n);

// maskreal-flipped: the row sum n^2 (n - 1)/2 + n(k - 1/2) of y, taken once for
// every true mask element x(k, i), x(k, i) true when its row-by-row position
// (k - 1) n + (i - 1) is a multiple of 10.
std::string maskreal_flipped(std::int32_t n);

// maskreal-direct: n^5 / 4 for even n, n^3 (n^2 - 1) / 4 for odd n.
std::string maskreal_direct(std::int32_t n);

// The character match count: n^2 when 11 divides n, otherwise
// s (q + 1)^2 + (11 - s) q^2 with n = 11 q + s; 0 for an order below 1.
std::int32_t charmatch_count(std::int32_t n);

// The character match count in the "(i10)" field.
std::string charmatch(std::int32_t n);

// The truth-value count: the pairs of rows of x that share a true column,
// found on bit sets of the rows, in free form.
std::string boolprod(std::int32_t n);

// The one line of ratiosum, which reads nothing.
std::string ratiosum();

} // namespace loopwalk::oracle
