#include "plain.h"

static const unsigned char init[6] = {0, 1, 1, 0, 0, 0};

static ALIGNED unsigned char x[CAPACITY * CAPACITY];
static ALIGNED unsigned char y[CAPACITY * CAPACITY];
static ALIGNED unsigned char result[CAPACITY * CAPACITY];

/* Column k of x is merged into column j of result wherever y(k, j) is true;
 * every step of a merge stores its element, reading x(i, k) only where the
 * element is still false. */
static int boolprod_sweep(int n) {
  fill_rows_bytes(x, n, init, 6);
  transpose_by_rows_bytes(y, x, n);
  set_by_columns_bytes(result, n, 0);
  for (int j = 0; j < n; ++j) {
    unsigned char *rj = COLUMN(result, j);
    const unsigned char *yj = COLUMN(y, j);
    for (int k = 0; k < n; ++k) {
      if (yj[k]) {
        const unsigned char *xk = COLUMN(x, k);
        for (int i = 0; i < n; ++i) {
          rj[i] = rj[i] ? 1 : xk[i];
        }
      }
    }
  }
  return count_true_by_columns_bytes(result, n);
}

int main(void) {
  const int n = read_order();
  printf("%12d\n", n < 1 ? 0 : boolprod_sweep(n));
  return 0;
}
