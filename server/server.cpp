// qxServer: the request cycle, the default routing, logging and the hooks a request reaches.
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
#include <optional>
#include <vector>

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
#include "http/asp_request.h"
#include "http/response_hooks.h"
#include "http/url_coding.h"
#include "http/wire.h"
#include "server/embed_page.h"
#include "server/file_timer.h"
#include "server/mailer.h"
#include "server/request_log.h"
#include "server/server_config.h"
#include "server/standard_page.h"

namespace server {
namespace {

// Runs a request that arrives as a buffer, a file, a ready http::Request or a hosting page through
// one cycle. beginRequest() clears what the last request left, the request object is filled, and
// runRequest() routes it, deals with a pending error, logs it and settles the output.
// deliverOutput() puts a reply into the page's response, cOutput or an output file, depending on
// how the server is hosted. The script map hook, the error routine and the mailer are shared by
// the whole process under mutexes; the other state belongs to one qxServer and carries over from
// step to step.
std::mutex gHookMutex;
qxServer::ScriptMapHook gScriptMapHook;
qxServer::ErrorRoutine gErrorRoutine;

std::mutex gMailerMutex;
std::shared_ptr<Mailer> gMailer;

// The steady clock is not moved by changes to the system time, so differences are true durations;
// a single value means nothing as a time of day.
double nowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The returned shared_ptr keeps the mailer alive for its user even when installMailer() replaces
// it meanwhile.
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
  // The order counts: a first parameter that names a process class wins over a file extension that
  // begins with VX or HCB.
  routes_.processClasses().extensionPrefixToScriptMap("VX").extensionPrefixToScriptMap("HCB");
}
qxServer::~qxServer() {
  if (tmrFileTimer) tmrFileTimer->detach();
}

std::string qxServer::ProcessHit(std::string& lcRequestBuffer, bool llFile) {
  // With llFile the buffer holds a file name and is replaced, in the caller's own string, by the
  // file's content. A file that cannot be read gives an empty request, not an error.
  if (llFile) lcRequestBuffer = host::sys::readFile(lcRequestBuffer).value_or(std::string());
  beginRequest();
  if (lASPObject && oASPScriptingContext) {
    // The ASP request class reads the page's own Request object; a buffer names the process
    // and method in front of the page's query string.
    host::Value aspRequest;
    oASPScriptingContext->getProperty("Request", aspRequest);
    if (auto asp = host::refCast<http::qxASPRequest>(oRequest)) {
      asp->InitializeRequest(host::refCast<http::EmbedRequest>(aspRequest.object()));
    } else {  // a request class of a script's own
      host::Value args[] = {aspRequest};
      host::Value ignored;
      oRequest->callMethod("InitializeRequest", args, ignored);
    }
    if (!lcRequestBuffer.empty()) {
      // With the buffer "Proc~Method" and the page's query string "id=5" this gives
      // "Proc~Method~&id=5". The string has changed, so it has to be parsed again before routing
      // reads the first parameter.
      oRequest->cQueryString = lcRequestBuffer + "~&" + oRequest->cQueryString;
      oRequest->ParseQueryString();
    }
  } else {
    oRequest->InitializeRequest(lcRequestBuffer, cTempFilePath);
  }
  // runRequest() is true only with lComObject set; otherwise the reply has gone to the output
  // file. For a page the reply is in its response, so the caller gets an empty string.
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
    // Cleared for each request, so that runRequest() can tell whether the handler has settled the
    // transaction itself.
    lMTSCompleted = false;
  } else if (lASPObject && oASPScriptingContext) {
    // A page handed over by an embedding program may bring the context of its transaction.
    host::Value context;
    oASPScriptingContext->getProperty("ObjectContext", context);
    oMTSObjectContext = host::refCast<qxObjectContext>(context.object());
    lMTSCompleted = false;
  }
  // A request object set earlier, for instance by OnStartPage(), is kept and used again for later
  // requests.
  if (!oRequest) oRequest = host::make<http::qxRequest>();
}

void qxServer::updateStatus(std::optional<double> startSeconds) {
  if (auto* form = dynamic_cast<qxServerForm*>(oServerForm.get())) {
    form->UpdateStatus(startSeconds);
    return;
  }
  // A form a script made answers by name, when it has the method.
  if (!oServerForm || !oServerForm->hasMethod("UpdateStatus")) return;
  std::vector<host::Value> args;
  if (startSeconds) args.emplace_back(*startSeconds, 3);
  host::Value ignored;
  oServerForm->callMethod("UpdateStatus", args, ignored);
}

bool qxServer::runRequest() {
  double start = nowSeconds();
  // The first status update carries no start time; the one after the request passes it, so that
  // the form can tell the two apart.
  if (lShowStatus && lShowServerForm) updateStatus(std::nullopt);
  // A page that loops is cut off with an error at the limit, and the server serves on; the limit
  // ends with the request, whatever way it ends.
  struct RequestTimeLimit {
    host::Runtime* rt;
    // The object lives until runRequest() returns, so the limit also covers the error routine, the
    // saved files and the logging, not just Process(). Without a current runtime no limit is set.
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
  bool failed = false;
  if (host::Runtime* rt = host::Runtime::current(); rt && rt->hasPending()) {
    failed = true;
    host::Error error = rt->takePending();
    ErrorRoutine routine;
    {
      // The routine is copied under the lock and called after it is released: calling
      // setErrorRoutine() from inside it would otherwise block on the same mutex.
      std::lock_guard lock(gHookMutex);
      routine = gErrorRoutine;
    }
    cErrorMsg = error.message;
    if (routine) routine(*this, error);
  }
  if (lSaveRequestFiles) SaveRequestFiles();
  // The flag stays set until a request brings a non-empty vxConfig variable; from then on
  // cDLLIniFile is left alone.
  if (lFirstHit) {
    cDLLIniFile = oRequest->ServerVariables("vxConfig");
    if (!cDLLIniFile.empty()) lFirstHit = false;
  }
  if (lShowStatus && lShowServerForm) updateStatus(start);
  if (lLogToFile)
    LogRequest(oRequest->cQueryString, oRequest->GetIPAddress(), nowSeconds() - start);

  if (lComObject) {
    auto page = pageResponse();
    // A page's reply goes to its response and leaves cOutput empty, so the page itself must be
    // asked first.
    bool nothingWritten = page ? !page->Written() : cOutput.empty();
    if (nothingWritten) {
      cOutput = standardPageText("No Output was returned",
                                 "The Varnex application has not returned any data or an error "
                                 "occurred during the process.<P>\r\n"
                                 "<i>The error string returned (if any) is:</i><p><PRE>" +
                                     host::htmlTextEncoded(cErrorMsg) + "</PRE>");
      if (page) page->Write(cOutput);
    }
    if (lUseMTS || oMTSObjectContext) {
      // A request whose handler failed does not commit its transaction.
      if (!lMTSCompleted) failed ? MTSSetAbort() : MTSSetComplete();
      oMTSObjectContext.reset();
    }
    return true;
  }
  SendReturnMessageFile();
  return false;
}

// Gives null when no page hosts the server or its Response is of another type; callers then fall
// back to cOutput or the output file.
host::Ref<http::EmbedResponse> qxServer::pageResponse() const {
  if (!lASPObject || !oASPScriptingContext) return {};
  host::Value response;
  oASPScriptingContext->getProperty("Response", response);
  return host::refCast<http::EmbedResponse>(response.object());
}

void qxServer::deliverOutput(std::string_view reply) {
  if (auto page = pageResponse()) {
    // The page's response takes the whole reply; its host reads the status and headers.
    page->Clear();
    page->Write(reply);
    return;
  }
  if (lComObject) {
    cOutput = std::string(reply);
    return;
  }
  std::string file = oRequest ? oRequest->GetOutputFile() : std::string();
  // Without an output file name the reply is dropped and no error is set.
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
  // With no hook installed this is false, which route() passes on, so Process() answers with the
  // unhandled-request page.
  return hook && hook(*this);
}

void qxServer::setErrorRoutine(ErrorRoutine routine) {
  std::lock_guard lock(gHookMutex);
  gErrorRoutine = std::move(routine);
}

// The reply is delivered before the mail is prepared. The administrator is written to only when
// the configuration holds a logical true in lAdminSendErrorEmail.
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
    // Pads on the left to 29 characters so that the values line up: "Server Name: " has 13 and
    // gets 16 spaces, while the query string label has exactly 29 and gets none.
    auto label = [](std::string_view l) {
      std::string s(l);
      return s.size() < 29 ? std::string(29 - s.size(), ' ') + s : s;
    };
    std::string body = "\r\n" + label("The request Query String is: ") + oRequest->cQueryString +
                       "\r\n" + label("DLL or Script: ") +
                       oRequest->ServerVariables("Executable Path") + "\r\n" +
                       label("Server Name: ") + oRequest->GetServerName();
    std::string a = admin.isText() ? admin.str() : std::string();
    // The administrator's address serves as sender name, sender address and recipient; the empty
    // content type becomes text/plain in SendMail().
    SendMail(mailServer.isText() ? mailServer.str() : std::string(), a, a, a, "",
             "Varnex Error Message - Unhandled request", body, "", "", "");
  }
}

RequestLog& qxServer::requestLog() {
  // The log is built on first use and kept. A changed logDatabase_ drops it and builds another, so
  // a reference from an earlier call must not be held across such a change.
  if (requestLog_ && requestLog_->database() != logDatabase_) requestLog_.reset();
  if (!requestLog_) {
    host::Runtime* rt = host::Runtime::current();
    assert(rt && "the request log needs the server's runtime to be current");
    requestLog_ = std::make_unique<RequestLog>(
        *rt, host::sys::addTrailingSeparator(cAppStartPath) + cLogFile, logDatabase_);
  }
  return *requestLog_;
}

void qxServer::SetLogging(bool tlLogging) {
  lLogToFile = tlLogging;
  host::Error err;
  if (!requestLog().setLogging(tlLogging, err))
    host::sys::logDiagnostic("varnex",
                             "request log " + cLogFile + " cannot be opened: " + err.message);
}

void qxServer::LogRequest(std::string_view lcParameter, std::string_view lcRemoteAddress,
                          double lnSeconds, bool llError) {
  std::string script;
  if (oRequest) script = oRequest->ServerVariables("Executable Path");
  host::Error err;
  // A failure goes to the diagnostics only; the request's own result is not touched.
  if (!requestLog().logRequest(lcParameter, lcRemoteAddress, lnSeconds, llError, script, err))
    host::sys::logDiagnostic(
        "varnex", "request not logged (" + std::string(lcParameter) + "): " + err.message);
}

void qxServer::SendReturnMessageFile() {
  if (cTempMessageRetFile.empty()) return;
  // Opening for writing and closing at once leaves an empty file, emptying one that already
  // exists.
  if (FILE* f = std::fopen(cTempMessageRetFile.c_str(), "wb")) std::fclose(f);
}

void qxServer::SaveRequestFiles() {
  std::string dir = host::sys::addTrailingSeparator(cTempFilePath);
  host::sys::writeFile(
      dir + "Temp.ini",
      oRequest->serverVarsText() + "\r\n#@$ FORM VARIABLES $@#\r\n" + oRequest->cFormVars);
  // runRequest() saves before it fills in the "No Output was returned" page, so an empty cOutput
  // is saved as the handler left it.
  if (lComObject) {
    host::sys::writeFile(dir + "TEMP.HTM", cOutput);
  } else if (auto out = host::sys::readFile(oRequest->GetOutputFile())) {
    host::sys::writeFile(dir + "TEMP.HTM", *out);
  }
}

int qxServer::GetProcessId(int lnInstance) {
  if (lShowServerForm && lnInstance >= 0 && oServerForm) {
    // Staggers the forms of several instances: instance 0 is placed at 30, instance 2 at 190, both
    // down and across. A negative instance leaves the form where it is.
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
  // The values are matched to the members of MailMessage by position, so the order here must
  // follow its declaration.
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
  // m is moved from only in the branch above, which returns, so its subject and recipients are
  // still intact here.
  host::sys::logDiagnostic(
      "varnex", "mail \"" + m.subject + "\" to " + m.recipients + " not sent: no mailer installed");
}

void qxServer::OnStartPage(host::Ref<host::Object> loScriptingContext) {
  oASPScriptingContext = std::move(loScriptingContext);
  lASPObject = true;
  cRequestClass = "qxASPRequest";
  // When the class cannot be created or is no qxRequest, the previous request object stays in use.
  if (auto r = host::refCast<http::qxRequest>(host::createObject(cRequestClass))) oRequest = r;
}

bool qxServer::ASPCallRequest(std::string_view lcProcess, std::string_view lcMethod) {
  cRequestClass = "qxASPRequest";
  if (auto r = host::refCast<http::qxRequest>(host::createObject(cRequestClass))) oRequest = r;
  std::string buffer = std::string(lcProcess) + "~" + std::string(lcMethod);
  // The returned text is discarded and the result is true whatever happens; a hosting page has the
  // reply in its response.
  ProcessHit(buffer);
  return true;
}

void qxServer::SetTimerInterval(int interval) {
  // Zero or a negative interval keeps the current one, which is then set on the timer again.
  if (interval > 0) nTimerInterval = interval;
  if (tmrFileTimer) tmrFileTimer->setInterval(nTimerInterval);
}

// Without a transaction context nothing happens and lMTSCompleted stays as it was. Once it is set,
// runRequest() does not settle the transaction a second time.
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

}  // namespace server
