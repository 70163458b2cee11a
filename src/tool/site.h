// A school's site laid out for its web server's user: the depot folder, the document root
// with the maker's pictures, and the program's folder with web_muno.ini and the folders the
// program writes to. `webmuno site` does it once and again after every update; the Debian
// package runs it when installed; `webmuno serve` lays out the demo the same way.
//
//   DEPOT/                      owned by the user, 0750: depot.sqlite (0640), log_web.txt
//   ROOT/                       root's, 0755: munologo.jpg munobmp47.jpg info.gif doc.gif book.bmp
//   ROOT/cgi-bin/               root's, 0755: web_muno.cgi, web_muno.ini (0644),
//                               smtp.ini (root:group of the user, 0640, only when the school has one)
//   ROOT/cgi-bin/web_muno_images/, elevbilleder/, <prefix>underskrifter/   owned by the user, 0755
#pragma once
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace tool {

// The pictures the pages link at the document root ("/munologo.jpg" ...).
const std::vector<std::string>& makerPictureNames();

// Draws the maker's pictures into DIR (created when missing) with ImageMagick; a picture
// already there is kept. Throws std::runtime_error when ImageMagick fails.
void drawMakerPictures(const std::filesystem::path& dir);

// Draws the maker's table background tile, "WebMUNO farvekode.jpg", into DIR unless it is
// there: the start page's style links it when the depot shows its colour code instead of a
// picture (webparam.billede).
void drawBackgroundTile(const std::filesystem::path& dir);

// Draws one picture with ImageMagick unless the file exists.
void drawPicture(const std::filesystem::path& file, const std::vector<std::string>& drawing);

// Runs a program (no shell) and waits; the exit status, or -1 when it could not start.
int runProgram(const std::vector<std::string>& argv, bool quiet = false);

// Copies over an existing file through a temporary name, so that a request running the old
// program at this moment keeps its file.
void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

void writeFile(const std::filesystem::path& file, const std::string& bytes);

// The folder of the running webmuno program.
std::filesystem::path ownDirectory();

// The folders below the program's folder that the program writes to: the background
// picture it fetches, the student pictures and the signature lists (with the prefix that
// web_muno.ini gives after "&").
std::vector<std::filesystem::path> writableProgramFolders(const std::filesystem::path& cgiBin,
                                                          const std::string& signaturePrefix);

// web_muno.ini of a new site: the depot folder and the Ludus delay, CR LF line ends.
std::string newWebMunoIni(const std::filesystem::path& depotDir);

struct SiteOptions {
  std::filesystem::path depotDir;  // the depot's folder; an empty depot is made when it has none
  std::filesystem::path root;      // the document root; the program's folder is ROOT/cgi-bin
  std::string user = "www-data";   // the web server's user
  std::filesystem::path cgi;       // the program to install; empty: the one beside webmuno
  std::filesystem::path pictures;  // the maker's pictures to copy; empty: the installed ones, else drawn
};

// Lays out (or brings back in order) the site and reports what it did on `out`.
void layOutSchoolSite(const SiteOptions& options, std::ostream& out);

}  // namespace tool
