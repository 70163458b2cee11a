// `webmuno site`: see site.h.
#include "tool/site.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "data/location.h"
#include "frame/setup.h"
#include "tool/depot_file.h"

// Handed to posix_spawn so each child program gets this process's environment.
extern char** environ;

namespace tool {
namespace fs = std::filesystem;
namespace {

// A full path is needed because posix_spawn, unlike posix_spawnp, does not search PATH.
constexpr const char* kImageMagick = "/usr/bin/convert";  // another `convert` may stand first on PATH
constexpr const char* kCgiName = "web_muno.cgi";
constexpr const char* kColourCodePicture = "WebMUNO farvekode.jpg";

// The web server user's ids from the password database; lchown gives them to the depot and to the
// folders the program writes to.
struct Owner {
  uid_t uid;
  gid_t gid;
};

Owner ownerOf(const std::string& user) {
  errno = 0;
  const struct passwd* pw = ::getpwnam(user.c_str());
  if (!pw) throw std::runtime_error("there is no user " + user + " on this machine");
  return {pw->pw_uid, pw->pw_gid};
}

// lchown changes a symbolic link itself, not its target; on EPERM the message adds the hint to run
// as root.
void setOwner(const fs::path& path, uid_t uid, gid_t gid) {
  if (::lchown(path.c_str(), uid, gid) != 0)
    throw std::runtime_error("cannot give " + path.string() + " its owner: " + std::strerror(errno) +
                             (errno == EPERM ? " (run webmuno site as root)" : ""));
}

// With replace, the mode becomes exactly the given bits, and any others on the file are cleared.
void setMode(const fs::path& path, fs::perms mode) { fs::permissions(path, mode, fs::perm_options::replace); }

// The modes 755, 750, 644 and 640 in octal, named by their value.
constexpr fs::perms kMode755 = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
constexpr fs::perms kMode750 = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
constexpr fs::perms kMode644 = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read;
constexpr fs::perms kMode640 = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;

// The installed pictures of a packaged program: /usr/share/webmuno/pictures beside /usr/bin.
fs::path installedPictures() {
  std::error_code ec;
  // For /usr/bin/webmuno this is /usr/share/webmuno/pictures. The error code keeps is_directory
  // from throwing, and the empty path tells the caller to draw the pictures instead.
  const fs::path dir = ownDirectory().parent_path() / "share" / "webmuno" / "pictures";
  return fs::is_directory(dir, ec) ? dir : fs::path();
}

}  // namespace

// argv[0] must be a path, not a bare name. quiet sends the child's stdout and stderr to /dev/null.
// The result is the child's exit status, or -1 when it cannot be started or ends by a signal.
int runProgram(const std::vector<std::string>& argv, bool quiet) {
  std::vector<char*> args;
  // posix_spawn wants char*, but it does not write through them; the strings in argv outlive the
  // call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  // A signal that interrupts waitpid must not lose the child's status, so the wait is repeated on
  // EINTR.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// /proc/self/exe is Linux's link to the running binary, so a symlink to webmuno still yields the
// folder of the real file.
fs::path ownDirectory() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot find the webmuno program's own folder");
  return self.parent_path();
}

// The stream is checked after the write, so a failed open and a failed write both throw.
void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// The copy goes to a sibling "name.new" that is then renamed over the target. A web server
// starting the program meanwhile sees the old file or the new one, never a half-written copy.
void replaceFile(const fs::path& from, const fs::path& to) {
  fs::path tmp = to;
  tmp += ".new";
  fs::copy_file(from, tmp, fs::copy_options::overwrite_existing);
  fs::rename(tmp, to);
}

// An existing file is kept as it is, so pictures a school placed there survive and a second run
// starts no ImageMagick. The drawing options come first, then the output file.
void drawPicture(const fs::path& file, const std::vector<std::string>& drawing) {
  if (fs::exists(file)) return;
  std::vector<std::string> argv = {kImageMagick};
  argv.insert(argv.end(), drawing.begin(), drawing.end());
  argv.push_back(file.string());
  if (runProgram(argv) != 0) throw std::runtime_error("ImageMagick could not draw " + file.string());
}

// The same five names that drawMakerPictures draws; layOutSchoolSite copies these and sets their
// modes.
const std::vector<std::string>& makerPictureNames() {
  static const std::vector<std::string> names = {"munologo.jpg", "munobmp47.jpg", "info.gif", "doc.gif",
                                                 "book.bmp"};
  return names;
}

void drawMakerPictures(const fs::path& dir) {
  fs::create_directories(dir);
  drawPicture(dir / "munologo.jpg", {"-size", "140x62", "xc:#1F4E79", "-fill", "white", "-gravity", "center",
                                     "-pointsize", "30", "-annotate", "0", "MUNO"});
  drawPicture(dir / "munobmp47.jpg", {"-size", "80x52", "xc:#1F4E79", "-fill", "white", "-gravity", "center",
                                      "-pointsize", "18", "-annotate", "0", "MUNO"});
  drawPicture(dir / "info.gif", {"-size", "16x16", "xc:#2E75B6", "-fill", "white", "-gravity", "center",
                                 "-pointsize", "13", "-annotate", "0", "i"});
  drawPicture(dir / "doc.gif", {"-size", "16x16", "xc:white", "-fill", "none", "-stroke", "#404040", "-draw",
                                "rectangle 3,1 12,14", "-draw", "line 5,5 10,5", "-draw", "line 5,8 10,8",
                                "-draw", "line 5,11 10,11"});
  // The book overview's icon of a title whose cover cannot be shown.
  drawPicture(dir / "book.bmp", {"-size", "20x30", "xc:#8B4513", "-fill", "#F5DEB3", "-draw", "rectangle 3,3 16,26"});
}

void drawBackgroundTile(const fs::path& dir) {
  fs::create_directories(dir);
  drawPicture(dir / kColourCodePicture, {"-size", "64x64", "xc:white"});
}

// Backslashes become slashes, so a Windows-style prefix works: "x\\..\\y" becomes "x/../y", then
// normalises to "y" and gives cgiBin/y/underskrifter. Absolute prefixes, and those that climb out
// with "..", throw.
std::vector<fs::path> writableProgramFolders(const fs::path& cgiBin, const std::string& signaturePrefix) {
  std::string prefix = signaturePrefix;
  for (char& c : prefix)
    if (c == '\\') c = '/';
  const fs::path relative = fs::path(prefix).lexically_normal();
  if (relative.is_absolute() || *relative.begin() == "..")
    throw std::runtime_error("the signature folder of web_muno.ini (after \"&\") must lie inside " +
                             cgiBin.string());
  return {cgiBin / "web_muno_images", cgiBin / "elevbilleder", (cgiBin / relative / "underskrifter").lexically_normal()};
}

// Two lines with CRLF endings: the depot folder, then 1500.
std::string newWebMunoIni(const fs::path& depotDir) { return depotDir.string() + "\r\n1500\r\n"; }

void layOutSchoolSite(const SiteOptions& options, std::ostream& out) {
  // The user is looked up first, so an unknown user throws before anything on disk changes.
  const Owner web = ownerOf(options.user);
  const fs::path depotDir = fs::absolute(options.depotDir).lexically_normal();
  const fs::path root = fs::absolute(options.root).lexically_normal();
  const fs::path cgiBin = root / "cgi-bin";
  if (depotDir.string().find('&') != std::string::npos)
    throw std::runtime_error("the depot folder's path must not hold \"&\": " + depotDir.string());
  // Both paths are absolute, so the depot lies outside the root exactly when the relative path
  // starts with "..". For root /srv/www, the depot /srv/depot gives "../depot" and passes.
  // /srv/www/d gives "d", and the root itself gives "."; both throw.
  const fs::path relativeRoot = depotDir.lexically_relative(root);
  if (relativeRoot.empty() || *relativeRoot.begin() != "..")
    throw std::runtime_error("the depot folder lies inside the document root " + root.string() +
                             ": the web server would hand the depot to anyone");
  // The program beside webmuno in a build, or the installed one (/usr/lib/webmuno beside /usr/bin).
  fs::path cgi = options.cgi;
  // When a build has no program beside webmuno, the installed one is tried (/usr/lib/webmuno for
  // /usr/bin).
  if (cgi.empty()) {
    cgi = ownDirectory() / kCgiName;
    if (!fs::exists(cgi)) cgi = ownDirectory().parent_path() / "lib" / "webmuno" / kCgiName;
  }
  if (!fs::is_regular_file(cgi)) throw std::runtime_error("cannot find the program " + cgi.string());

  // A school's ini that names a depot on PostgreSQL is kept; the folder then holds only
  // the files beside the depot (the log), and no SQLite depot is made there.
  const fs::path ini = cgiBin / "web_muno.ini";
  // The kept ini is read before anything is written, so it alone decides whether a SQLite depot is
  // made.
  bool onPostgres = false;
  if (fs::exists(ini)) {
    std::ifstream kept(ini, std::ios::binary);
    std::stringstream bytes;
    bytes << kept.rdbuf();
    onPostgres = data::isPostgresLocation(frame::parseIni(bytes.str()).location);
  }

  // The depot: the web server's user writes the file, its journal beside it and the log.
  fs::create_directories(depotDir);
  // Only a missing depot is created, and closed at once; an existing one is never rebuilt.
  if (!onPostgres && !fs::exists(depotDir / kDepotFileName)) {
    createDepot(depotDir, false).close();
    out << "made the empty depot " << (depotDir / kDepotFileName).string() << "\n";
  }
  setOwner(depotDir, web.uid, web.gid);
  setMode(depotDir, kMode750);
  // The database, its WAL and shared-memory files and the log are handed over only when they
  // exist.
  for (const char* name : {"depot.sqlite", "depot.sqlite-wal", "depot.sqlite-shm", "log_web.txt"}) {
    const fs::path file = depotDir / name;
    if (!fs::exists(file)) continue;
    setOwner(file, web.uid, web.gid);
    setMode(file, kMode640);
  }
  out << "depot    " << depotDir.string() << " (writable by " << options.user << ")\n";

  // The document root and the program's folder: read-only for the web server.
  fs::create_directories(cgiBin);
  setMode(root, kMode755);
  setMode(cgiBin, kMode755);
  // An explicit pictures folder wins, then the installed one. With neither, the pictures are
  // drawn.
  const fs::path pictures = !options.pictures.empty() ? options.pictures : installedPictures();
  if (pictures.empty()) {
    drawMakerPictures(root);
  } else {
    for (const std::string& name : makerPictureNames())
      if (fs::exists(pictures / name)) replaceFile(pictures / name, root / name);
  }
  // Modes are set only on pictures that exist, since a pictures folder may lack some names.
  for (const std::string& name : makerPictureNames())
    if (fs::exists(root / name)) setMode(root / name, kMode644);
  replaceFile(cgi, cgiBin / kCgiName);
  setMode(cgiBin / kCgiName, kMode755);
  // An existing ini is never rewritten, so a school's settings survive each run.
  if (!fs::exists(ini)) writeFile(ini, newWebMunoIni(depotDir));
  // A connection string may hold the database password: then the ini is kept like
  // smtp.ini, readable by the owner and the web server's group only.
  if (onPostgres) {
    // The effective user keeps ownership and the web server reads through its group. With 640,
    // other users cannot read the connection string.
    setOwner(ini, ::geteuid(), web.gid);
    setMode(ini, kMode640);
  } else {
    setMode(ini, kMode644);
  }
  std::ifstream iniFile(ini, std::ios::binary);
  std::stringstream iniBytes;
  iniBytes << iniFile.rdbuf();
  const frame::IniSettings settings = frame::parseIni(iniBytes.str());
  // A depot that differs from the one laid out here is only reported, never changed.
  if (settings.location != depotDir.string())
    out << "note     " << ini.string() << " names the depot " << data::locationForDisplay(settings.location)
        << ", kept as it is\n";
  // smtp.ini holds the mail password: the owner and the web server's group read it, no one else.
  const fs::path smtp = cgiBin / "smtp.ini";
  if (fs::is_regular_file(smtp)) {
    setOwner(smtp, ::geteuid(), web.gid);
    setMode(smtp, kMode640);
  }
  out << "program  " << (cgiBin / kCgiName).string() << "\n";

  // The folders the program writes to: the fetched background picture, student pictures,
  // signature lists.
  for (const fs::path& folder : writableProgramFolders(cgiBin, settings.signaturePrefix)) {
    fs::create_directories(folder);
    setOwner(folder, web.uid, web.gid);
    setMode(folder, kMode755);
    out << "writable " << folder.string() << "\n";
  }
  // The start page's buttons that came with the depot (the demo draws them beside it), and
  // the maker's background tile; a picture the school put there is kept.
  std::vector<fs::path> images;
  // Only plain files directly in the depot's web_muno_images are taken, not subfolders.
  const fs::path buttons = depotDir / "web_muno_images";
  if (fs::is_directory(buttons))
    for (const fs::directory_entry& e : fs::directory_iterator(buttons))
      if (e.is_regular_file()) images.push_back(e.path());
  // Without a pictures folder the tile is drawn into place. Otherwise the packaged tile joins the
  // copy list.
  if (pictures.empty()) drawBackgroundTile(cgiBin / "web_muno_images");
  else images.push_back(pictures / kColourCodePicture);
  for (const fs::path& image : images) {
    const fs::path target = cgiBin / "web_muno_images" / image.filename();
    // Nothing is overwritten, and a listed source that is missing (a pictures folder without the
    // tile) is skipped.
    if (fs::exists(target) || !fs::exists(image)) continue;
    fs::copy_file(image, target);
    setMode(target, kMode644);
  }
}

}  // namespace tool
