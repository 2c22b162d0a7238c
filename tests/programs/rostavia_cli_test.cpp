// The rostavia program as a newcomer meets it: help for the program and each mode, mistakes
// reported on standard error with a non-zero exit before anything is written, and the printed
// address opening the application.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/spine/child_process.h"

namespace {

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

ProgramRun runRostavia(const std::string& args) {
  std::string errFile =
      std::filesystem::temp_directory_path() / ("rostavia-cli-" + std::to_string(::getpid()));
  std::string cmd = std::string(ROSTAVIA_BIN) + " " + args + " 2>" + errFile + " </dev/null";
  ProgramRun r;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  if (FILE* f = fopen(errFile.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.err.append(buf, n);
    fclose(f);
  }
  std::remove(errFile.c_str());
  return r;
}

TEST(RostaviaCommandLine, HelpForTheProgramAndEachMode) {
  struct Case {
    const char* args;
    const char* mentions;
  } cases[] = {
      {"--help", "serve"},
      {"serve --help", "--sample-members"},
      {"server --help", "--interval"},
      {"connector --help", "--port"},
      {"passwd --help", "USERID"},
      {"webuser --help", "USER"},
  };
  for (const Case& c : cases) {
    ProgramRun r = runRostavia(c.args);
    EXPECT_EQ(r.status, 0) << c.args << "\n" << r.err;
    EXPECT_NE(r.out.find(c.mentions), std::string::npos) << c.args << "\n" << r.out;
  }
}

TEST(RostaviaCommandLine, MistakesAreErrorsAndChangeNothing) {
  std::string home = spine_test::makeTempDir() + "/never-made";
  struct Case {
    std::string args;
    const char* says;
  } cases[] = {
      {"", "serve"},  // no mode: the help, on standard error
      {"bogus", "bogus"},
      {"serve --port abc --home " + home, "--port must be a number from 0 to 65535"},
      {"serve --workers 0 --home " + home, "--workers must be a number"},
      {"serve --mode fast --home " + home, "--mode is workers, threads or file"},
      {"serve --sample-members x --home " + home, "--sample-members must be a number"},
      {"serve --colour red --home " + home, "--colour"},
      {"serve --port", "--port"},
      {"passwd", "USERID"},
  };
  for (const Case& c : cases) {
    ProgramRun r = runRostavia(c.args);
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.args;
  }
  EXPECT_FALSE(std::filesystem::exists(home));
  spine_test::removeTree(std::filesystem::path(home).parent_path().string());
}

TEST(RostaviaCommandLine, ThePrintedAddressOpensTheMemberList) {
  std::string home = spine_test::makeTempDir();
  {
    spine_test::ChildProcess child(
        {ROSTAVIA_BIN, "serve", "--port", "0", "--workers", "1", "--home", home});
    std::string line = child.readLine(30000);
    int port = spine_test::portFromLine(line);
    ASSERT_GT(port, 0) << line;
    spine_test::HttpReply root = spine_test::get(port, "/");
    EXPECT_EQ(root.status, 302) << root.head;
    EXPECT_NE(root.head.find("Location: QueryMembers.drav\r\n"), std::string::npos) << root.head;
    spine_test::HttpReply list = spine_test::get(port, "/QueryMembers.drav");
    EXPECT_EQ(list.status, 200) << list.head;
    EXPECT_NE(list.body.find("type=\"password\""), std::string::npos) << list.body;
  }
  spine_test::removeTree(home);
}

// A command that ends cleanly leaves the tables as SQLite leaves them at the last close: no
// write-ahead log or its index beside them, on a new start directory (whose sample members are
// written in one long transaction) and on one that exists.
TEST(RostaviaCommandLine, PasswdLeavesNoLogFilesBesideTheTables) {
  std::string home = spine_test::makeTempDir();
  ASSERT_FALSE(home.empty());
  for (const char* run : {"new start directory", "existing one"}) {
    SCOPED_TRACE(run);
    FILE* p =
        popen((std::string(ROSTAVIA_BIN) + " passwd DEMO --home " + home + "/home >/dev/null 2>&1")
                  .c_str(),
              "w");
    ASSERT_TRUE(p);
    std::fputs("a new password\n", p);
    ASSERT_EQ(pclose(p), 0);
    std::vector<std::string> left;
    for (auto& e : std::filesystem::directory_iterator(home + "/home/data")) {
      std::string name = e.path().filename().string();
      if (name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal"))
        left.push_back(name);
    }
    EXPECT_TRUE(left.empty()) << left.front();
  }
  spine_test::removeTree(home);
}

}  // namespace
