// The one response of a request, and the exact bytes the web server receives.
#pragma once
#include <cstdio>
#include <optional>
#include <string>

namespace frame {

struct Response {
  int statusCode = 200;
  std::string reasonText = "OK";
  std::string contentType = "text/html";
  std::string content;                // page text (UTF-8), encoded to Windows-1252 on output
  std::optional<std::string> stream;  // raw bytes (the picture reply); wins over content
  bool sent = false;

  // Status line text: "200 OK" unless another code with a reason is set.
  std::string statusText() const;
  // The bytes written to stdout: the header block (only when the request carried a
  // protocol version) and the body.
  std::string bytes(bool withHeaders) const;
  // The header block of a body of that many bytes.
  std::string headerBlock(size_t bodySize) const;
  // Writes bytes() to `out` once and marks the response sent.
  void send(std::FILE* out, bool withHeaders);
};

// The page written when the program fails before it can dispatch (status 500).
std::string startupFailureBytes(const std::string& errorClass, const std::string& message);

}  // namespace frame
