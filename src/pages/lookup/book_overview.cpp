// The book overview (/bogoversigt): a teacher types free words or "field=value" words and
// sees the stock of every matching title, highest book number first, with its cover
// picture (or a book icon that opens it) and a link to the book holders page. The page
// reads only; it needs no password.
//
// The page is the template PageProducerBogOversigt on the workflow frame; the `titel`
// tag fixes the search text that the later tags use.
#include "pages/lookup/book_overview.h"

#include <curl/curl.h>

#include <cstdlib>

#include "data/db.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "frame/templates.h"
#include "frame/workflow.h"
#include "pages/orders/title_search.h"

namespace lookup {
namespace {

using Clock = std::chrono::steady_clock;

// A probe waits at most this long for the connection and for the whole answer.
constexpr long kConnectLimitMs = 800;
constexpr long kTransferLimitMs = 1500;
// A picture bigger than this is fetchable enough: the probe stops reading there.
constexpr size_t kReadLimit = 256 * 1024;

bool isUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// A host setting as the base of an address: a scheme in front, no trailing "/". A
// setting with characters that have no place in a host is ignored.
std::string hostBase(std::string h) {
  for (unsigned char c : h)
    if (!isUnreserved(c) && c != ':' && c != '/' && c != '[' && c != ']' && c != '@' && c != '%') return {};
  if (h.empty()) return h;
  if (h.find("://") == std::string::npos) h = "http://" + h;
  while (!h.empty() && h.back() == '/') h.pop_back();
  return h;
}

struct ReadCount {
  size_t bytes = 0;
};

size_t countBody(char*, size_t size, size_t n, void* user) {
  auto* read = static_cast<ReadCount*>(user);
  read->bytes += size * n;
  return read->bytes > kReadLimit ? 0 : size * n;  // 0 ends the transfer early
}

}  // namespace

std::vector<std::string> bookOverviewSql(std::string_view searchText, std::string_view columnList, bool placering,
                                         bool svind, bool numbered) {
  std::vector<std::string> lines = {
      "select bog2.bognummer,bog2.titel,bog2.forfatter,bog2.forlag, bog2.fag, bog2.antal as udlånt, "
      "bog2.total,bog2.total-bog2.antal as rest "};
  if (placering) lines.push_back(",bog2.plads");
  if (svind) lines.push_back(",bog2.svind");
  lines.push_back(",bog2.ebog");
  // The cover's EAN read with the row, as the look-up by the title's number would find it.
  lines.push_back(",(select ean from eannumre where eannumre.bognummer = bog2.bognummer) as wm_ean");
  lines.push_back("  from bog2");
  lines.push_back(" where  (");
  for (std::string& line : orders::titleConditions(searchText, columnList)) lines.push_back(std::move(line));
  // The book number is a title's own: only titles without one could tie on it, and those
  // keep the order of the number's index (the order they always had).
  lines.push_back(numbered ? ") and bog2.bognummer is not null order by +bog2.bognummer desc"
                           : ") and bog2.bognummer is null order by bog2.bognummer desc");
  return lines;
}

CoverHosts CoverHosts::ofRequest(const frame::Request& request) {
  return {hostBase(request.setting("WEBMUNO_COVER_HOST")), hostBase(request.setting("WEBMUNO_PORTAL_HOST"))};
}

std::string coverServiceUrl(std::string_view host, std::string_view ean) {
  return std::string(host) + "/bogbilleder/" + frame::percentEncode(ean) + ".jpg";
}

std::string portalImageUrl(std::string_view host, std::string_view ean) {
  return std::string(host) + "/images/" + frame::percentEncode(ean) + ".jpg";
}

CoverProbe::CoverProbe(std::chrono::milliseconds budget) : deadline_(Clock::now() + budget) {}

CoverProbe::~CoverProbe() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

bool CoverProbe::fetchable(const std::string& url) {
  if (auto it = answers_.find(url); it != answers_.end()) return it->second;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
  if (hostDown_ || left <= 0) return false;
  if (!curl_) curl_ = curl_easy_init();
  CURL* curl = static_cast<CURL*>(curl_);
  if (!curl) {
    hostDown_ = true;  // no HTTP client on this machine: nothing can be fetched
    return false;
  }
  ReadCount read;
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min<long>(kConnectLimitMs, long(left)));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::min<long>(kTransferLimitMs, long(left)));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &countBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &read);
  ++probes_;
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  bool ok = (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && read.bytes > kReadLimit)) && status >= 200 && status < 300;
  // A missing picture (an HTTP error status) says nothing about the next one; a host
  // that did not answer at all is not asked again on this page.
  if (!ok && rc != CURLE_HTTP_RETURNED_ERROR && rc != CURLE_OK) hostDown_ = true;
  answers_[url] = ok;
  return ok;
}

std::string coverAddress(CoverProbe& probe, const CoverHosts& hosts, std::string_view ean) {
  std::string cover = coverServiceUrl(hosts.cover, ean);
  if (hosts.cover.empty() || probe.fetchable(cover)) return cover;
  return portalImageUrl(hosts.portal, ean);
}

}  // namespace lookup

namespace {

using frame::htmlEscape;
using frame::TWebModule1;

const frame::WorkflowPage kBogOversigtPage{
    {
        "Denne del viser for en valgt gruppe af bøger, oplysninger om titel, fag",
        "forfatter, forlag, antal og rest",
        "",
        "Titler fremfindes ved at angive et frit valg af titel, fag og forfatter",
        "Eksempelvis vil dansk fremfinde alle bøger fra faget dansk, men også alle bøger fra andre fag, som "
        "indeholder ordet dansk i ",
        "f.eks. titlen.",
        "Vil man kun finde bøger fra f.eks. faget dansk skrives istedet fag=dansk eller tilsvarende "
        "titel=litteratur eller forfatter=olsen",
    },
    false,
};

// The pop-up window that shows a cover picture in full, added to the page's script.
const char* const kPopupScript =
    "var newwindow = ''\r"
    "function popitup(url)\r"
    "{\r"
    "if (newwindow.location && !newwindow.closed) {\r"
    "\tnewwindow.location.href = url;\r"
    "\tnewwindow.focus(); }\r"
    "else {\r"
    "\tnewwindow=window.open(url,'htmlname','width=300,height=400,resizable=1');}\r"
    "}\r"
    "\r"
    "function tidy()\r"
    "{\r"
    "if (newwindow.location && !newwindow.closed) {\r"
    "\tnewwindow.close(); }\r"
    "}\r";

const char* const kEbookPrefix = "<font color=\"#0000FF\" >";

bool isOn(TWebModule1& m, const char* field) { return data::upperDanish(m.contentValue(field)) == "ON"; }

// The frame's script block with the pop-up functions after confirmSubmit().
std::string pageScript(TWebModule1& m) {
  std::string script = frame::scriptBlock(m, kBogOversigtPage);
  static const std::string kEnd = "</script>\r";
  script.insert(script.size() - kEnd.size(), kPopupScript);
  return script;
}

// `titel`: the search text (and the chosen book) from the posted form.
std::string tagTitel(TWebModule1& m) {
  const orders::TitleChoice choice = orders::takeTitleChoice(m, orders::ChoiceRuleKind::AnyColonLine);
  return htmlEscape(choice.titleBox);
}

// `checked`: covers are shown on the first visit and whenever the box is ticked. An
// unticked box is not posted at all, so the first visit is told by the page's own text
// field: the page's form always posts `titel`, while the start pages and the Lectio and
// Ludus hand-overs that lead here post fields of their own but never `titel`.
std::string tagChecked(TWebModule1& m) {
  bool firstVisit = true;
  for (const std::string& line : m.request.contentFields().lines())
    if (data::equalsIgnoreCase(line.substr(0, line.find('=')), "titel")) firstVisit = false;
  return isOn(m, "alleforsider") || firstVisit ? "CHECKED" : "";
}

// One cover cell: the picture itself, or the book icon; both open the picture in a
// pop-up window.
// `icon` is the book icon's address, already escaped.
void appendCoverCell(std::string& out, std::string_view icon, const std::string& address, bool showCover) {
  const std::string c = htmlEscape(address);
  out.append("<td><A HREF=\"javascript:popitup('").append(c).append("')\">");
  if (showCover)
    out.append("<img src=\"").append(c).append("\" onerror='this.style.display=\"none\" '  height=100 width=70></A>\r\n</td>");
  else
    out.append("<IMG SRC=\"").append(icon).append("\" WIDTH=\"20\" BORDER=\"0\" HEIGHT=\"30\" HSPACE=\"10\" </A></td>");
}

// The stock table of the titles that the search text finds.
std::string resultTable(TWebModule1& m) {
  const std::string& script = m.settings.scriptName;
  const bool showCover = isOn(m, "alleforsider");
  const std::string columns = orders::bookColumnList(m.session);
  auto statement = [&](data::Query& q, bool numbered) {
    for (std::string& line : lookup::bookOverviewSql(m.wf.searchText, columns, isOn(m, "visplacering"),
                                                     isOn(m, "vissvind"), numbered))
      q.addSql(std::move(line));
  };
  data::Query q(m.session);
  statement(q, true);
  q.openForward();

  std::string out = "<BR><table border style=\"border-collapse: collapse\" width=100% cellpadding=5 >\r<tr>";
  // The last two columns are not shown: ebog colours the row, wm_ean names the cover.
  const size_t shown = q.fieldCount() - 2;
  for (size_t c = 0; c < shown; ++c) out += "<td>" + htmlEscape(q.fieldName(c)) + "</td>";
  out += "</tr>";

  data::Query ean(m.session);
  ean.setSql("select ean from eannumre where bognummer=:bognummer");
  lookup::CoverProbe probe;
  const lookup::CoverHosts hosts = lookup::CoverHosts::ofRequest(m.request);
  std::string scratch;
  const std::string icon = htmlEscape(m.makerUrl("/book.bmp"));
  auto rows = [&](data::Query& q) {
    const size_t ebogAt = q.fieldPosition("ebog"), eanAt = q.fieldPosition("wm_ean");
    for (; !q.eof(); q.next()) {
      const data::Field numberField = q.field(size_t(0));
      const std::string number = numberField.asString();
      const char* const prefix = q.field(ebogAt).asBoolean() ? kEbookPrefix : "";
      std::string code;
      if (numberField.value().kind == data::Value::Kind::Integer) {
        code = q.field(eanAt).asString();
      } else {
        // A title without a whole number: looked up by the number as a whole number reads.
        ean.setParam("bognummer", numberField.asInteger());
        ean.open();
        code = ean.eof() ? std::string() : ean.field("ean").asString();
        ean.close();
      }
      if (code.empty()) code = "xxx";

      out.append("<tr><td><a HREF=\"").append(script).append("/BogHoldElev?");
      frame::htmlEscapeAppend(out, number);
      out.append("\">").append(prefix);
      frame::htmlEscapeAppend(out, number);
      out.append("</a></td>\r");
      for (size_t c = 1; c < shown; ++c) {
        out += "<td>";
        out += prefix;
        // A whole number's digits need no escape.
        const data::Field cell = q.field(c);
        if (cell.value().kind == data::Value::Kind::Integer)
          cell.appendString(out);
        else
          frame::htmlEscapeAppend(out, cell.display(scratch));
        out += "</td>\r";
      }
      appendCoverCell(out, icon, lookup::coverAddress(probe, hosts, code), showCover);
      out += "</tr>";
    }
  };
  rows(q);
  data::Query unnumbered(m.session);
  statement(unnumbered, false);
  unnumbered.openForward();
  rows(unnumbered);
  out += "</table><BR><hr>\r<a HREF=\"" + script + "/start\"> Til hoved-s&oslash;gebillede </a>\r</BODY></HTML>\r";
  return out;
}

// `bestilling`: the message and script while nothing is searched, then the table.
std::string tagBestilling(TWebModule1& m) {
  std::string out;
  if (m.wf.searchText.empty() || frame::isPosted(m, "godkend")) {
    if (frame::isPosted(m, "opret")) m.wf.pageMessage = "Du skal først vælge titel, lærer, password og hold";
    out = "<br>" + m.wf.pageMessage + "<br>" + pageScript(m);
  }
  if (!m.wf.searchText.empty()) out += resultTable(m);
  return out;
}

std::string tagGrid1(TWebModule1& m) {
  if (m.wf.searchText.empty() || frame::isPosted(m, "godkend")) return {};
  return pageScript(m);
}

std::string PageProducerBogOversigtHTMLTag(TWebModule1& m, const frame::Tag& t) {
  const std::string& n = t.name;
  if (n == "titel") return tagTitel(m);
  if (n == "checked") return tagChecked(m);
  if (n == "checkedplacering") return isOn(m, "visplacering") ? "CHECKED" : "";
  if (n == "checkedsvind") return isOn(m, "vissvind") ? "CHECKED" : "";
  if (n == "bestilling") return tagBestilling(m);
  if (n == "grid1") return tagGrid1(m);
  if (n == "godkend") return {};
  return frame::workflowTag(m, t, kBogOversigtPage).value_or("");
}

const frame::PageRegistration kRegistration({}, {}, {{"PageProducerBogOversigt", &PageProducerBogOversigtHTMLTag}});

}  // namespace
