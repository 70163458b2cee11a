// CGI request reading: variables, lazy body, field splitting and decoding.
#include "frame/request.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "frame/encoding.h"

namespace frame {
namespace {

// Gives the value of one hex digit in either letter case, and -1 for any other character so that
// parse can reject the escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds only ASCII a–z to upper case, so bytes of UTF-8 letters must match exactly; names of
// different lengths are never equal.
bool equalsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Splits before decoding, so "%26" stays inside its piece as a literal "&". An empty raw gives no
// lines, but "a&&b" gives three, the middle one empty. For example, "x=%41+b" decodes to the line
// "x=A b".
std::optional<Fields> Fields::parse(std::string_view raw, bool utf8, std::string* error) {
  std::vector<std::string> lines;
  if (raw.empty()) return Fields(std::move(lines));
  size_t start = 0;
  while (true) {
    size_t end = raw.find('&', start);
    std::string_view piece = raw.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string bytes;
    bytes.reserve(piece.size());
    for (size_t i = 0; i < piece.size(); ++i) {
      char c = piece[i];
      if (c == '+') {
        bytes += ' ';
      } else if (c == '%') {
        // A "%" too near the end of its piece, as in "%4&y", finds a missing digit as -1 and
        // fails. The reported position is the offset within the piece, not within raw.
        int hi = i + 1 < piece.size() ? hexValue(piece[i + 1]) : -1;
        int lo = (i + 2 < piece.size()) ? hexValue(piece[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          if (error)
            *error = "Error decoding URL style (%XX) encoded string at position " + std::to_string(i);
          return std::nullopt;
        }
        bytes += char(hi * 16 + lo);
        i += 2;
      } else {
        bytes += c;
      }
    }
    // The charset conversion runs on the whole decoded piece, so a multi-byte UTF-8 character sent
    // as several %XX escapes is put together before it is read as text.
    lines.push_back(utf8 ? bytes : utf8FromCp1252(bytes));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return Fields(std::move(lines));
}

// A line without "=" matches by its whole text and yields an empty value. With "a=b=c", the value
// of "a" is "b=c".
std::string Fields::value(std::string_view name) const {
  for (const std::string& l : lines_) {
    size_t eq = l.find('=');
    std::string_view n = eq == std::string::npos ? std::string_view(l) : std::string_view(l).substr(0, eq);
    if (equalsAsciiNoCase(n, name) || (n.size() == name.size() && n == name)) {
      return eq == std::string::npos ? std::string() : l.substr(eq + 1);
    }
  }
  return {};
}

void Fields::drop(std::initializer_list<std::string_view> names) {
  std::erase_if(lines_, [&](const std::string& l) {
    // When a line has no "=", find gives npos and substr keeps the whole line, so bare pieces can
    // be dropped by name too.
    const std::string_view n = std::string_view(l).substr(0, l.find('='));
    for (std::string_view name : names)
      if (equalsAsciiNoCase(n, name)) return true;
    return false;
  });
}

std::string Fields::line(size_t index) const { return index < lines_.size() ? lines_[index] : std::string(); }

Environment::Environment() : vars_(environ), processFallback_(false) {}

Environment::Environment(char** params) : vars_(params), processFallback_(true) {}

namespace {

const char* lookUp(char** vars, std::string_view name) {
  if (!vars) return nullptr;
  // Compares each entry's name only, byte by byte (most differ in the first): a request
  // reads a dozen variables from an environment of thirty or more, and measuring every
  // entry's whole length each time cost more than the comparisons.
  for (char** v = vars; *v; ++v) {
    const char* entry = *v;
    size_t i = 0;
    while (i < name.size() && entry[i] == name[i]) ++i;
    // Requiring "=" right after the name keeps "PATH" from matching "PATH_INFO=...". The result
    // points into the entry itself and lives as long as the variable list.
    if (i == name.size() && entry[i] == '=') return entry + i + 1;
  }
  return nullptr;
}

}  // namespace

std::string Environment::get(std::string_view name) const {
  const char* v = lookUp(vars_, name);
  return v ? std::string(v) : std::string();
}

const char* Environment::find(std::string_view name) const { return lookUp(vars_, name); }

std::string Environment::setting(std::string_view name) const {
  const char* v = lookUp(vars_, name);
  // Only a request built from FastCGI parameters looks further, in the process environment.
  if (!v && processFallback_) v = lookUp(environ, name);
  return v ? std::string(v) : std::string();
}

std::string Request::variable(std::string_view name) const {
  std::string v = env_.get(name);
  if (!v.empty()) return v;
  // An empty value counts as missing. variable("CONTENT_TYPE") retries as "HTTP_CONTENT_TYPE", and
  // variable("HTTP_HOST") retries as "HOST".
  return env_.get(name.rfind("HTTP_", 0) == 0 ? std::string(name.substr(5)) : "HTTP_" + std::string(name));
}

Request::Request(std::FILE* body) : in_(body) { readVariables(); }

Request::Request(Environment environment, std::FILE* body) : env_(environment), in_(body) { readVariables(); }

void Request::readVariables() {
  method_ = variable("REQUEST_METHOD");
  protocol_ = variable("SERVER_PROTOCOL");
  query_ = variable("QUERY_STRING");
  pathInfo_ = variable("PATH_INFO");
  pathTranslated_ = variable("PATH_TRANSLATED");
  scriptName_ = variable("SCRIPT_NAME");
  host_ = variable("HTTP_HOST");
  remoteAddr_ = variable("REMOTE_ADDR");
  contentType_ = variable("HTTP_CONTENT_TYPE");
  if (contentType_.empty()) contentType_ = variable("CONTENT_TYPE");
  std::string len = variable("HTTP_CONTENT_LENGTH");
  if (len.empty()) len = variable("CONTENT_LENGTH");
  char* end = nullptr;
  long long n = len.empty() ? -1 : std::strtoll(len.c_str(), &end, 10);
  // Any trailing character makes the length unknown: "12a" and "" both give -1. A negative number
  // such as "-5" is kept, but content() reads nothing for it.
  contentLength_ = (len.empty() || !end || *end) ? -1 : n;
}

int Request::serverPort() const { return std::atoi(variable("SERVER_PORT").c_str()); }

// Works on a lower-cased copy and drops one opening quote after "charset=", so charset="UTF-8"
// counts while "utf8" does not.
bool Request::isUtf8() const {
  std::string ct = contentType_;
  for (char& c : ct)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  size_t p = ct.find("charset=");
  if (p == std::string::npos) return false;
  std::string cs = ct.substr(p + 8);
  if (!cs.empty() && cs[0] == '"') cs.erase(0, 1);
  return cs.rfind("utf-8", 0) == 0;
}

// The body is read once and cached, even when empty. Later calls return the same string.
const std::string& Request::content() {
  if (content_) return *content_;
  content_.emplace();
  if (contentLength_ > 0 && in_) {
    // Read in blocks as the bytes arrive, so a Content-Length that promises more than is
    // sent costs nothing; a form post of this program is small, 64 MiB is the most kept.
    const size_t want = size_t(contentLength_ > (64LL << 20) ? (64LL << 20) : contentLength_);
    char block[16384];
    while (content_->size() < want) {
      // Asks only for the bytes still wanted. A zero read, at end of stream or on error, ends the
      // loop and keeps the shorter body.
      size_t r = std::fread(block, 1, std::min(sizeof block, want - content_->size()), in_);
      if (r == 0) break;
      content_->append(block, r);
    }
  }
  return *content_;
}

// A failed parse is not cached, so every later call parses again and throws again.
const Fields& Request::queryFields() {
  if (!queryFields_) {
    std::string err;
    auto f = Fields::parse(query_, isUtf8(), &err);
    if (!f) throw DecodeError(err);
    queryFields_ = std::move(f);
  }
  return *queryFields_;
}

const Fields& Request::contentFields() {
  if (!contentFields_) {
    std::string err;
    // Without a positive length the body is never read, and the form is empty.
    std::optional<Fields> f = contentLength_ > 0 ? Fields::parse(content(), isUtf8(), &err) : Fields();
    if (!f) throw DecodeError(err);
    contentFields_ = std::move(f);
  }
  return *contentFields_;
}

}  // namespace frame
