// Test helpers for the response classes: quoted-markup notation and a scratch response.
#pragma once

#include <string>
#include <string_view>

#include "host/core/ref.h"
#include "http/response_classes.h"
#include "http/response_string_no_buffer.h"

namespace response_test {

// Turns the notation of quoted markup into the bytes it stands for: {CRLF}, {CR}, {LF}, {TAB}.
inline std::string bytes(std::string_view quoted) {
  std::string out;
  out.reserve(quoted.size());
  for (size_t i = 0; i < quoted.size();) {
    auto take = [&](std::string_view token, std::string_view replacement) {
      if (quoted.substr(i, token.size()) != token) return false;
      out += replacement;
      i += token.size();
      return true;
    };
    if (take("{CRLF}", "\r\n") || take("{CR}", "\r") || take("{LF}", "\n") || take("{TAB}", "\t"))
      continue;
    out += quoted[i++];
  }
  return out;
}

inline host::Ref<qxResponseStringNoBuffer> scratch() {
  registerResponseClasses();
  return host::make<qxResponseStringNoBuffer>();
}

// The default reply header, as every response without a session cookie writes it.
inline const std::string kDefaultHeader =
    bytes("HTTP/1.1 200 OK{CRLF}Content-type: text/html{CRLF}{CRLF}");

}  // namespace response_test
