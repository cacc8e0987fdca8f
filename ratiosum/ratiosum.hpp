// The pieces of ratiosum: counted arrays, the two vector kernels and the two
// text routines that build the format of the result line.
//
// A counted array is an element block and a separately allocated signed
// 32-bit reference count, travelling as a pair of variables; the count's
// variable is named after the array with the suffix __rc. Passing an array to
// a function hands one reference to the callee, which releases it when done.
// A function that produces an array returns it through two out-parameters,
// block first and count second, with the count at 1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ratiosum {

// Every vector of the program has exactly this many elements.
constexpr std::int32_t vector_length = 500000;

// Allocates `bytes` with malloc. If the allocation fails the program ends
// here: a one-line diagnostic on standard error and exit status 1.
void* allocate(std::size_t bytes);

// Creates a counted array of `length` elements, its count set to 1.
template <typename Element>
void create_array(Element** block__p, std::int32_t** block__rc__p, std::int32_t length) {
  *block__p = static_cast<Element*>(allocate(sizeof(Element) * static_cast<std::size_t>(length)));
  *block__rc__p = static_cast<std::int32_t*>(allocate(sizeof(std::int32_t)));
  **block__rc__p = 1;
}

// Drops one reference; the last one frees the block, then the count.
void release(void* block, std::int32_t* block__rc);

// r[i] = 50 * (x[i] - x[i-1]) / (x[i] + 0.01), clamped to [-50, 50], with
// x[-1] taken as 0. Consumes the reference to x and hands over the new r.
void logd3(double** r__p, std::int32_t** r__rc__p, double* x, std::int32_t* x__rc);

// The sum of r in ascending index order, one running double. Consumes the
// reference to r.
double plusreduce(double* r, std::int32_t* r__rc);

// Copies the NUL-terminated `source` into `destination` without a
// terminator, turning the backslash pairs \n \t \v \b \r \f \a \" into the
// characters they name; any other backslash is copied as it is. The
// destination needs room for as many characters as the source has.
void String2Array(char* destination, const char* source);

// Makes a NUL-terminated string of the first `length` characters of ar.
// A sole-owned array whose last character already is NUL is handed on as it
// is; otherwise the characters up to the first NUL are copied into a new
// string of length + 1 bytes, padded with NULs. Consumes the reference to ar
// and hands over str.
void to_string(char** str__p, std::int32_t** str__rc__p, char* ar, std::int32_t* ar__rc,
               std::int32_t length);

} // namespace ratiosum
