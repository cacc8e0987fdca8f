#include "plain.h"

static const char str[11] = "abcdefghijk";

static ALIGNED char x[CAPACITY * CAPACITY];
static ALIGNED char y[CAPACITY * CAPACITY];
static ALIGNED int result[CAPACITY * CAPACITY];

/* x(i, j) is letter p mod 11 of the alphabet, p numbering the block row by
 * row; y is its transpose, built along its rows. */
static void fill(int n) {
  int p = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      COLUMN(x, j)[i] = str[p % 11];
      ++p;
    }
  }
  for (int i = 0; i < n; ++i) {
    const char *xi = COLUMN(x, i);
    for (int j = 0; j < n; ++j) {
      COLUMN(y, j)[i] = xi[j];
    }
  }
}

KEEP_ROW_WALK static int count_by_rows(int n) {
  int count = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      count += COLUMN(result, j)[i] != 0;
    }
  }
  return count;
}

/* Column j of result starts true and is and-ed with column k of x against
 * the one character y(k, j); every step writes its element, and a false one
 * compares nothing. */
static int charmatch_sweep(int n) {
  fill(n);
  for (int j = 0; j < n; ++j) {
    int *rj = COLUMN(result, j);
    for (int i = 0; i < n; ++i) {
      rj[i] = 1;
    }
  }
  for (int j = 0; j < n; ++j) {
    int *rj = COLUMN(result, j);
    const char *yj = COLUMN(y, j);
    for (int k = 0; k < n; ++k) {
      const char *xk = COLUMN(x, k);
      const char c = yj[k];
      for (int i = 0; i < n; ++i) {
        rj[i] = rj[i] && xk[i] == c;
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
