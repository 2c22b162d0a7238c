// A small HTTP client over libcurl: GET and raw-body POST with extra headers.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace host::net {

struct HttpResponse {
  long status = 0;  // 0 when no answer came
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string error;  // empty when an answer came
  bool ok() const { return error.empty(); }
  // The first header of that name, without regard to case; empty when absent.
  std::string header(const std::string& name) const;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  long timeoutSeconds = 30;
  long connectTimeoutSeconds = 0;  // 0: the library's default
  size_t maxBodyBytes = 0;         // a longer answer body is an error; 0: no limit
  std::string user, password;      // basic authentication when user is set
};

// Sends the request and waits for the whole answer. Header values with line breaks are refused
// (error) rather than sent; only http and https URLs are fetched, and redirects are not followed.
HttpResponse httpSend(const HttpRequest& request);

}  // namespace host::net
