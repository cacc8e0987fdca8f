#include "plain.h"

static const int init[6] = {0, 1, 1, 0, 0, 0};

static ALIGNED int x[CAPACITY * CAPACITY];
static ALIGNED int y[CAPACITY * CAPACITY];
static ALIGNED int result[CAPACITY * CAPACITY];

/* x(i, j) is init(p mod 6), p numbering the block row by row. */
static void fill_x(int n) {
  int p = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      COLUMN(x, j)[i] = init[p % 6];
      ++p;
    }
  }
}

/* y is the transpose of x, built along its rows. */
static void transpose_into_y(int n) {
  for (int i = 0; i < n; ++i) {
    const int *xi = COLUMN(x, i);
    for (int j = 0; j < n; ++j) {
      COLUMN(y, j)[i] = xi[j];
    }
  }
}

static int count_by_columns(int n) {
  int count = 0;
  for (int j = 0; j < n; ++j) {
    const int *rj = COLUMN(result, j);
    for (int i = 0; i < n; ++i) {
      count += rj[i] != 0;
    }
  }
  return count;
}

/* Column k of x is merged into column j of result wherever y(k, j) is true;
 * every step of a merge stores its element, reading x(i, k) only where the
 * element is still false. */
static int boolprod_wide(int n) {
  fill_x(n);
  transpose_into_y(n);
  for (int j = 0; j < n; ++j) {
    int *rj = COLUMN(result, j);
    for (int i = 0; i < n; ++i) {
      rj[i] = 0;
    }
  }
  for (int j = 0; j < n; ++j) {
    int *rj = COLUMN(result, j);
    const int *yj = COLUMN(y, j);
    for (int k = 0; k < n; ++k) {
      if (yj[k]) {
        const int *xk = COLUMN(x, k);
        for (int i = 0; i < n; ++i) {
          rj[i] = rj[i] ? 1 : xk[i];
        }
      }
    }
  }
  return count_by_columns(n);
}

int main(void) {
  const int n = read_order();
  printf("%12d\n", n < 1 ? 0 : boolprod_wide(n));
  return 0;
}
