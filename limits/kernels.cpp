#include "limits/kernels.hpp"

#include <sys/mman.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace limits {

namespace {

// Where results go, so that no computation is dead.
volatile std::uint64_t integer_sink;
volatile double double_sink;

// A value the compiler cannot see through: what comes out of the empty
// statement may be anything, so no loop is folded into a formula.
template <typename Value>
Value opaque(Value value) {
  asm volatile("" : "+r"(value));
  return value;
}

// A buffer the streams walk, aligned to a page so that a level's working set
// starts on a line, and written once so that no page is first touched while
// timed.
struct Buffer {
  struct Free {
    void operator()(std::uint64_t* allocated) const { std::free(allocated); }
  };
  std::unique_ptr<std::uint64_t[], Free> words;
  std::uint64_t count = 0;
};

constexpr std::uint64_t page_bytes = 4096;

Buffer touched_buffer(std::uint64_t bytes) {
  const std::uint64_t rounded = (bytes + page_bytes - 1) / page_bytes * page_bytes;
  Buffer buffer{std::unique_ptr<std::uint64_t[], Buffer::Free>(
                    static_cast<std::uint64_t*>(std::aligned_alloc(page_bytes, rounded))),
                bytes / sizeof(std::uint64_t)};
  if (!buffer.words) {
    throw std::bad_alloc();
  }
  for (std::uint64_t index = 0; index < buffer.count; ++index) {
    buffer.words[index] = index;
  }
  return buffer;
}

// A chain of dependent double adds: each waits for the one before, so the
// time per add is the adder's latency.
std::uint64_t add_chain(std::uint64_t adds) {
  double sum = opaque(1.0);
  const double step = opaque(1e-12);
  for (std::uint64_t index = 0; index < adds; ++index) {
    sum = sum + step;
  }
  double_sink = sum;
  return adds;
}

// Eight independent integer adds a step; the empty statement keeps each in
// a register of its own and the loop scalar.
std::uint64_t independent_adds(std::uint64_t steps) {
  // Eight variables rather than an array, which g++ would keep in memory.
  std::uint64_t a = opaque(std::uint64_t{1});
  std::uint64_t b = a;
  std::uint64_t c = a;
  std::uint64_t d = a;
  std::uint64_t e = a;
  std::uint64_t f = a;
  std::uint64_t g = a;
  std::uint64_t h = a;
  const std::uint64_t step = opaque(std::uint64_t{3});
  for (std::uint64_t index = 0; index < steps; ++index) {
    a += step;
    b += step;
    c += step;
    d += step;
    e += step;
    f += step;
    g += step;
    h += step;
    asm volatile("" : "+r"(a), "+r"(b), "+r"(c), "+r"(d), "+r"(e), "+r"(f), "+r"(g), "+r"(h));
  }
  integer_sink = a + b + c + d + e + f + g + h;
  return steps * 8;
}

// Two byte arrays that fit L1 together, equal at about half the positions.
constexpr std::size_t compared_bytes = 8192;

struct ComparedBytes {
  std::vector<unsigned char> left = std::vector<unsigned char>(compared_bytes);
  std::vector<unsigned char> right = std::vector<unsigned char>(compared_bytes);
};

ComparedBytes compared_pair() {
  ComparedBytes pair;
  std::mt19937_64 draw(36); // NOLINT(cert-msc32-c,cert-msc51-cpp): the same bytes every run
  for (std::size_t index = 0; index < compared_bytes; ++index) {
    pair.left[index] = static_cast<unsigned char>(draw() & 1);
    pair.right[index] = static_cast<unsigned char>(draw() & 1);
  }
  return pair;
}

// A byte compare whose outcome is counted, one pair at a time: what a
// scalar matching loop does per step. Four counts in turn, so that the
// compares and not one chain of adds set the pace; they go through the
// empty statement every step, which keeps the loop from being vectorised.
std::uint64_t byte_compares(const ComparedBytes& pair, std::uint64_t passes) {
  const unsigned char* left = pair.left.data();
  const unsigned char* right = pair.right.data();
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::uint64_t third = 0;
  std::uint64_t fourth = 0;
  for (std::uint64_t pass = 0; pass < passes; ++pass) {
    for (std::size_t index = 0; index < compared_bytes; index += 4) {
      first += left[index] == right[index] ? 1U : 0U;
      second += left[index + 1] == right[index + 1] ? 1U : 0U;
      third += left[index + 2] == right[index + 2] ? 1U : 0U;
      fourth += left[index + 3] == right[index + 3] ? 1U : 0U;
      asm volatile("" : "+r"(first), "+r"(second), "+r"(third), "+r"(fourth));
    }
  }
  integer_sink = first + second + third + fourth;
  return passes * compared_bytes;
}

// Scalar 4-byte stores over one L1-resident 4 KiB block, eight a step, a
// new value each pass; the memory clobber after each makes every store
// happen, in order, one at a time.
constexpr std::size_t stored_words = page_bytes / sizeof(std::uint32_t);

std::uint64_t scalar_stores(std::uint32_t* block, std::uint64_t passes) {
  for (std::uint64_t pass = 0; pass < passes; ++pass) {
    const auto value = static_cast<std::uint32_t>(opaque(pass));
    for (std::size_t index = 0; index < stored_words; index += 8) {
      for (std::size_t store = 0; store < 8; ++store) {
        block[index + store] = value;
        asm volatile("" : : "r"(block) : "memory");
      }
    }
  }
  return passes * stored_words;
}

// Conditional branches on a register that is never zero, so that each is
// always taken (jnz over a nop) or never taken (jz, falling onto it), 32 a
// step so that the loop's own jump back is a small share. Written as
// instructions: a compiler may turn a branch of C++ into a conditional
// move, or lay it out the other way round.
#define LOOPWALK_EIGHT_BRANCHES(jump)                                                                             \
  "test %0, %0\n\t" jump " 1f\n\tnop\n1:\n\t"                                                                  \
  "test %0, %0\n\t" jump " 2f\n\tnop\n2:\n\t"                                                                  \
  "test %0, %0\n\t" jump " 3f\n\tnop\n3:\n\t"                                                                  \
  "test %0, %0\n\t" jump " 4f\n\tnop\n4:\n\t"                                                                  \
  "test %0, %0\n\t" jump " 5f\n\tnop\n5:\n\t"                                                                  \
  "test %0, %0\n\t" jump " 6f\n\tnop\n6:\n\t"                                                                  \
  "test %0, %0\n\t" jump " 7f\n\tnop\n7:\n\t"                                                                  \
  "test %0, %0\n\t" jump " 8f\n\tnop\n8:\n\t"

constexpr std::uint64_t branches_per_step = 32;

std::uint64_t taken_branches(std::uint64_t steps) {
  const std::uint64_t never_zero = opaque(std::uint64_t{1});
  for (std::uint64_t index = 0; index < steps; ++index) {
    asm volatile(LOOPWALK_EIGHT_BRANCHES("jnz") LOOPWALK_EIGHT_BRANCHES("jnz") LOOPWALK_EIGHT_BRANCHES("jnz")
                     LOOPWALK_EIGHT_BRANCHES("jnz")
                 :
                 : "r"(never_zero)
                 : "cc");
  }
  return steps * branches_per_step;
}

std::uint64_t not_taken_branches(std::uint64_t steps) {
  const std::uint64_t never_zero = opaque(std::uint64_t{1});
  for (std::uint64_t index = 0; index < steps; ++index) {
    asm volatile(LOOPWALK_EIGHT_BRANCHES("jz") LOOPWALK_EIGHT_BRANCHES("jz") LOOPWALK_EIGHT_BRANCHES("jz")
                     LOOPWALK_EIGHT_BRANCHES("jz")
                 :
                 : "r"(never_zero)
                 : "cc");
  }
  return steps * branches_per_step;
}

#undef LOOPWALK_EIGHT_BRANCHES

// The bits one branch a step follows: drawn at random (half of them
// mispredicted) or alternating (learnt by any predictor), in an array that
// fits L1 and is far longer than a predictor's history, so that its
// repetition cannot be learnt either.
constexpr std::size_t pattern_words = 4096;

std::vector<std::uint64_t> branch_pattern(bool random) {
  std::vector<std::uint64_t> words(pattern_words, 0x5555'5555'5555'5555U);
  if (random) {
    std::mt19937_64 draw(36); // NOLINT(cert-msc32-c,cert-msc51-cpp): the same pattern every run
    for (std::uint64_t& word : words) {
      word = draw();
    }
  }
  return words;
}

// The same code for both patterns: the difference in time is the cost of
// the mispredictions alone.
std::uint64_t patterned_branches(const std::vector<std::uint64_t>& pattern, std::uint64_t passes) {
  const std::uint64_t* words = pattern.data();
  std::uint64_t taken = 0;
  for (std::uint64_t pass = 0; pass < passes; ++pass) {
    for (std::size_t bit = 0; bit < pattern_words * 64; ++bit) {
      const std::uint64_t outcome = (words[bit / 64] >> (bit % 64)) & 1U;
      asm volatile("test %1, %1\n\tjz 1f\n\tadd $1, %0\n1:" : "+r"(taken) : "r"(outcome) : "cc");
    }
  }
  integer_sink = taken;
  return passes * pattern_words * 64;
}

// Sums the buffer in order into four accumulators of 64 bytes each, one
// after another: the compilers make each a vector register, or as many of
// the target's widest as 64 bytes take, so that the loads, not one chain of
// adds, set the pace. (Plain lanes in an array, g++ keeps in one chain and
// clang++ vectorises across, reading the buffer out of order.)
constexpr std::size_t lanes_bytes = 64;
using Lanes = std::uint64_t __attribute__((vector_size(lanes_bytes)));
constexpr std::size_t accumulators = 4;
constexpr std::uint64_t smallest_stream_bytes = 2 * accumulators * sizeof(Lanes);

std::uint64_t load_stream(const Buffer& buffer, std::uint64_t passes) {
  const auto* vectors = reinterpret_cast<const Lanes*>(buffer.words.get());
  const std::uint64_t steps = buffer.count * sizeof(std::uint64_t) / (accumulators * sizeof(Lanes));
  Lanes first{};
  Lanes second{};
  Lanes third{};
  Lanes fourth{};
  for (std::uint64_t pass = 0; pass < passes; ++pass) {
    // Rolled: unrolled eight times, g++'s loop read L2 at half the bandwidth here.
#pragma GCC unroll 1
    for (std::uint64_t step = 0; step < steps; ++step) {
      first += vectors[accumulators * step];
      second += vectors[accumulators * step + 1];
      third += vectors[accumulators * step + 2];
      fourth += vectors[accumulators * step + 3];
    }
    // Each pass reads the buffer again, as though another had written it.
    asm volatile("" : : : "memory");
  }
  const Lanes total = first + second + third + fourth;
  std::uint64_t sum = 0;
  for (std::size_t lane = 0; lane < lanes_bytes / sizeof(std::uint64_t); ++lane) {
    sum += total[lane];
  }
  integer_sink = sum;
  return passes * steps * accumulators * sizeof(Lanes);
}

// Writes every word of the buffer, a new value each pass.
std::uint64_t store_stream(Buffer& buffer, std::uint64_t passes) {
  std::uint64_t* words = buffer.words.get();
  const std::uint64_t count = buffer.count;
  for (std::uint64_t pass = 0; pass < passes; ++pass) {
    const std::uint64_t value = opaque(pass);
    for (std::uint64_t index = 0; index < count; ++index) {
      words[index] = value;
    }
    asm volatile("" : : "r"(words) : "memory");
  }
  return passes * count * sizeof(std::uint64_t);
}

// Copies the first half of the buffer onto the second: the bytes read plus
// the bytes written.
std::uint64_t copy_stream(Buffer& buffer, std::uint64_t passes) {
  const std::uint64_t half = buffer.count / 2;
  const std::uint64_t* source = buffer.words.get();
  std::uint64_t* destination = buffer.words.get() + half;
  for (std::uint64_t pass = 0; pass < passes; ++pass) {
    for (std::uint64_t index = 0; index < half; ++index) {
      destination[index] = source[index];
    }
    asm volatile("" : : "r"(destination) : "memory");
  }
  return passes * half * 2 * sizeof(std::uint64_t);
}

// The first write to each 4 KiB page of a fresh mapping, which the kernel
// must find a page for, clear and map: what a program pays for the memory
// of its matrices. Huge pages are declined, so that every page is a small
// one; mapping and unmapping stay outside the time.
Trial first_touches(std::uint64_t pages) {
  const std::size_t bytes = pages * page_bytes;
  void* mapping = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) {
    throw std::bad_alloc();
  }
  ::madvise(mapping, bytes, MADV_NOHUGEPAGE);
  auto* bytes_of = static_cast<volatile unsigned char*>(mapping);
  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t page = 0; page < pages; ++page) {
    bytes_of[page * page_bytes] = 1;
  }
  const auto end = std::chrono::steady_clock::now();
  ::munmap(mapping, bytes);
  return {pages, static_cast<std::uint64_t>(std::chrono::nanoseconds(end - start).count())};
}

// A kernel that times itself around the whole call.
template <typename Work>
Kernel timed(Work work) {
  return [work](std::uint64_t repetitions) mutable {
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t units = work(repetitions);
    const auto end = std::chrono::steady_clock::now();
    return Trial{units, static_cast<std::uint64_t>(std::chrono::nanoseconds(end - start).count())};
  };
}

} // namespace

std::optional<Kernel> make_kernel(std::string_view name, std::uint64_t working_set_bytes) {
  if (name == "add-chain") {
    return timed(add_chain);
  }
  if (name == "integer-add") {
    return timed(independent_adds);
  }
  if (name == "byte-compare") {
    return timed([pair = std::make_shared<ComparedBytes>(compared_pair())](std::uint64_t passes) {
      return byte_compares(*pair, passes);
    });
  }
  if (name == "scalar-store") {
    return timed([block = std::make_shared<std::vector<std::uint32_t>>(stored_words)](
                     std::uint64_t passes) { return scalar_stores(block->data(), passes); });
  }
  if (name == "branch-taken") {
    return timed(taken_branches);
  }
  if (name == "branch-not-taken") {
    return timed(not_taken_branches);
  }
  if (name == "branch-random" || name == "branch-alternating") {
    return timed([pattern = std::make_shared<std::vector<std::uint64_t>>(branch_pattern(name == "branch-random"))](
                     std::uint64_t passes) { return patterned_branches(*pattern, passes); });
  }
  if (name == "page-touch") {
    return first_touches;
  }
  const bool stream = name == "load" || name == "store" || name == "copy";
  // A stream needs two steps of the load stream's accumulators.
  if (!stream || working_set_bytes < smallest_stream_bytes) {
    return std::nullopt;
  }
  auto buffer = std::make_shared<Buffer>(touched_buffer(working_set_bytes));
  if (name == "load") {
    return timed([buffer](std::uint64_t passes) { return load_stream(*buffer, passes); });
  }
  if (name == "store") {
    return timed([buffer](std::uint64_t passes) { return store_stream(*buffer, passes); });
  }
  return timed([buffer](std::uint64_t passes) { return copy_stream(*buffer, passes); });
}

std::uint64_t clock_witness_nanoseconds() {
  constexpr std::uint64_t witness_adds = 16384;
  const auto start = std::chrono::steady_clock::now();
  add_chain(witness_adds);
  const auto end = std::chrono::steady_clock::now();
  return static_cast<std::uint64_t>(std::chrono::nanoseconds(end - start).count());
}

std::string_view kernel_names() {
  return "add-chain, integer-add, byte-compare, scalar-store, branch-taken, branch-not-taken, branch-random, "
         "branch-alternating, page-touch, load, store, copy";
}

} // namespace limits
