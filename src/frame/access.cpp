// Credentials of the teachers: the stored code, the hand-over credential that Lectio,
// Ludus and the school code mint, and the classes a teacher may act on.
//
// A hand-over credential reads "WML.<expiry>.<identity in hex>.<signature>": L for a
// teacher (E for a student from Lectio), the Unix time it expires, and the HMAC-SHA256
// of those three under the depot's secret (webnoegle.noegle, made with the depot).
#include "frame/access.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <ctime>
#include <vector>

#include "data/db.h"
#include "frame/audit.h"

namespace frame {
namespace {

// Hand-over credentials live this long: 12 * 60 * 60 = 43200 seconds past the moment mintHandOver
// runs.
constexpr long long kHandOverSeconds = 12 * 60 * 60;  // a school day

// The depot's signing secret; empty when the depot has none (nothing is then minted or
// accepted).
std::string depotSecret(TWebModule1& m) {
  // Any exception from the query counts as no secret, so minting returns empty and checking
  // refuses, rather than the error reaching the caller. Only the first row of webnoegle is read.
  try {
    data::Query q(m.session);
    q.setSql("select noegle from webnoegle");
    q.open();
    return q.eof() ? std::string() : q.field("noegle").asString();
  } catch (const std::exception&) {
    return {};
  }
}

// Lower-case hex, two digits per byte, high nibble first: the bytes 0x41 0x42 give "4142".
std::string hexOf(std::string_view bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The inverse of hexOf. It accepts lower-case digits only, so a credential whose identity is in
// upper-case hex is refused. An odd length is refused too. An empty input gives an empty string,
// which handOverIdentity then rejects.
std::optional<std::string> bytesOfHex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += char(hi * 16 + lo);
  }
  return out;
}

// HMAC-SHA256 yields 32 bytes, so the hex signature always has 64 characters. handOverIdentity
// relies on that length.
std::string signature(const std::string& secret, std::string_view signedPart) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), secret.data(), int(secret.size()), reinterpret_cast<const unsigned char*>(signedPart.data()),
       signedPart.size(), mac, &length);
  return hexOf(std::string_view(reinterpret_cast<const char*>(mac), length));
}

// n dots give n+1 parts, and empty parts are kept: "a..b" gives "a", "", "b". A credential with an
// extra dot therefore fails the four-part check.
std::vector<std::string_view> splitDots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t dot; (dot = s.find('.', start)) != std::string_view::npos; start = dot + 1)
    parts.push_back(s.substr(start, dot - start));
  parts.push_back(s.substr(start));
  return parts;
}

// The session's passwords are replaced rather than added to, right before each opening of
// lptabel.db.
void giveTablePassword(TWebModule1& m) {
  m.session.removeAllPasswords();
  m.session.addPassword("bavo");
}

// The lptabel row of the initials (letters compared without case): its initials as kept
// and its stored code.
struct TeacherRow {
  std::string initials;
  std::string code;
};
// An empty set of initials is refused before the table is touched. The row's stored spelling of
// the initials is returned, and callers use that spelling as the actor.
std::optional<TeacherRow> teacherRow(TWebModule1& m, std::string_view initials) {
  if (initials.empty()) return std::nullopt;
  giveTablePassword(m);
  data::Table t(m.session, "lptabel.db");
  t.open();
  if (!t.locate("laerer", {std::string(initials)}, true)) return std::nullopt;
  return TeacherRow{t.field("laerer").asString(), t.field("kode").asString()};
}

// Whether a comma list of initials ("AB" or "AB,CD") holds the teacher as one entry.
bool listHolds(std::string_view list, std::string_view teacher) {
  // Using <= lets the entry after a trailing comma be compared. Entries are not trimmed, so "AB,
  // CD" holds "AB" but not "CD".
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    if (data::equalsIgnoreCase(list.substr(start, comma - start), teacher)) return true;
    start = comma + 1;
  }
  return false;
}

}  // namespace

// The identity is upper-cased with the Danish letters before it is hex-encoded. For identity "ab",
// teacher kind and time T, this gives "WML.<T+43200>.4142.<64 hex digits>". An empty secret or
// identity gives an empty string, which resolveActor checks for.
std::string mintHandOver(TWebModule1& m, std::string_view identity, bool student) {
  const std::string secret = depotSecret(m);
  if (secret.empty() || identity.empty()) return {};
  const std::string head = std::string(student ? "WME." : "WML.") +
                           std::to_string(static_cast<long long>(std::time(nullptr)) + kHandOverSeconds) + "." +
                           hexOf(data::upperDanish(identity));
  return head + "." + signature(secret, head);
}

std::optional<std::string> handOverIdentity(TWebModule1& m, std::string_view credential, bool student) {
  const std::string_view kind = student ? "WME" : "WML";
  if (credential.substr(0, 4) != std::string(kind) + ".") return std::nullopt;
  const std::vector<std::string_view> parts = splitDots(credential);
  // The cheap shape checks come before the database is read for the secret. Twelve digits at most
  // keep the expiry parse below the range of long long.
  if (parts.size() != 4 || parts[1].empty() || parts[1].size() > 12 || parts[3].size() != 64) return std::nullopt;
  long long expiry = 0;
  for (char c : parts[1]) {
    if (c < '0' || c > '9') return std::nullopt;
    expiry = expiry * 10 + (c - '0');
  }
  // An expiry equal to the current second is still accepted.
  if (expiry < static_cast<long long>(std::time(nullptr))) return std::nullopt;
  const std::optional<std::string> identity = bytesOfHex(parts[2]);
  if (!identity || identity->empty()) return std::nullopt;
  const std::string secret = depotSecret(m);
  if (secret.empty()) return std::nullopt;
  // The signature is the last 64 characters, after a dot, so dropping 65 characters leaves exactly
  // the signed head "WML.<expiry>.<hex>". CRYPTO_memcmp takes the same time wherever the bytes
  // differ.
  const std::string expected = signature(secret, credential.substr(0, credential.size() - 65));
  if (CRYPTO_memcmp(expected.data(), parts[3].data(), expected.size()) != 0) return std::nullopt;
  return identity;
}

std::optional<std::string> teacherOfCode(TWebModule1& m, std::string_view code) {
  if (code.empty()) return std::nullopt;
  // A hand-over credential is tried first. If it verifies but its teacher has no lptabel row, the
  // code is refused outright, with no fallback to the stored-code lookup.
  if (std::optional<std::string> handedOver = handOverIdentity(m, code)) {
    std::optional<TeacherRow> row = teacherRow(m, *handedOver);
    if (!row) return std::nullopt;
    audit::setActor(m, row->initials);
    return row->initials;
  }
  giveTablePassword(m);
  data::Table t(m.session, "lptabel.db");
  t.open();
  if (!t.locate("kode", {std::string(code)})) return std::nullopt;
  const std::string teacher = t.field("laerer").asString();
  audit::setActor(m, teacher);
  return teacher;
}

// The secret passes either by equalling the stored code exactly, with case counted, or as a
// hand-over credential naming the same initials, compared without case. The credential is only
// verified when the stored code differs from the secret.
std::optional<std::string> teacherOfCredential(TWebModule1& m, std::string_view initials, std::string_view secret) {
  if (initials.empty() || secret.empty()) return std::nullopt;
  const std::optional<TeacherRow> row = teacherRow(m, initials);
  if (!row) return std::nullopt;
  const std::optional<std::string> handedOver =
      row->code == secret ? std::nullopt : handOverIdentity(m, secret);
  if (row->code != secret && !(handedOver && data::equalsIgnoreCase(*handedOver, row->initials)))
    return std::nullopt;
  audit::setActor(m, row->initials);
  return row->initials;
}

bool isSchoolCode(TWebModule1& m, std::string_view value) {
  return !m.settings.lectiokode.empty() && value == m.settings.lectiokode;
}

// Three ways are tried in order: the password field for the given initials, then masterpassword as
// the school code, then masterpassword as a hand-over credential for those initials. When none
// succeeds, the Actor stays empty.
Actor resolveActor(TWebModule1& m, std::string_view teacherField) {
  Actor a;
  const std::string initials = m.contentValue(teacherField);
  const std::string password = m.contentValue("password");
  if (std::optional<std::string> t = teacherOfCredential(m, initials, password)) {
    a.teacher = *t;
    a.credential = password;
    a.handOver = password.rfind("WML.", 0) == 0;
    return a;
  }
  const std::string master = m.contentValue("masterpassword");
  if (master.empty()) return a;
  // The school code itself is never kept as the credential. A fresh hand-over credential is minted
  // instead, and later requests carry that.
  if (isSchoolCode(m, master)) {
    const std::optional<TeacherRow> row = teacherRow(m, initials);
    if (!row) return a;
    a.credential = mintHandOver(m, row->initials);
    if (a.credential.empty()) return a;
    a.teacher = row->initials;
    a.handOver = true;
    audit::setActor(m, a.teacher);
    return a;
  }
  const std::optional<std::string> handedOver = handOverIdentity(m, master);
  if (!handedOver || !data::equalsIgnoreCase(*handedOver, initials)) return a;
  if (std::optional<TeacherRow> row = teacherRow(m, initials)) {
    a.teacher = row->initials;
    a.credential = master;
    a.handOver = true;
    audit::setActor(m, a.teacher);
  }
  return a;
}

namespace {

// Whether a row the statement finds for `key` (its one parameter :key) names the teacher
// in its first column: the initials alone or, with `list`, one entry of a comma list.
bool anyRowNames(TWebModule1& m, const char* sql, std::string_view key, std::string_view teacher, bool list) {
  data::Query q(m.session);
  q.setSql(sql);
  q.setParam("key", std::string(key));
  q.open();
  for (; !q.eof(); q.next()) {
    const std::string names = q.field(size_t(0)).asString();
    if (list ? listHolds(names, teacher) : data::equalsIgnoreCase(names, teacher)) return true;
  }
  return false;
}

}  // namespace

// In holdlaer each row names one teacher. In holdfuld each row holds a comma list.
bool mayActOnClass(TWebModule1& m, std::string_view teacher, std::string_view cls) {
  if (teacher.empty() || cls.empty()) return false;
  return anyRowNames(m, "select laerer from holdlaer where hold = :key", cls, teacher, false) ||
         anyRowNames(m, "select lærer from holdfuld where hold = :key", cls, teacher, true);
}

// The class check runs first even when fag is empty. After that, the teacher responsible for the
// subject is looked up in fag2, matching the abbreviation without case.
bool mayRecallClassLoan(TWebModule1& m, std::string_view teacher, std::string_view cls, std::string_view fag) {
  if (mayActOnClass(m, teacher, cls)) return true;
  if (teacher.empty() || fag.empty()) return false;
  return anyRowNames(m, "select ansvar from fag2 where upper(forkortelse) = upper(:key)", fag, teacher, false);
}

// Classes of the coming year are checked only against the comma lists in holdfremtid.
bool mayActOnNextYearClass(TWebModule1& m, std::string_view teacher, std::string_view cls) {
  if (teacher.empty() || cls.empty()) return false;
  return anyRowNames(m, "select lærer from holdfremtid where holdnavn = :key", cls, teacher, true);
}

// The refusal is recorded under the current actor, which may be empty, before the page is built.
std::string refuse(TWebModule1& m, const char* message) {
  audit::recordRefusal(m, m.actor.teacher, message);
  return refusalPage(m, message);
}

// A null message falls back to kRefusalMessage.
std::string refusalPage(TWebModule1& m, const char* message) {
  return m.settings.stylesheetHead + "<body><table><tr><td><H1>" + (message ? message : kRefusalMessage) +
         "</td></tr></table></body>";
}

}  // namespace frame
