#include "plain.h"

static const unsigned char init[6] = {0, 1, 1, 0, 0, 0};

static ALIGNED unsigned char x[CAPACITY * CAPACITY];
static ALIGNED unsigned char y[CAPACITY * CAPACITY];
static ALIGNED unsigned char xt[CAPACITY * CAPACITY];
static ALIGNED unsigned char result[CAPACITY * CAPACITY];

/* Column i of xt against column j of y, all n steps; y(k, j) is read only
 * where xt(k, i) is true and the element is still false. xt is built column
 * by column. */
static int boolprod_flipped(int n) {
  fill_rows_bytes(x, n, init, 6);
  transpose_by_rows_bytes(y, x, n);
  transpose_by_columns_bytes(xt, x, n);
  for (int i = 0; i < n; ++i) {
    const unsigned char *xti = COLUMN(xt, i);
    for (int j = 0; j < n; ++j) {
      const unsigned char *yj = COLUMN(y, j);
      unsigned char element = 0;
      for (int k = 0; k < n; ++k) {
        if (xti[k]) {
          element = element ? 1 : yj[k];
        }
      }
      COLUMN(result, j)[i] = element;
    }
  }
  return count_true_by_columns_bytes(result, n);
}

int main(void) {
  const int n = read_order();
  printf("%12d\n", n < 1 ? 0 : boolprod_flipped(n));
  return 0;
}
