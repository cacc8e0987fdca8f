#include "plain.h"

static ALIGNED double x[CAPACITY * CAPACITY];
static ALIGNED double y[CAPACITY * CAPACITY];
static ALIGNED double result[CAPACITY * CAPACITY];

/* x(i, j) is its row-by-row position plus one half, y its transpose; the
 * product in the order i, j, k, row i of x against column j of y; the total
 * summed row by row. */
static double real_direct(int n) {
  for (int i = 0; i < n; ++i) {
    const int o = i * n;
    for (int j = 0; j < n; ++j) {
      COLUMN(x, j)[i] = ((o + 0.5) + (j + 1)) - 1.0;
    }
  }
  for (int i = 0; i < n; ++i) {
    const double *xi = COLUMN(x, i);
    for (int j = 0; j < n; ++j) {
      COLUMN(y, j)[i] = xi[j];
    }
  }
  for (int i = 0; i < n; ++i) {
    const double *xi = x + i;
    for (int j = 0; j < n; ++j) {
      const double *yj = COLUMN(y, j);
      double sum = 0.0;
      for (int k = 0; k < n; ++k) {
        sum += xi[(size_t)k * CAPACITY] * yj[k];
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
  print_real_form(n < 1 ? 0.0 : real_direct(n));
  return 0;
}
