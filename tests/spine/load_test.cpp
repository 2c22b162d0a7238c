// The HTTP front under load, through `rostavia serve` on loopback: large bodies arrive byte for
// byte while the front's memory stays bounded (bodies past a threshold wait in temporary files),
// the room for bodies is a budget that answers 503 when spent, and clients holding hundreds of
// slow connections from several addresses neither lock a normal client out nor keep a body
// trickling for ever. Loads are bounded in count and time; every address is a loopback one.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/sys/file_io.h"
#include "tests/spine/child_process.h"

namespace {

namespace fs = std::filesystem;
using spine_test::ChildProcess;
using spine_test::HttpReply;
using Clock = std::chrono::steady_clock;

// A connection to 127.0.0.1:port from the loopback address source; -1 when refused.
int connectFrom(const char* source, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(size_t(n));
  }
  return true;
}

// Reads until the server closes; the status of the reply, 0 without one.
int readStatus(int fd, int timeoutMs) {
  std::string data;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[16384];
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, size_t(n));
  }
  return data.rfind("HTTP/", 0) == 0 ? std::atoi(data.c_str() + data.find(' ') + 1) : 0;
}

// A POST of body from source, answered or not: the reply's status.
int postFrom(const char* source, int port, const std::string& target, std::string_view body,
             int timeoutMs = 60000) {
  int fd = connectFrom(source, port);
  if (fd < 0) return 0;
  std::string head =
      "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
      "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n";
  int status =
      sendAll(fd, head) && sendAll(fd, body) ? readStatus(fd, timeoutMs) : readStatus(fd, 1000);
  ::close(fd);
  return status;
}

// A line of /proc/PID/status in kilobytes ("VmRSS", "VmHWM").
long procStatusKb(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  return -1;
}

std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::string out(n, '\0');
  for (size_t i = 0; i + 8 <= n; i += 8) {
    uint64_t v = gen();
    std::memcpy(out.data() + i, &v, 8);
  }
  return out;
}

void raiseDescriptorLimit() {
  rlimit r{};
  ::getrlimit(RLIMIT_NOFILE, &r);
  r.rlim_cur = r.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &r);
}

class Front : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    raiseDescriptorLimit();
    home_ = spine_test::makeTempDir();
    ASSERT_FALSE(home_.empty());
    fs::create_directories(home_ + "/wwwroot");
    // Pages that keep what they were sent: the raw body (after the "&" the request object puts
    // before it) and the file of a multipart upload.
    std::ofstream(home_ + "/wwwroot/keep.vxq")
        << "<% STRTOFILE(SUBSTR(request.cFormVars, 2), \"" << home_ << "/kept.bin\") %>kept";
    std::ofstream(home_ + "/wwwroot/upload.vxq")
        << "<% STRTOFILE(request.GetMultipartFile(\"file\"), \"" << home_
        << "/uploaded.bin\") %><%= request.GetMultipartFile(\"note\") %>";
  }
  void TearDown() override {
    servers_.clear();
    child_.reset();
    spine_test::removeTree(home_);
  }
  // Starts `rostavia serve` in the test's mode with vx.ini's qxcgi section holding settings.
  void serve(const std::string& settings = {}) {
    std::ofstream(home_ + "/vx.ini") << "[qxcgi]\n" << settings;
    std::string mode = GetParam();
    child_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        ROSTAVIA_BIN, "serve", "--port", "0", "--workers", "4", "--mode", mode, "--home", home_});
    std::string line = child_->readLine();
    port_ = spine_test::portFromLine(line);
    ASSERT_GT(port_, 0) << line;
    if (mode == "file") {
      for (int i = 0; i < 2; ++i) {
        servers_.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{ROSTAVIA_BIN, "server", "--home", home_, "--interval", "20"}));
        ASSERT_NE(servers_.back()->readLine().find("polling"), std::string::npos);
      }
    }
  }
  // Body files waiting in the private temp folder.
  size_t bodyFiles() {
    size_t n = 0;
    for (auto& e : fs::directory_iterator(home_ + "/temp"))
      if (e.path().filename().string().rfind(".body", 0) == 0) ++n;
    return n;
  }
  std::string home_;
  std::unique_ptr<ChildProcess> child_;
  std::vector<std::unique_ptr<ChildProcess>> servers_;
  int port_ = 0;
};

using Uploads = Front;

TEST_P(Uploads, BodiesArriveByteForByteInMemoryOrFromTheirFile) {
  serve();
  // Below and past the threshold, and 16 MB (the host language's texts hold up to 16 MiB).
  for (size_t size : {size_t(1000), size_t(300 * 1024), size_t(16 * 1000 * 1000)}) {
    std::string body = randomBytes(size, unsigned(size));
    ASSERT_EQ(postFrom("127.0.0.1", port_, "/keep.vxq", body), 200) << size;
    EXPECT_TRUE(host::sys::readFile(home_ + "/kept.bin") == body) << size;
  }
  // A multipart upload whose file goes through a body file.
  std::string file = randomBytes(2 * 1024 * 1024, 7);
  std::string multipart =
      "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello there\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.bin\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n" +
      file + "\r\n--XyZ--\r\n";
  HttpReply up =
      spine_test::post(port_, "/upload.vxq", multipart, "multipart/form-data; boundary=XyZ");
  EXPECT_EQ(up.status, 200);
  EXPECT_NE(up.body.find("hello there"), std::string::npos) << up.body.substr(0, 400);
  EXPECT_TRUE(host::sys::readFile(home_ + "/uploaded.bin") == file);
  // A body sent in chunks, growing past the threshold on its way.
  std::string chunked =
      "POST /keep.vxq HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: "
      "chunked\r\n\r\n";
  std::string whole;
  for (int i = 0; i < 40; ++i) {
    std::string part = randomBytes(4096, unsigned(i));
    whole += part;
    chunked += "1000\r\n" + part + "\r\n";
  }
  chunked += "0\r\n\r\n";
  EXPECT_EQ(spine_test::sendRaw(port_, chunked).status, 200);
  EXPECT_TRUE(host::sys::readFile(home_ + "/kept.bin") == whole);
  EXPECT_EQ(bodyFiles(), 0u) << "every body file goes with its request";
}

TEST_P(Uploads, BodiesPastTheirBudgetAreAnswered503AndOthersServed) {
  serve("BodyFileThreshold = 1024\nBodyMemoryBudget = 4096\nBodyFileBudget = 1000000\n");
  std::string big = randomBytes(1500000, 1);
  int fd = connectFrom("127.0.0.1", port_);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(
      sendAll(fd, "POST /keep.vxq HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                      std::to_string(big.size()) + "\r\n\r\n"));
  std::string reply(4096, '\0');
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  reply.resize(size_t(std::max<ssize_t>(0, ::read(fd, reply.data(), reply.size()))));
  ::close(fd);
  EXPECT_EQ(reply.rfind("HTTP/1.1 503", 0), 0u) << reply;
  EXPECT_NE(reply.find("Retry-After:"), std::string::npos) << reply;
  // Room for small bodies in memory and one that fits the file budget, and they come intact.
  std::string fits = randomBytes(600000, 2);
  EXPECT_EQ(postFrom("127.0.0.1", port_, "/keep.vxq", fits), 200);
  EXPECT_TRUE(host::sys::readFile(home_ + "/kept.bin") == fits);
  EXPECT_EQ(postFrom("127.0.0.1", port_, "/keep.vxq", "a=1"), 200);
}

INSTANTIATE_TEST_SUITE_P(Modes, Uploads, ::testing::Values("workers", "threads", "file"));

using Load = Front;

TEST_P(Load, ManyLargeUploadsAtOnceKeepTheFrontSmall) {
  serve();
  const std::string body = randomBytes(16 * 1000 * 1000, 3);
  constexpr int kUploads = 120;
  std::atomic<int> ok{0};
  std::atomic<long> peakKb{0};
  std::atomic<bool> done{false};
  std::thread watch([&] {
    while (!done) {
      long kb = procStatusKb(child_->pid(), "VmRSS");
      if (kb > peakKb) peakKb = kb;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  auto start = Clock::now();
  std::vector<std::thread> clients;
  for (int i = 0; i < kUploads; ++i) {
    const char* source = i % 2 ? "127.0.0.2" : "127.0.0.3";
    clients.emplace_back(
        [&, source] { ok += postFrom(source, port_, "/page.xyz?page", body, 120000) == 200; });
  }
  for (auto& t : clients) t.join();
  done = true;
  watch.join();
  long hwmKb = procStatusKb(child_->pid(), "VmHWM");
  std::printf(
      "%d uploads of 16 MB in %.1f s; front RSS peak %ld kB (sampled), %ld kB (high-water mark)\n",
      kUploads, std::chrono::duration<double>(Clock::now() - start).count(), peakKb.load(), hwmKb);
  EXPECT_EQ(ok, kUploads);
  EXPECT_LT(hwmKb, 300 * 1024);
  EXPECT_EQ(bodyFiles(), 0u);
}

// Connections from twelve addresses that send their headers a byte at a time, reopened as soon
// as they are closed, while a normal client from another address asks for pages.
TEST_P(Load, SixHundredSlowConnectionsDoNotLockANormalClientOut) {
  serve();
  constexpr int kAddresses = 12, kPerAddress = 50;
  struct Slow {
    std::string source;
    int fd = -1;
  };
  std::vector<Slow> slow;
  for (int a = 1; a <= kAddresses; ++a)
    for (int i = 0; i < kPerAddress; ++i) slow.push_back({"127.0.0." + std::to_string(a)});
  std::atomic<bool> stop{false};
  std::atomic<int> held{0};
  std::thread attacker([&] {
    const std::string start = "GET /page.xyz?page HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    while (!stop) {
      int open = 0;
      for (auto& s : slow) {
        if (s.fd >= 0) {
          pollfd p{s.fd, POLLIN, 0};
          char c;
          if ((::poll(&p, 1, 0) == 1 && ::read(s.fd, &c, 1) <= 0) ||
              ::send(s.fd, "a", 1, MSG_NOSIGNAL) != 1) {
            ::close(s.fd);
            s.fd = -1;
          }
        }
        if (s.fd < 0 && (s.fd = connectFrom(s.source.c_str(), port_)) >= 0 &&
            !sendAll(s.fd, start)) {
          ::close(s.fd);
          s.fd = -1;
        }
        open += s.fd >= 0;
      }
      held = open;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    for (auto& s : slow)
      if (s.fd >= 0) ::close(s.fd);
  });
  // The slow connections hold every place the front has.
  auto until = Clock::now() + std::chrono::seconds(5);
  while (held < kAddresses * kPerAddress && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  int served = 0;
  Clock::duration slowest{};
  for (int i = 0; i < 20; ++i) {
    auto t0 = Clock::now();
    int fd = connectFrom("127.0.0.100", port_);
    if (fd >= 0 &&
        sendAll(fd, "GET /page.xyz?page HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"))
      served += readStatus(fd, 5000) == 200;
    if (fd >= 0) ::close(fd);
    slowest = std::max(slowest, Clock::now() - t0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  stop = true;
  attacker.join();
  std::printf("slow connections held: %d; normal requests served: %d of 20, slowest %.0f ms\n",
              held.load(), served, std::chrono::duration<double, std::milli>(slowest).count());
  EXPECT_EQ(served, 20);
  EXPECT_LT(slowest, std::chrono::seconds(2));
}

TEST_P(Load, ABodySlowerThanTheMinimumRateIsCutOff) {
  serve("MinDataRate = 1000\nMinDataRateGrace = 2\n");
  auto trickle = [&](int bytesPerTick) {
    int fd = connectFrom("127.0.0.1", port_);
    EXPECT_GE(fd, 0);
    // Timed from before the head is sent: the server's grace starts when the head arrives,
    // which can be before a clock read after the send returns.
    auto start = Clock::now();
    sendAll(fd,
            "POST /keep.vxq HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: "
            "100000\r\n\r\n");
    bool closed = false;
    // Ten ticks a second for up to three and a half seconds.
    for (int i = 0; i < 35 && !closed; ++i) {
      closed = !sendAll(fd, std::string(size_t(bytesPerTick), 'x'));
      pollfd p{fd, POLLIN, 0};
      char c;
      if (!closed && ::poll(&p, 1, 100) == 1) closed = ::read(fd, &c, 1) <= 0;
    }
    ::close(fd);
    return closed ? Clock::now() - start : Clock::duration::max();
  };
  auto slowBody = trickle(10);  // 100 bytes a second
  EXPECT_LT(slowBody, std::chrono::seconds(4));
  EXPECT_GE(slowBody, std::chrono::seconds(2));
  EXPECT_EQ(trickle(300), Clock::duration::max()) << "3,000 bytes a second is fast enough";
  EXPECT_EQ(spine_test::get(port_, "/page.xyz?page").status, 200);
}

INSTANTIATE_TEST_SUITE_P(Modes, Load, ::testing::Values("workers", "threads"));

}  // namespace
