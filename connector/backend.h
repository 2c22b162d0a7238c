// Where the connector sends a request message: a pool of in-process servers (worker processes
// or threads) or the file-mode temp directory.
#pragma once

#include <string>
#include <vector>

#include "http/request_message.h"

namespace connector {

struct BackendResult {
  enum class Kind { Ok, ServerFailed, TimedOut, Unavailable };
  Kind kind = Kind::Ok;
  std::string reply;   // the server's complete reply when Ok
  std::string detail;  // what went wrong otherwise (logged, not shown to the client)
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Serves one request; safe to call from many threads at once.
  virtual BackendResult handle(std::vector<http::ServerVariable> vars, std::string_view body,
                               bool withForm) = 0;
  // "_maintain~release": let go of the servers; new ones take their place.
  virtual void release() {}
  // True when calls are cheap enough to run on the network thread itself (in-process servers):
  // that saves two thread hand-offs per request, at the price of a slow page holding up the
  // other connections of that network thread.
  virtual bool runsInline() const { return false; }
};

}  // namespace connector
