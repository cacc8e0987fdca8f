/* What the plain C forms of the matrix programs share: the order read with
 * scanf, the record written with printf, and column-major indexing of raw
 * static arrays of CAPACITY x CAPACITY elements (CAPACITY comes from the
 * build). Each program's loops are written out in its own file, step for
 * step as the C++ program states them. */
#ifndef PLAIN_H
#define PLAIN_H

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Element (i, j), 1-based, of a column-major CAPACITY x CAPACITY array. */
#define AT(m, i, j) (m)[((i) - 1) + ((j) - 1) * CAPACITY]

/* g++ would take several rows at once down a column of a row-by-row count;
 * the C++ frame keeps that count's row walk the same way. */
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
