// qxServer: the framework's server object — start-up, the request cycle ProcessHit and the
// default routing. One per server process (or per pool thread, each with its own runtime).
//
// Hosting modes. File mode (lComObject false): the file timer claims request files and calls
// ProcessHit(content); the response writes the output file named by the request
// (oRequest->GetOutputFile()) and ProcessHit ends with the return signal. Automation mode
// (lComObject true, the connector's pool): ProcessHit(message) returns the complete HTTP reply;
// the response hands its text to cOutput when the process object ends.
//
// Call order: create, set lComObject / setStartPath / setEventLoop as the host needs, make the
// server's runtime current (host::RuntimeScope), Init(). Every later call runs with that runtime
// current, on one thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/object.h"
#include "host/data/sql_link_pool.h"
#include "http/embed_response.h"
#include "http/http_reply.h"
#include "http/request.h"
#include "server/object_context.h"
#include "server/routes.h"

namespace host::sys {
class EventLoop;
}

namespace server {

class qxFileTimer;
class qxServerConfig;
class RequestLog;

class qxServer : public host::Custom {
  HOST_CLASS(qxServer, host::Custom)
 public:
  qxServer();
  ~qxServer() override;

  std::string cServerID;
  bool lShowServerForm = true;
  bool lShowStatus = true;
  bool lSaveRequestFiles = false;
  bool lShowRequestData = false;
  int nScriptMode = 3;
  int nScriptTimeout = 50;  // seconds the code of one request may run; 0: no limit
  std::string cAppName;
  std::string cAppIniFile;
  std::string cAppStartPath;
  bool lComObject = false;
  bool lASPObject = false;
  host::Ref<host::Object> oASPScriptingContext;
  std::string cCOMReleaseUrl = "http://127.0.0.1:8080/vxload/vx.dll?_maintain~release";
  std::string cOutput;
  bool lLogToFile = true;
  std::string cLogFile = "qxRequestLog";
  int nTimerInterval = 200;
  std::string cErrorMsg;
  bool lError = false;
  std::string cRequestClass = "qxRequest";
  host::Ref<http::qxRequest> oRequest;
  host::Ref<host::Object> oAPI;
  std::string cTempFilePath;
  std::string cFileTemplate = "VX_";
  std::string cTempMessageFile;
  std::string cTempMessageRetFile;
  std::string cTimerClass = "qxFileTimer";
  host::Ref<host::Object> oServerForm;
  std::string cDLLIniFile;
  bool lUseMTS = false;
  host::Ref<qxObjectContext> oMTSObjectContext;
  host::Ref<host::Object> oMTS;
  host::Ref<host::Object> oConfig;
  host::Ref<qxFileTimer> tmrFileTimer;

  // Start-up in the documented order; false means the server is not to be used.
  bool Init();
  void Destroy() override;

  // The request cycle. llFile: lcRequestBuffer holds a file name whose content is the message.
  // Automation mode: returns the complete reply (the no-output page when nothing was written);
  // file mode: returns empty text after the return signal was created.
  std::string ProcessHit(std::string& lcRequestBuffer, bool llFile = false);
  // The request cycle for a request handed over as a value, in automation mode: the reply as
  // a value, without the request's text form.
  http::Reply ProcessRequest(http::Request request);
  // Routes the request by the route table (routes()); unhandled when no route takes it.
  virtual void Process();
  // The routes, filled by the application at start. A new server routes a first parameter
  // that names a process class to that class, and vx* and hcb* extensions to the script maps.
  RouteTable& routes() { return routes_; }

  void SendReturnMessageFile();
  void SaveRequestFiles();
  int GetProcessId(int lnInstance = 0);
  void SendMail(std::string tcMailServerIP, std::string tcSenderName,
                std::string tcSenderMailAddress, std::string tcRecipientList, std::string tcCCList,
                std::string tcSubject, std::string tcMessage, std::string tcAttachment,
                std::string tcBCCList, std::string tcContentType);
  void OnStartPage(host::Ref<host::Object> loScriptingContext);
  bool ASPCallRequest(std::string_view lcProcess, std::string_view lcMethod);

  // Configuration. ReadConfiguration loads oConfig and copies it into the server's fields (false
  // and nothing changed when it cannot load); SaveConfiguration copies the fields back, saves,
  // and records the start directory and version in the machine settings store.
  virtual bool ReadConfiguration();
  virtual bool SaveConfiguration();
  void SetTimerInterval(int interval);
  // The start directory with a trailing separator, from the machine settings store key
  // "SOFTWARE\Tarvelle Technologies\Varnex\Servers\" + class name; a given path is stored
  // there. A stored directory that no longer exists gives the program's directory and a message.
  virtual std::string GetAppStartPath(const std::string& lcPath = {});
  // Creates and shows the server window (a native window only when lShowServerForm was set, an
  // event loop runs and a display exists), or releases it.
  virtual void ShowServerForm(bool llRelease = false);
  // The request log (table cLogFile in the start directory, alias CGILOG). SetLogging switches
  // logging on (creating or opening the table) or off; LogRequest writes one record and switches
  // logging on when it is off. A record that cannot be written is reported on standard error.
  void SetLogging(bool tlLogging);
  virtual void LogRequest(std::string_view lcParameter, std::string_view lcRemoteAddress,
                          double lnSeconds = 0, bool llError = false);
  RequestLog& requestLog();

  // Delivers a complete reply the way the current mode's response would: automation mode sets
  // cOutput, file mode writes the request's output file. For the server's own pages until the
  // response classes are wired in.
  void deliverOutput(std::string_view reply);
  // The response of the page an embedding program handed over (OnStartPage), or null.
  host::Ref<http::EmbedResponse> pageResponse() const;

  // Host set-up before Init.
  void setStartPath(std::string path) { startPath_ = std::move(path); }
  void setEventLoop(host::sys::EventLoop* loop) { eventLoop_ = loop; }
  host::sys::EventLoop* eventLoop() const { return eventLoop_; }
  // The script-map entry of the default routing (process layer); unset: treated as unhandled.
  using ScriptMapHook = std::function<bool(qxServer&)>;
  static void setScriptMapHook(ScriptMapHook hook);
  // Runs the script-map entry; false when none is installed or it declined the request.
  bool RunScriptMap();
  // The routine for host errors that a request's handler left uncaught (the application's
  // error routine): it runs after Process() with the error, and the server keeps serving.
  using ErrorRoutine = std::function<void(qxServer&, const host::Error&)>;
  static void setErrorRoutine(ErrorRoutine routine);

 protected:
  virtual bool SetServerEnvironment() { return true; }
  virtual void SetServerProperties() {}
  void MTSSetComplete();
  void MTSSetAbort();

 public:
  // The "Unhandled Request" page for the first query-string parameter (and the administrator
  // mail when the settings ask for it).
  void unhandledRequest(std::string_view parm);

 protected:
  bool lFirstHit = true;
  bool lMTSCompleted = false;

 private:
  // The server form's status line at the start of a request (no time) and at its end.
  void updateStatus(std::optional<double> startSeconds);
  // The settings of a native settings object copied into the server's fields, and back.
  void takeConfiguration(const qxServerConfig& config);
  void giveConfiguration(qxServerConfig& config) const;
  // The request cycle around the request's start: the state before it, and the rest after it
  // (true: automation mode, cOutput holds the reply).
  void beginRequest();
  bool runRequest();

  std::string startPath_;
  RouteTable routes_;
  host::sys::EventLoop* eventLoop_ = nullptr;
  std::unique_ptr<RequestLog> requestLog_;
  host::data::SqlLinkSettings logDatabase_;  // connect string set: the log is on that database
};

// The process classes the default routing may create derive from this class name.
inline constexpr std::string_view kProcessBaseClass = "qxProcess";

// Adds the framework classes of the server core and the request to the class table.
void registerServerClasses();

}  // namespace server
