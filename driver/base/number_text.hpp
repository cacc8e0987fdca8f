// Numbers as text for tables and data files, whole whatever their size.
#pragma once

#include <cstdint>
#include <string>

namespace loopwalk {

// The shortest text that reads back as the same double.
std::string shortest_text(double value);

// Fixed notation with that many digits after the point.
std::string fixed_text(double value, int digits);

// A size in bytes in the largest binary unit it reaches, one decimal where
// it is not whole: "600 B", "32 KiB", "1.5 MiB", "23.5 GiB".
std::string byte_size_text(std::uint64_t bytes);

} // namespace loopwalk
