// The Sessions page: the session table listed or cleared, and the server-process commands.
#include "admin/maint_tables.h"
#include "admin/qx_maint.h"
#include "admin/server_control.h"
#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/sys/path.h"
#include "process/session.h"
#include "render/show_cursor.h"

namespace admin {
namespace {

// Runs the commands of the Sessions page: it lists or clears the session table and restarts, stops
// or adds server processes. The table commands work through one alias that is closed before
// opening and after use, while the process commands go to the ServerControl object and are refused
// when there is none. A command has to match in full, and its outcome is reported as a page.
constexpr const char* kSessionAlias = "c_maintsessions";

}  // namespace

void qxMaint::Sessions() {
  const std::string command = upperParameter(3);
  host::Runtime* rt = host::Runtime::current();
  if (!rt || !oServer) return;
  auto& data = host::data::dataSession(*rt);
  auto sessions = host::make<process::qxSession>();
  sessions->cDataPath = host::sys::addTrailingSeparator(oServer->cAppStartPath);
  // The table name comes from a new session object instead of being repeated here.
  const std::string table = sessions->cDataPath + sessions->cTableName;
  const bool exists = host::sys::fileExists(host::data::Cursor::tableFileName(table));
  ServerControl* control = serverControl();
  std::string error;
  auto refused = [&](const std::string& why) {
    ErrorMsg("The command was not carried out", host::htmlTextEncoded(why));
  };

  if (command == "SHOW") {
    if (!exists) return (void)oResponse->StandardPage("File does not exist...");
    host::data::KeepSelection keep(data);
    host::Error err;
    data.close(kSessionAlias);
    // use returns 0 on failure. On success the table is the selected cursor, which the renderer
    // then draws.
    if (data.use(table, {}, kSessionAlias, err) == 0)
      return ErrorMsg("The session table cannot be opened", host::htmlTextEncoded(err.message));
    oResponse->HTMLHeader("Active Varnex Sessions");
    auto renderer = qxShowCursor::create(oResponse);
    renderer->lAlternateRows = true;
    renderer->lEncodeValues = true;
    renderer->ShowCursor();
    oResponse->HTMLFooter(adminLink());
    // A table left open here would stand in the way of the exclusive open that CLEARSESSIONS tries
    // first.
    data.close(kSessionAlias);
  } else if (command == "RESTART" || command == "KILL" || command == "KILLUNCONDITIONAL") {
    // Without a control object there are no separate processes to act on, so this check comes
    // before the first use of the pointer.
    if (!control)
      return refused(
          "This server is not run as separate processes that can be "
          "restarted or stopped.");
    const bool restart = command == "RESTART";
    // The page goes out first; the process ends once its reply has been handed over.
    bool done = restart ? control->restart(cRestartExePath, error)
                        : control->stop(command == "KILLUNCONDITIONAL", error);
    if (!done) return refused(error);
    if (restart)
      oResponse->StandardPage("Varnex Recycled", "Host Session has been stopped and restarted...");
    else
      oResponse->StandardPage("Varnex Killed", "Host Session has been stopped...");
  } else if (command == "START") {
    if (!control)
      return refused(
          "This server is not run as separate processes: none can be "
          "added.");
    if (!control->add(cRestartExePath, error)) return refused(error);
    oResponse->StandardPage("Varnex Session Added", "Host Sessions has been added...");
  } else if (command == "CLEARSESSIONS") {
    if (exists) {
      host::data::KeepSelection keep(data);
      host::Error err;
      data.close(kSessionAlias);
      host::data::OpenOptions exclusive;
      exclusive.exclusive = true;
      // Emptying the table with zap needs exclusive use, so that is tried first; a failed open
      // falls through to the shared one below.
      if (data.use(table, exclusive, kSessionAlias, err) != 0) {
        data.find(kSessionAlias)->zap(err);
      } else if (data.use(table, {}, kSessionAlias, err) != 0) {
        // Others have it open: every record is marked deleted instead.
        host::data::Cursor* c = data.find(kSessionAlias);
        // The walk ends at the end of the table or at a move that fails. Marked records stay in
        // the file, unlike after zap.
        for (bool ok = c->goTop(err); ok && !c->eof(); ok = c->skip(1, err)) c->deleteRecord(err);
      }
      data.close(kSessionAlias);
    }
    oResponse->StandardPage(
        "Varnex Session File Cleared",
        "The session file has been cleared and the display of the sessions is now potentially "
        "inaccurate. To properly set up sessions again try to run the Recycle options several "
        "times.");
  }
}

}  // namespace admin
