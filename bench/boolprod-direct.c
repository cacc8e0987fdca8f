#include "plain.h"

static const unsigned char init[6] = {0, 1, 1, 0, 0, 0};

static ALIGNED unsigned char x[CAPACITY * CAPACITY];
static ALIGNED unsigned char y[CAPACITY * CAPACITY];
static ALIGNED unsigned char result[CAPACITY * CAPACITY];

/* Row i of x against column j of y, all n steps; y(k, j) is read only where
 * x(i, k) is true and the element is still false. y is built column by
 * column. */
static int boolprod_direct(int n) {
  fill_rows_bytes(x, n, init, 6);
  transpose_by_columns_bytes(y, x, n);
  for (int i = 0; i < n; ++i) {
    const unsigned char *xi = x + i;
    for (int j = 0; j < n; ++j) {
      const unsigned char *yj = COLUMN(y, j);
      unsigned char element = 0;
      for (int k = 0; k < n; ++k) {
        if (xi[(size_t)k * CAPACITY]) {
          element = element ? 1 : yj[k];
        }
      }
      COLUMN(result, j)[i] = element;
    }
  }
  return count_true_by_rows_bytes(result, n);
}

int main(void) {
  const int n = read_order();
  printf("%12d\n", n < 1 ? 0 : boolprod_direct(n));
  return 0;
}
