// The connector's own pages: errors it answers without a server (bad gateway, time-out,
// refused paths, limits, authentication) as complete reply texts.
#pragma once

#include <string>
#include <string_view>

namespace connector {

// "HTTP/1.1 {status} {reason}" with a small HTML page; extraHeaders are CR LF terminated lines.
std::string errorReply(int status, std::string_view reason, std::string_view message,
                       std::string_view extraHeaders = {});

}  // namespace connector
