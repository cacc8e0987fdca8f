/*
 * Counts the pairs (i, j) for which row i of x equals column j of its transpose y, with x filled
 * cyclically from an 11-letter table.
 */
#include "plain.h"

/* Eleven letters fill the array, leaving no terminating null, so the length is passed separately. */
static const char str[11] = "abcdefghijk";

static ALIGNED char x[CAPACITY * CAPACITY];
static ALIGNED char y[CAPACITY * CAPACITY];
static ALIGNED char xt[CAPACITY * CAPACITY];
static ALIGNED int result[CAPACITY * CAPACITY];

/* Column i of xt against column j of y, up to the first unequal pair. */
static int charmatch_flipped(int n) {
  fill_rows_chars(x, n, str, 11);
  transpose_by_rows_chars(y, x, n);
  transpose_by_rows_chars(xt, x, n);
  for (int i = 0; i < n; ++i) {
    const char *xti = COLUMN(xt, i);
    for (int j = 0; j < n; ++j) {
      const char *yj = COLUMN(y, j);
      int k = 0;
      while (k < n && xti[k] == yj[k]) {
        ++k;
      }
      /* k reaches n only if no pair differed; at n = 12, rows 0 and 11 both start at 'a' (132 mod
         11 = 0) and match. */
      COLUMN(result, j)[i] = k == n;
    }
  }
  return count_true_by_rows_ints(result, n);
}

int main(void) {
  const int n = read_order();
  printf("%10d\n", n < 1 ? 0 : charmatch_flipped(n));
  return 0;
}
