/* What the plain C forms of the matrix programs share: the order read with
 * scanf and the record written with printf. Each program is written in its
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
