// The kernels: each does `repetitions` of its unit of work and says how many
// units that was (adds, branches, pages, bytes moved) and how long they took.
// Every result is kept from the optimiser, so the work is done as written;
// the scalar kernels stay scalar, the streams are vectorised as far as the
// build's target lets the compiler.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace limits {

struct Trial {
  std::uint64_t units = 0;
  std::uint64_t nanoseconds = 0;
};

using Kernel = std::function<Trial(std::uint64_t repetitions)>;

// The kernel of that name, with its buffers of `working_set_bytes` (for the
// streams; the others keep theirs in L1) allocated and touched; none for an
// unknown name.
std::optional<Kernel> make_kernel(std::string_view name, std::uint64_t working_set_bytes);

// The nanoseconds of a fixed chain of dependent adds, a few microseconds
// long: taken right before a trial, it tells the speed state the core is in
// then, as the chain's time is its cycles times the clock's period.
std::uint64_t clock_witness_nanoseconds();

// The names make_kernel knows, for the usage message.
std::string_view kernel_names();

} // namespace limits
