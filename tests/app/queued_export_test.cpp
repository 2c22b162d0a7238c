// The member list's PDF prepared in the background, through rostavia serve and one
// rostavia queue-worker: the page says "waiting", the worker prints, the status page links the
// file, and both the status and the file are the submitting session's alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "tests/spine/child_process.h"

namespace {

using spine_test::ChildProcess;
using spine_test::HttpReply;

// Fixture that gives each test its own temporary home directory and a server on it, with the DEMO
// password set beforehand. The worker is left to the test, so a test decides how long a submitted
// export stays unprinted. Sessions exist only as cookie strings held by the test; passing a
// different string to the request helpers is how one test plays several users.
class QueuedExport : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = spine_test::makeTempDir();
    ASSERT_FALSE(home_.empty());
    // The inner single quotes keep the blank in the password, which logIn sends form-encoded as
    // RIGHT+ONE; the two must agree.
    std::string passwd = std::string("echo 'RIGHT ONE' | ") + ROSTAVIA_PROGRAM +
                         " passwd DEMO --home " + home_ + " > /dev/null";
    ASSERT_EQ(std::system(passwd.c_str()), 0);
    // With exec the shell is replaced by the server, so the child held here is the server itself.
    // Port 0 lets the system pick a free port, which is then read from the first output line;
    // error output goes to serve.log.
    server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/bin/sh", "-c",
        std::string("exec ") + ROSTAVIA_PROGRAM + " serve --port 0 --workers 2 --home " + home_ +
            " 2>>" + home_ + "/serve.log"});
    port_ = spine_test::portFromLine(server_->readLine());
    ASSERT_GT(port_, 0);
  }
  void TearDown() override {
    // Both processes work in home_, so they are let go before the directory is removed. A reset on
    // an empty pointer does nothing, which covers a test that ended before starting its worker.
    worker_.reset();
    server_.reset();
    spine_test::removeTree(home_);
  }

  // The cookie argument is a whole header line with its CR LF, or empty, because it is pasted
  // between two headers as it stands.
  HttpReply post(const std::string& target, const std::string& body, const std::string& cookie) {
    return spine_test::sendRaw(
        port_, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                   "\r\nConnection: close\r\nOrigin: http://127.0.0.1:" + std::to_string(port_) +
                   "\r\n" + cookie +
                   "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  // Turns "Set-Cookie: DRAV=ab12; ..." into the request line "Cookie: DRAV=ab12" plus CR LF, ready
  // for post. Without such a header the result is empty.
  static std::string cookieOf(const std::string& head) {
    std::smatch m;
    static const std::regex setCookie(R"(Set-Cookie: (DRAV=[A-Za-z0-9]+))");
    return std::regex_search(head, m, setCookie) ? "Cookie: " + m[1].str() + "\r\n" : std::string();
  }
  // The page's hidden fields (its form token among them) as more of a form body.
  static std::string hiddenFields(const std::string& page) {
    static const std::regex hidden(R"(<input[^>]*type="hidden"[^>]*>)", std::regex::icase);
    static const std::regex name(R"re(name="([^"]*)")re"), value(R"re(value="([^"]*)")re");
    std::string out;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), hidden);
         it != std::sregex_iterator(); ++it) {
      std::smatch n, v;
      // The match results point into the searched string, so the tag needs a named copy that
      // outlives both searches.
      std::string input = it->str();
      // A field without a name is skipped and one without a value is sent empty. Each pair starts
      // with "&", so the result has to follow another field, and values are copied without URL
      // encoding.
      if (std::regex_search(input, n, name))
        out += "&" + n[1].str() + "=" + (std::regex_search(input, v, value) ? v[1].str() : "");
    }
    return out;
  }
  // Logs in; the cookie of the new session and the member list page.
  HttpReply logIn(std::string& cookie) {
    // This first request carries no cookie; the form's hidden fields are posted back together with
    // the cookie that came with them.
    HttpReply page = spine_test::get(port_, "/QueryMembers.drav");
    cookie = cookieOf(page.head);
    HttpReply answer = post("/QueryMembers.drav",
                            "txtuserid=demo&txtpwd=RIGHT+ONE" + hiddenFields(page.body), cookie);
    // The log-in answer may set a new cookie, which then replaces the first; otherwise the first
    // stays in use.
    if (std::string fresh = cookieOf(answer.head); !fresh.empty()) cookie = fresh;
    return answer;
  }
  // Returns the first capture group, so the pattern needs one; empty means no match.
  static std::string match(const std::string& text, const char* pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
  }

  std::string home_;
  std::unique_ptr<ChildProcess> server_, worker_;
  int port_ = 0;
};

TEST_F(QueuedExport, SubmittedWaitingPrintedAndOnlyForItsSession) {
  std::string mine, other;
  HttpReply list = logIn(mine);
  ASSERT_EQ(list.status, 200) << list.head;
  ASSERT_NE(list.body.find("PDF, prepared in the background"), std::string::npos);

  // A link cannot queue work: only the posted search form with its token.
  HttpReply linked = spine_test::get(port_, "/QueryMembers.drav?cboOutput=PDFQUEUE", mine);
  EXPECT_EQ(linked.body.find("ExportStatus.drav"), std::string::npos) << linked.body;

  HttpReply submitted =
      post("/QueryMembers.drav", "m_lname=&cboOutput=PDFQUEUE" + hiddenFields(list.body), mine);
  ASSERT_EQ(submitted.status, 200) << submitted.head << submitted.body;
  EXPECT_NE(submitted.body.find("waiting"), std::string::npos) << submitted.body;
  const std::string id = match(submitted.body, R"(ExportStatus\.drav\?ID=([A-Za-z0-9]+))");
  ASSERT_FALSE(id.empty()) << submitted.body;
  EXPECT_NE(
      submitted.body.find("HTTP-EQUIV=\"Refresh\" CONTENT=\"2; URL=ExportStatus.drav?ID=" + id),
      std::string::npos)
      << "the page looks again every 2 seconds";
  const std::string status = "/ExportStatus.drav?ID=" + id;

  // Nobody has printed it yet.
  EXPECT_NE(spine_test::get(port_, status, mine).body.find("waiting"), std::string::npos);

  // Started only after the waiting checks, so it cannot print the export before they have run.
  worker_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      ROSTAVIA_PROGRAM, "queue-worker", "--type", "memberpdf", "--home", home_});
  ASSERT_NE(worker_->readLine().find("taking events of type memberpdf"), std::string::npos);

  std::string file;
  // At most 150 pauses of 200 ms, about 30 seconds plus the requests, ending as soon as the link
  // appears.
  for (int tries = 0; tries < 150 && file.empty(); ++tries) {
    HttpReply page = spine_test::get(port_, status, mine);
    ASSERT_EQ(page.status, 200) << page.body;
    // A reported error stops the test at once instead of using up the remaining tries.
    ASSERT_EQ(page.body.find("error"), std::string::npos) << page.body;
    file = match(page.body, R"(SendExport\.drav\?File=([A-Za-z0-9_.]+))");
    if (file.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_FALSE(file.empty()) << "the worker never completed the export";
  HttpReply pdf = spine_test::get(port_, "/SendExport.drav?File=" + file, mine);
  ASSERT_EQ(pdf.status, 200) << pdf.head;
  EXPECT_EQ(pdf.body.substr(0, 4), "%PDF");
  EXPECT_GT(pdf.body.size(), 1000u);

  // Another session neither reads the status nor gets the file; without a session the
  // log-in page answers.
  logIn(other);
  // With equal cookies the refusals below would prove nothing about separate sessions.
  ASSERT_NE(other, mine);
  EXPECT_EQ(spine_test::get(port_, status, other).status, 404);
  EXPECT_EQ(spine_test::get(port_, "/SendExport.drav?File=" + file, other).status, 404);
  for (const std::string& target : {status, "/SendExport.drav?File=" + file}) {
    HttpReply anonymous = spine_test::get(port_, target);
    EXPECT_EQ(anonymous.body.find(file), std::string::npos) << target;
    EXPECT_EQ(anonymous.body.find("%PDF"), std::string::npos) << target;
  }
  // Nor a made-up id.
  EXPECT_EQ(spine_test::get(port_, "/ExportStatus.drav?ID=nosuch", mine).status, 404);
}

// A routine that fails (here: the report layout is broken) gives the error on the status page,
// not a link, and the worker goes on.
TEST_F(QueuedExport, FailedPrintShowsTheError) {
  // The temporary stream closes at the end of this statement, so the unclosed XML is on disk
  // before the worker starts. A stream creates no directories, so rpt must already exist under
  // home_.
  std::ofstream(home_ + "/rpt/rptRostavia.xml", std::ios::trunc) << "<report";
  std::string mine;
  HttpReply list = logIn(mine);
  HttpReply submitted =
      post("/QueryMembers.drav", "cboOutput=PDFQUEUE" + hiddenFields(list.body), mine);
  const std::string id = match(submitted.body, R"(ExportStatus\.drav\?ID=([A-Za-z0-9]+))");
  ASSERT_FALSE(id.empty()) << submitted.body;
  worker_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      ROSTAVIA_PROGRAM, "queue-worker", "--type", "memberpdf", "--home", home_});
  std::string body;
  // Running out of tries is not reported here; the checks below then fail and show the last page.
  for (int tries = 0; tries < 150; ++tries) {
    body = spine_test::get(port_, "/ExportStatus.drav?ID=" + id, mine).body;
    if (body.find("There was an error!") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_NE(body.find("The export failed: "), std::string::npos) << body;
  EXPECT_EQ(body.find("SendExport.drav"), std::string::npos) << body;
  // The broken layout lies under home_, so an error text quoting its path would be caught here.
  EXPECT_EQ(body.find(home_), std::string::npos) << "no directory of this machine is shown";
}

}  // namespace
