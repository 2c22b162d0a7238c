// The route table.
#include "server/routes.h"

#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/sys/path.h"
#include "http/url_coding.h"
#include "server/entries.h"
#include "server/server.h"

namespace server {
namespace {

// Keeps an ordered list of routes and sends a request to the first one that applies. Keys are
// stored in upper case and compared with the upper-cased first query parameter or file extension.
// A match runs an entry routine, hands over to the script maps or creates a process class by name,
// and a false result leaves the answer to qxServer::Process().
bool isIdentifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

// Creates the process class and runs it; false when the class cannot be created.
bool runProcessClass(const std::string& className, qxServer& server) {
  host::Value args[] = {host::Value(host::Ref<host::Object>(&server))};
  host::Error err;
  host::Ref<host::Object> process = host::createObject(className, args, &err);
  if (!process) return false;
  host::Value ignored;
  // An error from Process is raised on the current runtime, where qxServer::runRequest() finds it
  // pending after routing. The class did run, so the result stays true and no later route gets the
  // request.
  if (process->callMethod("Process", {}, ignored, &err) == host::CallStatus::Failed &&
      host::Runtime::current())
    host::Runtime::current()->raise(err);
  return true;
}

}  // namespace

RouteTable& RouteTable::parameter(std::string_view parm, std::string_view entry) {
  routes_.push_back({Match::Parameter, http::toUpper(parm), Target::Entry, std::string(entry)});
  return *this;
}

RouteTable& RouteTable::extension(std::string_view ext, std::string_view entry) {
  routes_.push_back({Match::Extension, http::toUpper(ext), Target::Entry, std::string(entry)});
  return *this;
}

RouteTable& RouteTable::extensionToScriptMap(std::string_view ext) {
  routes_.push_back({Match::Extension, http::toUpper(ext), Target::ScriptMap, {}});
  return *this;
}

RouteTable& RouteTable::extensionPrefixToScriptMap(std::string_view prefix) {
  routes_.push_back({Match::ExtensionPrefix, http::toUpper(prefix), Target::ScriptMap, {}});
  return *this;
}

RouteTable& RouteTable::processClasses() {
  routes_.push_back({Match::AnyParameter, {}, Target::ProcessClass, {}});
  return *this;
}

bool RouteTable::route(qxServer& server) const {
  const std::string parm = http::toUpper(server.oRequest->QueryParm(1));
  std::string ext;
  bool extKnown = false;
  for (const Route& r : routes_) {
    bool matches = false;
    switch (r.match) {
      case Match::Parameter:
        matches = parm == r.key;
        break;
      case Match::AnyParameter: {
        // Inside the switch, continue moves on to the next route. An empty parameter or one such
        // as "A.B" is dropped here before the class lookup.
        if (!isIdentifier(parm)) continue;
        // Only process classes may be created from a URL, never an arbitrary class.
        const host::ClassInfo* info = host::ClassTable::global().find(parm);
        if (!info || !info->derivesFrom(kProcessBaseClass)) continue;
        if (runProcessClass(parm, server)) return true;
        continue;
      }
      case Match::Extension:
      case Match::ExtensionPrefix:
        // The extension is worked out at most once per request, and only when an extension route
        // is reached.
        if (!extKnown) {
          ext = http::toUpper(host::sys::justExtension(server.oRequest->GetPhysicalPath()));
          extKnown = true;
        }
        // rfind from position 0 can match only at the start: the key "VX" takes "VXP" but not
        // "AVX".
        matches = r.match == Match::Extension ? ext == r.key : ext.rfind(r.key, 0) == 0;
        break;
    }
    if (!matches) continue;
    // The target's answer is final, even when it is false: later routes are not tried.
    if (r.target == Target::ScriptMap) return server.RunScriptMap();
    return runEntry(r.entry, server);
  }
  return false;
}

}  // namespace server
