#include "driver/model/loop_code.hpp"

#include "driver/base/text.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <vector>

namespace loopwalk {

namespace {

// Whether the flag is one of the space-separated flags, whole.
bool has_flag(std::string_view flags, std::string_view flag) {
  const std::vector<std::string_view> words = pieces_of(flags, ' ');
  return std::ranges::find(words, flag) != words.end();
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

// The loop's own work in a turn of its copies.
struct TurnWork {
  double instructions = 0;
  double branches = 0;
  double taken = 0;
};

// A turn that counts, compares and branches back; the loop around the pass
// pays one more.
PassShape with_plain_turns(PassShape pass) {
  pass.loop_instructions = (pass.turns + 1) * turn_instructions;
  pass.loop_branches = pass.turns + 1;
  pass.loop_taken = pass.turns + 1;
  return pass;
}

// g++ computes the leftover steps' number in 8 instructions (the pointers'
// and the running value's copies, the trip count and its remainder) and
// branches on it, then compares it with each number in turn but the last,
// which falls through, and jumps to its peeled steps. Each peeled step
// advances every pointer once; after them the loop tests its end once. The
// loop around the pass turns once.
PassShape peeled_pass(std::int64_t steps, int unroll, int pointers, const TurnWork& turn) {
  constexpr double remainder_instructions = 8;
  const std::int64_t whole = steps / unroll;
  const std::int64_t left = steps % unroll;
  const std::int64_t tried = std::min<std::int64_t>(left, unroll - 2);
  const bool any_left = left > 0;
  const auto leftover = static_cast<double>(left);
  const auto turns = static_cast<double>(whole);
  return {.vectors = 0, .scalar_steps = leftover, .turns = turns + leftover,
          .loop_instructions = remainder_instructions + 1 + 2.0 * static_cast<double>(tried) +
                               leftover * pointers + (any_left ? 2 : 0) + turns * turn.instructions +
                               turn_instructions,
          .loop_branches = 1 + static_cast<double>(tried) + (any_left ? 1 : 0) + turns * turn.branches + 1,
          .loop_taken = (left <= unroll - 2 ? 1 : 0) + turns * turn.taken + 1};
}

bool peels(const LoopCode& code, int unroll) { return code.peels_leftovers && unroll > 1; }

} // namespace

LoopCode loop_code_of(std::string_view compiler, std::string_view flags) {
  if (compiler == "GNU") {
    if (!has_flag(flags, "-funroll-loops")) {
      return {};
    }
    return {.max_unroll = 8, .unrolled_instructions = 80, .vector_interleave = 0,
            .tail = VectorTail::one_half_vector, .peels_leftovers = true};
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

PassShape scalar_pass(const LoopCode& code, std::int64_t steps, double body_instructions, int pointers) {
  const int unroll = unroll_factor(code, body_instructions);
  if (!peels(code, unroll)) {
    return with_plain_turns({.vectors = 0, .scalar_steps = static_cast<double>(steps),
                             .turns = turns_of(steps, unroll)});
  }
  const double pointer_advances = 2.0 * pointers;
  PassShape pass = peeled_pass(steps, unroll, pointers, {.instructions = pointer_advances + 2, .branches = 1, .taken = 1});
  pass.scalar_steps = static_cast<double>(steps);
  return pass;
}

PassShape settled_pass(const LoopCode& code, std::int64_t steps, double body_instructions, int pointers) {
  const int unroll = unroll_factor(code, body_instructions);
  if (!peels(code, unroll)) {
    // Each step a test and a branch, taken past the compare.
    PassShape pass = with_plain_turns({.vectors = 0, .scalar_steps = 0, .turns = turns_of(steps, unroll)});
    pass.loop_instructions += 2.0 * static_cast<double>(steps);
    pass.loop_branches += static_cast<double>(steps);
    pass.loop_taken += static_cast<double>(steps);
    return pass;
  }
  // Two tests and branches, both taken, the pointers' two advances, the
  // turn's compare and branch back.
  const double threaded = 2 + pointers + 2 + pointers + 2;
  return peeled_pass(steps, unroll, pointers, {.instructions = threaded, .branches = 3, .taken = 3});
}

PassShape vector_pass(const LoopCode& code, std::int64_t steps, std::int64_t lanes, double vector_instructions,
                      double scalar_instructions, int pointers) {
  if (lanes <= 1) {
    return scalar_pass(code, steps, scalar_instructions, pointers);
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
  return with_plain_turns({.vectors = static_cast<double>(whole + halves), .scalar_steps = static_cast<double>(left),
                           .turns = vector_turns + turns_of(left, scalar_unroll)});
}

} // namespace loopwalk
