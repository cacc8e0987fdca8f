#include "plain.h"

static const char str[11] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'};

static char x[CAPACITY * CAPACITY];
static char y[CAPACITY * CAPACITY];
static int result[CAPACITY * CAPACITY];

KEEP_ROW_WALK static int count_by_rows(int n) {
  int count = 0;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (AT(result, i, j) != 0) {
        count = count + 1;
      }
    }
  }
  return count;
}

static int charmatch_sweep(int n) {
  int p = 0;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      AT(x, i, j) = str[p % 11];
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
      AT(result, i, j) = 1;
    }
  }
  for (int j = 1; j <= n; ++j) {
    for (int k = 1; k <= n; ++k) {
      for (int i = 1; i <= n; ++i) {
        AT(result, i, j) = AT(result, i, j) != 0 && AT(x, i, k) == AT(y, k, j) ? 1 : 0;
      }
    }
  }
  return count_by_rows(n);
}

int main(void) {
  const int n = read_order();
  printf("%10d\n", n < 1 ? 0 : charmatch_sweep(n));
  return 0;
}
