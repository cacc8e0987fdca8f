/* ratiosum on raw static arrays: the clamped relative differences of the
 * 500000-element vector x(j) = j + 0.5, summed in index order. */
#include <stdio.h>

#define LENGTH 500000

static double x[LENGTH];
static double r[LENGTH];

int main(void) {
  for (int j = 0; j < LENGTH; ++j) {
    x[j] = (double)j + 0.5;
  }
  for (int i = 0; i < LENGTH; ++i) {
    const double d = x[i] + 0.01;
    const double numerator = i == 0 ? x[0] : x[i] - x[i - 1];
    const double q = numerator / d;
    double t = 50.0 * q;
    if (50.0 < t) {
      t = 50.0;
    }
    if (t < -50.0) {
      t = -50.0;
    }
    r[i] = t;
  }
  double s = +0.0;
  for (int i = 0; i < LENGTH; ++i) {
    s = s + r[i];
  }
  printf("result: %f\n", s);
  return 0;
}
