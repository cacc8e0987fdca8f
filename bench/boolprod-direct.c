#include "plain.h"

static const unsigned char init[6] = {0, 1, 1, 0, 0, 0};

static unsigned char x[CAPACITY * CAPACITY];
static unsigned char y[CAPACITY * CAPACITY];
static unsigned char result[CAPACITY * CAPACITY];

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

static int boolprod_direct(int n) {
  int p = 0;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      AT(x, i, j) = init[p % 6];
      p = p + 1;
    }
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      AT(y, i, j) = AT(x, j, i);
    }
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      unsigned char element = 0;
      for (int k = 1; k <= n; ++k) {
        if (AT(x, i, k) != 0) {
          element = element != 0 ? element : AT(y, k, j);
        }
      }
      AT(result, i, j) = element;
    }
  }
  return count_by_rows(n);
}

int main(void) {
  const int n = read_order();
  printf("%12d\n", n < 1 ? 0 : boolprod_direct(n));
  return 0;
}
