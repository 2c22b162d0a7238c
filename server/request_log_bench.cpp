// Cost of the request log: a batch of records through the process's log writer beside the same
// rows as one prepared INSERT in a raw SQLite transaction, and the per-request part of a record.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/sys/test_dir.h"
#include "server/request_log.h"
#include "server/request_log_writer.h"

namespace {

server::LogRecord sampleRecord(int i) {
  server::LogRecord r;
  r.time = host::DateTime::now();
  r.query = "rvprocess~QueryMembers~&cLastName=S&cOrder=LASTNAME&n=" + std::to_string(i);
  r.script = "vx.dll";
  r.address = "127.0.0.1";
  r.seconds = 0.01;
  r.memoryInUse = "123456";
  return r;
}

// A new, empty request log at path, opened for writing with SQLite itself.
sqlite3* newLogOpenedRaw(const std::string& path) {
  host::Runtime rt;
  host::Error err;
  host::data::Cursor::create(path, server::RequestLog::fields(), &rt, err);
  sqlite3* db = nullptr;
  sqlite3_open_v2(host::data::Cursor::tableFileName(path).c_str(), &db, SQLITE_OPEN_READWRITE,
                  nullptr);
  return db;
}

// A batch of records through the writer, from append to flushed (the writer's thread does the
// work; real time counts it).
void BM_WriterBatch(benchmark::State& state) {
  host::sys::TestDir dir;
  const std::string path = dir / "qxRequestLog";
  auto& writer = server::RequestLogWriter::forTable(path);
  const int n = int(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) writer.append(sampleRecord(i));
    writer.flush();
  }
  state.SetItemsProcessed(state.iterations() * n);
  server::RequestLogWriter::stopAll();
}
BENCHMARK(BM_WriterBatch)->Arg(64)->Arg(512)->UseRealTime();

// The same rows in the same table with one prepared statement in one transaction.
void BM_RawSqliteBatch(benchmark::State& state) {
  host::sys::TestDir dir;
  sqlite3* db = newLogOpenedRaw(dir / "qxRequestLog");
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(
      db,
      "INSERT INTO data (_deleted, \"TIME\", \"QUERYSTR\", \"SCRIPT\", \"REMOTEADDR\", "
      "\"DURATION\", \"MEMUSED\", \"ERROR\") VALUES (0, ?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      -1, &st, nullptr);
  if (!st) {
    state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_close(db);
    return;
  }
  const int n = int(state.range(0));
  for (auto _ : state) {
    std::vector<server::LogRecord> batch;
    for (int i = 0; i < n; ++i) batch.push_back(sampleRecord(i));
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const auto& r : batch) {
      char when[32];
      std::snprintf(when, sizeof when, "2026-12-22 06:30:00");
      sqlite3_bind_text(st, 1, when, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, r.query.data(), int(r.query.size()), SQLITE_STATIC);
      sqlite3_bind_text(st, 3, r.script.data(), int(r.script.size()), SQLITE_STATIC);
      sqlite3_bind_text(st, 4, r.address.data(), int(r.address.size()), SQLITE_STATIC);
      sqlite3_bind_double(st, 5, r.seconds);
      sqlite3_bind_text(st, 6, r.memoryInUse.data(), int(r.memoryInUse.size()), SQLITE_STATIC);
      sqlite3_bind_int(st, 7, r.error);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * n);
  sqlite3_finalize(st);
  sqlite3_close(db);
}
BENCHMARK(BM_RawSqliteBatch)->Arg(64)->Arg(512)->UseRealTime();

// The request thread's share: the memory figure alone, and a whole logRequest call.
void BM_MemoryInUse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(server::RequestLog::memoryInUse());
}
BENCHMARK(BM_MemoryInUse);

void BM_LogRequest(benchmark::State& state) {
  host::sys::TestDir dir;
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  server::RequestLog log(rt, dir / "qxRequestLog");
  host::Error err;
  for (auto _ : state)
    log.logRequest("rvprocess~QueryMembers~&cLastName=S", "127.0.0.1", 0.01, false,
                   "/srv/www/vx.dll", err);
  log.flush();
  server::RequestLogWriter::stopAll();
}
BENCHMARK(BM_LogRequest);

// Opening a log of 300,000 records (about 40 MB), as every new server process does: checked
// whole (Arg 0) and as the log is opened (Arg 1).
void BM_OpenLargeLog(benchmark::State& state) {
  host::sys::TestDir dir;
  const std::string path = dir / "qxRequestLog";
  sqlite3* db = newLogOpenedRaw(path);
  sqlite3_exec(
      db,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
      "INSERT INTO data (_deleted, \"TIME\", \"QUERYSTR\", \"SCRIPT\", \"REMOTEADDR\", "
      "\"DURATION\", "
      "\"MEMUSED\", \"ERROR\") SELECT 0, '2026-12-22 06:30:00', "
      "printf('rvprocess~QueryMembers~&n=%090d', i), 'vx.dll', '127.0.0.1', 0.01, '1234', 0 FROM n",
      nullptr, nullptr, nullptr);
  sqlite3_close(db);
  host::Runtime rt;
  host::Error err;
  host::data::OpenOptions options =
      state.range(0) ? server::logOpenOptions() : host::data::OpenOptions{};
  for (auto _ : state) {
    auto c = host::data::Cursor::open(path, options, &rt, err);
    if (!c) state.SkipWithError(err.message.c_str());
  }
}
BENCHMARK(BM_OpenLargeLog)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
