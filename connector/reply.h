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

}  // namespace connector
