// /sms: the composition form's post becomes one SMS to the ticked students (or to the
// whole class through the gateway's subject rule), shown to the teacher first as a
// report, and sent unless the teacher asked for a preview. A missing-assignment message
// can also go as a copy e-mail listing the students. Settings come from smtp.ini.
//
// Both gateways are outside services: every call has short timeouts so that a dead
// gateway never holds the page, and nothing from the request can add a mail header or
// a request part of its own.
#include "messaging/sms_send.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include "data/db.h"
#include "frame/audit.h"
#include "frame/clock.h"
#include "frame/encoding.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "messaging/sms_compose.h"

namespace messaging {

using frame::htmlEscape;
using frame::TWebModule1;

namespace {

// Line breaks inside a value become blanks.
std::string oneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

bool isAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

std::string base64(std::string_view bytes) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += kDigits[v >> 6 & 63];
    out += kDigits[v & 63];
  }
  if (i + 1 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16;
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += kDigits[v >> 6 & 63];
    out += '=';
  }
  return out;
}

// A subject of plain ASCII is folded before 900 characters (at a comma or blank, so a
// long list of numbers stays within the line limit of mail); any other subject becomes
// encoded words of at most 45 bytes each, never splitting a UTF-8 character.
std::string subjectHeader(const std::string& subject, bool latin1) {
  if (isAscii(subject)) {
    std::string out;
    std::string_view rest = subject;
    while (rest.size() > 900) {
      size_t cut = rest.find_last_of(", ", 900);
      if (cut == std::string_view::npos || cut == 0)
        cut = 900;
      else
        ++cut;
      out += std::string(rest.substr(0, cut)) + "\r\n ";
      rest.remove_prefix(cut);
    }
    return out + std::string(rest);
  }
  const std::string bytes = latin1 ? frame::latin1FromUtf8(subject) : subject;
  const char* charset = latin1 ? "ISO-8859-1" : "utf-8";
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t end = std::min(bytes.size(), i + 45);
    if (!latin1)
      while (end < bytes.size() && end > i + 1 && ((unsigned char)bytes[end] & 0xC0) == 0x80) --end;
    if (!out.empty()) out += "\r\n ";
    out += std::string("=?") + charset + "?B?" + base64(std::string_view(bytes).substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

// Percent-encoding of a value's Windows-1252 bytes; letters, digits and "-._~" stay.
std::string percentEncoded(const std::string& text) { return frame::percentEncode(frame::cp1252FromUtf8(text)); }

// The text between "<tag>" and "</tag>" from `from` on; nullopt when missing.
std::optional<std::string> element(std::string_view text, std::string_view tag, size_t from, size_t to) {
  const std::string open = "<" + std::string(tag) + ">", close = "</" + std::string(tag) + ">";
  size_t a = text.find(open, from);
  if (a == std::string_view::npos || a >= to) return std::nullopt;
  a += open.size();
  size_t b = text.find(close, a);
  if (b == std::string_view::npos || b > to) return std::nullopt;
  return std::string(text.substr(a, b - a));
}

}  // namespace

std::string messageLine(const SmsText& t) {
  std::string line;
  if (t.reason == "Opgave")
    line = "Fra " + t.prefix + t.place + "/" + t.teacher + ": Opgaven \"" + t.comment + "\" m. afl.dato" + t.date +
           " skal afleveres til " + t.place + " senest " + t.deadline;
  else if (t.reason == "ingen")
    line = "Fra " + t.prefix + t.teacher + ": " + t.lesson + ". modul (" + t.team + ") d. " + t.date + " er aflyst. " +
           t.comment;
  else if (t.reason == "kunkommentar")
    line = "Fra " + t.prefix + t.teacher + ": " + t.comment;
  else
    line = "Fra " + t.prefix + t.teacher + ": " + t.lesson + ". modul (" + t.team + ") d. " + t.date +
           " er aflyst grundet " + t.reason + ". " + t.comment;
  return oneLine(line);
}

TlsKind tlsForPort(int port) {
  if (port == 465) return TlsKind::Implicit;
  if (port == 587) return TlsKind::Explicit;
  return TlsKind::None;
}

std::vector<std::string> splitAddresses(std::string_view list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find_first_of(",;", start);
    if (end == std::string_view::npos) end = list.size();
    std::string a = trimmed(oneLine(list.substr(start, end - start)));
    if (!a.empty()) out.push_back(std::move(a));
    start = end + 1;
  }
  return out;
}

std::string envelopeAddress(std::string_view address) {
  size_t lt = address.find('<');
  size_t gt = address.find('>', lt == std::string_view::npos ? 0 : lt);
  std::string_view a =
      lt != std::string_view::npos && gt != std::string_view::npos ? address.substr(lt + 1, gt - lt - 1) : address;
  std::string out;
  for (char c : a)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '<' && c != '>') out += c;
  return out;
}

std::string composeMail(const MailMessage& mail, const std::string& date) {
  std::string to;
  for (const std::string& a : mail.to) to += (to.empty() ? "" : ", ") + oneLine(a);
  const std::string from = oneLine(mail.from);
  std::string out =
      "From: " + from + "\r\nSender: " + from + "\r\nTo: " + to +
      "\r\nSubject: " + subjectHeader(oneLine(mail.subject), mail.latin1) + "\r\nDate: " + oneLine(date) +
      "\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=" + (mail.latin1 ? "ISO-8859-1" : "utf-8") +
      "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
  for (const std::string& line : mail.body) {
    std::string l = oneLine(line);
    if (mail.htmlLines) l = htmlEscape(l) + "<br>";
    out += (mail.latin1 ? frame::latin1FromUtf8(l) : l) + "\r\n";
  }
  return out;
}

std::string gatewayUrl(const std::string& address, const std::string& user, const std::string& password,
                       const std::string& recipients, const std::string& message) {
  static const std::string kUser = "username=";
  size_t at = address.find(kUser);
  std::string url = at == std::string::npos ? address : address.substr(0, at + kUser.size());
  std::string numbers;
  for (char c : recipients)
    if (c != ' ') numbers += c;
  return url + percentEncoded(user) + "&password=" + percentEncoded(password) +
         "&recipient=" + percentEncoded(numbers) + "&messagedata=" + percentEncoded(message);
}

// The HTTP gateway's address is a URL; the e-mail gateway's is an address list, which
// never holds "://".
bool isHttpGateway(std::string_view address) { return address.find("://") != std::string_view::npos; }

std::string gatewayReport(std::string_view reply) {
  static constexpr std::string_view kEnd = "</acceptreport>";
  std::vector<std::string> accepted;
  int failed = 0, reports = 0;
  size_t from = 0;
  for (size_t end = reply.find(kEnd); end != std::string_view::npos; end = reply.find(kEnd, from)) {
    ++reports;
    const std::string status = trimmed(element(reply, "statuscode", from, end).value_or(""));
    const std::string recipient = trimmed(element(reply, "recipient", from, end).value_or(""));
    if (status == "0")
      accepted.push_back(recipient);
    else
      ++failed;
    from = end + kEnd.size();
  }
  if (reports == 0) return {};
  std::string out = "<br>SMS sendt til følgende numre :<br>";
  for (const std::string& r : accepted) out += htmlEscape(r) + "<br>";
  if (failed > 0) out += "Ialt " + std::to_string(failed) + " fejlede<br>";
  return out;
}

namespace {

// ---------------------------------------------------------------- the wire

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct Upload {
  const std::string* data;
  size_t pos = 0;
};

size_t readUpload(char* buffer, size_t size, size_t count, void* user) {
  Upload* u = static_cast<Upload*>(user);
  size_t n = std::min(size * count, u->data->size() - u->pos);
  std::memcpy(buffer, u->data->data() + u->pos, n);
  u->pos += n;
  return n;
}

size_t keepReply(char* data, size_t size, size_t count, void* user) {
  std::string* reply = static_cast<std::string*>(user);
  // The gateway's reports are short; a runaway reply is read to its end but not kept.
  if (reply->size() < 65536) reply->append(data, std::min(size * count, 65536 - reply->size()));
  return size * count;
}

struct SmtpServer {
  std::string host;
  int port = 25;
  std::string user;
  std::string password;
  std::string caInfo;  // WEBMUNO_SMTP_CAINFO: certificates to trust besides the system's
};

// A certificate file to trust besides the system's (a school's own mail server).
void trustExtraCertificates(CURL* c, const SmtpServer& server) {
  if (!server.caInfo.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, server.caInfo.c_str());
}

// Sends one message; throws std::runtime_error with the reason when the server cannot
// be reached, refuses the login or the message.
void sendMail(const SmtpServer& server, const std::string& envelopeFrom, const std::vector<std::string>& recipients,
              const std::string& data) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw std::runtime_error("E-mail kan ikke sendes: ingen forbindelse");
  CURL* c = curl.get();
  const TlsKind tls = tlsForPort(server.port);
  const std::string url =
      std::string(tls == TlsKind::Implicit ? "smtps://" : "smtp://") + server.host + ":" + std::to_string(server.port);
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_USE_SSL, long(tls == TlsKind::Explicit ? CURLUSESSL_ALL : CURLUSESSL_NONE));
  trustExtraCertificates(c, server);
  if (!server.user.empty() || !server.password.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, server.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, server.password.c_str());
  }
  const std::string from = "<" + envelopeAddress(envelopeFrom) + ">";
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  std::unique_ptr<curl_slist, SlistDeleter> rcpt;
  for (const std::string& r : recipients) {
    const std::string a = "<" + envelopeAddress(r) + ">";
    rcpt.reset(curl_slist_append(rcpt.release(), a.c_str()));
  }
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
  Upload upload{&data};
  curl_easy_setopt(c, CURLOPT_READFUNCTION, &readUpload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 5L);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, 10L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK)
    throw std::runtime_error("E-mail kunne ikke sendes via " + server.host + ": " +
                             (*error ? std::string(error) : std::string(curl_easy_strerror(rc))));
}

// One plain GET of the HTTP gateway; the reply (or the reason of a failure) comes back.
struct GatewayAnswer {
  bool ok = false;
  std::string reply;
  std::string error;
};

GatewayAnswer callGateway(const std::string& url) {
  GatewayAnswer a;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    a.error = "ingen forbindelse";
    return a;
  }
  CURL* c = curl.get();
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "RariRud");
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 2048L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &keepReply);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.reply);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 3L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 8L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  const CURLcode rc = curl_easy_perform(c);
  a.ok = rc == CURLE_OK;
  if (!a.ok) a.error = *error ? std::string(error) : std::string(curl_easy_strerror(rc));
  return a;
}

int portNumber(const std::string& text) {
  char* end = nullptr;
  long v = text.empty() ? -1 : std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 1 || v > 65535)
    throw std::runtime_error("'" + text + "' is not a valid integer value");
  return int(v);
}

// ---------------------------------------------------------------- /sms

std::string messagePage(TWebModule1& m, const std::string& message) {
  return m.settings.stylesheetHead + "<body><table><tr><td><H1>" + message + "</td></tr></table></body>";
}

// The ticked student boxes ("mobil_1", "mobil_2", ...) as posted: "number/name (class) ".
// They are found by name, so the message and button fields of the administrator's form
// (which come before the boxes) are never taken for students.
std::vector<std::string> tickedStudents(TWebModule1& m) {
  std::vector<std::string> out;
  for (const std::string& line : m.request.contentFields().lines()) {
    const std::string name = line.substr(0, line.find('='));
    if (name.size() > 6 && data::equalsIgnoreCase(name.substr(0, 6), "mobil_")) out.push_back(frame::valueOfLine(line));
  }
  return out;
}

struct Teacher {
  std::string initials, mobile, email;
};

// The teacher named by the form's initials (letters compared without case).
Teacher findTeacher(TWebModule1& m, const std::string& initials) {
  Teacher t;
  if (initials.empty()) return t;
  m.session.removeAllPasswords();
  m.session.addPassword("bavo");
  data::Table table(m.session, "lptabel.db");
  table.open();
  if (table.locate("laerer", {initials}, true)) {
    t.initials = table.field("laerer").asString();
    t.mobile = mobileNumber(table.field("telefon").asString());
    t.email = table.field("email").asString();
  }
  table.close();
  return t;
}

// Content type ISO-8859-1 for the e-mail-to-SMS provider whose domain the operator names
// in WEBMUNO_SMS_LATIN1_DOMAIN; UTF-8 for any other.
bool wantsLatin1(const std::string& gateway, const std::string& domain) {
  if (domain.empty()) return false;
  return data::upperDanish(gateway).find(data::upperDanish(domain)) != std::string::npos;
}

void WebModule1Action_send_smsAction(TWebModule1& m, bool&) {
  const std::optional<SmtpIni> read = readSmtpIni();
  if (!read) {
    m.response.content = messagePage(m, kNoSmsSettingsMessage);
    return;
  }
  const SmtpIni& ini = *read;
  const frame::Fields& f = m.request.contentFields();
  const std::string X = m.contentValue("Laerer");
  const std::string H = m.contentValue("Hold");
  const bool A = data::upperDanish(m.contentValue("Alle")) == "ON";
  const std::string reason = m.contentValue("grund");
  // The pressed button decides a preview; it is the last field of the normal form and
  // comes before the students on the administrator's.
  const bool preview = m.contentValue("Aktion") == "Preview" ||
                       (f.count() > 0 && frame::valueOfLine(f.line(f.count() - 1)) == "Preview");

  // Recipients: the administrator's whole school through the HTTP gateway, the ticked
  // students, or (no numbers) the whole class through the e-mail gateway's subject rule.
  const bool byNumbers = !A || ini.individualSelection();
  const std::string upperH = data::upperDanish(H);
  std::string R;
  const std::vector<std::string> ticked = tickedStudents(m);
  if (ini.individualSelection() && data::upperDanish(X) == "ADMIN" && A &&
      (upperH == "ALLE ELEVER" || upperH == "ALLE")) {
    data::Query q(m.session);
    q.setSql(upperH == "ALLE ELEVER"
                 ? "select telefon from elev2 where elev2.klasse like \",%\" and elev2.klasse not like \",Lærer%\" "
                 : "select telefon from elev2 where elev2.klasse like \",%\" ");
    q.open();
    for (; !q.eof(); q.next()) {
      const std::string mobile = mobileNumber(q.field("telefon").asString());
      if (!mobile.empty()) R += (R.empty() ? "" : ",") + mobile;
    }
  } else if (byNumbers) {
    // Only the students' own mobile numbers: a number the depot does not know sends
    // nothing at all.
    std::set<std::string> known;
    data::Query q(m.session);
    q.setSql("select telefon from elev2");
    q.open();
    for (; !q.eof(); q.next()) known.insert(mobileNumber(q.field("telefon").asString()));
    for (const std::string& value : ticked) {
      const std::string number = value.substr(0, value.find('/'));
      if (number.empty()) continue;
      if (!known.count(number)) {
        m.response.content = messagePage(m, "Nummeret " + htmlEscape(number) + " er ikke en elevs - intet er sendt");
        return;
      }
      R += "," + number;
    }
    if (!R.empty()) R[0] = ' ';
  }
  // Nobody to send to: say so rather than hand the gateway an empty list.
  if (byNumbers && R.empty()) {
    m.response.content = messagePage(m, "Du har ikke valgt nogen elever med mobilnummer!");
    return;
  }

  // The frame has checked the credential of X: the message goes out in that teacher's name.
  const Teacher teacher = findTeacher(m, m.actor.teacher);
  const std::string days = ini.days.empty() ? "7" : ini.days;
  char* end = nullptr;
  long dayCount = std::strtol(days.c_str(), &end, 10);
  if (*end != '\0') dayCount = 7;
  std::string copyTo = ini.copyTo;
  if (!copyTo.empty() && !teacher.email.empty()) copyTo += ";" + teacher.email;

  // The subject carries the numbers (or the class) to the e-mail gateway: one line.
  std::string subject = byNumbers ? R : ini.gatewayUser + "-" + H;
  if (!teacher.mobile.empty()) subject += "," + teacher.mobile;
  subject = oneLine(subject);
  SmsText text{reason,
               ini.senderPrefix,
               ini.place,
               X,
               m.contentValue("kommentar"),
               m.contentValue("Dato"),
               dateText(int(dayCount)),
               m.contentValue("modul"),
               H};
  const std::string line = messageLine(text);

  std::string page = m.settings.stylesheetHead + "<body><table width=50%><tr>";
  if (preview)
    page +=
        "<td colspan=2>NB: SMS er endnu ikke sendt!<br>Når indholdet er godkendt benyt da browserens "
        "tilbage-knap<br> og klik derefter på \"Send SMS\"<br><hr></td></tr><tr>";
  page += A ? "<td>SMS afsendes til alle på hold :&nbsp &nbsp &nbsp</td><td>"
            : "<td>SMS afsendes til numrene :&nbsp &nbsp &nbsp</td><td>";
  page += htmlEscape(subject) + "</td></tr>";
  page += "<tr><td>Indhold: </td><td>" + htmlEscape(line) + "</td></tr></table></body>";
  if (preview) {
    m.response.content = page;
    return;
  }

  // What went out, and to whom, for the depot's record of who did what.
  const std::string sent = "SMS fra " + X + " til " + (A ? "hold " + H : "numrene") + " (" + subject + "): " + line;
  const bool latin1 = wantsLatin1(ini.gateway, m.request.setting("WEBMUNO_SMS_LATIN1_DOMAIN"));
  auto server = [&ini, &m] {
    return SmtpServer{ini.host, portNumber(ini.port), ini.user, ini.password, m.request.setting("WEBMUNO_SMTP_CAINFO")};
  };
  if (!isHttpGateway(ini.gateway)) {
    MailMessage mail{ini.sender, splitAddresses(ini.gateway), subject, latin1, {line}};
    sendMail(server(), ini.sender, mail.to, composeMail(mail, frame::formatNow("%a, %d %b %Y %H:%M:%S %z")));
    audit::recordSent(m, sent);
  } else {
    const GatewayAnswer answer = callGateway(gatewayUrl(ini.gateway, ini.gatewayUser, ini.gatewayPassword, R, line));
    if (answer.ok) {
      audit::recordSent(m, sent);
      page += gatewayReport(answer.reply);
    } else {
      page += "<br><H3>SMS-tjenesten kunne ikke modtage beskeden: " + htmlEscape(answer.error) + "</H3>";
    }
  }

  if (reason == "Opgave" && !copyTo.empty()) {
    MailMessage copy{ini.sender,
                     splitAddresses(copyTo),
                     teacher.initials + ": Manglende elevopgaver fra hold " + H,
                     latin1,
                     {line, "Sendt til følgende elever fra hold: " + H},
                     true};
    for (const std::string& value : ticked) {
      const size_t slash = value.find('/');
      std::string who = slash == std::string::npos ? value : value.substr(slash + 1);
      if (slash == 0) who += " (ingen mobil)";
      copy.body.push_back(who);
    }
    // The SMS has gone: a copy that fails is reported on the page, so the teacher does
    // not send the SMS again.
    try {
      sendMail(server(), ini.sender, copy.to, composeMail(copy, frame::formatNow("%a, %d %b %Y %H:%M:%S %z")));
      page += "<br><H3>Kopi sendt til " + htmlEscape(copyTo);
    } catch (const std::exception& e) {
      page += "<br><H3>Kopi kunne ikke sendes til " + htmlEscape(copyTo) + ": " + htmlEscape(e.what());
    }
  }
  m.response.content = page;
}

const frame::PageRegistration kRegistration({}, {{"WebModule1Action_send_smsAction", &WebModule1Action_send_smsAction}},
                                            {});

}  // namespace
}  // namespace messaging
