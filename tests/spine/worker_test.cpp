// Worker supervision with real processes: a worker killed with SIGKILL mid-request costs only
// that request (502, a log line) and is replaced, and a message queued behind it is served by
// another; an idle worker that dies is replaced before the next request; workers are recycled
// after N requests and on the release command, and a worker serves on until its successor is ready.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <thread>

#include "connector/connector.h"
#include "connector/worker_backend.h"
#include "host/sys/file_io.h"
#include "tests/spine/child_process.h"

namespace {

using connector::WorkerBackend;

class Workers : public ::testing::Test {
 protected:
  void start(int size, int recycleAfter, int timeoutMs = 20000, int networkThreads = 0,
             int startDelayMs = 0) {
    dir_ = spine_test::makeTempDir();
    connector::Config c;
    c.port = 0;
    c.networkThreads = networkThreads;
    c.documentRoot = dir_;
    c.tempDirectory = dir_;
    front_ = std::make_unique<connector::Connector>(c);
    WorkerBackend::Options o;
    o.argv = {SLOW_WORKER_BIN, "--home", dir_};
    if (startDelayMs > 0)
      o.argv.insert(o.argv.end(), {"--start-delay-ms", std::to_string(startDelayMs)});
    o.size = size;
    o.recycleAfter = recycleAfter;
    o.requestTimeoutMs = timeoutMs;
    o.log = &front_->errorLog();
    auto b = std::make_unique<WorkerBackend>(o);
    workers_ = b.get();
    front_->setBackend(std::move(b));
    std::string error;
    ASSERT_TRUE(front_->start(&error)) << error;
  }
  void TearDown() override {
    front_.reset();
    spine_test::removeTree(dir_);
  }
  int ok() { return spine_test::get(front_->port(), "/a.drav?x").status; }
  // The worker that served a request.
  pid_t servedBy() {
    spine_test::HttpReply r = spine_test::get(front_->port(), "/a.drav?pid");
    return r.status == 200 && r.body.rfind("pid ", 0) == 0 ? pid_t(std::atoi(r.body.c_str() + 4))
                                                           : -1;
  }
  // A request whose page sleeps 30 s, on its way to a worker.
  std::future<spine_test::HttpReply> startSlowRequest() {
    return std::async(std::launch::async,
                      [this] { return spine_test::get(front_->port(), "/a.drav?sleep", {}); });
  }
  // The workers busy with a request, once there is one (empty after 5 s without).
  std::vector<pid_t> busyWorkers() {
    std::vector<pid_t> busy;
    for (int i = 0; i < 500 && busy.empty(); ++i) {
      busy = workers_->busyPids();
      if (busy.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return busy;
  }
  // Waits until the pool is one worker other than old, and returns it.
  pid_t soleWorkerOtherThan(pid_t old) {
    for (int i = 0; i < 500; ++i) {
      auto pids = workers_->allPids();
      if (pids.size() == 1 && pids[0] != old) return pids[0];
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  std::string dir_;
  std::unique_ptr<connector::Connector> front_;
  WorkerBackend* workers_ = nullptr;
};

TEST_F(Workers, AKilledWorkerCostsOnlyItsRequest) {
  start(2, 0, 20000, 1);  // one network thread: a request could wait behind the slow one
  auto before = workers_->allPids();
  ASSERT_EQ(before.size(), 2u);
  auto slow = startSlowRequest();
  std::vector<pid_t> busy = busyWorkers();
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_EQ(ok(),
            200);  // the other worker serves it meanwhile: no request waits behind a slow page
  ASSERT_EQ(::kill(busy[0], SIGKILL), 0);
  spine_test::HttpReply r = slow.get();
  EXPECT_EQ(r.status, 502);
  EXPECT_NE(r.body.find("ended while serving"), std::string::npos);
  std::string log = host::sys::readFile(dir_ + "/vxErrors.txt").value_or("");
  EXPECT_NE(log.find("worker " + std::to_string(busy[0]) + " ended while serving a request"),
            std::string::npos)
      << log;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ok(), 200);
  auto after = workers_->allPids();
  EXPECT_EQ(after.size(), 2u);
  EXPECT_EQ(std::count(after.begin(), after.end(), busy[0]), 0);
}

TEST_F(Workers, AMessageQueuedBehindTheKilledRequestIsServedByTheReplacement) {
  start(1, 0, 20000,
        1);  // one network thread, so the second message goes onto the busy worker's socket
  auto slow = startSlowRequest();
  std::vector<pid_t> busy = busyWorkers();
  ASSERT_EQ(busy.size(), 1u);
  // The only worker is busy: this message waits on its socket behind the slow one.
  auto queued = std::async(std::launch::async, [&] { return ok(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(::kill(busy[0], SIGKILL), 0);
  EXPECT_EQ(slow.get().status, 502);
  EXPECT_EQ(queued.get(), 200);
  EXPECT_EQ(ok(), 200);
}

TEST_F(Workers, IdleWorkersMoveBetweenLoopsAndOneThatDiesIdleIsReplacedAtOnce) {
  start(2, 0, 20000, 4);  // connections go to the four loops in turn; idle workers change loops
  for (int i = 0; i < 12; ++i) EXPECT_EQ(ok(), 200);
  auto idle = workers_->allPids();
  ASSERT_EQ(idle.size(), 2u);
  for (pid_t pid : idle) ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // The loop that watches each idle worker sees it go and starts another before any request.
  std::vector<pid_t> now;
  for (int i = 0; i < 300; ++i) {
    now = workers_->allPids();
    if (now.size() == 2 && std::none_of(now.begin(), now.end(), [&](pid_t p) {
          return std::count(idle.begin(), idle.end(), p) > 0;
        }))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (pid_t pid : idle) EXPECT_EQ(std::count(now.begin(), now.end(), pid), 0);
  EXPECT_NE(host::sys::readFile(dir_ + "/vxErrors.txt").value_or("").find("ended between requests"),
            std::string::npos);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(ok(), 200);
}

TEST_F(Workers, RecycledAfterNRequestsAndOnReleaseOnceTheSuccessorIsReady) {
  // A new worker takes 400 ms to start; until it is ready the old one serves every request.
  start(1, 3, 20000, 0, 400);
  auto first = workers_->allPids();
  ASSERT_EQ(first.size(), 1u) << "the pool is ready when the connector starts";
  EXPECT_EQ(servedBy(), first[0]);
  EXPECT_EQ(ok(), 200);
  EXPECT_EQ(workers_->allPids(), first);
  EXPECT_EQ(servedBy(), first[0]);  // the third request: its successor starts now
  EXPECT_EQ(workers_->allPids().size(), 2u);
  EXPECT_EQ(servedBy(), first[0]);
  pid_t second = soleWorkerOtherThan(first[0]);
  ASSERT_GT(second, 0) << "the successor took over and the old worker left";
  EXPECT_EQ(servedBy(), second);

  EXPECT_EQ(spine_test::get(front_->port(), "/vxload/vx.dll?_maintain~release").status, 200);
  EXPECT_EQ(servedBy(), second) << "released, it serves until its successor is ready";
  pid_t third = soleWorkerOtherThan(second);
  ASSERT_GT(third, 0);
  EXPECT_EQ(servedBy(), third);
  EXPECT_EQ(host::sys::readFile(dir_ + "/vxErrors.txt").value_or(""), "")
      << "recycling is no error";
}

TEST(WorkerStart, APoolWhoseWorkersEndWhileStartingIsNotReadyAndSaysWhy) {
  std::string dir = spine_test::makeTempDir();
  {
    connector::ErrorLog log;
    log.setDirectory(dir);
    WorkerBackend::Options o;
    o.argv = {SLOW_WORKER_BIN, "--fail-start"};
    o.size = 2;
    o.log = &log;
    WorkerBackend pool(o);
    EXPECT_FALSE(pool.ok());
    std::string text = host::sys::readFile(dir + "/vxErrors.txt").value_or("");
    EXPECT_NE(text.find("ended while starting"), std::string::npos) << text;
  }
  spine_test::removeTree(dir);
}

TEST_F(Workers, AHungWorkerIsReplacedAfterTheRequestTimeOut) {
  start(1, 0, 500);
  auto first = workers_->allPids();
  spine_test::HttpReply r = spine_test::get(front_->port(), "/a.drav?sleep");
  EXPECT_EQ(r.status, 504);
  EXPECT_NE(host::sys::readFile(dir_ + "/vxErrors.txt").value_or("").find("did not answer"),
            std::string::npos);
  EXPECT_NE(workers_->allPids(), first);
  EXPECT_EQ(ok(), 200);
}

}  // namespace
