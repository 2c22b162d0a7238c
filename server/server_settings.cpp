// qxServer: the start path, the settings read and saved, start-up and the server form.
#include "server/server.h"
#include "server/server_form.h"
#include "server/status_form.h"

#include <cassert>

#include "server/request_log.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/lang/lang.h"
#include "host/lang/table_engine.h"
#include "host/sys/diagnostics.h"
#include "host/sys/file_io.h"
#include "host/sys/ini_settings.h"
#include "host/sys/machine_settings.h"
#include "host/sys/path.h"
#include "host/sys/system.h"
#include "http/apache_request.h"
#include "http/response_hooks.h"
#include "http/url_coding.h"
#include "http/wire.h"
#include "server/file_timer.h"
#include "server/mailer.h"
#include "server/request_log.h"
#include "server/server_config.h"
#include "server/standard_page.h"

namespace server {

namespace {
constexpr const char* kVarnexKey = "SOFTWARE\\Tarvelle Technologies\\Varnex";
constexpr const char* kVersion = "Version 4.15";

// The current directory with a trailing separator. If getcwd fails, for instance because the path
// does not fit the buffer, the relative "./" stands in.
std::string programDirectory() {
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return "./";
  return host::sys::addTrailingSeparator(buf);
}

// The outcome of getProperty is not looked at. Callers test the type of the value instead and use
// their fallback when it does not fit, which also covers a null config.
host::Value configValue(const host::Ref<host::Object>& config, const char* name) {
  host::Value v;
  if (config) config->getProperty(name, v);
  return v;
}
}  // namespace

// Takes the first path it finds: the argument, the start directory set by the host, the stored
// one, the current directory. With no argument, no host directory and "/srv/app/" stored, the
// result is "/srv/app/"; a path given by argument or host is also stored for the next start.
std::string qxServer::GetAppStartPath(const std::string& lcPath) {
  using host::sys::RegistryRoot;
  std::string given = std::string(host::trim(lcPath));
  // A start directory the host chose (rostavia --home) counts as a path passed in.
  if (given.empty() && !startPath_.empty()) given = host::sys::fullPath(startPath_);
  if (!given.empty()) given = host::sys::addTrailingSeparator(given);
  // The key contains the class name, so a derived server class keeps a start path of its own.
  const std::string key = std::string(kVarnexKey) + "\\Servers\\" + std::string(className());
  auto stored = host::sys::readRegistryString(RegistryRoot::LocalMachine, key, "AppBasePath");
  std::string result;
  if (!stored) {
    // With nothing stored, given is filled here. The branch below that reads *stored is therefore
    // reached only when there is a stored value.
    if (given.empty()) given = programDirectory();
    host::sys::createRegistryKey(RegistryRoot::LocalMachine, "SOFTWARE\\Tarvelle Technologies");
    host::sys::writeRegistryString(RegistryRoot::LocalMachine, kVarnexKey, "CurrentVersion",
                                   kVersion);
    host::sys::createRegistryKey(RegistryRoot::LocalMachine, std::string(kVarnexKey) + "\\Servers");
  }
  if (!given.empty()) {
    host::sys::writeRegistryString(RegistryRoot::LocalMachine, key, "AppBasePath", given);
    result = given;
  } else {
    result = *stored;
  }
  // The fallback is for this run: it is returned but not written to the registry.
  if (!host::sys::directoryExists(result)) {
    result = programDirectory();
    host::showStatusMessage(
        "Invalid Startup Directory. Defaulting to current directory.\r\n"
        "Please review and update the path on the status form.",
        5);
  }
  return result;
}

// Loads the settings object and applies it to the server. When Load fails the server's fields stay
// as they are, which is how a first start without a file keeps its defaults.
bool qxServer::ReadConfiguration() {
  if (!oConfig) return false;
  if (auto* config = dynamic_cast<qxServerConfig*>(oConfig.get())) {
    if (!config->Load()) return false;
    for (const auto& problem : config->problems())
      host::sys::logDiagnostic("varnex", config->cFileName + ": " + problem);
    takeConfiguration(*config);
    return true;
  }
  // A settings object a script made answers by name.
  host::Value loaded;
  // A Load that returns something other than a logical value counts as failed, just like one that
  // returns false.
  if (oConfig->callMethod("Load", {}, loaded) != host::CallStatus::Ok || !loaded.isLogical() ||
      !loaded.logical())
    return false;
  if (auto* settings = dynamic_cast<host::IniSettings*>(oConfig.get()))
    for (const auto& problem : settings->problems())
      host::sys::logDiagnostic("varnex", settings->cFileName + ": " + problem);
  auto text = [&](const char* n) {
    host::Value v = configValue(oConfig, n);
    return v.isText() ? std::string(host::trim(v.str())) : std::string();
  };
  // A property that is missing or of another type gives the fallback, which for most settings is
  // the server's present value, so a script's object need not define them all.
  auto flag = [&](const char* n, bool fallback) {
    host::Value v = configValue(oConfig, n);
    return v.isLogical() ? v.logical() : fallback;
  };
  auto number = [&](const char* n, int fallback) {
    host::Value v = configValue(oConfig, n);
    // The conversion cuts off the fraction: 200.9 becomes 200.
    return v.isNumber() ? int(v.number()) : fallback;
  };
  // Collected in a native settings object, so both kinds of configuration pass through the same
  // rules in takeConfiguration.
  qxServerConfig read;
  read.cTempFilePath = text("cTempFilePath");
  read.nTimerInterval = number("nTimerInterval", nTimerInterval);
  read.cTemplate = text("cTemplate");
  read.lShowServerForm = flag("lShowServerForm", lShowServerForm);
  read.lShowStatus = flag("lShowStatus", lShowStatus);
  read.lLogToFile = flag("lLogToFile", lLogToFile);
  read.lSaveRequestFiles = flag("lSaveRequestFiles", lSaveRequestFiles);
  read.lShowRequestData = flag("lShowRequestData", lShowRequestData);
  read.nScriptMode = number("nScriptMode", nScriptMode);
  read.nScriptTimeout = number("nScriptTimeout", nScriptTimeout);
  read.lUseMTS = flag("lUseMTS", false);
  read.cSQLConnectString = text("cSQLConnectString");
  read.nSQLTimeout = number("nSQLTimeout", read.nSQLTimeout);
  read.nSQLStatementTimeout = number("nSQLStatementTimeout", read.nSQLStatementTimeout);
  takeConfiguration(read);
  return true;
}

void qxServer::takeConfiguration(const qxServerConfig& config) {
  std::string temp(host::trim(config.cTempFilePath));
  // An empty setting keeps the present directory. Otherwise "/tmp/vx" becomes "/tmp/vx/", ready
  // for a file name to be appended.
  if (!temp.empty()) cTempFilePath = host::sys::addTrailingSeparator(temp);
  nTimerInterval = config.nTimerInterval;
  cFileTemplate = std::string(host::trim(config.cTemplate));
  // An automation server starts without windows, whatever the settings say.
  if (lComObject) {
    lShowServerForm = false;
    lShowStatus = false;
  } else {
    lShowServerForm = config.lShowServerForm;
    lShowStatus = config.lShowStatus;
  }
  // With cSQLConnectString the log is on that database, where every node's records meet.
  logDatabase_ = {};
  // The assignment above has cleared the target, so reading settings without a connect string
  // takes the log off a database set earlier.
  if (!host::trim(config.cSQLConnectString).empty())
    logDatabase_ = {std::string(host::trim(config.cSQLConnectString)), config.nSQLTimeout,
                    config.nSQLStatementTimeout};
  SetLogging(config.lLogToFile);
  lSaveRequestFiles = config.lSaveRequestFiles;
  lShowRequestData = config.lShowRequestData;
  nScriptMode = config.nScriptMode;
  // A negative timeout is raised to 0.
  nScriptTimeout = std::max(0, config.nScriptTimeout);
  lUseMTS = lComObject && config.lUseMTS;
}

bool qxServer::SaveConfiguration() {
  // Called for its side effect: it stores the start path in the registry. This happens even when
  // there is no settings object to save.
  GetAppStartPath(cAppStartPath);
  host::sys::writeRegistryString(host::sys::RegistryRoot::LocalMachine, kVarnexKey,
                                 "CurrentVersion", kVersion);
  if (!oConfig) return false;
  if (auto* config = dynamic_cast<qxServerConfig*>(oConfig.get())) {
    giveConfiguration(*config);
    return config->Save();
  }
  // A settings object a script made takes them by name.
  qxServerConfig given;
  giveConfiguration(given);
  const std::pair<const char*, host::Value> settings[] = {
      {"cTempFilePath", host::Value(given.cTempFilePath)},
      {"cTemplate", host::Value(given.cTemplate)},
      {"nTimerInterval", host::Value(given.nTimerInterval)},
      {"lLogToFile", host::Value(given.lLogToFile)},
      {"lShowStatus", host::Value(given.lShowStatus)},
      {"lShowServerForm", host::Value(given.lShowServerForm)},
      {"lSaveRequestFiles", host::Value(given.lSaveRequestFiles)},
      {"lShowRequestData", host::Value(given.lShowRequestData)},
      {"nScriptMode", host::Value(given.nScriptMode)},
      {"nScriptTimeout", host::Value(given.nScriptTimeout)},
      {"lUseMTS", host::Value(given.lUseMTS)},
  };
  // A property the object does not accept is passed over; the answer of Save alone decides the
  // result.
  for (const auto& [name, value] : settings) oConfig->setProperty(name, value);
  host::Value saved;
  return oConfig->callMethod("Save", {}, saved) == host::CallStatus::Ok && saved.isLogical() &&
         saved.logical();
}

// The counterpart of takeConfiguration. The SQL connect string and its timeouts are not copied, so
// a loaded settings object keeps the ones it read.
void qxServer::giveConfiguration(qxServerConfig& config) const {
  config.cTempFilePath = cTempFilePath;
  config.cTemplate = cFileTemplate;
  config.nTimerInterval = nTimerInterval;
  config.lLogToFile = lLogToFile;
  config.lShowStatus = lShowStatus;
  config.lShowServerForm = lShowServerForm;
  config.lSaveRequestFiles = lSaveRequestFiles;
  config.lShowRequestData = lShowRequestData;
  config.nScriptMode = nScriptMode;
  config.nScriptTimeout = nScriptTimeout;
  config.lUseMTS = lUseMTS;
}

// Brings the server up in a fixed order: runtime settings, start path, configuration, window,
// request object and then the timer. It returns false without a current runtime, when the start
// directory cannot be entered in desktop mode, or when SetServerEnvironment refuses.
bool qxServer::Init() {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) return false;  // a server needs its runtime current

  // 2. The global that every layer reaches the server through.
  rt->declarePublic("goVXServer").value = host::Value(host::Ref<host::Object>(this));

  // 4. The runtime settings a server lives with.
  host::Settings& s = rt->settings();
  s.exclusive = false;
  s.reprocess = 2;
  s.deleted = true;
  s.safety = false;
  s.exact = false;
  // Handler code, templates, script pages and reports reach the tables through the language.
  host::lang::attachTableEngine(*rt);

  // 5-10.
  cServerID = std::to_string(host::sys::processId());
  cAppStartPath = GetAppStartPath();
  // The current directory belongs to the whole process, so an automation server leaves it alone.
  if (!lComObject && ::chdir(cAppStartPath.c_str()) != 0) return false;
  cAppName = std::string(className());
  // Works by plain joining because GetAppStartPath returns the path with its separator:
  // "/srv/app/" gives "/srv/app/qxServer.ini".
  cAppIniFile = cAppStartPath + cAppName + ".ini";
  if (!SetServerEnvironment()) return false;
  // Done again so that the start path is current whatever SetServerEnvironment did to the
  // directory.
  if (!lComObject && ::chdir(cAppStartPath.c_str()) != 0) return false;

  // 11-14. The settings object arrives with the configuration layer.
  if (!oConfig) {
    // Reached when no settings object is set yet; one supplied earlier is kept along with its own
    // file name.
    host::Ref<host::Object> config = host::createObject("qxServerConfig");
    if (auto* settings = dynamic_cast<host::IniSettings*>(config.get())) {
      settings->cFileName = cAppIniFile;
      oConfig = config;
    } else if (config) {
      config->setProperty("cFileName", host::Value(cAppIniFile));
      oConfig = config;
    }
  }
  // No settings file yet (a first start) leaves the defaults; its problems are logged as read.
  ReadConfiguration();
  // Has to follow ReadConfiguration, which sets the flag. A desktop server gets its window even
  // with the flag off.
  if (lShowServerForm || !lComObject) ShowServerForm();
  // Runs before the request object is made, so a class name put into cRequestClass here still
  // takes effect.
  SetServerProperties();

  // 15. The one request object.
  host::Ref<host::Object> request = host::createObject(cRequestClass);
  oRequest = host::refCast<http::qxRequest>(request);
  // A class that cannot be created, or is not a qxRequest, leaves oRequest empty. The plain class
  // then fills it, so code after Init can count on a request object.
  if (!oRequest) oRequest = host::make<http::qxRequest>();

  // 16.
  if (!lComObject) {
    tmrFileTimer = host::make<qxFileTimer>();
    tmrFileTimer->attach(this, eventLoop_);
    tmrFileTimer->setInterval(nTimerInterval);
    // Switched on last, when the settings are read and the request object exists.
    tmrFileTimer->setEnabled(true);
  } else if (lUseMTS) {
    oMTS = host::createObject("MTXaS.Appserver.1");
  }
  return true;
}

void qxServer::ShowServerForm(bool llRelease) {
  auto* form = dynamic_cast<qxServerForm*>(oServerForm.get());
  if (llRelease) {
    // Keeps the form alive through its own Release, since the reset below may drop the last
    // reference to it.
    host::Ref<host::Object> keep = oServerForm;
    oServerForm.reset();
    lShowServerForm = false;
    if (form) form->Release();
    return;
  }
  if (lASPObject) {
    // In the web server's own process there is no desktop.
    lShowStatus = false;
    lShowServerForm = false;
    return;
  }
  // Read now because the flag is set to true at the end. It decides between showOnDesktop and
  // merely marking the form visible.
  const bool asked = lShowServerForm;
  if (!form) {
    host::Ref<qxServerForm> made;
    if (lComObject)
      made = host::make<qxServerForm>();
    else
      made = host::make<qxServerFormHostFrame>();
    // Attached before the form is shown, so its buttons have a server from the first click.
    made->attach(this);
    oServerForm = host::Ref<host::Object>(made);
    form = made.get();
  }
  if (asked)
    form->showOnDesktop(*this);
  else
    form->Visible = true;
  lShowServerForm = true;
}

// Takes down what Init built: the window, the timer, in automation mode the global variable, and
// at the end the settings object is saved.
void qxServer::Destroy() {
  if (auto* form = dynamic_cast<qxServerForm*>(oServerForm.get())) form->Release();
  oServerForm.reset();
  if (tmrFileTimer) {
    // Detached first, so that a timer someone else still holds no longer refers to this server.
    tmrFileTimer->detach();
    tmrFileTimer.reset();
  }
  if (lComObject) {
    if (host::Runtime* rt = host::Runtime::current()) rt->release("goVXServer");
  }
  // Saves what the settings object itself holds. The server's fields are not copied into it here,
  // so a change made without SaveConfiguration is not written.
  if (auto* config = dynamic_cast<host::IniSettings*>(oConfig.get())) {
    if (!config->Save())
      host::sys::logDiagnostic("varnex", "settings not saved to " + config->cFileName);
  } else if (oConfig && oConfig->hasMethod("Save")) {
    host::Value ignored;
    oConfig->callMethod("Save", {}, ignored);
  }
}

}  // namespace server
