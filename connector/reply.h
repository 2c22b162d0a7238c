// A server's reply taken apart (the wire's reply form) and handed to the HTTP layer.
#pragma once

#include <microhttpd.h>

#include <string>

#include "http/wire.h"

namespace connector {

using Reply = http::Reply;

// A text that begins with "HTTP/" is a status line, header lines up to the first empty line
// (CR LF or LF line ends) and the body; anything else is a body that gets the default header
// (200, text/html). Hop-by-hop and length headers are dropped: the HTTP layer sets them.
inline Reply parseReply(std::string text) { return http::decodeReply(std::move(text)); }

// Queues the reply on the connection: its body from its own buffer, or from its body file (a
// file that cannot be read is answered with 403).
MHD_Result queueReply(MHD_Connection* c, Reply r);

// The status and body size of the reply last queued on this thread, taken once: the front
// counts and logs each answer where the HTTP layer called it.
struct QueuedReply {
  int status = 0;  // 0: nothing was queued
  unsigned long long bytes = 0;
};
QueuedReply takeQueuedReply();

// The headers every reply carries unless the server set them itself: no content-type sniffing,
// no framing by other sites. Over TLS (secureTransport) every cookie is also marked Secure.
void addSafetyHeaders(Reply& reply, bool secureTransport);
// The safety headers as (name, value) pairs, for replies that are not parsed (static files).
const std::vector<std::pair<std::string, std::string>>& safetyHeaders();

// The connector's own pages, written as reply text; every reply gets the safety headers.
MHD_Result queueText(MHD_Connection* c, std::string replyText, bool secureTransport = false);
MHD_Result queueError(MHD_Connection* c, int status, const char* reason, std::string_view message,
                      std::string_view extra = {});

}  // namespace connector
