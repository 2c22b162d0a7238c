// libFuzzer target: any bytes as a request message, then every question a handler may ask.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/core/runtime.h"
#include "http/apache_request.h"
#include "http/request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static host::Runtime runtime;
  host::RuntimeScope scope(runtime);
  std::string message(reinterpret_cast<const char*>(data), size);
  // The first byte, when present, also picks a key so lookups hit what the message holds.
  std::string key = size > 1 ? message.substr(1, data[0] % 16) : std::string("a");

  http::qxRequest r;
  r.InitializeRequest(message, "/tmp/");
  for (int i = 0; i <= r.nParmCount + 1; ++i) (void)r.QueryString(host::Value(i));
  (void)r.QueryString(host::Value(key));
  (void)r.Form(key);
  (void)r.FormXML();
  (void)r.IsFormVar(key);
  (void)r.GetFormMultiple(key);
  (void)r.aFormVars(key);
  (void)r.GetCookie(key);
  (void)r.GetExtraHeader(key);
  (void)r.GetMultipartFormVar(key);
  std::string name;
  (void)r.GetMultipartFile(key, &name);
  (void)r.GetCurrentUrl(true);
  (void)r.GetRelativeSecureLink(key);
  (void)r.GetClientCertificate("NAME");
  r.SetKey(key, message.substr(0, 32));
  (void)r.Form(key);
  r.lUseXMLFormVars = true;
  (void)r.Form(key);

  http::qxApacheRequest a;
  a.InitializeRequest(message);
  (void)a.GetPhysicalPath();
  http::qxShellCGI s;
  s.InitializeRequest(message);
  (void)s.ServerVariables("QUERY_STRING");
  return 0;
}
