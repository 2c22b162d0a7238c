// A minimal standard page writer for the server's own pages ("Unhandled Request", "No Output
// was returned") until the response classes take over: the same text the response's
// StandardPage writes with the default HTTP header. Replace its callers with
// qxResponseStringNoBuffer::StandardPage when that class lands.
#pragma once

#include <string>
#include <string_view>

namespace server {

std::string standardPageText(std::string_view header, std::string_view body);

}  // namespace server
