// Ordinary SQLite clients beside a running server, as an operator uses them: a read-write look
// at every table the server keeps open (request log, sessions, members, phones, banners) costs no
// record written before or after it, and `.backup` under load copies an intact table with every
// save answered before it. In each pool mode, and in file mode with server processes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/spine/child_process.h"

namespace {

namespace fs = std::filesystem;
using spine_test::ChildProcess;

// A page that writes one record, numbered n, into the table named in its query string through
// the server's own objects: the application's business objects, the visitor's session (the
// request itself adds the log record).
const char* kWritePage = R"(<%
lcTable = request.QueryString("table")
lnN = INT(VAL(request.QueryString("n")))
llOk = .T.
DO CASE
CASE lcTable == "member"
  loBo = server.oMember
  loBo.GetBlankRecord()
  loBo.oData.PK = loBo.CreateNewId()
  loBo.oData.M_LNAME = "Look" + TRANSFORM(lnN)
  llOk = loBo.Save()
CASE lcTable == "phones"
  loBo = server.oPhones
  loBo.GetBlankRecord()
  loBo.oData.PK = loBo.CreateNewId()
  loBo.oData.MEMBER_PK = lnN
  loBo.oData.P_TYPE = "look"
  llOk = loBo.Save()
CASE lcTable == "banner"
  loBo = CREATEOBJECT("qxBanner", ADDBS(server.cAppStartPath))
  llOk = loBo.AddBanner("/look.png", "/look", "", "", "", 1, "LOOK", 0, "look" + TRANSFORM(lnN))
CASE lcTable == "session"
  session.SetSessionVar("look", TRANSFORM(lnN))
ENDCASE
%><%= IIF(llOk, "written " + lcTable + " " + TRANSFORM(lnN), "failed") %>)";

struct Table {
  const char* name;   // as the page knows it
  const char* file;   // below the start directory
  const char* count;  // the records the page wrote
};

const Table kTables[] = {
    {"log", "qxRequestLog.db", "SELECT count(*) FROM data WHERE QUERYSTR LIKE 'table=%'"},
    {"session", "qxSession.db", "SELECT count(*) FROM data WHERE vars LIKE '%<look>%'"},
    {"member", "data/member.db", "SELECT count(*) FROM data WHERE M_LNAME LIKE 'Look%'"},
    {"phones", "data/phones.db", "SELECT count(*) FROM data WHERE trim(P_TYPE) = 'look'"},
    {"banner", "qxBanners.db", "SELECT count(*) FROM data WHERE trim(TYPE) = 'LOOK'"},
};

std::string program(const std::string& name) {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string dir; std::getline(path, dir, ':');)
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return "/usr/bin/" + name;
}

// The Debian Python first: it has the sqlite3 module whatever else is on the path.
std::string python() {
  return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : program("python3");
}

// One answer of an SQL query, read by this process after the servers ended.
std::string queryText(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out = "(cannot open)";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    out = "(" + std::string(sqlite3_errmsg(db)) + ")";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      out.clear();
      while (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* v = sqlite3_column_text(st, 0);
        out += (out.empty() ? "" : "\n") + std::string(v ? reinterpret_cast<const char*>(v) : "");
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

class OutsideClient : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    home_ = spine_test::makeTempDir();
    ASSERT_FALSE(home_.empty());
    fs::create_directories(home_ + "/wwwroot");
    std::ofstream(home_ + "/wwwroot/write.vxs") << kWritePage;
    const bool fileMode = std::string(GetParam()) == "file";
    if (fileMode)
      std::ofstream(home_ + "/vx.ini")
          << "[qxcgi]\nRequestTimeout = 20\nTempDirectory = " << home_ << "/temp\n";
    front_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{ROSTAVIA_BIN, "serve", "--port", "0", "--workers", "2", "--mode",
                                 GetParam(), "--home", home_});
    std::string line;
    // The first start prints the sample log-in first.
    for (int i = 0; i < 3 && port_ == 0; ++i)
      port_ = spine_test::portFromLine(line = front_->readLine());
    ASSERT_GT(port_, 0) << line;
    for (int i = 0; fileMode && i < 2; ++i) {
      servers_.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
          ROSTAVIA_BIN, "server", "--home", home_, "--temp", home_ + "/temp", "--interval", "10"}));
      ASSERT_NE(servers_.back()->readLine().find("polling"), std::string::npos);
    }
  }
  void TearDown() override {
    stopServing();
    spine_test::removeTree(home_);
  }
  // An orderly stop of every server process, the front first; each ends with status 0.
  void stopServing() {
    if (front_) EXPECT_EQ(front_->stop(), 0);
    front_.reset();
    for (auto& s : servers_) EXPECT_EQ(s->stop(), 0);
    servers_.clear();
  }
  bool write(const std::string& table, int n) {
    spine_test::HttpReply r =
        spine_test::get(port_, "/write.vxs?table=" + table + "&n=" + std::to_string(n));
    return r.status == 200 &&
           r.body.find("written " + table + " " + std::to_string(n)) != std::string::npos;
  }
  std::string path(const Table& t) const { return home_ + "/" + t.file; }

  std::string home_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> front_;
  std::vector<std::unique_ptr<ChildProcess>> servers_;
};

TEST_P(OutsideClient, ALookWithAReadWriteClientLosesNoRecord) {
  constexpr int kEach = 20;
  int written = 0;
  auto writeEach = [&](int from) {
    for (const Table& t : kTables)
      for (int n = from; n < from + kEach; ++n) {
        EXPECT_TRUE(write(t.name, n)) << t.name << " " << n;
        ++written;
      }
  };
  writeEach(0);
  // The log is written on its own clock: let the first records reach the file.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // The look: a read-write connection of another process to each file, a count, a close.
  std::vector<std::string> args = {
      python(), "-c",
      "import sqlite3, sys\n"
      "counts = []\n"
      "for f in sys.argv[1:]:\n"
      "    c = sqlite3.connect(f)\n"
      "    counts.append(str(c.execute('select count(*) from data').fetchone()[0]))\n"
      "    c.close()\n"
      "print('looked', ' '.join(counts), flush=True)\n"};
  for (const Table& t : kTables) args.push_back(path(t));
  {
    ChildProcess look(args);
    EXPECT_EQ(look.readLine().rfind("looked ", 0), 0u);
  }
  // A client that took itself for the last one would have checkpointed and removed the log
  // files under the server.
  for (const Table& t : kTables)
    EXPECT_TRUE(fs::exists(path(t) + "-wal")) << t.file << " lost its -wal";

  writeEach(kEach);
  stopServing();
  // Every request made a log record; every write page its record.
  for (const Table& t : kTables) {
    const int expected = std::string(t.name) == "log" ? written : 2 * kEach;
    EXPECT_EQ(queryText(path(t), t.count), std::to_string(expected)) << t.file;
    EXPECT_EQ(queryText(path(t), "PRAGMA integrity_check"), "ok") << t.file;
  }
}

TEST_P(OutsideClient, BackupUnderLoadIsIntactAndHoldsEverySaveAnsweredBeforeIt) {
  const std::string members = home_ + "/data/member.db", log = home_ + "/qxRequestLog.db";
  const std::string memberCopy = home_ + "/member-copy.db", logCopy = home_ + "/log-copy.db";
  // Load for about three seconds from four connections: member saves and their log records.
  auto load = std::make_unique<ChildProcess>(std::vector<std::string>{
      program("wrk"), "-t2", "-c4", "-d3s",
      "http://127.0.0.1:" + std::to_string(port_) + "/write.vxs?table=member&n=0"});
  // Saves of our own, each answered before the next, numbered from 1.
  int n = 1;
  auto saveFor = [&](std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      ASSERT_TRUE(write("member", n)) << n;
      ++n;
    }
  };
  saveFor(std::chrono::milliseconds(1000));
  const int answeredBeforeBackup = n - 1;
  {
    ChildProcess backup(
        {program("sqlite3"), members, ".backup " + memberCopy, "SELECT 'backed up';"});
    EXPECT_EQ(backup.readLine(20000), "backed up");
  }
  {
    ChildProcess backup({program("sqlite3"), log, ".backup " + logCopy, "SELECT 'backed up';"});
    EXPECT_EQ(backup.readLine(20000), "backed up");
  }
  saveFor(std::chrono::milliseconds(500));
  const int answered = n - 1;
  std::string loadReport;
  for (std::string line; !(line = load->readLine(15000)).empty();) loadReport += line + "\n";
  load.reset();
  stopServing();

  ASSERT_GT(answeredBeforeBackup, 0);
  EXPECT_EQ(queryText(memberCopy, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(queryText(logCopy, "PRAGMA integrity_check"), "ok");
  auto numbered = [](const std::string& file, int upTo) {
    std::set<std::string> found;
    std::stringstream rows(
        queryText(file, "SELECT trim(M_LNAME) FROM data WHERE M_LNAME LIKE 'Look%'"));
    for (std::string row; std::getline(rows, row);) found.insert(row);
    int missing = 0;
    for (int i = 1; i <= upTo; ++i) missing += !found.count("Look" + std::to_string(i));
    return missing;
  };
  EXPECT_EQ(numbered(memberCopy, answeredBeforeBackup), 0) << "of " << answeredBeforeBackup;
  EXPECT_EQ(numbered(members, answered), 0) << "of " << answered;
  // The load's saves went in as well: the copy has more than ours.
  EXPECT_NE(loadReport.find("requests in"), std::string::npos) << loadReport;
  EXPECT_GT(
      std::stoi(queryText(memberCopy, "SELECT count(*) FROM data WHERE trim(M_LNAME) = 'Look0'")),
      0);
}

INSTANTIATE_TEST_SUITE_P(Modes, OutsideClient, ::testing::Values("workers", "threads", "file"));

}  // namespace
