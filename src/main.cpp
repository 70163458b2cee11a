// web_muno.cgi: the web server starts it once per request; a FastCGI process manager
// starts it once and hands it request after request.
#include <cstdio>

#include "frame/actions.h"
#include "frame/fastcgi.h"

int main() {
  if (frame::startedByFastCgiManager()) return frame::runFastCgi();
  return frame::runCgi(stdin, stdout);
}
