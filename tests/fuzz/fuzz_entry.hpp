// The libFuzzer entry point of the order reader's fuzz target; the replay
// main calls it too, in builds without libFuzzer.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
