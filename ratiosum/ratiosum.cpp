#include "ratiosum/ratiosum.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace ratiosum {

void* allocate(std::size_t bytes) {
  void* block = std::malloc(bytes);
  // malloc(0) may return a null pointer without failing.
  if (block == nullptr && bytes != 0) {
    std::fprintf(stderr, "ratiosum: cannot allocate %zu bytes\n", bytes);
    std::exit(EXIT_FAILURE); // NOLINT(concurrency-mt-unsafe): ratiosum runs on one thread
  }
  return block;
}

void release(void* block, std::int32_t* block__rc) {
  *block__rc = *block__rc - 1;
  if (*block__rc == 0) {
    std::free(block);
    std::free(block__rc);
  }
}

void logd3(double** r__p, std::int32_t** r__rc__p, double* x, std::int32_t* x__rc) {
  constexpr double offset = 0.01;
  constexpr double scale = 50.0;
  constexpr double upper = 50.0;
  constexpr double lower = -50.0;

  double* r = nullptr;
  std::int32_t* r__rc = nullptr;
  create_array(&r, &r__rc, vector_length);

  for (std::int32_t i = 0; i < vector_length; ++i) {
    const double d = x[i] + offset;
    // The first element behaves as if its predecessor were 0.
    const double numerator = i == 0 ? x[0] : x[i] - x[i - 1];
    const double q = numerator / d;
    double t = scale * q;
    if (upper < t) {
      t = upper;
    }
    if (t < lower) {
      t = lower;
    }
    r[i] = t;
  }

  release(x, x__rc);
  *r__p = r;
  *r__rc__p = r__rc;
}

double plusreduce(double* r, std::int32_t* r__rc) {
  double s = +0.0;
  for (std::int32_t i = 0; i < vector_length; ++i) {
    s = s + r[i];
  }
  release(r, r__rc);
  return s;
}

namespace {

// The character that a backslash followed by `after_backslash` stands for;
// none when the two start no recognised pair.
std::optional<char> escaped(char after_backslash) {
  switch (after_backslash) {
  case 'n': return '\n';
  case 't': return '\t';
  case 'v': return '\v';
  case 'b': return '\b';
  case 'r': return '\r';
  case 'f': return '\f';
  case 'a': return '\a';
  case '"': return '"';
  default: return std::nullopt;
  }
}

} // namespace

void String2Array(char* destination, const char* source) {
  std::int32_t from = 0;
  std::int32_t to = 0;
  while (source[from] != '\0') {
    // A lone backslash at the end meets the terminator and starts no pair.
    const std::optional<char> pair =
        source[from] == '\\' ? escaped(source[from + 1]) : std::nullopt;
    if (pair) {
      destination[to] = *pair;
      from += 2;
    } else {
      destination[to] = source[from];
      from += 1;
    }
    to += 1;
  }
}

void to_string(char** str__p, std::int32_t** str__rc__p, char* ar, std::int32_t* ar__rc,
               std::int32_t length) {
  if (length >= 1 && *ar__rc == 1 && ar[length - 1] == '\0') {
    // The array already is a terminated string with no other owner.
    *str__p = ar;
    *str__rc__p = ar__rc;
    return;
  }

  const auto characters = static_cast<std::size_t>(length);
  auto* str = static_cast<char*>(allocate(characters + 1));
  std::strncpy(str, ar, characters);
  str[characters] = '\0';
  auto* str__rc = static_cast<std::int32_t*>(allocate(sizeof(std::int32_t)));
  *str__rc = 1;
  release(ar, ar__rc);

  *str__p = str;
  *str__rc__p = str__rc;
}

} // namespace ratiosum
