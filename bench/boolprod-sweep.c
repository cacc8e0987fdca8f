#include "plain.h"

static const unsigned char init[6] = {0, 1, 1, 0, 0, 0};

static unsigned char x[CAPACITY * CAPACITY];
static unsigned char y[CAPACITY * CAPACITY];
static unsigned char result[CAPACITY * CAPACITY];

static int boolprod_sweep(int n) {
  int p = 0;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      AT(x, i, j) = init[p % 6];
      p = p + 1;
    }
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      AT(y, i, j) = AT(x, j, i);
    }
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      AT(result, i, j) = 0;
    }
  }
  for (int j = 1; j <= n; ++j) {
    for (int k = 1; k <= n; ++k) {
      if (AT(y, k, j) != 0) {
        for (int i = 1; i <= n; ++i) {
          AT(result, i, j) = AT(result, i, j) != 0 ? 1 : AT(x, i, k);
        }
      }
    }
  }
  int count = 0;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      if (AT(result, i, j) != 0) {
        count = count + 1;
      }
    }
  }
  return count;
}

int main(void) {
  const int n = read_order();
  printf("%12d\n", n < 1 ? 0 : boolprod_sweep(n));
  return 0;
}
