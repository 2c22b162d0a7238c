// The connector's error pages.
#include "connector/pages.h"

namespace connector {

// Joins status and reason once, so 403 and "Forbidden" give "403 Forbidden" in the status line,
// the title and the heading alike.
std::string errorReply(int status, std::string_view reason, std::string_view message,
                       std::string_view extraHeaders) {
  std::string code = std::to_string(status);
  std::string title = code + " " + std::string(reason);
  std::string out = "HTTP/1.1 " + title + "\r\nContent-type: text/html\r\n";
  out += extraHeaders;
  // The CR LF at the front is the empty line that ends the header.
  out +=
      "\r\n<html><head><title>" + title + "</title></head>\r\n<body><h1>" + title + "</h1>\r\n<p>";
  out += message;
  out += "</p>\r\n</body></html>\r\n";
  return out;
}

}  // namespace connector
