// The request side of embedding: what a program that holds the server hands it for one page.
//
// A program that embeds the server (a FastCGI responder, a test, a program of its own) gives
// each page an EmbedRequest; qxASPRequest asks it every question a handler asks about the
// request. The paths are server variables like any other: "PATH_TRANSLATED" (the physical
// path), "PATH_INFO" (the logical path) and "SCRIPT_NAME" (the executable path).
#pragma once

#include <string>
#include <string_view>

#include "host/core/object.h"
#include "http/http_request.h"

namespace http {

// The interface. The base answers empty text everywhere: a request with nothing in it.
class EmbedRequest : public host::Custom {
  HOST_CLASS(EmbedRequest, host::Custom)
 public:
  // The server variable of that name (CGI names, letters without regard to case).
  virtual std::string ServerVariables(std::string_view name) const;
  // The first posted form variable of that name, URL-decoded.
  virtual std::string Form(std::string_view name) const;
  // The query string as a whole, as the client sent it.
  virtual std::string QueryString() const;
  // The value of the cookie of that name.
  virtual std::string Cookies(std::string_view name) const;
  // A form variable of that name was posted, even empty (a field the user cleared). The base
  // can tell only a value that is not empty.
  virtual bool IsPosted(std::string_view name) const;
};

// The interface over a request value: its variables, its URL-encoded form, its cookies.
class HttpEmbedRequest : public EmbedRequest {
  HOST_CLASS(HttpEmbedRequest, EmbedRequest)
 public:
  static host::Ref<HttpEmbedRequest> create(http::Request request);
  const http::Request& request() const { return request_; }

  std::string ServerVariables(std::string_view name) const override;
  std::string Form(std::string_view name) const override;
  std::string QueryString() const override;
  std::string Cookies(std::string_view name) const override;
  bool IsPosted(std::string_view name) const override;

 private:
  http::Request request_;
};

}  // namespace http
