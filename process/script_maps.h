// qxScriptMaps: the process that serves requests for page files handed straight to the server —
// script pages (.vxs and the compiled-page extension) in the server's script mode, and templates
// (any other extension beginning with "VX"). Every such request runs inside a session: a request
// without a valid session cookie gets a new session and its cookie.
//
// What runs, by the server's nScriptMode, for page.vxs: 1 converts the page to page.vxt and runs
// that (compiled to the compiled page when newer); 2 runs the compiled page only, whatever the
// source says now; 3 converts the page in memory and runs it, writing nothing next to it. A
// request for the compiled page itself runs it in mode 2 and the existing page.vxt otherwise.
#pragma once

#include <string>

#include "process/process.h"

namespace process {

class qxScriptMaps : public qxProcess {
  HOST_CLASS(qxScriptMaps, qxProcess)
 public:
  // Sessions of script-mapped pages live in the application's start directory when it has one.
  bool Init(host::Ref<server::qxServer> loServer) override;
  // Serves the page of the request's physical path; returns true.
  bool Process() override;

 private:
  void runScriptPage(const std::string& path, const std::string& extension);
};

// The compiled-page extension the settings of server name: the config's cCompiledPageExtension
// when it has one, else that key in the settings file's section, else "HCB". A value that is not
// one to eight letters and digits, or that names another kind of page file, gives "HCB".
std::string compiledPageExtensionSetting(server::qxServer& server);
// The same setting read from an application settings file (section "Main"), for the web front,
// which must hand compiled-page requests to a server rather than serve the compiled code.
std::string compiledPageExtensionOfIniFile(const std::string& appIniFile);
// Applies the setting to the script pages once per program, before the first script-mapped
// request; later calls (other servers of the same program) change nothing.
void configureScriptMaps(server::qxServer& server);

// The script-map entry: creates a qxScriptMaps for the server and runs it; false (after a
// transient status message) when the object cannot be created.
bool runScriptMaps(server::qxServer& server);
// Registers qxScriptMaps and makes it the servers' script-map entry.
void registerScriptMaps();

}  // namespace process
