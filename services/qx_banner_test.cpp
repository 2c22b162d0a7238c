// qxBanner on real table files: picks, rotation, limits, clicks and their log, adding and
// deleting with and without exclusive use, and the administration page.
#include "services/qx_banner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/sys/test_dir.h"
#include "http/request.h"
#include "http/request_message.h"
#include "http/response_string_no_buffer.h"

namespace services {
namespace {

using host::Value;
using host::data::Cursor;

// Each test gets an empty directory, a runtime of its own and a banner object whose tables live in
// that directory. Tests change banners through banner_ and check the result with stored() and
// records(), which open a second cursor on the same file and close it on return. The checks
// therefore see what reached the file, and they leave the banner object's own record pointer
// alone.
class BannerTest : public ::testing::Test {
 protected:
  // Runs after the members are constructed, so the runtime scope is already in place when the
  // object is created and given its data path.
  void SetUp() override {
    banner_ = host::make<qxBanner>();
    banner_->Init(Value(std::string(dir_.path())));
  }
  // Adds a banner with every argument given; the id is returned.
  std::string add(const std::string& id, const std::string& type, int order, int maxHits = 0,
                  const std::string& redirect = "/r") {
    // Image and link are derived from the id ("first" gives /img/first.png and /click?first), so a
    // test can tell from the markup which banner was picked. EXPECT is used because ASSERT does
    // not compile in a function that returns a value.
    EXPECT_TRUE(banner_->AddBanner(Value("/img/" + id + ".png"), Value("/click?" + id),
                                   Value(redirect), Value(""), Value(""), Value(order), Value(type),
                                   Value(maxHits), Value(id)))
        << banner_->cErrorMsg;
    return id;
  }
  // A stored field of the banner, read from the file by a connection of its own.
  Value stored(const std::string& id, const char* field, const char* file = "qxBanners") {
    // The result is null when no undeleted record has the id, which tests use as proof that a
    // banner is gone or was never stored.
    host::Error err;
    auto c = Cursor::open(dir_ / file, {}, &rt_, err);
    EXPECT_TRUE(c) << err.message;
    // Walks the whole table, because a deleted record stays in the file until a pack and has to be
    // skipped here. The id is trimmed before comparing since stored text can carry trailing
    // blanks.
    for (c->goTop(err); !c->eof(); c->skip(1, err))
      if (!c->isDeleted() &&
          std::string(host::trimRight(c->field(c->fieldIndex("BANNERID")).str())) == id)
        return c->field(c->fieldIndex(field));
    return Value::null();
  }
  // Counts the records in the file, those marked deleted but not yet packed included. The result
  // is -1 when the table cannot be opened, for instance because nothing has created it yet.
  int64_t records(const char* file = "qxBanners") {
    host::Error err;
    auto c = Cursor::open(dir_ / file, {}, &rt_, err);
    return c ? c->recordCount() : -1;
  }
  // Builds a request from server variables as a web server would supply them. The body counts as
  // posted only when the method is POST, a difference the administration actions depend on.
  host::Ref<host::Object> request(const std::string& query, const std::string& method = "GET",
                                  const std::string& body = "") {
    auto r = host::make<http::qxRequest>();
    r->InitializeRequest(http::buildMessage({{"QUERY_STRING", query},
                                             {"REQUEST_METHOD", method},
                                             {"HTTP_USER_AGENT", "TestBrowser/1.0"},
                                             {"REMOTE_ADDR", "192.0.2.7"}},
                                            body, method == "POST"));
    return host::Ref<host::Object>(r);
  }

  // The declaration order matters: members are destroyed in reverse, so the banner object goes
  // first, while its runtime and scope still exist, and the directory goes last, after the tables
  // in it are closed.
  host::sys::TestDir dir_;
  host::Runtime rt_;
  host::RuntimeScope scope_{rt_};
  host::Ref<qxBanner> banner_;
};

TEST_F(BannerTest, NumberedPicksRotateWithinTheType) {
  // The banner with order 2 is stored first, so pick 1 returning "first" shows that picks follow
  // the ORDER field and not the sequence of adding.
  add("second", "TOP", 2);
  add("first", "TOP", 1);
  add("side", "SIDE", 1);
  // The 40 blanks are the empty link tags at their full stored width; empty image tags, in
  // contrast, add nothing after BORDER=0.
  EXPECT_EQ(banner_->GetBanner(Value(1), Value("TOP")),
            "<A HREF=\"/click?first\" " + std::string(40, ' ') +
                "><IMG SRC=\"/img/first.png\" BORDER=0 ></a>");
  EXPECT_EQ(stored("first", "HITS").number(), 1);
  // nCurrentBanner holds the number to ask for next: 2 after pick 1 of two banners, and back to 1
  // after pick 2.
  EXPECT_EQ(banner_->nCurrentBanner, 2);
  EXPECT_NE(banner_->GetBanner(Value(2), Value("TOP")).find("second.png"), std::string::npos);
  EXPECT_EQ(banner_->nCurrentBanner, 1);
  EXPECT_EQ(stored("second", "HITS").number(), 1);
  // Beyond the eligible ones: nothing shown, nothing counted.
  EXPECT_EQ(banner_->GetBanner(Value(5), Value("TOP")), "");
  // Two banners are eligible, so 3 is the first number out of range; it does not wrap round to 1.
  EXPECT_EQ(banner_->GetBanner(Value(3), Value("TOP")), "");
  // One display each from picks 1 and 2; the two picks out of range must leave the sum at 2.
  EXPECT_EQ(stored("first", "HITS").number() + stored("second", "HITS").number(), 2);
  // 0 is the first; a single eligible banner leaves the rotation to chance.
  EXPECT_NE(banner_->GetBanner(Value(0), Value("TOP")).find("first.png"), std::string::npos);
  EXPECT_NE(banner_->GetBanner(Value(1), Value("SIDE")).find("side.png"), std::string::npos);
  // With one eligible banner there is nothing to rotate to, so the next number becomes -1, the
  // value that asks for a random pick.
  EXPECT_EQ(banner_->nCurrentBanner, -1);
  // Every banner has a type: none for a caller that asks for none.
  EXPECT_EQ(banner_->GetBanner(), "");
}

TEST_F(BannerTest, LimitsAndRandomPicks) {
  // Two banners have a limit of 3 and one has none. "spent" uses up its limit before the random
  // picks start, while "last" can only reach it during them.
  add("spent", "", 1, 3);
  add("open", "", 2, 0);
  add("last", "", 3, 3);
  // Number 1 is the eligible banner with the lowest order, so these three calls all show "spent"
  // and take it from 0 to 3 displays.
  for (int i = 0; i < 3; ++i) banner_->GetBanner(Value(1));  // "spent" reaches its limit
  EXPECT_EQ(stored("spent", "HITS").number(), 3);
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string html = banner_->GetBanner();
    ASSERT_FALSE(html.empty());
    EXPECT_EQ(html.find("spent.png"), std::string::npos) << "a banner at its limit is never shown";
    seen.insert(html);
  }
  // The set holds distinct markup, so two entries stand for "open" and "last".
  EXPECT_EQ(seen.size(), 2u) << "both eligible banners come up";
  EXPECT_EQ(stored("last", "HITS").number(), 3) << "and leave when they reach their limit";
  // Every one of the 200 picks shows a banner: "last" takes 3 before it drops out, which leaves
  // 200 - 3 = 197 for "open".
  EXPECT_EQ(stored("open", "HITS").number(), 197) << "a limit of 0 never ends";
  EXPECT_EQ(stored("spent", "HITS").number(), 3);
}

TEST_F(BannerTest, AFilterOnTheWorkAreaIsHonoured) {
  add("first", "TOP", 1);
  add("second", "TOP", 2);
  // Establishes the unfiltered result first; otherwise the later pick of "second" would not prove
  // that the filter caused it.
  ASSERT_NE(banner_->GetBanner(Value(1), Value("TOP")).find("first.png"), std::string::npos);
  // A script's filter on the banner work area leaves the first banner out of the picks.
  host::data::Cursor* c = host::data::dataSession(rt_).find(banner_->cAlias);
  // This is the cursor the banner object itself works on, found by its alias, not a second one on
  // the same file. A filter set on another cursor would not touch the picks.
  ASSERT_TRUE(c);
  const int id = c->fieldIndex("BANNERID");
  // The field index is looked up once and captured by value, since the filter runs for each row it
  // is asked about.
  c->setFilter([id](Cursor& row) { return host::trimRight(row.field(id).str()) != "first"; });
  EXPECT_NE(banner_->GetBanner(Value(1), Value("TOP")).find("second.png"), std::string::npos);
  // Numbers count the eligible banners only: with "first" filtered out, "second" is number 1 and
  // there is no number 2.
  EXPECT_EQ(banner_->GetBanner(Value(2), Value("TOP")), "");
  // An empty function removes the filter, after which "second" is number 2 again.
  c->setFilter({});
  EXPECT_NE(banner_->GetBanner(Value(2), Value("TOP")).find("second.png"), std::string::npos);
}

TEST_F(BannerTest, MarkupOfImageAndLinkTags) {
  // Image, link and image tags are given with surrounding blanks to show that these do not reach
  // the markup.
  ASSERT_TRUE(banner_->AddBanner(Value(" /b.gif "), Value(" /go "), Value("/t"),
                                 Value(" HSPACE=5 "), Value("target=x"), Value(1), Value(""),
                                 Value(0), Value("tags")));
  // The link tags keep their stored width of 40: "target=x" takes 8 characters and 32 blanks
  // follow. The image tags are trimmed, so the bracket closes right after HSPACE=5.
  EXPECT_EQ(banner_->GetBanner(Value(1)), "<A HREF=\"/go\" target=x" + std::string(32, ' ') +
                                              "><IMG SRC=\"/b.gif\" BORDER=0 HSPACE=5></a>");
  // A link of nothing but blanks counts as no link, so the image stands alone without an anchor
  // around it.
  EXPECT_EQ(qxBanner::bannerMarkup("/i.png", "  ", "", ""), "<IMG SRC=\"/i.png\" BORDER=0 >");
}

TEST_F(BannerTest, ClicksRedirectToTheStoredTargetAndAreLogged) {
  add("offer", "", 1, 0, "/shop/offer.htm");
  // The reply is a complete HTTP response, status line and closing blank line included, and the
  // caller can send it as it is.
  EXPECT_EQ(banner_->ClickBanner(Value("offer")),
            "HTTP/1.0 302 Moved\r\nContent-type: text/html\r\nLocation: /shop/offer.htm\r\n\r\n");
  EXPECT_EQ(stored("offer", "CLICKS").number(), 1);
  // Unknown, empty or longer ids name no banner (no prefix match): nothing counted.
  for (const char* id : {"nobody", "", "off", "offer-and-more"})
    EXPECT_EQ(banner_->ClickBanner(Value(id)), "") << id;
  // An omitted id is treated like an unknown one.
  EXPECT_EQ(banner_->ClickBanner(Value()), "");
  EXPECT_EQ(stored("offer", "CLICKS").number(), 1);

  // Logging is off by default, so the first click above was counted but not logged. That is why
  // the log holds one record below although CLICKS has been raised before.
  banner_->lLogClicks = true;
  // The log takes the browser and address from this request; ClickBanner itself receives only the
  // id.
  banner_->oRequest = request("x");
  EXPECT_FALSE(banner_->ClickBanner(Value("offer")).empty());
  host::Error err;
  auto log = Cursor::open(dir_ / "qxBanners_LOG", {}, &rt_, err);
  ASSERT_TRUE(log) << err.message;
  ASSERT_EQ(log->recordCount(), 1);
  ASSERT_TRUE(log->goTop(err));
  // A click is logged with type 0.
  EXPECT_EQ(log->field(log->fieldIndex("TYPE")).number(), 0);
  EXPECT_EQ(std::string(host::trimRight(log->field(log->fieldIndex("BANNERID")).str())), "offer");
  EXPECT_EQ(log->field(log->fieldIndex("BROWSER")).str(), "TestBrowser/1.0");
  EXPECT_EQ(log->field(log->fieldIndex("IPADDRESS")).str(), "192.0.2.7");

  // A stored target adds no lines to the reply.
  add("split", "", 1, 0, "/a\r\nSet-Cookie: x=1");
  // The carriage return and line feed are dropped and the rest is kept, so the whole target stays
  // on the Location line. Left in, they would end that line and start another header.
  EXPECT_EQ(banner_->ClickBanner(Value("split")),
            "HTTP/1.0 302 Moved\r\nContent-type: text/html\r\nLocation: /aSet-Cookie: x=1\r\n\r\n");
}

TEST_F(BannerTest, ACountWaitsForARecordHeldLongerThanTheUsualLockWait) {
  add("busy", "", 1);
  // Makes the runtime's normal lock wait far shorter than the 400 ms the record is held, so the
  // count succeeds only if it waits longer on its own account.
  rt_.settings().reprocess = 2;  // the server's own wait: two short tries
  // Another holder keeps the banner's record for a while, as a descheduled writer does.
  std::promise<void> holding;
  // The holder runs in its own thread with its own runtime, so its record lock belongs to a
  // different owner than the one banner_ writes under.
  std::thread holder([&] {
    host::Runtime other;
    host::RuntimeScope scope(other);
    host::Error err;
    auto c = Cursor::open(dir_ / "qxBanners", {}, &other, err);
    ASSERT_TRUE(c && c->goTop(err) && c->lockRecord(c->recno(), err)) << err.message;
    // Signals only once the lock is held. Without this the click could run first and the test
    // would pass without any waiting.
    holding.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    c->unlockRecord(c->recno());
  });
  holding.get_future().wait();
  EXPECT_FALSE(banner_->ClickBanner(Value("busy")).empty());
  EXPECT_FALSE(banner_->GetBanner(Value(1)).empty()) << banner_->cErrorMsg;
  // The thread uses locals of this test by reference, so it has to end before they go out of
  // scope.
  holder.join();
  EXPECT_EQ(stored("busy", "CLICKS").number(), 1);
  EXPECT_EQ(stored("busy", "HITS").number(), 1);
  // The longer wait must not leak into the runtime's settings, which other code in the same
  // runtime shares.
  EXPECT_EQ(rt_.settings().reprocess, 2) << "the wait is the count's own";
}

TEST_F(BannerTest, AddingChecksEverythingBeforeItStores) {
  EXPECT_FALSE(banner_->AddBanner(Value("/i"), Value(""), Value(), Value(), Value(), Value(),
                                  Value(), Value(), Value()));
  EXPECT_FALSE(banner_->AddBanner(Value(), Value("/l"), Value(), Value(), Value(), Value(), Value(),
                                  Value(), Value()));
  // Either outcome is fine: -1 when the refused calls never created the table, 0 when it exists
  // but is empty.
  EXPECT_LE(records(), 0) << "nothing stored";
  // A new id is nine letters and digits.
  ASSERT_TRUE(banner_->AddBanner(Value("/i"), Value("/l"), Value(), Value(), Value(), Value(),
                                 Value(), Value(), Value()));
  host::Error err;
  auto c = Cursor::open(dir_ / "qxBanners", {}, &rt_, err);
  ASSERT_TRUE(c && c->goTop(err));
  std::string id = c->field(c->fieldIndex("BANNERID")).str();
  EXPECT_EQ(id.size(), 9u);
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
            std::string::npos);
  // The same id again changes the banner and keeps its counters.
  add("keep", "", 1);
  // Number 2 among the two banners without type is "keep". It gets one display here, so that the
  // counter has something to lose when the banner is stored again.
  banner_->GetBanner(Value(2));
  add("keep", "NEW", 5, 7, "/elsewhere");
  // Type, order, limit and target were all replaced, yet the display counted under the old values
  // is still there.
  EXPECT_EQ(stored("keep", "HITS").number(), 1);
  EXPECT_EQ(std::string(host::trimRight(stored("keep", "REDIRECT").str())), "/elsewhere");
  EXPECT_EQ(stored("keep", "MAXHITS").number(), 7);
  // Values that do not fit: a clear error and nothing stored.
  EXPECT_FALSE(banner_->AddBanner(Value("/i"), Value("/l"), Value(std::string(129, 'r')), Value(),
                                  Value(), Value(1), Value(), Value(), Value("toolong")));
  // The target is 129 characters, one more than the field holds, and the message names the field
  // so the user knows which entry to shorten.
  EXPECT_NE(banner_->cErrorMsg.find("REDIRECT"), std::string::npos) << banner_->cErrorMsg;
  EXPECT_FALSE(banner_->AddBanner(Value("/i"), Value("/l"), Value(), Value(), Value(), Value(100),
                                  Value(), Value(), Value("keep")));
  // An order of 100 does not fit its field. The refusal covers the whole change, so the existing
  // banner keeps order 5.
  EXPECT_EQ(stored("keep", "ORDER").number(), 5);
  // The banner with the generated id and "keep"; storing "keep" again added no record, nor did the
  // refused calls.
  EXPECT_EQ(records(), 2);
}

TEST_F(BannerTest, DeletePacksOnlyWithTheTableToItself) {
  add("a", "", 1);
  add("b", "", 2);
  add("c", "", 3);
  EXPECT_FALSE(banner_->DeleteBanner(Value("zzz")));
  {
    // Another holder of the table: the banner is deleted, the table not packed.
    host::Error err;
    // A second open cursor is enough to deny exclusive use, even within the same runtime. The
    // inner block closes it again before the next deletion.
    auto other = Cursor::open(dir_ / "qxBanners", {}, &rt_, err);
    ASSERT_TRUE(other) << err.message;
    EXPECT_TRUE(banner_->DeleteBanner(Value("a")));
    // The record of "a" is only marked as deleted, so the file still counts three.
    EXPECT_EQ(other->recordCount(), 3);
    // Reindexing has no partial result to offer: without exclusive use it does nothing and reports
    // false.
    EXPECT_FALSE(banner_->Reindex());
  }
  EXPECT_TRUE(stored("a", "HITS").isNull());
  // Now the table is free, so this deletion also packs. It removes "b" together with the "a" left
  // over from before: 3 - 2 = 1.
  EXPECT_TRUE(banner_->DeleteBanner(Value("b")));
  EXPECT_EQ(records(), 1) << "both deleted banners leave the file";
  EXPECT_TRUE(banner_->Reindex());
  // Packing and reindexing replace the shared cursor with an exclusive one for a while; a pick
  // works afterwards only if the table was opened shared again.
  EXPECT_NE(banner_->GetBanner(Value(1)).find("c.png"), std::string::npos)
      << "the table is open again";
}

TEST_F(BannerTest, ReindexLogDropsRecordsBeforeTheDate) {
  banner_->LogBanner(Value("x"), Value(1), Value("b"), Value("a"), Value("d"));
  // Arguments of the wrong kind or omitted still give a log record, so a caller's odd value does
  // not lose the entry.
  banner_->LogBanner(Value("y"), Value("not a number"), Value(3), Value(), Value());
  ASSERT_EQ(records("qxBanners_LOG"), 2);
  {
    host::Error err;
    auto other = Cursor::open(dir_ / "qxBanners_LOG", {}, &rt_, err);
    // Tomorrow's date would drop both records, so finding two of them afterwards proves that the
    // refused call changed nothing.
    EXPECT_FALSE(banner_->ReindexLog(Value(host::Date::today().addDays(1)))) << "in use elsewhere";
  }
  EXPECT_EQ(records("qxBanners_LOG"), 2);
  // The date is an exclusive bound: records dated before it go, those of the day itself stay.
  EXPECT_TRUE(banner_->ReindexLog(Value(host::Date::today())));
  EXPECT_EQ(records("qxBanners_LOG"), 2) << "records of today stay";
  EXPECT_TRUE(banner_->ReindexLog(Value(host::Date::today().addDays(1))));
  EXPECT_EQ(records("qxBanners_LOG"), 0);
}

// The links contain the base URL "adm?&", so this text matches only when the test sets cBaseUrl to
// that value.
const std::string kPageHead =
    "<HTML>\r\n<HEAD><TITLE>Banner Administration</TITLE></HEAD>\r\n\r\n<BODY "
    "BGCOLOR=\"#ffffff\">\r\n"
    "<FONT FACE=\"Verdana\"><H1>Banner Administration</H1></Font><HR>\r\n"
    "<span style=\"Font:normal normal x-small Verdana\"><A HREF=\"adm?&Action=New\">Add New "
    "Entry</A> | "
    "<A HREF=\"adm?&\">Refresh</A> | <A HREF=\"adm?&Action=Reindex\">Reindex</A> | "
    "qxbanners.db</span><p>";
const std::string kListHead =
    "<table style=\"Font:normal normal x-small Tahoma\" border=1 align=center width=95% >\r\n\r\n"
    "<tr style=\"color:white\"><th bgcolor=\"black\">Link & Redirect</th><th "
    "bgcolor=\"black\">Maxhits</th>"
    "<th bgcolor=\"black\">Hits</th><th bgcolor=\"black\">Clicks</th><th "
    "bgcolor=\"black\">Clickthrough</th>"
    "<th bgcolor=\"black\">Action</th></tr>\r\n";
// "foot" is the cPageFoot value set by the test; it follows the end of the list table.
const std::string kPageFoot = "</table>foot\r\n<p></BODY>\r\n</HTML>\r\n";

// Builds the two table rows of one banner: its figures and action links, then its image path and
// live markup. Figures are passed as finished text, so the page's number formatting is checked
// too. The link, image and target are the ones add() derives, with its default "/r".
std::string listRows(const std::string& id, const std::string& maxHits, const std::string& hits,
                     const std::string& clicks, const std::string& rate) {
  return "<tr></td><td valign=top><A HREF=\"/click?" + id + "\">/click?" + id +
         "</A><BR><A HREF=\"/r\">/r</A>"
         "</td><td align=\"center\" valign=top >" +
         maxHits + "</td><td align=\"center\" valign=\"top\"> " + hits +
         "</td><td align=\"center\" valign=top>" + clicks + "</td><td valign=top align=center> " +
         rate + "% </td><td valign=top><A HREF=\"adm?&Action=Delete&ID=" + id +
         "\">Delete</a> | <A HREF=\"adm?&Action=Edit&ID=" + id +
         "\">Edit</a></td></TR>\r\n<tr><td colspan=6 valign=top align=center> <b>/img/" + id +
         ".png</b><br> "
         "<A HREF=\"/click?" +
         id + "\" " + std::string(40, ' ') + "><IMG SRC=\"/img/" + id +
         ".png\" BORDER=0 ></a><hr></td></tr>\r\n";
}

TEST_F(BannerTest, AdministrationPageByteForByte) {
  // Has to be set before any page is requested, because the expected text is built around it.
  banner_->cBaseUrl = "adm?&";
  banner_->cPageFoot = "foot";
  add("low", "TOP", 1, 0);
  add("high", "", 9, 25);
  banner_->GetBanner(Value(1), Value("TOP"));
  banner_->GetBanner(Value(1), Value("TOP"));
  banner_->GetBanner(Value(1), Value("TOP"));
  banner_->ClickBanner(Value("low"));

  // The list, highest order first; a banner without displays shows 0.000.
  std::string list = kListHead + listRows("high", "25", "0", "0", "0.000") +
                     listRows("low", "0", "3", "1", "33.333");
  // A request without an action gives the plain list. The rate is clicks per hundred displays with
  // three decimals: 1 click in 3 displays is 33.333.
  EXPECT_EQ(banner_->HandleHTMLRequest(Value(request("")), Value(), Value()),
            kPageHead + list + kPageFoot);

  // Values appear at their stored width: "/img/high.png" has 13 characters and 115 blanks, 128 in
  // all, and the limit 25 is right-aligned in 10. The id is the exception and is shown trimmed.
  const std::string form =
      "<FORM METHOD=\"POST\" ACTION=\"adm?&Action=Add&ID=high\"><PRE>\r\n"
      "   Image ID: <b>high</b>\r\n"
      "      Image: <INPUT TYPE=\"TEXT\" NAME=\"Image\" SIZE=65 VALUE=\"/img/high.png" +
      std::string(115, ' ') +
      "\" MAXSIZE=\"128\">\r\n"
      "       Link: <INPUT TYPE=\"TEXT\" NAME=\"Link\" SIZE=65 VALUE=\"/click?high" +
      std::string(117, ' ') +
      "\"MAXSIZE=\"128\"> \r\n"
      "Redirect to: <INPUT TYPE=\"TEXT\" NAME=\"Redirect\" SIZE=65 VALUE=\"/r" +
      std::string(126, ' ') +
      "\"MAXSIZE=\"128\"> \r\n"
      " Image Tags: <INPUT TYPE=\"TEXT\" NAME=\"ImgTags\" SIZE=65 VALUE=\"" +
      std::string(40, ' ') +
      "\"MAXSIZE=\"128\" onMouseOver=\"self.status='Additional Image HTML tags like HSPACE=5 "
      "ALIGN=LEFT.';  return true\"> \r\n"
      "  HREF Tags: <INPUT TYPE=\"TEXT\" NAME=\"HREFTags\" SIZE=65 VALUE=\"" +
      std::string(40, ' ') +
      "\"MAXSIZE=\"128\" onMouseOver=\"self.status='Additional HREF tags like target=qxWindow.';  "
      "return true\"> \r\n"
      "       Type: <INPUT TYPE=\"TEXT\" NAME=\"Type\" SIZE=15 VALUE=\"" +
      std::string(15, ' ') +
      "\"MAXSIZE=15>\r\n"
      "      Order: <INPUT TYPE=\"TEXT\" NAME=\"Order\" SIZE=2 VALUE=\"9\"MAXSIZE=4>  Max Hits: "
      "<INPUT TYPE=\"TEXT\" "
      "NAME=\"MaxHits\" SIZE=10 VALUE=\"        25\"MAXSIZE=10>\r\n"
      "<INPUT TYPE=\"Submit\" NAME=\"btnSubmit\" VALUE=\"Update Banner\"> <INPUT TYPE=\"Submit\" "
      "NAME=\"btnSubmit\" "
      "VALUE=\"Add new Banner\"></PRE>\r\n"
      "<INPUT TYPE=\"HIDDEN\" NAME=\"BANNERID\" VALUE=\"high\">\r\n"
      "</FORM>\r\n<p>";
  // The form goes between the page head and the same list as before. The unchanged figures also
  // show that drawing a banner in the list does not count as a display.
  EXPECT_EQ(banner_->HandleHTMLRequest(Value(request("Action=Edit&ID=high")), Value(), Value()),
            kPageHead + form + list + kPageFoot);
}

TEST_F(BannerTest, AdministrationActions) {
  banner_->cBaseUrl = "adm?&";
  // NEW: a fresh id in an empty form.
  std::string page = banner_->HandleHTMLRequest(Value(request("Action=New")), Value(), Value());
  EXPECT_NE(page.find("   Image ID: <b>"), std::string::npos);
  EXPECT_NE(page.find("VALUE=\"" + std::string(15, ' ') + "\"MAXSIZE=15>"), std::string::npos);
  // A new banner starts with limit 0, which means unlimited, right-aligned in 10 characters.
  EXPECT_NE(page.find("VALUE=\"         0\"MAXSIZE=10>"), std::string::npos);

  // ADD, posted with the Add button: stored under the query string's id, the type upper-cased.
  page = banner_->HandleHTMLRequest(Value(request("Action=Add&ID=posted", "POST",
                                                  "Image=%2Fp.png&Link=%2Fgo&Redirect=%2Fthere&"
                                                  "ImgTags=&HREFTags=&Order=4&Type=top&MaxHits=10"
                                                  "&btnSubmit=Add+new+Banner&BANNERID=other")),
                                    Value(), Value());
  // The post carries two ids, "posted" in the query string and "other" in the hidden field; the
  // button's text decides which one is used.
  EXPECT_EQ(std::string(host::trimRight(stored("posted", "TYPE").str())), "TOP");
  EXPECT_EQ(stored("posted", "ORDER").number(), 4);
  EXPECT_EQ(page.find("<FORM"), std::string::npos) << "the list without form";
  // The Update button stores under the hidden field's id.
  banner_->HandleHTMLRequest(
      Value(request("Action=Add&ID=ignored", "POST",
                    "Image=%2Fu.png&Link=%2Fgo&Order=1&btnSubmit=Update+Banner&BANNERID=posted")),
      Value(), Value());
  EXPECT_EQ(std::string(host::trimRight(stored("posted", "IMAGE").str())), "/u.png");
  // The query string's id must not create a second banner when the Update button was pressed.
  EXPECT_TRUE(stored("ignored", "IMAGE").isNull());
  // A post that does not fit is refused with the reason on the page.
  page = banner_->HandleHTMLRequest(
      Value(request("Action=Add&ID=posted", "POST",
                    "Image=%2Fp.png&Link=%2Fgo&Order=400&btnSubmit=Add")),
      Value(), Value());
  EXPECT_NE(page.find("The banner was not saved: "), std::string::npos);
  // The previous update stored order 1, and the refused 400 leaves it there.
  EXPECT_EQ(stored("posted", "ORDER").number(), 1);

  // DELETE and REINDEX followed as links (GET) change nothing: the page offers a form that posts.
  page = banner_->HandleHTMLRequest(Value(request("Action=Delete&ID=posted")), Value(), Value());
  // A link can be followed by a crawler or a prefetching browser, so a GET must not delete
  // anything.
  EXPECT_FALSE(stored("posted", "IMAGE").isNull());
  EXPECT_NE(page.find("<FORM METHOD=\"POST\" ACTION=\"adm?&Action=Delete&ID=posted\">"),
            std::string::npos);
  // The same address and id as the link, now posted, carries out the deletion.
  banner_->HandleHTMLRequest(Value(request("Action=Delete&ID=posted", "POST", "btnSubmit=Delete")),
                             Value(), Value());
  EXPECT_TRUE(stored("posted", "IMAGE").isNull());

  // A click is open to everyone and answers with the redirect alone.
  add("c1", "", 1, 0, "/landing");
  // The reply must start with the status line, so no page markup may come before or after it.
  EXPECT_EQ(banner_->HandleHTMLRequest(Value(request("Action=Click&ID=c1")), Value(), Value()),
            "HTTP/1.0 302 Moved\r\nContent-type: text/html\r\nLocation: /landing\r\n\r\n");

  // Inside a handler whose session has a form token, every form of the page posts it.
  {
    auto response = host::make<qxResponseStringNoBuffer>();
    response->setFormTokenSource([] { return std::string("T0K3N"); });
    // The page is not handed the response; it finds it as the private variable "response" of the
    // calling frame. The variable lasts until this block ends.
    host::PrivateFrame frame("handler");
    frame.declare("response", Value(host::Ref<host::Object>(response)));
    const std::string token = "<input type=\"hidden\" name=\"vxFormToken\" value=\"T0K3N\">";
    page = banner_->HandleHTMLRequest(Value(request("Action=Edit&ID=c1")), Value(), Value());
    // In the edit form the token follows the hidden id as the last field before the form closes.
    EXPECT_NE(page.find("VALUE=\"c1\">\r\n" + token + "\r\n</FORM>"), std::string::npos) << page;
    page = banner_->HandleHTMLRequest(Value(request("Action=Reindex")), Value(), Value());
    // A reindex requested by GET only yields a confirming form, and that form needs the token as
    // well, or its post would arrive without one.
    EXPECT_NE(page.find("ACTION=\"adm?&Action=Reindex\">" + token), std::string::npos) << page;
  }

  // An id from the address is shown as text.
  page =
      banner_->HandleHTMLRequest(Value(request("Action=Edit&ID=%3Cscript%3E")), Value(), Value());
  // The id arrives decoded as <script> and names no banner, yet the form still displays it, so it
  // has to be escaped on the way out.
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("<b>&lt;script&gt;</b>"), std::string::npos);
}

}  // namespace
}  // namespace services
