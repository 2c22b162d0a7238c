// Replies handed to the HTTP layer.
#include "connector/reply.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "connector/pages.h"
#include "http/url_coding.h"

namespace connector {
namespace {
// Turns a decoded reply into a libmicrohttpd response and queues it on the connection. Text
// replies and error pages go through the decoder and the safety headers first, then join the same
// queueing path. A successful queueing leaves its status and body size in this thread-local, which
// takeQueuedReply hands out and clears. The note must therefore be taken on the queueing thread,
// before the next reply overwrites it.
thread_local QueuedReply lastQueued;
}  // namespace

QueuedReply takeQueuedReply() { return std::exchange(lastQueued, QueuedReply{}); }

MHD_Result queueReply(MHD_Connection* c, Reply r) {
  MHD_Response* resp = nullptr;
  uint64_t bytes = 0;
  if (!r.bodyFile.empty()) {
    int fd = ::open(r.bodyFile.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    // An offset equal to the file's size passes and gives an empty body; only one past the end is
    // refused.
    if (fd < 0 || ::fstat(fd, &st) != 0 || uint64_t(st.st_size) < r.bodyOffset) {
      if (fd >= 0) ::close(fd);
      return queueReply(
          c, http::decodeReply(errorReply(403, "Forbidden", "The file cannot be read.")));
    }
    bytes = uint64_t(st.st_size) - r.bodyOffset;
    // Once created, the response owns fd and closes it, so it is closed by hand only when creation
    // fails.
    resp = MHD_create_response_from_fd_at_offset64(bytes, fd, r.bodyOffset);
    if (!resp) {
      ::close(fd);
      return MHD_NO;
    }
  } else {
    // The response sends the reply's body from its own buffer, which it frees when done.
    auto* body = new std::string(std::move(r.body));
    bytes = body->size();
    resp = MHD_create_response_from_buffer_with_free_callback_cls(
        body->size(), body->data(), [](void* p) { delete static_cast<std::string*>(p); }, body);
    if (!resp) {
      delete body;
      return MHD_NO;
    }
  }
  for (const auto& [name, value] : r.headers)
    MHD_add_response_header(resp, name.c_str(), value.c_str());
  MHD_Result ok = MHD_queue_response(c, unsigned(r.status), resp);
  if (ok == MHD_YES) lastQueued = {r.status, bytes};
  // Drops this function's own reference. A queued response lives on until it is sent; one that was
  // not queued is freed here with its body or descriptor.
  MHD_destroy_response(resp);
  return ok;
}

const std::vector<std::pair<std::string, std::string>>& safetyHeaders() {
  static const std::vector<std::pair<std::string, std::string>> headers = {
      {"X-Content-Type-Options", "nosniff"},
      {"Content-Security-Policy", "frame-ancestors 'self'"},
      {"X-Frame-Options", "SAMEORIGIN"},
  };
  return headers;
}

// Header names are compared without regard to case, so a server's "x-frame-options" keeps the
// default from being added.
void addSafetyHeaders(Reply& reply, bool secureTransport) {
  auto has = [&](std::string_view name) {
    for (const auto& [n, v] : reply.headers)
      if (http::toLower(n) == http::toLower(name)) return true;
    return false;
  };
  for (const auto& [name, value] : safetyHeaders())
    if (!has(name)) reply.headers.emplace_back(name, value);
  if (!secureTransport) return;
  for (auto& [name, value] : reply.headers) {
    if (http::toLower(name) != "set-cookie") continue;
    bool secure = false;
    // The search starts at the first semicolon, so a cookie whose value is "secure" is not taken
    // for one with the attribute.
    for (size_t at = value.find(';'); at != std::string::npos && !secure;
         at = value.find(';', at + 1)) {
      // The text runs to the end of the value, not to the next semicolon: "b=2; Secure; path=/"
      // gives "secure; path=/", hence the prefix test.
      std::string attribute = http::toLower(http::trim(std::string_view(value).substr(at + 1)));
      secure = attribute == "secure" || attribute.rfind("secure;", 0) == 0;
    }
    if (!secure) value += "; Secure";
  }
}

MHD_Result queueText(MHD_Connection* c, std::string replyText, bool secureTransport) {
  Reply r = http::decodeReply(std::move(replyText));
  addSafetyHeaders(r, secureTransport);
  return queueReply(c, std::move(r));
}

MHD_Result queueError(MHD_Connection* c, int status, const char* reason, std::string_view message,
                      std::string_view extra) {
  return queueText(c, errorReply(status, reason, message, extra));
}

}  // namespace connector
