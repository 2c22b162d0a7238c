// qxHTTPHeader: builds the HTTP header of a reply line by line.
//
// A builder is bound to a response (created with it: every line is written into it at once) or
// unbound (created without one: the lines collect in its own in-memory response until a caller
// takes them with GetOutput). Call order is line order: the status line first (DefaultHeader or
// SetProtocol), then content type and further lines, then CompleteHeader once. CompleteHeader
// adds the session cookie of the target and the empty line that ends the header; completing a
// second time writes nothing, so a header is never closed twice.
//
// Header values given to SetProtocol, SetContentType, AddHeader, AddCookie, Authenticate and
// Redirect lose any CR and LF characters: a line break inside a value would end the header early
// and let the value write lines of its own. AddCustom writes whole lines of the caller's own.
#pragma once

#include <string>
#include <string_view>

#include "host/core/object.h"
#include "host/core/ref.h"
#include "host/core/value.h"
#include "http/response.h"

class qxHTTPHeader : public host::Custom {
  HOST_CLASS(qxHTTPHeader, host::Custom)

 public:
  // The expiry written for a cookie whose expiry begins with "NEVER".
  static constexpr std::string_view kNeverExpires = "Sun, 27-Dec-2009 01:01:01 GMT";

  std::string cHTTPVersion = "1.1";
  host::Ref<qxResponse> oHTML;  // the bound response, or the builder's own in-memory one
  bool lPassedHTMLObject = false;

  // Binds to target when one is given; otherwise the builder is unbound.
  bool Init(const host::Ref<qxResponse>& target);
  static host::Ref<qxHTTPHeader> create(const host::Ref<qxResponse>& target = {});

  // "HTTP/1.1 200 OK" and "Content-type: text/html", whatever cHTTPVersion holds.
  void DefaultHeader();
  // The status line; empty means "HTTP/{cHTTPVersion} 200 OK".
  void SetProtocol(const std::string& protocol = {});
  // Sets cHTTPVersion; a version that is not a text sets "1.0".
  void SetHTTPVersion(const host::Value& version = {});
  void SetContentType(const std::string& type);
  void AddHeader(const std::string& key, const std::string& value);
  // Arguments that are not texts become: name and value empty, path "/", expires empty.
  void AddCookie(const host::Value& name = {}, const host::Value& value = {},
                 const host::Value& path = {}, const host::Value& expires = {});
  // A session cookie: AddCookie's line with "HttpOnly" (page scripts cannot read it) and
  // "SameSite=Lax" (other sites' forms and scripts do not send it along); persist gives it the
  // "NEVER" expiry. Over TLS the connector adds "Secure".
  void AddSessionCookie(const std::string& name, const std::string& value, bool persist = false);
  void AddForceReload();
  void AddCustom(const std::string& text);
  void ClearHeader();
  // Clears the target and writes a whole 401 reply; errorText not a text gives the default.
  void Authenticate(const std::string& realm = {}, const host::Value& errorText = {});
  // Clears the target and writes a whole 302 reply to url.
  void Redirect(const std::string& url);
  void CompleteHeader();
  // The builder's text as a complete header: what it wrote, followed by the closing empty line
  // when it has not been completed. Writes nothing.
  std::string GetOutput();

  bool completed() const { return completed_; }

 private:
  qxResponse& target();
  void emit(std::string_view text);

  std::string text_;  // everything this builder wrote since the target was last cleared
  bool completed_ = false;
};

namespace http {

// text without its CR and LF characters: what every writer of a header line puts in a value.
std::string withoutLineBreaks(std::string_view text);

}  // namespace http
