#include "data/location.h"

#include <cctype>

namespace data {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

bool isUri(std::string_view location) {
  return startsWithNoCase(location, "postgresql://") || startsWithNoCase(location, "postgres://");
}

bool isKeyChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The URI without the password of its user part and without a "password" parameter. The
// user part ends at the last "@" before the parameters, so a password with an unencoded
// "/" or "@" in it is dropped whole too.
std::string uriForDisplay(std::string_view uri) {
  const size_t scheme = uri.find("://") + 3;
  const size_t query = uri.find('?', scheme);
  const std::string_view beforeQuery = uri.substr(0, query);
  std::string out(uri.substr(0, scheme));
  const size_t at = beforeQuery.rfind('@');
  if (at != std::string_view::npos && at >= scheme) {
    std::string_view user = beforeQuery.substr(scheme, at - scheme);
    out += user.substr(0, user.find(':'));
    out += beforeQuery.substr(at);
  } else {
    out += beforeQuery.substr(scheme);
  }
  if (query == std::string_view::npos) return out;
  std::string kept;
  std::string_view rest = uri.substr(query + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    if (!startsWithNoCase(pair, "password=") && !pair.empty()) kept += (kept.empty() ? "" : "&") + std::string(pair);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
  }
  if (!kept.empty()) out += "?" + kept;
  return out;
}

// keyword=value pairs without the "password" pair. A value is a word or a quoted text in
// which \' and \\ stand for ' and \.
std::string pairsForDisplay(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size()) break;
    const size_t start = i;
    size_t keyEnd = i;
    while (keyEnd < text.size() && isKeyChar(text[keyEnd])) ++keyEnd;
    std::string key(text.substr(i, keyEnd - i));
    i = keyEnd;
    while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '=')) ++i;
    if (i < text.size() && text[i] == '\'') {
      for (++i; i < text.size() && text[i] != '\''; ++i)
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
      if (i < text.size()) ++i;
    } else {
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    }
    if (i == start) ++i;  // a character that starts no pair: never stand still
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (key == "password") continue;
    if (!out.empty()) out += ' ';
    out += text.substr(start, i - start);
  }
  return out;
}

}  // namespace

bool isPostgresLocation(std::string_view location) {
  size_t i = 0;
  while (i < location.size() && std::isspace(static_cast<unsigned char>(location[i]))) ++i;
  location.remove_prefix(i);
  if (isUri(location)) return true;
  // keyword=value: a word of letters, digits and "_", then "=" (blanks allowed around it).
  // A folder starts with "/", "." or a drive letter and a colon; an alias holds no "=".
  size_t k = 0;
  while (k < location.size() && isKeyChar(location[k])) ++k;
  if (k == 0) return false;
  while (k < location.size() && location[k] == ' ') ++k;
  return k < location.size() && location[k] == '=';
}

std::string locationForDisplay(std::string_view location) {
  if (!isPostgresLocation(location)) return std::string(location);
  size_t i = 0;
  while (i < location.size() && std::isspace(static_cast<unsigned char>(location[i]))) ++i;
  return isUri(location.substr(i)) ? uriForDisplay(location.substr(i)) : pairsForDisplay(location);
}

}  // namespace data
