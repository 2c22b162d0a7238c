// The request a handler or renderer serves: its request and response, and the session and
// server of the process that runs it. Native callers hand it on; a script's call to a renderer
// finds it in the names the process binds while a handler runs ("request", "response",
// "session", "server").
#pragma once

#include "host/core/object.h"
#include "host/core/runtime.h"
#include "http/request.h"
#include "http/response.h"

namespace http {

struct RequestContext {
  qxRequest* request = nullptr;
  qxResponse* response = nullptr;
  host::Object* session = nullptr;  // null without a session
  host::Object* server = nullptr;

  // The context of the running handler as its bound names give it; members whose name is not
  // visible, or holds no object of the class, are null.
  static RequestContext bound(host::Runtime& rt);
};

}  // namespace http
