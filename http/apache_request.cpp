// qxApacheRequest and qxShellCGI.
#include "http/apache_request.h"

#include "host/core/class_builder.h"
#include "host/core/text.h"
#include "http/url_coding.h"

namespace http {

// Adapts the base request to two connectors by changing one lookup in each class and leaving the
// rest inherited. The physical path is worked out on the first call and kept behind a flag, so
// even an empty result is not looked up again.
std::string qxApacheRequest::GetPhysicalPath() {
  if (!physicalPathKnown_) {
    std::string path = ServerVariables("PATH_TRANSLATED");
    if (path.empty()) path = ServerVariables("PHYSICAL_PATH");
    // Slashes turn first, so that a doubled "/" is folded too: "/srv//a" becomes "\srv\\a", then
    // "\srv\a".
    path = host::replaceAll(path, "/", "\\");
    path = host::replaceAll(path, "\\\\", "\\");
    cPhysicalPath = path;
    physicalPathKnown_ = true;
  }
  return cPhysicalPath;
}

std::string qxShellCGI::ServerVariables(std::string_view lcKey) const {
  std::string key(lcKey);
  // "REMOTE_ADDR" is asked of the base as "REMOTE ADDR".
  for (char& c : key)
    if (c == '_') c = ' ';
  return qxRequest::ServerVariables(key);
}

HOST_DEFINE_CLASS(qxApacheRequest, "qxApacheRequest")
void qxApacheRequest::describe(host::ClassBuilder<qxApacheRequest>& c) {
  c.method("GetPhysicalPath", &qxApacheRequest::GetPhysicalPath);
}

HOST_DEFINE_CLASS(qxShellCGI, "qxShellCGI")
void qxShellCGI::describe(host::ClassBuilder<qxShellCGI>& c) {
  c.rawMethod(
      "ServerVariables",
      [](qxShellCGI& r, std::span<host::Value> a, host::Value& out, host::Error&) {
        out = host::Value(
            r.ServerVariables(!a.empty() && a[0].isText() ? a[0].str() : std::string()));
        return true;
      },
      1);
}

}  // namespace http
