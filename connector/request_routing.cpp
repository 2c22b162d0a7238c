// Where a request goes: refused paths, the health check, authentication, maintenance, static
// files from the document root, and everything script-mapped to the backend with its server
// variables.
#include <microhttpd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "connector/client_address.h"
#include "connector/connector.h"
#include "connector/content_types.h"
#include "connector/document_path.h"
#include "connector/network_loop.h"
#include "connector/reply.h"
#include "connector/request_state.h"
#include "connector/server_variables.h"
#include "host/sys/path.h"
#include "http/url_coding.h"

namespace connector {

namespace {

// Every VX* extension is the server's (pages, templates); the others are its entry points.
constexpr std::string_view kScriptExtensions[] = {"drav", "hcb", "qxsoap"};

// ext in lower case, as are the lists.
bool isScriptMapped(std::string_view e, const std::vector<std::string>& more) {
  if (e.rfind("vx", 0) == 0) return true;
  for (auto s : kScriptExtensions)
    if (e == s) return true;
  for (const auto& s : more)
    if (e == s) return true;
  return false;
}

// The code a page script leaves beside its page and the compile listing are the page's source:
// never served, and not handed on either (a template expansion would echo them).
bool isPageSource(std::string_view e) {  // e in lower case
  return e == "vxt" || e == "err";
}

bool endsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && http::toLower(s.substr(s.size() - suffix.size())) == suffix;
}

}  // namespace

std::optional<int> Connector::authenticate(MHD_Connection* c, const std::string& address,
                                           std::string& user) {
  // A verified user, or none; a wrong password is never passed on.
  bool requireAuth = requireAuth_;
  const char* auth = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
  std::string challenge = "WWW-Authenticate: Basic realm=\"" + config_.realm + "\"\r\n";
  if (auth) {
    AuthGate::Result checked = authGate_.check(users_, auth, address);
    const std::string retry = "Retry-After: " + std::to_string(checked.waitSeconds) + "\r\n";
    switch (checked.kind) {
      case AuthGate::Result::Kind::Verified:
        user = checked.user;
        break;
      case AuthGate::Result::Kind::Refused:
        return queueError(c, 401, "Unauthorized", "The user name or password is not correct.",
                          challenge);
      case AuthGate::Result::Kind::Wait:
        return queueError(c, 429, "Too Many Requests",
                          "Too many wrong passwords came from this address. Try again in " +
                              std::to_string(checked.waitSeconds) + " seconds.",
                          retry);
      case AuthGate::Result::Kind::Busy:
        return queueError(c, 503, "Service Unavailable",
                          "Too many passwords are being checked. Try again in a moment.", retry);
    }
  } else if (requireAuth) {
    return queueError(c, 401, "Unauthorized", "This server needs a user name and password.",
                      challenge);
  }
  return std::nullopt;
}

std::optional<int> Connector::serveStatic(MHD_Connection* c, const std::string& path,
                                          const std::string& physical, const std::string& ext,
                                          const char* method) {
  struct stat st {};
  std::string file = physical;
  NetworkLoop* loop = NetworkLoop::current();
  MissingFiles* missing = loop ? loop->missingFiles() : nullptr;
  bool found = false;
  if (!missing || !missing->known(file)) {
    found = ::stat(file.c_str(), &st) == 0;
    if (!found && missing && (errno == ENOENT || errno == ENOTDIR)) missing->remember(file);
  }
  const bool isDirectory = found && S_ISDIR(st.st_mode);
  if (isDirectory) {
    found = false;
    for (const char* index : {"index.htm", "index.html", "default.htm"}) {
      std::string candidate = host::sys::addTrailingSeparator(file) + index;
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        file = candidate;
        found = true;
        break;
      }
    }
    // A relative target, so the redirect stays on the host and scheme the client used.
    if (!found && path == "/" && !config_.homePage.empty() && method == std::string_view("GET")) {
      std::string target = config_.homePage;
      std::erase_if(target, [](char ch) { return ch == '\r' || ch == '\n'; });
      return queueText(
          c, "HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 0\r\n\r\n");
    }
  }
  if (found && S_ISREG(st.st_mode)) {
    // Symbolic links must not lead out of the document root either.
    std::string real = realPath(file);
    if (real.empty() || !host::sys::isInside(documentRootReal_, real))
      return queueError(c, 403, "Forbidden", "The path is outside the document root.");
    if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0)
      return queueError(c, 405, "Method Not Allowed", "Static files answer GET and HEAD only.",
                        "Allow: GET, HEAD\r\n");
    std::string_view type = contentTypeFor(host::sys::justExtension(file));
    http::Reply reply;
    reply.headers.emplace_back(
        MHD_HTTP_HEADER_CONTENT_TYPE,
        type.empty() ? std::string("application/octet-stream") : std::string(type));
    for (const auto& [name, value] : safetyHeaders()) reply.headers.emplace_back(name, value);
    reply.bodyFile = real;
    return queueReply(c, std::move(reply));
  }
  // A missing file of a static type is simply not there; anything else is the server's to
  // answer (its routing knows every other kind of request).
  if (!contentTypeFor(ext).empty() || isDirectory)
    return queueError(c, 404, "Not Found", "The requested file was not found.");
  return std::nullopt;
}

void Connector::addServerVariables(MHD_Connection* c, const Request& r, const VariableSink& sink,
                                   const RequestFacts& facts) {
  auto add = [&](std::string_view name, std::string_view value) { sink.add(name, value); };
  const char* method = facts.method;
  const char* version = facts.version;
  add("QUERY_STRING", facts.query);
  add("REQUEST_METHOD", method ? method : "GET");
  add("SCRIPT_NAME", facts.path);
  add("PATH_INFO", facts.path);
  add("PHYSICAL_PATH", facts.physical);
  add("PATH_TRANSLATED", facts.physical);
  add("DOCUMENT_ROOT", documentRoot_);  // the server checks the files a request names against it
  add("SERVER_PROTOCOL", version ? version : "HTTP/1.1");
  add("SERVER_SOFTWARE", kConnectorVersion);
  add("GATEWAY_INTERFACE", "CGI/1.1");
  const char* host = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
  std::string serverName = host ? host : config_.host;
  if (size_t colon = serverName.rfind(':');
      colon != std::string::npos && serverName.find(']') == std::string::npos)
    serverName.resize(colon);
  add("SERVER_NAME", serverName);
  add("SERVER_PORT", std::to_string(port_));
  add("HTTPS", config_.tlsCertificate.empty() ? "off" : "on");
  add("REMOTE_ADDR", facts.address);
  add("REMOTE_HOST", facts.address);
  add("REMOTE_PORT", std::to_string(facts.clientPort));
  add("REMOTE_USER", facts.user);
  add("AUTH_TYPE", facts.user.empty() ? "" : "Basic");
  const char* ctype = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
  add("CONTENT_TYPE", ctype ? ctype : "");
  add("CONTENT_LENGTH", std::to_string(r.body.size()));
  add("CERT_SUBJECT", "");
  addHeaderVariables(c, sink);
  add("Executable Path", executablePath_);
  add("vxConfig", config_.iniFile);
  add("DLLVersion", kConnectorVersion);
}

int Connector::handle(MHD_Connection* c, Request& r, const char* url, const char* method,
                      const char* version) {
  std::string path = url ? url : "/";
  // The path arrives URL-decoded as a C string: an encoded NUL would cut it short, so the
  // request would be judged by a different name than the client sent.
  if (r.rawUri.find("%00") != std::string::npos && r.rawUri.find("%00") < r.rawUri.find('?'))
    return queueError(c, 400, "Bad Request", "The path holds a NUL byte.");
  // A load balancer's health check, before authentication: it carries no credentials and
  // learns only whether this node takes requests (no longer once it stops: it drains).
  if (path == "/_health") {
    r.route = Metrics::kHealthRoute;
    if (backend_ && !stopping_)
      return queueText(
          c, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nCache-Control: no-store\r\n\r\nok\n");
    return queueText(c,
                     "HTTP/1.1 503 Service Unavailable\r\nContent-Type: "
                     "text/plain\r\nCache-Control: no-store\r\n\r\ndraining\n");
  }
  std::string query;
  if (size_t q = r.rawUri.find('?'); q != std::string::npos) query = r.rawUri.substr(q + 1);
  int clientPort = 0;
  std::string address = clientAddress(c, &clientPort);

  std::string user;
  if (std::optional<int> refused = authenticate(c, address, user)) return *refused;
  if (accessLog_) r.user = user;

  // The figures go to this machine and to administrators only: they tell what is being used.
  if (path == "/metrics") {
    r.route = Metrics::kMetricsRoute;
    return queueText(c, metricsReply(isAdmin(user, address)));
  }

  bool viaDll = endsWithNoCase(path, "vx.dll");
  if (viaDll && http::toLower(query).rfind("_maintain~", 0) == 0)
    return r.route = Metrics::kMaintenanceRoute,
           queueText(c, maintenance(std::string_view(query).substr(10), isAdmin(user, address)));

  std::optional<std::string> inRoot = documentPath(documentRoot_, path);
  if (!inRoot) return queueError(c, 403, "Forbidden", "The path is outside the document root.");
  const std::string& physical = *inRoot;
  const std::string ext = http::toLower(host::sys::justExtension(path));
  if (isPageSource(ext)) return queueError(c, 403, "Forbidden", "This file is not served.");
  bool scripted = viaDll || isScriptMapped(ext, config_.serverExtensions);
  r.route = scripted ? metrics_.route(host::sys::justFileName(path)) : Metrics::kStaticRoute;

  if (!scripted)
    if (std::optional<int> served = serveStatic(c, path, physical, ext, method)) return *served;

  http::Request& request = r.request;
  const bool asText = backend_->isAsync();
  http::MessageBuilder text(asText ? 2048 : 0);
  if (!asText) request.variables.reserve(48);
  const VariableSink sink{&request, asText ? &text : nullptr};
  addServerVariables(c, r, sink,
                     {path, query, physical, method, version, address, clientPort, user});
  request.hasForm = r.body.size() > 0 || std::strcmp(method, "POST") == 0;
  return dispatch(c, r, text);
}

}  // namespace connector
