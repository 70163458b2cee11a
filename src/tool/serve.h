// `webmuno serve`: the demo site on 127.0.0.1 through lighttpd, laid out the way a school
// deploys the CGI program (the program, its web_muno.ini and picture folders in cgi-bin/,
// the maker's logo pictures at the document root, the depot outside the served tree).
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tool {

struct ServeOptions {
  std::filesystem::path dir = "demo";  // the depot's table directory; the site goes in DIR/site
  int port = 8080;
  bool configOnly = false;    // lay out the site and write the configuration, start nothing
  bool fastcgi = false;       // the program runs persistently under lighttpd's mod_fastcgi
  std::filesystem::path cgi;  // the CGI program to copy; empty: web_muno.cgi beside webmuno
};

// Reads `[--port N] [--fastcgi] [--config-only] [--cgi PATH] [DIR]` in any order. Returns nullopt and
// sets `error` on a wrong argument.
std::optional<ServeOptions> parseServeArguments(const std::vector<std::string>& args,
                                                std::string& error);

// The folders and files of one laid-out site.
struct Site {
  std::filesystem::path depotDir;  // absolute; holds depot.sqlite, log_web.txt
  std::filesystem::path root;      // document root: DIR/site
  std::filesystem::path cgiBin;    // root/cgi-bin: the program's working directory
  std::filesystem::path config;    // root/lighttpd.conf
  std::filesystem::path errorLog;  // root/log/error.log
};

// The lighttpd configuration of a site on 127.0.0.1:port. Every path is absolute. With
// fastcgi, lighttpd starts the program itself and hands it request after request
// (mod_fastcgi) instead of starting it once per request (mod_cgi).
std::string lighttpdConfig(const Site& site, int port, bool fastcgi = false);

// Creates the demo depot when DIR has none, then lays out the site and writes its
// lighttpd configuration. Throws std::runtime_error with a message for the operator.
Site layOutSite(const ServeOptions& options);

// The whole command: lay out, print the address and the demo logins, run lighttpd in the
// foreground until Ctrl-C. Returns the process exit code.
int runServeCommand(const std::vector<std::string>& args);

}  // namespace tool
