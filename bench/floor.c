/* The floor of any CGI program: a process that prints a fixed response and exits. The
 * benchmark times web_muno.cgi beside it, so that what is measured is the program's own
 * work and not the cost of starting a process. */
#include <stdio.h>

int main(void) {
  static const char response[] =
      "Status: 200 OK\r\n"
      "Content-Type: text/html\r\n"
      "Content-Length: 20\r\n"
      "\r\n"
      "<html>floor</html>\r\n";
  fwrite(response, 1, sizeof response - 1, stdout);
  return 0;
}
