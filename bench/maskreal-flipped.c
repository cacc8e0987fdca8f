#include "plain.h"

static unsigned char x[CAPACITY * CAPACITY];
static double y[CAPACITY * CAPACITY];
static double result[CAPACITY * CAPACITY];

static double maskreal_flipped(int n) {
  for (int j = 1; j <= n; ++j) {
    const int o = (j - 1) * n;
    for (int i = 1; i <= n; ++i) {
      AT(y, i, j) = (i + (o + 0.5)) - 1.0;
    }
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      const int t = (int)AT(y, j, i);
      AT(x, i, j) = t % 10 == 0 ? 1 : 0;
    }
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      double element = +0.0;
      for (int k = 1; k <= n; ++k) {
        if (__builtin_expect(AT(x, k, i) != 0, 0)) {
          element = element + AT(y, k, j);
        }
      }
      AT(result, i, j) = element;
    }
  }
  double total = +0.0;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      total = total + AT(result, i, j);
    }
  }
  return total;
}

int main(void) {
  const int n = read_order();
  print_real_form(n < 1 ? 0.0 : maskreal_flipped(n));
  return 0;
}
