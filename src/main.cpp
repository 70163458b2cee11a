// web_muno.cgi: the web server starts it once per request; a FastCGI process manager
// starts it once and hands it request after request.
#include <cstdio>

#include "data/engine.h"
#include "frame/actions.h"
#include "frame/fastcgi.h"

int main() {
  const bool persistent = frame::startedByFastCgiManager();
  data::configureSqliteProcess(!persistent);
  if (persistent) return frame::runFastCgi();
  return frame::runCgi(stdin, stdout);
}
