// File mode when a server process dies: a request whose server was killed mid-request is answered
// 502 at once, one whose server died before starting on it is served by another, a new server
// removes what killed ones half-wrote, and under load with servers killed nothing is served twice
// and nothing is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/core/runtime.h"
#include "host/sys/claim_marker.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "server/file_timer.h"
#include "server/server.h"
#include "tests/spine/child_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using spine_test::ChildProcess;

// The connector's own error log lives in the temp directory; everything else there is traffic.
constexpr const char* kErrorLog = "vxErrors.txt";

class PollerDeath : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = spine_test::makeTempDir();
    ASSERT_FALSE(home_.empty());
    temp_ = home_ + "/temp";
    fs::create_directories(temp_);
    ::chmod(temp_.c_str(), 0700);
    std::ofstream(home_ + "/vx.ini")
        << "[qxcgi]\nRequestTimeout = 30\nTempDirectory = " << temp_ << "\n";
  }
  void TearDown() override {
    servers_.clear();
    front_.reset();
    spine_test::removeTree(home_);
  }
  int startFront() {
    front_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{ROSTAVIA_BIN, "connector", "--port", "0", "--home", home_});
    return spine_test::portFromLine(front_->readLine());
  }
  void startServer() {
    servers_.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
        ROSTAVIA_BIN, "server", "--home", home_, "--temp", temp_, "--template", "VX_"}));
    ASSERT_NE(servers_.back()->readLine().find("polling"), std::string::npos);
  }
  std::vector<std::string> trafficFiles() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(temp_)) {
      std::string name = e.path().filename().string();
      if (name != kErrorLog) names.push_back(name);
    }
    return names;
  }
  // The traffic files once they are gone, or as they are after five seconds: a server that
  // answered lets go of its claim marker just after its return signal, so a moment after the
  // reply.
  std::vector<std::string> trafficFilesOnceSettled() {
    auto deadline = Clock::now() + std::chrono::seconds(5);
    std::vector<std::string> names = trafficFiles();
    while (!names.empty() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      names = trafficFiles();
    }
    return names;
  }

  std::string home_, temp_;
  std::unique_ptr<ChildProcess> front_;
  std::vector<std::unique_ptr<ChildProcess>> servers_;
};

enum class KilledWhen { BeforeEmptyingTheRequest, AfterStartingOnIt };

// The first request file in a directory, once there is one (or empty after ten seconds).
std::string awaitRequestFile(const std::string& dir) {
  for (int i = 0; i < 2000; ++i, ::usleep(5000))
    for (auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".TMP") return e.path().string();
  return {};
}

// A server process that takes the next request and is killed there. After starting on it, the
// claim is the real poller's (qxFileTimer in a server of its own); before, it is the poller's
// first steps: the request file's lock and the claim marker, the file not yet emptied. Forked
// before the test starts any thread; ready gets a byte once the request is claimed.
pid_t startHangingServer(const std::string& home, const std::string& temp, KilledWhen when,
                         int& ready) {
  int p[2];
  if (::pipe(p) != 0) return -1;
  pid_t pid = ::fork();
  if (pid != 0) {
    ::close(p[1]);
    ready = p[0];
    return pid;
  }
  ::close(p[0]);
  bool claimed = false;
  host::sys::ClaimMarker marker;
  if (when == KilledWhen::BeforeEmptyingTheRequest) {
    std::string requestFile = awaitRequestFile(temp);
    int fd = ::open(requestFile.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    claimed = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0 &&
              marker.take(host::sys::forceExtension(requestFile, "RUN"));
    if (claimed && ::write(p[1], "+", 1) == 1) ::pause();
    ::_exit(1);
  }
  host::Runtime runtime;
  host::RuntimeScope scope(runtime);
  server::registerServerClasses();
  auto s = host::make<server::qxServer>();
  s->lShowServerForm = false;
  fs::create_directories(home + "/hung");
  s->setStartPath(home + "/hung");
  s->cTempFilePath = temp + "/";
  claimed = s->Init() && !awaitRequestFile(temp).empty() &&
            !s->tmrFileTimer->CheckForMessageFile().empty();
  if (claimed && ::write(p[1], "+", 1) == 1) ::pause();
  ::_exit(1);
}

TEST_F(PollerDeath, KilledMidRequestIs502AtOnceKilledBeforeStartingIsServedByAnother) {
  int port = startFront();
  ASSERT_GT(port, 0);
  struct Case {
    KilledWhen when;
    int status;
  };
  for (Case c : {Case{KilledWhen::AfterStartingOnIt, 502},
                 Case{KilledWhen::BeforeEmptyingTheRequest, 200}}) {
    SCOPED_TRACE(int(c.when));
    int ready = -1;
    pid_t hung = startHangingServer(home_, temp_, c.when, ready);
    ASSERT_GT(hung, 0);
    spine_test::HttpReply reply;
    std::thread client([&] { reply = spine_test::get(port, "/page.xyz?victim"); });
    char claimed = 0;
    EXPECT_EQ(::read(ready, &claimed, 1), 1);
    ::close(ready);
    ::kill(hung, SIGKILL);
    ::waitpid(hung, nullptr, 0);
    auto killed = Clock::now();
    if (c.status == 200) startServer();
    client.join();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_LT(took.count(), 2000);
    if (c.status == 200) {
      EXPECT_NE(reply.body.find("Request: VICTIM</font>"), std::string::npos) << reply.body;
    }
    EXPECT_EQ(trafficFilesOnceSettled(), std::vector<std::string>{});
    servers_.clear();
  }
  EXPECT_NE(
      host::sys::readFile(temp_ + "/" + kErrorLog).value_or("").find("ended before it answered"),
      std::string::npos);
}

TEST_F(PollerDeath, AServerAtStartRemovesTempFilesOfEndedProcessesOnly) {
  pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  std::string dead = temp_ + "/VX_a.OUT.tmp" + std::to_string(ended) + "_3";
  std::string live = temp_ + "/VX_b.OUT.tmp" + std::to_string(::getpid()) + "_0";
  std::string lookalike = temp_ + "/notes.tmp" + std::to_string(ended) + "_x";
  for (auto& f : {dead, live, lookalike}) ASSERT_TRUE(host::sys::writeFile(f, "half"));
  startServer();
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(lookalike));
}

// A request the front gave up on (504) while its server still worked on it: the server's late
// output and signal do not stay in the temp directory, and the server serves the next request.
TEST_F(PollerDeath, ALateReplyAfterTheTimeOutIsRemoved) {
  std::ofstream(home_ + "/vx.ini")
      << "[qxcgi]\nRequestTimeout = 1\nTempDirectory = " << temp_ << "\n";
  int port = startFront();
  ASSERT_GT(port, 0);
  startServer();
  std::ofstream(home_ + "/wwwroot/slow.vxs")
      << "<%\nlnEnd = SECONDS() + 2\nDO WHILE SECONDS() < lnEnd\nENDDO\n%>slow";
  auto sent = Clock::now();
  spine_test::HttpReply late = spine_test::get(port, "/slow.vxs");
  EXPECT_EQ(late.status, 504) << late.body;
  // The page has ended by then; its reply is removed within a look or two.
  // The files of the exchange; the server keeps its page folder there.
  auto exchangeFiles = [&] {
    std::vector<std::string> names;
    for (const std::string& name : trafficFiles())
      if (!fs::is_directory(temp_ + "/" + name)) names.push_back(name);
    return names;
  };
  std::this_thread::sleep_until(sent + std::chrono::milliseconds(2500));
  std::vector<std::string> left = exchangeFiles();
  for (int look = 0; look < 40 && !left.empty(); ++look, ::usleep(50000)) left = exchangeFiles();
  EXPECT_EQ(left, std::vector<std::string>{});
  spine_test::HttpReply next = spine_test::get(port, "/page.xyz?after");
  EXPECT_EQ(next.status, 200);
  EXPECT_NE(next.body.find("Request: AFTER</font>"), std::string::npos) << next.body;
  // Its server lets go of the claim marker just after its return signal.
  left = exchangeFiles();
  for (int look = 0; look < 100 && !left.empty(); ++look, ::usleep(50000)) left = exchangeFiles();
  EXPECT_EQ(left, std::vector<std::string>{});
}

// Whether a process has a claim marker open: it is mid-request.
bool servingARequest(pid_t pid) {
  std::error_code ec;
  for (auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    if (fs::read_symlink(e.path(), ec).extension() == ".RUN") return true;
  return false;
}

TEST_F(PollerDeath, TwoThousandRequestsWithFiveServersKilledNothingServedTwiceNothingLeft) {
  constexpr int kRequests = 2000, kClients = 8, kServers = 4, kKills = 5;
  int port = startFront();
  ASSERT_GT(port, 0);
  // A page that takes a few milliseconds, so that the servers are busy and a kill lands
  // mid-request.
  std::ofstream(home_ + "/wwwroot/busy.vxs")
      << "<%\nlnI = 0\nDO WHILE lnI < 5000\n  lnI = lnI + 1\nENDDO\n%>"
         "Request: <%= HTMLENCODE(request.QueryString(\"id\")) %>.\n";
  for (int i = 0; i < kServers; ++i) startServer();
  int in = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(::inotify_add_watch(in, temp_.c_str(), IN_CLOSE_WRITE), 0);
  std::map<std::string, int> signals;  // return signals written, by name
  std::atomic<bool> watching{true};
  std::thread watcher([&] {
    alignas(inotify_event) char buf[65536];
    while (watching) {
      pollfd p{in, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      ssize_t n = ::read(in, buf, sizeof buf);
      for (ssize_t off = 0; off < n;) {
        auto* e = reinterpret_cast<inotify_event*>(buf + off);
        std::string name = e->len ? e->name : "";
        if (name.size() > 4 && name.substr(name.size() - 4) == ".RET") ++signals[name];
        EXPECT_FALSE(e->mask & IN_Q_OVERFLOW) << "events were lost";
        off += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
  });

  struct Outcome {
    int status = 0;
    bool ownReply = false;
    Clock::time_point answered;
  };
  std::vector<Outcome> outcomes(kRequests);
  std::atomic<int> next{0}, done{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t)
    clients.emplace_back([&] {
      for (int i; (i = next++) < kRequests;) {
        spine_test::HttpReply r = spine_test::get(port, "/page.xyz?R" + std::to_string(i));
        outcomes[i] = {
            r.status,
            r.body.find("Request: R" + std::to_string(i) + "</font>") != std::string::npos,
            Clock::now()};
        ++done;
      }
    });
  std::vector<Clock::time_point> kills;
  for (int k = 1; k <= kKills; ++k) {
    while (done < k * kRequests / (kKills + 1)) ::usleep(1000);
    size_t victim = size_t(k) % servers_.size();
    for (int wait = 0; wait < 1000 && !servingARequest(servers_[victim]->pid()); ++wait)
      ::usleep(1000);
    ::kill(servers_[victim]->pid(), SIGKILL);
    kills.push_back(Clock::now());
    servers_.erase(servers_.begin() + long(victim));  // reaped: a new server sees it ended
    startServer();
  }
  for (auto& c : clients) c.join();
  watching = false;
  watcher.join();
  ::close(in);

  int ok = 0, failed = 0;
  for (int i = 0; i < kRequests; ++i) {
    const Outcome& o = outcomes[size_t(i)];
    if (o.status == 200) {
      ++ok;
      EXPECT_TRUE(o.ownReply) << i;
      continue;
    }
    ++failed;
    EXPECT_EQ(o.status, 502) << i;
    // Answered within 2 s of the kill that cost it.
    bool soon = false;
    for (auto k : kills) soon |= o.answered >= k && o.answered - k < std::chrono::seconds(2);
    EXPECT_TRUE(soon) << i;
  }
  EXPECT_LE(failed, kKills);  // at most the one request each killed server was serving
  EXPECT_GE(failed, 1);       // the kills did land mid-request
  EXPECT_EQ(ok + failed, kRequests);
  for (auto& [name, times] : signals) EXPECT_EQ(times, 1) << name << " served twice";
  EXPECT_EQ(trafficFilesOnceSettled(), std::vector<std::string>{});
  std::printf("%d answered 200, %d answered 502 after %d servers were killed\n", ok, failed,
              kKills);
}

}  // namespace
