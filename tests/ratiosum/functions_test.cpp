// The kernels, the text routines and the reference counts of ratiosum,
// called in-process.
#include "ratiosum/ratiosum.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ratiosum::vector_length;

// A test name made of the words of a description: "t of 50 stays" -> "TOf50Stays".
std::string camel_case(std::string_view words) {
  std::string name;
  bool word_start = true;
  for (const char c : words) {
    // The cast matters for bytes above 127: where char is signed they are negative, and
    // std::isalnum has undefined behaviour for such values.
    const bool alphanumeric = std::isalnum(static_cast<unsigned char>(c)) != 0;
    if (alphanumeric) {
      name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    }
    // A run of separators counts as one word break, so "x[0] of 0 gives 0" becomes "X0Of0Gives0".
    // googletest accepts only letters, digits and underscores in these names, and they must differ
    // within a suite.
    word_start = !alphanumeric;
  }
  return name;
}

// A block and its reference count, as the kernels take and return them. There is no destructor and
// a copy shares both pointers, so each reference must be given up by hand, through a kernel or
// release().
struct Vector {
  double* block = nullptr;
  std::int32_t* count = nullptr;
};

// A vector of zeros that starts with `head`, its count set to `count`.
Vector make_vector(const std::vector<double>& head, std::int32_t count = 1) {
  Vector v;
  ratiosum::create_array(&v.block, &v.count, vector_length);
  // The zeros go in first and the head over them, so the elements past the head are defined. The
  // head must not be longer than vector_length, since nothing checks it.
  std::fill(v.block, v.block + vector_length, 0.0);
  std::copy(head.begin(), head.end(), v.block);
  *v.count = count;
  return v;
}

// The program's own input: x[j] = j + 0.5.
Vector built_in_vector() {
  Vector x = make_vector({});
  for (std::int32_t j = 0; j < vector_length; ++j) {
    x.block[j] = static_cast<double>(j) + 0.5;
  }
  return x;
}

// Uses up one reference to x. After a call with a count of 1 the caller must not touch or release
// x; a test that wants to look at x afterwards starts it with a count of 2.
Vector apply_logd3(Vector x) {
  Vector r;
  ratiosum::logd3(&r.block, &r.count, x.block, x.count);
  return r;
}

TEST(Logd3, TransformsTheBuiltInVector) {
  const Vector r = apply_logd3(built_in_vector());
  ASSERT_EQ(*r.count, 1);
  // 50 * (0.5 / 0.51) for the first element, then 50 * (1 / 1.51), since neighbours differ by 1.
  // The comparison is exact, without a tolerance, so a change in the order of operations can show.
  EXPECT_EQ(r.block[0], 49.01960784313725);
  EXPECT_EQ(r.block[1], 33.11258278145696);
  EXPECT_EQ(r.block[vector_length - 1], 0.00010000009800009604);
  // No element reaches a bound, so the clamp leaves the built-in data alone.
  for (std::int32_t i = 0; i < vector_length; ++i) {
    // ASSERT stops at the first bad element instead of reporting every one of a long vector.
    ASSERT_TRUE(0.0 < r.block[i] && r.block[i] < 50.0) << "r[" << i << "] = " << r.block[i];
  }
  ratiosum::release(r.block, r.count);
}

// Every intermediate rounded once to double, in the stated order; any other
// order or a wider intermediate changes the last digits.
TEST(Plusreduce, SumsTheTransformedBuiltInVectorExactly) {
  const Vector r = apply_logd3(built_in_vector());
  // plusreduce uses up the only reference to r, so a release() here would be a second one.
  EXPECT_EQ(ratiosum::plusreduce(r.block, r.count), 702.8479382352364);
}

struct Logd3Case {
  const char* what;
  std::vector<double> head; // the first elements of x; the rest are 0
  std::int32_t index;       // the element of r looked at
  double expected;
};

// googletest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Logd3Case& c) { return out << c.what; }

class Logd3Element : public ::testing::TestWithParam<Logd3Case> {};

// The cases are worked by hand. {0, -1.01, 1.99} gives 3.00 / 2.00 = 1.5, so t is near 75 and is
// cut to 50. {0, -1.0, -0.01} divides 0.99 by exactly 0 and gives infinity, and {0, -0.01, -0.01}
// divides 0 by 0 and gives NaN.
TEST_P(Logd3Element, ClampsTheScaledRatio) {
  const Vector r = apply_logd3(make_vector(GetParam().head));
  const double value = r.block[GetParam().index];
  // NaN is unequal even to itself, so EXPECT_EQ could never pass for it.
  if (std::isnan(GetParam().expected)) {
    EXPECT_TRUE(std::isnan(value)) << value;
  } else {
    EXPECT_EQ(value, GetParam().expected);
    // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(value), std::signbit(GetParam().expected));
  }
  ratiosum::release(r.block, r.count);
}

// For i >= 1, t = 50 * ((x[i] - x[i-1]) / (x[i] + 0.01)); x[0] is divided
// by itself plus 0.01.
INSTANTIATE_TEST_SUITE_P(
    Cases, Logd3Element,
    ::testing::Values(
        Logd3Case{"x[0] of 0 gives 0", {0.0}, 0, 0.0},
        Logd3Case{"x[0] is its own numerator, t just below 50", {100.0}, 0,
                  50.0 * (100.0 / 100.01)},
        Logd3Case{"x[0] of -0.03 gives t near 75, clamped", {-0.03}, 0, 50.0},
        Logd3Case{"t near 75 clamps to 50", {0.0, -1.01, 1.99}, 2, 50.0},
        Logd3Case{"t near minus 75 clamps to minus 50", {0.0, 4.99, 1.99}, 2, -50.0},
        Logd3Case{"t of exactly 50 stays", {0.0, -0.01, 3.0}, 2, 50.0},
        Logd3Case{"t of exactly minus 50 stays", {0.0, 0.01, 0.0}, 2, -50.0},
        Logd3Case{"t between the bounds stays", {0.0, 1.0, 2.0}, 2, 50.0 * (1.0 / 2.01)},
        Logd3Case{"t just above minus 50 stays", {0.0, 199.99, 100.0}, 2,
                  50.0 * ((100.0 - 199.99) / (100.0 + 0.01))},
        Logd3Case{"plus infinity clamps to 50", {0.0, -1.0, -0.01}, 2, 50.0},
        Logd3Case{"minus infinity clamps to minus 50", {0.0, 1.0, -0.01}, 2, -50.0},
        Logd3Case{"NaN passes both comparisons unchanged", {0.0, -0.01, -0.01}, 2, NAN},
        Logd3Case{"a NaN input stays NaN", {0.0, NAN}, 1, NAN}),
    [](const auto& entry) { return camel_case(entry.param.what); });

TEST(Logd3, ReleasesOneReferenceToItsInput) {
  // The second reference is the test's own: it keeps x readable after logd3 has dropped the first.
  const Vector x = make_vector({2.0}, 2);
  const Vector r = apply_logd3(x);
  EXPECT_EQ(*x.count, 1);
  EXPECT_EQ(x.block[0], 2.0);
  EXPECT_NE(r.block, x.block);
  EXPECT_NE(r.count, x.count);
  EXPECT_EQ(*r.count, 1);
  // Both counts are 1 here, one for the test's reference to x and one for the new result, so each
  // needs its own release.
  ratiosum::release(x.block, x.count);
  ratiosum::release(r.block, r.count);
}

// Adding the ones first, or in pairs, would reach 1e16 + 499999; one running
// sum in ascending order loses every one of them to rounding.
TEST(Plusreduce, AddsInAscendingOrderIntoOneRunningSum) {
  // At 1e16 neighbouring doubles are 2 apart. Adding 1.0 lands halfway between two of them and
  // rounds to the even one, which is 1e16 again.
  Vector r = make_vector({1e16});
  std::fill(r.block + 1, r.block + vector_length, 1.0);
  EXPECT_EQ(ratiosum::plusreduce(r.block, r.count), 1e16);
}

// 0.0 + -0.0 is 0.0, while a sum that started from -0.0 or from the first element would stay -0.0.
// The equality below passes for both, so the sign bit decides.
TEST(Plusreduce, StartsFromPositiveZero) {
  Vector r = make_vector({});
  std::fill(r.block, r.block + vector_length, -0.0);
  const double sum = ratiosum::plusreduce(r.block, r.count);
  EXPECT_EQ(sum, 0.0);
  EXPECT_FALSE(std::signbit(sum));
}

TEST(Plusreduce, ReleasesOneReferenceToItsInput) {
  const Vector r = make_vector({1.5, 2.0}, 2);
  EXPECT_EQ(ratiosum::plusreduce(r.block, r.count), 3.5);
  EXPECT_EQ(*r.count, 1);
  EXPECT_EQ(r.block[0], 1.5);
  ratiosum::release(r.block, r.count);
}

// The characters given and the characters that must come out. In the table a doubled backslash
// stands for a single one in the source text.
struct EscapeCase {
  std::string_view source;
  std::string_view written;
};

std::ostream& operator<<(std::ostream& out, const EscapeCase& c) {
  return out << '"' << c.source << '"';
}

class String2Array : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(String2Array, WritesTheCharactersWithoutATerminator) {
  const std::string source(GetParam().source);
  const std::string_view written = GetParam().written;
  // No source character yields more than one written character, so at least two of the '#' guards
  // must survive. For a backslash followed by n, four guards become a line end and three guards.
  std::string destination(source.size() + 2, '#');
  ratiosum::String2Array(destination.data(), source.c_str());
  EXPECT_EQ(std::string_view(destination).substr(0, written.size()), written);
  // Also catches a terminating NUL, which would replace the first guard.
  EXPECT_EQ(destination.substr(written.size()), std::string(destination.size() - written.size(), '#'))
      << "written past the characters";
}

using namespace std::string_view_literals;

// Most sources are punctuation, which a test name cannot hold, so the index names the case. Two
// backslashes and an n show the reading on: the first backslash is kept, and the second pairs with
// the n into a line end.
INSTANTIATE_TEST_SUITE_P(
    Cases, String2Array,
    ::testing::Values(EscapeCase{"", ""}, EscapeCase{"plain text", "plain text"},
                      EscapeCase{"result: %f\n", "result: %f\n"},
                      EscapeCase{"\\n", "\n"}, EscapeCase{"\\t", "\t"}, EscapeCase{"\\v", "\v"},
                      EscapeCase{"\\b", "\b"}, EscapeCase{"\\r", "\r"}, EscapeCase{"\\f", "\f"},
                      EscapeCase{"\\a", "\a"}, EscapeCase{"\\\"", "\""},
                      EscapeCase{"a\\tb\\nc", "a\tb\nc"},
                      // Unrecognised pairs keep the backslash and read on
                      // from the character after it.
                      EscapeCase{"\\q", "\\q"}, EscapeCase{"\\0", "\\0"},
                      EscapeCase{"\\\\", "\\\\"}, EscapeCase{"\\\\n", "\\\n"},
                      EscapeCase{"\\\\\\n", "\\\\\n"}, EscapeCase{"ab\\", "ab\\"},
                      EscapeCase{"\\", "\\"}),
    [](const auto& entry) { return "case" + std::to_string(entry.index); });

struct Chars {
  char* block = nullptr;
  std::int32_t* count = nullptr;
};

Chars make_chars(std::string_view characters, std::int32_t count) {
  Chars ar;
  // The block holds just the given characters. No terminator is added, so a case that needs a NUL
  // at the end must bring it.
  ratiosum::create_array(&ar.block, &ar.count, static_cast<std::int32_t>(characters.size()));
  std::copy(characters.begin(), characters.end(), ar.block);
  *ar.count = count;
  return ar;
}

Chars apply_to_string(Chars ar, std::int32_t length) {
  Chars str;
  ratiosum::to_string(&str.block, &str.count, ar.block, ar.count, length);
  return str;
}

// A sole owner whose last character is already NUL needs no copy: the same block and count come
// back. Only str is released, because ar names the same reference.
TEST(ToString, HandsOnASoleOwnedArrayEndingInNul) {
  const Chars ar = make_chars("ab\0"sv, 1);
  const Chars str = apply_to_string(ar, 3);
  EXPECT_EQ(str.block, ar.block);
  EXPECT_EQ(str.count, ar.count);
  EXPECT_EQ(*str.count, 1);
  EXPECT_EQ(std::string_view(str.block, 3), "ab\0"sv);
  ratiosum::release(str.block, str.count);
}

// One array that to_string must copy, either because it is shared or because it does not end in
// NUL.
struct CopyCase {
  const char* what;
  std::string_view characters;
  std::int32_t count;         // the array's count before the call
  std::string_view expected;  // all length + 1 bytes of the string
};

std::ostream& operator<<(std::ostream& out, const CopyCase& c) { return out << c.what; }

class ToStringCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(ToStringCopy, MakesANewStringAndReleasesTheArray) {
  const CopyCase& c = GetParam();
  const auto length = static_cast<std::int32_t>(c.characters.size());
  const Chars ar = make_chars(c.characters, c.count);
  const Chars str = apply_to_string(ar, length);
  EXPECT_NE(str.block, ar.block);
  EXPECT_NE(str.count, ar.count);
  EXPECT_EQ(*str.count, 1);
  // The view is given its length, so bytes after the first NUL are compared too. "a\0c" must
  // become an 'a' and three NULs: the 'c' after the NUL is not carried over.
  EXPECT_EQ(std::string_view(str.block, c.expected.size()), c.expected);
  // With a count of 1 the call gave up the last reference, so ar may be read and released only in
  // the shared cases.
  if (c.count > 1) {
    // Still shared: only the count drops, the characters stay.
    EXPECT_EQ(*ar.count, c.count - 1);
    EXPECT_EQ(std::string_view(ar.block, c.characters.size()), c.characters);
    ratiosum::release(ar.block, ar.count);
  }
  ratiosum::release(str.block, str.count);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToStringCopy,
    ::testing::Values(
        CopyCase{"ending in NUL but shared", "ab\0"sv, 2, "ab\0\0"sv},
        CopyCase{"the last character is not NUL", "abc"sv, 1, "abc\0"sv},
        CopyCase{"the result format", "result: %f\n"sv, 1, "result: %f\n\0"sv},
        CopyCase{"a NUL in the middle ends the string", "a\0c"sv, 1, "a\0\0\0"sv},
        CopyCase{"an empty array", ""sv, 1, "\0"sv}),
    [](const auto& entry) { return camel_case(entry.param.what); });

} // namespace
