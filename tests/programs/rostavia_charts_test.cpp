// RostaviaApp's chart page and city lookup list, served by rostavia on a loopback port: after
// logging in, the chart page's image is published and decodes as the chart, and the member list
// offers the cities and searches by one.
#include <gd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "tests/spine/child_process.h"
#include "tests/spine/member_session.h"

namespace {

const std::string kPassword = "chart key";

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class RostaviaCharts : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = spine_test::makeTempDir();
    const std::string set =
        std::string(ROSTAVIA_BIN) + " passwd DEMO --home " + home_ + " >/dev/null";
    FILE* p = popen(set.c_str(), "w");
    ASSERT_TRUE(p);
    std::fputs((kPassword + "\n").c_str(), p);
    ASSERT_EQ(pclose(p), 0);
    server_ = std::make_unique<spine_test::ChildProcess>(std::vector<std::string>{
        ROSTAVIA_BIN, "serve", "--port", "0", "--workers", "1", "--home", home_});
    port_ = spine_test::portFromLine(server_->readLine(30000));
    ASSERT_GT(port_, 0);
    const auto in = spine_test::logInToMemberList(port_, "txtuserid=demo&txtpwd=CHART+KEY");
    ASSERT_EQ(in.firstCookie.size(), 9u);
    ASSERT_NE(in.list.body.find("<h1>Members</h1>"), std::string::npos) << in.list.body;
    // The log-in starts a session of a new id, and the list's forms carry its token.
    ASSERT_EQ(in.cookie.size(), 9u);
    ASSERT_FALSE(in.token.empty());
    cookie_ = in.cookie;
    token_ = in.token;
  }
  void TearDown() override {
    server_.reset();
    spine_test::removeTree(home_);
  }

  std::string home_, cookie_, token_;
  std::unique_ptr<spine_test::ChildProcess> server_;
  int port_ = 0;
};

TEST_F(RostaviaCharts, ChartPageImageIsPublishedAndDecodes) {
  const auto page = spine_test::requestInSession(port_, "GET", "/MembersByCity.drav", cookie_);
  ASSERT_EQ(page.status, 200);
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(page.body, m, std::regex("<img src=\"(charts/IMG_[0-9A-Za-z]+\\.gif)\">")))
      << page.body;
  EXPECT_NE(page.body.find("5 cities."), std::string::npos);

  const auto image = spine_test::requestInSession(port_, "GET", "/" + m[1].str(), "");
  ASSERT_EQ(image.status, 200) << image.head;
  EXPECT_NE(image.head.find("image/gif"), std::string::npos) << image.head;
  gdImagePtr im =
      gdImageCreateFromGifPtr(int(image.body.size()), const_cast<char*>(image.body.data()));
  ASSERT_TRUE(im);
  EXPECT_EQ(gdImageSX(im), 750);
  EXPECT_EQ(gdImageSY(im), 480);
  // The member count's columns are darkred.
  bool darkred = false;
  for (int i = 0; i < gdImageColorsTotal(im); ++i)
    darkred = darkred ||
              (gdImageRed(im, i) == 0x8b && gdImageGreen(im, i) == 0 && gdImageBlue(im, i) == 0);
  EXPECT_TRUE(darkred);
  gdImageDestroy(im);

  // Without a session the chart page is the log-in page.
  const auto anonymous = spine_test::requestInSession(port_, "GET", "/MembersByCity.drav", "");
  EXPECT_EQ(anonymous.body.find("<img"), std::string::npos);
}

TEST_F(RostaviaCharts, MemberListOffersTheCitiesAndSearchesByOne) {
  const auto list = spine_test::requestInSession(port_, "POST", "/QueryMembers.drav", cookie_,
                                                 "m_lname=" + token_);
  const std::string select =
      "<SELECT NAME=\"m_city\" SIZE=\"1\" id=\"m_city\"><OPTION VALUE=\"\">Any city\r\n";
  ASSERT_NE(list.body.find(select), std::string::npos) << list.body;
  for (const char* city : {"Demoford", "Exampleville", "Modelham", "Sampleton", "Testbury"})
    EXPECT_NE(list.body.find(std::string("<OPTION Value=\"") + city + "\">" + city + "\r\n"),
              std::string::npos)
        << city;

  const auto testbury = spine_test::requestInSession(port_, "POST", "/QueryMembers.drav", cookie_,
                                                     "m_city=testbury" + token_);
  EXPECT_NE(testbury.body.find("<OPTION SELECTED Value=\"Testbury\">Testbury"), std::string::npos);
  const int rows = count(testbury.body, ">Edit</a>");
  EXPECT_GT(rows, 0);
  // The sample members live in the five cities by key: Testbury's keys leave 2 over 5.
  const std::regex key("Action=EDIT&Id=([0-9]+)");
  for (auto it = std::sregex_iterator(testbury.body.begin(), testbury.body.end(), key);
       it != std::sregex_iterator(); ++it)
    EXPECT_EQ(std::stoi((*it)[1].str()) % 5, 2) << (*it)[0].str();
  const auto smithsInTestbury = spine_test::requestInSession(
      port_, "POST", "/QueryMembers.drav", cookie_, "m_lname=smith&m_city=Testbury" + token_);
  EXPECT_LT(count(smithsInTestbury.body, ">Edit</a>"), rows);
}

// The city list is kept between requests, and made again when the member table changes: through
// the server's own save, and through another program writing the table.
TEST_F(RostaviaCharts, TheCityListFollowsChangesOfTheMemberTable) {
  auto cities = [&] {
    return spine_test::requestInSession(port_, "POST", "/QueryMembers.drav", cookie_,
                                        "m_lname=" + token_)
        .body;
  };
  ASSERT_EQ(cities().find("Newtown"), std::string::npos);
  const auto saved = spine_test::requestInSession(
      port_, "POST", "/MemberEdit.drav?ID=3", cookie_,
      "PK=3&M_FNAME=Ann&M_LNAME=Lee&M_CITY=Newtown&btnAction=SAVE" + token_);
  ASSERT_EQ(saved.status, 200) << saved.head;
  EXPECT_NE(cities().find("<OPTION Value=\"Newtown\">Newtown"), std::string::npos);

  const std::string write =
      "sqlite3 " + home_ + "/data/member.db \"UPDATE data SET M_CITY = 'Outerby' WHERE PK = 4\"";
  ASSERT_EQ(std::system(write.c_str()), 0);
  EXPECT_NE(cities().find("<OPTION Value=\"Outerby\">Outerby"), std::string::npos);
}

}  // namespace
