// The script-visible class table of qxServer and its MTS companions, and their registration.
#include "server/edit_file.h"
#include "server/log_browser.h"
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

// Makes the server core reachable from script code: each describe() ties script names to C++
// members, and registerServerClasses enters the classes in the global class table. Properties are
// bound by member pointer, and most methods are bound directly with their C++ signature.
// ProcessHit, ASPCallRequest and LogRequest go through lambdas instead, which test the type of
// each raw argument, put a default in place of a missing or wrong one, and then call the C++
// method. A script mistake in these three therefore becomes an empty text, zero or false and not
// an error.
HOST_DEFINE_CLASS(qxObjectContext, "qxObjectContext")
void qxObjectContext::describe(host::ClassBuilder<qxObjectContext>& c) {
  c.method("SetComplete", &qxObjectContext::SetComplete)
      .method("SetAbort", &qxObjectContext::SetAbort);
}

HOST_DEFINE_CLASS(qxTransactionServer, "qxTransactionServer")
void qxTransactionServer::describe(host::ClassBuilder<qxTransactionServer>& c) {
  c.method("GetObjectContext", &qxTransactionServer::GetObjectContext);
}

// The quoted names are what scripts use, so a C++ member can be renamed freely while a changed
// string breaks callers. Members such as lFirstHit, ProcessRequest, routes and setStartPath are
// not bound and stay on the C++ side.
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
            // A missing or non-text first argument becomes empty text and the request cycle still
            // runs: ProcessHit(5) behaves like ProcessHit("").
            std::string buffer = !a.empty() && a[0].isText() ? a[0].str() : std::string();
            // Only a logical true selects file mode for the buffer. A number 1 counts as false,
            // and the text is then taken as the message itself.
            bool file = a.size() > 1 && a[1].isLogical() && a[1].logical();
            std::string reply = s.ProcessHit(buffer, file);
            // ProcessHit takes the buffer by reference and may change it, so the local copy is put
            // back into the argument slot. An argument that was not text keeps its value.
            if (!a.empty() && a[0].isText()) a[0] = host::Value(buffer);
            // The reply text is returned only with lComObject true and lASPObject false. The other
            // combinations give true, including file mode, where ProcessHit itself returns empty
            // text. Both flags are read after the request has run.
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
            // The temporaries made by t live until this call returns, which is long enough for the
            // string_view parameters but not for a view kept beyond it.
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
            // The duration must arrive as a number: the text "1.5" is logged as 0 seconds, the
            // same as an omitted argument.
            double seconds = a.size() > 2 && a[2].isNumber() ? a[2].number() : 0;
            bool error = a.size() > 3 && a[3].isLogical() && a[3].logical();
            s.LogRequest(t(0), t(1), seconds, error);
            // LogRequest returns nothing, so a script gets true even when the record could not be
            // written.
            out = host::Value(true);
            return true;
          },
          4);
}

// The test fixture calls this before every test in one process, so adding a class that is already
// in the table has to stay harmless. A new framework class needs a line here as well as its own
// describe().
void registerServerClasses() {
  host::ClassTable& t = host::ClassTable::global();
  t.add<http::qxRequest>();
  t.add<http::qxApacheRequest>();
  t.add<http::qxShellCGI>();
  t.add<http::qxASPRequest>();
  t.add<qxServer>();
  t.add<qxServerConfig>();
  t.add<qxFileTimer>();
  t.add<qxObjectContext>();
  t.add<qxTransactionServer>();
  t.add<EmbedPage>();
  t.add<http::EmbedRequest>();
  t.add<http::HttpEmbedRequest>();
  t.add<http::EmbedResponse>();
  t.add<http::BufferedEmbedResponse>();
  t.add<qxServerForm>();
  t.add<qxServerFormHostFrame>();
  t.add<vxStatusForm>();
  t.add<frmLogBrowser>();
  t.add<frmEditFile>();
  t.add<qxHyperLink>();
}

}  // namespace server
