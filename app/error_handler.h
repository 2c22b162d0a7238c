// The application's error routine: a host error that a request's handler left uncaught is
// logged as an error record from "Local", the tables are closed, and the request gets an error
// page; the server goes on serving.
#pragma once

#include <string>

#include "host/core/error.h"
#include "server/server.h"

namespace app {

void ErrorHandler(server::qxServer& server, const host::Error& error);

// The log text of an error record.
std::string errorLogText(const server::qxServer& server, const host::Error& error);

}  // namespace app
