// qxRequest: the script-facing request over an http::Request — query-string parameters by
// position and name, form variables, server variables, cookies, extra headers, multipart fields
// and files, paths.
//
// The server owns one request object for its life and hands it every request: as a value
// (setRequest, threads mode) or in its text form (InitializeRequest: worker and file mode, and
// scripts); between two requests the object still describes the last one. The query string and
// the form stay in their text form (cQueryString, cFormVars), which scripts may change.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/core/object.h"
#include "host/core/value.h"
#include "http/http_request.h"
#include "http/wire.h"

namespace http {

class qxRequest : public host::Custom {
  HOST_CLASS(qxRequest, host::Custom)
 public:
  // "&" + the server-variable block in its text form; made on first use for a request handed
  // over as a value (serverVarsText()).
  std::string cServerVars;
  std::string cFormVars;  // "&" + the body, or empty without a separator
  bool lUseXMLFormVars = false;
  host::Ref<host::Object> oAPI;
  host::Ref<host::Object> oXML;
  std::string cOutputFile;
  std::string cPathOverride;
  std::vector<std::string> aParms;  // positional parameters, "+" already a space
  int nParmCount = 0;
  std::string cQueryString;  // "%7E" already "~"

  // Replaces all per-request state with the message's. Always true.
  bool InitializeRequest(std::string_view lcPostData, std::string_view lcTempPath = {});
  // The same for a request handed over as a value.
  void setRequest(http::Request request, std::string_view tempPath = {});
  // The request as a value; for one handed over as text, decoded on first use.
  const http::Request& request() const;
  // cServerVars, made from the variables when the request came as a value.
  const std::string& serverVarsText();
  // Replaces the server variables with those of a block in the text form ("&" first or not).
  void setServerVarsText(std::string block);
  int ParseQueryString();
  // No key or 0: the query string; a number n: the n-th parameter URL-decoded; a name: the
  // named parameter URL-decoded. Empty text when absent.
  virtual std::string QueryString(const host::Value& lvKey = {}) const;
  virtual std::string QueryParm(int n) const;
  std::string QueryNamed(std::string_view name) const;

  virtual std::string Form(std::string_view lcVarName) const;
  std::string FormXML() const;
  virtual bool IsFormVar(std::string_view lcFormVar) const;
  // The field was posted, even with an empty value: what a form's save asks (FormVarsToObject,
  // the record editor), so that a field cleared in the form is saved cleared. IsFormVar here.
  virtual bool WasPosted(std::string_view lcFormVar) const { return IsFormVar(lcFormVar); }
  std::vector<std::string> GetFormMultiple(std::string_view tcVarName) const;
  // (name, value) pairs whose lower-cased name begins with the trimmed, lower-cased prefix.
  std::vector<std::pair<std::string, std::string>> aFormVars(std::string_view tcPrefix = {}) const;
  host::Ref<host::Object> FormVarsToObject(host::Ref<host::Object> loObject,
                                           std::string_view lcPrefix = {}) const;
  void SetKey(std::string_view lcKey, std::string_view lcValue);

  std::string GetMultiPartBorder();
  std::string GetMultipartFormVar(std::string_view lcKey);
  std::string GetMultipartFile(std::string_view lcKey, std::string* lcFileName = nullptr);

  virtual std::string ServerVariables(std::string_view lcKey) const;
  virtual std::string GetCookie(std::string_view lcCookie) const;
  std::string GetExtraHeader(std::string_view lcHeader) const;
  std::string GetVXIniValue(std::string_view lcKey, std::string_view lcSection = {}) const;

  std::string GetIPAddress() const { return ServerVariables("REMOTE_ADDR"); }
  virtual std::string GetPhysicalPath();
  virtual std::string GetLogicalPath() const { return ServerVariables("SCRIPT_NAME"); }
  std::string GetExecutablePath() const { return ServerVariables("SCRIPT_NAME"); }
  std::string GetPreviousURL() const { return ServerVariables("HTTP_REFERER"); }
  std::string GetAuthenticatedUser() const { return ServerVariables("REMOTE_USER"); }
  std::string GetBrowser() const { return ServerVariables("HTTP_USER_AGENT"); }
  std::string GetServerName() const { return ServerVariables("SERVER_NAME"); }
  std::string GetServerSoftware() const { return ServerVariables("SERVER_SOFTWARE"); }
  std::string GetOutputFile() const { return cOutputFile; }
  bool IsIE4() const;
  bool IsLinkSecure(std::string_view lcSecurePort = "443") const;
  virtual std::string GetCurrentUrl(bool llHTTPS = false) const;
  std::string GetRelativeSecureLink(std::string_view lcLink, bool llNonSecure = false) const;
  std::string GetClientCertificate(std::string_view lcSubKey = {}) const;

 protected:
  // The rest of a request's start, once request_ and the form text are in place.
  void startRequest(std::string_view tempPath);

  // A request handed over as text is looked up in its text (cServerVars through textIndex_)
  // and decoded into request_ only when asked for as a value.
  mutable http::Request request_;
  mutable bool requestPending_ = false;  // request_ not decoded from the text yet
  mutable bool bodyPending_ = false;     // request_.body still only in cFormVars
  bool serverVarsPending_ = false;       // cServerVars not made from request_ yet
  http::VariableIndex textIndex_;
  std::string cPhysicalPath;
  std::string cMultipartBorder;
  bool physicalPathKnown_ = false;
  bool borderKnown_ = false;
};

}  // namespace http
