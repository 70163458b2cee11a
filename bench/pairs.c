/* pairs RUNS WARMUP BODY PROGRAM_A -- PROGRAM_B: runs the two programs one after the
 * other, RUNS times in turn (A, B, A, B, ...), after WARMUP such pairs that are not
 * counted, each with the file BODY as its standard input ("-" for none) and its output
 * thrown away. Taking the two in turn lets a busy machine disturb both alike.
 *
 * Prints one line: the median wall time of A and of B in ms, the median of the per-pair
 * ratios A/B, and the mean CPU time (user + system) of A and of B in ms. */
#include "process_timing.h"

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
