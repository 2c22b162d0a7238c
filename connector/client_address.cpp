// Client addresses and resolved paths.
#include "connector/client_address.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <climits>
#include <cstdlib>

namespace connector {

// Turns socket addresses into text and port, recognises loopback addresses by that text, and
// resolves paths. clientAddress gets the peer's sockaddr from the library and passes it to
// addressText. A family other than IPv4 and IPv6 gives empty text and port 0.
std::string addressText(const sockaddr* sa, int* port) {
  char buf[INET6_ADDRSTRLEN] = {};
  int p = 0;
  if (sa->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
    p = ntohs(in->sin_port);
  } else if (sa->sa_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
    p = ntohs(in6->sin6_port);
  }
  if (port) *port = p;
  return buf;
}

std::string clientAddress(MHD_Connection* c, int* port) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  *port = 0;
  return info && info->client_addr ? addressText(info->client_addr, port) : std::string();
}

bool isLoopback(const std::string& address) {
  // The last form is an IPv4 loopback address mapped into IPv6, such as ::ffff:127.0.0.1.
  return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

std::string realPath(const std::string& path) {
  char buf[PATH_MAX];
  // Any failure of realpath, not just a missing file, gives the empty string.
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace connector
