// qxProcess: the base of request handlers. A subclass's registered methods are its pages; the
// process picks one by the second query-string parameter or by the requested file's stem, and
// supplies the framework's error page, administrator check, session start, error mail and the
// settings lookups.
//
// Life: the entry routine (runProcess) creates the object with the server, calls Process() and
// releases it. Init picks the response for the hosting mode and refuses the object when it has
// no output target; the release (Destroy) appends the request-data dump when asked and, in
// automation mode, hands the response's text to the server's cOutput.
//
// Dispatch finds methods by name in the class table only; request text is never evaluated.
#pragma once

#include <string>
#include <string_view>

#include "host/core/object.h"
#include "host/core/value.h"
#include "http/request.h"
#include "http/request_context.h"
#include "http/response.h"
#include "process/session.h"
#include "server/server.h"

namespace process {

class qxProcess : public host::Custom {
  HOST_CLASS(qxProcess, host::Custom)
 public:
  host::Ref<http::qxRequest> oRequest;
  host::Ref<qxResponse> oResponse;
  host::Ref<server::qxServer> oServer;
  host::Ref<qxSession> oSession;
  std::string cHTMLPagePath;
  std::string cDataPath;
  std::string cDefaultMethod;
  bool lShowRequestData = false;
  // The session held came with the request's cookie (InitSession found it live, or a subclass's
  // own session check did), rather than being started for it.
  bool sessionFromRequest = false;

  // False refuses the object (no output file in file mode, no response could be created).
  virtual bool Init(host::Ref<server::qxServer> loServer);
  void Destroy() override;
  // Runs the handler method for the request with the five names bound; returns true. A post
  // that VerifyPost refuses reaches no handler.
  virtual bool Process();

  // The check every state-changing request (a POST) passes before a handler runs: refused when
  // the browser names another site as its source, or, when the request brought a live session
  // (sessionFromRequest), when the form's token (kFormTokenName, written by the response's form
  // writers) is not that session's. A session started for this very request holds nothing a
  // forged post could use, so it asks for no token. A refusal writes the 403 page and returns
  // false; GET and HEAD always pass.
  bool VerifyPost();
  // Serves an export file of the held session ("File" in the query string) and nothing else:
  // a name of another session, a guessed name or an expired file is the 404 page.
  void SendExport();

  // The framework's error page; a subclass may answer in another form (the web service: a fault).
  virtual void ErrorMsg(const std::string& lcHeader = {}, const std::string& lcBody = {},
                        const host::Value& lvHeader = {}, int lnRefresh = 0,
                        const std::string& lcRefreshUrl = {});
  void StandardPage(const std::string& lcHeader = {}, const std::string& lcBody = {},
                    const host::Value& lvHeader = {}, int lnRefresh = 0,
                    const std::string& lcRefreshUrl = {}) {
    ErrorMsg(lcHeader, lcBody, lvHeader, lnRefresh, lcRefreshUrl);
  }
  // Grants (true) or writes a 401 challenge (false). The user name comes from REMOTE_USER,
  // which the connector sets only for a verified user.
  bool Login(const std::string& lcValidUserName = {}, const std::string& lcErrorMsg = {});
  // Validates the session of the cookie or starts one with a new id. Called by a handler, it also
  // checks a post that brought a live session (VerifyPost); refused, it returns empty text, holds
  // no session and the reply is the 403 page.
  std::string InitSession(const std::string& lcSessionCookieName = {}, int lnTimeout = 0,
                          bool llPersist = false);
  void SendErrorEmail(const std::string& lcErrorHeader = {}, const std::string& lcMessage = {},
                      const std::string& lcRecipient = {}, const std::string& lcSender = {},
                      bool llForce = false);
  std::string GetAppSetting(const std::string& lcKey, const std::string& lcSection = {});
  std::string GetVxINISetting(const std::string& lcKey, const std::string& lcSection = {});

  // The request this process serves, for the renderers it calls.
  http::RequestContext context() const {
    return {oRequest.get(), oResponse.get(), oSession.get(), oServer.get()};
  }

  // The mail body of SendErrorEmail for this request (message already followed by CR LF CR LF).
  std::string errorEmailBody(const std::string& message) const;

 protected:
  // The unhandled-method page and mail; M is the method text the request named.
  void unhandledMethod(std::string method);
  // Calls the method of this object by name; false when it has none.
  bool callHandler(const std::string& name);

 private:
  // Init's choice of the response for the hosting mode.
  bool chooseResponse(const host::Ref<server::qxServer>& loServer);

  bool bound_ = false;  // the five names are bound (inside Process)
};

// The header of an error page with another status than 200 ("403 Forbidden"), for ErrorMsg's
// header argument; allow, when given, is the Allow line's methods.
host::Value statusHeader(const std::string& status, const std::string& allow = {});

// The entry routine convention: create the process class by name with the server; when that
// fails show failMessage as a transient status message and return false, else run Process();
// an error Process fails with is left pending on the runtime for the server's error routine.
bool runProcess(std::string_view className, server::qxServer& server,
                std::string_view failMessage = "Unable to create Process object...");

// Registers qxProcess, qxSession and qxSessionSQL.
void registerProcessClasses();

}  // namespace process
