// File mode with real processes: four `rostavia server` processes share one directory and
// serve 2,000 dropped request files exactly once; servers of different templates leave each
// other's files alone; and the HTTP front in file mode answers through them or times out.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "host/sys/file_io.h"
#include "http/request_message.h"
#include "tests/spine/child_process.h"

namespace {

namespace fs = std::filesystem;
using spine_test::ChildProcess;

// Gives each test a home directory with a temp directory inside, through which requests travel as
// files. drop() puts in a .TMP message, a server answers with an .OUT file and a .RET signal, and
// awaitSignals() counts the signals through inotify. The watch must exist before the files are
// dropped, since inotify reports nothing from before.
class FileMode : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = spine_test::makeTempDir();
    ASSERT_FALSE(home_.empty());
    temp_ = home_ + "/temp";
    fs::create_directories(temp_);
    ::chmod(temp_.c_str(), 0700);
  }
  void TearDown() override {
    // The servers stop first, so none of them still uses the directory while it is being removed.
    servers_.clear();
    spine_test::removeTree(home_);
  }
  void startServers(int count, const std::string& tmpl) {
    for (int i = 0; i < count; ++i) {
      servers_.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
          ROSTAVIA_BIN, "server", "--home", home_, "--temp", temp_, "--template", tmpl}));
      // Waiting for the "polling" line means that each server has reported itself before the next
      // one starts or a test goes on.
      ASSERT_NE(servers_.back()->readLine().find("polling"), std::string::npos);
    }
  }
  // Written under a hidden name and renamed, as the connector does.
  void drop(const std::string& tmpl, int n) {
    std::string id = tmpl + std::to_string(n);
    // For "VX_" and 5 the query is R5 and the answer belongs in VX_5.OUT, so each answer can be
    // traced to its request.
    std::string msg = http::buildMessage(
        {{"QUERY_STRING", "R" + std::to_string(n)}, {"Output File", id + ".OUT"}}, {}, false);
    // The rename stays within one directory and is atomic, so a server sees a .TMP file only when
    // it is complete.
    std::string hidden = temp_ + "/.drop-" + id;
    ASSERT_TRUE(host::sys::writeFile(hidden, msg));
    ASSERT_EQ(::rename(hidden.c_str(), (temp_ + "/" + id + ".TMP").c_str()), 0);
  }
  // Counts the return signals written (each close after writing) until expected or time-out.
  std::map<std::string, int> awaitSignals(int inotifyFd, size_t expected, int seconds) {
    std::map<std::string, int> seen;
    size_t total = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    alignas(inotify_event) char buf[65536];
    while (total < expected && std::chrono::steady_clock::now() < deadline) {
      pollfd p{inotifyFd, POLLIN, 0};
      // Wakes at least every 200 ms so that the loop can check its deadline even when no events
      // come.
      if (::poll(&p, 1, 200) <= 0) continue;
      ssize_t n = ::read(inotifyFd, buf, sizeof buf);
      for (ssize_t off = 0; off < n;) {
        auto* e = reinterpret_cast<inotify_event*>(buf + off);
        std::string name = e->len ? e->name : "";
        // total counts events and seen counts them by name. If one file were served twice, 2000
        // events would cover at most 1999 names, and the caller's size check would fail.
        if (name.size() > 4 && name.substr(name.size() - 4) == ".RET") ++seen[name], ++total;
        EXPECT_FALSE(e->mask & IN_Q_OVERFLOW) << "events were lost";
        // Records vary in length: len covers the name with its padding, and is 0 when there is no
        // name.
        off += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
    return seen;
  }
  size_t count(const std::string& suffix) {
    size_t n = 0;
    for (auto& e : fs::directory_iterator(temp_)) {
      std::string name = e.path().filename().string();
      n += name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
    }
    return n;
  }

  std::string home_, temp_;
  std::vector<std::unique_ptr<ChildProcess>> servers_;
};

TEST_F(FileMode, FourServersServeEachOfTwoThousandFilesExactlyOnce) {
  constexpr int kFiles = 2000;
  startServers(4, "VX_");
  int in = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(::inotify_add_watch(in, temp_.c_str(), IN_CLOSE_WRITE), 0);
  for (int i = 0; i < kFiles; ++i) drop("VX_", i);
  auto seen = awaitSignals(in, kFiles, 120);
  ::close(in);
  ASSERT_EQ(seen.size(), size_t(kFiles));
  for (auto& [name, times] : seen) EXPECT_EQ(times, 1) << name;
  // Steps of 97 check 21 answers spread over the range, from 0 to 1940, for the content of their
  // own request.
  for (int i = 0; i < kFiles; i += 97) {
    std::string out = host::sys::readFile(temp_ + "/VX_" + std::to_string(i) + ".OUT").value_or("");
    EXPECT_NE(out.find("Request: R" + std::to_string(i) + "</font>"), std::string::npos) << i;
  }
  EXPECT_EQ(count(".TMP"), 0u);
  EXPECT_EQ(count(".OUT"), size_t(kFiles));
  EXPECT_EQ(count(".RET"), size_t(kFiles));
  // One .OUT and one .RET for each request make 4000 entries, so a leftover hidden or working file
  // would be noticed.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp_), fs::directory_iterator()), 2 * kFiles);
}

TEST_F(FileMode, ServersOfDifferentTemplatesNeverTakeEachOthersFiles) {
  startServers(2, "AA_");
  int in = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(::inotify_add_watch(in, temp_.c_str(), IN_CLOSE_WRITE), 0);
  for (int i = 0; i < 100; ++i) drop("AA_", i), drop("BB_", i);
  // Only the AA servers run so far, so a hundred signals are all that can be expected, although
  // two hundred files were dropped.
  EXPECT_EQ(awaitSignals(in, 100, 60).size(), 100u);
  ::usleep(300 * 1000);  // more than an idle poll interval: the AA servers had their chance
  for (int i = 0; i < 100; ++i)
    EXPECT_TRUE(fs::exists(temp_ + "/BB_" + std::to_string(i) + ".TMP")) << i;
  EXPECT_EQ(count(".TMP"), 100u);
  startServers(2, "BB_");
  // The same watch still works here: the BB files were dropped earlier, but their .RET signals are
  // written only now.
  EXPECT_EQ(awaitSignals(in, 100, 60).size(), 100u);
  ::close(in);
  EXPECT_EQ(count(".TMP"), 0u);
}

TEST_F(FileMode, HttpFrontThroughServerProcessesAndItsTimeOut) {
  // The temporary stream closes at the end of this statement, so the settings are on disk before
  // the front starts. The one-second limit keeps the unanswered request below short.
  std::ofstream(home_ + "/vx.ini")
      << "[qxcgi]\nRequestTimeout = 1\nTempDirectory = " << temp_ << "\n";
  ChildProcess front({ROSTAVIA_BIN, "connector", "--port", "0", "--home", home_});
  int port = spine_test::portFromLine(front.readLine());
  ASSERT_GT(port, 0);
  struct stat st;
  ASSERT_EQ(::stat(temp_.c_str(), &st), 0);
  // Starting the front must leave the directory's owner-only mode from SetUp as it was.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // No server process is running yet, so this request has to run into the time limit.
  spine_test::HttpReply late = spine_test::get(port, "/page.xyz?nobody");
  EXPECT_EQ(late.status, 504);
  EXPECT_EQ(count(".TMP"), 0u);  // an unanswered message is withdrawn
  EXPECT_NE(host::sys::readFile(temp_ + "/vxErrors.txt").value_or("").find("no server answered"),
            std::string::npos);

  startServers(1, "VX_");
  spine_test::HttpReply r = spine_test::post(port, "/page.xyz?hello~x", "a=1");
  EXPECT_EQ(r.status, 200);
  // The same front now gets an answer, after its earlier time-out. The page shows the part before
  // the tilde in capitals.
  EXPECT_NE(r.body.find("Request: HELLO</font>"), std::string::npos) << r.body;
  // Unlike the tests that drop files themselves, where .OUT and .RET stay behind, a request
  // through the front leaves none of the three.
  EXPECT_EQ(count(".OUT") + count(".RET") + count(".TMP"), 0u);
}

}  // namespace
