#include "plain.h"

static const char str[11] = "abcdefghijk";

static ALIGNED char x[CAPACITY * CAPACITY];
static ALIGNED char y[CAPACITY * CAPACITY];
static ALIGNED char xt[CAPACITY * CAPACITY];
static ALIGNED int result[CAPACITY * CAPACITY];

/* x(i, j) is letter p mod 11 of the alphabet, p numbering the block row by
 * row; y and xt are its transpose, each built
 * along its rows. */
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
  for (int i = 0; i < n; ++i) {
    const char *xi = COLUMN(x, i);
    for (int j = 0; j < n; ++j) {
      COLUMN(xt, j)[i] = xi[j];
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

/* Column i of xt against column j of y, up to the first unequal pair. */
static int charmatch_flipped(int n) {
  fill(n);
  for (int i = 0; i < n; ++i) {
    const char *xti = COLUMN(xt, i);
    for (int j = 0; j < n; ++j) {
      const char *yj = COLUMN(y, j);
      int k = 0;
      while (k < n && xti[k] == yj[k]) {
        ++k;
      }
      COLUMN(result, j)[i] = k == n;
    }
  }
  return count_by_rows(n);
}

int main(void) {
  const int n = read_order();
  printf("%10d\n", n < 1 ? 0 : charmatch_flipped(n));
  return 0;
}
