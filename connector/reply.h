// A server's reply (status line, headers, blank line, body) taken apart for the HTTP response.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace connector {

struct Reply {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
  std::string body;
};

// A text that begins with "HTTP/" is a status line, header lines up to the first empty line
// (CR LF or LF line ends) and the body; anything else is a body that gets the default header
// (200, text/html). Hop-by-hop and length headers are dropped: the HTTP layer sets them.
Reply parseReply(std::string text);

// The headers every reply carries unless the server set them itself: no content-type sniffing,
// no framing by other sites. Over TLS (secureTransport) every cookie is also marked Secure.
void addSafetyHeaders(Reply& reply, bool secureTransport);
// The safety headers as (name, value) pairs, for replies that are not parsed (static files).
const std::vector<std::pair<std::string, std::string>>& safetyHeaders();

}  // namespace connector
