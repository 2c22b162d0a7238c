// RostaviaApp on a file system that is full, made for real: a small tmpfs holds the start
// directory and a filler file takes the rest. Each write the pages make fails with a clear error
// page that names no directory, the stored data stays as it was, the next request is served, and
// everything works again once the filler is gone. A file-size limit makes writes fail with an
// error instead of ending the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/spine/child_process.h"
#include "tests/spine/member_session.h"

namespace {

namespace fs = std::filesystem;

const std::string kPassword = "full disk";

bool setPassword(const std::string& home) {
  FILE* p = popen(
      (std::string(ROSTAVIA_BIN) + " passwd DEMO --home " + home + " >/dev/null").c_str(), "w");
  if (!p) return false;
  std::fputs((kPassword + "\n").c_str(), p);
  return pclose(p) == 0;
}

// Export files anywhere under the start directory.
size_t exportFiles(const std::string& home) {
  size_t n = 0;
  for (auto& e : fs::recursive_directory_iterator(home)) {
    std::string ext = e.path().extension().string();
    n += ext == ".xls" || ext == ".pdf";
  }
  return n;
}

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    mount_ = spine_test::makeTempDir();
    ASSERT_FALSE(mount_.empty());
    if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=16m,mode=0700") != 0) {
      spine_test::removeTree(mount_);
      mount_.clear();
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    mounted_ = true;
    home_ = mount_ + "/home";
    ASSERT_TRUE(setPassword(home_));
    server_ = std::make_unique<spine_test::ChildProcess>(std::vector<std::string>{
        ROSTAVIA_BIN, "serve", "--port", "0", "--workers", "1", "--home", home_});
    port_ = spine_test::portFromLine(server_->readLine(30000));
    ASSERT_GT(port_, 0);
    logIn();
  }
  void logIn() {
    const auto in = spine_test::logInToMemberList(port_, "txtuserid=demo&txtpwd=FULL+DISK");
    ASSERT_FALSE(in.firstCookie.empty());
    ASSERT_NE(in.list.body.find("<h1>Members</h1>"), std::string::npos) << in.list.body;
    cookie_ = in.cookie;  // minted at log-in
    if (!in.token.empty()) token_ = in.token;
  }
  void TearDown() override {
    server_.reset();
    if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
    if (!mount_.empty()) spine_test::removeTree(mount_);
  }
  // Takes every free block of the file system, down to the last small one.
  void fill() {
    int fd = ::open((mount_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    std::vector<char> block(1 << 20, 'f');
    for (size_t size = block.size(); size >= 512; size /= 4)
      while (::write(fd, block.data(), size) == ssize_t(size)) {
      }
    ::close(fd);
  }
  void unfill() { ::unlink((mount_ + "/filler").c_str()); }

  std::string cityOf(int id) {
    auto page = spine_test::requestInSession(
        port_, "GET", "/MemberEdit.drav?Action=EDIT&ID=" + std::to_string(id), cookie_);
    std::smatch m;
    static const std::regex city("M_CITY\"[^>]*value=\"([^\"]*)\"");
    if (!std::regex_search(page.body, m, city)) return "(no city on the page) " + page.body;
    std::string c = m[1].str();
    return c.substr(0, c.find_last_not_of(' ') + 1);
  }

  std::string mount_, home_, cookie_;
  std::string token_;  // the session's form token, as a form field
  bool mounted_ = false;
  std::unique_ptr<spine_test::ChildProcess> server_;
  int port_ = 0;
};

TEST_F(FullDisk, EachWriteFailsWithAClearPageChangesNothingAndRecovers) {
  const std::string city = cityOf(12);
  ASSERT_FALSE(city.empty());
  ASSERT_NE(city, "Fulltown");
  const size_t exports = exportFiles(home_);
  enum class Who { Member, Nobody, Visitor };  // the member's session, none, a page visitor's
  struct Operation {
    const char* name;
    std::string method, target, form;
    std::string failurePage;  // on the full disk
    std::string successPage;  // once there is room again
    Who who = Who::Member;
  };
  const std::vector<Operation> operations = {
      // A session that could not be stored is not handed out.
      {"log-in", "POST", "/QueryMembers.drav", "txtuserid=demo&txtpwd=FULL+DISK",
       "The log-in could not be completed.", "<h1>Members</h1>", Who::Nobody},
      {"member save", "POST", "/MemberEdit.drav?ID=12", "btnAction=SAVE&M_CITY=Fulltown",
       "The member record could not be saved.", "Record Saved at "},
      {"spreadsheet export", "POST", "/QueryMembers.drav", "cboOutput=EXCEL", "Somethings wrong.",
       "Here is your Excel file."},
      {"PDF export", "POST", "/QueryMembers.drav", "cboOutput=PDF", "There was an error!",
       "Here is your PDF document"},
      // A script page's output goes through a file: cut short, it is an error, not a page.
      {"script page", "GET", "/big.vxs", "", "could not be written", "line 2000 of the page"},
      // The page counts visits in its session: the count it showed must be the one kept.
      {"session save", "GET", "/visit.vx", "", "Your session could not be saved.", "visit 2.",
       Who::Visitor},
      // A session that could not be ended still lets its holder in: the page says so. Last, as
      // it ends the member's session once there is room.
      {"log-out", "POST", "/Logout.drav", "", "The log-out could not be completed.",
       "type=\"password\""},
  };
  {
    std::ofstream page(home_ + "/wwwroot/big.vxs");
    page << "<% FOR lnLine = 1 TO 2000 %>line <%= lnLine %> of the page<br>\r\n<% ENDFOR %>";
  }
  ASSERT_NE(spine_test::requestInSession(port_, "GET", "/big.vxs", cookie_)
                .body.find("line 2000 of the page"),
            std::string::npos)
      << "the page runs (and is compiled) while there is room";
  {
    std::ofstream page(home_ + "/wwwroot/visit.vx");
    page << "<<session.SetSessionVar('n', TRANSFORM(INT(VAL(session.GetSessionVar('n'))) + 1))>>"
            "visit <<session.GetSessionVar('n')>>.";
  }
  auto firstVisit = spine_test::requestInSession(port_, "GET", "/visit.vx", "");
  ASSERT_NE(firstVisit.body.find("visit 1."), std::string::npos) << firstVisit.body;
  const std::string visitor = "QXSESSIONID=" + spine_test::sessionCookie(firstVisit, "QXSESSIONID");
  auto send = [&](const Operation& op) {
    switch (op.who) {
      case Who::Member:
        return spine_test::requestInSession(port_, op.method, op.target, cookie_, op.form + token_);
      case Who::Visitor:
        return spine_test::requestInSession(port_, op.method, op.target, visitor, op.form);
      case Who::Nobody:
        break;
    }
    return spine_test::requestInSession(port_, op.method, op.target, "", op.form);
  };
  fill();
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.name);
    auto reply = send(op);
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find(op.failurePage), std::string::npos) << reply.body;
    if (op.who == Who::Nobody) EXPECT_EQ(spine_test::sessionCookie(reply), "") << reply.head;
    EXPECT_EQ(reply.body.find(mount_), std::string::npos)
        << "a page shows a directory: " << reply.body;
    // Nothing changed, and the next request is served (with the session it had).
    EXPECT_EQ(cityOf(12), city);
    EXPECT_EQ(exportFiles(home_), exports);
  }
  unfill();
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.name);
    auto reply = send(op);
    EXPECT_NE(reply.body.find(op.successPage), std::string::npos) << reply.body;
    if (op.who == Who::Nobody) EXPECT_NE(spine_test::sessionCookie(reply), "") << reply.head;
  }
  logIn();
  EXPECT_EQ(cityOf(12), "Fulltown");
  EXPECT_EQ(exportFiles(home_), exports + 2);
}

// Records of the request log of this start directory whose query string holds text.
int logRecordsWith(const std::string& home, const std::string& text) {
  sqlite3* db = nullptr;
  int n = -1;
  if (sqlite3_open_v2((home + "/qxRequestLog.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM data WHERE querystr LIKE ?1", -1, &st,
                           nullptr) == SQLITE_OK) {
      std::string like = "%" + text + "%";
      sqlite3_bind_text(st, 1, like.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return n;
}

// The request log on a full disk: the requests are served, what cannot be logged is given up
// (never a stuck writer), and what comes once there is room is logged again.
TEST_F(FullDisk, TheRequestLogGoesOnOnceThereIsRoom) {
  fill();
  for (int i = 0; i < 5; ++i) {
    auto reply = spine_test::requestInSession(
        port_, "GET", "/QueryMembers.drav?whilefull" + std::to_string(i), cookie_);
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find("<h1>Members</h1>"), std::string::npos) << reply.body;
  }
  unfill();
  int logged = 0;
  for (int i = 0; i < 50 && logged == 0; ++i, ::usleep(100000)) {
    spine_test::requestInSession(port_, "GET", "/QueryMembers.drav?roomagain" + std::to_string(i),
                                 cookie_);
    logged = logRecordsWith(home_, "roomagain");
  }
  EXPECT_GT(logged, 0) << "nothing was logged once there was room";
  EXPECT_GE(logRecordsWith(home_, "whilefull"), 0);
}

TEST_F(FullDisk, AnUnknownListOutputIsAnErrorPage) {
  auto reply = spine_test::requestInSession(port_, "POST", "/QueryMembers.drav", cookie_,
                                            "cboOutput=XLS" + token_);
  EXPECT_NE(reply.body.find("Unknown output."), std::string::npos) << reply.body;
  EXPECT_EQ(reply.body.find("No Output was returned"), std::string::npos);
}

// Past a file-size limit the program reports the failed write and exits; the signal that the
// limit raises does not end it.
TEST(FileSizeLimit, AFailedWriteIsAnErrorNotASignal) {
  std::string home = spine_test::makeTempDir();
  ASSERT_FALSE(home.empty());
  std::string command = "prlimit --fsize=4096 " + std::string(ROSTAVIA_BIN) +
                        " passwd DEMO --home " + home + "/home >/dev/null 2>&1";
  FILE* p = popen(command.c_str(), "w");
  ASSERT_TRUE(p);
  std::fputs((kPassword + "\n").c_str(), p);
  int status = pclose(p);
  spine_test::removeTree(home);
  // The shell reports a command ended by a signal as 128 + the signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 128 + SIGXFSZ) << "ended by the file-size signal";
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_NE(WEXITSTATUS(status), 127) << "prlimit is missing";
}

}  // namespace
