// qxWebService: a process class whose methods are SOAP operations.
//
// Process reads the method name and arguments from the posted envelope and answers with a
// response envelope for the method's result, or with a fault. The method is one of the class's
// own (a subclass's) methods or, when the class has none of that name, the main routine of the
// service script named like the requested file (path.qxsoap; compiled to path.hcb when stale,
// run with the method name, the argument list as text and a result variable by reference, its
// class unloaded afterwards). ErrorMsg, and with it StandardPage, answer with a fault too.
//
// Methods of the framework's base classes (everything qxWebService has, whoever defines it:
// Init, Process, ErrorMsg, StandardPage, Login, SendErrorEmail, ThrowError, ...) are never
// invoked by a request, whatever their letter case. A request body over the server's
// nMaxSoapRequestSize is answered with a fault without being read; no fault carries a parser's
// text, a stack or a path of the server.
#pragma once

#include <string>

#include "host/core/object.h"
#include "host/core/ref.h"
#include "process/process.h"
#include "soap/qx_soap.h"

namespace soap {

class qxWebService : public process::qxProcess {
  HOST_CLASS(qxWebService, process::qxProcess)
 public:
  host::Ref<qxSoap> oSoap;

  bool Process() override;
  // The fault "header CR body", code 1098, in place of everything written so far; no output
  // follows it.
  void ErrorMsg(const std::string& lcHeader = {}, const std::string& lcBody = {},
                const host::Value& lvHeader = {}, int lnRefresh = 0,
                const std::string& lcRefreshUrl = {}) override;
  // Raises error 125 with the message, whatever code says: a service method ends with a fault.
  void ThrowError(const std::string& lcMessage = {}, int lnCode = 0);

 private:
  void writeFault(const std::string& message, int code = 0);
  void unhandledRequest();
  // A class method's answer; false when the class has no such method.
  bool callServiceMethod(const std::string& method, std::vector<host::Value>& args);
  void runServiceScript(const std::string& path, const std::string& method, int count);
  // Removes the server's own directories from a message that goes to the client.
  std::string withoutServerPaths(std::string message) const;
};

// The default service of qxsoap requests: TestWebService, and service scripts for the rest.
class qxDefaultWebService : public qxWebService {
  HOST_CLASS(qxDefaultWebService, qxWebService)
 public:
  std::string TestWebService(const std::string& lcName = {});
};

// The entry routine of qxsoap requests: a qxDefaultWebService for the server, run.
void defaultWebServiceEntry(server::qxServer& server);

void registerWebServiceClasses();

}  // namespace soap
