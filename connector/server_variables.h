// The server variables a request carries to its backend: collected into the request value, or,
// for a backend that sends them across a process boundary, straight into their text form.
#pragma once

#include <string>
#include <string_view>

#include "http/wire.h"

struct MHD_Connection;

namespace connector {

struct VariableSink {
  http::Request* request = nullptr;
  http::MessageBuilder* text = nullptr;
  void add(std::string_view name, std::string_view value) const {
    if (text)
      text->add(name, value);
    else
      request->add(name, value);
  }
};

// Every request header as HTTP_{NAME} (credentials left out: REMOTE_USER says who was
// verified), then ALL_HTTP with them all.
void addHeaderVariables(MHD_Connection* c, const VariableSink& sink);

}  // namespace connector
