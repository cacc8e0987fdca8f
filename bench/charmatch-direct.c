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

/* Row i of x against column j of y, all n steps, comparing nothing after
 * the first unequal pair. */
static int charmatch_direct(int n) {
  fill(n);
  for (int i = 0; i < n; ++i) {
    const char *xi = x + i;
    for (int j = 0; j < n; ++j) {
      const char *yj = COLUMN(y, j);
      int equal = 1;
      for (int k = 0; k < n; ++k) {
        if (equal && xi[(size_t)k * CAPACITY] != yj[k]) {
          equal = 0;
        }
      }
      COLUMN(result, j)[i] = equal;
    }
  }
  return count_by_rows(n);
}

int main(void) {
  const int n = read_order();
  printf("%10d\n", n < 1 ? 0 : charmatch_direct(n));
  return 0;
}
