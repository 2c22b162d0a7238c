// Request intake: the body's announced size against the limits, its bytes as they come, then
// the request handed to the connector.
#include "connector/intake.h"

#include <cstdlib>
#include <string>

#include "connector/connector.h"
#include "connector/reply.h"
#include "connector/request_state.h"

namespace connector {

void* uriLog(void*, const char* uri, MHD_Connection*) {
  auto* r = new Connector::Request;
  r->rawUri = uri ? uri : "";
  return r;
}

void completed(void* cls, MHD_Connection* c, void** conCls, MHD_RequestTerminationCode) {
  delete static_cast<Connector::Request*>(*conCls);
  *conCls = nullptr;
  static_cast<Connector*>(cls)->requestCompleted(c);
}

void notifyConnection(void* cls, MHD_Connection* c, void** socketContext,
                      MHD_ConnectionNotificationCode code) {
  auto* self = static_cast<Connector*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED)
    self->connectionStarted(c, socketContext);
  else
    self->connectionClosed(c);
}

namespace {

MHD_Result serveRequest(Connector* self, Connector::Request* r, MHD_Connection* c, const char* url,
                        const char* method, const char* version, const char* uploadData,
                        size_t* uploadSize) {
  if (!r->started) {
    r->started = true;
    r->began = std::chrono::steady_clock::now();
    self->headersComplete(c);
    const char* cl =
        MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    size_t expected = 0;
    // Without a length a body comes in chunks, and its size is known only at its end.
    bool sizeKnown = MHD_lookup_connection_value(c, MHD_HEADER_KIND,
                                                 MHD_HTTP_HEADER_TRANSFER_ENCODING) == nullptr;
    if (cl) {
      char* end = nullptr;
      unsigned long long n = std::strtoull(cl, &end, 10);
      if (!end || *end != '\0' || n > self->config().maxBodySize) {
        r->answered = true;
        return queueError(c, 413, "Payload Too Large",
                          "The request body is larger than this server accepts (" +
                              std::to_string(self->config().maxBodySize) + " bytes).");
      }
      expected = size_t(n);
      sizeKnown = true;
    }
    if (!r->body.begin(self->bodyBudget(), self->config().bodyFileThreshold,
                       self->config().tempDirectory, expected, sizeKnown)) {
      r->answered = true;
      return queueError(c, 503, "Service Unavailable",
                        "The server has no room for this request body now. Please try again.",
                        "Retry-After: 5\r\n");
    }
    if (expected > 0 || !sizeKnown) self->bodyStarted(c);
    return MHD_YES;
  }
  if (*uploadSize > 0) {
    if (r->answered) {
      *uploadSize = 0;
      return MHD_YES;
    }
    if (r->body.size() + *uploadSize > self->config().maxBodySize)
      return MHD_NO;  // chunked overflow: close
    // No room left for a body that grew in chunks: the connection closes.
    if (!r->body.append(std::string_view(uploadData, *uploadSize))) return MHD_NO;
    self->bodyReceived(c, *uploadSize);
    *uploadSize = 0;
    return MHD_YES;
  }
  if (r->answered) return MHD_YES;
  if (r->dispatched) return self->answer(c, *r) ? MHD_YES : MHD_NO;
  self->bodyComplete(c);
  return self->handle(c, *r, url, method, version) ? MHD_YES : MHD_NO;
}

}  // namespace

// Every reply of the front is queued from here: each answer is counted and logged once.
MHD_Result access(void* cls, MHD_Connection* c, const char* url, const char* method,
                  const char* version, const char* uploadData, size_t* uploadSize, void** conCls) {
  auto* self = static_cast<Connector*>(cls);
  auto* r = static_cast<Connector::Request*>(*conCls);
  if (!r) return MHD_NO;
  MHD_Result result = serveRequest(self, r, c, url, method, version, uploadData, uploadSize);
  if (QueuedReply queued = takeQueuedReply(); queued.status != 0)
    self->answered(c, *r, method, version, queued.status, queued.bytes);
  return result;
}

}  // namespace connector
