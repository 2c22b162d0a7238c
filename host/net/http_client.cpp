// HTTP requests through libcurl.
#include "host/net/http_client.h"

#include <curl/curl.h>

#include "host/core/text.h"

namespace host::net {
namespace {

// Runs one blocking libcurl transfer per call and gathers the answer in an HttpResponse. httpSend
// checks the headers and sets up a handle; during curl_easy_perform libcurl feeds header lines to
// collectHeader and body chunks to collectBody. Both write through raw pointers to locals of
// httpSend, which must therefore outlive the transfer.
struct BodySink {
  std::string* body;
  size_t limit;
  bool overflow = false;
};

size_t collectBody(char* data, size_t size, size_t n, void* userp) {
  auto* sink = static_cast<BodySink*>(userp);
  // The limit is inclusive and tested before appending: with limit 100 and 90 bytes held, a chunk
  // of 10 fits, while one of 11 is refused and the 90 stay in body.
  if (sink->limit && sink->body->size() + size * n > sink->limit) {
    sink->overflow = true;
    return 0;  // ends the transfer
  }
  sink->body->append(data, size * n);
  return size * n;
}

size_t collectHeader(char* data, size_t size, size_t n, void* userp) {
  auto* r = static_cast<HttpResponse*>(userp);
  std::string_view line(data, size * n);
  if (line.substr(0, 5) == "HTTP/") {
    r->headers.clear();  // a new response (after 100 Continue or a redirect)
    return size * n;
  }
  size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    r->headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(value)));
  }
  return size * n;
}

bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

std::string HttpResponse::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return {};
}

HttpResponse httpSend(const HttpRequest& request) {
  HttpResponse r;
  for (const auto& [k, v] : request.headers) {
    // A break would split one header into two lines. Checking before the handle exists leaves
    // nothing to release on this return.
    if (hasLineBreak(k) || hasLineBreak(v)) {
      r.error = "header " + k + " contains a line break";
      return r;
    }
  }
  static const bool init = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)init;
  CURL* curl = curl_easy_init();
  if (!curl) {
    r.error = "cannot start an HTTP transfer";
    return r;
  }
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_slist* headers = nullptr;
  for (const auto& [k, v] : request.headers)
    headers = curl_slist_append(headers, (k + ": " + v).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  // A POST with an empty body still needs these options, so that a length of 0 is sent. libcurl
  // does not copy the body, and the explicit size lets it hold zero bytes.
  if (request.method == "POST" || !request.body.empty()) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
  BodySink sink{&r.body, request.maxBodyBytes};
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  if (request.connectTimeoutSeconds > 0)
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (!request.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(curl, CURLOPT_USERNAME, request.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, request.password.c_str());
  }
  CURLcode rc = curl_easy_perform(curl);
  // An HTTP status such as 404 also arrives as CURLE_OK, so ok() is true for it and callers must
  // look at status.
  if (rc == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  } else {
    // The flag comes first because libcurl itself reports just a write failure when collectBody
    // returns 0.
    r.error = sink.overflow ? "the answer is longer than " + std::to_string(sink.limit) + " bytes"
                            : std::string(errbuf[0] ? errbuf : curl_easy_strerror(rc));
  }
  // libcurl keeps a pointer to the list, so it must live until the transfer ends.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return r;
}

}  // namespace host::net
