// qxASPRequest: the request object of a page that a program holding the server hands over
// (OnStartPage, ASPCallRequest). Every variable is asked of the page's EmbedRequest; the
// server-variable and form blocks stay empty.
#pragma once

#include "http/embed_request.h"
#include "http/request.h"

namespace http {

class qxASPRequest : public qxRequest {
  HOST_CLASS(qxASPRequest, qxRequest)
 public:
  host::Ref<EmbedRequest> oRequest;

  // Keeps the page's request, takes its query string as a whole, forgets the physical path and
  // splits the query string. The second argument of the base is not used. Always true.
  bool InitializeRequest(host::Ref<EmbedRequest> loRequest);

  std::string ServerVariables(std::string_view lcKey) const override;
  std::string Form(std::string_view lcVarName) const override;
  std::string GetFormVar(std::string_view lcVarName) const { return Form(lcVarName); }
  // A positional parameter as split, not URL-decoded; a named one as in the base.
  std::string QueryString(const host::Value& lvKey = {}) const override;
  std::string QueryParm(int n) const override;
  // A variable posted empty counts as absent.
  bool IsFormVar(std::string_view lcFormVar) const override;
  // Posted at all, empty or not (the page request knows).
  bool WasPosted(std::string_view lcFormVar) const override;
  std::string GetCookie(std::string_view lcCookie) const override;
  std::string GetPhysicalPath() override;  // "PATH_TRANSLATED", kept for the request
  std::string GetLogicalPath() const override { return ServerVariables("PATH_INFO"); }
  // Without a port part.
  std::string GetCurrentUrl(bool llHTTPS = false) const override;
  std::string GetRemoteAddress() const { return ServerVariables("REMOTE_ADDR"); }
  std::string GetRequestMethod() const { return ServerVariables("REQUEST_METHOD"); }
  std::string GetRequestProtocol() const { return ServerVariables("REQUEST_PROTOCOL"); }
  // "CGI Version" lower-cased, without letters and punctuation: "CGI/1.1" gives "1.1".
  std::string CGIVersion() const;
  // "Set-Cookie: name=value; path=/"; CR and LF of name and value are dropped.
  static std::string SetCookieString(std::string_view lcCookie = {}, std::string_view lcValue = {});
};

}  // namespace http
