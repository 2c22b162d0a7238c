// End to end through HTTP: `rostavia serve` on an ephemeral loopback port in each pool mode —
// static files, the Unhandled Request page, refused paths, authentication and limits.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "connector/basic_auth.h"
#include "tests/spine/child_process.h"

namespace {

using spine_test::ChildProcess;
using spine_test::get;
using spine_test::HttpReply;

const std::string kUnhandledBody =
    "<head>\r\n<title>Unhandled Request</title>\r\n\r\n</head>\r\n"
    "<html><body color=\"#FFFFFF\" style=\"font:normal normal x-small Verdana\">\r\n"
    "<table border=\"0\" cellpadding=\"5\" width=\"100%\">\r\n"
    "  <tr><td align=\"center\" colspan=\"2\" bgcolor=\"#000000\">\r\n"
    "  <font color=\"#FFFFFF\" size=\"4\" face=\"Verdana\"><b>\r\n"
    "Unhandled Request</b></font>\r\n  </td></tr>\r\n  <tr><td><br><p>\r\n"
    "  <font face=\"Verdana\" size=2>\r\n"
    "The server is not setup to handle this type of Request: PAGE</font>\r\n"
    "  </td></tr>\r\n</Table>\r\n<p></BODY>\r\n</HTML>\r\n";

std::string basic(const std::string& user, const std::string& password) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string in = user + ":" + password, out;
  int val = 0, bits = -6;
  for (unsigned char c : in) {
    val = (val << 8) + c;
    bits += 8;
    while (bits >= 0) out += k[(val >> bits) & 0x3F], bits -= 6;
  }
  if (bits > -6) out += k[((val << 8) >> (bits + 8)) & 0x3F];
  while (out.size() % 4) out += '=';
  return "Authorization: Basic " + out + "\r\n";
}

class Serve : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    home_ = spine_test::makeTempDir();
    ASSERT_FALSE(home_.empty());
    std::ofstream(home_ + "/users") << "ann:" << connector::hashPassword("s3cret") << "\n";
    std::ofstream(home_ + "/vx.ini")
        << "[qxcgi]\nUserFile = " << home_ << "/users\nMaxBodySize = 4096\n"
        << "MaxHeaderSize = 8192\nMaxConnectionsPerClient = 4\nConnectionTimeout = 3\n"
        << "HeaderTimeout = 2\n";
    std::filesystem::create_directories(home_ + "/wwwroot/css");
    std::ofstream(home_ + "/wwwroot/css/site.css") << "body{}";
    std::ofstream(home_ + "/wwwroot/index.htm") << "<p>home</p>";
    std::ofstream(home_ + "/secret.txt") << "outside";
    // A compiled-page extension of the application's own, which the front must hand on too.
    std::ofstream(home_ + "/RostaviaApp.ini") << "[Main]\ncCompiledPageExtension = pgc\n";
    child_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{ROSTAVIA_BIN, "serve", "--port", "0", "--workers", "2", "--mode",
                                 GetParam(), "--home", home_});
    std::string line = child_->readLine();
    port_ = spine_test::portFromLine(line);
    ASSERT_GT(port_, 0) << line;
  }
  void TearDown() override {
    if (child_) {
      EXPECT_EQ(child_->stop(), 0);
    }
    spine_test::removeTree(home_);
  }
  std::string home_;
  std::unique_ptr<ChildProcess> child_;
  int port_ = 0;
};

TEST_P(Serve, StaticFilesAndTheUnhandledRequestPage) {
  HttpReply css = get(port_, "/css/site.css");
  EXPECT_EQ(css.status, 200);
  EXPECT_NE(css.head.find("Content-Type: text/css"), std::string::npos) << css.head;
  EXPECT_EQ(css.body, "body{}");
  EXPECT_EQ(get(port_, "/").body, "<p>home</p>");
  EXPECT_EQ(get(port_, "/missing.png").status, 404);

  HttpReply page = get(port_, "/page.xyz?page~method");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.head.find("Content-type: text/html"), std::string::npos) << page.head;
  EXPECT_EQ(page.body, kUnhandledBody);
  // Through the connector's own URL as well.
  EXPECT_EQ(get(port_, "/vxload/vx.dll?page").body, kUnhandledBody);
}

// A page the server answers is not looked up as a file each time, yet a file that appears
// under its name is served from then on: in the root, in a directory made later, moved in.
TEST_P(Serve, AFileAddedUnderAPageNameIsServedFromTheNextRequest) {
  const std::string root = home_ + "/wwwroot";
  struct Case {
    const char* target;
    std::function<void()> add;
  };
  const Case cases[] = {
      {"/late.xyz?page", [&] { std::ofstream(root + "/late.xyz") << "late file"; }},
      {"/new/deeper/late.xyz?page",
       [&] {
         std::filesystem::create_directories(root + "/new/deeper");
         std::ofstream(root + "/new/deeper/late.xyz") << "late file";
       }},
      {"/css/moved.xyz?page",
       [&] {
         std::ofstream(home_ + "/moved.xyz") << "late file";
         std::filesystem::rename(home_ + "/moved.xyz", root + "/css/moved.xyz");
       }},
  };
  for (const Case& c : cases) {
    // New connections spread over every network thread, each of which learns the miss.
    for (int i = 0; i < 24; ++i) ASSERT_EQ(get(port_, c.target).body, kUnhandledBody) << c.target;
    c.add();
    for (int i = 0; i < 24; ++i) {
      HttpReply r = get(port_, c.target);
      ASSERT_EQ(r.status, 200) << c.target;
      ASSERT_EQ(r.body, "late file") << c.target << " request " << i;
    }
  }
}

// A balancer's health check answers without credentials while the node serves; once the node is
// told to stop it takes no new connection and exits cleanly.
TEST_P(Serve, TheHealthUrlAnswersWhileServingAndTheNodeStopsOnSigterm) {
  for (const char* target : {"/_health", "/_health?probe=1"}) {
    HttpReply health = get(port_, target);
    EXPECT_EQ(health.status, 200) << target;
    EXPECT_EQ(health.body, "ok\n") << target;
    EXPECT_NE(health.head.find("no-store"), std::string::npos) << health.head;
  }
  EXPECT_EQ(child_->stop(), 0);
  child_.reset();
  EXPECT_EQ(get(port_, "/_health").status, 0) << "no new connection once stopped";
}

// A request in progress when the node is told to stop is answered in full before it exits.
TEST_P(Serve, ARequestInProgressIsAnsweredBeforeTheNodeExits) {
  std::ofstream(home_ + "/wwwroot/slow.vxs")
      << "<% lnStart = SECONDS()\r\nDO WHILE SECONDS() - lnStart < 1.5\r\nENDDO %><p>finished</p>";
  HttpReply slow;
  std::thread client([&] { slow = get(port_, "/slow.vxs"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(child_->stop(), 0);
  child_.reset();
  client.join();
  EXPECT_EQ(slow.status, 200) << slow.head;
  EXPECT_NE(slow.body.find("<p>finished</p>"), std::string::npos) << slow.body;
}

TEST_P(Serve, TemplatesAreExpandedAndPageSourceIsNotServed) {
  std::ofstream(home_ + "/wwwroot/note.vxq") << "<p><%= 6 * 7 %></p>";
  std::ofstream(home_ + "/wwwroot/page.vxt") << "secret code";
  std::ofstream(home_ + "/wwwroot/page.err") << "secret listing";
  HttpReply note = get(port_, "/note.vxq");
  EXPECT_EQ(note.status, 200);
  EXPECT_NE(note.body.find("<p>42</p>"), std::string::npos) << note.body;
  EXPECT_EQ(note.body.find("<%="), std::string::npos) << note.body;
  for (const char* target : {"/page.vxt", "/page.err", "/PAGE.VXT", "/page.ERR?x"}) {
    HttpReply r = get(port_, target);
    EXPECT_EQ(r.status, 403) << target;
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << target;
  }
  // The compiled form of a page under the application's own extension goes to a server, which
  // runs pages; its bytes are never sent.
  std::ofstream(home_ + "/wwwroot/other.pgc") << "secret compiled";
  HttpReply compiled = get(port_, "/other.pgc");
  EXPECT_EQ(compiled.body.find("secret"), std::string::npos) << compiled.body;
  EXPECT_NE(compiled.body.find("other"), std::string::npos) << compiled.body;
}

TEST_P(Serve, PathsOutsideTheDocumentRootAreRefused) {
  for (const char* target : {"/../secret.txt", "/css/../../secret.txt", "/%2e%2e/secret.txt",
                             "/../x.drav", "/css/..%2f..%2fsecret.txt", "/index.htm%00.drav"}) {
    HttpReply r = get(port_, target);
    EXPECT_TRUE(r.status == 403 || r.status == 400) << target << " " << r.status;
    EXPECT_EQ(r.body.find("outside\n"), std::string::npos) << target;
  }
  EXPECT_EQ(get(port_, "/css/site.css").status, 200);
}

TEST_P(Serve, BasicAuthenticationAcceptsOnlyTheRightPassword) {
  EXPECT_EQ(get(port_, "/page.xyz", basic("ann", "wrong")).status, 401);
  EXPECT_EQ(get(port_, "/page.xyz", basic("bob", "s3cret")).status, 401);
  HttpReply bad = get(port_, "/page.xyz", "Authorization: Basic !!!\r\n");
  EXPECT_EQ(bad.status, 401);
  EXPECT_NE(bad.head.find("WWW-Authenticate: Basic"), std::string::npos);
  EXPECT_EQ(get(port_, "/page.xyz", basic("ann", "s3cret")).status, 200);
}

TEST_P(Serve, LimitsAnswerAndTheServerKeepsServing) {
  EXPECT_EQ(spine_test::post(port_, "/x.drav", std::string(5000, 'a')).status, 413);
  // A body sent in chunks past the limit: the connection is closed, nothing else happens.
  std::string chunked =
      "POST /x.drav HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 10; ++i) chunked += "3e8\r\n" + std::string(1000, 'b') + "\r\n";
  chunked += "0\r\n\r\n";
  HttpReply closed = spine_test::sendRaw(port_, chunked);
  EXPECT_TRUE(closed.status == 0 || closed.status == 413) << closed.status;
  HttpReply big = get(port_, "/page.xyz", "X-Big: " + std::string(9000, 'h') + "\r\n");
  EXPECT_EQ(big.status, 431);
  int garbage = spine_test::sendRaw(port_, "garbage\r\n\r\n").status;
  EXPECT_TRUE(garbage == 0 || garbage == 400) << garbage;
  EXPECT_EQ(spine_test::post(port_, "/x.drav", "a=1").status, 200);
  EXPECT_EQ(get(port_, "/page.xyz?page").body, kUnhandledBody);
}

TEST_P(Serve, IdleAndExcessConnectionsAreClosed) {
  auto connect = [&] {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
  };
  // Closed by the server within the time-out: read sees the end (or a reset).
  auto closedWithin = [](int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char c;
    return ::read(fd, &c, 1) <= 0;
  };
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) held.push_back(connect());
  int fifth = connect();
  EXPECT_TRUE(closedWithin(fifth, 2000));  // over the per-client limit
  ::close(fifth);
  // Headers trickled a byte at a time never let the connection go idle; the header time-out
  // ends it all the same.
  const std::string slow = "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaa";
  auto start = std::chrono::steady_clock::now();
  bool closed = false;
  for (size_t i = 0; i < slow.size() && !closed; ++i) {
    ::send(held[0], &slow[i], 1, MSG_NOSIGNAL);
    closed = closedWithin(held[0], 300);
  }
  EXPECT_TRUE(closed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  for (int fd : held) ::close(fd);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(get(port_, "/css/site.css").status, 200);
}

TEST_P(Serve, ReadSetupIniTakesNewSettingsWithoutARestart) {
  EXPECT_EQ(get(port_, "/page.xyz").status, 200);
  std::ofstream(home_ + "/vx.ini", std::ios::app) << "RequireAuth = 1\n";
  EXPECT_EQ(get(port_, "/vxload/vx.dll?_maintain~ReadSetupIni").status, 200);
  EXPECT_EQ(get(port_, "/page.xyz").status, 401);
  EXPECT_EQ(get(port_, "/page.xyz", basic("ann", "s3cret")).status, 200);
}

// A settings file that cannot be read is an error, not "read again", and the settings in use
// stay.
TEST_P(Serve, ReadSetupIniOfAnUnreadableFileFailsAndKeepsTheSettings) {
  ASSERT_TRUE(std::filesystem::remove(home_ + "/vx.ini"));
  ASSERT_TRUE(std::filesystem::create_directory(home_ + "/vx.ini"));
  HttpReply r = get(port_, "/vxload/vx.dll?_maintain~ReadSetupIni");
  EXPECT_EQ(r.status, 500);
  EXPECT_NE(r.body.find("cannot be read"), std::string::npos) << r.body;
  EXPECT_EQ(get(port_, "/page.xyz").status, 200);
}

INSTANTIATE_TEST_SUITE_P(Modes, Serve, ::testing::Values("workers", "threads"));

}  // namespace
