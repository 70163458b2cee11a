// `webmuno serve`: makes the demo depot when the directory has none, lays out a site the way
// a school deploys the program, and runs lighttpd in the foreground on 127.0.0.1 until
// Ctrl-C. The end-to-end and browser tests use the same layout (`--config-only`).
//
//   DIR/depot.sqlite, log_web.txt            the depot (outside the served tree)
//   DIR/web_muno_images/                      button pictures drawn by `webmuno demo`
//   DIR/site/                                 document root: munologo.jpg, munobmp47.jpg,
//                                             info.gif, doc.gif (the maker's pictures)
//   DIR/site/cgi-bin/                         web_muno.cgi, web_muno.ini, web_muno_images/,
//                                             elevbilleder/ (the program's working directory)
//   DIR/site/lighttpd.conf, log/              the server's configuration and logs
#include "tool/serve.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "frame/html.h"
#include "tool/demo.h"
#include "tool/demo_teachers.h"
#include "tool/depot_file.h"
#include "tool/site.h"

extern char** environ;

namespace tool {
namespace fs = std::filesystem;
namespace {

constexpr const char* kCgiName = "web_muno.cgi";
constexpr const char* kScriptPath = "/cgi-bin/web_muno.cgi";
// The URLs of the settings files (web_muno.ini, smtp.ini, any .ini), with or without a
// path after them, in any letter case.
constexpr const char* kSettingsFilesUrl = "(?i)\\.ini(/|$)";

// The web server's program: Debian puts it in /usr/sbin, which a non-root PATH may lack.
std::string findLighttpd() {
  if (::access("/usr/sbin/lighttpd", X_OK) == 0) return "/usr/sbin/lighttpd";
  if (const char* path = std::getenv("PATH")) {
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
      std::string candidate = dir + "/lighttpd";
      if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  throw std::runtime_error("lighttpd is not installed (run scripts/setup.sh)");
}

// A path written into a configuration file between double quotes.
std::string quotedPath(const fs::path& p) {
  const std::string s = p.string();
  if (s.find_first_of("\"\\\r\n") != std::string::npos)
    throw std::runtime_error("the path " + s +
                             " holds a quote, backslash or line break; choose another folder");
  return "\"" + s + "\"";
}

// Facts read from the depot: the background picture setting and who can sign in.
struct DepotFacts {
  std::string billede;     // webparam.billede
  std::string farve;       // webparam.farve, stored blue-green-red
  std::string lmsSign;     // ftp.LMS_sign: prefix of Ludus links
  std::string lectiokode;  // webparam.lectiokode
  std::vector<std::pair<std::string, std::string>> demoLogins;  // initials, password
  std::string sampleStudent;                                    // "elevnr (name)" of one student
};

std::string firstText(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    if (t) out = reinterpret_cast<const char*>(t);
  }
  sqlite3_finalize(st);
  return out;
}

DepotFacts readDepotFacts(const fs::path& depotFile) {
  DepotFacts facts;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(depotFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return facts;
  }
  facts.billede = firstText(db, "select billede from webparam limit 1");
  facts.farve = firstText(db, "select farve from webparam limit 1");
  facts.lectiokode = firstText(db, "select lectiokode from webparam limit 1");
  facts.lmsSign = firstText(db, "select LMS_sign from ftp limit 1");
  facts.sampleStudent =
      firstText(db,
                "select elevnr || ' (' || fornavn || ' ' || efternavn || ')' from elev2 "
                "order by elevnr limit 1");
  // Only the demo logins this depot really has: DIR may hold a school's own depot.
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "select 1 from lptabel where laerer = ?1 and kode = ?2", -1, &st,
                         nullptr) == SQLITE_OK) {
    std::vector<std::string> initials;
    for (const DemoTeacher& t : demoTeachers()) initials.emplace_back(t.initials);
    initials.emplace_back(kDemoAdminInitials);
    for (const std::string& i : initials) {
      const std::string password = demoPassword(i);
      sqlite3_reset(st);
      sqlite3_bind_text(st, 1, i.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, password.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) facts.demoLogins.emplace_back(i, password);
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return facts;
}

void makeDemoDepot(const fs::path& dir) {
  std::cout << "Creating the demo depot in " << dir.string() << " ..." << std::endl;
  Depot depot = createDepot(dir, false);
  try {
    buildDemoDepot(depot, DemoSizeKind::kNormal, dir / "web_muno_images", localToday());
  } catch (...) {
    // Leave no half-made depot behind: the next start would take it for a whole one.
    depot.close();
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"})
      fs::remove((dir / kDepotFileName).string() + suffix, ignored);
    throw;
  }
}

// The maker's pictures that the pages link at the document root, and the background
// picture that webparam names (the program would otherwise try to fetch it).
void drawSitePictures(const Site& site, const DepotFacts& facts) {
  drawMakerPictures(site.root);
  std::string picture = facts.billede;
  if (picture.find('.') == std::string::npos) picture += ".jpg";
  if (picture != ".jpg" && picture.find('/') == std::string::npos)
    drawPicture(site.cgiBin / "web_muno_images" / picture,
                {"-size", "64x64",
                 "xc:#" + frame::convertColour(facts.farve.empty() ? "FFFFFF" : facts.farve)});
}

bool portIsFree(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return true;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return free;
}

std::string tailOf(const fs::path& file, size_t lines) {
  std::ifstream in(file);
  std::vector<std::string> all;
  for (std::string line; std::getline(in, line);) all.push_back(line);
  std::string out;
  for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
    out += "  " + all[i] + "\n";
  return out;
}

// The text followed by blanks up to `width` characters on screen ("LSØ" is four bytes, three wide).
std::string padded(const std::string& text, size_t width) {
  size_t shown = 0;
  for (unsigned char c : text) shown += (c & 0xC0) != 0x80;
  return text + std::string(shown < width ? width - shown : 1, ' ');
}

void printWelcome(const Site& site, int port, const DepotFacts& facts) {
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  std::cout << "\nWebMUNO demo: " << base << "/\n"
            << "  the program:  " << base << kScriptPath << "\n"
            << "  the depot:    " << (site.depotDir / kDepotFileName).string() << "\n"
            << "  server logs:  " << (site.root / "log").string() << "\n";
  if (!facts.demoLogins.empty()) {
    std::cout << "\nTeachers (initials / password):\n";
    for (size_t i = 0; i < facts.demoLogins.size(); ++i) {
      std::cout << "  " << padded(facts.demoLogins[i].first, 6)
                << padded(facts.demoLogins[i].second, 10)
                << ((i % 5 == 4 || i + 1 == facts.demoLogins.size()) ? "\n" : "");
    }
  }
  if (!facts.sampleStudent.empty())
    std::cout << "\nA student number for the loan lookup: " << facts.sampleStudent << "\n";
  if (!facts.lmsSign.empty() && !facts.demoLogins.empty())
    std::cout << "Ludus hand-over: " << base << kScriptPath << "/ludus?" << facts.lmsSign
              << "&bestilling&" << facts.demoLogins.front().first << "\n";
  std::cout << "\nCtrl-C stops the server.\n" << std::endl;
}

volatile sig_atomic_t gServerPid = 0;
volatile sig_atomic_t gStopAsked = 0;

void forwardSignal(int) {
  gStopAsked = 1;
  if (gServerPid > 0) ::kill(gServerPid, SIGTERM);
}

// Runs lighttpd in the foreground; Ctrl-C, SIGTERM or SIGHUP reach it as SIGTERM, and we
// wait for it to end so that no server outlives the command.
int runLighttpd(const std::string& lighttpd, const Site& site) {
  struct sigaction sa {};
  sa.sa_handler = forwardSignal;
  sigemptyset(&sa.sa_mask);
  sigset_t stops, previous;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(sig, &sa, nullptr);
    sigaddset(&stops, sig);
  }
  // A stop signal that arrives while the server is being started waits until its process
  // id is known, and is forwarded then. The server itself starts with no signal blocked.
  sigprocmask(SIG_BLOCK, &stops, &previous);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &stops);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string config = site.config.string();
  std::vector<char*> args = {const_cast<char*>(lighttpd.c_str()), const_cast<char*>("-D"),
                             const_cast<char*>("-f"), config.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (spawned == 0) gServerPid = pid;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (spawned != 0) throw std::runtime_error("cannot start " + lighttpd);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  gServerPid = 0;
  // Asked to stop, any end is the end we asked for; otherwise the server failed by itself.
  if (gStopAsked || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    std::cout << "\nThe server has stopped." << std::endl;
    return 0;
  }
  std::cerr << "lighttpd stopped by itself (" << (WIFEXITED(status) ? "status " : "signal ")
            << (WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)) << "); the end of "
            << site.errorLog.string() << ":\n"
            << tailOf(site.errorLog, 8);
  return 1;
}

}  // namespace

std::optional<ServeOptions> parseServeArguments(const std::vector<std::string>& args,
                                                std::string& error) {
  ServeOptions options;
  bool haveDir = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const std::string& flag) -> std::optional<std::string> {
      if (a.rfind(flag + "=", 0) == 0) return a.substr(flag.size() + 1);
      if (a == flag && i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    if (a == "--config-only") {
      options.configOnly = true;
    } else if (a == "--fastcgi") {
      options.fastcgi = true;
    } else if (a.rfind("--port", 0) == 0) {
      std::optional<std::string> v = value("--port");
      char* end = nullptr;
      long port = v ? std::strtol(v->c_str(), &end, 10) : 0;
      if (!v || v->empty() || *end || port < 1 || port > 65535) {
        error = "--port needs a number from 1 to 65535";
        return std::nullopt;
      }
      options.port = int(port);
    } else if (a.rfind("--cgi", 0) == 0) {
      std::optional<std::string> v = value("--cgi");
      if (!v || v->empty()) {
        error = "--cgi needs the path of web_muno.cgi";
        return std::nullopt;
      }
      options.cgi = *v;
    } else if (a.rfind("--", 0) == 0 || haveDir) {
      error = "unexpected argument " + a;
      return std::nullopt;
    } else {
      options.dir = a;
      haveDir = true;
    }
  }
  return options;
}

std::string lighttpdConfig(const Site& site, int port, bool fastcgi) {
  const fs::path log = site.root / "log";
  std::string c;
  c += "# lighttpd for the WebMUNO demo site; written by `webmuno serve`, rewritten on every "
       "start.\n";
  c += std::string("server.modules = ( \"mod_access\", \"mod_setenv\", ") +
       (fastcgi ? "\"mod_fastcgi\"" : "\"mod_cgi\"") + ", \"mod_accesslog\", \"mod_redirect\" )\n";
  c += "server.bind = \"127.0.0.1\"\n";
  c += "server.port = " + std::to_string(port) + "\n";
  c += "server.document-root = " + quotedPath(site.root) + "\n";
  c += "server.errorlog = " + quotedPath(log / "error.log") + "\n";
  c += "server.breakagelog = " + quotedPath(log / "cgi-stderr.log") + "\n";
  c += "accesslog.filename = " + quotedPath(log / "access.log") + "\n";
  c += "server.pid-file = " + quotedPath(site.root / "lighttpd.pid") + "\n";
  c += "mimetype.assign = ( \".jpg\" => \"image/jpeg\", \".gif\" => \"image/gif\", \".png\" => "
       "\"image/png\",\n"
       "                    \".css\" => \"text/css\", \".html\" => \"text/html\" )\n";
  c += "# The program answers every path below its name (/cgi-bin/web_muno.cgi/bestilling ...);\n"
       "# the pictures beside it are plain files.\n";
  if (!fastcgi) {
    c += "$HTTP[\"url\"] =~ \"^/cgi-bin/\" { cgi.assign = ( \".cgi\" => \"\" ) }\n";
  } else {
    // lighttpd starts the program (bin-path) in its own folder, where web_muno.ini and the
    // picture folders lie, with a listening socket as its stdin; the program then serves
    // request after request. Two processes, so that a long page never holds up the others.
    c += "# lighttpd starts the program once (two processes) and hands it request after request.\n";
    c += "fastcgi.server = ( \"" + std::string(kScriptPath) + "\" => ((\n"
         "  \"socket\" => " + quotedPath(site.root / "log" / "web_muno.socket") + ",\n"
         "  \"bin-path\" => " + quotedPath(site.cgiBin / kCgiName) + ",\n"
         "  \"check-local\" => \"disable\",\n"
         "  \"max-procs\" => 2\n"
         ")) )\n";
  }
  c += "# The settings files (smtp.ini holds the mail password) are never served, not even as\n"
       "# \"smtp.ini/\", which would reach the file with an empty path after it.\n";
  c += "$HTTP[\"url\"] =~ \"" + std::string(kSettingsFilesUrl) + "\" { url.access-deny = ( \"\" ) }\n";
  c += "url.redirect = ( \"^/$\" => \"" + std::string(kScriptPath) + "\" )\n";
  c += "url.redirect-code = 302\n";
  c += "# The pages are Windows-1252 and the program names no charset; browsers that guess take a\n"
       "# short page with one \"\xC3\xA6\" for Baltic. Every answer but the student pictures is "
       "HTML.\n";
  c += "$HTTP[\"url\"] =~ \"^/cgi-bin/web_muno\\.cgi\" {\n"
       "  $HTTP[\"url\"] !~ \"(?i)^/cgi-bin/web_muno\\.cgi/image\" {\n"
       "    setenv.set-response-header = ( \"Content-Type\" => \"text/html; charset=windows-1252\" "
       ")\n"
       "  }\n"
       "}\n";
  c += "# lighttpd gives the program an empty environment: the alias winmuno is the depot.\n";
  c += "setenv.add-environment = ( \"WINMUNO_PATH\" => " + quotedPath(site.depotDir) + " )\n";
  c += "# The pages are Windows-1252: their GET forms send bytes such as %F8 that are not UTF-8.\n";
  c += "server.http-parseopts = ( \"url-invalid-utf8-reject\" => \"disable\" )\n";
  return c;
}

Site layOutSite(const ServeOptions& options) {
  Site site;
  site.depotDir = fs::absolute(options.dir).lexically_normal();
  if (!site.depotDir.has_filename()) site.depotDir = site.depotDir.parent_path();
  site.root = site.depotDir / "site";
  site.cgiBin = site.root / "cgi-bin";
  site.config = site.root / "lighttpd.conf";
  site.errorLog = site.root / "log" / "error.log";
  // web_muno.ini line 1 ends at "&" (the signature folder follows it).
  if (site.depotDir.string().find('&') != std::string::npos)
    throw std::runtime_error("the depot folder's path must not hold \"&\": " +
                             site.depotDir.string());
  quotedPath(site.depotDir);

  fs::path cgi = options.cgi.empty() ? ownDirectory() / kCgiName : options.cgi;
  if (!fs::exists(cgi))
    throw std::runtime_error("cannot find the CGI program " + cgi.string() + " (build it first)");

  if (!fs::exists(site.depotDir / kDepotFileName)) makeDemoDepot(site.depotDir);
  const DepotFacts facts = readDepotFacts(site.depotDir / kDepotFileName);

  fs::create_directories(site.root / "log");
  for (const fs::path& d : writableProgramFolders(site.cgiBin, ""))
    fs::create_directories(d);
  replaceFile(cgi, site.cgiBin / kCgiName);
  fs::permissions(site.cgiBin / kCgiName, fs::perms::owner_all | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read |
                                              fs::perms::others_exec);
  // Line 1: the depot's table directory; line 2: the delay of the Ludus hand-over page.
  writeFile(site.cgiBin / "web_muno.ini", newWebMunoIni(site.depotDir));
  const fs::path images = site.depotDir / "web_muno_images";
  if (fs::is_directory(images))
    fs::copy(images, site.cgiBin / "web_muno_images",
             fs::copy_options::recursive | fs::copy_options::update_existing);
  drawSitePictures(site, facts);
  writeFile(site.config, lighttpdConfig(site, options.port, options.fastcgi));
  return site;
}

int runServeCommand(const std::vector<std::string>& args) {
  std::string error;
  std::optional<ServeOptions> options = parseServeArguments(args, error);
  if (!options) {
    std::cerr << "webmuno serve: " << error << "\n"
              << "usage: webmuno serve [--port N] [--fastcgi] [--config-only] [--cgi PATH] [DIR]\n";
    return 2;
  }
  const std::string lighttpd = findLighttpd();
  const Site site = layOutSite(*options);
  if (runProgram({lighttpd, "-tt", "-f", site.config.string()}) != 0)
    throw std::runtime_error("lighttpd rejects the configuration " + site.config.string());
  if (options->configOnly) {
    std::cout << site.config.string() << "\n";
    return 0;
  }
  if (!portIsFree(options->port))
    throw std::runtime_error("port " + std::to_string(options->port) +
                             " on 127.0.0.1 is in use; choose another with --port N");
  printWelcome(site, options->port, readDepotFacts(site.depotDir / kDepotFileName));
  return runLighttpd(lighttpd, site);
}

}  // namespace tool
