// The request log table: records, clearing under exclusive use, the browser's filter, and
// several processes appending at once.
#include "server/request_log.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "host/data/cursor.h"
#include "host/data/data_errors.h"
#include "host/data/data_session.h"
#include "host/sys/test_dir.h"
#include "server/request_log_writer.h"

namespace server {
namespace {

using host::Error;
using host::Value;

// Each test gets its own directory and runtime. Members are destroyed in reverse order, so the
// scope ends before its runtime, and the runtime goes before the directory that holds its tables.
struct LogFixture : ::testing::Test {
  host::sys::TestDir dir;
  host::Runtime rt;
  host::RuntimeScope scope{rt};
  std::string path() { return dir / "qxRequestLog"; }

  // All records: querystr|remoteaddr|duration|error|script
  std::vector<std::string> rows() {
    // Writers are looked up by table path, so flushing through this temporary log also drains what
    // the test's own log has queued.
    RequestLog(rt, path()).flush();
    auto& s = host::data::dataSession(rt);
    host::data::Cursor* c = s.find(kLogAlias);
    std::vector<std::string> out;
    // A closed log gives one marker row, so a test that expects no records fails instead of
    // passing by accident.
    if (!c) return {"(log not open)"};
    Error err;
    // The walk obeys the filter set on CGILOG, which the errors view test relies on.
    for (c->goTop(err); !c->eof(); c->skip(1, err)) {
      std::string row;
      for (const char* f : {"QUERYSTR", "REMOTEADDR", "DURATION", "ERROR", "SCRIPT"}) {
        Value v;
        c->field(f, v, err);
        if (std::string_view(f) != "QUERYSTR") row += '|';
        row += v.text();
      }
      out.push_back(row);
    }
    return out;
  }
};

TEST_F(LogFixture, OneRecordPerRequestWithItsFields) {
  RequestLog log(rt, path());
  Error err;
  ASSERT_TRUE(
      log.logRequest("rvprocess~QueryMembers", "127.0.0.1", 0.25, false, "/srv/www/vx.dll", err))
      << err.message;
  // Two substitutions in one record: the empty address becomes "Unknown" and 150 seconds becomes
  // 99.99.
  ASSERT_TRUE(log.logRequest("", "", 150, false, "", err)) << err.message;
  ASSERT_TRUE(log.logRequest("Error 12: Variable 'x' is not found.", "Local", 0, true, "", err));
  // A time that is no number must not cost the batch it is in.
  ASSERT_TRUE(log.logRequest("nan", "a", std::nan(""), false, "", err));
  // Infinity is a valid "not negative" value, so it reaches the cap and is stored as 99.99.
  ASSERT_TRUE(log.logRequest("inf", "a", INFINITY, false, "", err));
  // A negative time fails the same test as a NaN and is stored as 0.
  ASSERT_TRUE(log.logRequest("neg", "a", -1, false, "", err));
  std::vector<std::string> expected = {
      "rvprocess~QueryMembers|127.0.0.1|0.25|.F.|vx.dll",
      "|Unknown|99.99|.F.|",
      "Error 12: Variable 'x' is not found.|Local|0.00|.T.|",
      "nan|a|0.00|.F.|",
      "inf|a|99.99|.F.|",
      "neg|a|0.00|.F.|",
  };
  EXPECT_EQ(rows(), expected);
  EXPECT_EQ(log.recordCountText(), "6 Total Records");
  // The log was not opened explicitly; the first logRequest did that, so CGILOG can be found here.
  EXPECT_EQ(host::data::dataSession(rt).find(kLogAlias)->fields().size(), 7u);
}

// The writer binds its own statement: its rows must be stored exactly as the table engine's own
// append stores the same values, so that every reader of the table sees one format.
TEST_F(LogFixture, RecordsAreStoredAsTheTableEngineStoresThem) {
  RequestLog log(rt, path());
  Error err;
  // 1.005 lies on the border between two roundings to two decimals, so the writer and the table
  // engine must round alike for the rows to match.
  ASSERT_TRUE(log.logRequest("q=1", "10.0.0.1", 1.005, true, "vx.dll", err)) << err.message;
  // The row is read below with plain SQL, so it has to be in the file first.
  ASSERT_TRUE(log.flush());
  auto table = host::data::Cursor::open(path(), host::data::OpenOptions{}, &rt, err);
  ASSERT_TRUE(table) << err.message;
  // Gives each column as its SQLite type code, a colon and its text, so that a text "1" and a
  // number 1 differ; a text value q=1 reads "3:q=1". The loop starts at column 1 to leave out the
  // record number, which differs between the two rows by design.
  auto stored = [&](int64_t recno) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(table->db(), "SELECT * FROM data WHERE _recno = ?1", -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, recno);
    std::vector<std::string> cols;
    if (sqlite3_step(st) == SQLITE_ROW)
      for (int c = 1; c < sqlite3_column_count(st); ++c) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        cols.push_back(std::to_string(sqlite3_column_type(st, c)) + ":" + (text ? text : ""));
      }
    sqlite3_finalize(st);
    return cols;
  };
  std::vector<std::string> ours = stored(1);
  ASSERT_EQ(ours.size(), 8u) << "the deleted mark and seven fields";
  // Index 6 is MEMUSED, after the deleted mark and five fields; substr(2) drops the type code and
  // the colon.
  const std::string memUsed = ours[6].substr(2);
  EXPECT_EQ(memUsed.size(), 8u);
  EXPECT_GT(std::stoll(memUsed), 0) << "the memory figure is filled in";

  // The time and the memory figure are taken from the stored record, because sampling them again
  // could give other values and spoil the comparison.
  Value time;
  table->goTop(err);
  table->field("TIME", time, err);
  std::vector<std::vector<Value>> same = {{time, Value::memo("q=1"), Value::memo("vx.dll"),
                                           Value::memo("10.0.0.1"), Value(1.005, 3), Value(memUsed),
                                           Value(true)}};
  ASSERT_TRUE(table->appendRows(same, err)) << err.message;
  // The engine's own append made record 2, which must equal the writer's record 1 in every type
  // and text.
  EXPECT_EQ(stored(2), ours);
}

TEST_F(LogFixture, ErrorsViewFiltersByTextNotByFlag) {
  RequestLog log(rt, path());
  Error err;
  // This record has its error flag off but holds "Errors" in its text, so together with the third
  // one it makes the two matches expected below; "plain" is left out.
  log.logRequest("page~ShowErrors", "1.2.3.4", 0, false, "", err);
  log.logRequest("plain", "1.2.3.4", 0, false, "", err);
  log.logRequest("Error 1098: boom", "Local", 0, true, "", err);
  ASSERT_TRUE(log.setErrorFilter(true, err));
  EXPECT_EQ(rows().size(), 2u);
  ASSERT_TRUE(log.setErrorFilter(false, err));
  EXPECT_EQ(rows().size(), 3u);
}

TEST_F(LogFixture, ClearingNeedsExclusiveUseAndLeavesLoggingOn) {
  // The other process starts before this one opens anything, so it inherits no open table.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    // The child must drop its own copy of the write end; otherwise its read below would not see
    // the end of the pipe when the parent closes the other copy.
    close(release[1]);
    host::Runtime other;
    host::RuntimeScope s(other);
    RequestLog theirs(other, path());
    Error e;
    bool opened = theirs.setLogging(true, e);
    char c = opened ? 'r' : 'x';
    (void)!write(ready[1], &c, 1);
    (void)!read(release[0], &c, 1);
    // _exit runs no destructors, so the child leaves the fixture it inherited from the parent
    // alone.
    _exit(0);
  }
  // With this copy closed, a child that dies early makes the read below return 0 instead of
  // blocking the test.
  close(ready[1]);
  close(release[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'r') << "the other process could not open the log";

  RequestLog log(rt, path());
  Error err;
  ASSERT_TRUE(log.logRequest("one", "a", 0, false, "", err)) << err.message;
  // The child's shared use blocks the exclusive open. The false argument still applies, so the log
  // is closed after the failed clearing.
  EXPECT_EQ(log.clear(false), "Unable to open Request Log file exclusively...");
  EXPECT_FALSE(log.isOpen()) << "logging stays as it was asked to be";
  // rows() reads through CGILOG, so the log has to be open again to show that the record survived.
  ASSERT_TRUE(log.setLogging(true, err));
  EXPECT_EQ(rows().size(), 1u) << "nothing is removed";
  // Closing the pipe ends the child's read, and waiting for its exit makes sure it no longer holds
  // the table when clearing is tried again.
  close(release[1]);
  waitpid(child, nullptr, 0);

  // Clearing starts from a closed log this time and has to open and reopen it by itself.
  log.setLogging(false, err);
  EXPECT_EQ(log.clear(true), "Request Log cleared...");
  ASSERT_TRUE(log.isOpen()) << "logging is on afterwards";
  EXPECT_TRUE(rows().empty());
}

// More records than one batch holds, none flushed: an orderly stop writes every one of them.
TEST_F(LogFixture, AnOrderlyStopWritesEveryQueuedRecord) {
  const size_t n = kBatchMax + 100;
  {
    RequestLog log(rt, path());
    Error err;
    for (size_t i = 0; i < n; ++i)
      ASSERT_TRUE(log.logRequest(std::to_string(i), "a", 0, false, "", err));
    // No flush comes before this, so the stop itself has to drain the queue.
    RequestLogWriter::stopAll();
  }
  Error err;
  // The table is opened directly, without CGILOG, so the count comes from the file alone.
  auto table = host::data::Cursor::open(path(), host::data::OpenOptions{}, &rt, err);
  ASSERT_TRUE(table) << err.message;
  EXPECT_EQ(size_t(table->recordCount()), n);
}

// A batch that cannot be written (here: no folder for the table) is given up at once, counted,
// and the writer goes on: once the table can be written again, the next records are there.
TEST_F(LogFixture, ABatchThatCannotBeWrittenIsCountedAndTheWriterGoesOn) {
  const std::string table = dir / "later/qxRequestLog";
  // A writer of the test's own, not the shared one from forTable, so that lostRecords counts just
  // these records.
  RequestLogWriter writer(table);
  auto record = [](const char* query) {
    LogRecord r;
    r.time = host::DateTime::now();
    r.query = query;
    return r;
  };
  for (const char* q : {"lost 1", "lost 2"}) writer.append(record(q));
  auto start = std::chrono::steady_clock::now();
  // True means that the queue has been dealt with, not that the records were stored: both are lost
  // here, as the count below shows.
  EXPECT_TRUE(writer.flush());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "wedged";
  EXPECT_EQ(writer.lostRecords(), 2u);
  std::filesystem::create_directory(dir / "later");
  // Nothing in the test creates the table, so the writer has to make it once the folder exists.
  writer.append(record("written"));
  EXPECT_TRUE(writer.flush());
  // The count is a running total: a batch that succeeds neither raises nor resets it.
  EXPECT_EQ(writer.lostRecords(), 2u);
  Error err;
  auto c = host::data::Cursor::open(table, {}, &rt, err);
  ASSERT_TRUE(c) << err.message;
  EXPECT_EQ(c->recordCount(), 1);
}

TEST_F(LogFixture, SeveralProcessesAppendAtOnce) {
  const int kProcesses = 4, kEach = 100;
  for (int p = 0; p < kProcesses; ++p) {
    if (fork() == 0) {
      host::Runtime other;
      host::RuntimeScope s(other);
      other.settings().reprocess = 2;
      RequestLog theirs(other, path());
      Error e;
      int failed = 0;
      std::string query = "p";
      query += std::to_string(p);
      for (int i = 0; i < kEach; ++i) {
        if (!theirs.logRequest(query, "x", 0.01, false, "", e)) {
          ++failed;
          fprintf(stderr, "append failed: %d %s\n", e.number, e.message.c_str());
        }
      }
      // _exit skips the log's destructor, which would otherwise wait for the queue, so the child
      // has to flush explicitly.
      if (!theirs.flush()) ++failed;
      // The exit status carries the result, since a failed expectation in a child would not reach
      // the parent's test report.
      _exit(failed == 0 ? 0 : 1);
    }
  }
  for (int p = 0; p < kProcesses; ++p) {
    int status = 0;
    wait(&status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a process failed to write a record";
  }
  RequestLog log(rt, path());
  Error err;
  ASSERT_TRUE(log.setLogging(true, err));
  // 4 processes with 100 records each must give 400: none lost and none written twice.
  EXPECT_EQ(rows().size(), size_t(kProcesses * kEach));
}

// A log past the size that is checked whole: a start reads its description and its first and
// last records only, yet a foreign file or one damaged where the description or the newest
// records are is refused as before, and nothing is written to it.
TEST_F(LogFixture, ALargeLogIsCheckedInPartAndStillRefusedWhenDamaged) {
  const std::string file = host::data::Cursor::tableFileName(path());
  // Each case gets a fresh file, so damage from one does not reach the next. A failed ASSERT in
  // here leaves just the lambda, not the test.
  auto makeLargeLog = [&] {
    std::filesystem::remove(file);
    Error err;
    ASSERT_TRUE(host::data::Cursor::create(path(), RequestLog::fields(), &rt, err)) << err.message;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Each query text is 26 characters plus a number padded to 90, so 40,000 rows hold 4,640,000
    // bytes of it, more than the 4,194,304 of kLogWholeCheckUpTo.
    const char* fill =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
        "INSERT INTO data (_deleted, \"TIME\", \"QUERYSTR\", \"SCRIPT\", \"REMOTEADDR\", "
        "\"DURATION\", "
        "\"MEMUSED\", \"ERROR\") SELECT 0, '2026-12-22 06:30:00', "
        "printf('rvprocess~QueryMembers~&n=%090d', i), "
        "'vx.dll', '127.0.0.1', 0.01, '1234', 0 FROM n";
    ASSERT_EQ(sqlite3_exec(db, fill, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    ASSERT_GT(std::filesystem::file_size(file), kLogWholeCheckUpTo);
  };
  // A negative offset counts from the end of the file: -4 * 4096 overwrites the last 16,384 bytes.
  // Opening for both reading and writing keeps the rest of the content, where writing alone would
  // truncate it.
  auto overwrite = [&](int64_t offset, size_t n) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset >= 0 ? offset : int64_t(std::filesystem::file_size(file)) + offset);
    f << std::string(n, '\x5a');
  };
  struct Case {
    const char* what;
    std::function<void()> harm;
    bool opens;
  };
  const Case cases[] = {
      {"healthy", [] {}, true},
      {"newest records overwritten", [&] { overwrite(-4 * 4096, 4 * 4096); }, false},
      {"description overwritten", [&] { overwrite(4096, 5 * 4096); }, false},
      {"not a table",
       [&] {
         // 5 MiB is also past the limit, so this foreign file has to be caught by the partial
         // check.
         std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(5 << 20, 'x');
       },
       false},
  };
  for (const Case& c : cases) {
    makeLargeLog();
    c.harm();
    std::ifstream in(file, std::ios::binary);
    // The content is kept from before the open, to be compared after a refusal.
    std::string before((std::istreambuf_iterator<char>(in)), {});
    Error err;
    auto table = host::data::Cursor::open(path(), logOpenOptions(), &rt, err);
    EXPECT_EQ(bool(table), c.opens) << c.what << ": " << err.message;
    if (table) {
      EXPECT_EQ(table->recordCount(), 40000) << c.what;
      table.reset();
      continue;
    }
    EXPECT_EQ(err.number, host::data::kErrNotTable) << c.what << ": " << err.message;
    std::ifstream again(file, std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(again)), {});
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of file content.
    EXPECT_TRUE(before == after) << c.what << ": the file was written to";
  }
}

}  // namespace
}  // namespace server
