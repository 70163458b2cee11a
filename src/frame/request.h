// One request as the pages see it: the CGI variables, the query string and the posted
// form as ordered name=value lines, and the body read lazily from the request's stream
// (stdin of a CGI process, the FastCGI request's input in the persistent mode).
#pragma once
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace frame {

// Ordered lines of a query string or form body: "name=value", or the bare piece where
// it had no "=" (so "1234&Alle" gives the lines "1234" and "Alle").
class Fields {
 public:
  Fields() = default;
  explicit Fields(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  // Splits at "&" and decodes "+" and "%XX" in every piece, then turns the bytes into
  // UTF-8 text (from UTF-8 when utf8 is set, else from Windows-1252). A "%" that is not
  // followed by two hex digits gives nullopt and the message in *error:
  // "Error decoding URL style (%XX) encoded string at position N" (N: offset in the piece).
  static std::optional<Fields> parse(std::string_view raw, bool utf8, std::string* error);

  // Value of the first line whose name equals `name` without regard to letter case
  // (text after its first "="); empty when there is none.
  std::string value(std::string_view name) const;
  // Line at a position (0 = first piece); empty beyond the end.
  std::string line(size_t index) const;
  size_t count() const { return lines_.size(); }
  const std::vector<std::string>& lines() const { return lines_; }
  // Removes every line whose name is one of `names` (letters compared without case).
  void drop(std::initializer_list<std::string_view> names);

 private:
  std::vector<std::string> lines_;
};

// Thrown when a query string or body cannot be decoded; the frame reports it.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The variables of one request, each "NAME=value": the process environment of a CGI
// process, or the parameters the web server sent with a FastCGI request. A site setting
// (WINMUNO_PATH, the WEBMUNO_* hosts) comes with the request as the web server's
// configuration gives it; a FastCGI request that lacks one takes the process's own, as a
// process manager's start-up environment gives it. Nothing here is ever written.
class Environment {
 public:
  // The process environment (a CGI request).
  Environment();
  // A FastCGI request's parameters (a null-terminated list, owned by the caller and
  // alive as long as the request); site settings fall back to the process environment.
  explicit Environment(char** params);

  // The variable's value; missing reads as empty.
  std::string get(std::string_view name) const;
  // The variable's value, or null when the request has none.
  const char* find(std::string_view name) const;
  // A site setting: the request's variable, else (FastCGI) the process's.
  std::string setting(std::string_view name) const;

 private:
  char** vars_;
  bool processFallback_;
};

class Request {
 public:
  // Reads the process environment (a CGI request); the body is read from `body` on
  // first use.
  explicit Request(std::FILE* body = stdin);
  // A request with its own variables and body stream.
  Request(Environment environment, std::FILE* body);

  // A CGI variable by name: the variable itself; when empty, the same name with "HTTP_"
  // removed (or added when it has none); missing reads as empty.
  std::string variable(std::string_view name) const;
  // A site setting of this request (see Environment::setting).
  std::string setting(std::string_view name) const { return env_.setting(name); }

  const std::string& method() const { return method_; }
  const std::string& protocolVersion() const { return protocol_; }
  const std::string& query() const { return query_; }
  const std::string& pathInfo() const { return pathInfo_; }
  const std::string& pathTranslated() const { return pathTranslated_; }
  const std::string& scriptName() const { return scriptName_; }
  const std::string& host() const { return host_; }
  const std::string& contentType() const { return contentType_; }
  const std::string& remoteAddr() const { return remoteAddr_; }
  long long contentLength() const { return contentLength_; }
  std::string referer() const { return variable("HTTP_REFERER"); }
  std::string userAgent() const { return variable("HTTP_USER_AGENT"); }
  std::string remoteHost() const { return variable("REMOTE_HOST"); }
  int serverPort() const;

  // The body: ContentLength bytes from stdin, short reads repeated; a shorter body is
  // accepted as far as it goes.
  const std::string& content();
  // Query string and form lines; throw DecodeError on malformed "%" escapes.
  const Fields& queryFields();
  const Fields& contentFields();
  // Takes the named fields out of the posted form (the frame has read the credential).
  void dropContentFields(std::initializer_list<std::string_view> names) { contentFields(); contentFields_->drop(names); }
  // True when the content type names UTF-8; otherwise texts are Windows-1252.
  bool isUtf8() const;

 private:
  void readVariables();

  Environment env_;
  std::FILE* in_;
  std::string method_, protocol_, query_, pathInfo_, pathTranslated_, scriptName_, host_, contentType_,
      remoteAddr_;
  long long contentLength_ = -1;
  std::optional<std::string> content_;
  std::optional<Fields> queryFields_, contentFields_;
};

}  // namespace frame
