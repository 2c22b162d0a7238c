// The route table: where a request goes, filled by the application at start. A route matches
// the first query-string parameter (without regard to case) or the requested file's extension
// (exactly, or by its beginning), and leads to an entry routine (server/entries.h), the script
// maps, or the process class the first parameter names. Routes are tried in the order they were
// added; the first that matches decides, and a route whose target is missing (an entry nobody
// registered, script maps not installed) answers as an unhandled request — except the process
// class route, which lets the routes after it try when the parameter names no process class.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace server {

class qxServer;

class RouteTable {
 public:
  enum class Target { Entry, ScriptMap, ProcessClass };

  // The first parameter is parm.
  RouteTable& parameter(std::string_view parm, std::string_view entry);
  // The extension is ext (without its dot).
  RouteTable& extension(std::string_view ext, std::string_view entry);
  RouteTable& extensionToScriptMap(std::string_view ext);
  // The extension begins with prefix.
  RouteTable& extensionPrefixToScriptMap(std::string_view prefix);
  // The first parameter names a class derived from the process base class: that class is
  // created with the server and runs the request (never any other class).
  RouteTable& processClasses();
  void clear() { routes_.clear(); }

  // Runs the request's route; false when none matched or its target is missing (the caller
  // answers with the unhandled-request page).
  bool route(qxServer& server) const;

 private:
  enum class Match { Parameter, Extension, ExtensionPrefix, AnyParameter };
  struct Route {
    Match match;
    std::string key;  // upper case
    Target target;
    std::string entry;
  };
  std::vector<Route> routes_;
};

}  // namespace server
