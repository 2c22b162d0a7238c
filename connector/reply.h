// A server's reply taken apart for the HTTP response: the wire's reply form.
#pragma once

#include <string>

#include "http/wire.h"

namespace connector {

using Reply = http::Reply;

// A text that begins with "HTTP/" is a status line, header lines up to the first empty line
// (CR LF or LF line ends) and the body; anything else is a body that gets the default header
// (200, text/html). Hop-by-hop and length headers are dropped: the HTTP layer sets them.
inline Reply parseReply(std::string text) { return http::decodeReply(std::move(text)); }

}  // namespace connector
