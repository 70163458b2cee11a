/* feed FILE PROGRAM [ARGS...]: runs PROGRAM with FILE as its standard input, the way the
 * web server hands a CGI program a posted form. hyperfine without a shell cannot
 * redirect input; this costs one exec and is used for the floor as well. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: feed FILE PROGRAM [ARGS...]\n");
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0 || dup2(fd, 0) < 0) {
    perror(argv[1]);
    return 2;
  }
  close(fd);
  execv(argv[2], argv + 2);
  perror(argv[2]);
  return 127;
}
