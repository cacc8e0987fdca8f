#include "plain.h"

static ALIGNED unsigned char x[CAPACITY * CAPACITY];
static ALIGNED double y[CAPACITY * CAPACITY];
static ALIGNED double result[CAPACITY * CAPACITY];

/* y(i, j) is its row-by-row position plus one half; the mask x(i, j) is true
 * where the whole part of y(j, i) is odd, built column by column; the
 * product in the order i, j, k reads the mask along row i and y(k, j) only
 * where it is true; the total summed row by row. */
static double maskreal_direct(int n) {
  for (int i = 0; i < n; ++i) {
    const int o = i * n;
    for (int j = 0; j < n; ++j) {
      COLUMN(y, j)[i] = ((j + 1) + (o + 0.5)) - 1.0;
    }
  }
  for (int j = 0; j < n; ++j) {
    unsigned char *xj = COLUMN(x, j);
    const double *yj = y + j;
    for (int i = 0; i < n; ++i) {
      xj[i] = (int)yj[(size_t)i * CAPACITY] % 2 == 1;
    }
  }
  for (int i = 0; i < n; ++i) {
    const unsigned char *xi = x + i;
    for (int j = 0; j < n; ++j) {
      const double *yj = COLUMN(y, j);
      double sum = 0.0;
      for (int k = 0; k < n; ++k) {
        if (xi[(size_t)k * CAPACITY]) {
          sum += yj[k];
        }
      }
      COLUMN(result, j)[i] = sum;
    }
  }
  double total = 0.0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      total += COLUMN(result, j)[i];
    }
  }
  return total;
}

int main(void) {
  const int n = read_order();
  print_real_form(n < 1 ? 0.0 : maskreal_direct(n));
  return 0;
}
