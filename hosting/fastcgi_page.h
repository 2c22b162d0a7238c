// One FastCGI request as a page handed to the server: the request from the FastCGI parameters
// and the body, the response back as the FastCGI reply (a "Status:" line, headers, body).
#pragma once

#include <fcgiapp.h>

#include <string>

#include "http/embed_response.h"
#include "http/http_request.h"
#include "server/server.h"

namespace hosting {

struct FastCgiLimits {
  size_t maxBodySize = 16 * 1024 * 1024;  // larger bodies are refused with 413
  std::string vxConfig;                   // the connector settings file the pages may read
  std::string documentRoot;               // the application's web folder (full path)
};

// The request the parameters describe (a parameter given twice has its last value, as in an
// environment), with the variables the framework reads that a FastCGI front does not send made
// from those it does: PATH_INFO (the script name), REQUEST_PROTOCOL, ALL_HTTP, vxConfig. The
// paths are the application's own: DOCUMENT_ROOT is its web folder and PHYSICAL_PATH and
// PATH_TRANSLATED the script name below it, whatever folder the front serves files from.
http::Request requestFromParams(char** params, const FastCgiLimits& limits);

// The head of a FastCGI reply: "Status: 302 Moved", the headers, the empty line.
std::string fastCgiHead(const http::Reply& head);

// The response that writes to the request's output stream, with the safety headers of every
// reply (and Secure cookies when the front was reached over TLS).
class FastCgiResponse : public http::BufferedEmbedResponse {
 public:
  FastCgiResponse(FCGX_Stream* out, bool secureTransport) : out_(out), secure_(secureTransport) {}

 protected:
  void sendHead(const http::Reply& head) override;
  void sendBody(std::string_view part) override;

 private:
  FCGX_Stream* out_;
  bool secure_;
};

// Reads the request, runs it through the server (OnStartPage, ProcessHit) and sends the reply.
// A body over the limit (413) or a path that leads out of the web folder (403) is answered
// without the server.
void serveFastCgiRequest(server::qxServer& server, FCGX_Request& request,
                         const FastCgiLimits& limits);

}  // namespace hosting
