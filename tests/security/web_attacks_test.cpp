// The attacks a visitor's browser can be made to carry out, or a stranger can try, against
// RostaviaApp through `rostavia serve` on an ephemeral loopback port, in both pool modes: reading
// another session's exports, forged and cross-site changes, fixed and look-alike session
// cookies, cookie and page headers, log-out, and the housekeeping timer.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/spine/child_process.h"

namespace {

using spine_test::ChildProcess;
using spine_test::HttpReply;

const std::string kPassword = "Attack Surface 9";

// A browser of one site: its cookie, and the token of the last form it was shown.
struct Visitor {
  std::string cookie;  // "DRAV=..." or empty
  std::string token;
};

std::string cookieValue(const HttpReply& r, const std::string& name) {
  std::smatch m;
  std::regex re("Set-Cookie: " + name + "=([^;\r\n]*)");
  return std::regex_search(r.head, m, re) ? m[1].str() : std::string();
}

std::string setCookieLine(const HttpReply& r, const std::string& name) {
  std::smatch m;
  std::regex re("Set-Cookie: " + name + "=[^\r\n]*");
  return std::regex_search(r.head, m, re) ? m[0].str() : std::string();
}

std::string formToken(const std::string& page) {
  std::smatch m;
  static const std::regex re("name=\"vxFormToken\" value=\"([A-Za-z0-9]+)\"");
  return std::regex_search(page, m, re) ? m[1].str() : std::string();
}

bool isLogInPage(const HttpReply& r) {
  return r.body.find("· Log in</title>") != std::string::npos;
}

// Rows of the session table: all of them, and those not marked deleted.
struct SessionRows {
  int all = 0, live = 0;
};
SessionRows sessionRows(const std::string& home) {
  SessionRows rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((home + "/qxSession.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*), coalesce(sum(_deleted = 0), 0) FROM data", -1, &st,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      rows.all = sqlite3_column_int(st, 0);
      rows.live = sqlite3_column_int(st, 1);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

void ageSessions(const std::string& home) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((home + "/qxSession.db").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  EXPECT_EQ(
      sqlite3_exec(db, "UPDATE data SET LASTON = '2000-01-01 00:00:00'", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
}

class WebAttacks : public ::testing::TestWithParam<const char*> {
 protected:
  // mainSettings: extra lines of RostaviaApp.ini's [Main] section; tls: HTTPS with a
  // self-signed certificate made for the run.
  void start(const std::string& mainSettings = {}, bool tls = false) {
    home_ = spine_test::makeTempDir();
    ASSERT_FALSE(home_.empty());
    if (!mainSettings.empty())
      std::ofstream(home_ + "/RostaviaApp.ini") << "[Main]\n" << mainSettings;
    if (tls) {
      std::string make =
          "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + home_ +
          "/key.pem -out " + home_ + "/cert.pem 2>/dev/null";
      ASSERT_EQ(std::system(make.c_str()), 0) << "openssl is needed for the TLS case";
      std::ofstream(home_ + "/vx.ini") << "[qxcgi]\nTLSCertificate = " << home_
                                       << "/cert.pem\nTLSKey = " << home_ << "/key.pem\n";
    }
    std::string passwd = std::string(ROSTAVIA_BIN) + " passwd DEMO --home " + home_ + " >/dev/null";
    FILE* p = ::popen(passwd.c_str(), "w");
    ASSERT_TRUE(p);
    std::fputs((kPassword + "\n").c_str(), p);
    ASSERT_EQ(::pclose(p), 0);
    child_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{ROSTAVIA_BIN, "serve", "--port", "0", "--workers", "2", "--mode",
                                 GetParam(), "--home", home_});
    std::string line = child_->readLine();
    port_ = spine_test::portFromLine(line);
    ASSERT_GT(port_, 0) << line;
    site_ = "http://127.0.0.1:" + std::to_string(port_);
  }
  void TearDown() override {
    if (child_) EXPECT_EQ(child_->stop(), 0);
    if (!home_.empty()) spine_test::removeTree(home_);
  }

  // One request as a browser on this site sends it; extra holds further header lines.
  HttpReply send(const std::string& method, const std::string& target, const Visitor& v,
                 const std::string& body = {}, const std::string& extra = {}) {
    std::string req = method + " " + target +
                      " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                      "\r\nConnection: close\r\n";
    if (!v.cookie.empty()) req += "Cookie: " + v.cookie + "\r\n";
    if (method == "POST")
      req += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n";
    return spine_test::sendRaw(port_, req + extra + "\r\n" + body);
  }
  HttpReply sameSitePost(const std::string& target, const Visitor& v, const std::string& body) {
    return send("POST", target, v, body, "Origin: " + site_ + "\r\n");
  }
  // Logs in as DEMO: the session's cookie and the member list's form token.
  Visitor logIn() {
    Visitor v;
    HttpReply r =
        sameSitePost("/QueryMembers.drav", v, "txtuserid=demo&txtpwd=" + urlEncoded(kPassword));
    EXPECT_NE(r.body.find("<h1>Members</h1>"), std::string::npos) << r.head << r.body;
    v.cookie = "DRAV=" + cookieValue(r, "DRAV");
    v.token = formToken(r.body);
    EXPECT_EQ(v.cookie.size(), 5u + 9u) << r.head;
    EXPECT_EQ(v.token.size(), 22u) << r.body;
    return v;
  }
  static std::string urlEncoded(const std::string& s) {
    std::string out;
    for (char c : s) out += c == ' ' ? std::string("+") : std::string(1, c);
    return out;
  }
  bool memberExists(const Visitor& v, int pk) {
    HttpReply r = send("GET", "/MemberEdit.drav?Action=EDIT&ID=" + std::to_string(pk), v);
    EXPECT_FALSE(isLogInPage(r)) << "the visitor's session ended";
    return r.status == 200 && r.body.find("No member number to edit.") == std::string::npos;
  }
  // An export of the Smith members as kind (EXCEL or PDF): the name its page links to.
  std::string exportAs(const Visitor& v, const std::string& kind) {
    HttpReply r = sameSitePost("/QueryMembers.drav", v,
                               "m_lname=smith&cboOutput=" + kind + "&vxFormToken=" + v.token);
    std::smatch m;
    static const std::regex link("href=\"SendExport\\.drav\\?File=([^\"]+)\"");
    EXPECT_TRUE(std::regex_search(r.body, m, link)) << r.body;
    return m.empty() ? std::string() : m[1].str();
  }

  std::string home_, site_;
  std::unique_ptr<ChildProcess> child_;
  int port_ = 0;
};

// Exports are found only by the session that made them, and not below the web root at all.
TEST_P(WebAttacks, ExportsAreServedOnlyToTheSessionThatMadeThem) {
  start();
  Visitor owner = logIn(), other = logIn(), stranger;
  for (const char* kind : {"EXCEL", "PDF"}) {
    const std::string name = exportAs(owner, kind);
    ASSERT_TRUE(std::regex_match(name, std::regex("\\d{8}_[A-Za-z0-9]{22}\\.(xls|pdf)"))) << name;
    HttpReply mine = send("GET", "/SendExport.drav?File=" + name, owner);
    EXPECT_EQ(mine.status, 200) << kind;
    EXPECT_NE(mine.head.find(std::string(kind) == "PDF" ? "Content-type: application/pdf"
                                                        : "Content-type: application/vnd.ms-excel"),
              std::string::npos)
        << mine.head;
    EXPECT_GT(mine.body.size(), 500u) << kind;

    const std::string guessedRandom = name.substr(0, 9) + std::string(22, 'A') + name.substr(31);
    struct Attempt {
      const char* what;
      const Visitor* who;
      std::string target;
      int status;
    } attempts[] = {
        {"another session, the right name", &other, "/SendExport.drav?File=" + name, 404},
        {"the owner, a guessed name", &owner, "/SendExport.drav?File=" + guessedRandom, 404},
        {"the owner, a path out of the folder", &owner,
         "/SendExport.drav?File=../../RostaviaApp.ini", 404},
        {"the owner, no name", &owner, "/SendExport.drav", 404},
        {"the old place below the web root", &owner, "/output/" + name, 404},
        {"the folder by its name", &owner, "/exports/" + owner.cookie.substr(5) + "/" + name, 404},
    };
    for (const Attempt& a : attempts) {
      HttpReply r = send("GET", a.target, *a.who);
      EXPECT_EQ(r.status, a.status) << kind << ": " << a.what << "\n" << r.head;
      EXPECT_NE(r.body, mine.body) << kind << ": " << a.what;
    }
    HttpReply anonymous = send("GET", "/SendExport.drav?File=" + name, stranger);
    EXPECT_TRUE(isLogInPage(anonymous)) << kind << ": without a session, the log-in page";
  }
  struct stat st;
  ASSERT_EQ(::stat((home_ + "/exports").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(std::filesystem::exists(home_ + "/wwwroot/output") &&
               !std::filesystem::is_empty(home_ + "/wwwroot/output"));
}

// Changes come only from this site's own forms with the session's token; a link changes nothing.
TEST_P(WebAttacks, ForgedAndCrossSiteChangesAreRefused) {
  start();
  Visitor victim = logIn(), attacker = logIn();
  const std::string evil = "Origin: http://evil.test\r\n";
  const std::string deleteThree = "btnAction=DELETE&vxFormToken=" + victim.token;
  struct Attack {
    const char* what;
    std::string method, target, body, headers;
    int status;
  } attacks[] = {
      {"a link that deletes", "GET", "/MemberEdit.drav?Action=DELETE&ID=3", "", "", 405},
      {"a link that saves", "GET", "/MemberEdit.drav?Action=SAVE&ID=3&M_LNAME=Gone", "", "", 405},
      {"another site's form, token and all", "POST", "/MemberEdit.drav?ID=3", deleteThree, evil,
       403},
      {"another site named by the Referer", "POST", "/MemberEdit.drav?ID=3", deleteThree,
       "Referer: http://evil.test/page.html\r\n", 403},
      {"an opaque origin", "POST", "/MemberEdit.drav?ID=3", deleteThree, "Origin: null\r\n", 403},
      {"this site on another port", "POST", "/MemberEdit.drav?ID=3", deleteThree,
       "Origin: http://127.0.0.1:1\r\n", 403},
      {"no token", "POST", "/MemberEdit.drav?ID=3", "btnAction=DELETE", "", 403},
      {"a wrong token", "POST", "/MemberEdit.drav?ID=3",
       "btnAction=DELETE&vxFormToken=" + std::string(22, 'x'), "", 403},
      {"another session's token", "POST", "/MemberEdit.drav?ID=3",
       "btnAction=DELETE&vxFormToken=" + attacker.token, "", 403},
      {"a cross-site save of a new user id and password", "POST", "/MemberEdit.drav?ID=3",
       "btnAction=SAVE&CUSERID=evil&txtNewPassword=evil&vxFormToken=" + victim.token, evil, 403},
      {"a cross-site log-out", "POST", "/Logout.drav", "vxFormToken=" + victim.token, evil, 403},
  };
  for (const Attack& a : attacks) {
    HttpReply r = send(a.method, a.target, victim, a.body, a.headers);
    EXPECT_EQ(r.status, a.status) << a.what << "\n" << r.head << r.body;
    EXPECT_EQ(r.body.find("was deleted"), std::string::npos) << a.what;
    EXPECT_TRUE(memberExists(victim, 3)) << a.what;
  }
  HttpReply edit = send("GET", "/MemberEdit.drav?Action=EDIT&ID=3", victim);
  EXPECT_EQ(edit.body.find("evil"), std::string::npos) << "nothing was saved";

  // A log-in posted from another site's page starts no session.
  HttpReply login = send("POST", "/QueryMembers.drav", Visitor{},
                         "txtuserid=demo&txtpwd=" + urlEncoded(kPassword), evil);
  EXPECT_EQ(login.status, 403);
  EXPECT_EQ(cookieValue(login, "DRAV"), "");

  // The member's own page: the same-site post with the token deletes.
  HttpReply own = sameSitePost("/MemberEdit.drav?ID=3", victim, deleteThree);
  EXPECT_EQ(own.status, 200);
  EXPECT_NE(own.body.find("The member record was deleted."), std::string::npos) << own.body;
  EXPECT_FALSE(memberExists(victim, 3));
  // The list's Delete is a button that posts the token, not a link.
  HttpReply list =
      sameSitePost("/QueryMembers.drav", victim, "m_lname=smi&vxFormToken=" + victim.token);
  EXPECT_EQ(list.body.find("href=\"MemberEdit.drav?Action=DELETE"), std::string::npos);
  EXPECT_NE(list.body.find("formaction=\"MemberEdit.drav?Action=DELETE&Id=5\""), std::string::npos)
      << list.body;
  EXPECT_NE(list.body.find("<form id=\"qxDeleteForm\" method=\"POST\"><input type=\"hidden\" "
                           "name=\"vxFormToken\" value=\"" +
                           victim.token + "\">"),
            std::string::npos);
}

// Script pages: a post that brings a live session needs its token; one that brings none has no
// session to ride on and is judged by its origin alone.
TEST_P(WebAttacks, ScriptPagePostsNeedTheTokenOfTheSessionTheyBring) {
  start();
  HttpReply first = send("GET", "/request.vxs", Visitor{});
  Visitor v{"QXSESSIONID=" + cookieValue(first, "QXSESSIONID"), formToken(first.body)};
  ASSERT_EQ(v.token.size(), 22u) << first.body;
  EXPECT_EQ(sameSitePost("/request.vxs", v, "note=forged").status, 403);
  EXPECT_EQ(send("POST", "/request.vxs", v, "note=forged&vxFormToken=" + v.token,
                 "Origin: http://evil.test\r\n")
                .status,
            403);
  HttpReply own = sameSitePost("/request.vxs", v, "note=mine&vxFormToken=" + v.token);
  EXPECT_EQ(own.status, 200);
  EXPECT_NE(own.body.find("<td id=\"note\">mine</td>"), std::string::npos) << own.body;
  EXPECT_EQ(own.body.find("forged"), std::string::npos);
  EXPECT_EQ(sameSitePost("/request.vxs", Visitor{}, "note=fresh").status, 200)
      << "no session brought";
  EXPECT_EQ(
      send("POST", "/request.vxs", Visitor{}, "note=x", "Origin: http://evil.test\r\n").status,
      403);
}

// Session ids come from the server at every log-in; a planted or look-alike cookie is nobody's.
TEST_P(WebAttacks, PlantedAndLookAlikeSessionCookiesAreNotAdopted) {
  start();
  const std::string credentials = "txtuserid=demo&txtpwd=" + urlEncoded(kPassword);
  for (const char* planted : {"EVIL00001", "x", "_12345678"}) {
    Visitor fixed{std::string("DRAV=") + planted, ""};
    HttpReply r = sameSitePost("/QueryMembers.drav", fixed, credentials);
    EXPECT_NE(r.body.find("<h1>Members</h1>"), std::string::npos) << planted;
    const std::string issued = cookieValue(r, "DRAV");
    EXPECT_EQ(issued.size(), 9u) << planted << ": the log-in page sends the new id";
    EXPECT_NE(issued, planted);
    EXPECT_TRUE(isLogInPage(send("GET", "/QueryMembers.drav", fixed)))
        << planted << " is no session";
    EXPECT_FALSE(isLogInPage(send("GET", "/QueryMembers.drav", Visitor{"DRAV=" + issued, ""})));
  }
  // The id the log-in page hands out before a log-in is not the id of the session after it.
  HttpReply page = send("GET", "/QueryMembers.drav", Visitor{});
  const std::string before = cookieValue(page, "DRAV");
  ASSERT_EQ(before.size(), 9u);
  HttpReply in = sameSitePost("/QueryMembers.drav", Visitor{"DRAV=" + before, ""}, credentials);
  EXPECT_NE(cookieValue(in, "DRAV"), before);

  // A cookie whose name only ends in DRAV is another cookie.
  Visitor v = logIn();
  const std::string id = v.cookie.substr(5);
  EXPECT_TRUE(isLogInPage(send("GET", "/QueryMembers.drav", Visitor{"XDRAV=" + id, ""})));
  EXPECT_TRUE(isLogInPage(send("GET", "/QueryMembers.drav", Visitor{"DRAVX=" + id, ""})));
  EXPECT_FALSE(
      isLogInPage(send("GET", "/QueryMembers.drav", Visitor{"XDRAV=junk; DRAV=" + id, ""})));

  // Script pages mint their own id too.
  HttpReply script = send("GET", "/welcome.vx", Visitor{"QXSESSIONID=forged123", ""});
  const std::string minted = cookieValue(script, "QXSESSIONID");
  EXPECT_EQ(minted.size(), 9u);
  EXPECT_NE(minted, "forged123");
}

// What every page's headers say, and what no page says.
TEST_P(WebAttacks, CookiesAndPageHeadersAreSafe) {
  start();
  HttpReply login = send("GET", "/QueryMembers.drav", Visitor{});
  HttpReply script = send("GET", "/welcome.vx", Visitor{});
  HttpReply in = sameSitePost("/QueryMembers.drav", Visitor{},
                              "txtuserid=demo&txtpwd=" + urlEncoded(kPassword));
  for (const auto& [what, line] :
       {std::pair{"log-in page", setCookieLine(login, "DRAV")},
        std::pair{"after log-in", setCookieLine(in, "DRAV")},
        std::pair{"script page", setCookieLine(script, "QXSESSIONID")}}) {
    EXPECT_NE(line.find("; HttpOnly"), std::string::npos) << what << ": " << line;
    EXPECT_NE(line.find("; SameSite=Lax"), std::string::npos) << what << ": " << line;
    EXPECT_EQ(line.find("Secure"), std::string::npos) << what << ": no TLS here";
  }
  HttpReply css = send("GET", "/css/rostavia.css", Visitor{});
  HttpReply missing = send("GET", "/missing.png", Visitor{});
  for (const HttpReply* r : {&login, &script, &in, &css, &missing}) {
    EXPECT_NE(r->head.find("X-Content-Type-Options: nosniff"), std::string::npos) << r->head;
    EXPECT_NE(r->head.find("Content-Security-Policy: frame-ancestors 'self'"), std::string::npos)
        << r->head;
    EXPECT_NE(r->head.find("X-Frame-Options: SAMEORIGIN"), std::string::npos) << r->head;
  }
  // The XML export is XML to the browser.
  Visitor v{"DRAV=" + cookieValue(in, "DRAV"), formToken(in.body)};
  HttpReply xml =
      sameSitePost("/QueryMembers.drav", v, "m_lname=smith&cboOutput=XML&vxFormToken=" + v.token);
  EXPECT_NE(xml.head.find("Content-type: text/xml"), std::string::npos) << xml.head;
  EXPECT_EQ(xml.body.rfind("<?xml", 0), 0u);
  // No page names a process or where the start directory is.
  const std::string pid = std::to_string(child_->pid());
  for (const HttpReply* r : {&login, &script, &in}) {
    EXPECT_EQ(r->body.find(home_), std::string::npos);
    EXPECT_EQ(r->body.find("server process"), std::string::npos);
  }
  if (std::string(GetParam()) == "threads") EXPECT_EQ(script.body.find(pid), std::string::npos);
}

// Log-out is a posted form: it ends the session at once and shows the log-in page.
TEST_P(WebAttacks, LogOutEndsTheSession) {
  start();
  Visitor v = logIn();
  HttpReply byLink = send("GET", "/Logout.drav", v);
  EXPECT_EQ(byLink.status, 405);
  EXPECT_FALSE(isLogInPage(send("GET", "/QueryMembers.drav", v))) << "a link does not log out";
  EXPECT_EQ(sameSitePost("/Logout.drav", v, "vxFormToken=bad").status, 403);

  HttpReply out = sameSitePost("/Logout.drav", v, "vxFormToken=" + v.token);
  EXPECT_EQ(out.status, 200);
  EXPECT_TRUE(isLogInPage(out)) << out.body;
  EXPECT_NE(cookieValue(out, "DRAV"), v.cookie.substr(5));
  EXPECT_TRUE(isLogInPage(send("GET", "/QueryMembers.drav", v))) << "the old id is no session";
  EXPECT_TRUE(isLogInPage(send("GET", "/MemberEdit.drav?Action=EDIT&ID=7", v)));
}

// The housekeeping timer removes idle sessions and old exports without any request asking.
TEST_P(WebAttacks, TheTimerRemovesTimedOutSessionsAndOldExports) {
  start("nHousekeepingInterval = 1\nnExportMaxAge = 600\n");
  for (int i = 0; i < 5; ++i) send("GET", "/welcome.vx", Visitor{});  // a session row each
  Visitor v = logIn();
  const std::string name = exportAs(v, "EXCEL");
  const std::string file = home_ + "/exports/" + v.cookie.substr(5) + "/" + name;
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(sessionRows(home_).live, 6);

  std::this_thread::sleep_for(
      std::chrono::milliseconds(200));  // the touches of those requests are written
  ageSessions(home_);                   // as if every visitor had been away for years
  Visitor fresh = logIn();              // a session that stays
  struct utimbuf old {};
  old.actime = old.modtime = std::time(nullptr) - 3600;
  ASSERT_EQ(::utime(file.c_str(), &old), 0);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((sessionRows(home_).live > 1 || std::filesystem::exists(file)) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  SessionRows rows = sessionRows(home_);
  EXPECT_EQ(rows.live, 1) << "only the fresh session is left";
  EXPECT_EQ(rows.all, 7);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(isLogInPage(send("GET", "/SendExport.drav?File=" + name, v)))
      << "the aged session is gone";
  EXPECT_FALSE(isLogInPage(send("GET", "/QueryMembers.drav", fresh)));
}

// Over TLS every cookie is marked Secure, and this site's own posts pass the origin check.
TEST_P(WebAttacks, OverTlsCookiesAreSecure) {
  start({}, true);
  // The reply's head and body from curl (the raw client here speaks no TLS).
  auto fetch = [&](const std::string& args) {
    std::string command = "curl -sk -i --max-time 10 " + args + " 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      ::pclose(p);
    }
    HttpReply r;
    size_t end = out.find("\r\n\r\n");
    r.head = out.substr(0, end);
    r.body = end == std::string::npos ? std::string() : out.substr(end + 4);
    r.status = out.size() > 12 ? std::atoi(out.c_str() + 9) : 0;
    return r;
  };
  const std::string https = "https://127.0.0.1:" + std::to_string(port_);
  HttpReply script = fetch(https + "/welcome.vx");
  HttpReply in =
      fetch("-H 'Origin: " + https + "' --data 'txtuserid=demo&txtpwd=" + urlEncoded(kPassword) +
            "' " + https + "/QueryMembers.drav");
  EXPECT_NE(in.body.find("<h1>Members</h1>"), std::string::npos) << in.head;
  for (const std::string& line : {setCookieLine(script, "QXSESSIONID"), setCookieLine(in, "DRAV")})
    EXPECT_NE(line.find("; HttpOnly; SameSite=Lax; Secure"), std::string::npos) << line;
  HttpReply foreign = fetch("-H 'Origin: https://evil.test' --data 'txtuserid=demo&txtpwd=" +
                            urlEncoded(kPassword) + "' " + https + "/QueryMembers.drav");
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(setCookieLine(foreign, "DRAV"), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, WebAttacks, ::testing::Values("workers", "threads"));

}  // namespace
