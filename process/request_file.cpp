// The real-path check for files named by requests.
#include "process/request_file.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "host/sys/path.h"

namespace process {
namespace {

std::string realPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace

bool resolvesInside(const std::string& root, const std::string& path) {
  if (root.empty() || path.empty()) return false;
  // The file as the readers find it: a spelling that differs only in case finds the file too.
  std::string realRoot = realPath(root), realFile = realPath(host::sys::resolvePath(path));
  if (realRoot.empty() || realFile.empty()) return false;
  struct stat st;
  if (::stat(realFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return host::sys::isInside(realRoot, realFile);
}

std::string requestFileRoot(server::qxServer& server) {
  std::string root =
      server.oRequest ? server.oRequest->ServerVariables("DOCUMENT_ROOT") : std::string();
  return root.empty() ? server.cAppStartPath : root;
}

bool isServableRequestFile(server::qxServer& server, const std::string& path) {
  return resolvesInside(requestFileRoot(server), path);
}

std::string requestedFileName(http::qxRequest& request) {
  std::string name = request.ServerVariables("SCRIPT_NAME");
  return name.empty() ? host::sys::justFileName(request.GetPhysicalPath()) : name;
}

}  // namespace process
