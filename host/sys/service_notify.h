// Readiness and stop notices to a service manager that asked for them (NOTIFY_SOCKET), so that
// a unit of Type=notify counts the program as started only once it answers.
#pragma once

#include <string_view>

namespace host::sys {

// Sends one notice ("READY=1", "STOPPING=1") when the environment names a socket; false when
// none is named or the send failed (the program goes on either way).
bool notifyServiceManager(std::string_view state);

}  // namespace host::sys
