// Response bytes: header block in the order the web server and browsers expect, then the
// body in Windows-1252.
#include "frame/response.h"

#include "frame/encoding.h"
#include "frame/html.h"

namespace frame {
namespace {

// A status reason or header value never carries a line break into the header block.
std::string oneLine(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

}  // namespace

std::string Response::statusText() const {
  if (statusCode > 0 && !reasonText.empty()) return std::to_string(statusCode) + " " + oneLine(reasonText);
  return "200 OK";
}

std::string Response::bytes(bool withHeaders) const {
  std::string body = stream ? *stream : cp1252FromUtf8(content);
  if (!withHeaders) return body;
  std::string out = headerBlock(body.size());
  out += body;
  return out;
}

std::string Response::headerBlock(size_t bodySize) const {
  std::string out = "Status: " + statusText() + "\r\n";
  out += "Content-Type: " + oneLine(contentType) + "\r\n";
  if (bodySize > 0) out += "Content-Length: " + std::to_string(bodySize) + "\r\n";
  out += "Content:\r\n\r\n";
  return out;
}

void Response::send(std::FILE* out, bool withHeaders) {
  if (sent) return;
  // The header block and the body are written one after the other: a long list's body is
  // not copied behind its header first.
  std::string encoded;
  if (!stream) encoded = cp1252FromUtf8(content);
  const std::string& body = stream ? *stream : encoded;
  if (withHeaders) {
    const std::string head = headerBlock(body.size());
    std::fwrite(head.data(), 1, head.size(), out);
  }
  std::fwrite(body.data(), 1, body.size(), out);
  std::fflush(out);
  sent = true;
}

std::string startupFailureBytes(const std::string& errorClass, const std::string& message) {
  std::string page = "<html><title>Internal Server Error 500</title>\r\n<h1>Internal Server Error 500</h1><hr>\r\n"
                     "Exception: " + htmlEscape(errorClass) + "<br>\r\nMessage: " + htmlEscape(message) +
                     "<br></html>\r\n";
  std::string body = cp1252FromUtf8(page);
  return "Status: 500 " + oneLine(message) + "\r\nContent-Type: text/html\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace frame
