#include "plain.h"

static double x[CAPACITY * CAPACITY];
static double y[CAPACITY * CAPACITY];
static double result[CAPACITY * CAPACITY];

static double real_direct(int n) {
  for (int i = 1; i <= n; ++i) {
    const int o = (i - 1) * n;
    for (int j = 1; j <= n; ++j) {
      AT(x, i, j) = ((o + 0.5) + j) - 1.0;
    }
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      AT(y, i, j) = AT(x, j, i);
    }
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      double element = +0.0;
      for (int k = 1; k <= n; ++k) {
        element = element + AT(x, i, k) * AT(y, k, j);
      }
      AT(result, i, j) = element;
    }
  }
  double total = +0.0;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      total = total + AT(result, i, j);
    }
  }
  return total;
}

int main(void) {
  const int n = read_order();
  print_real_form(n < 1 ? 0.0 : real_direct(n));
  return 0;
}
