#include "driver/model/loop_code.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace loopwalk {

namespace {

bool has_flag(std::string_view flags, std::string_view flag) {
  for (std::size_t at = flags.find(flag); at != std::string_view::npos; at = flags.find(flag, at + 1)) {
    const std::size_t end = at + flag.size();
    if ((at == 0 || flags[at - 1] == ' ') && (end == flags.size() || flags[end] == ' ')) {
      return true;
    }
  }
  return false;
}

// The value of `-unroll-partial-threshold=N` among the flags, or `otherwise`.
double partial_threshold(std::string_view flags, double otherwise) {
  constexpr std::string_view option = "-unroll-partial-threshold=";
  const std::size_t at = flags.find(option);
  if (at == std::string_view::npos) {
    return otherwise;
  }
  const std::string_view digits = flags.substr(at + option.size());
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc{} && value > 0 ? value : otherwise;
}

// Steps run in turns of `unroll` copies, the ones left over one a turn.
double turns_of(std::int64_t steps, int unroll) {
  const std::int64_t turns = steps / unroll + steps % unroll;
  return static_cast<double>(turns);
}

} // namespace

LoopCode loop_code_of(std::string_view compiler, std::string_view flags) {
  if (compiler == "GNU") {
    if (!has_flag(flags, "-funroll-loops")) {
      return {};
    }
    return {.max_unroll = 8, .unrolled_instructions = 80, .vector_interleave = 0,
            .tail = VectorTail::one_half_vector};
  }
  if (compiler == "Clang") {
    return {.max_unroll = 8, .unrolled_instructions = partial_threshold(flags, 150), .vector_interleave = 4,
            .tail = VectorTail::half_vectors};
  }
  return {};
}

int unroll_factor(const LoopCode& code, double body_instructions) {
  int unroll = code.max_unroll;
  while (unroll > 1 && unroll * (body_instructions + turn_instructions) > code.unrolled_instructions) {
    unroll /= 2;
  }
  return unroll;
}

PassShape scalar_pass(const LoopCode& code, std::int64_t steps, double body_instructions) {
  return {.vectors = 0, .scalar_steps = static_cast<double>(steps),
          .turns = turns_of(steps, unroll_factor(code, body_instructions))};
}

PassShape vector_pass(const LoopCode& code, std::int64_t steps, std::int64_t lanes, double vector_instructions,
                      double scalar_instructions) {
  if (lanes <= 1) {
    return scalar_pass(code, steps, scalar_instructions);
  }
  const std::int64_t half = lanes / 2;
  std::int64_t whole = 0;
  std::int64_t halves = 0;
  double vector_turns = 0;
  int scalar_unroll = 1;
  if (code.tail == VectorTail::one_half_vector) {
    const int unroll = unroll_factor(code, vector_instructions);
    whole = steps / lanes;
    halves = steps % lanes >= half ? 1 : 0;
    vector_turns = turns_of(whole, unroll) + static_cast<double>(halves);
    scalar_unroll = unroll_factor(code, scalar_instructions);
  } else {
    const int interleave = std::max(1, code.vector_interleave);
    const std::int64_t main_turns = steps / (lanes * interleave);
    whole = main_turns * interleave;
    halves = (steps - whole * lanes) / half;
    vector_turns = static_cast<double>(main_turns + halves);
  }
  const std::int64_t left = steps - whole * lanes - halves * half;
  return {.vectors = static_cast<double>(whole + halves), .scalar_steps = static_cast<double>(left),
          .turns = vector_turns + turns_of(left, scalar_unroll)};
}

} // namespace loopwalk
