// A server process's share of the session table, for the multi-process tests:
//   session_peer DIR validate ID N TAG   validate and save the session N times, var writer=TAG-i
//   session_peer DIR timeout ID N        N times: add a stale session, then TimeOutSessions(60)
//   session_peer DIR touch ID N          validate the session N times, changing nothing else
// DIR "pg:CONNECT" uses the SQL variant on that PostgreSQL database instead of a table.
// Prints "ok" and the number of failed operations; exits 1 when any failed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/core/runtime.h"
#include "process/session.h"
#include "process/session_sql.h"

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  std::string dir = argv[1], mode = argv[2], id = argv[3];
  int n = std::atoi(argv[4]);
  std::string tag = argc > 5 ? argv[5] : "";
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  rt.settings().deleted = true;  // the server's settings
  rt.settings().reprocess = 2;
  host::Ref<host::sql::qxSQLConnection> sql;
  if (dir.rfind("pg:", 0) == 0) {
    sql = host::make<host::sql::qxSQLConnection>();
    if (!sql->Connect(dir.substr(3))) {
      std::fprintf(stderr, "cannot connect: %s\n", sql->cErrorMsg.c_str());
      return 1;
    }
  }
  int failures = 0;
  for (int i = 1; i <= n; ++i) {
    host::Ref<process::qxSession> s;
    if (sql) {
      auto q = host::make<process::qxSessionSQL>();
      q->oSQL = sql;
      s = q;
    } else {
      s = host::make<process::qxSession>();
      s->cDataPath = dir;
    }
    if (mode == "validate") {
      if (!s->IsValidSession(host::Value(id))) {
        std::fprintf(stderr, "invalid at %d\n", i);
        ++failures;
        continue;
      }
      s->SetSessionVar("writer", host::Value(tag + "-" + std::to_string(i)));
      // The save at release is what a request does; it is run here to see its result.
      if (!s->Save()) {
        std::fprintf(stderr, "save failed at %d: %s\n", i, s->lastError().c_str());
        ++failures;
      }
      s->lDontSaveSession = true;
    } else if (mode == "touch") {
      // Released right away: the save a request makes at its end.
      if (!s->IsValidSession(host::Value(id))) {
        std::fprintf(stderr, "invalid at %d\n", i);
        ++failures;
      }
    } else if (mode == "timeout") {
      s->lDontSaveSession = true;
      std::string stale = s->NewSession(host::Value("stale"));
      s->SetField("laston", host::Value(host::DateTime::now().addSeconds(-120)));
      if (stale.empty() || !s->Save() || !s->TimeOutSessions(host::Value(60))) {
        std::fprintf(stderr, "timeout round %d failed: %s\n", i, s->lastError().c_str());
        ++failures;
      }
    }
  }
  std::printf("ok %d\n", failures);
  return failures ? 1 : 0;
}
