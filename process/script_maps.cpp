// qxScriptMaps: script pages and templates requested by their file, and the script-map entry.
#include "process/script_maps.h"

#include <cctype>
#include <mutex>

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/sys/ini_file.h"
#include "host/sys/path.h"
#include "http/url_coding.h"
#include "process/request_file.h"
#include "script/host_script.h"
#include "script/page_script.h"
#include "script/page_temp_files.h"

namespace process {

using host::Value;

namespace {

std::string configText(const host::Ref<host::Object>& config, std::string_view name) {
  Value v;
  if (config && config->getProperty(name, v) && v.isText()) return v.str();
  return {};
}

// Extensions the page files of one page already use cannot name its compiled form.
bool usableCompiledExtension(const std::string& ext) {
  if (ext.empty() || ext.size() > 8) return false;
  for (char c : ext)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  std::string u = http::toUpper(ext);
  return u != "VXS" && u != "VXT" && u != "VX" && u != "ERR" && u != "HSC";
}

}  // namespace

bool qxScriptMaps::Init(host::Ref<server::qxServer> loServer) {
  if (!qxProcess::Init(loServer)) return false;
  if (!oServer->cAppStartPath.empty())
    cDataPath = host::sys::addTrailingSeparator(oServer->cAppStartPath);
  return true;
}

bool qxScriptMaps::Process() {
  host::PrivateFrame frame("Process");
  frame.declare("process", Value(host::Ref<host::Object>(this)));
  frame.declare("server", Value(host::Ref<host::Object>(oServer)));
  frame.declare("response", Value(host::Ref<host::Object>(oResponse)));
  frame.declare("request", Value(host::Ref<host::Object>(oRequest)));

  std::string path = oRequest->GetPhysicalPath();
  std::string ext = http::toUpper(host::sys::justExtension(path));
  InitSession();
  frame.declare("session", Value(host::Ref<host::Object>(oSession)));
  if (!VerifyPost()) return true;

  if (ext == "VXS" || ext == http::toUpper(compiledPageExtension())) {
    runScriptPage(path, ext);
  } else if (ext.rfind("VX", 0) == 0) {
    if (isServableRequestFile(*oServer, path))
      oResponse->ExpandTemplate(path);
    else
      oResponse->Write("<h2>Can't find or open page " +
                       host::htmlTextEncoded(requestedFileName(*oRequest)) + "</h2>");
  } else {
    ErrorMsg("Invalid or unsupported scriptmap", "");
    SendErrorEmail("Varnex Error Message - Invalid Script Map", oRequest->cQueryString);
  }
  return true;
}

void qxScriptMaps::runScriptPage(const std::string& path, const std::string& ext) {
  // A page that writes its own HTTP header replaces this one.
  oResponse->ContentTypeHeader(Value("FORCE RELOAD"));
  const int mode = oServer->nScriptMode;
  const bool compiledRequest = ext != "VXS";
  // The host can always compile here, so only the mode and the extension decide.
  const bool precompiled = compiledRequest || mode == 2;
  std::string page = path;
  if (precompiled && mode != 3) page = host::sys::forceExtension(path, compiledPageExtension());

  // The file the mode reads: the compiled page in mode 2, else the page, or for a request for
  // the compiled page the generated code beside it.
  std::string read = mode == 2         ? page
                     : compiledRequest ? host::sys::forceExtension(page, "vxt")
                                       : path;
  if (!isServableRequestFile(*oServer, read)) {
    std::string name = requestedFileName(*oRequest);
    oResponse->Write(scriptErrorTable(host::kErrFileNotFound,
                                      "Cannot find or open page '" + name + "'.", name, 0));
    return;
  }
  PageTempScope temporaries;
  auto script = host::make<qxHostScript>();
  script->Init(page, Value(host::Ref<host::Object>(oResponse)));
  script->lEditErrors = !compiledRequest;
  script->nScriptMode = mode;
  script->lAlwaysUnloadScript = true;

  renderScriptPage(*script, mode == 3 && !compiledRequest, !precompiled, *oResponse);
}

namespace {

// A setting's extension without its dot, upper-cased; HCB when it is not usable.
std::string checkedCompiledExtension(std::string ext) {
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  return usableCompiledExtension(ext) ? http::toUpper(ext) : std::string("HCB");
}

}  // namespace

std::string compiledPageExtensionSetting(server::qxServer& server) {
  std::string ext = configText(server.oConfig, "cCompiledPageExtension");
  if (ext.empty() && !server.cAppIniFile.empty()) {
    std::string section = configText(server.oConfig, "cSubName");
    ext = host::sys::readIniValue(server.cAppIniFile, section.empty() ? "Main" : section,
                                  "cCompiledPageExtension");
  }
  return checkedCompiledExtension(std::move(ext));
}

std::string compiledPageExtensionOfIniFile(const std::string& appIniFile) {
  return checkedCompiledExtension(
      host::sys::readIniValue(appIniFile, "Main", "cCompiledPageExtension"));
}

void configureScriptMaps(server::qxServer& server) {
  // The extension is one for the whole program; every server passes here before it serves, so
  // the once-flag also orders the write before every reader.
  static std::once_flag once;
  std::call_once(once, [&] { setCompiledPageExtension(compiledPageExtensionSetting(server)); });
}

bool runScriptMaps(server::qxServer& server) {
  configureScriptMaps(server);
  return runProcess("qxScriptMaps", server);
}

HOST_DEFINE_CLASS(qxScriptMaps, "qxScriptMaps")
// Init and Process are the base class's registered members; their overrides here are virtual.
void qxScriptMaps::describe(host::ClassBuilder<qxScriptMaps>&) {}

void registerScriptMaps() {
  host::ClassTable::global().add<qxScriptMaps>();
  server::qxServer::setScriptMapHook(runScriptMaps);
}

}  // namespace process
