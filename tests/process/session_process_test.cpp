// One session table shared by real processes (two validate and save the same session over and
// over while a third adds stale sessions and times them out), and by the threads of one process.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/process/session_backend.h"

namespace process {
namespace {

pid_t spawn(std::vector<std::string> args) {
  pid_t pid = ::fork();
  if (pid == 0) {
    std::string exe = SESSION_PEER;
    std::vector<char*> argv{exe.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A new session in the backend's table, which this process then closes: its own handle would
// keep Reindex from exclusive use at the end; the peers open their own.
std::string newSessionForPeers(host::Runtime& rt, testing::TableBackend& backend) {
  std::string id;
  {
    auto s = backend.make();
    s->lDontSaveSession = true;
    id = s->NewSession(host::Value("ADMIN"));
  }
  host::data::dataSession(rt).closeAll();
  return id;
}

TEST(SessionProcesses, ConcurrentValidationSavesAndTimeouts) {
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  rt.settings().deleted = true;
  testing::TableBackend backend;
  std::string id = newSessionForPeers(rt, backend);
  ASSERT_EQ(id.size(), 9u);
  const int rounds = 300;
  std::string dir = backend.dir() + "/";
  pid_t a = spawn({dir, "validate", id, std::to_string(rounds), "A"});
  pid_t b = spawn({dir, "validate", id, std::to_string(rounds), "B"});
  pid_t t = spawn({dir, "timeout", id, "100"});
  EXPECT_EQ(waitFor(a), 0);
  EXPECT_EQ(waitFor(b), 0);
  EXPECT_EQ(waitFor(t), 0);

  EXPECT_EQ(backend.rows(id), 1) << "no record lost or duplicated";
  EXPECT_EQ(backend.rows(""), 1) << "every stale session was timed out";
  EXPECT_EQ(backend.stored(id, "hits").number(), 2 * rounds + 1) << "no hit lost";
  std::string vars = backend.stored(id, "vars").str();
  EXPECT_TRUE(vars == "<writer>A-" + std::to_string(rounds) + "</writer>\r" ||
              vars == "<writer>B-" + std::to_string(rounds) + "</writer>\r")
      << "a whole entry of one writer's last save: " << vars;

  // A later save wins over both.
  EXPECT_EQ(waitFor(spawn({dir, "validate", id, "1", "C"})), 0);
  EXPECT_EQ(backend.stored(id, "vars").str(), "<writer>C-1</writer>\r");
  // The file is sound: exclusive use, pack and index rebuild succeed and keep the session.
  auto s = backend.make();
  s->lDontSaveSession = true;
  EXPECT_TRUE(s->Reindex()) << s->lastError();
  EXPECT_TRUE(s->LocateSession(host::Value(id)));
}

// Requests that change nothing but the session's laston and hits: their touches are written by
// each process in batches, and processes that end in order leave every hit counted.
TEST(SessionProcesses, TouchesOfManyProcessesAddUp) {
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  rt.settings().deleted = true;
  testing::TableBackend backend;
  std::string id = newSessionForPeers(rt, backend);
  const int rounds = 400;
  std::string dir = backend.dir() + "/";
  std::vector<pid_t> peers;
  for (int p = 0; p < 4; ++p) peers.push_back(spawn({dir, "touch", id, std::to_string(rounds)}));
  for (pid_t p : peers) EXPECT_EQ(waitFor(p), 0);
  EXPECT_EQ(backend.rows(id), 1);
  EXPECT_EQ(backend.stored(id, "hits").number(), 4 * rounds + 1);
}

// Threads mode: every request of one browser validates and saves the same record at once.
TEST(SessionThreads, RequestsOfOneSessionAllSaveAndTheLastSaveIsWhole) {
  testing::TableBackend backend;
  std::string id;
  {
    host::Runtime rt;
    host::RuntimeScope scope(rt);
    auto s = backend.make();
    s->lDontSaveSession = true;
    id = s->NewSession(host::Value("ADMIN"));
  }
  ASSERT_EQ(id.size(), 9u);
  constexpr int kThreads = 8, kRounds = 100;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      host::Runtime rt;
      host::RuntimeScope scope(rt);
      rt.settings().deleted = true;  // the server's settings
      rt.settings().reprocess = 2;
      for (int i = 1; i <= kRounds; ++i) {
        auto s = backend.make();
        s->lDontSaveSession = true;
        if (!s->IsValidSession(host::Value(id))) {
          ++failures;
          continue;
        }
        s->SetSessionVar("writer", host::Value(std::to_string(t) + "-" + std::to_string(i)));
        if (!s->Save()) ++failures;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  rt.settings().deleted = true;
  EXPECT_EQ(backend.rows(id), 1) << "no record lost or duplicated";
  std::string vars = backend.stored(id, "vars").str();
  bool whole = false;
  for (int t = 0; t < kThreads; ++t)
    whole = whole ||
            vars == "<writer>" + std::to_string(t) + "-" + std::to_string(kRounds) + "</writer>\r";
  EXPECT_TRUE(whole) << "one thread's last save, whole: " << vars;
}

TEST(SessionProcesses, ConcurrentValidationSavesAndTimeoutsOnPostgres) {
  std::string why;
  if (!testing::PostgresBackend::available(why)) {
    if (host::testing::PostgresServer::findBinaries().empty()) GTEST_SKIP() << why;
    FAIL() << why;
  }
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  testing::PostgresBackend backend;
  ASSERT_TRUE(backend.reset(why)) << why;
  std::string id;
  {
    auto s = backend.make();
    s->lDontSaveSession = true;
    id = s->NewSession(host::Value("ADMIN"));
  }
  ASSERT_EQ(id.size(), 9u);
  const int rounds = 100;
  std::string target = "pg:" + testing::PostgresBackend::server()->connectString();
  pid_t a = spawn({target, "validate", id, std::to_string(rounds), "A"});
  pid_t b = spawn({target, "validate", id, std::to_string(rounds), "B"});
  pid_t t = spawn({target, "timeout", id, "50"});
  EXPECT_EQ(waitFor(a), 0);
  EXPECT_EQ(waitFor(b), 0);
  EXPECT_EQ(waitFor(t), 0);
  EXPECT_EQ(backend.rows(id), 1) << "no row lost or duplicated";
  EXPECT_EQ(backend.rows(""), 1) << "every stale session was timed out";
  std::string vars = backend.stored(id, "vars").str();
  EXPECT_TRUE(vars == "<writer>A-" + std::to_string(rounds) + "</writer>\r" ||
              vars == "<writer>B-" + std::to_string(rounds) + "</writer>\r")
      << vars;
  EXPECT_EQ(waitFor(spawn({target, "validate", id, "1", "C"})), 0);
  EXPECT_EQ(backend.stored(id, "vars").str(), "<writer>C-1</writer>\r") << "the later save wins";
}

}  // namespace
}  // namespace process
