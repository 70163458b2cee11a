// The class lists a teacher prints for one class: the telephone list (/telefon), the
// address list (/adresse), the picture sheet (/billedliste), the signature sheet with
// links to the signing page (/underskriftliste) and who in a class holds a book
// (/hvemhar). None of them writes to the depot; the picture sheet writes the students'
// pictures into the picture folder for the browser to fetch.
#include "pages/lookup/class_lists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "data/db.h"
#include "data/quote.h"
#include "frame/clock.h"
#include "frame/html.h"
#include "frame/query_table.h"
#include "frame/registry.h"
#include "pages/lookup/lookup_common.h"

namespace lookup {

using frame::htmlEscape;
using frame::TWebModule1;

// ---------------------------------------------------------------- telephone list

std::vector<PhoneEntry> telephoneSlots(const std::vector<PhoneEntry>& students) {
  const size_t n = students.size();
  if (n == 0) return {};
  // K = floor(log2 n) + 1, counted in integers: the quotient of logarithms can land a
  // hair below a whole number for a power of two.
  const size_t depth = std::bit_width(n);
  const size_t slots = (size_t{1} << depth) - 1;
  const size_t leaves = size_t{1} << (depth - 1);
  const size_t blanks = slots - n;
  const size_t threshold = blanks + leaves > n + 1 ? slots / 2 : n - blanks;

  std::vector<PhoneEntry> out(slots, PhoneEntry{" ", " "});
  size_t slot = 1;
  for (const PhoneEntry& s : students) {
    if (slot <= slots) out[slot - 1] = s;
    ++slot;
    if (slot > threshold) ++slot;  // this slot stays blank
  }
  return out;
}

namespace {

void writeTelephoneCell(const std::vector<PhoneEntry>& slots, size_t slot, size_t span, std::string& out) {
  const PhoneEntry& e = slots[slot - 1];
  out += "<TD width=\"" + std::string(span < 2 ? "200" : "100") + "\" ROWSPAN=\"" + std::to_string(span) +
         "\"><FONT size=\"-2\">" + htmlEscape(e.name) + "<BR>" + htmlEscape(e.phone) + "</TD>\r";
  if (span <= 1) return;
  writeTelephoneCell(slots, 2 * slot, span / 2, out);
  out += "\r</TR><TR>\r";
  writeTelephoneCell(slots, 2 * slot + 1, span / 2, out);
}

std::string logoUrl(const TWebModule1& m) { return m.makerUrl("/munologo.jpg"); }

}  // namespace

std::string telephoneCells(const std::vector<PhoneEntry>& slots) {
  std::string out;
  if (slots.empty()) return out;
  writeTelephoneCell(slots, 1, (slots.size() + 1) / 2, out);
  return out;
}

std::string telephoneList(TWebModule1& m) {
  const frame::Settings& s = m.settings;
  const std::string cls = frame::valueOfLine(m.request.contentFields().line(2));
  data::Query q(m.session);
  q.addSql("select " + s.studentNameExpr + ", elev2.telefon,elev2.tid  from elev2 ");
  q.addSql("where " + data::classMember("elev2.klasse", cls) + " ");
  q.addSql("order by elev2.tid desc");
  q.open();
  std::vector<PhoneEntry> students;
  for (; !q.eof(); q.next()) {
    PhoneEntry e{q.field(size_t(0)).asString(), q.field("telefon").asString()};
    const std::string tid = q.field("tid").asString();
    if (!tid.empty() && tid != "0") e.name += "(" + tid + ")";
    students.push_back(std::move(e));
  }

  std::string out =
      "<HTML><HEAD>" + s.stylesheetHead + "<TITLE>telefonliste</TITLE></HEAD><BODY " + s.bodyColorAttr + ">\r";
  out += "<img src=\"" + logoUrl(m) + "\" Title=\"" + s.logoTitle +
         "\" width=\"70\" height=\"31\" align=\"left\"> <H1>Hold: " + htmlEscape(cls) + "<Br>Dato: " + frame::formatNow("%d-%m-%Y") +
         "<BR><table " + s.tableBackgroundAttr + " border width=\"600\"><FONT size=\"-2\">\r<tr>";
  out += telephoneCells(telephoneSlots(students));
  // The rule above the link closes the table; the link and the end of the page follow.
  out +=
      "</TR></TABLE><hr>\r<a HREF=\"" + s.scriptName + "/form\"> Til hoved-s&oslash;gebillede </a>\r</BODY></HTML>\r";
  return out;
}

// ---------------------------------------------------------------- pictures

std::optional<PictureSize> jpegSize(std::string_view bytes) {
  size_t pos = 0;
  auto readByte = [&](int& b) {
    if (pos >= bytes.size()) return false;
    b = static_cast<unsigned char>(bytes[pos++]);
    return true;
  };
  auto readWord = [&](int& w) {
    int hi = 0, lo = 0;
    if (!readByte(hi) || !readByte(lo)) return false;
    w = hi * 256 + lo;
    return true;
  };
  int a = 0, b = 0;
  if (!readByte(a) || !readByte(b) || a != 0xFF || b != 0xD8) return std::nullopt;
  int c = 0;
  if (!readByte(c)) return std::nullopt;
  while (c == 0xFF) {
    int marker = 0;
    if (!readByte(marker)) return std::nullopt;
    if (marker == 0xFF) continue;  // fill byte
    if (marker == 0xC0 || marker == 0xC1) {
      if (bytes.size() - pos < 3) return std::nullopt;
      pos += 3;  // segment length and sample precision
      PictureSize size;
      if (!readWord(size.height) || !readWord(size.width)) return std::nullopt;
      return size;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no segment
    int length = 0;
    if (!readWord(length) || length < 2 || bytes.size() - pos < size_t(length - 2)) return std::nullopt;
    pos += size_t(length - 2);
    if (!readByte(c)) return std::nullopt;
  }
  return std::nullopt;
}

int scaledWidth(int height, const PictureSize& picture) {
  if (picture.height == 0) return int(std::nearbyint(height / 1.3));
  return int(std::nearbyint(double(height) * picture.width / picture.height));
}

int pictureListHeight(int students) {
  if (students < 26) return 130;
  return 650 / ((students + 4) / 5);
}

PictureSize signatureSize(int students) {
  if (students < 26) return {60, 150};
  const int rows = (students + 4) / 5;
  return {650 / rows, 500 / rows};
}

namespace {

// True when the file at `path` holds exactly `bytes` (a picture an earlier list wrote).
// Read with the system's calls: open, one fstat for the size, one read, close.
bool fileHolds(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) == bytes.size();
  if (same && !bytes.empty()) {
    // A picture file is only ever replaced whole (renamed into place), never changed
    // where it lies: the bytes fstat counted are the file's.
    std::string held(bytes.size(), '\0');
    size_t got = 0;
    while (got < held.size()) {
      const ssize_t n = ::read(fd, held.data() + got, held.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += size_t(n);
    }
    same = got == held.size() && held == bytes;
  }
  ::close(fd);
  return same;
}

}  // namespace

// Writes a picture whole: into a file of this process first, then renamed into place,
// so a browser (or a second sheet of the same class) never reads half a picture. A
// picture already there with the same bytes is left as it is: a class's list shown again
// writes and renames nothing.
void writePicture(const std::string& path, const std::string& bytes) {
  if (fileHolds(path, bytes)) return;
  const std::string tmp = path + ".part" + std::to_string(::getpid());
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  bool ok = f != nullptr;
  if (f) {
    ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
  }
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    throw std::runtime_error("Kan ikke skrive " + path);
  }
}

namespace {

// The students of a class with their display names, by name (QueryBilleder); with
// `pictures` also each one's picture (Billeder holds at most one per number), read in
// the same statement instead of one look-up per student.
void openClassStudents(TWebModule1& m, data::Query& q, const std::string& cls, bool pictures = false) {
  m.session.sortTextInDanish();
  q.setSql("select elevnr, " + m.settings.studentNameExpr + " as navn" +
           (pictures ? ", (select billeder.billede from billeder where billeder.elevnr = elev2.elevnr) as billede"
                     : "") +
           " from elev2 where " + data::classMember("klasse", cls) + " order by navn");
  q.open();
}

// Up to five names under a row of pictures.
class NameRow {
 public:
  void add(std::string name) { names_.push_back(std::move(name)); }
  bool full() const { return names_.size() == 5; }
  bool empty() const { return names_.empty(); }
  // "</tr><tr>", five name cells (empty ones for missing names), "</tr><tr>"; clears.
  std::string flush() {
    std::string out = "</tr><tr>";
    for (size_t i = 0; i < 5; ++i)
      out += "<td>" + (i < names_.size() ? htmlEscape(names_[i]) : std::string()) + "</td>";
    out += "</tr><tr>";
    names_.clear();
    return out;
  }

 private:
  std::vector<std::string> names_;
};

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// /billedliste: the class's pictures, five to a row, with the names under them.
void WebModule1ActionBilledlisteAction(TWebModule1& m, bool&) {
  const std::string cls = m.contentValue("Hold");
  data::Query q(m.session);
  openClassStudents(m, q, cls, true);
  const int height = pictureListHeight(int(q.recordCount()));

  std::string out = "<table><tr><td colspan=3><H1>Holdliste for : " + htmlEscape(cls) +
                    "</H1></td><td>Dannet på basis<br>af billeder fra<br>MUNO Bogdepot</td><td><Img src=\"" +
                    logoUrl(m) +
                    "\" alt=\"MUNO Informatik; WebMUNO 6.0uild 003\" width=\"140\" height=\"62\" "
                    "align=\"left\"></td></tr><tr></tr><tr>";

  if (!isDirectory("elevbilleder")) ::mkdir("elevbilleder", 0775);
  NameRow names;
  for (; !q.eof(); q.next()) {
    const std::string elevnr = q.field("elevnr").asString();
    // A student without a picture gets an empty file: the cell then shows nothing. One
    // without a number gets the first picture without a number, as the table gives it.
    std::string bytes;
    if (!elevnr.empty()) {
      bytes = q.field("billede").asBlob();
    } else {
      data::Table pictures(m.session, "Billeder");
      pictures.open();
      if (pictures.locate("elevnr", {elevnr})) bytes = pictures.field("Billede").asBlob();
      pictures.close();
    }
    writePicture("elevbilleder/" + elevnr + ".jpg", bytes);
    // Each picture is measured on its own; one without a size gets the default width.
    const PictureSize size = jpegSize(bytes).value_or(PictureSize{});
    out += "<td><img src=\"" + m.settings.scriptFolder + "elevbilleder/" + elevnr +
           ".jpg\" height=" + std::to_string(height) + " width=" + std::to_string(scaledWidth(height, size)) +
           ">\r\n</td>";
    names.add(q.field("navn").asString());
    if (names.full()) out += names.flush();
  }
  if (!names.empty()) out += names.flush();
  out += "</tr></table>";
  m.response.content = out;
}

// ---------------------------------------------------------------- signatures

// The signing page the sheet links to (an outside page): WEBMUNO_SIGNING_HOST, else
// the host this request came to.
std::string signingHost(TWebModule1& m) {
  const std::string host = m.request.setting("WEBMUNO_SIGNING_HOST");
  if (!host.empty()) return host;
  return m.request.host();
}

// The occasion names a folder inside the signature folder; a name that would reach
// outside it (a separator or "..") cannot be made.
bool isFolderName(const std::string& name) {
  if (name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

// Makes a signature folder when it is missing; `shown` is its name as the message gives it.
void ensureFolder(const std::string& path, bool allowed, const std::string& shown) {
  if (allowed && (isDirectory(path) || ::mkdir(path.c_str(), 0775) == 0 || isDirectory(path))) return;
  throw std::runtime_error("Kan ikke danne .\\" + shown);
}

// /underskriftliste?Hold=..&Retur=..&Titel=..: a sheet of the class with each student's
// signature picture for the occasion, or a link to sign.
void WebModule1Action_vis_underskriftAction(TWebModule1& m, bool&) {
  const std::string cls = m.queryValue("Hold");
  const std::string retur = m.queryValue("Retur");
  const std::string titel = m.queryValue("Titel");
  data::Query q(m.session);
  openClassStudents(m, q, cls);

  std::string out = "<table><tr><td colspan=3><H1>Underskriftliste for : " + htmlEscape(cls) +
                    "</H1></td><td></td><td><Img src=\"" + logoUrl(m) +
                    "\" alt=\"MUNO Informatik; WebMUNO 6.1 Build 003\" width=\"140\" height=\"62\" "
                    "align=\"left\"></td></tr><tr><H1>" +
                    htmlEscape(titel) + "</H1></tr><tr>";
  const PictureSize size = signatureSize(int(q.recordCount()));

  // The signature folder: ".\" + prefix + "underskrifter", with "/" on this system.
  const std::string& prefix = m.settings.signaturePrefix;
  std::string prefixPath = prefix;
  for (char& c : prefixPath)
    if (c == '\\') c = '/';
  const std::string folder = "./" + prefixPath + "underskrifter";
  const std::string occasionFolder = folder + "/" + retur;
  ensureFolder(folder, true, prefix + "underskrifter");
  ensureFolder(occasionFolder, isFolderName(retur), prefix + "underskrifter\\" + retur);

  const std::string link = "http://" + htmlEscape(signingHost(m)) + "/scripts/package/example/total.htm?";
  NameRow names;
  for (; !q.eof(); q.next()) {
    const std::string elevnr = q.field("elevnr").asString();
    const std::string href = link + htmlEscape(elevnr) + "&" + htmlEscape(retur) + "&" + htmlEscape(titel);
    if (fileExists(occasionFolder + "/" + elevnr + ".png"))
      out += "<td><a href=\"" + href + "\"><img src=\"" + m.settings.scriptFolder + htmlEscape(prefixPath) +
             "underskrifter/" + htmlEscape(retur) + "/" + elevnr + ".png\" height=" + std::to_string(size.height) +
             " width=" + std::to_string(size.width) + ">\r\n</a></td>";
    else
      out += "<td><a href=\"" + href + "\">\r\nUnderskriv</a></td>";
    names.add(q.field("navn").asString());
    if (names.full()) out += names.flush();
  }
  if (!names.empty()) out += names.flush();
  out += "</tr></table>";
  m.response.content = out;
}

// ---------------------------------------------------------------- who has the book

// /hvemhar?holdnavn=..&Titel=..&bognr=..: every student of the class and whether each
// holds the book (red when recalled, brown when only reserved).
void WebModule1ActionHvemharAction(TWebModule1& m, bool&) {
  if (m.queryCount() == 0) {
    m.response.content = "Record not found";
    return;
  }
  const std::string cls = m.queryValue("holdnavn");
  const std::string titel = m.queryValue("Titel");
  const std::string bognr = m.queryValue("bognr");
  const frame::Settings& s = m.settings;

  data::Query q(m.session);
  q.addSql("select distinct elev2.elevnr, " + s.studentNameExpr + " as navn, \"                 \" as  harbog");
  q.addSql("from elev2,elevhold where elev2.elevnr=elevhold.elevnr and elevhold.hold = \"" + data::quoteSql(cls) +
           "\"");
  q.open();

  std::string out =
      frame::headerBlock(m, 60, true, "Hvem har bogen ", "",
                         "Titel: " + htmlEscape(titel) + " (" + htmlEscape(bognr) + ")", "Hold : " + htmlEscape(cls));
  out += "<BR><table width=50% border style=\"border-collapse:collapse\" " + s.tableBackgroundAttr + ">\r<tr>";

  data::Table loans(m.session, "Ud2");
  loans.open();
  std::optional<long long> book;
  for (; !q.eof(); q.next()) {
    // The book number is read as a whole number when the first student is looked up.
    if (!book) {
      char* end = nullptr;
      errno = 0;
      const long long v = bognr.empty() ? 0 : std::strtoll(bognr.c_str(), &end, 10);
      if (bognr.empty() || *end != '\0' || errno == ERANGE)
        throw std::runtime_error("'" + bognr + "' is not a valid integer value");
      book = v;
    }
    std::string prefix, status;
    if (loans.locate("elevnummer;bognummer", {q.field("elevnr").asString(), std::to_string(*book)})) {
      status = "Har bogen";
      if (!loans.field("Afleveres").asString().empty()) prefix = "<font color=\"#FF0000\" >";
      if (loans.field("Uddato").asString() == "01-01-1990") {
        prefix = "<font color=\"#A52A2A\" >";
        status = "Reserveret";
      }
    }
    for (size_t i = 0; i + 1 < q.fieldCount(); ++i)
      out += "<td>" + prefix + htmlEscape(q.field(i).asString()) + "</td>\r";
    out += "<td>" + prefix + status + "</td>\r";
    out += "</tr>";
  }
  loans.close();
  out += "</table><BR>" + pageFoot(m);
  m.response.content = out;
}

// ---------------------------------------------------------------- address list

// The address list: every student of the class in the third posted field, through the
// query table producer (the posted fields fill the query's two parameters). The class
// is the posted field Hold, tested as a class name and never as a pattern, so that
// "Hold=%" lists nobody's address.
std::string QueryTableProducer_adresse(TWebModule1& m) {
  const frame::Fields& posted = m.request.method() == "GET" ? m.request.queryFields() : m.request.contentFields();
  data::Query q(m.session);
  q.setSql(
      "select efternavn+', '+fornavn as navn, adresse, elev2.\"postnr og by\" from elev2 where \"-1\"<> :bognummer "
      "and 'det er noget ævl' <> :laerer and " +
      data::classMember("klasse", posted.value("hold")));
  frame::QueryTableProducer p = frame::makeQueryTableProducer(m, "QueryTableProducer_adresse", q);
  const std::string cls = frame::valueOfLine(m.request.contentFields().line(2));
  p.onCreateContent = [&m, cls](frame::QueryTableProducer& sender, bool&) {
    sender.tableAttributes.bgColor = m.settings.farve;
    sender.caption = "<h2><b>Adresseliste for hold: " + htmlEscape(cls) + "</b></h2>";
  };
  return p.content(&m.request);
}

// The address action's own handler has nothing left to do: the producer made the page.
void WebModule1ActionadresseAction(TWebModule1&, bool&) {}

const frame::PageRegistration kRegistration({{"QueryTableProducer_adresse", &QueryTableProducer_adresse}},
                                            {{"WebModule1ActionadresseAction", &WebModule1ActionadresseAction},
                                             {"WebModule1ActionBilledlisteAction", &WebModule1ActionBilledlisteAction},
                                             {"WebModule1Action_vis_underskriftAction",
                                              &WebModule1Action_vis_underskriftAction},
                                             {"WebModule1ActionHvemharAction", &WebModule1ActionHvemharAction}},
                                            {});

}  // namespace
}  // namespace lookup
