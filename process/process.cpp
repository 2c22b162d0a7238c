// qxProcess: response choice, method dispatch, the framework page, login, session start, error
// mail and settings lookups.
#include "process/process.h"

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/sys/diagnostics.h"
#include "host/sys/file_io.h"
#include "host/sys/ini_file.h"
#include "host/sys/path.h"
#include "host/sys/system.h"
#include "http/asp_response.h"
#include "http/http_header.h"
#include "http/request_origin.h"
#include "http/response_file.h"
#include "http/response_hooks.h"
#include "http/response_string_no_buffer.h"
#include "http/url_coding.h"
#include "process/export_files.h"
#include "process/request_file.h"
#include "process/session_sql.h"

namespace process {

using host::Value;

namespace {

constexpr std::string_view kCrLfText = "\r\n";

// Process tests the request's method and file stem here before it calls a handler. Without the
// test a request naming "process", which describe registers, would start the dispatch again inside
// itself.
bool isReserved(std::string_view name) {
  std::string n = http::toLower(name);
  return n == "process" || n == "init" || n == "destroy";
}

// The first letter of each word upper case, the others lower (PROPER).
std::string proper(std::string_view text) {
  std::string out(text);
  bool start = true;
  for (char& c : out) {
    // The character functions take values of unsigned char; a negative char would be undefined
    // behaviour. Only white space starts a new word, so "my list.old" becomes "My List.old".
    unsigned char u = static_cast<unsigned char>(c);
    c = char(start ? std::toupper(u) : std::tolower(u));
    start = std::isspace(u) != 0;
  }
  return out;
}

// A block of name=value pairs, one a line, decoded.
std::string dumpBlock(std::string_view block) {
  // The pairs are split before decoding, so an encoded ampersand stays inside its value:
  // "a=1%262&b=3" gives the lines "a=1&2" and "b=3". Decoding first would make three lines of it.
  std::string lines;
  for (char c : block) lines += c == '&' ? '\r' : c;
  return http::urlDecode(lines);
}

// Pads on the left so that the values in the error mail start in one column: "Username: " has 10
// characters and gets 9 spaces. A label of 19 or more is left as it is.
std::string rightAligned(std::string_view label, size_t width = 19) {
  std::string s(label);
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

// No config object, no such property and a value that is not text all give empty text, so callers
// need no check of their own.
std::string configText(const host::Ref<host::Object>& config, std::string_view name) {
  Value v;
  if (config && config->getProperty(name, v) && v.isText()) return v.str();
  return {};
}

// Anything but a logical true counts as off, including a missing config object or a property of
// another type.
bool configFlag(const host::Ref<host::Object>& config, std::string_view name) {
  Value v;
  return config && config->getProperty(name, v) && v.isLogical() && v.logical();
}

}  // namespace

// The response must be chosen first, since the token source is set on it. The source reads
// oSession at each call, so a session started later by InitSession is found without setting it
// again.
bool qxProcess::Init(host::Ref<server::qxServer> loServer) {
  if (!chooseResponse(loServer)) return false;
  // The forms of this request carry the token of whatever session the process holds when the
  // form is written (the session may start or change while the handler runs).
  oResponse->setFormTokenSource(
      [this] { return oSession ? oSession->FormToken() : std::string(); });
  return true;
}

// Sets oServer and oRequest, then picks the response by mode: ASP is tested before automation, and
// file output is what remains. A response already present is reset and kept rather than replaced.
// False means there is nowhere to write.
bool qxProcess::chooseResponse(const host::Ref<server::qxServer>& loServer) {
  if (!loServer || !loServer->oRequest) return false;
  oServer = loServer;
  oRequest = loServer->oRequest;
  if (loServer->lASPObject) {
    // The ASP adapter writes to the Response object of the page's scripting context.
    Value target;
    // Without a scripting context target stays empty, and the Init or createObject below gets that
    // empty value.
    if (loServer->oASPScriptingContext)
      loServer->oASPScriptingContext->getProperty("Response", target);
    // An ASP response from before is bound to this page's Response object again; a response of
    // another class is only reset.
    if (auto asp = host::refCast<qxASPResponse>(oResponse)) {
      asp->Reset();
      if (!asp->Init(host::refCast<http::EmbedResponse>(target.object()))) return false;
    } else if (oResponse) {
      oResponse->Reset();
    } else {
      Value args[] = {target};
      host::Error err;
      oResponse = host::refCast<qxResponse>(host::createObject("qxASPResponse", args, &err));
      if (!oResponse) return false;
    }
    oResponse->lASPObject = true;
    return true;
  }
  if (loServer->lComObject) {
    // In automation mode the page is collected as text, which Destroy hands to the server's
    // cOutput.
    if (oResponse) {
      oResponse->Reset();
      return true;
    }
    oResponse = host::make<qxResponseStringNoBuffer>();
    return true;
  }
  std::string file = oRequest->GetOutputFile();
  // In file mode a request without an output file is refused before any response is made or reset.
  if (file.empty()) return false;
  if (oResponse) {
    oResponse->Reset(file);
    return true;
  }
  oResponse = qxResponseFile::create(file);
  return bool(oResponse);
}

// The order matters: the session is saved while the page can still be replaced, the request dump
// follows, then the finished text goes to cOutput, and only then are the session and the response
// released.
void qxProcess::Destroy() {
  // The session is saved before the page goes out: a page that hands out what the session was
  // to hold (a form token, a changed variable) is replaced by the error page when that cannot be
  // stored. Touches alone are the batch writer's and never fail here.
  if (oSession && oResponse && !oSession->lDontSaveSession && !oSession->cSessionId.empty() &&
      !oSession->Save()) {
    const std::string why = oSession->lastError();
    host::sys::logDiagnostic("varnex", "the session could not be saved: " + why);
    if (oServer && oServer->lLogToFile)
      oServer->LogRequest("session not saved: " + why,
                          oRequest ? oRequest->GetIPAddress() : std::string(), 0, true);
    // A page that is an error page already stays: after the rewind, its no-output mode would
    // drop this one too and leave the reply empty ("No Output was returned", answered 200).
    if (!oResponse->inNoOutputMode())
      ErrorMsg("Your session could not be saved.",
               "What this page changed was not kept. Please try again in a moment.");
    oSession->lDontSaveSession = true;  // nothing half-saved at the release either
  }
  // This comes after the save, because ErrorMsg rewinds the response and would throw away a dump
  // written earlier.
  if (oResponse && oRequest && lShowRequestData) {
    // dumpBlock undoes the URL coding, so markup typed into a field would be live in the page; the
    // HTML encoding has to come after it.
    if (!oRequest->cFormVars.empty())
      oResponse->Write("<hr><b>Form Data:</b><hr><pre>" +
                       host::htmlTextEncoded(dumpBlock(oRequest->cFormVars)) + "</pre>");
    oResponse->Write("<hr><b>Server Vars:</b><hr><pre>" +
                     host::htmlTextEncoded(dumpBlock(oRequest->serverVarsText())) + "<hr></pre>");
  }
  // Takes the text as it stands now, so whatever belongs on the page must be written above this
  // line and the response must still be held.
  if (oServer && oResponse && oServer->lComObject) oServer->cOutput = oResponse->GetOutput();
  // The source set in Init captures this object. Another holder may keep the response longer than
  // the process lives, so the source is emptied here.
  if (oResponse) oResponse->setFormTokenSource({});
  // The session saves itself when its last holder lets go; that is this process at the latest.
  oSession.reset();
  oResponse.reset();
}

// True means that the method exists, not that it succeeded. A failure is raised on the runtime and
// still counts as handled, so Process does not go on to try the file or the default method.
bool qxProcess::callHandler(const std::string& name) {
  if (!hasMethod(name)) return false;
  Value result;
  host::Error err;
  if (callMethod(name, {}, result, &err) == host::CallStatus::Failed) {
    if (host::Runtime* rt = host::Runtime::current()) rt->raise(err);
  }
  return true;
}

// Binds the names, checks a post, then looks for a handler in a fixed order: the method in the
// query string, the method named like the file, the file itself as a template, and last
// cDefaultMethod.
bool qxProcess::Process() {
  host::PrivateFrame frame("Process");
  frame.declare("process", Value(host::Ref<host::Object>(this)));
  frame.declare("request", Value(host::Ref<host::Object>(oRequest)));
  frame.declare("response", Value(host::Ref<host::Object>(oResponse)));
  frame.declare("server", Value(host::Ref<host::Object>(oServer)));
  // Null until a session is held; InitSession puts the new one into this variable when a handler
  // starts it.
  frame.declare("session", oSession ? Value(host::Ref<host::Object>(oSession)) : Value::null());
  // Tells InitSession that the names are bound and the first VerifyPost may already be past, so it
  // has to check the post itself.
  bound_ = true;
  // Clears the flag on every way out of Process, an early return or an exception included.
  struct Unbind {
    bool& flag;
    ~Unbind() { flag = false; }
  } unbind{bound_};

  // The refusal page is already written, so the request counts as answered.
  if (!VerifyPost()) return true;

  std::string method = oRequest ? http::toLower(oRequest->QueryString(Value(2))) : std::string();
  std::string path = oRequest ? oRequest->GetPhysicalPath() : std::string();
  std::string ext = http::toLower(host::sys::justExtension(path));
  std::string stem = host::sys::justStem(path);

  bool handled = false;
  // A reserved name ends the search: neither the file nor cDefaultMethod is tried, and the
  // unhandled page follows. An unknown name, in contrast, falls through to the branches below.
  if (isReserved(method)) {
    handled = false;
  } else if (!method.empty() && callHandler(method)) {
    handled = true;
  } else if (!stem.empty() && ext != "dll") {
    // For a path ending in orders.htm the method "orders" is tried first, then the file as a
    // template, then cDefaultMethod. A stem with the extension dll skips the first two.
    if (isReserved(stem)) {
      handled = false;
    } else if (callHandler(stem)) {
      handled = true;
    } else if (oServer && isServableRequestFile(*oServer, path)) {
      // Reached only when the file's real path lies inside the web root; the path comes from the
      // request and must not be expanded without that check.
      oResponse->ExpandTemplate(path);
      handled = true;
    } else {
      handled = !cDefaultMethod.empty() && callHandler(cDefaultMethod);
    }
  } else {
    handled = !cDefaultMethod.empty() && callHandler(cDefaultMethod);
  }
  // The page names what was asked for: the method if the query string had one, else the file, such
  // as "orders.htm".
  if (!handled) unhandledMethod(method.empty() ? stem + "." + ext : method);
  return true;
}

// Returns the header as an object value, which ErrorMsg passes on unchanged; an empty value there
// would give its default header instead.
host::Value statusHeader(const std::string& status, const std::string& allow) {
  auto header = qxHTTPHeader::create();
  header->SetProtocol("HTTP/1.1 " + status);
  header->SetContentType("text/html");
  if (!allow.empty()) header->AddHeader("Allow", allow);
  return Value(host::Ref<host::Object>(header));
}

// Runs at the start of Process, and again from InitSession when a handler finds a live session,
// because the token can be compared only once that session is known. The test for another site
// needs no session and comes first. A request that changes no state passes at once.
bool qxProcess::VerifyPost() {
  if (!oRequest || !http::changesState(*oRequest)) return true;
  std::string why;
  if (http::comesFromAnotherSite(*oRequest))
    why = "The request came from a page of another site.";
  else if (sessionFromRequest && oSession && !oSession->cSessionId.empty() &&
           !oSession->IsFormToken(oRequest->Form(kFormTokenName)))
    why =
        "The form has expired or did not come from this site's pages. Go back, reload the page and "
        "try again.";
  if (why.empty()) return true;
  // Goes through the virtual ErrorMsg, so a subclass can give the refusal its own form.
  ErrorMsg("The request was refused", why, statusHeader("403 Forbidden"));
  return false;
}

void qxProcess::SendExport() {
  std::string name = oRequest ? oRequest->QueryString(Value("File")) : std::string();
  std::string path;
  // The path is built from the held session's id as well as the name, so the name alone does not
  // choose the file. Without a session the path stays empty and ends in the 404 page below.
  if (oServer && oSession && !oSession->cSessionId.empty())
    path = exportFilePath(oServer->cAppStartPath, oSession->cSessionId, name);
  // An optional keeps an existing file of zero bytes, which is sent, apart from one that cannot be
  // read, which is a 404.
  std::optional<std::string> bytes;
  if (!path.empty()) bytes = host::sys::readFile(path);
  if (!bytes)
    return ErrorMsg("File not found", "The file does not exist or is no longer kept.",
                    statusHeader("404 Not Found"));
  // Removes what the handler wrote before, which would otherwise be mixed into the file's bytes.
  oResponse->Clear();
  auto header = qxHTTPHeader::create(oResponse);
  header->SetProtocol();
  header->SetContentType(std::string(exportContentType(name)));
  header->AddHeader("Content-Disposition", "attachment; filename=\"" + name + "\"");
  // The file belongs to one session, so shared caches may not keep it and the browser should not
  // store it.
  header->AddHeader("Cache-Control", "private, no-store");
  // The header must be complete before the first byte of the file is written.
  header->CompleteHeader();
  oResponse->Write(*bytes);
}

// The method text comes from the request and ErrorMsg does not encode its body, so it is encoded
// here. The mail goes out only when the lAdminSendErrorEmail setting is on, since it is not
// forced.
void qxProcess::unhandledMethod(std::string method) {
  ErrorMsg("Unable to respond to this request", "Parameter Passed: <b>" +
                                                    host::htmlTextEncoded(proper(method)) +
                                                    "</b><BR>" + "Error: <b>Unhandled Method</b>");
  SendErrorEmail("Varnex Error - Unhandled request");
}

// Replaces the output so far with a whole page and then stops further output, so a handler that
// keeps writing does not add to it. Header and body go into the page as they are: callers must
// encode any text that came from the request.
void qxProcess::ErrorMsg(const std::string& lcHeader, const std::string& lcBody,
                         const Value& lvHeader, int lnRefresh, const std::string& lcRefreshUrl) {
  if (!oResponse) return;
  // Only a text or an object is taken as a header; any other value, the empty default included,
  // becomes "FORCE RELOAD".
  Value header = lvHeader.isText() || lvHeader.isObject() ? lvHeader : Value("FORCE RELOAD");
  oResponse->Rewind();
  oResponse->ContentTypeHeader(header);
  std::string page = "<html>\r\n<head>\r\n<title>" + lcHeader + "</title>\r\n";
  // With 5 and "/home" the tag's content reads "5; URL=/home". Zero or less writes no tag.
  if (lnRefresh > 0)
    page += "<META HTTP-EQUIV=\"Refresh\" CONTENT=\"" + std::to_string(lnRefresh) +
            "; URL=" + lcRefreshUrl + "\">\r\n";
  if (!oResponse->cStyleSheet.empty())
    page +=
        "<LINK rel=\"stylesheet\" type=\"text/css\" href=\"" + oResponse->cStyleSheet + "\">\r\n";
  page += "</head>\r\n<body color=\"#FFFFFF\" style=\"font:normal normal x-small Verdana\">\r\n";
  page +=
      "<table border=\"0\" cellpadding=\"5\" width=\"100%\">\r\n"
      "  <tr><td align=\"center\" colspan=\"2\" bgcolor=\"Black\">\r\n"
      "  <font color=\"White\" size=\"4\" face=\"Verdana\"><b>\r\n" +
      lcHeader + "</b></font>\r\n  </td></tr>\r\n  <tr><td><br><p>\r\n" + lcBody +
      "\r\n  </td></tr>\r\n</Table>";
  oResponse->Write(page);
  oResponse->HTMLFooter();
  // Must stay last, because it would drop the page and the footer too.
  oResponse->NoOutput();
}

bool qxProcess::Login(const std::string& lcValidUserName, const std::string& /*lcErrorMsg*/) {
  std::string list = lcValidUserName;
  if (list.empty()) return true;
  // A list that begins with VXINI, in any case, stands for the AdminAccount setting, which
  // replaces it.
  if (http::toUpper(list.substr(0, 5)) == "VXINI") {
    list = oRequest ? oRequest->GetVXIniValue("AdminAccount") : std::string();
    if (list.empty()) return true;
  }
  std::string user = oRequest ? oRequest->GetAuthenticatedUser() : std::string();
  // Removes a domain in front of the name: "SHOP\ann" is compared as "ann".
  size_t slash = user.rfind('\\');
  if (slash != std::string::npos) user = user.substr(slash + 1);
  size_t dot = user.rfind('.');
  if (dot != std::string::npos) user = user.substr(0, dot);
  if (!user.empty()) {
    if (http::toUpper(list) == "ANY") return true;
    if (http::toUpper(user) == http::toUpper(list)) return true;
    // The commas around both sides make only whole names match: ",ann,bob," contains ",ann," but
    // not ",an,".
    if (list.find(',') != std::string::npos &&
        ("," + list + ",").find("," + user + ",") != std::string::npos)
      return true;
  }
  // Writes the challenge into the response; the false below tells the caller to leave its page
  // unwritten.
  if (oResponse) oResponse->Authenticate(oRequest ? oRequest->GetServerName() : std::string());
  return false;
}

// Ends in one of three states: a new session with its cookie set on the response, the live session
// of the cookie, or, after a refused post, an empty unsaved session and empty text as the id.
std::string qxProcess::InitSession(const std::string& lcSessionCookieName, int lnTimeout,
                                   bool llPersist) {
  std::string cookieName =
      lcSessionCookieName.empty() ? std::string("QXSESSIONID") : lcSessionCookieName;
  std::string id = oRequest ? oRequest->GetCookie(cookieName) : std::string();
  // The data path and the timeout are set before IsValidSession, so that the lookup already works
  // with them.
  oSession = host::make<qxSession>();
  // The process's data folder, when a subclass set one, holds its session table too.
  if (!cDataPath.empty()) oSession->cDataPath = cDataPath;
  if (lnTimeout > 0) oSession->nSessionTimeout = lnTimeout;
  if (!oSession->IsValidSession(Value(id))) {
    oSession->oRequest = oRequest;
    // Always a fresh id: an id from the browser may be one an attacker planted there.
    id = oSession->NewSession();
    sessionFromRequest = false;
    if (oResponse) {
      // Only a new id is given to the response as a cookie; for a live session the browser already
      // holds it.
      oResponse->cAutoSessionCookieName = cookieName;
      oResponse->cAutoSessionCookie = id;
      oResponse->lAutoSessionCookiePersist = llPersist;
    }
  } else {
    id = oSession->cSessionId;
    // Must be set before VerifyPost runs, which asks for a token only when this is true.
    sessionFromRequest = true;
    // A handler that starts its session itself passed the check before it knew the session: the
    // token is checked now. A refused post leaves the handler without a session (nothing of the
    // real one is changed or saved) and the 403 page as the reply.
    if (bound_ && !VerifyPost()) {
      // Set before the session is let go, since it saves itself when its last holder releases it.
      oSession->lDontSaveSession = true;
      // An empty session object takes its place, so a handler that goes on after the refusal does
      // not meet a null oSession.
      oSession = host::make<qxSession>();
      if (!cDataPath.empty()) oSession->cDataPath = cDataPath;
      sessionFromRequest = false;
      id.clear();
    }
  }
  // While Process runs, the bound name follows the session started by the handler.
  if (host::Runtime* rt = host::Runtime::current(); rt && bound_) {
    // Process bound the name before the handler ran, so without this the handler would still see
    // null or the earlier session.
    if (host::Variable* v = rt->find("session"))
      v->value = Value(host::Ref<host::Object>(oSession));
  }
  return id;
}

// Without a request every labelled line is still written, with an empty value, so the layout of
// the mail stays the same.
std::string qxProcess::errorEmailBody(const std::string& message) const {
  std::string body = message + std::string(48, '-') + "\r\n";
  auto line = [&](std::string_view label, const std::string& value) {
    body += rightAligned(label) + value + "\r\n";
  };
  http::qxRequest* r = oRequest.get();
  line("Query String: ", r ? r->cQueryString : "");
  line("DLL or Script: ", r ? r->ServerVariables("Executable Path") : "");
  // This label has no words, only the colon padded with 17 spaces, so the physical path lines up
  // under the line above.
  line(": ", r ? r->GetPhysicalPath() : "");
  line("Host Server Name: ", r ? r->GetServerName() : "");
  line("Machine Name: ", host::sys::computerName());
  line("Referring Link: ", r ? r->GetPreviousURL() : "");
  line("Client IP Address: ", r ? r->GetIPAddress() : "");
  line("Client Browser: ", r ? r->GetBrowser() : "");
  line("Username: ", r ? r->GetAuthenticatedUser() : "");
  body += "-- Form Vars:-----------------------------------\r\n";
  // The form data is added as received, neither decoded nor split into lines.
  body += r ? r->cFormVars : "";
  return body;
}

// Sends only when the setting is on or llForce is given. An empty recipient or sender falls back
// to cAdminEmail, and an empty header to the subject "Error".
void qxProcess::SendErrorEmail(const std::string& lcErrorHeader, const std::string& lcMessage,
                               const std::string& lcRecipient, const std::string& lcSender,
                               bool llForce) {
  if (!oServer) return;
  const auto& config = oServer->oConfig;
  if (!configFlag(config, "lAdminSendErrorEmail") && !llForce) return;
  std::string subject = lcErrorHeader.empty() ? std::string("Error") : lcErrorHeader;
  std::string admin = configText(config, "cAdminEmail");
  std::string recipient = lcRecipient.empty() ? admin : lcRecipient;
  std::string sender = lcSender.empty() ? admin : lcSender;
  // The two line ends put a blank line before the dashes of errorEmailBody; without a message the
  // mail starts with the dashes.
  std::string message = lcMessage.empty() ? lcMessage : lcMessage + "\r\n\r\n";
  oServer->SendMail(configText(config, "cAdminMailServer"), sender, sender, recipient, "", subject,
                    errorEmailBody(message), "", "", "");
}

// An empty section means the one named after this object's class. Without a server or an INI file
// the answer is empty text.
std::string qxProcess::GetAppSetting(const std::string& lcKey, const std::string& lcSection) {
  if (!oServer || oServer->cAppIniFile.empty()) return {};
  std::string section = lcSection.empty() ? std::string(className()) : lcSection;
  return host::sys::readIniValue(oServer->cAppIniFile, section, lcKey);
}

// The INI file here is the one the request's vxConfig variable names, not the application's own;
// the default section is qxCgi.
std::string qxProcess::GetVxINISetting(const std::string& lcKey, const std::string& lcSection) {
  std::string file = oRequest ? oRequest->ServerVariables("vxConfig") : std::string();
  if (file.empty()) return {};
  return host::sys::readIniValue(file, lcSection.empty() ? std::string("qxCgi") : lcSection, lcKey);
}

bool runProcess(std::string_view className, server::qxServer& server,
                std::string_view failMessage) {
  Value args[] = {Value(host::Ref<host::Object>(&server))};
  host::Error err;
  // The server is passed as the creation argument, the one Init takes, so an object refused by
  // Init is met by the test below. That test also stops a class which is not a qxProcess.
  host::Ref<host::Object> process = host::createObject(className, args, &err);
  if (!process || !process->isA("qxProcess")) {
    host::showStatusMessage(failMessage, 3);
    return false;
  }
  Value result;
  // A failing Process is the request's uncaught error: it goes to the application's error
  // routine like any other, never dropped.
  if (process->callMethod("Process", {}, result, &err) == host::CallStatus::Failed) {
    // callHandler may already have raised the handler's error; a pending one is kept and not
    // replaced by this one.
    if (host::Runtime* rt = host::Runtime::current(); rt && !rt->hasPending()) rt->raise(err);
  }
  // True says that the process was created and run, not that it succeeded. The local reference
  // ends here, and with it this routine's hold on the process.
  return true;
}

HOST_DEFINE_CLASS(qxProcess, "qxProcess")

void qxProcess::describe(host::ClassBuilder<qxProcess>& c) {
  using P = qxProcess;
  // callMethod finds methods by these names, so runProcess depends on "Process" being in the list.
  // A subclass registers its pages in its own describe.
  c.property("oRequest", &P::oRequest)
      .property("oResponse", &P::oResponse)
      .property("oServer", &P::oServer)
      .property("oSession", &P::oSession)
      .property("cHTMLPagePath", &P::cHTMLPagePath)
      .property("cDataPath", &P::cDataPath)
      .property("cDefaultMethod", &P::cDefaultMethod)
      .property("lShowRequestData", &P::lShowRequestData)
      .method("Init", &P::Init)
      .method("Process", &P::Process)
      .method("ErrorMsg", &P::ErrorMsg)
      .method("StandardPage", &P::StandardPage)
      .method("Login", &P::Login)
      .method("InitSession", &P::InitSession)
      .method("SendErrorEmail", &P::SendErrorEmail)
      .method("GetAppSetting", &P::GetAppSetting)
      .method("GetVxINISetting", &P::GetVxINISetting)
      .method("SendExport", &P::SendExport);
}

// qxASPResponse, which chooseResponse also creates by name, is not among the classes added here.
void registerProcessClasses() {
  host::ClassTable& t = host::ClassTable::global();
  t.add<qxProcess>();
  t.add<qxSession>();
  t.add<qxSessionSQL>();
}

}  // namespace process
