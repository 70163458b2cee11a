// The persistent mode of web_muno.cgi (see fastcgi.cpp).
#pragma once

namespace frame {

// True when a FastCGI process manager started the program: stdin is a listening socket.
bool startedByFastCgiManager();

// Serves FastCGI requests until the process manager stops the process (SIGTERM,
// SIGUSR1) or the socket fails. Returns the exit code.
int runFastCgi();

}  // namespace frame
