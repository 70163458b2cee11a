// Before and after dispatch. See setup.h.
#include "frame/setup.h"

#include "frame/access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <curl/curl.h>

#include "data/location.h"
#include "data/schema.h"
#include "frame/encoding.h"
#include "frame/html.h"
#include "frame/templates.h"

namespace frame {
namespace {

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return out;
}

std::string joinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (a.back() == '/' || a.back() == '\\') return a + b;
  return a + "/" + b;
}

// The whole file; ok is false when it is not a readable regular file. Read with the
// system calls alone: the C++ streams would set up their locale machinery first, which
// costs a request more than reading the few bytes of the ini. A fifo in its place opens
// without waiting for a writer (O_NONBLOCK) and is refused as not a regular file.
std::string readFile(const std::string& path, bool& ok) {
  ok = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st;
  std::string bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    ok = true;
    char block[4096];
    for (;;) {
      const ssize_t n = ::read(fd, block, sizeof block);
      if (n > 0) {
        bytes.append(block, size_t(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        ok = false;
        break;
      }
    }
  }
  ::close(fd);
  return ok ? bytes : std::string();
}

// Fetches the maker's background picture into a local file; a short timeout so a slow
// or absent host never holds up the page. Failure is ignored.
void fetchPicture(const std::string& url, const std::string& file) {
  CURL* curl = curl_easy_init();
  if (!curl) return;
  std::string tmp = file + ".part" + std::to_string(::getpid());
  std::FILE* out = std::fopen(tmp.c_str(), "wb");
  if (!out) {
    curl_easy_cleanup(curl);
    return;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 1000L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 2000L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  CURLcode rc = curl_easy_perform(curl);
  std::fclose(out);
  curl_easy_cleanup(curl);
  if (rc == CURLE_OK) std::rename(tmp.c_str(), file.c_str());
  else std::remove(tmp.c_str());
}

// Text of a webparam field, empty when the table lacks it or it is NULL.
std::string paramText(data::Query& q, std::string_view name) {
  return q.hasField(name) ? q.field(name).asString() : std::string();
}
bool paramBool(data::Query& q, std::string_view name) { return q.hasField(name) && q.field(name).asBoolean(); }

// The fixed lines of the menu block (everything but the last six), from the template.
const std::vector<std::string>& menuHolderFixedLines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> all = templateLines("PageProducer_menuholder");
    if (all.size() > 6) all.resize(all.size() - 6);
    return all;
  }();
  return lines;
}

}  // namespace

IniSettings parseIni(std::string_view bytes) {
  IniSettings ini;
  // Line 1 ends at the first CR or LF: files written on Windows end their lines with CR LF,
  // files typed on the server with LF alone.
  size_t cr = bytes.find_first_of("\r\n");
  std::string line1, line2;
  for (size_t i = 0; i < (cr == std::string_view::npos ? bytes.size() : cr); ++i)
    if (static_cast<unsigned char>(bytes[i]) > 31) line1 += bytes[i];
  if (cr != std::string_view::npos) {
    for (size_t i = cr + 1; i < bytes.size(); ++i) {
      if (bytes[i] == '\r' && bytes[i - 1] == '\r') break;
      if (static_cast<unsigned char>(bytes[i]) > 31) line2 += bytes[i];
    }
  }
  size_t amp = line1.find('&');
  // A PostgreSQL URI separates its own parameters with "&" ("...?host=/run/postgresql&
  // sslmode=disable"): there the signature prefix starts at the first "&" that no "="
  // follows.
  if (data::isPostgresLocation(line1))
    while (amp != std::string::npos && line1.find('=', amp) != std::string::npos) amp = line1.find('&', amp + 1);
  ini.location = line1.substr(0, amp);
  if (amp != std::string::npos) {
    ini.signaturePrefix = line1.substr(amp + 1);
    if (!ini.signaturePrefix.empty() && ini.signaturePrefix.back() != '\\') ini.signaturePrefix += '\\';
    if (ini.signaturePrefix.empty()) ini.signaturePrefix = "\\";
  }
  char* end = nullptr;
  long v = line2.empty() ? 0 : std::strtol(line2.c_str(), &end, 10);
  ini.ludusDelay = (!line2.empty() && end && !*end) ? int(v) : 1500;
  return ini;
}

std::string studentNameExpression(long long elevnavne, const std::string& master, const std::string& code) {
  static const std::string kFull = "elev2.fornavn+\" \"+elev2.efternavn ";
  static const std::string kShort = "elev2.kortnavn ";
  static const std::string kNumber = "cast(elev2.elevnr as char(10)) ";
  if (elevnavne == 0) return kFull;
  const std::string& fallback = elevnavne == 1 ? kShort : kNumber;
  if (master.empty()) return fallback;
  std::string reversed(code.rbegin(), code.rend());
  if (master == code || master == reversed) return kFull;
  return fallback;
}

std::vector<std::string> menuTailLines(const Settings& s, std::string_view path) {
  std::vector<std::string> tail(6);
  bool studentPage = path.find("/form_e") != std::string_view::npos ||
                     (path.size() >= 6 && path.substr(path.size() - 6) == "search");
  bool shown = !s.noMenu;
  tail[0] = "<body " + s.bodyColorAttr + "><center><table><tr><td><ul id=\"nav\">";
  if (shown && (path.empty() || studentPage))
    tail[1] = "<li><a href=\"#\">Opslag elever</a><ul><li><a href=\"<#script>/form_elev\">Samlede udlån</a></li>"
              "<li><a href=\"<#script>/form_elev?hjemkaldte\">Hjemkaldte</a></li></ul></li>";
  if (shown && !studentPage) {
    tail[2] = "<li><a href=\"#\">Oversigt lærer</a><ul><li><a href=\"<#script>/form_laerer_h\">Hvilke hold har bog"
              "</a></li><li><a href=\"<#script>/form_laerer_e?elever\">Hvilke elever har bog</a>";
    tail[3] = "</li><li><a href=\"<#script>/form_laerer_u\">Hvilke bøger har jeg ude på hold</a></li><li><a "
              "href=\"<#script>/form_laerer_u\">Hvilke bøger har et bestemt hold</a></li><li><a "
              "href=\"<#script>/bogoversigt\">Bøger: Oversigt og status</a></li></ul></li>";
    tail[4] = "<li><a href=\"#\">Bestillinger o.l.-lærere</a><ul><li><a href=\"<#script>/Bestilling\">Bestil en bog "
              "til et hold</a></li><li><a href=\"<#script>/form_laerer_u?hjem\">Hjemkald en bog fra et hold</a></li>";
    if (s.summerOrderingOpen)
      tail[4] += "<li><a href=\"<#script>/form_bestil_sommer\">Sommerferiebestillinger</a></li>";
    if (s.yearEndRecallOpen) tail[4] += "<li><a href=\"<#script>/Aarsslutning\">Årsafslutning: hjemkaldelser</a></li>";
    tail[4] += "<li><a href=\"<#script>/Reserver\">Reserver en bog til senere udlevering</a></li></ul></li>";
  }
  tail[5] = "</ul></td></tr></table></center>";
  if (shown) tail[5] += "<br><br><br><br><br><br>";
  return tail;
}

std::vector<std::string> menuBlock(const Settings& s, std::string_view path) {
  std::vector<std::string> lines = menuHolderFixedLines();
  for (auto& l : menuTailLines(s, path)) lines.push_back(std::move(l));
  return lines;
}

std::string TWebModule1::makerUrl(std::string_view path) const {
  std::string h = request.setting("WEBMUNO_MAKER_HOST");
  if (h.empty()) return std::string(path);
  if (h.find("://") == std::string::npos) h = "http://" + h;
  while (!h.empty() && h.back() == '/') h.pop_back();
  return h + std::string(path);
}

namespace {

// A message as one line of the log: every control character (CR, LF, tab, the C1 range,
// the Unicode line separators) becomes a blank, so a value from a request can never end
// the line and forge one of its own.
std::string oneLogLine(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (size_t i = 0; i < message.size(); ++i) {
    const unsigned char c = message[i];
    if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else if (c == 0xC2 && i + 1 < message.size() && (unsigned char)message[i + 1] >= 0x80 &&
               (unsigned char)message[i + 1] <= 0x9F) {
      out += ' ';
      ++i;
    } else if (message.substr(i, 3) == "\xE2\x80\xA8" || message.substr(i, 3) == "\xE2\x80\xA9") {
      out += ' ';
      i += 2;
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace

void TWebModule1::log(const std::string& message) {
  std::string dir = session.aliasDirectory();
  std::string file = joinPath(dir, "log_web.txt");
  if (dir.empty() || !fileExists(file)) return;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%d-%m-%Y,%H:%M:%S", &tm);
  std::FILE* f = std::fopen(file.c_str(), "ab");
  if (!f) return;
  // The log is in Windows-1252, as every file the program writes.
  std::string line = cp1252FromUtf8(std::string(stamp) + "," + oneLogLine(message)) + "\r\n";
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
}

const std::string& TWebModule1::updatedDate() {
  if (!updatedDate_.empty()) return updatedDate_;
  updatedDate_ = "30-12-1899";
  // The loans table's last change is recorded by the store's triggers; fall back to the
  // depot file's modification time.
  try {
    data::Query q(session);
    q.setSql("select changed from wm_changes where tabel = \"ud2\"");
    q.open();
    if (!q.eof()) {
      std::string v = q.field("changed").asString();
      if (v.size() >= 10) updatedDate_ = v.substr(0, 10);
      return updatedDate_;
    }
  } catch (const std::exception&) {
  }
  // A depot on PostgreSQL has no file of its own (a depot.sqlite in the alias's folder is
  // another depot): its record is all there is (`webmuno copy` brings the file's time).
  std::string dir = session.postgresLocation().empty() ? session.databaseDirectory() : std::string();
  struct stat st;
  if (!dir.empty() && ::stat(joinPath(dir, "depot.sqlite").c_str(), &st) == 0) {
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%d-%m-%Y", &tm);
    updatedDate_ = buf;
  }
  return updatedDate_;
}

void WebModule1BeforeDispatch(TWebModule1& m, bool siteSettings) {
  Settings& s = m.settings;
  // 1-2. Script name and folder, Ludus mode.
  s.scriptName = m.request.scriptName();
  s.scriptFolder = s.scriptName.size() >= 12 ? s.scriptName.substr(0, s.scriptName.size() - 12) : std::string();
  s.ludusMode = upperAscii(m.request.pathInfo()).find("LUDUS") != std::string::npos;

  // 3-4. Configuration. The depot keeps its scratch tables in the connection's own
  // memory, so a request needs no folder of its own: nothing is made that a request
  // ended early by the web server could leave behind.
  try {
    if (fileExists("web_muno.ini")) {
      bool ok = false;
      std::string bytes = readFile("web_muno.ini", ok);
      // An ini the web server may not read names no depot: the page says so and names the
      // file, and no table is opened.
      if (!ok) {
        s.setupFailure = "Filen web_muno.ini i programmets mappe kan ikke læses af webserveren";
        m.log(s.setupFailure);
        return;
      }
      IniSettings ini = parseIni(bytes);
      s.iniFound = true;
      s.databaseLocation = ini.location;
      s.signaturePrefix = ini.signaturePrefix;
      s.ludusTimeoutLine =
          "setTimeout(\"document.forms['pop_up'].submit()\", " + std::to_string(ini.ludusDelay) + ");";
    }
  } catch (const std::exception&) {
    s.setupFailure = "Filen web_muno.ini i programmets mappe kan ikke læses af webserveren";
    return;
  }
  m.session.setDatabaseName(s.databaseLocation);
  m.session.auditActor.address = m.request.remoteAddr();
  m.session.auditActor.path = m.request.pathInfo();
  m.session.onSchemaUpgrade = [&m](const data::SchemaUpgrade& upgrade) {
    m.log("Depotets skema er opgraderet fra version " +
          std::to_string(upgrade.unrecorded ? 1 : upgrade.from) + " til " + std::to_string(upgrade.to));
  };

  // 5-16. Site settings.
  if (!siteSettings) return;
  try {
    m.session.removeAllPasswords();
    m.session.addPassword("bavo");
    data::Query q(m.session);
    q.setSql("select * from webparam");
    q.open();
    s.webparamFieldCount = int(q.fieldCount());
    s.hjemkaldte = paramText(q, "hjemkaldte");
    // The school code opens nothing until the school has set one: there is no default.
    s.lectiokode = paramText(q, "lectiokode");
    long long elevnavne = 0;
    try {
      elevnavne = q.hasField("webmuno_elevnavne") ? q.field("webmuno_elevnavne").asInteger() : 0;
    } catch (const std::exception&) {
      elevnavne = 0;
    }
    // The posted form is read here only when the school shows short names or numbers.
    // A hand-over credential from Lectio counts as the school code: full names.
    const std::string master = elevnavne ? m.contentValue("masterpassword") : std::string();
    const bool handedOver = !master.empty() && (handOverIdentity(m, master) || handOverIdentity(m, master, true));
    s.studentNameExpr = studentNameExpression(elevnavne, master, handedOver ? master : s.lectiokode);

    std::string picture = paramText(q, "billede");
    if (picture.find('.') == std::string::npos) picture += ".jpg";
    s.tableStyleBlock = "<style type=\"text/css\" media=\"all\">\rtable {\rborder-collapse: collapse;\r"
                        "margin-bottom: 2em;\rbackground-image: url(" + s.scriptFolder + "/web_muno_images/" +
                        picture + ");\r}\rtd, th {\rpadding: 0.1em 1em;\rborder: 1px solid #999;\r}\r</style>\r";
    std::string farve = paramText(q, "farve");
    s.startfarve = paramText(q, "startfarve");
    s.bodyColorAttr = "bgcolor=\"" + convertColour(s.startfarve) + "\"";
    if (picture != ".jpg" && picture != "WebMUNO farvekode.jpg") {
      std::string local = "web_muno_images/" + picture;
      if (!fileExists(local)) {
        std::string url = m.makerUrl("/web_muno_images/" + picture);
        if (url.find("://") != std::string::npos) fetchPicture(url, local);
      }
      s.tableBackgroundAttr = " background=\"" + s.scriptFolder + "web_muno_images/" + picture + "\"";
    } else {
      s.tableBackgroundAttr = " bgcolor=\"" + convertColour(farve) + "\"";
    }
    s.farve = pageColour(farve);
    std::string stylesheet = s.webparamFieldCount >= 19 ? paramText(q, "stylesheet") : std::string();
    s.stylesheetHead = stylesheet.empty() ? std::string()
                                          : "<head><link rel=\"stylesheet\" href=\"" + stylesheet +
                                                "\" type=\"text/css\"></head>";
    s.showPrices = s.webparamFieldCount >= 43 && paramBool(q, "medtag_pris");
    if (s.webparamFieldCount >= 29) {
      std::string label = paramText(q, "webkode");
      if (!label.empty()) s.webkodeLabel = label;
    }
    s.summerOrderingOpen = paramBool(q, "Bestil");
    s.yearEndRecallOpen = paramBool(q, "Hjemkald");
    s.noMenu = paramBool(q, "vis_ikke_menu") || s.ludusMode;
    s.menuShown = !s.noMenu;
    // The menu offers summer ordering whenever the depot has it open; a request for the
    // normal order form only hides the summer-order features of its own page.
    s.menuLines = menuBlock(s, m.request.pathInfo());
    if (m.queryCount() == 1 && m.queryLine(0) == "normalbestil") s.summerOrderingOpen = false;
    s.surnameSearch = paramBool(q, "elevnavn");
  } catch (const std::exception& e) {
    m.response.content = "<H3>WebMUNO fejlede med følgende meddelelse: " + htmlEscape(e.what()) + "</H3>";
  }
}

void WebModuleAfterDispatch(TWebModule1& m) {
  // The pictures page names the students whose pictures are to leave the picture
  // folder; they are removed once the page is out. Only plain student numbers make a
  // file name, so nothing outside the folder can be reached.
  if (m.request.pathInfo().find("BILLEDER") != std::string::npos)
    for (const std::string& elevnr : m.temporaryPictures)
      if (!elevnr.empty() && elevnr.find_first_not_of("0123456789") == std::string::npos)
        std::remove(("elevbilleder/" + elevnr + ".jpg").c_str());
  m.finishSession();
}


}  // namespace frame
