// Numbers as text for tables and data files, whole whatever their size.
#pragma once

#include <string>

namespace loopwalk {

// The shortest text that reads back as the same double.
std::string shortest_text(double value);

// Fixed notation with that many digits after the point.
std::string fixed_text(double value, int digits);

} // namespace loopwalk
