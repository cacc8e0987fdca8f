#include "plain.h"

static const char str[11] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'};

static char x[CAPACITY * CAPACITY];
static char y[CAPACITY * CAPACITY];
static char xt[CAPACITY * CAPACITY];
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

static int charmatch_flipped(int n) {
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
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      AT(xt, i, j) = AT(x, j, i);
    }
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      int v = AT(xt, 1, i) == AT(y, 1, j) ? 1 : 0;
      for (int k = 2; k <= n; ++k) {
        if (v != 1) {
          break;
        }
        v = AT(xt, k, i) == AT(y, k, j) ? 1 : 0;
      }
      AT(result, i, j) = v;
    }
  }
  return count_by_rows(n);
}

int main(void) {
  const int n = read_order();
  printf("%10d\n", n < 1 ? 0 : charmatch_flipped(n));
  return 0;
}
