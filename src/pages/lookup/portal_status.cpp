// Endpoints for devices rather than people at a desk: the book portal's status poll, the
// phone's barcode lookup and the RFID reader's copy lookup. None checks a password and
// none writes to the depot.
#include <cstdlib>
#include <string>

#include "data/db.h"
#include "data/quote.h"
#include "frame/html.h"
#include "frame/registry.h"

namespace {

using frame::TWebModule1;

// The reply is fixed and does not depend on the request: it always reports status ok with zero
// pending requests.
void WebModule1Action_status_bogportalAction(TWebModule1& m, bool&) {
  m.response.content =
      "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?><MUNO><header><protokol>1.0</protokol><institution>451207"
      "</institution><instnavn>Nordvig Gymnasium</instnavn><status>ok</status><handling>status</handling>"
      "<antal>0</antal><besked>Der blev ikke returneret nogen forespørgsler</besked></header></MUNO>";
}

// The scanner app fills in {CODE}; only "/", ":", "=" and "?" are encoded in the return address.
std::string encodeReturnAddress(const std::string& url) {
  // The {CODE} placeholder is added after encoding, so its braces stay literal for the scanner app
  // to replace; other characters such as '&' pass through unencoded.
  std::string out;
  for (char c : url) {
    switch (c) {
      case '/': out += "%2F"; break;
      case ':': out += "%3A"; break;
      case '=': out += "%3D"; break;
      case '?': out += "%3F"; break;
      default: out += c;
    }
  }
  return out;
}

// Host of the barcode scanner's web service (its app scheme zxing:// is fixed).
std::string scannerService(const TWebModule1& m) {
  std::string host = m.request.setting("WEBMUNO_SCANNER_HOST");
  if (host.empty()) host = "zxing.appspot.com";
  if (host.find("://") == std::string::npos) host = "http://" + host;
  return host;
}

// A book number is at most seven digits; anything else is not a book of this depot.
bool parseBookNumber(const std::string& v, long long& n) {
  // The limit of seven digits keeps atoll well inside the range of long long. An empty or signed
  // value is rejected.
  if (v.empty() || v.size() > 7) return false;
  for (char c : v)
    if (c < '0' || c > '9') return false;
  n = std::atoll(v.c_str());
  return true;
}

void WebModule1ActionMobilAction(TWebModule1& m, bool&) {
  std::string ret = encodeReturnAddress("http://" + m.request.host() + m.settings.scriptName + "/mobil?barcode=") +
                    "{CODE}";
  std::string out = "<html><body><H1>";
  // A request without query parameters gets the two scan links. Any parameter means a scan has
  // come back.
  if (m.queryCount() == 0) {
    out += "<a href=\"" + scannerService(m) + "/scan?ret=" + frame::htmlEscape(ret) +
           "&SCAN_FORMATS=UPC_A,EAN_13,CODE_39\">Android-Scan</A><Br><Br>";
    out += "<a href=\"zxing://scan/?ret=" + frame::htmlEscape(ret) + "&SCAN_FORMATS=UPC_A,EAN_13,CODE_39\">Iphone-Scan</A><Br>";
  } else {
    const std::string arrived = m.queryValue("barcode");
    std::string v = arrived;
    // A leading 'B' drops two characters, so "BX1234567" becomes "1234567". A plain "B" or "Bx"
    // becomes empty, and the parse below then throws.
    if (!v.empty() && v[0] == 'B') v = v.size() > 2 ? v.substr(2) : std::string();
    // A 13-character code starting "97" is looked up in eannumre. An unknown code, or an empty
    // mapped number, becomes "0", which parses and goes on to the book lookup.
    if (v.size() == 13 && v.rfind("97", 0) == 0) {
      data::Table ean(m.session, "eannumre");
      ean.open();
      v = ean.locate("ean", {v}) ? ean.field("bognummer").asString() : "0";
      if (v.empty()) v = "0";
    }
    // Longer values are cut before parsing, so "123456789" is read as book 1234567.
    if (v.size() > 7) v = v.substr(0, 7);
    long long number = 0;
    // A non-digit value ends the request with DbError, and no page is written.
    if (!parseBookNumber(v, number)) throw data::DbError("'" + v + "' is not a valid integer value");
    data::Table bog(m.session, "bog2.DB");
    bog.open();
    if (bog.locate("bognummer", {std::to_string(number)})) {
      out += "Bognr     : " + frame::htmlEscape(bog.field("bognummer").asString()) + "<BR>";
      out += "Titel     : " + frame::htmlEscape(bog.field("titel").asString()) + "<BR>";
      out += "Forfatter : " + frame::htmlEscape(bog.field("forfatter").asString()) + "<BR>";
      out += "Fag       : " + frame::htmlEscape(bog.field("fag").asString()) + "<BR>";
      out += "Placering : " + frame::htmlEscape(bog.field("Plads").asString()) + "<BR>";
    } else {
      // The message echoes the code as it arrived, before the prefix was stripped or the code
      // mapped.
      out += frame::htmlEscape(arrived) + " : Denne bog kunne ikke findes i denne MUNO-base";
    }
  }
  m.response.content = out + "</body></html>";
}

void WebModule1ActioRfidCheckAction(TWebModule1& m, bool&) {
  m.log("Inde i rfidcheck");
  std::string tag = m.queryValue("rfid");
  m.log("Fundet rfid=" + tag);
  // The onward host is read only when at least two query parameters came.
  std::string onward = m.queryCount() >= 2 ? m.queryValue("videre") : std::string();
  // A ten-character tag gets a six-character prefix, making the full sixteen-character identifier.
  if (tag.size() == 10) tag = "E00401" + tag;
  data::Query q(m.session);
  q.addSql("SELECT DISTINCT d1.efternavn, d1.fornavn, d1.stamklasse, d2.Titel");
  q.addSql("FROM ud2.db d, elev2.db d1, bog2.db d2");
  q.addSql("WHERE");
  q.addSql("(d.RFID = \"" + data::quoteSql(tag) + "\")");
  q.addSql(" AND (d1.elevnr = d.Elevnummer)");
  q.addSql(" AND (d2.Bognummer = d.Bognummer)");
  q.addSql("ORDER BY d1.efternavn, d1.fornavn, d1.stamklasse, d2.Titel");
  m.log("Inden åben query");
  q.open();
  m.log("Efter åben Query");
  // Only exactly one row counts as found. Zero rows, or several (the tag matching several loans),
  // fall through to forwarding or the fallback text.
  bool found = q.recordCount() == 1;
  std::string titel, fornavn, efternavn;
  if (found) {
    titel = q.field("Titel").asString();
    fornavn = q.field("Fornavn").asString();
    efternavn = q.field("efternavn").asString();
  }
  // The fields are copied out before close, because the query's rows are not read afterwards.
  q.close();
  m.log(titel + fornavn + efternavn);
  std::string out = "<html><body><H1>";
  if (found) {
    out += "Dette eksemplar af :\"" + frame::htmlEscape(titel) + "\" er udlånt til " + frame::htmlEscape(fornavn) +
           " " + frame::htmlEscape(efternavn);
  } else if (!onward.empty()) {
    // The question travels one step only: "videre" is not passed on.
    out += "<script type=\"text/javascript\">\rlocation.href=\"http://" + frame::jsEscape(onward) + "/rfidcheck?rfid=" +
           frame::jsEscape(tag) + "\";\r</script>\r";
  } else {
    // This is reached when nothing matched and no onward host was given.
    out += "Dette eksemplar er ikke udlånt som individuelt registreret bog.<BR>Bogen er antagelig udlånt til dig på "
           "titelbasis";
  }
  m.response.content = out + "</body></html>";
}

const frame::PageRegistration kRegistration(
    {},
    {{"WebModule1Action_status_bogportalAction", &WebModule1Action_status_bogportalAction},
     {"WebModule1ActionMobilAction", &WebModule1ActionMobilAction},
     {"WebModule1ActioRfidCheckAction", &WebModule1ActioRfidCheckAction}},
    {});

}  // namespace
