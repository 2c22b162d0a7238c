// The request log table: records, clearing under exclusive use, the browser's filter, and
// several processes appending at once.
#include "server/request_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/sys/test_dir.h"

namespace server {
namespace {

using host::Error;
using host::Value;

struct LogFixture : ::testing::Test {
  host::sys::TestDir dir;
  host::Runtime rt;
  host::RuntimeScope scope{rt};
  std::string path() { return dir / "qxRequestLog"; }

  // All records: querystr|remoteaddr|duration|error|script
  std::vector<std::string> rows() {
    RequestLog(rt, path()).flush();
    auto& s = host::data::dataSession(rt);
    host::data::Cursor* c = s.find(kLogAlias);
    std::vector<std::string> out;
    if (!c) return {"(log not open)"};
    Error err;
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
  ASSERT_TRUE(log.logRequest("", "", 150, false, "", err)) << err.message;
  ASSERT_TRUE(log.logRequest("Error 12: Variable 'x' is not found.", "Local", 0, true, "", err));
  std::vector<std::string> expected = {
      "rvprocess~QueryMembers|127.0.0.1|0.25|.F.|vx.dll",
      "|Unknown|99.99|.F.|",
      "Error 12: Variable 'x' is not found.|Local|0.00|.T.|",
  };
  EXPECT_EQ(rows(), expected);
  EXPECT_EQ(log.recordCountText(), "3 Total Records");
  EXPECT_EQ(host::data::dataSession(rt).find(kLogAlias)->fields().size(), 7u);
}

TEST_F(LogFixture, ErrorsViewFiltersByTextNotByFlag) {
  RequestLog log(rt, path());
  Error err;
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
    close(release[1]);
    host::Runtime other;
    host::RuntimeScope s(other);
    RequestLog theirs(other, path());
    Error e;
    bool opened = theirs.setLogging(true, e);
    char c = opened ? 'r' : 'x';
    (void)!write(ready[1], &c, 1);
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'r') << "the other process could not open the log";

  RequestLog log(rt, path());
  Error err;
  ASSERT_TRUE(log.logRequest("one", "a", 0, false, "", err)) << err.message;
  EXPECT_EQ(log.clear(false), "Unable to open Request Log file exclusively...");
  EXPECT_FALSE(log.isOpen()) << "logging stays as it was asked to be";
  ASSERT_TRUE(log.setLogging(true, err));
  EXPECT_EQ(rows().size(), 1u) << "nothing is removed";
  close(release[1]);
  waitpid(child, nullptr, 0);

  log.setLogging(false, err);
  EXPECT_EQ(log.clear(true), "Request Log cleared...");
  ASSERT_TRUE(log.isOpen()) << "logging is on afterwards";
  EXPECT_TRUE(rows().empty());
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
      if (!theirs.flush()) ++failed;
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
  EXPECT_EQ(rows().size(), size_t(kProcesses * kEach));
}

}  // namespace
}  // namespace server
