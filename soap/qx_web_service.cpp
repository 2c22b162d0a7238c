// qxWebService: the request's envelope in, a response or fault envelope out.
#include "soap/qx_web_service.h"

#include <filesystem>

#include "host/core/array.h"
#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/lang/compiler.h"
#include "host/lang/lang.h"
#include "host/sys/path.h"
#include "http/http_header.h"
#include "server/entries.h"

namespace soap {

using host::Value;

namespace {

namespace fs = std::filesystem;

// Answers a posted SOAP envelope with a response or a fault. Process checks the body size, parses
// the envelope into oSoap and picks a handler: a class method first, then a compiled script named
// like the requested file. Both routes share oSoap, which holds the parsed call and builds the
// reply, and both turn errors into faults through writeFault. The default limit below applies to
// the body's size in bytes.
constexpr int kDefaultMaxRequestSize = 1048576;
constexpr int kNoSuchRoutine = 1;

// Names no request may invoke: the methods the framework's classes give every service, plus
// the hooks that are not registered as methods.
bool isFrameworkMethod(std::string_view name) {
  // The lookup uses qxWebService's own class information, not the running object's, so an
  // operation added by a subclass, such as TestWebService, is not blocked here.
  if (qxWebService::staticClassInfo().findMethod(name)) return true;
  for (std::string_view hook :
       {"Init", "Destroy", "Process", "ErrorMsg", "StandardPage", "Login", "InitSession",
        "SendErrorEmail", "GetAppSetting", "GetVxINISetting", "ThrowError"})
    if (host::iequals(name, hook)) return true;
  return false;
}

struct ScriptFiles {
  bool any = false;
  std::string source, compiled;  // empty when missing
};

// The files of the directory named like the stem, with any extension, matched without regard
// to case.
ScriptFiles listScriptFiles(const std::string& path) {
  // For a path ending in Svc.qxsoap, svc.QXSOAP is taken as the source and SVC.hcb as the compiled
  // file. Svc.wsdl sets only the any flag. The names stored are those on disk, so later opens work
  // where file names are case-sensitive.
  ScriptFiles found;
  const fs::path p(path);
  const std::string stem = p.stem().string();
  const std::string source_name = p.filename().string();
  const std::string compiled_name = stem + ".hcb";
  // With the error code passed in, a directory that cannot be opened gives an empty iteration, and
  // the caller sees the same result as for no matching files.
  std::error_code ec;
  fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    if (!host::iequals(entry.path().stem().string(), stem)) continue;
    found.any = true;
    if (host::iequals(name, source_name))
      found.source = entry.path().string();
    else if (host::iequals(name, compiled_name))
      found.compiled = entry.path().string();
  }
  return found;
}

bool olderThan(const std::string& a, const std::string& b) {
  std::error_code e1, e2;
  auto ta = fs::last_write_time(a, e1), tb = fs::last_write_time(b, e2);
  // A time that cannot be read counts as not older, and so do equal times; neither leads to a
  // recompile by itself.
  return !e1 && !e2 && ta < tb;
}

int configuredLimit(const host::Ref<server::qxServer>& server) {
  Value v;
  // A missing server, configuration or property, a value that is not a number, and zero or less
  // all fall back to the default, so a setting of 0 does not mean unlimited.
  if (server && server->oConfig && server->oConfig->getProperty("nMaxSoapRequestSize", v) &&
      v.isNumber() && v.number() > 0)
    return int(v.number());
  return kDefaultMaxRequestSize;
}

}  // namespace

// Creates oSoap on demand, because a fault may be needed before Process has made one. A code of 0
// is written as 1098 by SoapErrorResponse.
void qxWebService::writeFault(const std::string& message, int code) {
  if (!oSoap) oSoap = host::make<qxSoap>();
  oResponse->Write(oSoap->SoapErrorResponse(message, code));
}

std::string qxWebService::withoutServerPaths(std::string message) const {
  std::vector<std::string> roots;
  if (oRequest) roots.push_back(host::sys::justPath(oRequest->GetPhysicalPath()));
  if (oServer) roots.push_back(oServer->cAppStartPath);
  // Each root is copied because its trailing separators are stripped: "/srv/app/" becomes
  // "/srv/app", and "/srv/app/a.qxsoap" in a message becomes "/a.qxsoap". A root of one character
  // or none is skipped, as removing it would eat unrelated characters throughout the text.
  for (std::string root : roots) {
    while (!root.empty() && (root.back() == '/' || root.back() == '\\')) root.pop_back();
    if (root.size() > 1) message = host::replaceAll(message, root, "");
  }
  return message;
}

void qxWebService::unhandledRequest() {
  writeFault("Unhandled SOAP request.");
  SendErrorEmail("Varnex Error - Unhandled request");
}

bool qxWebService::Process() {
  if (!oResponse || !oRequest) return true;
  // These variables are declared before any handler runs, so that code called from here can refer
  // to the process, request, response, server and session by name. The frame is local to Process,
  // so its lifetime ends with the request.
  host::PrivateFrame frame("Process");
  frame.declare("process", Value(host::Ref<host::Object>(this)));
  frame.declare("request", Value(host::Ref<host::Object>(oRequest)));
  frame.declare("response", Value(host::Ref<host::Object>(oResponse)));
  frame.declare("server", Value(host::Ref<host::Object>(oServer)));
  frame.declare("session", oSession ? Value(host::Ref<host::Object>(oSession)) : Value::null());

  auto header = qxHTTPHeader::create();
  header->SetProtocol();
  header->SetContentType("text/xml");
  header->AddHeader("Connection", "Close");
  oResponse->ContentTypeHeader(Value(host::Ref<host::Object>(header)));

  const std::string path = oRequest->GetPhysicalPath();
  const std::string script = host::sys::justStem(path);
  // A new client for every request keeps the method, parameters and error of an earlier one out of
  // this answer.
  oSoap = host::make<qxSoap>();
  oSoap->lIncludeDataTypes = true;
  if (!path.empty()) oSoap->cSDLUrl = host::sys::forceExtension(path, "wsdl");

  const std::string body = oRequest->FormXML();
  // The size is tested before parsing, so an oversized envelope costs no parser work. A body of
  // exactly the limit is still accepted.
  if (body.size() > size_t(configuredLimit(oServer))) {
    writeFault("Web Service request is too large.");
    return true;
  }
  Value parameters;
  const int count = oSoap->ParseSOAPParameters(body, parameters);
  const std::string method = oSoap->cMethod;
  if (method.empty()) {
    // The parser's reason stays here: it quotes the request and says nothing a client needs.
    writeFault("Web Service Method not specified.");
    return true;
  }
  // The name matters: runServiceScript builds an argument list of text that refers to
  // paParameters. Without parameters it is still declared, as an array of one row and three
  // columns, so that the name exists.
  frame.declare("paParameters", count > 0 ? parameters : Value(host::make<host::Array>(1, 3)));
  std::vector<Value> args;
  // Column 2 of each parameter row is the value. Class methods receive these values by position,
  // in the order of the rows; the parameter names are not used for matching.
  for (int r = 1; r <= count; ++r) args.push_back(*parameters.array()->at(size_t(r), 2));

  // Without a script name in the path there is no file to run, so only cDefaultMethod can answer,
  // and it passes the same framework check as a requested name.
  if (script.empty()) {
    if (cDefaultMethod.empty() || isFrameworkMethod(cDefaultMethod) || !callHandler(cDefaultMethod))
      unhandledRequest();
    return true;
  }
  // This check has to come before both routes below, since callServiceMethod would otherwise find
  // inherited methods such as Process through hasMethod.
  if (isFrameworkMethod(method)) {
    unhandledRequest();
    return true;
  }
  if (callServiceMethod(method, args)) return true;
  runServiceScript(path, method, count);
  return true;
}

bool qxWebService::callServiceMethod(const std::string& method, std::vector<Value>& args) {
  if (!hasMethod(method)) return false;
  host::Runtime* rt = host::Runtime::current();
  Value result;
  host::Error err;
  host::CallStatus status = callMethod(method, args, result, &err);
  // ThrowError only raises an error on the runtime, so the call may report Ok while one is
  // pending. It is taken in either case, so that it does not linger, but replaces the result only
  // when the call itself succeeded; otherwise the call's own error is kept.
  if (rt && rt->hasPending()) {
    host::Error pending = rt->takePending();
    if (status == host::CallStatus::Ok) status = host::CallStatus::Failed, err = std::move(pending);
  }
  if (status != host::CallStatus::Ok) {
    writeFault(withoutServerPaths(err.message), err.number);
    // True means answered, even with a fault. Returning false here would make Process go on to the
    // script and write a second envelope.
    return true;
  }
  oResponse->Write(oSoap->CreateSoapResponseXML(method, result));
  return true;
}

void qxWebService::runServiceScript(const std::string& path, const std::string& method, int count) {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) {
    writeFault("Web Service not found.");
    return;
  }
  // Script mode 2 skips the file search and the compile step and runs path.hcb as it stands. Other
  // modes, or no server at all, look at the directory first.
  const bool interpreted = !oServer || oServer->nScriptMode != 2;
  std::string program = host::sys::forceExtension(path, "hcb");
  if (interpreted) {
    ScriptFiles files = listScriptFiles(path);
    if (!files.any) {
      writeFault("Web Service not found.");
      return;
    }
    // Compiles when either file is missing or the compiled one is older than its source. An
    // up-to-date pair goes straight to the run.
    if (files.source.empty() || files.compiled.empty() || olderThan(files.compiled, files.source)) {
      host::Error err;
      const std::string source = files.source.empty() ? path : files.source;
      if (!host::lang::compileFile(source, err) && !host::lang::compileFile(source, err)) {
        writeFault("Couldn't compile Web Serivce.");
        return;
      }
      // Listed again because compiling may have created the compiled file, and its name on disk is
      // needed for the run.
      files = listScriptFiles(path);
    }
    if (!files.compiled.empty()) program = files.compiled;
  }
  // The run loads the compiled script itself; loading it beforehand as a library as well would
  // read it twice for nothing.

  std::string arg_list;
  // Two parameters give "paParameters[1,2],paParameters[2,2]": references to the values, not the
  // values themselves, so no quoting or conversion to text is needed.
  for (int r = 1; r <= count; ++r)
    arg_list += (r > 1 ? "," : "") + std::string("paParameters[") + std::to_string(r) + ",2]";
  // The three cells are the method name, the argument list and the result. They are passed by
  // reference so that the script can store its result in the third, which starts as false and is
  // answered as false if never assigned.
  host::VariableRef cells[] = {host::make<host::Variable>(), host::make<host::Variable>(),
                               host::make<host::Variable>()};
  cells[0]->value = Value(method);
  cells[1]->value = Value(arg_list);
  cells[2]->value = Value(false);
  Value ignored;
  host::Error err;
  const bool ran = host::lang::runFileByReference(*rt, program, cells, ignored, err);

  // The releases use the file's stem as the name and come before the test of ran, so a script that
  // failed is unloaded too.
  const std::string stem = host::sys::justStem(path);
  // Unloaded after every call, so that the next request reads a changed script afresh and the
  // runtime keeps no copies of earlier ones.
  host::lang::releaseClass(*rt, stem);
  host::lang::releaseProgram(*rt, stem);

  if (!ran) {
    // Error number 1 from the run is reported as a missing method; other errors keep their own
    // number and message, with server directories removed.
    if (err.number == kNoSuchRoutine)
      writeFault("Method " + method + " not found.");
    else
      writeFault(withoutServerPaths(err.message), err.number);
    return;
  }
  oResponse->Write(oSoap->CreateSoapResponseXML(method, cells[2]->value));
}

void qxWebService::ErrorMsg(const std::string& lcHeader, const std::string& lcBody, const Value&,
                            int, const std::string&) {
  if (!oResponse) return;
  // Rewinding comes first to discard partial output, and NoOutput comes last, since the fault
  // itself still has to be written.
  oResponse->Rewind();
  if (!oSoap) oSoap = host::make<qxSoap>();
  const std::string fault = oSoap->SoapErrorResponse(lcHeader + "\r" + lcBody, 1098);
  oResponse->ContentTypeHeader(Value("text/xml"));
  oResponse->Write(fault);
  oResponse->NoOutput();
}

// The error stays pending on the runtime until callServiceMethod collects it and writes the fault.
// Without a current runtime the call has no effect.
void qxWebService::ThrowError(const std::string& lcMessage, int) {
  host::Error e;
  e.number = host::kErrServiceMethod;
  e.message = lcMessage;
  if (host::Runtime* rt = host::Runtime::current()) rt->raise(std::move(e));
}

std::string qxDefaultWebService::TestWebService(const std::string& lcName) {
  host::Runtime* rt = host::Runtime::current();
  // Uses the runtime's date settings, so the time is formatted as scripts would see it, with
  // default settings when no runtime is current.
  host::DateSettings dates = rt ? rt->settings().date : host::DateSettings{};
  return "Hello " + lcName + ". Time is: " + host::DateTime::now().text(dates);
}

HOST_DEFINE_CLASS(qxWebService, "qxWebService")
void qxWebService::describe(host::ClassBuilder<qxWebService>& c) {
  c.property("oSoap", &qxWebService::oSoap)
      .method("Process", &qxWebService::Process)
      .method("ErrorMsg", &qxWebService::ErrorMsg)
      .method("ThrowError", &qxWebService::ThrowError);
}

HOST_DEFINE_CLASS(qxDefaultWebService, "qxDefaultWebService")
void qxDefaultWebService::describe(host::ClassBuilder<qxDefaultWebService>& c) {
  c.method("TestWebService", &qxDefaultWebService::TestWebService);
}

void defaultWebServiceEntry(server::qxServer& server) {
  process::runProcess("qxDefaultWebService", server);
}

void registerWebServiceClasses() {
  host::ClassTable& t = host::ClassTable::global();
  t.add<qxWebService>();
  t.add<qxDefaultWebService>();
}

}  // namespace soap
