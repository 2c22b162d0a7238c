// RostaviaApp served with its member tables on PostgreSQL: the member list pages as on the table
// files, and a database that does not answer gives an error page and a log line, not a hang.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>

#include "tests/data/postgres_server.h"
#include "tests/spine/child_process.h"

namespace {

using spine_test::ChildProcess;
using spine_test::HttpReply;

// Starts the rostavia program as a child process and talks to it over HTTP as a browser would. The
// order is the same in each test: SetUp prepares a start directory and a password, writeSettings
// names the database, serve starts the program and learns its port, and logIn returns a page and a
// cookie. Each later post needs that cookie and the hidden fields of the page before it. Results
// are compared by table cells, because whole pages also hold form tokens.
constexpr const char* kPassword = "RIGHT ONE";

// A file that cannot be opened reads as empty text, so a missing log fails the search for its line
// rather than the reading.
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MemberSqlPages : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = spine_test::makeTempDir();
    ASSERT_FALSE(home_.empty());
    // The passwd command takes the new password from standard input. It runs before any server is
    // started on the directory.
    std::string passwd = std::string("echo '") + kPassword + "' | " + ROSTAVIA_PROGRAM +
                         " passwd DEMO --home " + home_ + " > /dev/null";
    ASSERT_EQ(std::system(passwd.c_str()), 0);
  }
  void TearDown() override {
    // Ends the server before its directory is removed, so that it is not still using files there.
    child_.reset();
    spine_test::removeTree(home_);
  }

  // Replaces the whole file. Call it before serve(), since a server is started anew in these tests
  // whenever its settings change.
  void writeSettings(const std::string& main) {
    std::ofstream(home_ + "/RostaviaApp.ini") << "[Main]\n" << main;
  }
  // rostavia serve on the start directory; its standard error goes to a file.
  void serve() {
    child_.reset();
    log_ = home_ + "/serve.log";
    // The shell is there for the redirection of standard error; exec then puts the server in the
    // shell's place, so that stopping the child stops the server and not just a shell around it.
    // Port 0 lets the system choose a free port.
    child_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/bin/sh", "-c",
        std::string("exec ") + ROSTAVIA_PROGRAM + " serve --port 0 --workers 2 --home " + home_ +
            " 2>>" + log_});
    port_ = spine_test::portFromLine(child_->readLine());
    // Waiting for the line with the port also means waiting until the server has started. A failed
    // ASSERT here leaves serve() only; the test that called it goes on.
    ASSERT_GT(port_, 0);
  }

  // The cookie argument is a complete header line with its line end, or empty, as cookieOf returns
  // it. Origin names the same host and port as Host, so the post counts as coming from the site's
  // own page.
  HttpReply post(const std::string& target, const std::string& body, const std::string& cookie) {
    return spine_test::sendRaw(
        port_, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                   "\r\nConnection: close\r\n" +
                   "Origin: http://127.0.0.1:" + std::to_string(port_) + "\r\n" + cookie +
                   "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  // Gives a header line ready to send, such as "Cookie: DRAV=ab12" with its line end, or empty
  // text when the reply sets no such cookie.
  static std::string cookieOf(const std::string& head) {
    std::smatch m;
    static const std::regex setCookie(R"(Set-Cookie: (DRAV=[A-Za-z0-9]+))");
    return std::regex_search(head, m, setCookie) ? "Cookie: " + m[1].str() + "\r\n" : std::string();
  }
  // The page's hidden fields (its form token among them) as more of a form body.
  static std::string hiddenFields(const std::string& page) {
    static const std::regex hidden(R"(<input[^>]*type="hidden"[^>]*>)", std::regex::icase);
    // The patterns contain a closing parenthesis followed by a quote, which would end a plain raw
    // string early; the "re" delimiter prevents that.
    static const std::regex name(R"re(name="([^"]*)")re"), value(R"re(value="([^"]*)")re");
    std::string out;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), hidden);
         it != std::sregex_iterator(); ++it) {
      std::smatch n, v;
      std::string input = it->str();
      // A field without a name is left out, and one without a value is sent empty. Each pair
      // begins with an ampersand, so the result can be put directly behind other fields. Values go
      // out as they stand in the page, without encoding.
      if (std::regex_search(input, n, name))
        out += "&" + n[1].str() + "=" + (std::regex_search(input, v, value) ? v[1].str() : "");
    }
    return out;
  }
  // The log-in page's cookie and hidden fields posted back with the user id and password.
  HttpReply logIn(std::string& cookie) {
    // Asking for the member page without a session brings the log-in form, whose cookie and token
    // belong together and must be posted back together.
    HttpReply page = spine_test::get(port_, "/QueryMembers.drav");
    cookie = cookieOf(page.head);
    // The user id is in small letters though the password was set for DEMO, so the log-in also
    // relies on ids matching in any case.
    std::string body = std::string("txtuserid=demo&txtpwd=") + "RIGHT+ONE";
    static const std::regex hidden(R"(<input[^>]*type="hidden"[^>]*>)", std::regex::icase);
    static const std::regex name(R"re(name="([^"]*)")re"), value(R"re(value="([^"]*)")re");
    for (auto it = std::sregex_iterator(page.body.begin(), page.body.end(), hidden);
         it != std::sregex_iterator(); ++it) {
      std::smatch n, v;
      std::string input = it->str();
      if (std::regex_search(input, n, name))
        body += "&" + n[1].str() + "=" + (std::regex_search(input, v, value) ? v[1].str() : "");
    }
    HttpReply answer = post("/QueryMembers.drav", body, cookie);
    // The answer may set a new cookie; later requests must then use that one. Without one, the
    // cookie of the form stays valid.
    if (std::string fresh = cookieOf(answer.head); !fresh.empty()) cookie = fresh;
    return answer;
  }
  // The cells of the page's member table, in order.
  static std::string cells(const std::string& body) {
    // The dot does not match a line break, so a cell that spans lines is not collected. A page
    // without cells gives empty text, which is why the tests look for a "|" as proof that members
    // were listed.
    static const std::regex cell(R"(<td[^>]*>(.*?)</td>)", std::regex::icase);
    std::string out;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), cell);
         it != std::sregex_iterator(); ++it)
      out += (*it)[1].str() + "|";
    return out;
  }

  std::string home_, log_;
  std::unique_ptr<ChildProcess> child_;
  int port_ = 0;
};

TEST_F(MemberSqlPages, TheMemberListIsTheSameOnTheDatabase) {
  if (host::testing::PostgresServer::findBinaries().empty())
    GTEST_SKIP() << "PostgreSQL server binaries are not installed (Debian package postgresql)";
  host::testing::PostgresServer pg;
  std::string why;
  ASSERT_TRUE(pg.start(why)) << why;
  // By first name, by last name in another order, by city, a wildcard that must be literal,
  // and nothing.
  const std::string searches[] = {"m_fname=t&txtOrder=",         "m_lname=c&txtOrder=m_fname+desc",
                                  "m_city=TESTBURY&txtOrder=pk", "m_fname=%25&txtOrder=",
                                  "m_fname=_&txtOrder=",         "m_fname=&m_lname=&txtOrder="};
  // Logs in and makes every search in turn, giving one text of cells per search, so that the same
  // index means the same search in both runs. It uses whatever server serve() started last.
  auto pages = [&] {
    std::string cookie;
    HttpReply in = logIn(cookie);
    EXPECT_EQ(in.status, 200);
    std::vector<std::string> out;
    std::string last = in.body;
    for (const auto& s : searches) {
      // Each post takes its hidden fields from the page just received, as a browser would, not
      // from the log-in page again.
      HttpReply r = post("/QueryMembers.drav", s + hiddenFields(last), cookie);
      EXPECT_EQ(r.status, 200) << s;
      out.push_back(cells(r.body));
      last = r.body;
    }
    return out;
  };
  serve();
  std::vector<std::string> onTables = pages();
  // The server is stopped before its tables are copied, so nothing changes them meanwhile.
  child_.reset();
  // The connection text stands in single quotes because the shell would otherwise split it at its
  // blanks.
  std::string copy = std::string(ROSTAVIA_PROGRAM) + " sql-copy --home " + home_ + " --connect '" +
                     pg.connectString() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(copy.c_str()), 0);
  writeSettings("cSQLConnectString = " + pg.connectString() + "\n");
  serve();
  std::vector<std::string> onDatabase = pages();
  ASSERT_EQ(onDatabase.size(), onTables.size());
  // Two empty lists would also be equal, so the comparison means something only if the first
  // search lists a member.
  EXPECT_NE(onTables[0].find("|"), std::string::npos) << "the first search finds members";
  for (size_t i = 0; i < onTables.size(); ++i) EXPECT_EQ(onDatabase[i], onTables[i]) << searches[i];
}

// Two nodes with start directories of their own on one database: a log-in made on one holds on
// the other, which lists the same members.
TEST_F(MemberSqlPages, ALogInOnOneNodeHoldsOnAnother) {
  if (host::testing::PostgresServer::findBinaries().empty())
    GTEST_SKIP() << "PostgreSQL server binaries are not installed (Debian package postgresql)";
  host::testing::PostgresServer pg;
  std::string why;
  ASSERT_TRUE(pg.start(why)) << why;
  std::string copy = std::string(ROSTAVIA_PROGRAM) + " sql-copy --home " + home_ + " --connect '" +
                     pg.connectString() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(copy.c_str()), 0);
  const std::string settings = "cSQLConnectString = " + pg.connectString() + "\n";
  // This directory gets nothing but the settings file: no password is set and no tables are copied
  // from it. What the second node knows of members and log-ins has to come from the database.
  std::string other = spine_test::makeTempDir();
  std::ofstream(other + "/RostaviaApp.ini") << "[Main]\n" << settings;
  // Started directly and not through serve(), which would end the first server and overwrite its
  // port.
  ChildProcess second(std::vector<std::string>{ROSTAVIA_PROGRAM, "serve", "--port", "0",
                                               "--workers", "2", "--home", other});
  int secondPort = spine_test::portFromLine(second.readLine());
  ASSERT_GT(secondPort, 0);
  writeSettings(settings);
  serve();
  std::string cookie;
  HttpReply in = logIn(cookie);
  ASSERT_EQ(in.status, 200);
  ASSERT_FALSE(cookie.empty());
  const std::string search = "m_fname=t&txtOrder=";
  HttpReply here = post("/QueryMembers.drav", search + hiddenFields(in.body), cookie);
  int firstPort = port_;
  // post() takes its address, Host and Origin from port_, so switching it sends the same request
  // to the second node. It is put back for the requests that follow.
  port_ = secondPort;
  // The form token comes from a page of the first node, so the second must accept both a cookie
  // and a token it did not issue.
  HttpReply there = post("/QueryMembers.drav", search + hiddenFields(here.body), cookie);
  port_ = firstPort;
  EXPECT_EQ(there.status, 200);
  // The password field appears in the log-in form, so its absence shows that the session was
  // accepted.
  EXPECT_EQ(there.body.find("txtpwd"), std::string::npos) << "the other node asks for a log-in";
  EXPECT_NE(cells(here.body).find("|"), std::string::npos);
  EXPECT_EQ(cells(there.body), cells(here.body));
  // The member form works in the table files' work areas: on a database it says so.
  HttpReply form = spine_test::get(port_, "/MemberForm.drav", cookie);
  EXPECT_NE(form.body.find("The member form is not available."), std::string::npos) << form.body;
  // The second server must end by itself with status 0, and before its directory is removed.
  EXPECT_EQ(second.stop(), 0);
  spine_test::removeTree(other);
}

TEST_F(MemberSqlPages, ADatabaseThatDoesNotAnswerGivesAnErrorPageAndALogLine) {
  // Takes connections and never answers.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  // The port stays zero, so the system picks a free one at bind; getsockname reads it back for the
  // settings.
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Listening is enough: the system completes connections by itself up to the backlog, with no
  // accept call. The client connects and then waits for a reply that does not come, which is
  // harder to notice than a refused connection.
  ASSERT_EQ(::listen(s, 16), 0);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  writeSettings("cSQLConnectString = host=127.0.0.1 port=" + std::to_string(ntohs(a.sin_port)) +
                " dbname=x user=postgres\nnSQLTimeout = 2\n");
  serve();
  auto start = std::chrono::steady_clock::now();
  std::string cookie;
  HttpReply r = logIn(cookie);
  // The time covers both requests of logIn, the form and the post, and each may wait on the
  // database. The limit of 8 seconds leaves room for more than one wait of 2 seconds.
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(s);
  // The failure is told inside an ordinary page, so the status is still 200 and the text has to be
  // checked.
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("Member data is not available."), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("The database cannot be reached"), std::string::npos) << r.body;
  EXPECT_LT(seconds, 8.0);
  // The server is ended first, so that its log file is complete when it is read.
  child_.reset();
  EXPECT_NE(readAll(log_).find("the database cannot be reached"), std::string::npos)
      << readAll(log_);
}

}  // namespace
