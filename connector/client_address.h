// Who is on the other end of a connection, and where a path really leads.
#pragma once

#include <sys/socket.h>

#include <string>

struct MHD_Connection;

namespace connector {

// The text form of a client's address; the same for its admission and its release.
std::string addressText(const sockaddr* sa, int* port = nullptr);
std::string clientAddress(MHD_Connection* c, int* port);
bool isLoopback(const std::string& address);
// The path with every link resolved; empty when it does not exist.
std::string realPath(const std::string& path);

}  // namespace connector
