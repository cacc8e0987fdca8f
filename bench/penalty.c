/* The abstraction penalty: every program of the suite against the same loops
 * written in plain C, built by each C compiler, all run as whole processes at
 * one order, interleaved run by run (A B1 B2 A B1 B2 ...) so that a drift of
 * the machine's speed hits them alike.
 *
 *   abstraction-penalty [-k RUNS] [-n ORDER] [-c CPU] [-t TARGET]
 *                       SUITE_DIR LABEL=PLAIN_DIR... -- NAME:CAPACITY...
 *
 * For each program it prints the median wall time of the suite's program (A)
 * and of each plain C build (B1, B2, ...: gcc=DIR, clang=DIR), the median of
 * the pairwise time ratios of A to the fastest plain build (the one of the
 * lowest median), the peak memory of A and of that build, and the median of
 * the pairwise ratios of A to each plain build in turn (a build of the suite
 * is also judged against the plain build of its own compiler), at order 0
 * (start-up alone) and at the program's capacity, or at -n ORDER (a capacity
 * of 0 marks a program that reads no order: one row); then the ratio of the
 * summed medians at capacity. Every record must be equal, byte for byte.
 * The options come before the folders. -c pins the runner, and so every program it starts, to one processor;
 * -t names the instruction set the programs were built for, in the title.
 *
 * It is linked statically and stays small: a child's peak memory cannot read
 * below the peak of the process it was forked from. */
#define _GNU_SOURCE
#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { max_runs = 101, max_plain = 4, record_size = 256 };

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

/* A plain C build of the programs: its label and folder. */
struct plain_build {
  const char *label;
  const char *dir;
};

struct figures {
  double seconds;
  double kib;
};

struct row {
  struct figures a;
  struct figures plain[max_plain];
  int fastest; /* the plain build of the lowest median */
  double ratio_to[max_plain]; /* median of A over each plain build, run by run */
  int ok;
};

static int same_record(const struct run *a, const struct run *b) {
  return a->ok && b->ok && strcmp(a->record, b->record) == 0;
}

/* Runs A and every plain build in turn, one uncounted run each first. */
static struct row compare(const char *a, char plain[][4096], int plains, int order, int runs) {
  double seconds_a[max_runs], kib_a[max_runs];
  double seconds[max_plain][max_runs], kib[max_plain][max_runs];
  struct row result = {.ok = 1};
  const struct run warm_a = run_once(a, order);
  for (int p = 0; p < plains; ++p) {
    const struct run warm = run_once(plain[p], order);
    if (!same_record(&warm_a, &warm)) {
      fprintf(stderr, "abstraction-penalty: at order %d, %s (status ok: %d) wrote:\n%s"
              "and %s (status ok: %d) wrote:\n%s", order, a, warm_a.ok, warm_a.record, plain[p],
              warm.ok, warm.record);
      result.ok = 0;
    }
  }
  if (!result.ok) {
    return result;
  }
  for (int r = 0; r < runs; ++r) {
    const struct run run_a = run_once(a, order);
    result.ok = result.ok && same_record(&run_a, &warm_a);
    seconds_a[r] = run_a.sample.seconds;
    kib_a[r] = (double)run_a.sample.peak_kib;
    for (int p = 0; p < plains; ++p) {
      const struct run run = run_once(plain[p], order);
      result.ok = result.ok && same_record(&run, &warm_a);
      seconds[p][r] = run.sample.seconds;
      kib[p][r] = (double)run.sample.peak_kib;
    }
  }
  /* The medians sort their samples: the ratios are taken first. */
  result.fastest = 0;
  double ratios[max_plain][max_runs];
  for (int p = 0; p < plains; ++p) {
    for (int r = 0; r < runs; ++r) {
      ratios[p][r] = seconds_a[r] / seconds[p][r];
    }
    result.ratio_to[p] = median(ratios[p], runs);
    result.plain[p].seconds = median(seconds[p], runs);
    result.plain[p].kib = median(kib[p], runs);
    if (result.plain[p].seconds < result.plain[result.fastest].seconds) {
      result.fastest = p;
    }
  }
  result.a.seconds = median(seconds_a, runs);
  result.a.kib = median(kib_a, runs);
  return result;
}

static void print_row(const char *name, int order, const struct row *row, const struct plain_build *plain,
                      int plains) {
  printf("%-18s %6d %11.3f", name, order, row->a.seconds * 1e3);
  for (int p = 0; p < plains; ++p) {
    printf(" %11.3f", row->plain[p].seconds * 1e3);
  }
  printf(" %-6s %7.3f %9.0f %9.0f", plain[row->fastest].label, row->ratio_to[row->fastest], row->a.kib,
         row->plain[row->fastest].kib);
  for (int p = 0; p < plains; ++p) {
    printf(" %9.3f", row->ratio_to[p]);
  }
  printf("%s\n", row->ok ? "" : "  FAILED");
}

static void usage(void) {
  fputs("usage: abstraction-penalty [-k RUNS] [-n ORDER] [-c CPU] [-t TARGET] SUITE_DIR "
        "LABEL=PLAIN_DIR... -- NAME:CAPACITY...\n",
        stderr);
  exit(2);
}

static void pin_to(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET((size_t)cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) {
    perror("abstraction-penalty: sched_setaffinity");
    exit(2);
  }
}

int main(int argc, char **argv) {
  int runs = 11;
  int fixed_order = -1;
  int cpu = -1;
  const char *target = "this build's";
  int option;
  while ((option = getopt(argc, argv, "+k:n:c:t:")) != -1) {
    if (option == 'k') {
      runs = atoi(optarg);
    } else if (option == 'n') {
      fixed_order = atoi(optarg);
    } else if (option == 'c') {
      cpu = atoi(optarg);
    } else if (option == 't') {
      target = optarg;
    } else {
      usage();
    }
  }
  if (runs < 1 || runs >= max_runs || optind >= argc) {
    usage();
  }
  if (cpu >= 0) {
    pin_to(cpu);
  }
  const char *suite_dir = argv[optind++];
  struct plain_build plain[max_plain];
  int plains = 0;
  for (; optind < argc && strcmp(argv[optind], "--") != 0; ++optind) {
    char *equals = strchr(argv[optind], '=');
    if (plains == max_plain || equals == NULL) {
      usage();
    }
    *equals = '\0';
    plain[plains++] = (struct plain_build){argv[optind], equals + 1};
  }
  if (plains == 0 || optind + 1 >= argc) {
    usage();
  }
  ++optind;

  printf("%s programs, %d interleaved runs each%s; A: the suite's program, B: the same loops in "
         "plain C, by each compiler\n", target, runs, cpu >= 0 ? ", pinned" : "");
  printf("%-18s %6s %11s", "program", "n", "A ms");
  for (int p = 0; p < plains; ++p) {
    char heading[64];
    snprintf(heading, sizeof heading, "%s ms", plain[p].label);
    printf(" %11s", heading);
  }
  printf(" %-6s %7s %9s %9s", "best B", "A/B", "A KiB", "B KiB");
  for (int p = 0; p < plains; ++p) {
    char heading[64];
    snprintf(heading, sizeof heading, "A/%s", plain[p].label);
    printf(" %9s", heading);
  }
  printf("\n");
  double total_a = 0;
  double total_b = 0;
  int all_ok = 1;
  for (int i = optind; i < argc; ++i) {
    char name[128];
    int capacity = 0;
    if (sscanf(argv[i], "%127[^:]:%d", name, &capacity) != 2) {
      usage();
    }
    char a[4096];
    char b[max_plain][4096];
    snprintf(a, sizeof a, "%s/%s", suite_dir, name);
    for (int p = 0; p < plains; ++p) {
      snprintf(b[p], sizeof b[p], "%s/%s", plain[p].dir, name);
    }
    /* A program that reads no order (capacity 0) has its one row. */
    if (capacity > 0) {
      const struct row start_up = compare(a, b, plains, 0, runs);
      print_row(name, 0, &start_up, plain, plains);
      all_ok = all_ok && start_up.ok;
    }
    const int order = fixed_order >= 0 && capacity > 0 ? fixed_order : capacity;
    const struct row full = compare(a, b, plains, order, runs);
    print_row(name, order, &full, plain, plains);
    total_a += full.a.seconds;
    total_b += full.plain[full.fastest].seconds;
    all_ok = all_ok && full.ok;
  }
  printf("%-18s %6s %11.3f  best B %.3f ms, A/B %.3f\n", "sum", "", total_a * 1e3, total_b * 1e3,
         total_a / total_b);
  return all_ok ? 0 : 1;
}
