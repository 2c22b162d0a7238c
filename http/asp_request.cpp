// qxASPRequest.
#include "http/asp_request.h"

#include "host/core/class_builder.h"
#include "http/url_coding.h"

namespace http {

// Puts a page's EmbedRequest behind the interface of the base request, so that page code reads
// variables, form fields and cookies through the usual methods. InitializeRequest comes first: it
// stores the page request, copies its query string and has it split into the aParms that QueryParm
// reads. The other lookups go to oRequest at call time and give an empty result while there is
// none. Only the query string and the physical path are kept here, and both are renewed by the
// next InitializeRequest.
bool qxASPRequest::InitializeRequest(host::Ref<EmbedRequest> loRequest) {
  oRequest = std::move(loRequest);
  cQueryString = oRequest ? oRequest->QueryString() : std::string();
  cPhysicalPath.clear();
  physicalPathKnown_ = false;
  ParseQueryString();
  return true;
}

std::string qxASPRequest::ServerVariables(std::string_view lcKey) const {
  return oRequest ? oRequest->ServerVariables(lcKey) : std::string();
}

std::string qxASPRequest::Form(std::string_view lcVarName) const {
  return oRequest ? oRequest->Form(lcVarName) : std::string();
}

std::string qxASPRequest::QueryParm(int n) const {
  // Positions count from 1, so 1 reads aParms[0]; zero, negative and too large positions give an
  // empty string instead of reading outside the array.
  if (n < 1 || n > nParmCount) return {};
  return aParms[size_t(n - 1)];
}

std::string qxASPRequest::QueryString(const host::Value& lvKey) const {
  // Zero, and a fraction that truncates to it such as 0.5, goes to the base like a name does; -1
  // goes to QueryParm and comes back empty.
  if (lvKey.isNumber() && int(lvKey.number()) != 0) return QueryParm(int(lvKey.number()));
  return qxRequest::QueryString(lvKey);
}

bool qxASPRequest::IsFormVar(std::string_view lcFormVar) const { return !Form(lcFormVar).empty(); }

bool qxASPRequest::WasPosted(std::string_view lcFormVar) const {
  return oRequest && oRequest->IsPosted(lcFormVar);
}

std::string qxASPRequest::GetCookie(std::string_view lcCookie) const {
  return oRequest ? oRequest->Cookies(lcCookie) : std::string();
}

std::string qxASPRequest::GetPhysicalPath() {
  // The flag, not an empty path, marks the lookup as done, so a page without the variable is asked
  // once.
  if (!physicalPathKnown_) {
    cPhysicalPath = ServerVariables("PATH_TRANSLATED");
    physicalPathKnown_ = true;
  }
  return cPhysicalPath;
}

std::string qxASPRequest::GetCurrentUrl(bool llHTTPS) const {
  return std::string(llHTTPS ? "https" : "http") + "://" + GetServerName() +
         ServerVariables("SCRIPT_NAME") + "?" + cQueryString;
}

std::string qxASPRequest::CGIVersion() const {
  static constexpr std::string_view kRemoved = "/?>,<\\':;+=-)(*&^%$#@!~";
  std::string out;
  for (char c : toLower(ServerVariables("CGI Version"))) {
    // Lower-casing beforehand lets the a-z test catch capitals too. Digits, dots and spaces are
    // not in the list and stay: "v2.0-rc1" gives "2.01".
    if ((c >= 'a' && c <= 'z') || kRemoved.find(c) != std::string_view::npos) continue;
    out += c;
  }
  return out;
}

std::string qxASPRequest::SetCookieString(std::string_view lcCookie, std::string_view lcValue) {
  std::string line = "Set-Cookie: ";
  for (std::string_view part : {lcCookie, std::string_view("="), lcValue})
    for (char c : part)
      if (c != '\r' && c != '\n') line += c;
  return line + "; path=/";
}

namespace {

// A missing or non-text script argument counts as an empty string, so the lambdas below need no
// checks of their own.
std::string textArg(std::span<host::Value> args, size_t i) {
  return i < args.size() && args[i].isText() ? args[i].str() : std::string();
}

}  // namespace

HOST_DEFINE_CLASS(qxASPRequest, "qxASPRequest")
void qxASPRequest::describe(host::ClassBuilder<qxASPRequest>& c) {
  using R = qxASPRequest;
  using Args = std::span<host::Value>;
  c.property("oRequest", &R::oRequest)
      .rawMethod(
          "InitializeRequest",
          [](R& r, Args a, host::Value& out, host::Error&) {
            // Called without an argument, this clears the page request, and later lookups come
            // back empty.
            host::Ref<host::Object> o = a.empty() ? host::Ref<host::Object>() : a[0].object();
            out = host::Value(r.InitializeRequest(host::refCast<EmbedRequest>(o)));
            return true;
          },
          2)
      .rawMethod(
          "GetFormVar",
          [](R& r, Args a, host::Value& out, host::Error&) {
            out = host::Value(r.GetFormVar(textArg(a, 0)));
            return true;
          },
          1)
      .rawMethod(
          "SetCookieString",
          [](R&, Args a, host::Value& out, host::Error&) {
            out = host::Value(SetCookieString(textArg(a, 0), textArg(a, 1)));
            return true;
          },
          2)
      .method("GetRemoteAddress", &R::GetRemoteAddress)
      .method("GetRequestMethod", &R::GetRequestMethod)
      .method("GetRequestProtocol", &R::GetRequestProtocol)
      .method("CGIVersion", &R::CGIVersion);
}

}  // namespace http
