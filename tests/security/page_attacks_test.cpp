// Attacks on pages, each through `rostavia serve` in both pool modes: script and markup in the
// request quoted by the framework's pages, CR LF in redirect targets, symbolic links out of the
// web root, pages that expand themselves or loop, their temporary files, a stop while a page
// loops, and password guessing (its lock in the request log).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/spine/child_process.h"

namespace {

namespace fs = std::filesystem;
using spine_test::ChildProcess;
using spine_test::get;
using spine_test::HttpReply;

constexpr const char* kPassword = "RIGHT ONE";
constexpr const char* kOutsideText = "outside-secret";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// VXS files anywhere below dir.
std::vector<std::string> pageTempFiles(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename().string().rfind("VXS", 0) == 0) found.push_back(it->path().string());
  return found;
}

class PageAttacks : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    home_ = spine_test::makeTempDir();
    ASSERT_FALSE(home_.empty());
    const std::string web = home_ + "/wwwroot/";
    fs::create_directories(web);
    std::ofstream(home_ + "/outside.txt") << kOutsideText;
    std::ofstream(web + "rec.vxs")
        << "<p>level</p><% Response.ExpandScript(request.GetPhysicalPath()) %>";
    std::ofstream(web + "tpl.vx")
        << "<p>t</p><%= response.ExpandTemplate(request.GetPhysicalPath(), '', .F., .T.) %>";
    std::ofstream(web + "loop.vxs") << "<p>before</p><% DO WHILE .T.\r\nENDDO %>";
    std::ofstream(web + "caught.vxs")
        << "<% TRY\r\nDO WHILE .T.\r\nENDDO\r\nCATCH\r\nDO WHILE .T.\r\nENDDO\r\nENDTRY %>";
    std::ofstream(web + "redirect.vxs") << "<% Response.Redirect(request.QueryString(\"u\")) %>";
    std::ofstream(web + "hello.vxs") << "<p>hello <%= 6 * 7 %></p>";
    for (const char* link : {"pw.vx", "pw.vxs", "pw.drav", "pw.hcb"})
      fs::create_symlink(home_ + "/outside.txt", web + link);
    // The web root's link to a folder outside it, with a page in that folder.
    fs::create_directories(home_ + "/elsewhere");
    std::ofstream(home_ + "/elsewhere/page.vxs") << "<p>" << kOutsideText << "</p>";
    fs::create_directory_symlink(home_ + "/elsewhere", web + "linked");
    // Left by a crashed process long gone (no process has this id).
    fs::create_directories(home_ + "/temp/pages-999999999/1");
    std::ofstream(home_ + "/temp/pages-999999999/1/VXS_stale.TMP") << "x";
    std::ofstream(home_ + "/RostaviaApp.ini")
        << "[Main]\nnScriptTimeout = 2\nnLoginDelayAfter = 100\n"
           "nLoginLockAfter = 5\nnLoginLockSeconds = 3\n";
    std::string passwd = std::string("echo '") + kPassword + "' | " + ROSTAVIA_BIN +
                         " passwd DEMO --home " + home_ + " > /dev/null";
    ASSERT_EQ(std::system(passwd.c_str()), 0);
    child_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{ROSTAVIA_BIN, "serve", "--port", "0", "--workers", "2", "--mode",
                                 GetParam(), "--home", home_});
    port_ = spine_test::portFromLine(child_->readLine());
    ASSERT_GT(port_, 0);
  }
  void TearDown() override {
    if (child_) EXPECT_EQ(child_->stop(), 0);
    spine_test::removeTree(home_);
  }

  // A session cookie header of a logged-in member: the log-in page's cookie and hidden fields,
  // posted back with the user id and password.
  std::string logIn(const std::string& password, HttpReply* reply = nullptr) {
    HttpReply page = get(port_, "/QueryMembers.drav");
    std::string cookie = cookieOf(page.head);
    std::string body = "txtuserid=demo&txtpwd=" + password;
    static const std::regex hidden(R"(<input[^>]*type="hidden"[^>]*>)", std::regex::icase);
    static const std::regex name(R"re(name="([^"]*)")re"), value(R"re(value="([^"]*)")re");
    for (auto it = std::sregex_iterator(page.body.begin(), page.body.end(), hidden);
         it != std::sregex_iterator(); ++it) {
      std::smatch n, v;
      std::string input = it->str();
      if (std::regex_search(input, n, name))
        body += "&" + n[1].str() + "=" + (std::regex_search(input, v, value) ? v[1].str() : "");
    }
    HttpReply answer = postWithCookie("/QueryMembers.drav", body, cookie);
    if (reply) *reply = answer;
    std::string fresh = cookieOf(answer.head);
    return fresh.empty() ? cookie : fresh;
  }
  HttpReply postWithCookie(const std::string& target, const std::string& body,
                           const std::string& cookie) {
    return spine_test::sendRaw(
        port_, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                   "\r\nConnection: close\r\n" +
                   "Origin: http://127.0.0.1:" + std::to_string(port_) + "\r\n" + cookie +
                   "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  static std::string cookieOf(const std::string& head) {
    std::smatch m;
    static const std::regex setCookie(R"(Set-Cookie: (DRAV=[A-Za-z0-9]+))");
    return std::regex_search(head, m, setCookie) ? "Cookie: " + m[1].str() + "\r\n" : std::string();
  }

  std::string home_;
  std::unique_ptr<ChildProcess> child_;
  int port_ = 0;
};

// What a page quoting request input must show: the payload as text, never as markup.
struct Reflection {
  const char* name;
  const char* target;
  const char* markup;  // must not appear in the body
  const char* shown;   // must appear in the body
  bool loggedIn = false;
};

TEST_P(PageAttacks, RequestInputIsQuotedAsTextAndNoPageNamesAServerPath) {
  const Reflection cases[] = {
      {"unhandled request, script", "/x.zzz?%3Cscript%3Ealert(1)%3C/script%3E", "<SCRIPT>",
       "&lt;SCRIPT&gt;ALERT(1)&lt;/SCRIPT&gt;"},
      {"unhandled request, img onerror", "/x.zzz?%3Cimg%20src=x%20onerror=alert(1)%3E", "<IMG",
       "&lt;IMG SRC=X ONERROR=ALERT(1)&gt;"},
      // An entity that survives the upper-casing would turn back into markup in the browser.
      {"unhandled request, entity", "/x.zzz?%26%23X3C;script%26%23X3E;%26%23X61;", "&#X3C;",
       "&amp;#X3C;SCRIPT&amp;#X3E;&amp;#X61;"},
      {"missing template", "/%3Cimg%20src=x%20onerror=alert(1)%3E.vx", "<img",
       "&lt;img src=x onerror=alert(1)&gt;.vx"},
      {"missing script page", "/%3Cscript%3Ealert(1)%3C/script%3E.vxs", "<script>",
       "&lt;script&gt;alert(1)&lt;/script&gt;.vxs"},
      {"missing compiled page", "/%3Cb%3Ebold%3C/b%3E.hcb", "<b>bold",
       "&lt;b&gt;bold&lt;/b&gt;.hcb"},
      {"unhandled method by query", "/x.drav?RVProcess~%3Cscript%3Ealert(1)%3C/script%3E",
       "<script>", "&lt;script&gt;alert(1)&lt;/script&gt;", true},
      {"unhandled method by file", "/%3Cimg%20src=x%20onerror=alert(1)%3E.drav", "<img",
       "&lt;img Src=x Onerror=alert(1)&gt;.drav", true},
  };
  const std::string session = logIn(kPassword);
  ASSERT_FALSE(session.empty());
  for (const auto& c : cases) {
    HttpReply r = get(port_, c.target, c.loggedIn ? session : std::string());
    EXPECT_EQ(r.status, 200) << c.name;
    EXPECT_FALSE(contains(r.body, c.markup)) << c.name << "\n" << r.body;
    EXPECT_TRUE(contains(r.body, c.shown)) << c.name << "\n" << r.body;
    EXPECT_FALSE(contains(r.body, home_)) << c.name << " names a path of the server\n" << r.body;
  }
}

TEST_P(PageAttacks, RedirectTargetsCannotAddHeaderLines) {
  for (const char* attack :
       {"%0d%0aSet-Cookie:%20evil=1", "%0aSet-Cookie:%20evil=1", "%0dSet-Cookie:%20evil=1"}) {
    HttpReply r = get(port_, std::string("/redirect.vxs?u=/next") + attack);
    EXPECT_EQ(r.status, 302) << attack << "\n" << r.head;
    EXPECT_FALSE(contains(r.head, "\nSet-Cookie: evil")) << attack << "\n" << r.head;
    EXPECT_TRUE(contains(r.head, "Location: /nextSet-Cookie: evil=1\r\n")) << attack << "\n"
                                                                           << r.head;
  }
}

TEST_P(PageAttacks, LinksOutOfTheWebRootAreNotRunOrShown) {
  for (const char* target : {"/pw.vx", "/pw.vxs", "/pw.drav", "/pw.hcb", "/linked/page.vxs"}) {
    HttpReply r = get(port_, target);
    EXPECT_FALSE(contains(r.body, kOutsideText)) << target << "\n" << r.body;
    EXPECT_FALSE(contains(r.body, home_)) << target << "\n" << r.body;
  }
  EXPECT_TRUE(contains(get(port_, "/hello.vxs").body, "hello 42"));
}

TEST_P(PageAttacks, RunawayPagesEndWithAnErrorPageAndTheServerServesOn) {
  struct Runaway {
    const char* target;
    const char* error;
  } cases[] = {
      {"/rec.vxs", "Call depth limit of 128 exceeded."},
      {"/tpl.vx", "Call depth limit of 128 exceeded."},
      {"/loop.vxs", "The request ran past its time limit of 2 seconds."},
      {"/caught.vxs", "The request ran past its time limit of 2 seconds."},
  };
  for (const auto& c : cases) {
    auto start = std::chrono::steady_clock::now();
    HttpReply r = get(port_, c.target);
    EXPECT_EQ(r.status, 200) << c.target << "\n" << r.head;
    EXPECT_TRUE(contains(r.body, c.error)) << c.target << "\n" << r.body.substr(0, 2000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.target;
    EXPECT_TRUE(contains(get(port_, "/hello.vxs").body, "hello 42")) << "after " << c.target;
  }
  // Both servers of the pool at once, and each serves on.
  std::vector<std::thread> loops;
  for (int i = 0; i < 2; ++i)
    loops.emplace_back([&] { EXPECT_TRUE(contains(get(port_, "/loop.vxs").body, "time limit")); });
  for (auto& t : loops) t.join();
  EXPECT_TRUE(contains(get(port_, "/hello.vxs").body, "hello 42"));
  // Nothing of the pages is left behind, nor what a crashed process left before the start.
  EXPECT_EQ(pageTempFiles(home_ + "/temp"), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(home_ + "/temp/pages-999999999"));
}

TEST_P(PageAttacks, StoppingEndsALoopingPage) {
  // A stop lets the pages in hand finish (the drain); a looping one ends at its time limit (2 s
  // here), which then bounds the stop in every mode.
  std::thread loop([&] { get(port_, "/loop.vxs"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(child_->stop(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(8000));
  child_.reset();
  loop.join();
  EXPECT_EQ(pageTempFiles(home_ + "/temp"), std::vector<std::string>{});
}

TEST_P(PageAttacks, PasswordGuessingLocksTheUserIdForAWhile) {
  for (int i = 0; i < 5; ++i) {
    HttpReply r;
    logIn("WRONG" + std::to_string(i), &r);
    EXPECT_TRUE(contains(r.body, "Log in")) << i;
  }
  HttpReply locked;
  logIn(kPassword, &locked);
  EXPECT_TRUE(contains(locked.body, "Too many failed log-ins. Please try again in")) << locked.body;
  EXPECT_FALSE(contains(locked.body, "Add a new record"));
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  HttpReply open;
  logIn(kPassword, &open);
  EXPECT_TRUE(contains(open.body, "Add a new record")) << open.body;
  // The lock is in the request log as an error record of the client's address.
  std::string errors;
  std::string command = std::string(ROSTAVIA_BIN) + " log --errors --home " + home_;
  if (FILE* out = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, out)) errors += buf;
    ::pclose(out);
  }
  EXPECT_TRUE(contains(
      errors, "127.0.0.1  log-in locked for 3 seconds after 5 failed log-ins: user id DEMO"))
      << errors;
}

INSTANTIATE_TEST_SUITE_P(Modes, PageAttacks, ::testing::Values("workers", "threads"));

}  // namespace
