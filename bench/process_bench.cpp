// One request's session work — validate the cookie's session, save it at the end (a touch
// queued for the batch writer, whose work is counted in the process's CPU) — in a table
// of 100,000 sessions: the table variant, the same lookup and update done with the raw SQLite
// API on a plain table in the same run, and the SQL variant on a PostgreSQL server started here.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <random>

#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/data/field.h"
#include "host/data/wal_checkpointer.h"
#include "host/sys/test_dir.h"
#include "process/session.h"
#include "process/session_schema.h"
#include "process/session_sql.h"
#include "process/session_touches.h"
#include "tests/data/postgres_server.h"

using host::DateTime;
using host::Value;

namespace {

constexpr int kSessions = 100000;

sqlite3* openRaw(const char* path, bool backgroundCheckpoints);

std::string idOf(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "s%08d", i);
  return buf;
}

struct TableFixture {
  host::sys::TestDir dir;
  host::Runtime rt;

  TableFixture() {
    host::RuntimeScope scope(rt);
    rt.settings().deleted = true;
    rt.settings().reprocess = 2;
    auto s = host::make<process::qxSession>();
    s->cDataPath = dir.path() + "/";
    s->lDontSaveSession = true;
    s->LocateSession(Value("none"));  // creates the table with its tags
    host::data::Cursor* c = host::data::dataSession(rt).find("qxSession");
    std::string now = host::data::dateTimeText(DateTime::now());
    std::vector<std::vector<Value>> rows;
    rows.reserve(kSessions);
    for (int i = 0; i < kSessions; ++i)
      rows.push_back({Value(idOf(i)), Value(std::string("user           ")), Value(DateTime::now()),
                      Value(DateTime::now()), Value::memo("<color>red</color>\r"),
                      Value::memo("Agent/1"), Value::memo("127.0.0.1"), Value::integer(1)});
    host::Error err;
    if (!c->appendRows(rows, err)) std::fprintf(stderr, "append failed: %s\n", err.message.c_str());

    // The same rows in a plain SQLite table with an index on id and last access.
    sqlite3* raw = openRaw((dir / "raw.db").c_str(), false);
    sqlite3_exec(
        raw,
        "CREATE TABLE s (sessionid TEXT, userid TEXT, firston TEXT, laston TEXT, vars TEXT,"
        " browser TEXT, ip TEXT, hits INTEGER); CREATE INDEX s_id ON s (sessionid, laston);"
        "CREATE INDEX s_last ON s (laston); BEGIN;",
        nullptr, nullptr, nullptr);
    sqlite3_stmt* ins;
    sqlite3_prepare_v2(
        raw,
        "INSERT INTO s VALUES (?, 'user', ?, ?, '<color>red</color>', 'Agent/1', '127.0.0.1', 1)",
        -1, &ins, nullptr);
    for (int i = 0; i < kSessions; ++i) {
      std::string id = idOf(i);
      sqlite3_bind_text(ins, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 2, now.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 3, now.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
  }
};

// A connection to the raw table as an application would open it: WAL, synchronous NORMAL, and
// either SQLite's automatic checkpoints or the table engine's background ones.
sqlite3* openRaw(const char* path, bool backgroundCheckpoints) {
  sqlite3* db = nullptr;
  sqlite3_open(path, &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
               nullptr);
  if (backgroundCheckpoints) host::data::attachWalCheckpointer(db);
  return db;
}

TableFixture& tableFixture() {
  static TableFixture f;
  return f;
}

void BM_SessionValidateAndSave(benchmark::State& state) {
  TableFixture& f = tableFixture();
  host::RuntimeScope scope(f.rt);
  std::mt19937 rng(1);
  for (auto _ : state) {
    auto s = host::make<process::qxSession>();
    s->cDataPath = f.dir.path() + "/";
    if (!s->IsValidSession(Value(idOf(int(rng() % kSessions)))))
      state.SkipWithError("session not valid");
  }  // released: its touch queued for the process's touch writer
  process::SessionTouches::forProcess().flush();
}
// CPU of the whole process: the touch writer's batches count too.
BENCHMARK(BM_SessionValidateAndSave)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The lookup alone (nothing written): how much of the above is the write.
void BM_SessionLookupOnly(benchmark::State& state) {
  TableFixture& f = tableFixture();
  host::RuntimeScope scope(f.rt);
  std::mt19937 rng(1);
  for (auto _ : state) {
    auto s = host::make<process::qxSession>();
    s->cDataPath = f.dir.path() + "/";
    s->lDontSaveSession = true;
    if (!s->LocateSession(Value(idOf(int(rng() % kSessions)))))
      state.SkipWithError("session not valid");
  }
}
BENCHMARK(BM_SessionLookupOnly)->Unit(benchmark::kMicrosecond);

// The raw side, with SQLite's automatic checkpoints (state.range(0) == 0) or with the table
// engine's background checkpoints (1).
void BM_RawSqliteLookupAndUpdate(benchmark::State& state) {
  TableFixture& f = tableFixture();
  sqlite3* db = openRaw((f.dir / "raw.db").c_str(), state.range(0) != 0);
  sqlite3_stmt* find = nullptr;
  sqlite3_stmt* update = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT rowid, hits, vars FROM s WHERE sessionid = ? AND laston > ? LIMIT 1",
                     -1, &find, nullptr);
  sqlite3_prepare_v2(db, "UPDATE s SET laston = ?, hits = ?, vars = ? WHERE rowid = ?", -1, &update,
                     nullptr);
  std::mt19937 rng(1);
  for (auto _ : state) {
    std::string id = idOf(int(rng() % kSessions));
    std::string cutoff = host::data::dateTimeText(DateTime::now().addSeconds(-1800));
    std::string now = host::data::dateTimeText(DateTime::now());
    sqlite3_bind_text(find, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(find, 2, cutoff.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(find) != SQLITE_ROW) state.SkipWithError("not found");
    int64_t rowid = sqlite3_column_int64(find, 0);
    int hits = sqlite3_column_int(find, 1);
    std::string vars = reinterpret_cast<const char*>(sqlite3_column_text(find, 2));
    sqlite3_reset(find);
    sqlite3_bind_text(update, 1, now.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(update, 2, hits + 1);
    sqlite3_bind_text(update, 3, vars.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(update, 4, rowid);
    sqlite3_step(update);
    sqlite3_reset(update);
  }
  sqlite3_finalize(find);
  sqlite3_finalize(update);
  sqlite3_close(db);
}
BENCHMARK(BM_RawSqliteLookupAndUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

struct PostgresFixture {
  host::Runtime rt;
  std::unique_ptr<host::testing::PostgresServer> server;
  host::Ref<host::sql::qxSQLConnection> conn;
  std::string why;

  PostgresFixture() {
    host::RuntimeScope scope(rt);
    if (host::testing::PostgresServer::findBinaries().empty()) {
      why = "PostgreSQL server binaries are not installed";
      return;
    }
    server = std::make_unique<host::testing::PostgresServer>();
    if (!server->start(why)) {
      server.reset();
      return;
    }
    conn = host::make<host::sql::qxSQLConnection>();
    if (!conn->Connect(server->connectString()) || !process::installSessionSchema(*conn, why)) {
      why += conn->cErrorMsg;
      server.reset();
      return;
    }
    conn->Execute(
        "INSERT INTO qxSession SELECT 's' || lpad(g::text, 8, '0'), 'user', now()::timestamp, "
        "now()::timestamp,"
        " '<color>red</color>' || chr(13), 'Agent/1', '127.0.0.1', 1 FROM generate_series(0, ?) g",
        "", {Value(kSessions - 1)});
    conn->Execute("ANALYZE qxSession");
  }
};

void BM_PostgresSessionValidateAndSave(benchmark::State& state) {
  static PostgresFixture f;
  if (!f.server) {
    state.SkipWithError(f.why.c_str());
    return;
  }
  host::RuntimeScope scope(f.rt);
  std::mt19937 rng(1);
  for (auto _ : state) {
    auto s = host::make<process::qxSessionSQL>();
    s->oSQL = f.conn;
    if (!s->IsValidSession(Value(idOf(int(rng() % kSessions)))))
      state.SkipWithError("session not valid");
  }
}
BENCHMARK(BM_PostgresSessionValidateAndSave)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
