// qxServer: start-up, the request cycle and the default routing.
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

std::mutex gHookMutex;
qxServer::ScriptMapHook gScriptMapHook;
qxServer::ErrorRoutine gErrorRoutine;

std::mutex gMailerMutex;
std::shared_ptr<Mailer> gMailer;

double nowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::shared_ptr<Mailer> installedMailer() {
  std::lock_guard lock(gMailerMutex);
  return gMailer;
}

void installMailer(std::shared_ptr<Mailer> mailer) {
  std::lock_guard lock(gMailerMutex);
  gMailer = std::move(mailer);
}

void qxServer::setScriptMapHook(ScriptMapHook hook) {
  std::lock_guard lock(gHookMutex);
  gScriptMapHook = std::move(hook);
}

qxServer::qxServer() {
  routes_.processClasses().extensionPrefixToScriptMap("VX").extensionPrefixToScriptMap("HCB");
}
qxServer::~qxServer() {
  if (tmrFileTimer) tmrFileTimer->detach();
}

namespace {
constexpr const char* kVarnexKey = "SOFTWARE\\Tarvelle Technologies\\Varnex";
constexpr const char* kVersion = "Version 4.15";

std::string programDirectory() {
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return "./";
  return host::sys::addTrailingSeparator(buf);
}

host::Value configValue(const host::Ref<host::Object>& config, const char* name) {
  host::Value v;
  if (config) config->getProperty(name, v);
  return v;
}

// With cSQLConnectString the log is on that database, where every node's records meet.
host::data::SqlLinkSettings logDatabase(const host::Ref<host::Object>& config) {
  host::data::SqlLinkSettings database;
  if (!config) return database;
  host::Value connect = configValue(config, "cSQLConnectString");
  if (!connect.isText() || host::trim(connect.str()).empty()) return database;
  database.connect = std::string(host::trim(connect.str()));
  host::Value wait = configValue(config, "nSQLTimeout");
  host::Value statement = configValue(config, "nSQLStatementTimeout");
  if (wait.isNumber()) database.connectSeconds = int(wait.number());
  database.statementSeconds = statement.isNumber() ? int(statement.number()) : 30;
  return database;
}
}  // namespace

std::string qxServer::GetAppStartPath(const std::string& lcPath) {
  using host::sys::RegistryRoot;
  std::string given = std::string(host::trim(lcPath));
  // A start directory the host chose (rostavia --home) counts as a path passed in.
  if (given.empty() && !startPath_.empty()) given = host::sys::fullPath(startPath_);
  if (!given.empty()) given = host::sys::addTrailingSeparator(given);
  const std::string key = std::string(kVarnexKey) + "\\Servers\\" + std::string(className());
  auto stored = host::sys::readRegistryString(RegistryRoot::LocalMachine, key, "AppBasePath");
  std::string result;
  if (!stored) {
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
  if (!host::sys::directoryExists(result)) {
    result = programDirectory();
    host::showStatusMessage(
        "Invalid Startup Directory. Defaulting to current directory.\r\n"
        "Please review and update the path on the status form.",
        5);
  }
  return result;
}

bool qxServer::ReadConfiguration() {
  if (!oConfig) return false;
  host::Value loaded;
  if (oConfig->callMethod("Load", {}, loaded) != host::CallStatus::Ok || !loaded.isLogical() ||
      !loaded.logical())
    return false;
  if (auto* settings = dynamic_cast<host::IniSettings*>(oConfig.get()))
    for (const auto& problem : settings->problems())
      std::fprintf(stderr, "varnex: %s: %s\n", settings->cFileName.c_str(), problem.c_str());
  auto text = [&](const char* n) {
    host::Value v = configValue(oConfig, n);
    return v.isText() ? std::string(host::trim(v.str())) : std::string();
  };
  auto flag = [&](const char* n, bool fallback) {
    host::Value v = configValue(oConfig, n);
    return v.isLogical() ? v.logical() : fallback;
  };
  auto number = [&](const char* n, int fallback) {
    host::Value v = configValue(oConfig, n);
    return v.isNumber() ? int(v.number()) : fallback;
  };
  std::string temp = text("cTempFilePath");
  if (!temp.empty()) cTempFilePath = host::sys::addTrailingSeparator(temp);
  nTimerInterval = number("nTimerInterval", nTimerInterval);
  cFileTemplate = text("cTemplate");
  if (lComObject) {
    lShowServerForm = false;
    lShowStatus = false;
  } else {
    lShowServerForm = flag("lShowServerForm", lShowServerForm);
    lShowStatus = flag("lShowStatus", lShowStatus);
  }
  logDatabase_ = logDatabase(oConfig);
  SetLogging(flag("lLogToFile", lLogToFile));
  lSaveRequestFiles = flag("lSaveRequestFiles", lSaveRequestFiles);
  lShowRequestData = flag("lShowRequestData", lShowRequestData);
  nScriptMode = number("nScriptMode", nScriptMode);
  nScriptTimeout = std::max(0, number("nScriptTimeout", nScriptTimeout));
  lUseMTS = lComObject && flag("lUseMTS", false);
  return true;
}

bool qxServer::SaveConfiguration() {
  GetAppStartPath(cAppStartPath);
  host::sys::writeRegistryString(host::sys::RegistryRoot::LocalMachine, kVarnexKey,
                                 "CurrentVersion", kVersion);
  if (!oConfig) return false;
  oConfig->setProperty("cTempFilePath", host::Value(cTempFilePath));
  oConfig->setProperty("cTemplate", host::Value(cFileTemplate));
  oConfig->setProperty("nTimerInterval", host::Value(nTimerInterval));
  oConfig->setProperty("lLogToFile", host::Value(lLogToFile));
  oConfig->setProperty("lShowStatus", host::Value(lShowStatus));
  oConfig->setProperty("lShowServerForm", host::Value(lShowServerForm));
  oConfig->setProperty("lSaveRequestFiles", host::Value(lSaveRequestFiles));
  oConfig->setProperty("lShowRequestData", host::Value(lShowRequestData));
  oConfig->setProperty("nScriptMode", host::Value(nScriptMode));
  oConfig->setProperty("nScriptTimeout", host::Value(nScriptTimeout));
  oConfig->setProperty("lUseMTS", host::Value(lUseMTS));
  host::Value saved;
  return oConfig->callMethod("Save", {}, saved) == host::CallStatus::Ok && saved.isLogical() &&
         saved.logical();
}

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
  if (!lComObject && ::chdir(cAppStartPath.c_str()) != 0) return false;
  cAppName = std::string(className());
  cAppIniFile = cAppStartPath + cAppName + ".ini";
  if (!SetServerEnvironment()) return false;
  if (!lComObject && ::chdir(cAppStartPath.c_str()) != 0) return false;

  // 11-14. The settings object arrives with the configuration layer.
  if (!oConfig) {
    host::Ref<host::Object> config = host::createObject("qxServerConfig");
    if (config) {
      config->setProperty("cFileName", host::Value(cAppIniFile));
      oConfig = config;
    }
  }
  ReadConfiguration();
  if (lShowServerForm || !lComObject) ShowServerForm();
  SetServerProperties();

  // 15. The one request object.
  host::Ref<host::Object> request = host::createObject(cRequestClass);
  oRequest = host::refCast<http::qxRequest>(request);
  if (!oRequest) oRequest = host::make<http::qxRequest>();

  // 16.
  if (!lComObject) {
    tmrFileTimer = host::make<qxFileTimer>();
    tmrFileTimer->attach(this, eventLoop_);
    tmrFileTimer->setInterval(nTimerInterval);
    tmrFileTimer->setEnabled(true);
  } else if (lUseMTS) {
    oMTS = host::createObject("MTXaS.Appserver.1");
  }
  return true;
}

void qxServer::ShowServerForm(bool llRelease) {
  auto* form = dynamic_cast<qxServerForm*>(oServerForm.get());
  if (llRelease) {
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
  const bool asked = lShowServerForm;
  if (!form) {
    host::Ref<qxServerForm> made;
    if (lComObject)
      made = host::make<qxServerForm>();
    else
      made = host::make<qxServerFormHostFrame>();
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

void qxServer::Destroy() {
  if (auto* form = dynamic_cast<qxServerForm*>(oServerForm.get())) form->Release();
  oServerForm.reset();
  if (tmrFileTimer) {
    tmrFileTimer->detach();
    tmrFileTimer.reset();
  }
  if (lComObject) {
    if (host::Runtime* rt = host::Runtime::current()) rt->release("goVXServer");
  }
  if (oConfig && oConfig->hasMethod("Save")) {
    host::Value ignored;
    oConfig->callMethod("Save", {}, ignored);
  }
}

std::string qxServer::ProcessHit(std::string& lcRequestBuffer, bool llFile) {
  if (llFile) lcRequestBuffer = host::sys::readFile(lcRequestBuffer).value_or(std::string());
  beginRequest();
  if (lASPObject && oASPScriptingContext) {
    // The ASP request class reads the page's own Request object; a buffer names the process
    // and method in front of the page's query string.
    host::Value aspRequest;
    oASPScriptingContext->getProperty("Request", aspRequest);
    host::Value args[] = {aspRequest};
    host::Value ignored;
    oRequest->callMethod("InitializeRequest", args, ignored);
    if (!lcRequestBuffer.empty()) {
      oRequest->cQueryString = lcRequestBuffer + "~&" + oRequest->cQueryString;
      oRequest->ParseQueryString();
    }
  } else {
    oRequest->InitializeRequest(lcRequestBuffer, cTempFilePath);
  }
  if (!runRequest()) return {};
  return lASPObject ? std::string() : cOutput;
}

http::Reply qxServer::ProcessRequest(http::Request request) {
  beginRequest();
  oRequest->setRequest(std::move(request), cTempFilePath);
  if (!runRequest()) return http::decodeReply({});
  return http::decodeReply(std::move(cOutput));
}

void qxServer::beginRequest() {
  cErrorMsg.clear();
  lError = false;
  cOutput.clear();
  if (lUseMTS && oMTS) {
    oMTSObjectContext.reset();
    if (auto app = host::refCast<qxTransactionServer>(oMTS))
      oMTSObjectContext = app->GetObjectContext();
    lMTSCompleted = false;
  }
  if (!oRequest) oRequest = host::make<http::qxRequest>();
}

bool qxServer::runRequest() {
  double start = nowSeconds();
  if (lShowStatus && lShowServerForm && oServerForm && oServerForm->hasMethod("UpdateStatus")) {
    host::Value ignored;
    oServerForm->callMethod("UpdateStatus", {}, ignored);
  }
  // A page that loops is cut off with an error at the limit, and the server serves on; the limit
  // ends with the request, whatever way it ends.
  struct RequestTimeLimit {
    host::Runtime* rt;
    RequestTimeLimit(host::Runtime* runtime, int seconds) : rt(runtime) {
      if (rt) host::lang::setRequestTimeLimit(*rt, std::chrono::seconds(seconds));
    }
    ~RequestTimeLimit() {
      if (rt) host::lang::setRequestTimeLimit(*rt, std::chrono::milliseconds(0));
    }
  } timeLimit(host::Runtime::current(), nScriptTimeout);
  Process();
  // A host error that the handler left uncaught goes to the application's error routine; the
  // request is over either way and the server goes on serving.
  if (host::Runtime* rt = host::Runtime::current(); rt && rt->hasPending()) {
    host::Error error = rt->takePending();
    ErrorRoutine routine;
    {
      std::lock_guard lock(gHookMutex);
      routine = gErrorRoutine;
    }
    cErrorMsg = error.message;
    if (routine) routine(*this, error);
  }
  if (lSaveRequestFiles) SaveRequestFiles();
  if (lFirstHit) {
    cDLLIniFile = oRequest->ServerVariables("vxConfig");
    if (!cDLLIniFile.empty()) lFirstHit = false;
  }
  if (lShowStatus && lShowServerForm && oServerForm && oServerForm->hasMethod("UpdateStatus")) {
    host::Value args[] = {host::Value(start, 3)};
    host::Value ignored;
    oServerForm->callMethod("UpdateStatus", args, ignored);
  }
  if (lLogToFile)
    LogRequest(oRequest->cQueryString, oRequest->GetIPAddress(), nowSeconds() - start);

  if (lComObject) {
    if (cOutput.empty()) {
      cOutput = standardPageText("No Output was returned",
                                 "The Varnex application has not returned any data or an error "
                                 "occurred during the process.<P>\r\n"
                                 "<i>The error string returned (if any) is:</i><p><PRE>" +
                                     host::htmlTextEncoded(cErrorMsg) + "</PRE>");
    }
    if (lUseMTS) {
      if (!lMTSCompleted) MTSSetComplete();
      oMTSObjectContext.reset();
    }
    return true;
  }
  SendReturnMessageFile();
  return false;
}

void qxServer::deliverOutput(std::string_view reply) {
  if (lComObject) {
    cOutput = std::string(reply);
    return;
  }
  std::string file = oRequest ? oRequest->GetOutputFile() : std::string();
  if (!file.empty() && !host::sys::writeFile(file, reply)) {
    cErrorMsg = "cannot write the output file " + file;
    lError = true;
  }
}

void qxServer::Process() {
  if (!routes_.route(*this)) unhandledRequest(http::toUpper(oRequest->QueryParm(1)));
}

bool qxServer::RunScriptMap() {
  ScriptMapHook hook;
  {
    std::lock_guard lock(gHookMutex);
    hook = gScriptMapHook;
  }
  return hook && hook(*this);
}

void qxServer::setErrorRoutine(ErrorRoutine routine) {
  std::lock_guard lock(gHookMutex);
  gErrorRoutine = std::move(routine);
}

void qxServer::unhandledRequest(std::string_view parm) {
  deliverOutput(standardPageText(
      "Unhandled Request",
      "The server is not setup to handle this type of Request: " + host::htmlTextEncoded(parm)));
  host::Value send;
  if (oConfig && oConfig->getProperty("lAdminSendErrorEmail", send) && send.isLogical() &&
      send.logical()) {
    host::Value admin, mailServer;
    oConfig->getProperty("cAdminEmail", admin);
    oConfig->getProperty("cAdminMailServer", mailServer);
    auto label = [](std::string_view l) {
      std::string s(l);
      return s.size() < 29 ? std::string(29 - s.size(), ' ') + s : s;
    };
    std::string body = "\r\n" + label("The request Query String is: ") + oRequest->cQueryString +
                       "\r\n" + label("DLL or Script: ") +
                       oRequest->ServerVariables("Executable Path") + "\r\n" +
                       label("Server Name: ") + oRequest->GetServerName();
    std::string a = admin.isText() ? admin.str() : std::string();
    SendMail(mailServer.isText() ? mailServer.str() : std::string(), a, a, a, "",
             "Varnex Error Message - Unhandled request", body, "", "", "");
  }
}

RequestLog& qxServer::requestLog() {
  const host::data::SqlLinkSettings& database = logDatabase_;
  if (requestLog_ && requestLog_->database() != database) requestLog_.reset();
  if (!requestLog_) {
    host::Runtime* rt = host::Runtime::current();
    assert(rt && "the request log needs the server's runtime to be current");
    requestLog_ = std::make_unique<RequestLog>(
        *rt, host::sys::addTrailingSeparator(cAppStartPath) + cLogFile, database);
  }
  return *requestLog_;
}

void qxServer::SetLogging(bool tlLogging) {
  lLogToFile = tlLogging;
  host::Error err;
  if (!requestLog().setLogging(tlLogging, err))
    std::fprintf(stderr, "varnex: request log %s cannot be opened: %s\n", cLogFile.c_str(),
                 err.message.c_str());
}

void qxServer::LogRequest(std::string_view lcParameter, std::string_view lcRemoteAddress,
                          double lnSeconds, bool llError) {
  std::string script;
  if (oRequest) script = oRequest->ServerVariables("Executable Path");
  host::Error err;
  if (!requestLog().logRequest(lcParameter, lcRemoteAddress, lnSeconds, llError, script, err))
    std::fprintf(stderr, "varnex: request not logged (%s): %s\n", std::string(lcParameter).c_str(),
                 err.message.c_str());
}

void qxServer::SendReturnMessageFile() {
  if (cTempMessageRetFile.empty()) return;
  if (FILE* f = std::fopen(cTempMessageRetFile.c_str(), "wb")) std::fclose(f);
}

void qxServer::SaveRequestFiles() {
  std::string dir = host::sys::addTrailingSeparator(cTempFilePath);
  host::sys::writeFile(
      dir + "Temp.ini",
      oRequest->serverVarsText() + "\r\n#@$ FORM VARIABLES $@#\r\n" + oRequest->cFormVars);
  if (lComObject) {
    host::sys::writeFile(dir + "TEMP.HTM", cOutput);
  } else if (auto out = host::sys::readFile(oRequest->GetOutputFile())) {
    host::sys::writeFile(dir + "TEMP.HTM", *out);
  }
}

int qxServer::GetProcessId(int lnInstance) {
  if (lShowServerForm && lnInstance >= 0 && oServerForm) {
    int pos = lnInstance * 80 + 30;
    oServerForm->setProperty("Top", host::Value(pos));
    oServerForm->setProperty("Left", host::Value(pos));
  }
  return host::sys::processId();
}

void qxServer::SendMail(std::string tcMailServerIP, std::string tcSenderName,
                        std::string tcSenderMailAddress, std::string tcRecipientList,
                        std::string tcCCList, std::string tcSubject, std::string tcMessage,
                        std::string tcAttachment, std::string tcBCCList,
                        std::string tcContentType) {
  MailMessage m{std::move(tcMailServerIP),
                std::move(tcSenderName),
                std::move(tcSenderMailAddress),
                std::move(tcRecipientList),
                std::move(tcCCList),
                std::move(tcSubject),
                std::move(tcMessage),
                std::move(tcAttachment),
                std::move(tcBCCList),
                tcContentType.empty() ? std::string("text/plain") : std::move(tcContentType)};
  if (auto mailer = installedMailer()) {
    mailer->sendAsync(std::move(m));
    return;
  }
  std::fprintf(stderr, "varnex: mail \"%s\" to %s not sent: no mailer installed\n",
               m.subject.c_str(), m.recipients.c_str());
}

void qxServer::OnStartPage(host::Ref<host::Object> loScriptingContext) {
  oASPScriptingContext = std::move(loScriptingContext);
  lASPObject = true;
  cRequestClass = "qxASPRequest";
  if (auto r = host::refCast<http::qxRequest>(host::createObject(cRequestClass))) oRequest = r;
}

bool qxServer::ASPCallRequest(std::string_view lcProcess, std::string_view lcMethod) {
  cRequestClass = "qxASPRequest";
  if (auto r = host::refCast<http::qxRequest>(host::createObject(cRequestClass))) oRequest = r;
  std::string buffer = std::string(lcProcess) + "~" + std::string(lcMethod);
  ProcessHit(buffer);
  return true;
}

void qxServer::SetTimerInterval(int interval) {
  if (interval > 0) nTimerInterval = interval;
  if (tmrFileTimer) tmrFileTimer->setInterval(nTimerInterval);
}

void qxServer::MTSSetComplete() {
  if (!oMTSObjectContext) return;
  oMTSObjectContext->SetComplete();
  lMTSCompleted = true;
}

void qxServer::MTSSetAbort() {
  if (!oMTSObjectContext) return;
  oMTSObjectContext->SetAbort();
  lMTSCompleted = true;
}

HOST_DEFINE_CLASS(qxObjectContext, "qxObjectContext")
void qxObjectContext::describe(host::ClassBuilder<qxObjectContext>& c) {
  c.method("SetComplete", &qxObjectContext::SetComplete)
      .method("SetAbort", &qxObjectContext::SetAbort);
}

HOST_DEFINE_CLASS(qxTransactionServer, "qxTransactionServer")
void qxTransactionServer::describe(host::ClassBuilder<qxTransactionServer>& c) {
  c.method("GetObjectContext", &qxTransactionServer::GetObjectContext);
}

HOST_DEFINE_CLASS(qxServer, "qxServer")
void qxServer::describe(host::ClassBuilder<qxServer>& c) {
  using S = qxServer;
  c.property("cServerID", &S::cServerID)
      .property("lShowServerForm", &S::lShowServerForm)
      .property("lShowStatus", &S::lShowStatus)
      .property("lSaveRequestFiles", &S::lSaveRequestFiles)
      .property("lShowRequestData", &S::lShowRequestData)
      .property("nScriptMode", &S::nScriptMode)
      .property("nScriptTimeout", &S::nScriptTimeout)
      .property("cAppName", &S::cAppName)
      .property("cAppIniFile", &S::cAppIniFile)
      .property("cAppStartPath", &S::cAppStartPath)
      .property("lComObject", &S::lComObject)
      .property("lASPObject", &S::lASPObject)
      .property("oASPScriptingContext", &S::oASPScriptingContext)
      .property("cCOMReleaseUrl", &S::cCOMReleaseUrl)
      .property("cOutput", &S::cOutput)
      .property("lLogToFile", &S::lLogToFile)
      .property("cLogFile", &S::cLogFile)
      .property("nTimerInterval", &S::nTimerInterval)
      .property("cErrorMsg", &S::cErrorMsg)
      .property("lError", &S::lError)
      .property("cRequestClass", &S::cRequestClass)
      .property("oRequest", &S::oRequest)
      .property("oAPI", &S::oAPI)
      .property("cTempFilePath", &S::cTempFilePath)
      .property("cFileTemplate", &S::cFileTemplate)
      .property("cTempMessageFile", &S::cTempMessageFile)
      .property("cTempMessageRetFile", &S::cTempMessageRetFile)
      .property("cTimerClass", &S::cTimerClass)
      .property("oServerForm", &S::oServerForm)
      .property("cDLLIniFile", &S::cDLLIniFile)
      .property("lUseMTS", &S::lUseMTS)
      .property("oMTSObjectContext", &S::oMTSObjectContext)
      .property("oMTS", &S::oMTS)
      .property("oConfig", &S::oConfig)
      .property("tmrFileTimer", &S::tmrFileTimer)
      .method("Init", &S::Init)
      .rawMethod(
          "ProcessHit",
          [](S& s, std::span<host::Value> a, host::Value& out, host::Error&) {
            std::string buffer = !a.empty() && a[0].isText() ? a[0].str() : std::string();
            bool file = a.size() > 1 && a[1].isLogical() && a[1].logical();
            std::string reply = s.ProcessHit(buffer, file);
            if (!a.empty() && a[0].isText()) a[0] = host::Value(buffer);
            out = s.lComObject ? (s.lASPObject ? host::Value(true) : host::Value(reply))
                               : host::Value(true);
            return true;
          },
          2)
      .method("Process", &S::Process)
      .method("SendReturnMessageFile", &S::SendReturnMessageFile)
      .method("SaveRequestFiles", &S::SaveRequestFiles)
      .method("GetProcessId", &S::GetProcessId)
      .method("SendMail", &S::SendMail)
      .method("OnStartPage", &S::OnStartPage)
      .rawMethod(
          "ASPCallRequest",
          [](S& s, std::span<host::Value> a, host::Value& out, host::Error&) {
            auto t = [&](size_t i) {
              return i < a.size() && a[i].isText() ? a[i].str() : std::string();
            };
            out = host::Value(s.ASPCallRequest(t(0), t(1)));
            return true;
          },
          2)
      .method("ReadConfiguration", &S::ReadConfiguration)
      .method("SaveConfiguration", &S::SaveConfiguration)
      .method("SetTimerInterval", &S::SetTimerInterval)
      .method("GetAppStartPath", &S::GetAppStartPath)
      .method("ShowServerForm", &S::ShowServerForm)
      .method("SetLogging", &S::SetLogging)
      .rawMethod(
          "LogRequest",
          [](S& s, std::span<host::Value> a, host::Value& out, host::Error&) {
            auto t = [&](size_t i) {
              return i < a.size() && a[i].isText() ? a[i].str() : std::string();
            };
            double seconds = a.size() > 2 && a[2].isNumber() ? a[2].number() : 0;
            bool error = a.size() > 3 && a[3].isLogical() && a[3].logical();
            s.LogRequest(t(0), t(1), seconds, error);
            out = host::Value(true);
            return true;
          },
          4);
}

void registerServerClasses() {
  host::ClassTable& t = host::ClassTable::global();
  t.add<http::qxRequest>();
  t.add<http::qxApacheRequest>();
  t.add<http::qxShellCGI>();
  t.add<qxServer>();
  t.add<qxServerConfig>();
  t.add<qxFileTimer>();
  t.add<qxObjectContext>();
  t.add<qxTransactionServer>();
  t.add<qxServerForm>();
  t.add<qxServerFormHostFrame>();
  t.add<vxStatusForm>();
}

}  // namespace server
