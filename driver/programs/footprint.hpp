// How much memory a program's kernel walks: the leading n x n blocks of its
// matrices. Where that crosses a cache size is where a loop order that
// strides across rows starts to pay for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace loopwalk {

// The bytes of one element position summed over the program's matrices, as
// its registration states them, e.g. 24 for three 8-byte real matrices;
// nothing for a program without matrices or one not in the catalog.
std::optional<std::uint64_t> bytes_per_position(std::string_view program);

// The program's working set at order n: n^2 positions; nothing as above or
// for n < 1, which runs no kernel.
std::optional<std::uint64_t> working_set_bytes(std::string_view program, std::int32_t order);

// The order whose working set is `bytes`: sqrt(bytes / bytes_per_position).
std::optional<double> order_filling(std::string_view program, std::uint64_t bytes);

} // namespace loopwalk
