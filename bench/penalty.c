/* The abstraction penalty: every program of the suite against the same loops
 * in plain C, both run as whole processes at one order, interleaved run by
 * run (A B A B ...) so that a drift of the machine's speed hits both alike.
 *
 *   abstraction-penalty [-k RUNS] [-n ORDER] SUITE_DIR PLAIN_DIR NAME:CAPACITY...
 *
 * For each program it prints the median wall time and peak memory of the
 * suite's program (A) and of the plain C one (B), the median of the pairwise
 * time ratios A/B and the memory difference, at order 0 (start-up alone) and
 * at the program's capacity, or at -n ORDER (a capacity of 0 marks a program
 * that reads no order: one row); then the ratio of the summed medians at
 * capacity. The two records must be equal, byte for byte.
 *
 * It is linked statically and stays small: a child's peak memory cannot read
 * below the peak of the process it was forked from. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { max_runs = 101, record_size = 256 };

struct sample {
  double seconds;
  long peak_kib;
};

struct run {
  char record[record_size];
  int ok;
  struct sample sample;
};

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* Starts the program with the order on its standard input and waits for it;
 * the record is read from its standard output after it ended (one line fits
 * the pipe). */
static struct run run_once(const char *path, int order) {
  struct run result = {.ok = 0};
  int input[2];
  int output[2];
  if (pipe(input) != 0 || pipe(output) != 0) {
    perror("abstraction-penalty: pipe");
    exit(1);
  }
  char text[16];
  const int length = snprintf(text, sizeof text, "%d\n", order);
  if (write(input[1], text, (size_t)length) != length) {
    perror("abstraction-penalty: write");
    exit(1);
  }
  close(input[1]);

  const double start = now();
  const pid_t child = fork();
  if (child < 0) {
    perror("abstraction-penalty: fork");
    exit(1);
  }
  if (child == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    close(input[0]);
    close(output[0]);
    close(output[1]);
    execl(path, path, (char *)NULL);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      perror("abstraction-penalty: wait4");
      exit(1);
    }
  }
  result.sample.seconds = now() - start;
  result.sample.peak_kib = usage.ru_maxrss;
  close(input[0]);
  close(output[1]);
  const ssize_t got = read(output[0], result.record, record_size - 1);
  result.record[got > 0 ? got : 0] = '\0';
  close(output[0]);
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got > 0;
  return result;
}

static int by_value(const void *a, const void *b) {
  const double x = *(const double *)a;
  const double y = *(const double *)b;
  return (x > y) - (x < y);
}

static double median(double *values, int count) {
  qsort(values, (size_t)count, sizeof *values, by_value);
  return count % 2 == 1 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

struct pair {
  double seconds_a, seconds_b, ratio;
  double kib_a, kib_b;
  int ok;
};

/* Runs A and B in turn, one uncounted run each first. */
static struct pair compare(const char *a, const char *b, int order, int runs) {
  double seconds_a[max_runs], seconds_b[max_runs], ratios[max_runs];
  double kib_a[max_runs], kib_b[max_runs];
  const struct run warm_a = run_once(a, order);
  const struct run warm_b = run_once(b, order);
  struct pair result = {.ok = warm_a.ok && warm_b.ok && strcmp(warm_a.record, warm_b.record) == 0};
  if (!result.ok) {
    fprintf(stderr, "abstraction-penalty: at order %d, %s (status ok: %d) wrote:\n%s"
            "and %s (status ok: %d) wrote:\n%s", order, a, warm_a.ok, warm_a.record, b, warm_b.ok,
            warm_b.record);
    return result;
  }
  for (int r = 0; r < runs; ++r) {
    const struct run run_a = run_once(a, order);
    const struct run run_b = run_once(b, order);
    result.ok = result.ok && run_a.ok && run_b.ok;
    seconds_a[r] = run_a.sample.seconds;
    seconds_b[r] = run_b.sample.seconds;
    ratios[r] = run_a.sample.seconds / run_b.sample.seconds;
    kib_a[r] = (double)run_a.sample.peak_kib;
    kib_b[r] = (double)run_b.sample.peak_kib;
  }
  result.seconds_a = median(seconds_a, runs);
  result.seconds_b = median(seconds_b, runs);
  result.ratio = median(ratios, runs);
  result.kib_a = median(kib_a, runs);
  result.kib_b = median(kib_b, runs);
  return result;
}

static void print_row(const char *name, int order, const struct pair *p) {
  printf("%-18s %6d %11.3f %11.3f %7.3f %9.0f %9.0f %+8.0f%s\n", name, order,
         p->seconds_a * 1e3, p->seconds_b * 1e3, p->ratio, p->kib_a, p->kib_b,
         p->kib_a - p->kib_b, p->ok ? "" : "  FAILED");
}

static void usage(void) {
  fputs("usage: abstraction-penalty [-k RUNS] [-n ORDER] SUITE_DIR PLAIN_DIR NAME:CAPACITY...\n",
        stderr);
  exit(2);
}

int main(int argc, char **argv) {
  int runs = 11;
  int fixed_order = -1;
  int option;
  while ((option = getopt(argc, argv, "k:n:")) != -1) {
    if (option == 'k') {
      runs = atoi(optarg);
    } else if (option == 'n') {
      fixed_order = atoi(optarg);
    } else {
      usage();
    }
  }
  if (runs < 1 || runs >= max_runs || argc - optind < 3) {
    usage();
  }
  const char *suite_dir = argv[optind];
  const char *plain_dir = argv[optind + 1];

  printf("%d interleaved runs each; A: the suite's program, B: the same loops in plain C\n", runs);
  printf("%-18s %6s %11s %11s %7s %9s %9s %8s\n", "program", "n", "A ms", "B ms", "A/B",
         "A KiB", "B KiB", "A-B KiB");
  double total_a = 0;
  double total_b = 0;
  int all_ok = 1;
  for (int i = optind + 2; i < argc; ++i) {
    char name[128];
    int capacity = 0;
    if (sscanf(argv[i], "%127[^:]:%d", name, &capacity) != 2) {
      usage();
    }
    char a[4096];
    char b[4096];
    snprintf(a, sizeof a, "%s/%s", suite_dir, name);
    snprintf(b, sizeof b, "%s/%s", plain_dir, name);
    /* A program that reads no order (capacity 0) has its one row. */
    if (capacity > 0) {
      const struct pair start_up = compare(a, b, 0, runs);
      print_row(name, 0, &start_up);
      all_ok = all_ok && start_up.ok;
    }
    const int order = fixed_order >= 0 && capacity > 0 ? fixed_order : capacity;
    const struct pair full = compare(a, b, order, runs);
    print_row(name, order, &full);
    total_a += full.seconds_a;
    total_b += full.seconds_b;
    all_ok = all_ok && full.ok;
  }
  printf("%-18s %6s %11.3f %11.3f %7.3f\n", "sum", "", total_a * 1e3, total_b * 1e3,
         total_a / total_b);
  return all_ok ? 0 : 1;
}
