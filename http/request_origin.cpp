// The request's source as Origin and Referer name it, compared with its Host.
#include "http/request_origin.h"

#include "http/url_coding.h"

namespace http {
namespace {

// host[:port] without the port that the scheme implies.
std::string withoutDefaultPort(std::string authority, std::string_view scheme) {
  size_t colon = authority.rfind(':');
  size_t bracket = authority.rfind(']');  // an IPv6 address holds colons of its own
  if (colon == std::string::npos || (bracket != std::string::npos && bracket > colon))
    return authority;
  std::string_view port = std::string_view(authority).substr(colon + 1);
  if (port.empty() || (scheme == "http" && port == "80") || (scheme == "https" && port == "443"))
    authority.resize(colon);
  return authority;
}

}  // namespace

namespace {

std::string methodOf(const qxRequest& request) {
  return toUpper(trim(request.ServerVariables("REQUEST_METHOD")));
}

bool isReadOnly(const std::string& method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

}  // namespace

bool changesState(const qxRequest& request) {
  std::string method = methodOf(request);
  return !method.empty() && !isReadOnly(method);
}

bool readOnlyMethod(const qxRequest& request) { return isReadOnly(methodOf(request)); }

std::string urlAuthority(std::string_view url) {
  size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  std::string scheme = toLower(url.substr(0, scheme_end));
  std::string_view rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.empty()) return {};
  return withoutDefaultPort(toLower(rest), scheme);
}

bool comesFromAnotherSite(const qxRequest& request) {
  // Browsers say where a request comes from even when a page keeps its address back
  // (Referrer-Policy: no-referrer) and sends no Origin, as a plain link or image does; "none" is
  // the user's own typing or bookmark.
  const std::string fetchSite = toLower(trim(request.ServerVariables("HTTP_SEC_FETCH_SITE")));
  if (!fetchSite.empty() && fetchSite != "same-origin" && fetchSite != "none") return true;
  std::string source(trim(request.ServerVariables("HTTP_ORIGIN")));
  if (source.empty()) source = std::string(trim(request.ServerVariables("HTTP_REFERER")));
  if (source.empty()) return false;
  std::string from = urlAuthority(source);
  if (from.empty()) return true;  // "null" and anything else that names no site of ours
  std::string scheme = toLower(trim(request.ServerVariables("HTTPS"))) == "on" ? "https" : "http";
  std::string host = toLower(trim(request.ServerVariables("HTTP_HOST")));
  if (host.empty()) {
    host = toLower(request.ServerVariables("SERVER_NAME"));
    std::string port = request.ServerVariables("SERVER_PORT");
    if (!port.empty()) host += ":" + port;
  }
  return from != withoutDefaultPort(host, scheme);
}

}  // namespace http
