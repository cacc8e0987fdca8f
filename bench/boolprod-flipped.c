#include "plain.h"

static const unsigned char init[6] = {0, 1, 1, 0, 0, 0};

static ALIGNED unsigned char x[CAPACITY * CAPACITY];
static ALIGNED unsigned char y[CAPACITY * CAPACITY];
static ALIGNED unsigned char xt[CAPACITY * CAPACITY];
static ALIGNED unsigned char result[CAPACITY * CAPACITY];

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
    const unsigned char *xi = COLUMN(x, i);
    for (int j = 0; j < n; ++j) {
      COLUMN(y, j)[i] = xi[j];
    }
  }
}

static int count_by_columns(int n) {
  int count = 0;
  for (int j = 0; j < n; ++j) {
    const unsigned char *rj = COLUMN(result, j);
    for (int i = 0; i < n; ++i) {
      count += rj[i] != 0;
    }
  }
  return count;
}

/* Column i of xt against column j of y, all n steps; y(k, j) is read only
 * where xt(k, i) is true and the element is still false. xt is built column
 * by column. */
static int boolprod_flipped(int n) {
  fill_x(n);
  transpose_into_y(n);
  for (int j = 0; j < n; ++j) {
    unsigned char *xtj = COLUMN(xt, j);
    const unsigned char *xj = x + j;
    for (int i = 0; i < n; ++i) {
      xtj[i] = xj[(size_t)i * CAPACITY];
    }
  }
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
  return count_by_columns(n);
}

int main(void) {
  const int n = read_order();
  printf("%12d\n", n < 1 ? 0 : boolprod_flipped(n));
  return 0;
}
