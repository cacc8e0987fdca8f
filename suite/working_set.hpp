// The sizes that put a kernel's counts in proportion: its steps and the bytes
// of the matrices it works on.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace suite {

// A count per step of the n^3 inner-loop steps of a matrix product.
double per_step(std::int64_t count, std::int32_t n);

// The bytes of the leading n x n blocks of the program's matrices at order
// n: the data its kernel walks. Nothing for a program without matrices.
std::optional<std::int64_t> working_set_bytes(std::string_view program, std::int32_t n);

} // namespace suite
