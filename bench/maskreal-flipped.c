#include "plain.h"

static ALIGNED unsigned char x[CAPACITY * CAPACITY];
static ALIGNED double y[CAPACITY * CAPACITY];
static ALIGNED double result[CAPACITY * CAPACITY];

/* y(i, j) is its column-by-column position plus one half; the mask x(i, j)
 * is true where the whole part of y(j, i) is a multiple of 10, built row by
 * row; the product in the order i, j, k reads the mask down column i and
 * y(k, j) only where it is true; the total summed column by column. */
static double maskreal_flipped(int n) {
  for (int j = 0; j < n; ++j) {
    double *yj = COLUMN(y, j);
    const int o = j * n;
    for (int i = 0; i < n; ++i) {
      yj[i] = ((i + 1) + (o + 0.5)) - 1.0;
    }
  }
  for (int i = 0; i < n; ++i) {
    const double *yi = COLUMN(y, i);
    for (int j = 0; j < n; ++j) {
      COLUMN(x, j)[i] = (int)yi[j] % 10 == 0;
    }
  }
  for (int i = 0; i < n; ++i) {
    const unsigned char *xi = COLUMN(x, i);
    for (int j = 0; j < n; ++j) {
      const double *yj = COLUMN(y, j);
      double sum = 0.0;
      for (int k = 0; k < n; ++k) {
        if (xi[k]) {
          sum += yj[k];
        }
      }
      COLUMN(result, j)[i] = sum;
    }
  }
  double total = 0.0;
  for (int j = 0; j < n; ++j) {
    const double *rj = COLUMN(result, j);
    for (int i = 0; i < n; ++i) {
      total += rj[i];
    }
  }
  return total;
}

int main(void) {
  const int n = read_order();
  print_real_form(n < 1 ? 0.0 : maskreal_flipped(n));
  return 0;
}
