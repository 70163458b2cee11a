/* fcgi_pairs RUNS WARMUP BODY SOCKET PID -- PROGRAM_B: as pairs.c, with A one request to
 * the persistent web_muno.cgi listening on the Unix socket SOCKET (its process PID): this
 * program's whole environment are the request's variables, SCRIPT_FILENAME names
 * web_muno.cgi in the working folder, and the file BODY is the request's body ("-" for
 * none). A's wall time is the request's, from connecting to the end of the answer; its CPU
 * time is what the persistent process spent (from /proc/PID/stat, summed over all runs).
 * B is run as a process, as in pairs.c. The first answer must be a "Status: 200".
 *
 * Prints one line as pairs.c does: the median wall time of A and of B in ms, the median of
 * the per-pair ratios A/B, and the mean CPU time of A and of B in ms. */
#include "process_timing.h"
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static void fail(const char* what) {
  perror(what);
  exit(2);
}

/* The persistent process's CPU time so far in ms (user + system). */
static double process_cpu_ms(int pid) {
  char path[64], buf[4096];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = fopen(path, "r");
  if (!f) fail(path);
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  char* p = strrchr(buf, ')');
  unsigned long utime = 0, stime = 0;
  /* After ")": state, then fields 4..13; utime and stime are fields 14 and 15. */
  if (!p || sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
    fail("stat");
  return (utime + stime) * 1e3 / sysconf(_SC_CLK_TCK);
}

static char* message;
static size_t message_length;

static void add(const void* data, size_t n) {
  message = realloc(message, message_length + n);
  memcpy(message + message_length, data, n);
  message_length += n;
}

static void record(int type, const char* content, size_t n) {
  do {
    size_t part = n > 65535 ? 65535 : n;
    unsigned char h[8] = {1, (unsigned char)type, 0, 1, (unsigned char)(part >> 8), (unsigned char)part, 0, 0};
    add(h, 8);
    add(content, part);
    content += part;
    n -= part;
  } while (n > 0);
}

static void pair_length(char** out, size_t* len, size_t n) {
  unsigned char b[4] = {(unsigned char)((n >> 24) | 0x80), (unsigned char)(n >> 16), (unsigned char)(n >> 8),
                        (unsigned char)n};
  *out = realloc(*out, *len + 4);
  if (n < 128) {
    (*out)[(*len)++] = (char)n;
  } else {
    memcpy(*out + *len, b, 4);
    *len += 4;
  }
}

/* The whole request, made once: BEGIN_REQUEST, PARAMS, STDIN. */
static void build_request(const char* body_path, const char* script) {
  const unsigned char begin[8] = {0, 1, 0, 0, 0, 0, 0, 0};
  record(1, (const char*)begin, 8);
  char* params = NULL;
  size_t len = 0;
  for (int i = -1; i == -1 || environ[i]; ++i) {
    const char* entry = i < 0 ? script : environ[i];
    const char* eq = strchr(entry, '=');
    if (!eq) continue;
    size_t nl = eq - entry, vl = strlen(eq + 1);
    pair_length(&params, &len, nl);
    pair_length(&params, &len, vl);
    params = realloc(params, len + nl + vl);
    memcpy(params + len, entry, nl);
    memcpy(params + len + nl, eq + 1, vl);
    len += nl + vl;
  }
  record(4, params, len);
  record(4, "", 0);
  if (strcmp(body_path, "-") != 0) {
    FILE* f = fopen(body_path, "rb");
    if (!f) fail(body_path);
    char buf[65536];
    size_t n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    if (n) record(5, buf, n);
  }
  record(5, "", 0);
  free(params);
}

/* One request; returns its wall time. With check, the answer must start "Status: 200". */
static double ask(const char* socket_path, int check) {
  double start = now_ms();
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un addr = {.sun_family = AF_UNIX};
  strncpy(addr.sun_path, socket_path, sizeof addr.sun_path - 1);
  if (s < 0 || connect(s, (struct sockaddr*)&addr, sizeof addr) != 0) fail("connect");
  for (size_t sent = 0; sent < message_length;) {
    ssize_t n = write(s, message + sent, message_length - sent);
    if (n <= 0) fail("write");
    sent += (size_t)n;
  }
  char first[16] = "";
  size_t have = 0;
  unsigned char h[8];
  for (;;) {
    size_t got = 0;
    while (got < 8) {
      ssize_t n = read(s, h + got, 8 - got);
      if (n <= 0) fail("read");
      got += (size_t)n;
    }
    size_t n = ((size_t)h[4] << 8 | h[5]) + h[6];
    char buf[65536 + 256];
    for (size_t r = 0; r < n;) {
      ssize_t k = read(s, buf + r, n - r);
      if (k <= 0) fail("read");
      r += (size_t)k;
    }
    if (h[1] == 6 && have < 12) {
      size_t c = ((size_t)h[4] << 8 | h[5]);
      size_t take = c < 12 - have ? c : 12 - have;
      memcpy(first + have, buf, take);
      have += take;
    }
    if (h[1] == 3) break;
  }
  close(s);
  if (check && strncmp(first, "Status: 200", 11) != 0) {
    fprintf(stderr, "fcgi_pairs: the answer starts %.12s\n", first);
    exit(2);
  }
  return now_ms() - start;
}

int main(int argc, char** argv) {
  if (argc < 8 || strcmp(argv[6], "--") != 0) {
    fprintf(stderr, "usage: fcgi_pairs RUNS WARMUP BODY SOCKET PID -- PROGRAM_B [ARGS]\n");
    return 2;
  }
  int runs = atoi(argv[1]), warmup = atoi(argv[2]), pid = atoi(argv[5]);
  const char* body = argv[3];
  const char* socket_path = argv[4];
  char** b = argv + 7;
  if (runs < 1 || pid < 1) {
    fprintf(stderr, "fcgi_pairs: need RUNS >= 1 and the process's pid\n");
    return 2;
  }
  char cwd[4096], script[4200];
  if (!getcwd(cwd, sizeof cwd)) fail("getcwd");
  snprintf(script, sizeof script, "SCRIPT_FILENAME=%s/web_muno.cgi", cwd);
  build_request(body, script);
  double* wa = malloc(runs * sizeof *wa);
  double* wb = malloc(runs * sizeof *wb);
  double* ratio = malloc(runs * sizeof *ratio);
  double cpu_b = 0, ignored = 0;
  ask(socket_path, 1);
  for (int i = 0; i < warmup; ++i) {
    ask(socket_path, 0);
    run_once(b, body, &ignored);
  }
  double cpu_a = process_cpu_ms(pid);
  for (int i = 0; i < runs; ++i) {
    if (i % 2) {
      wb[i] = run_once(b, body, &cpu_b);
      wa[i] = ask(socket_path, 0);
    } else {
      wa[i] = ask(socket_path, 0);
      wb[i] = run_once(b, body, &cpu_b);
    }
    ratio[i] = wa[i] / wb[i];
  }
  cpu_a = process_cpu_ms(pid) - cpu_a;
  double ma = median(wa, runs), mb = median(wb, runs), mr = median(ratio, runs);
  printf("%.3f %.3f %.3f %.3f %.3f\n", ma, mb, mr, cpu_a / runs, cpu_b / runs);
  return 0;
}
