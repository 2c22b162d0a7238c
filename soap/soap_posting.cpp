// Posting a request envelope and the whole client call.
#include "host/core/text.h"
#include "host/net/http_client.h"
#include "soap/qx_soap.h"

namespace soap {

using host::Value;

namespace {

// port is empty when the URL names none. query keeps its leading question mark, so the parts can
// simply be joined again.
struct UrlParts {
  std::string protocol, server, port, path, query;
};

// Splits an http or https URL; nullopt for anything else or a URL without a server.
std::optional<UrlParts> splitUrl(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  UrlParts u;
  u.protocol = host::lower(url.substr(0, scheme));
  if (u.protocol != "http" && u.protocol != "https") return std::nullopt;
  std::string_view rest = url.substr(scheme + 3);
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;  // credentials go apart
  size_t colon = authority.rfind(':');
  // A colon with a bracket after it belongs to an IPv6 address: "[::1]" has no port, while
  // "[::1]:80" has port 80.
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    u.port = std::string(authority.substr(colon + 1));
    authority = authority.substr(0, colon);
    if (u.port.empty() || u.port.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
  }
  if (authority.empty() || authority.find_first_of(" \t\r\n") != std::string_view::npos)
    return std::nullopt;
  u.server = std::string(authority);
  // The fragment goes first. A question mark behind the hash would otherwise be taken for the
  // start of a query.
  size_t hash = rest.find('#');
  if (hash != std::string_view::npos) rest = rest.substr(0, hash);
  size_t q = rest.find('?');
  u.path = std::string(rest.substr(0, q));
  if (q != std::string_view::npos) u.query = std::string(rest.substr(q));
  if (u.path.empty()) u.path = "/";
  return u;
}

}  // namespace

std::string qxSoap::CallSoapServer(const std::string& requestXML) {
  // An empty argument means the envelope already in cRequestXML, which is how CallMethod uses it.
  if (!requestXML.empty()) cRequestXML = requestXML;
  const std::string action = cSoapAction.empty() ? cServerUrl + "." + cMethod : cSoapAction;
  auto url = splitUrl(cServerUrl);
  if (!url) {
    SetError("Invalid URL passed.");
    return "";
  }
  host::net::HttpRequest post;
  post.method = "POST";
  post.url = url->protocol + "://" + url->server + (url->port.empty() ? "" : ":" + url->port) +
             url->path + url->query;
  post.body = cRequestXML;
  post.headers = {{"SOAPAction", action}, {"Content-Type", "text/xml; charset=utf-8"}};
  post.connectTimeoutSeconds = nHTTPConnectTimeout > 0 ? nHTTPConnectTimeout : 0;
  post.maxBodyBytes = kMaxResponseBytes;
  post.user = cUserName;
  post.password = cPassword;
  host::net::HttpResponse answer = host::net::httpSend(post);
  // The HTTP status is not compared here. SOAP 1.1 sends faults with status 500, and their
  // envelope has to reach ParseSoapResponse.
  if (!answer.ok()) {
    SetError(answer.error);
    return "";
  }
  std::string body = std::move(answer.body);
  // A UTF-8 byte order mark would make the test for the XML declaration below fail, as that looks
  // at the first byte.
  if (body.starts_with("\xEF\xBB\xBF")) body.erase(0, 3);
  // Stored before the check, so a reply that is not XML can still be read from cResponseXML after
  // the error.
  cResponseXML = body;
  if (!body.starts_with("<?xml")) {
    SetError("Non XML result returned");
    return "";
  }
  return body;
}

Value qxSoap::CallMethod(const std::string& method, const std::string& url, const Value& store) {
  // An empty method repeats the one in cMethod. A url passed in replaces cServerUrl for later
  // calls too.
  const std::string name = method.empty() ? cMethod : method;
  if (!url.empty()) cServerUrl = url;
  CreateSoapRequestXML(name);
  // lError is not cleared on entry, so an error left from before stops the call here, with the
  // request built but not posted.
  if (lError) return Value(false);
  CallSoapServer();
  if (lError) return Value(false);
  // A fault in the reply sets lError as well, so it ends in false like a failed post.
  Value result = ParseSoapResponse(cResponseXML, store);
  if (lError) return Value(false);
  return result;
}

}  // namespace soap
