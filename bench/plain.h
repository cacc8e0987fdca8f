/* What the plain C forms of the matrix programs share: the order read with
 * scanf, the record written with printf, and the fills, copies and counts
 * around the products. Each program is written in its
 * own file as a C programmer writes the loops it is defined by: raw static
 * column-major arrays of CAPACITY x CAPACITY elements (CAPACITY comes from
 * the build), 0-based indices, a pointer to each column an inner loop walks,
 * and every value that stays fixed in a loop read once before it. */
#ifndef PLAIN_H
#define PLAIN_H

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The arrays start on a cache line, as a C programmer who lets the compiler
 * vectorise down their columns aligns them: the vector loads and stores of a
 * column whose bytes are a multiple of 64 then never straddle two lines. */
#define ALIGNED _Alignas(64)

/* The start of column j (0-based) of a column-major array. */
#define COLUMN(m, j) ((m) + (size_t)(j) * CAPACITY)

/* g++ would take several rows at once down a column of a row-by-row count,
 * which is the column walk, not the row walk. */
#if defined(__GNUC__) && !defined(__clang__)
#define KEEP_ROW_WALK __attribute__((optimize("no-tree-loop-vectorize")))
#else
#define KEEP_ROW_WALK
#endif

/* The phases around the products that the matrix programs share, written
 * once for each element type and named by its suffix (_chars, _bytes,
 * _ints): the cyclic fill from a table, the two ways of building a
 * transpose, the setting of every element to one value, and the two orders
 * of counting the true elements. */
#define PLAIN_PHASES(suffix, type)                                                  \
  /* m(i, j) = table(p mod length), p numbering the block row by row. */          \
  static inline void fill_rows_##suffix(type *m, int n, const type *table, int length) { \
    int p = 0;                                                                      \
    for (int i = 0; i < n; ++i) {                                                   \
      for (int j = 0; j < n; ++j) {                                                 \
        COLUMN(m, j)[i] = table[p % length];                                        \
        ++p;                                                                        \
      }                                                                             \
    }                                                                               \
  }                                                                                 \
  /* t(i, j) = m(j, i), built along the rows of t. */                               \
  static inline void transpose_by_rows_##suffix(type *t, const type *m, int n) {   \
    for (int i = 0; i < n; ++i) {                                                   \
      const type *mi = COLUMN(m, i);                                                \
      for (int j = 0; j < n; ++j) {                                                 \
        COLUMN(t, j)[i] = mi[j];                                                    \
      }                                                                             \
    }                                                                               \
  }                                                                                 \
  /* t(i, j) = m(j, i), built down the columns of t. */                             \
  static inline void transpose_by_columns_##suffix(type *t, const type *m, int n) { \
    for (int j = 0; j < n; ++j) {                                                   \
      type *tj = COLUMN(t, j);                                                      \
      const type *mj = m + j;                                                       \
      for (int i = 0; i < n; ++i) {                                                 \
        tj[i] = mj[(size_t)i * CAPACITY];                                           \
      }                                                                             \
    }                                                                               \
  }                                                                                 \
  /* Every element of the block set to value, column by column. */              \
  static inline void set_by_columns_##suffix(type *m, int n, type value) {        \
    for (int j = 0; j < n; ++j) {                                                   \
      type *mj = COLUMN(m, j);                                                      \
      for (int i = 0; i < n; ++i) {                                                 \
        mj[i] = value;                                                              \
      }                                                                             \
    }                                                                               \
  }                                                                                 \
  KEEP_ROW_WALK static inline int count_true_by_rows_##suffix(const type *m, int n) { \
    int count = 0;                                                                  \
    for (int i = 0; i < n; ++i) {                                                   \
      for (int j = 0; j < n; ++j) {                                                 \
        count += COLUMN(m, j)[i] != 0;                                              \
      }                                                                             \
    }                                                                               \
    return count;                                                                   \
  }                                                                                 \
  static inline int count_true_by_columns_##suffix(const type *m, int n) {         \
    int count = 0;                                                                  \
    for (int j = 0; j < n; ++j) {                                                   \
      const type *mj = COLUMN(m, j);                                                \
      for (int i = 0; i < n; ++i) {                                                 \
        count += mj[i] != 0;                                                        \
      }                                                                             \
    }                                                                               \
    return count;                                                                   \
  }

PLAIN_PHASES(chars, char)
PLAIN_PHASES(bytes, unsigned char)
PLAIN_PHASES(ints, int)

static inline int read_order(void) {
  int n = 0;
  if (scanf("%d", &n) != 1) {
    fputs("plain: no order on standard input\n", stderr);
    exit(1);
  }
  if (n > CAPACITY) {
    fputs("plain: the order exceeds the capacity\n", stderr);
    exit(1);
  }
  return n;
}

/* The record "(D16.8)" of a finite value: 0.d1..d8 with a two-digit exponent. */
static inline void print_real_form(double value) {
  char scientific[32];
  if (value == 0.0) {
    printf("  0.00000000D+00\n");
    return;
  }
  snprintf(scientific, sizeof scientific, "%.7e", fabs(value));
  const int exponent = atoi(strchr(scientific, 'e') + 1) + 1;
  printf("%2s0.%c%.7sD%c%02d\n", value < 0 ? "-" : "", scientific[0], scientific + 2,
         exponent < 0 ? '-' : '+', abs(exponent));
}

#endif
