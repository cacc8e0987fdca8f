// The bytes of the matrices a program's kernel works on: its working set.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace suite {

// The bytes one position (i, j) takes over all of the program's matrices.
// Nothing for a program without matrices.
std::optional<std::int64_t> position_bytes(std::string_view program);

// The bytes of the leading n x n blocks of the program's matrices at order
// n: the data its kernel walks.
std::optional<std::int64_t> matrices_bytes(std::string_view program, std::int32_t n);

} // namespace suite
