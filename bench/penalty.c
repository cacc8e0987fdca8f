/* The abstraction penalty: every program of the suite against the same loops
 * written in plain C, built by each C compiler, all run as whole processes at
 * one order. Each round runs every build once, in an order shuffled afresh
 * each round, so that neither a drift of the machine's speed nor a fixed
 * place in the round favours one build.
 *
 *   abstraction-penalty [-k ROUNDS] [-n ORDER] [-c CPU|none] [-s SEED] [-t TARGET]
 *                       -o OWN SUITE_DIR LABEL=PLAIN_DIR... -- NAME:CAPACITY...
 *
 * A build of the suite is judged against the plain build of its own
 * compiler, OWN (one of the LABELs: gcc=DIR, clang=DIR): for each program it
 * prints the median wall time of the suite's program (A) and of that build,
 * the median of their ratios round by round, flagged when above the
 * tolerance at the program's capacity, and the peak memory of each; then,
 * as information, each other plain build's median time and A's ratio to
 * it. Rows are at order 0 (start-up alone) and at the program's capacity, or
 * at -n ORDER (a capacity of 0 marks a program that reads no order: one
 * row); then the ratio of the summed medians at capacity, and the cells above
 * the tolerance. Every record must be equal, byte for byte.
 * The options come before the folders. The runner, and so every program it
 * starts, is pinned to one processor: -c CPU, by default the highest one it
 * may run on; -c none leaves it unpinned. -s gives the seed of the shuffles
 * (by default one from the clock, printed so that a run can be repeated);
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

enum { max_runs = 101, max_plain = 4, max_builds = max_plain + 1, record_size = 256 };

/* A ratio to the own compiler's plain build above this is a penalty. */
static const double tolerance = 1.05;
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

/* Build 0 is the suite's program (A), builds 1.. the plain ones. */
struct row {
  struct figures build[max_builds];
  double ratio_to[max_builds]; /* median of A over each build, round by round */
  int ok;
};

static int same_record(const struct run *a, const struct run *b) {
  return a->ok && b->ok && strcmp(a->record, b->record) == 0;
}

/* The builds of one round in a fresh random order (Fisher-Yates). */
static void shuffle(int *order, int count) {
  for (int i = 0; i < count; ++i) {
    order[i] = i;
  }
  for (int i = count - 1; i > 0; --i) {
    const int j = (int)(random() % (i + 1));
    const int kept = order[i];
    order[i] = order[j];
    order[j] = kept;
  }
}

/* Runs every build once uncounted, checking their records agree, then the
 * rounds, each in its own shuffled order. */
static struct row compare(char paths[][4096], int builds, int order, int runs) {
  double seconds[max_builds][max_runs], kib[max_builds][max_runs];
  struct row result = {.ok = 1};
  const struct run warm_a = run_once(paths[0], order);
  for (int b = 1; b < builds; ++b) {
    const struct run warm = run_once(paths[b], order);
    if (!same_record(&warm_a, &warm)) {
      fprintf(stderr, "abstraction-penalty: at order %d, %s (status ok: %d) wrote:\n%s"
              "and %s (status ok: %d) wrote:\n%s", order, paths[0], warm_a.ok, warm_a.record, paths[b],
              warm.ok, warm.record);
      result.ok = 0;
    }
  }
  if (!result.ok) {
    return result;
  }
  for (int r = 0; r < runs; ++r) {
    int turn[max_builds];
    shuffle(turn, builds);
    for (int t = 0; t < builds; ++t) {
      const int b = turn[t];
      const struct run run = run_once(paths[b], order);
      result.ok = result.ok && same_record(&run, &warm_a);
      seconds[b][r] = run.sample.seconds;
      kib[b][r] = (double)run.sample.peak_kib;
    }
  }
  /* The medians sort their samples: the ratios are taken first. */
  double ratios[max_builds][max_runs];
  for (int b = 0; b < builds; ++b) {
    for (int r = 0; r < runs; ++r) {
      ratios[b][r] = seconds[0][r] / seconds[b][r];
    }
    result.ratio_to[b] = median(ratios[b], runs);
  }
  for (int b = 0; b < builds; ++b) {
    result.build[b].seconds = median(seconds[b], runs);
    result.build[b].kib = median(kib[b], runs);
  }
  return result;
}

/* The plain builds in the order they are printed: the own compiler's
 * first, as build numbers of a row. */
struct columns {
  int own;
  int others[max_plain];
  int other_count;
};

static void print_heading(const struct plain_build *plain, const struct columns *columns) {
  char heading[64];
  snprintf(heading, sizeof heading, "A/%s", plain[columns->own - 1].label);
  printf("%-18s %6s %11s %11s %9s %9s %9s", "program", "n", "A ms", "own ms", heading, "A KiB", "own KiB");
  for (int o = 0; o < columns->other_count; ++o) {
    snprintf(heading, sizeof heading, "%s ms", plain[columns->others[o] - 1].label);
    printf(" %11s", heading);
    snprintf(heading, sizeof heading, "A/%s", plain[columns->others[o] - 1].label);
    printf(" %9s", heading);
  }
  printf("\n");
}

/* A row; `judged` marks the order a program is held to the tolerance at. */
static int print_row(const char *name, int order, const struct row *row, const struct columns *columns,
                     int judged) {
  const double own_ratio = row->ratio_to[columns->own];
  const int above = judged && row->ok && own_ratio > tolerance;
  printf("%-18s %6d %11.3f %11.3f %8.3f%s %9.0f %9.0f", name, order, row->build[0].seconds * 1e3,
         row->build[columns->own].seconds * 1e3, own_ratio, above ? "!" : " ", row->build[0].kib,
         row->build[columns->own].kib);
  for (int o = 0; o < columns->other_count; ++o) {
    const int b = columns->others[o];
    printf(" %11.3f %9.3f", row->build[b].seconds * 1e3, row->ratio_to[b]);
  }
  printf("%s\n", row->ok ? "" : "  FAILED");
  return above;
}

static void usage(void) {
  fputs("usage: abstraction-penalty [-k ROUNDS] [-n ORDER] [-c CPU|none] [-s SEED] [-t TARGET] -o OWN "
        "SUITE_DIR LABEL=PLAIN_DIR... -- NAME:CAPACITY...\n",
        stderr);
  exit(2);
}

/* The highest processor this process may run on: the default to pin to. */
static int highest_allowed_cpu(void) {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    perror("abstraction-penalty: sched_getaffinity");
    exit(2);
  }
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
    if (CPU_ISSET((size_t)cpu, &set)) {
      return cpu;
    }
  }
  return 0;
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
  const char *cpu_option = NULL;
  const char *own_label = NULL;
  unsigned seed = (unsigned)time(NULL) ^ (unsigned)getpid();
  const char *target = "this build's";
  int option;
  while ((option = getopt(argc, argv, "+k:n:c:s:t:o:")) != -1) {
    if (option == 'k') {
      runs = atoi(optarg);
    } else if (option == 'n') {
      fixed_order = atoi(optarg);
    } else if (option == 'c') {
      cpu_option = optarg;
    } else if (option == 's') {
      seed = (unsigned)strtoul(optarg, NULL, 10);
    } else if (option == 't') {
      target = optarg;
    } else if (option == 'o') {
      own_label = optarg;
    } else {
      usage();
    }
  }
  if (runs < 1 || runs >= max_runs || optind >= argc || own_label == NULL) {
    usage();
  }
  const int pinned = cpu_option == NULL || strcmp(cpu_option, "none") != 0;
  const int cpu = cpu_option == NULL ? highest_allowed_cpu() : atoi(cpu_option);
  if (pinned) {
    pin_to(cpu);
  }
  srandom(seed);
  /* Each row as it is measured, also into a file or a pipe. */
  setvbuf(stdout, NULL, _IOLBF, 0);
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
  struct columns columns = {.own = 0};
  for (int p = 0; p < plains; ++p) {
    if (strcmp(plain[p].label, own_label) == 0) {
      columns.own = p + 1;
    } else {
      columns.others[columns.other_count++] = p + 1;
    }
  }
  if (columns.own == 0) {
    fprintf(stderr, "abstraction-penalty: -o %s names none of the plain builds\n", own_label);
    exit(2);
  }

  if (pinned) {
    printf("%s programs, %d rounds in shuffled order (seed %u), pinned to processor %d; ", target, runs, seed, cpu);
  } else {
    printf("%s programs, %d rounds in shuffled order (seed %u), unpinned; ", target, runs, seed);
  }
  printf("A: the suite's program, own: the same loops in plain C by %s; the others' ratios are information; "
         "! marks a ratio to own above %.2f at capacity\n", own_label, tolerance);
  print_heading(plain, &columns);
  double total_a = 0;
  double total_own = 0;
  int all_ok = 1;
  int above = 0;
  char above_names[4096] = "";
  for (int i = optind; i < argc; ++i) {
    char name[128];
    int capacity = 0;
    if (sscanf(argv[i], "%127[^:]:%d", name, &capacity) != 2) {
      usage();
    }
    char paths[max_builds][4096];
    snprintf(paths[0], sizeof paths[0], "%s/%s", suite_dir, name);
    for (int p = 0; p < plains; ++p) {
      snprintf(paths[p + 1], sizeof paths[p + 1], "%s/%s", plain[p].dir, name);
    }
    /* A program that reads no order (capacity 0) has its one row. */
    if (capacity > 0) {
      const struct row start_up = compare(paths, plains + 1, 0, runs);
      print_row(name, 0, &start_up, &columns, 0);
      all_ok = all_ok && start_up.ok;
    }
    const int order = fixed_order >= 0 && capacity > 0 ? fixed_order : capacity;
    const struct row full = compare(paths, plains + 1, order, runs);
    if (print_row(name, order, &full, &columns, 1)) {
      ++above;
      const size_t used = strlen(above_names);
      snprintf(above_names + used, sizeof above_names - used, " %s", name);
    }
    total_a += full.build[0].seconds;
    total_own += full.build[columns.own].seconds;
    all_ok = all_ok && full.ok;
  }
  printf("%-18s %6s %11.3f %11.3f %8.3f\n", "sum", "", total_a * 1e3, total_own * 1e3, total_a / total_own);
  if (above > 0) {
    printf("%d of the programs above %.2fx of %s's plain C:%s\n", above, tolerance, own_label, above_names);
  } else {
    printf("every program within %.2fx of %s's plain C\n", tolerance, own_label);
  }
  return all_ok ? 0 : 1;
}
