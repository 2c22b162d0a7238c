// RostaviaApp's list and edit pages as a person reads them, served by rostavia on a loopback
// port: captions instead of column names, the number of matches, long lists a page at a time
// with page links that repeat the search, and the member's number shown but never edited.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "tests/spine/child_process.h"
#include "tests/spine/member_session.h"

namespace {

// startAndLogIn posts this as PAGES+KEY, where + is the form encoding of the space, so the two
// change together. The differing case is deliberate input: the log-in has to succeed all the same.
const std::string kPassword = "pages key";

// The member keys of a list page, from its Edit links.
std::vector<int> keysOf(const std::string& page) {
  // Keys keep the order of the page and repeats stay in, so the size of the result is the number
  // of rows shown.
  std::vector<int> keys;
  // Matches the link's exact spelling, with Id rather than ID, and captures only the digits. A
  // change to the link's markup makes every page look empty here.
  static const std::regex key("Action=EDIT&Id=([0-9]+)\">Edit</a>");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), key); it != std::sregex_iterator();
       ++it)
    keys.push_back(std::stoi((*it)[1].str()));
  return keys;
}

// The full markup of a heading cell, so that a caption found elsewhere on the page, such as in the
// search form, does not count as a column heading.
std::string th(const std::string& caption) {
  return "<TH><font SIZE=-1 FACE=\"Arial,Helvetica\" color=\"White\">" + caption + "</font></TH>";
}

class RostaviaPages : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = spine_test::makeTempDir();
    const std::string set =
        std::string(ROSTAVIA_BIN) + " passwd DEMO --home " + home_ + " >/dev/null";
    // Opened for writing, the pipe is the command's standard input, and the newline sent after the
    // password ends the line it reads.
    FILE* p = popen(set.c_str(), "w");
    ASSERT_TRUE(p);
    std::fputs((kPassword + "\n").c_str(), p);
    // pclose waits for the command to exit, so the password is stored before the server starts; 0
    // means it exited with success.
    ASSERT_EQ(pclose(p), 0);
    startAndLogIn();
  }
  // Also called in the middle of a test, once server_ has been reset and the settings changed.
  // Each start gives a new port, cookie and token, so values copied from before a restart must not
  // be reused.
  void startAndLogIn() {
    server_ = std::make_unique<spine_test::ChildProcess>(std::vector<std::string>{
        ROSTAVIA_BIN, "serve", "--port", "0", "--workers", "1", "--home", home_});
    // Port 0 lets the system choose a free port, so the number can only be learnt from the line
    // the server prints.
    port_ = spine_test::portFromLine(server_->readLine(30000));
    ASSERT_GT(port_, 0);
    const auto in = spine_test::logInToMemberList(port_, "txtuserid=demo&txtpwd=PAGES+KEY");
    ASSERT_NE(in.list.body.find("<h1>Members</h1>"), std::string::npos) << in.list.body;
    ASSERT_FALSE(in.token.empty());
    cookie_ = in.cookie;
    // Tests append the token straight after the last posted field, as in "m_city=Testbury" +
    // token_, so it has to bring its own leading &. The GET requests send the cookie alone.
    token_ = in.token;
  }
  void TearDown() override {
    // The server goes before its start directory, so the tree is not removed from under a running
    // process.
    server_.reset();
    spine_test::removeTree(home_);
  }

  std::string home_, cookie_, token_;
  std::unique_ptr<spine_test::ChildProcess> server_;
  int port_ = 0;
};

TEST_F(RostaviaPages, TheListNamesItsColumnsCountsTheMatchesAndPagesOnWithTheSearch) {
  const auto first = spine_test::requestInSession(port_, "POST", "/QueryMembers.drav", cookie_,
                                                  "m_city=Testbury" + token_);
  ASSERT_EQ(first.status, 200);
  for (const char* caption : {"No.", "First name", "Last name", "Joined", "Last updated"})
    EXPECT_NE(first.body.find(th(caption)), std::string::npos) << caption;
  // The heading a column named m_fname would get if no caption were set for it.
  EXPECT_EQ(first.body.find(th("M Fname")), std::string::npos);

  std::smatch m;
  ASSERT_TRUE(std::regex_search(first.body, m,
                                std::regex("([0-9]+) members match\\. Page 1 of ([0-9]+)\\.")))
      << first.body;
  const int matches = std::stoi(m[1].str()), pages = std::stoi(m[2].str());
  // More than one page's worth is needed, or the loop below would never follow a link.
  ASSERT_GT(matches, 25);
  // Division rounded up: 50 matches give 74 / 25 = 2 pages, 51 give 75 / 25 = 3.
  EXPECT_EQ(pages, (matches + 24) / 25);
  EXPECT_EQ(keysOf(first.body).size(), 25u);

  // Every page of the search, through the page links: together they hold each match once.
  std::set<int> seen;
  for (int page = 1; page <= pages; ++page) {
    // The link is looked for as it stands in the HTML, with & written as &amp;, while the request
    // below sends the plain &. Page 1 must link to each of the other pages; a link to itself is
    // not required.
    const std::string link = "QueryMembers.drav?m_city=Testbury&amp;Page=" + std::to_string(page);
    if (page != 1) ASSERT_NE(first.body.find("href=\"" + link + "\""), std::string::npos) << page;
    const auto shown = spine_test::requestInSession(
        port_, "GET", "/QueryMembers.drav?m_city=Testbury&Page=" + std::to_string(page), cookie_);
    ASSERT_EQ(shown.status, 200);
    EXPECT_NE(shown.body.find("Page " + std::to_string(page) + " of " + std::to_string(pages)),
              std::string::npos);
    // The search stays in the form of the page shown.
    EXPECT_NE(shown.body.find("<OPTION SELECTED Value=\"Testbury\">"), std::string::npos);
    for (int key : keysOf(shown.body)) {
      // Testbury's members are expected at keys 2, 7, 12 and so on, so another remainder means a
      // row from outside the search.
      EXPECT_EQ(key % 5, 2) << key;
      EXPECT_TRUE(seen.insert(key).second) << key << " shown twice";
    }
  }
  // The insert above catches a match shown twice; this catches one that no page showed.
  EXPECT_EQ(int(seen.size()), matches);

  // One page's worth is not paged; a link asking for an export only lists.
  const auto few = spine_test::requestInSession(port_, "POST", "/QueryMembers.drav", cookie_,
                                                "m_lname=smith" + token_);
  // The leading > keeps 115 from passing as 15, and the closing tag right after the sentence shows
  // that no page count follows it.
  EXPECT_NE(few.body.find(">15 members match.</p>"), std::string::npos);
  EXPECT_EQ(keysOf(few.body).size(), 15u);
  EXPECT_EQ(few.body.find("Page=2"), std::string::npos);
  const auto linkedExport = spine_test::requestInSession(
      port_, "GET", "/QueryMembers.drav?m_city=Testbury&cboOutput=EXCEL", cookie_);
  EXPECT_EQ(linkedExport.body.find("Excel"), std::string::npos);
  EXPECT_EQ(keysOf(linkedExport.body).size(), 25u);
  const auto nobody = spine_test::requestInSession(port_, "POST", "/QueryMembers.drav", cookie_,
                                                   "m_lname=zzz" + token_);
  EXPECT_NE(nobody.body.find("No member matches."), std::string::npos);
}

// The page's length is a setting: 0 shows every match on one page, a number that many a page.
TEST_F(RostaviaPages, TheListPagesByTheSettingsRowsPerPage) {
  // The first of each pair is the text written to the settings, the second the number of rows
  // expected, where 0 stands for all matches.
  for (const auto& [perPage, shown] : {std::pair{"0", 0}, std::pair{"10", 10}}) {
    // The server is stopped before its settings are edited and started again by startAndLogIn, so
    // the new value is there when it starts. The second round replaces the 0 left by the first.
    server_.reset();
    const std::string ini = home_ + "/RostaviaApp.ini";
    std::ifstream in(ini);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    text = std::regex_replace(text, std::regex("nMembersPerPage = [0-9]+"),
                              std::string("nMembersPerPage = ") + perPage);
    // regex_replace returns the text unchanged when the key is missing, which would leave the old
    // page length in force unnoticed.
    ASSERT_NE(text.find(std::string("nMembersPerPage = ") + perPage), std::string::npos) << text;
    // The unnamed stream is closed at the end of this statement, so the whole text is in the file
    // before the server starts.
    std::ofstream(ini) << text;
    startAndLogIn();
    const auto list = spine_test::requestInSession(port_, "POST", "/QueryMembers.drav", cookie_,
                                                   "m_city=Testbury" + token_);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(list.body, m, std::regex("([0-9]+) members match\\.")));
    const size_t matches = std::stoul(m[1].str());
    ASSERT_GT(matches, 10u);
    EXPECT_EQ(keysOf(list.body).size(), shown ? size_t(shown) : matches) << perPage;
    // Both sides are truth values: the page count must be missing when shown is 0 and present when
    // it is 10.
    EXPECT_EQ(list.body.find("Page 1 of") == std::string::npos, shown == 0) << perPage;
  }
}

TEST_F(RostaviaPages, TheEditPageShowsTheNumberAndSavesTheRecordItsAddressNames) {
  const auto edit =
      spine_test::requestInSession(port_, "GET", "/MemberEdit.drav?Action=EDIT&ID=3", cookie_);
  ASSERT_EQ(edit.status, 200);
  for (const char* caption : {"No.", "First name", "Last name", "Joined", "Last updated", "User id",
                              "E-mail", "Phone", "Street", "City", "Postcode", "Notes"})
    EXPECT_NE(edit.body.find("<font color=\"White\">" + std::string(caption) + "</font>"),
              std::string::npos)
        << caption;
  // The brackets in >Pk< limit the check to a caption standing alone as an element's text.
  for (const char* name : {"M Fname", "Cuserid", ">Pk<"})
    EXPECT_EQ(edit.body.find(name), std::string::npos) << name;
  EXPECT_NE(edit.body.find("<td class=\"key\">3</td>"), std::string::npos);
  EXPECT_EQ(edit.body.find("<input type=\"text\" name=\"PK\""), std::string::npos);

  // A posted key changes nothing: the record saved is the page's.
  const auto saved =
      spine_test::requestInSession(port_, "POST", "/MemberEdit.drav?ID=3", cookie_,
                                   "PK=999&M_FNAME=Zed&M_LNAME=Lee&btnAction=SAVE" + token_);
  // The address names member 3 and the body names 999. Following the body would change or create
  // the wrong record, so both numbers are read back below.
  EXPECT_NE(saved.body.find("Record Saved at "), std::string::npos) << saved.body;
  EXPECT_NE(saved.body.find("<td class=\"key\">3</td>"), std::string::npos);
  const auto three =
      spine_test::requestInSession(port_, "GET", "/MemberEdit.drav?Action=EDIT&ID=3", cookie_);
  // The closing quote is left out, so blanks that pad the stored name do not matter.
  EXPECT_NE(three.body.find("value=\"Zed"), std::string::npos);
  const auto other =
      spine_test::requestInSession(port_, "GET", "/MemberEdit.drav?Action=EDIT&ID=999", cookie_);
  EXPECT_EQ(other.body.find("value=\"Zed"), std::string::npos);
  // Member 999 must still not exist, which shows that the save did not create it either.
  EXPECT_NE(other.body.find("No member number to edit."), std::string::npos);
}

}  // namespace
