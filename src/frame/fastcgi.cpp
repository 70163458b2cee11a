// The persistent mode: started by a FastCGI process manager (lighttpd's mod_fastcgi,
// Apache's mod_fcgid, spawn-fcgi), the same program answers request after request on the
// listening socket it was given as stdin, with the depot's connection and its prepared
// statements kept warm. Each request gets its own variables, body and answer; what one
// request leaves in the session is reset before the next one (data::Session::endRequest).
#include "frame/fastcgi.h"

#include <fcgiapp.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "data/db.h"
#include "frame/actions.h"

namespace frame {
namespace {

volatile sig_atomic_t stopRequested = 0;

// SIGTERM (the process manager ends the process) and SIGUSR1 (libfcgi's own "finish and
// go"): the request in progress is answered, then the loop ends. The signals are held
// back while a request runs, so that a request is never cut off half way.
extern "C" void onStopSignal(int) {
  stopRequested = 1;
  FCGX_ShutdownPending();
}

void installStopHandlers(sigset_t& stopSignals) {
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a wait for the next request ends at once
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGUSR1, &sa, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // A web server that goes away before the answer is written costs that answer only.
  sigaction(SIGPIPE, &ignore, nullptr);
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGUSR1);
}

// The request's streams as C streams, so the frame reads the body and writes the answer
// the same way in both modes.
ssize_t readStream(void* cookie, char* buffer, size_t size) {
  const int n = FCGX_GetStr(buffer, int(size > 1 << 30 ? 1 << 30 : size), static_cast<FCGX_Stream*>(cookie));
  return n < 0 ? -1 : n;
}

ssize_t writeStream(void* cookie, const char* buffer, size_t size) {
  const int n = FCGX_PutStr(buffer, int(size > 1 << 30 ? 1 << 30 : size), static_cast<FCGX_Stream*>(cookie));
  return n < 0 ? -1 : n;
}

std::FILE* openStream(FCGX_Stream* stream, bool forReading) {
  cookie_io_functions_t io{};
  if (forReading) io.read = readStream;
  else io.write = writeStream;
  return fopencookie(stream, forReading ? "r" : "w", io);
}

// The program's folder of a request: a CGI runs in its script's folder (web_muno.ini and
// the picture folders lie beside it), so the persistent process works in the folder of
// the script the web server names (SCRIPT_FILENAME), or else where it was started.
void enterScriptFolder(const Environment& environment, int startFolder, std::string& current) {
  std::string script = environment.get("SCRIPT_FILENAME");
  const size_t slash = script.rfind('/');
  std::string folder = slash == std::string::npos || slash == 0 ? std::string() : script.substr(0, slash);
  struct stat st;
  if (!folder.empty() && (::stat(script.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) folder.clear();
  if (folder == current) return;
  if (!folder.empty() && ::chdir(folder.c_str()) == 0) {
    current = folder;
    return;
  }
  current.clear();
  if (startFolder >= 0 && ::fchdir(startFolder) != 0) {
    // The start folder is gone: the request reads no ini, as a CGI without one.
  }
}

// The program file this process runs. A new program put in its place (a new build, a
// package update, `webmuno site`) ends the process after the request in progress, and
// the process manager starts the new program: an old program never goes on serving a
// depot that the new one has brought up to its schema.
class ProgramFile {
 public:
  ProgramFile() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return;
    path_.assign(path, size_t(n));
    struct stat st;
    if (::stat(path_.c_str(), &st) == 0) {
      device_ = st.st_dev;
      inode_ = st.st_ino;
    } else {
      path_.clear();
    }
  }
  bool replaced() const {
    if (path_.empty()) return false;
    struct stat st;
    return ::stat(path_.c_str(), &st) != 0 || st.st_dev != device_ || st.st_ino != inode_;
  }

 private:
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace

RequestTimeZone::RequestTimeZone() {
  if (const char* tz = std::getenv("TZ")) {
    startSet_ = currentSet_ = true;
    start_ = current_ = tz;
  }
}

void RequestTimeZone::enter(const Environment& request) {
  const char* tz = request.find("TZ");
  const bool set = tz != nullptr || startSet_;
  const std::string zone = tz ? tz : start_;
  if (set == currentSet_ && zone == current_) return;
  if (set) ::setenv("TZ", zone.c_str(), 1);
  else ::unsetenv("TZ");
  // localtime_r reads the zone once per process unless told it changed.
  tzset();
  currentSet_ = set;
  current_ = zone;
}

bool startedByFastCgiManager() {
  // A process manager hands the program a listening socket as stdin; a web server that
  // starts a CGI gives it a pipe, a file, or a connected socket (Apache's mod_cgid).
  struct stat st;
  if (::fstat(0, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  struct sockaddr_storage peer;
  socklen_t length = sizeof peer;
  return ::getpeername(0, reinterpret_cast<struct sockaddr*>(&peer), &length) != 0 && errno == ENOTCONN;
}

int runFastCgi() {
  sigset_t stopSignals;
  installStopHandlers(stopSignals);
  if (FCGX_Init() != 0) return 1;
  FCGX_Request request;
  if (FCGX_InitRequest(&request, 0, 0) != 0) return 1;
  const int startFolder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const ProgramFile program;
  std::string folder;
  data::Session session;
  RequestTimeZone timeZone;
  while (!stopRequested) {
    if (FCGX_Accept_r(&request) < 0) break;
    // From here until the answer is complete the stop signals wait.
    sigset_t before;
    sigprocmask(SIG_BLOCK, &stopSignals, &before);
    enterScriptFolder(Environment(request.envp), startFolder, folder);
    timeZone.enter(Environment(request.envp));
    std::FILE* body = openStream(request.in, true);
    std::FILE* answer = openStream(request.out, false);
    if (body && answer) {
      serveRequest(RequestContext{Environment(request.envp), body, answer, &session});
    }
    if (body) std::fclose(body);
    if (answer) std::fclose(answer);
    FCGX_Finish_r(&request);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (program.replaced()) break;
  }
  session.close();
  if (startFolder >= 0) ::close(startFolder);
  return 0;
}

}  // namespace frame
