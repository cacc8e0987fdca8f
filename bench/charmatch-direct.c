#include "plain.h"

static const char str[11] = "abcdefghijk";

static ALIGNED char x[CAPACITY * CAPACITY];
static ALIGNED char y[CAPACITY * CAPACITY];
static ALIGNED int result[CAPACITY * CAPACITY];

/* Row i of x against column j of y, all n steps, comparing nothing after
 * the first unequal pair. */
static int charmatch_direct(int n) {
  fill_rows_chars(x, n, str, 11);
  transpose_by_rows_chars(y, x, n);
  for (int i = 0; i < n; ++i) {
    const char *xi = x + i;
    for (int j = 0; j < n; ++j) {
      const char *yj = COLUMN(y, j);
      int equal = 1;
      for (int k = 0; k < n; ++k) {
        if (equal && xi[(size_t)k * CAPACITY] != yj[k]) {
          equal = 0;
        }
      }
      COLUMN(result, j)[i] = equal;
    }
  }
  return count_true_by_rows_ints(result, n);
}

int main(void) {
  const int n = read_order();
  printf("%10d\n", n < 1 ? 0 : charmatch_direct(n));
  return 0;
}
