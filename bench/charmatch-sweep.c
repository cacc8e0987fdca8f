#include "plain.h"

static const char str[11] = "abcdefghijk";

static ALIGNED char x[CAPACITY * CAPACITY];
static ALIGNED char y[CAPACITY * CAPACITY];
static ALIGNED int result[CAPACITY * CAPACITY];

/* Column j of result starts true and is and-ed with column k of x against
 * the one character y(k, j); every step writes its element, and a false one
 * compares nothing. */
static int charmatch_sweep(int n) {
  fill_rows_chars(x, n, str, 11);
  transpose_by_rows_chars(y, x, n);
  set_by_columns_ints(result, n, 1);
  for (int j = 0; j < n; ++j) {
    int *rj = COLUMN(result, j);
    const char *yj = COLUMN(y, j);
    for (int k = 0; k < n; ++k) {
      const char *xk = COLUMN(x, k);
      const char c = yj[k];
      for (int i = 0; i < n; ++i) {
        rj[i] = rj[i] && xk[i] == c;
      }
    }
  }
  return count_true_by_rows_ints(result, n);
}

int main(void) {
  const int n = read_order();
  printf("%10d\n", n < 1 ? 0 : charmatch_sweep(n));
  return 0;
}
