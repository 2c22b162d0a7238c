// Table engine hot paths — indexed seek, append, full scan of the current table — each beside
// the same work done with the raw SQLite API on a plain table in the same run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <random>

#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/sys/test_dir.h"

using namespace host;
using namespace host::data;

namespace {

constexpr int kRows = 10000;

// 7919 shares no factor with 10,000, so the kRows rows get kRows different names in scattered
// order: row 1 is Name7919, row 2 is Name5838 (15838 % 10000). Changing kRows to a multiple of
// 7919 would bring duplicates.
std::string nameOf(int i) { return "Name" + std::to_string((i * 7919) % kRows); }

// The order matters: the benchmarks address fields by position, such as field(2) for amount.
FieldList benchFields() {
  return {{"pk", Type::Integer, 4, 0, false},
          {"lname", Type::Character, 20, 0, false},
          {"amount", Type::Numeric, 10, 2, false},
          {"joined", Type::Date, 8, 0, false}};
}

// One table of ours and one plain SQLite table with the same rows, built once.
struct Fixture {
  // Members are destroyed in reverse order, so the table goes before the runtime it was given and
  // before the directory that holds its file.
  sys::TestDir dir;
  Runtime rt;
  std::unique_ptr<Cursor> table;
  sqlite3* raw = nullptr;

  Fixture() {
    Error err;
    table = Cursor::create(dir / "bench", benchFields(), &rt, err);
    std::vector<std::vector<Value>> rows;
    // The month runs from 1 to 12 and the day is always 1, so the date exists for each row and can
    // be dereferenced: row 13 gets 1 February 2026.
    for (int i = 0; i < kRows; ++i)
      rows.push_back({Value::integer(i), Value(nameOf(i)), Value(i * 0.5, 2),
                      Value(*Date::fromCivil(2026, 1 + i % 12, 1))});
    table->appendRows(rows, err);
    // The tag is on the upper-case name, which is why the seeks convert their keys with
    // host::upper.
    table->createTag("lname", "UPPER(lname)", err);
    table.reset();  // the server opens every table shared
    table = Cursor::open(dir / "bench", OpenOptions{}, &rt, err);
    sqlite3_open((dir / "raw.sqlite").c_str(), &raw);
    // The index is on the same expression that the raw seek compares and sorts by; SQLite uses an
    // expression index only where the query repeats its expression.
    sqlite3_exec(
        raw,
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
        "CREATE TABLE t (id INTEGER PRIMARY KEY, pk INTEGER, lname TEXT, amount REAL, joined TEXT);"
        "CREATE INDEX t_lname ON t (upper(lname));",
        nullptr, nullptr, nullptr);
    // One transaction around all inserts; without it each row would be committed on its own.
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st;
    sqlite3_prepare_v2(raw, "INSERT INTO t (pk, lname, amount, joined) VALUES (?, ?, ?, ?)", -1,
                       &st, nullptr);
    for (int i = 0; i < kRows; ++i) {
      std::string n = nameOf(i);
      // Padded to the width of the lname field, as Name7919 plus 12 blanks. The raw seek relies on
      // this form.
      n.resize(20, ' ');
      sqlite3_bind_int(st, 1, i);
      sqlite3_bind_text(st, 2, n.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(st, 3, i * 0.5);
      sqlite3_bind_text(st, 4, "2026-01-01", -1, SQLITE_STATIC);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~Fixture() { sqlite3_close(raw); }
};

// Built at the first call and shared by the benchmarks of this process. Rows added by the append
// benchmarks stay, so scans that run after them read more than kRows rows.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_SeekTable(benchmark::State& state) {
  auto& f = fixture();
  Error err;
  f.table->setOrder("lname", err);
  // The same fixed seed as in the raw seek, so both look for the same sequence of keys.
  std::mt19937 random(1);
  for (auto _ : state) {
    std::string key = host::upper(nameOf(int(random() % kRows)));
    f.table->seek(Value(key), err);
    benchmark::DoNotOptimize(f.table->field(2).number());
  }
}
BENCHMARK(BM_SeekTable);

void BM_SeekRawSqlite(benchmark::State& state) {
  auto& f = fixture();
  sqlite3_stmt* st;
  // Stored names are padded and the key is not, so equality would find nothing. With >= the key
  // NAME1 stops at NAME1 followed by blanks, which sorts before NAME10 because a blank is lower
  // than a digit.
  sqlite3_prepare_v2(f.raw,
                     "SELECT id, pk, lname, amount, joined FROM t WHERE upper(lname) >= ?1"
                     " ORDER BY upper(lname), id LIMIT 1",
                     -1, &st, nullptr);
  std::mt19937 random(1);
  for (auto _ : state) {
    std::string key = host::upper(nameOf(int(random() % kRows)));
    sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    // Column 0 is id, so amount is column 3 here but field 2 in the table above.
    if (sqlite3_step(st) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_double(st, 3));
      benchmark::DoNotOptimize(sqlite3_column_text(st, 2));
      benchmark::DoNotOptimize(sqlite3_column_text(st, 4));
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
}
BENCHMARK(BM_SeekRawSqlite);

void BM_AppendTable(benchmark::State& state) {
  auto& f = fixture();
  Error err;
  int i = 0;
  for (auto _ : state) {
    // Numbers restart at 1 in each call and repeat existing pk values, which the table accepts
    // since lname has the only tag. The joined field is not given.
    f.table->append({{0, Value::integer(++i)}, {1, Value("Appended")}, {2, Value(1.25, 2)}}, err);
  }
}
BENCHMARK(BM_AppendTable);

void BM_AppendRawSqlite(benchmark::State& state) {
  auto& f = fixture();
  sqlite3_stmt* st;
  sqlite3_prepare_v2(f.raw, "INSERT INTO t (pk, lname, amount, joined) VALUES (?, ?, ?, ?)", -1,
                     &st, nullptr);
  int i = 0;
  for (auto _ : state) {
    // No transaction is open here, so each insert commits by itself.
    sqlite3_bind_int(st, 1, ++i);
    sqlite3_bind_text(st, 2, "Appended            ", -1, SQLITE_STATIC);
    sqlite3_bind_double(st, 3, 1.25);
    sqlite3_bind_text(st, 4, "", -1, SQLITE_STATIC);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
}
BENCHMARK(BM_AppendRawSqlite);

void BM_ScanTable(benchmark::State& state) {
  auto& f = fixture();
  Error err;
  // The table is shared and a seek benchmark may have left the lname order set, so it is cleared
  // before the scan.
  f.table->setOrder("", err);
  // Counted over all passes rather than computed from kRows, since the number of rows depends on
  // the appends made before.
  int64_t rows = 0;
  for (auto _ : state) {
    f.table->goTop(err);
    while (!f.table->eof()) {
      benchmark::DoNotOptimize(f.table->field(2).number());
      ++rows;
      f.table->skip(1, err);
    }
  }
  state.SetItemsProcessed(rows);
}
BENCHMARK(BM_ScanTable)->Unit(benchmark::kMillisecond);

// The same scan over a query result: a temporary cursor, read ahead without any check.
void BM_ScanCursor(benchmark::State& state) {
  auto& f = fixture();
  // The benchmark library can call this function several times; runtime, session and flag are
  // static so that the query runs once and its cursor serves the later calls.
  static Runtime rt;
  static DataSession& session = rt.extension<DataSession>();
  Error err;
  static bool made = false;
  if (!made) {
    Query q;
    // The name b stands for the fixture's table through the sources list. Appended rows whose pk
    // is below kRows are selected as well.
    q.sql = "SELECT * FROM b WHERE pk < ?";
    q.params = {Value(kRows)};
    q.sources = {{"b", "", f.table->path()}};
    q.cursor = "c_bench";
    session.runQuery(q, err);
    made = true;
  }
  Cursor* c = session.current();
  int64_t rows = 0;
  for (auto _ : state) {
    c->goTop(err);
    while (!c->eof()) {
      benchmark::DoNotOptimize(c->field(2).number());
      ++rows;
      c->skip(1, err);
    }
  }
  state.SetItemsProcessed(rows);
}
BENCHMARK(BM_ScanCursor)->Unit(benchmark::kMillisecond);

void BM_ScanRawSqlite(benchmark::State& state) {
  auto& f = fixture();
  sqlite3_stmt* st;
  // id is the table's integer primary key, so SQLite can deliver this order by walking the table,
  // without a sort.
  sqlite3_prepare_v2(f.raw, "SELECT id, pk, lname, amount, joined FROM t ORDER BY id", -1, &st,
                     nullptr);
  int64_t rows = 0;
  for (auto _ : state) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_double(st, 3));
      benchmark::DoNotOptimize(sqlite3_column_text(st, 2));
      benchmark::DoNotOptimize(sqlite3_column_text(st, 4));
      ++rows;
    }
    // Puts the finished statement back to its start, so the next pass reads from the first row
    // again.
    sqlite3_reset(st);
  }
  state.SetItemsProcessed(rows);
}
BENCHMARK(BM_ScanRawSqlite)->Unit(benchmark::kMillisecond);

// Opening checks the file (header, metadata, PRAGMA quick_check), which reads every page.
void BM_OpenTable(benchmark::State& state) {
  auto& f = fixture();
  Error err;
  for (auto _ : state) {
    // The cursor ends with the pass, so closing is timed too, while the fixture keeps its own
    // cursor on the same file open.
    auto c = Cursor::open(f.table->path(), OpenOptions{}, &f.rt, err);
    benchmark::DoNotOptimize(c.get());
  }
}
BENCHMARK(BM_OpenTable)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
