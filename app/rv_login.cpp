// RostaviaApp's log-in and log-out pages.
#include "app/rv_process.h"

#include "app/member_data.h"
#include "app/rv_page_support.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/sys/diagnostics.h"
#include "host/sys/unique_name.h"
#include "http/http_header.h"
#include "http/request_origin.h"
#include "process/login_throttle.h"

namespace app {
namespace {

using host::Value;
using rv_pages::text;

}  // namespace

bool RVProcess::Login(const Value& pcMessage, const Value& lcUserIdArg, const Value& lcPwdArg) {
  host::PrivateFrame frame("Login");
  frame.declare("pcTitle", Value(oServer->cAppName));
  host::Variable& message = frame.declare("pcMessage", Value(text(pcMessage)));
  std::string user, pwd;
  if (lcUserIdArg.isText() && lcPwdArg.isText() &&
      !(lcUserIdArg.str().empty() && lcPwdArg.str().empty())) {
    user = host::upper(host::trim(lcUserIdArg.str()));
    pwd = host::upper(host::trim(lcPwdArg.str()));
  } else {
    user = host::upper(host::trim(oRequest->Form("txtuserid")));
    pwd = host::upper(host::trim(oRequest->Form("txtpwd")));
  }
  if (!pwd.empty()) {
    if (host::Ref<DRAV_Member> m = member()) {
      // Guessing slows down and then locks, for every worker alike; a refused try costs no hash.
      const process::LoginPolicy policy = process::LoginPolicy::of(*oServer);
      process::LoginThrottle throttle(oServer->cAppStartPath, policy);
      const std::string address = oRequest->GetIPAddress();
      process::LoginThrottle::Verdict verdict = throttle.check(user, address);
      process::LoginThrottle::HashSlot slot(verdict.allowed ? policy.hashSlots : 0);
      if (!verdict.allowed) {
        message.value = Value("Too many failed log-ins. Please try again in " +
                              std::to_string(verdict.waitSeconds) + " seconds.");
      } else if (!slot.held()) {
        message.value = Value("The server is busy. Please try again in a moment.");
      } else {
        int64_t found = m->QueryUserByIdAndPassword("c_User", user, pwd);
        if (found < 0) {
          // The lookup failed (the database is down): no log-in was tried, none is counted.
          ErrorMsg("Member data is not available.", host::htmlEncoded(m->cErrorMsg));
          return false;
        }
        if (found > 0) {
          throttle.recordSuccess(user);
          // A new id at every log-in, never one the browser brought: whatever session the
          // object held ends, and the browser is told the new id with this very page.
          if (!oSession->cSessionId.empty()) {
            oSession->EndSession();
            oSession->Save();
          }
          std::string id = oSession->NewSession(Value(user));
          if (id.empty()) {
            // No cookie of a session that is not stored: the browser keeps none, and the next
            // try starts afresh. The reason (which may name a file) goes to the log only.
            const std::string why = "log-in of " + user + " not completed: the session could " +
                                    "not be stored: " + oSession->lastError();
            host::sys::logDiagnostic("varnex", why);
            if (oServer->lLogToFile) oServer->LogRequest(why, address, 0, true);
            ErrorMsg("The log-in could not be completed.",
                     "Your session could not be stored. Please try again in a moment.");
            return false;
          }
          oResponse->Clear();
          oResponse->cAutoSessionCookieName = cAppName;
          oResponse->cAutoSessionCookie = id;
          oResponse->ContentTypeHeader();
          QueryMembers();
          return true;
        }
        for (const std::string& lock : throttle.recordFailure(user, address)) {
          host::sys::logDiagnostic("varnex", lock);
          if (oServer->lLogToFile) oServer->LogRequest(lock, address, 0, true);
        }
      }
    }
  }
  frame.declare("lcFocus",
                Value(user.empty() ? "txtuserid" : (pwd.empty() ? "txtpwd" : "txtuserid")));
  std::string newId = host::sys::randomId(9);
  frame.declare("lcSessionId", Value(newId));
  auto header = qxHTTPHeader::create();
  header->DefaultHeader();
  header->AddSessionCookie(cAppName, newId);
  oResponse->Clear();
  oResponse->ContentTypeHeader(Value(host::Ref<host::Object>(header)));
  writeTemplate("Login.HTM");
  return false;
}

void RVProcess::Logout() {
  if (http::readOnlyMethod(*oRequest))
    return ErrorMsg("You are still logged in.",
                    "Log out with the Log out button of the member list.",
                    process::statusHeader("405 Method Not Allowed", "POST"));
  // The record goes at once: its id is worth nothing from here on, whoever holds it. A log-out
  // that could not end the session says so: the id would still let its holder in.
  oSession->clearError();
  oSession->DeleteSession();
  if (!oSession->lastError().empty()) {
    host::sys::logDiagnostic("varnex", "log-out not completed: the session could not be ended: " +
                                           oSession->lastError());
    if (oServer->lLogToFile)
      oServer->LogRequest("log-out not completed: " + oSession->lastError(),
                          oRequest->GetIPAddress(), 0, true);
    return ErrorMsg("The log-out could not be completed.",
                    "Your session could not be ended. Please try again in a moment.");
  }
  Login();
}

}  // namespace app
