// EmbedRequest and its implementation over a request value.
#include "http/embed_request.h"

#include "host/core/class_builder.h"
#include "host/core/text.h"

namespace http {

// Answers a page's questions about its request, first with a base that knows nothing and then from
// a stored request value. The base's QueryString and IsPosted are built on its virtual
// ServerVariables and Form, so a subclass that overrides just those two gets working answers for
// both. HttpEmbedRequest overrides all five and reads the request that create moved in.
std::string EmbedRequest::ServerVariables(std::string_view) const { return {}; }
std::string EmbedRequest::Form(std::string_view) const { return {}; }
std::string EmbedRequest::QueryString() const { return ServerVariables("QUERY_STRING"); }
std::string EmbedRequest::Cookies(std::string_view) const { return {}; }
bool EmbedRequest::IsPosted(std::string_view name) const { return !Form(name).empty(); }

host::Ref<HttpEmbedRequest> HttpEmbedRequest::create(http::Request request) {
  auto r = host::make<HttpEmbedRequest>();
  r->request_ = std::move(request);
  return r;
}

std::string HttpEmbedRequest::ServerVariables(std::string_view name) const {
  return std::string(request_.variable(name));
}

std::string HttpEmbedRequest::Form(std::string_view name) const {
  // A missing name and a field posted empty both come back as empty text here; IsPosted tells them
  // apart by testing the pointer itself.
  const std::string* value = http::Request::find(request_.form(), name);
  return value ? *value : std::string();
}

bool HttpEmbedRequest::IsPosted(std::string_view name) const {
  return http::Request::find(request_.form(), name) != nullptr;
}

std::string HttpEmbedRequest::QueryString() const { return std::string(request_.query()); }

// The name asked for is trimmed, the stored one is not, and the first match wins when a name
// occurs twice.
std::string HttpEmbedRequest::Cookies(std::string_view name) const {
  // Cookie names are case-sensitive: "drav" is not "DRAV".
  for (const auto& [n, v] : request_.cookies())
    if (n == host::trim(name)) return v;
  return {};
}

namespace {

// A missing or non-text argument becomes an empty name, so the lookup still runs instead of
// raising an error.
std::string textArg(std::span<host::Value> args) {
  return !args.empty() && args[0].isText() ? args[0].str() : std::string();
}

}  // namespace

HOST_DEFINE_CLASS(EmbedRequest, "EmbedRequest")
void EmbedRequest::describe(host::ClassBuilder<EmbedRequest>& c) {
  using R = EmbedRequest;
  using Lookup = std::string (R::*)(std::string_view) const;
  struct Named {
    const char* name;
    Lookup fn;
  };
  static const Named kLookups[] = {
      {"ServerVariables", &R::ServerVariables},
      {"Form", &R::Form},
      {"Cookies", &R::Cookies},
  };
  for (const Named& n : kLookups) {
    Lookup fn = n.fn;
    c.rawMethod(
        n.name,
        [fn](R& r, std::span<host::Value> a, host::Value& out, host::Error&) {
          // A call through a pointer to a virtual member still dispatches on the object, so
          // registering the base's functions reaches the overrides and HttpEmbedRequest has
          // nothing to register itself.
          out = host::Value((r.*fn)(textArg(a)));
          return true;
        },
        1);
  }
  c.method("QueryString", &R::QueryString);
}

HOST_DEFINE_CLASS(HttpEmbedRequest, "HttpEmbedRequest")
void HttpEmbedRequest::describe(host::ClassBuilder<HttpEmbedRequest>&) {}

}  // namespace http
