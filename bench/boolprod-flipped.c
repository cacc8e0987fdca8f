#include "plain.h"

static const unsigned char init[6] = {0, 1, 1, 0, 0, 0};

static unsigned char x[CAPACITY * CAPACITY];
static unsigned char y[CAPACITY * CAPACITY];
static unsigned char xt[CAPACITY * CAPACITY];
static unsigned char result[CAPACITY * CAPACITY];

static int boolprod_flipped(int n) {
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
      AT(xt, i, j) = AT(x, j, i);
    }
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      unsigned char element = 0;
      for (int k = 1; k <= n; ++k) {
        if (AT(xt, k, i) != 0) {
          element = element != 0 ? element : AT(y, k, j);
        }
      }
      AT(result, i, j) = element;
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
  printf("%12d\n", n < 1 ? 0 : boolprod_flipped(n));
  return 0;
}
