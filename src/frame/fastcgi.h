// The persistent mode of web_muno.cgi (see fastcgi.cpp).
#pragma once
#include <string>

namespace frame {

class Environment;

// The time zone of the persistent process's requests. A CGI reads the time in the zone
// its environment names (TZ, as the web server's configuration gives it, or the machine's
// zone without one); the persistent process takes each request's TZ likewise, and the
// zone it was started with for a request that names none, so that both modes give the
// same dates and stamps.
class RequestTimeZone {
 public:
  RequestTimeZone();  // remembers the zone the process was started with
  void enter(const Environment& request);

 private:
  bool startSet_ = false, currentSet_ = false;
  std::string start_, current_;
};

// True when a FastCGI process manager started the program: stdin is a listening socket.
bool startedByFastCgiManager();

// Serves FastCGI requests until the process manager stops the process (SIGTERM,
// SIGUSR1) or the socket fails. Returns the exit code.
int runFastCgi();

}  // namespace frame
