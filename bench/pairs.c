/* pairs RUNS WARMUP BODY PROGRAM_A -- PROGRAM_B: runs the two programs one after the
 * other, RUNS times in turn (A, B, A, B, ...), after WARMUP such pairs that are not
 * counted, each with the file BODY as its standard input ("-" for none) and its output
 * thrown away. Taking the two in turn lets a busy machine disturb both alike.
 *
 * Prints one line: the median wall time of A and of B in ms, the median of the per-pair
 * ratios A/B, and the mean CPU time (user + system) of A and of B in ms. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

/* Runs argv once; returns its wall time and adds its CPU time to *cpu. */
static double run_once(char** argv, const char* body, double* cpu) {
  double start = now_ms();
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    exit(2);
  }
  if (pid == 0) {
    int in = open(strcmp(body, "-") == 0 ? "/dev/null" : body, O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(126);
    execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) {
    perror("wait4");
    exit(2);
  }
  double wall = now_ms() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "pairs: %s ended with status %d\n", argv[0], status);
    exit(2);
  }
  *cpu += usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
          usage.ru_stime.tv_usec / 1e3;
  return wall;
}

static int by_value(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double median(double* v, int n) {
  qsort(v, n, sizeof *v, by_value);
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char** argv) {
  if (argc < 7) {
    fprintf(stderr, "usage: pairs RUNS WARMUP BODY PROGRAM_A [ARGS] -- PROGRAM_B [ARGS]\n");
    return 2;
  }
  int runs = atoi(argv[1]), warmup = atoi(argv[2]);
  const char* body = argv[3];
  char** a = argv + 4;
  char** b = NULL;
  for (int i = 4; i < argc; ++i)
    if (strcmp(argv[i], "--") == 0) {
      argv[i] = NULL;
      b = argv + i + 1;
      break;
    }
  if (runs < 1 || !b || !*b) {
    fprintf(stderr, "pairs: need RUNS >= 1 and two programs\n");
    return 2;
  }
  double* wa = malloc(runs * sizeof *wa);
  double* wb = malloc(runs * sizeof *wb);
  double* ratio = malloc(runs * sizeof *ratio);
  double cpu_a = 0, cpu_b = 0, ignored = 0;
  for (int i = 0; i < warmup; ++i) {
    run_once(a, body, &ignored);
    run_once(b, body, &ignored);
  }
  for (int i = 0; i < runs; ++i) {
    /* Which goes first alternates too, so neither always follows the other. */
    if (i % 2) {
      wb[i] = run_once(b, body, &cpu_b);
      wa[i] = run_once(a, body, &cpu_a);
    } else {
      wa[i] = run_once(a, body, &cpu_a);
      wb[i] = run_once(b, body, &cpu_b);
    }
    ratio[i] = wa[i] / wb[i];
  }
  double ma = median(wa, runs), mb = median(wb, runs), mr = median(ratio, runs);
  printf("%.3f %.3f %.3f %.3f %.3f\n", ma, mb, mr, cpu_a / runs, cpu_b / runs);
  return 0;
}
