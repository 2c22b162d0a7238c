// One request as the access handler keeps it between the library's calls: its URI, its body,
// and while a backend serves it, the suspended connection and the backend's result.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "connector/backend.h"
#include "connector/connector.h"
#include "connector/request_body.h"
#include "http/wire.h"

struct MHD_Connection;

namespace connector {

class NetworkLoop;

struct Connector::Request {
  std::string rawUri;
  RequestBody body;
  bool started = false;
  bool answered = false;  // a response was queued before the body arrived
  // Set while the request waits for its backend call (the connection is suspended).
  MHD_Connection* connection = nullptr;
  NetworkLoop* loop = nullptr;  // the connection's, woken when a dispatcher has answered it
  http::Request request;
  bool dispatched = false;
  BackendResult result;
  std::chrono::steady_clock::time_point began;  // its headers were complete
  size_t route = SIZE_MAX;                      // SIZE_MAX: not routed yet
  std::string user;                             // the verified user, kept for the access log
};

}  // namespace connector
