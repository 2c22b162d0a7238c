// Files a request names by its path: the one check every such file passes before it is read,
// and the name a page may show for it.
//
// A request's file is served only when its real path (every symbolic link resolved) is a regular
// file inside the real path of the web root: the connector's DOCUMENT_ROOT when the request
// carries one, else the server's start directory. A link in the web root to a file outside it
// is answered as a missing file, whatever kind of page it names.
#pragma once

#include <string>

#include "http/request.h"
#include "server/server.h"

namespace process {

// Does path resolve to an existing regular file inside root (both resolved)?
bool resolvesInside(const std::string& root, const std::string& path);

// The folder the files of the server's current request must resolve inside.
std::string requestFileRoot(server::qxServer& server);

// Is path a file the server's current request may have read?
bool isServableRequestFile(server::qxServer& server, const std::string& path);

// The name a page gives the requested file: the URL path (SCRIPT_NAME) of the request, else
// the file name alone; never a path of the server's file system. Not encoded.
std::string requestedFileName(http::qxRequest& request);

}  // namespace process
