// A FastCGI request as a page of the server.
#include "hosting/fastcgi_page.h"

#include <cstdlib>
#include <cstring>

#include "connector/pages.h"
#include "connector/reply.h"
#include "host/sys/path.h"
#include "http/embed_request.h"
#include "http/url_coding.h"
#include "http/wire.h"
#include "server/embed_page.h"

namespace hosting {
namespace {

// Names are compared without regard to case and the first match decides. A variable sent with an
// empty value counts as missing, so requestFromParams fills it in.
bool present(const http::Request& r, std::string_view name) {
  for (const auto& [n, v] : r.variables)
    if (http::toLower(n) == http::toLower(name)) return !v.empty();
  return false;
}

void sendWhole(FCGX_Stream* out, const std::string& text) {
  if (!text.empty()) FCGX_PutStr(text.data(), int(text.size()), out);
}

}  // namespace

// Works in a fixed order: the front's parameters are copied first, ALL_HTTP is gathered from them,
// the three path variables are overwritten, and only then are the gaps filled. A path the front
// sent therefore cannot survive, while a non-empty PATH_INFO does.
http::Request requestFromParams(char** params, const FastCgiLimits& limits) {
  http::Request r;
  // Replacing in place keeps one entry for each exact name, at the position where it first
  // appeared but with its latest value.
  auto set = [&r](std::string_view name, std::string_view value) {
    for (auto& [n, v] : r.variables)
      if (n == name) return void(v = value);
    r.add(name, value);
  };
  for (char** p = params; p && *p; ++p) {
    std::string_view pair = *p;
    // The split is at the first equals sign, so QUERY_STRING=a=b=c gives the value a=b=c. Entries
    // with no equals sign or nothing before it are dropped.
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    set(pair.substr(0, eq), pair.substr(eq + 1));
  }
  std::string allHttp;
  for (const auto& [n, v] : r.variables)
    if (n.starts_with("HTTP_")) allHttp.append(n).append(":").append(v).append("\n");
  // Joined to the root and made a full path here, the script name may still lead out of the root.
  // This function does not refuse it; serveFastCgiRequest tests PHYSICAL_PATH before any page
  // runs.
  std::string physical =
      host::sys::fullPath(limits.documentRoot + std::string(r.variable("SCRIPT_NAME")));
  set("DOCUMENT_ROOT", limits.documentRoot);
  set("PATH_TRANSLATED", physical);
  set("PHYSICAL_PATH", physical);
  if (!present(r, "PATH_INFO")) set("PATH_INFO", r.variable("SCRIPT_NAME"));
  if (!present(r, "REQUEST_PROTOCOL")) set("REQUEST_PROTOCOL", r.variable("SERVER_PROTOCOL"));
  if (!present(r, "ALL_HTTP")) set("ALL_HTTP", allHttp);
  if (!limits.vxConfig.empty()) set("vxConfig", limits.vxConfig);
  return r;
}

// FastCGI carries the status as an ordinary header line, from which the front makes the HTTP
// status line. A header name that occurs twice gets two lines, as cookies need.
std::string fastCgiHead(const http::Reply& head) {
  std::string text = "Status: " + std::to_string(head.status) + " " + head.reason + "\r\n";
  for (const auto& [name, value] : head.headers) text += name + ": " + value + "\r\n";
  return text + "\r\n";
}

void FastCgiResponse::sendHead(const http::Reply& head) {
  // The head arrives const, so the safety headers go onto a copy and the caller's reply stays as
  // it was.
  http::Reply reply = head;
  connector::addSafetyHeaders(reply, secure_);
  sendWhole(out_, fastCgiHead(reply));
}

void FastCgiResponse::sendBody(std::string_view part) {
  // The length is passed explicitly, so a body with zero bytes in it is written whole.
  FCGX_PutStr(part.data(), int(part.size()), out_);
}

// Both refusals come before the body is read, so a refused request costs no buffer for it. Each
// path out of here ends the response, which a new early return must do as well.
void serveFastCgiRequest(server::qxServer& server, FCGX_Request& request,
                         const FastCgiLimits& limits) {
  http::Request value = requestFromParams(request.envp, limits);
  const bool secure = http::toLower(value.variable("HTTPS")) == "on";
  auto response = host::make<FastCgiResponse>(request.out, secure);
  const std::string length(value.variable("CONTENT_LENGTH"));
  char* end = nullptr;
  unsigned long long declared = length.empty() ? 0 : std::strtoull(length.c_str(), &end, 10);
  // A missing length means an empty body. One with trailing characters, such as 12x, is refused
  // with the same 413 as one that is too large, and -1 wraps round to the largest unsigned value
  // and so fails the limit too.
  if (!length.empty() && (!end || *end != '\0' || declared > limits.maxBodySize)) {
    response->Write(connector::errorReply(413, "Payload Too Large",
                                          "The request body is larger than this server takes (" +
                                              std::to_string(limits.maxBodySize) + " bytes)."));
    response->End();
    return;
  }
  if (!host::sys::isInside(limits.documentRoot, std::string(value.variable("PHYSICAL_PATH")))) {
    response->Write(
        connector::errorReply(403, "Forbidden", "The path is outside the document root."));
    response->End();
    return;
  }
  value.body.resize(size_t(declared));
  size_t got = 0;
  // A read may return less than was asked for, and zero or less means the input has ended. If 100
  // bytes were declared and 60 arrived, the body is cut to 60 below, so no padding reaches the
  // page.
  while (got < value.body.size()) {
    int n = FCGX_GetStr(value.body.data() + got, int(value.body.size() - got), request.in);
    if (n <= 0) break;
    got += size_t(n);
  }
  value.body.resize(got);
  // A POST with an empty body still counts as having a form.
  value.hasForm = !value.body.empty() || value.method() == "POST";

  // The page must be in place before ProcessHit runs. The request is moved into it, so value must
  // not be read after this call; response is kept here so that it can be ended afterwards.
  server.OnStartPage(
      server::EmbedPage::create(http::HttpEmbedRequest::create(std::move(value)), response));
  std::string none;
  server.ProcessHit(none);
  response->End();
}

}  // namespace hosting
