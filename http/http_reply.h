// http::Reply: what the server answers — status, headers in order, and the body, held or in a
// file. The HTTP layer adds the length and connection headers itself.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace http {

struct Reply {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
  std::string body;
  // Set: the body is this file's content from bodyOffset on, and body is unused.
  std::string bodyFile;
  size_t bodyOffset = 0;
};

}  // namespace http
