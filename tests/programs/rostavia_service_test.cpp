// rostavia as an operator runs it: readiness and stop notices to a service manager, and the
// request log printed by `rostavia log`.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tests/spine/child_process.h"

namespace {

// Error output is joined to the normal output, so a caller can look for an error message in the
// result. The exit status is not reported.
std::string runLog(const std::string& args) {
  std::string cmd = std::string(ROSTAVIA_BIN) + " log " + args + " 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Counts line ends, so an empty text has 0 lines and a last line without its newline is not
// counted.
int lineCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// A datagram socket standing in for the service manager.
class NotifySocket {
 public:
  // Binding creates the socket's file, so this object must exist before the server starts or the
  // first notice has nowhere to go. The address is zeroed and the copy stops one byte short, which
  // keeps the path terminated.
  explicit NotifySocket(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }
  ~NotifySocket() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  // Returns one notice for each call, since a datagram socket keeps messages apart, or an empty
  // string when none comes in time.
  std::string next(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return {};
    char buf[256];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
  }

 private:
  std::string path_;
  int fd_ = -1;
};

TEST(RostaviaService, NoticesToTheServiceManagerAndTheLogPrinted) {
  std::string home = spine_test::makeTempDir();
  NotifySocket manager(home + "/notify.sock");
  ::setenv("NOTIFY_SOCKET", (home + "/notify.sock").c_str(), 1);
  // The child inherits the environment as it starts, so NOTIFY_SOCKET is set only around this
  // statement and the later `rostavia log` runs do not get it.
  auto child = std::make_unique<spine_test::ChildProcess>(std::vector<std::string>{
      ROSTAVIA_BIN, "serve", "--port", "0", "--workers", "1", "--home", home});
  ::unsetenv("NOTIFY_SOCKET");
  int port = spine_test::portFromLine(child->readLine(30000));
  ASSERT_GT(port, 0);
  EXPECT_EQ(manager.next(10000), "READY=1");

  for (const char* q : {"alpha", "beta", "gamma"})
    EXPECT_EQ(spine_test::get(port, std::string("/QueryMembers.drav?") + q).status, 200);
  // The log is written in batches: wait until all three are in.
  std::string all;
  // At most 100 rounds with a 50 ms pause, about 5 seconds plus the time the log commands take.
  for (int i = 0; i < 100 && lineCount(all) < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    all = runLog("--home " + home);
  }
  ASSERT_EQ(lineCount(all), 3) << all;
  EXPECT_NE(all.find("alpha"), std::string::npos);
  EXPECT_LT(all.find("alpha"), all.find("gamma"));  // oldest first
  std::string last = runLog("--tail 1 --home " + home);
  EXPECT_EQ(lineCount(last), 1) << last;
  EXPECT_NE(last.find("gamma"), std::string::npos) << last;
  EXPECT_EQ(runLog("--errors --home " + home), "");
  EXPECT_NE(runLog("--home " + home + "/missing").find("no start directory"), std::string::npos);

  EXPECT_EQ(child->stop(), 0);
  // The notice waits in the socket's queue, so it can be read after the server has exited.
  EXPECT_EQ(manager.next(10000), "STOPPING=1");
  child.reset();
  spine_test::removeTree(home);
}

}  // namespace
