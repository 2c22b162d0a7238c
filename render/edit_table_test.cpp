// qxShowCursor list-and-edit page over a real table: the list and its links, the edit and add
// forms, saving, deleting, and every refusal and invalid-key page.
#include <gtest/gtest.h>

#include <cctype>

#include <string>

#include "render/render_test_support.h"

namespace render_test {
namespace {

using host::Type;

// Ends in the question mark, so the list's links append "Action=..." straight to it, while the
// forms append "&Action=..." and their expected text reads "?&Action=".
const std::string kBase = "MemberEdit.drav?";
// The list's table tag, compared byte for byte: the two spaces before WIDTH and the closing line
// break are part of the expected page.
const std::string kTableTag =
    "<TABLE BGCOLOR=\"#EEEEEE\" CELLPADDING=\"3\" CELLSPACING=\"2\" BORDER=\"1\"  WIDTH=\"98%\" "
    "style=\"font:normal normal 10pt Arial\">\r\n";
// The tag of the record view and the edit form. It has no line break of its own, because the edit
// form writes one after it and the record view does not.
const std::string kRecordTag =
    "<TABLE BGCOLOR=\"#EEEEEE\" CELLPADDING=3 CELLSPACING=2 BORDER=1 WIDTH=98% "
    "style=\"font:normal normal 10pt Arial\">";

// The form the rows' Delete buttons post (without a session: no token in it).
const std::string kDeleteForm = "<form id=\"qxDeleteForm\" method=\"POST\"></form>\r\n";

std::string th(const std::string& caption) {
  return "<TH><font SIZE=-1 FACE=\"Arial,Helvetica\" color=\"White\">" + caption + "</font></TH>";
}

// Leaves the table row open on purpose: the input cell that follows it in the expected text ends
// with the closing row tag.
std::string editLabel(const std::string& text) {
  return "<TR><TD VALIGN=TOP BGCOLOR=\"DarkBlue\"><b><font color=\"White\">" + text +
         "</font></b></TD>\r\n";
}

// Builds the expected page with the same StandardPage call on a scratch response. Tests that use
// it therefore prove which header and HTTP header value were chosen, and do not pin the page's
// markup.
std::string standardPage(const std::string& header, const Value& httpHeader) {
  auto page = response_test::scratch();
  page->StandardPage(header, {}, httpHeader);
  return page->GetOutput();
}

// As with standardPage, the expected reply comes from the real Redirect, so only the target
// address is under test.
std::string redirectTo(const std::string& url) {
  auto reply = response_test::scratch();
  reply->Redirect(url);
  return reply->GetOutput();
}

// Holds a two-record table and runs the page against it. Output written by the page comes back
// from run, while a redirect goes to response_, so a test has to look at both to tell a finished
// change from a refusal.
class EditTableTest : public RenderTest {
 protected:
  void SetUp() override {
    // The keys 17 and 18 differ from the record numbers 1 and 2, so a lookup that confused key and
    // record number would fail here.
    makeTable("member", {field("pk", Type::Numeric, 5), field("lname", Type::Character, 10)},
              {{Value(17), Value("Smith")}, {Value(18), Value("Jones")}});
  }
  // Runs the page for the query string (and posted form) with the usual settings.
  std::string run(const std::string& query, const std::string& form = {}, bool allowAdd = true,
                  bool allowDelete = true) {
    // The request is bound before the page runs because EditTable without arguments takes its
    // request from the bound context.
    handlerRequest(query, form);
    auto sc = renderer();
    sc->cBaseUrl = kBase;
    sc->cKeyField = "pk";
    sc->lAllowAdd = allowAdd;
    sc->lAllowDelete = allowDelete;
    // True only means the page answered: refusals and unknown keys return true as well, so callers
    // must judge the output and the table.
    EXPECT_TRUE(sc->EditTable());
    return sc->GetOutput();
  }
  // Reads the stored name by key, and "(none)" means that no record was found. The search moves
  // the table's record pointer, so call it after the page has run, not between steps that rely on
  // the position.
  std::string lastName(int pk) {
    host::Error err;
    auto& table = *session().find("member");
    table.locate([&](host::data::Cursor& c) { return c.field(0).number() == pk; }, err);
    // Character fields are padded to their width, so "Smith" is stored as ten characters and has
    // to be trimmed before comparing.
    return table.found() ? std::string(host::trimRight(table.field(1).str())) : "(none)";
  }
  // Writes the name as given, so a caller testing encoded output passes it already encoded. With
  // Delete and a two-digit key the links take 216 characters, and the page cuts them at 254. The
  // base address occurs three times in them, so making kBase more than 12 characters longer would
  // cut off the end of the cell and break the comparison.
  static std::string listRow(int pk, const std::string& name, bool withDelete = true) {
    const std::string key = std::to_string(pk);
    std::string links = "<a href=\"MemberEdit.drav?Action=SHOW&ID=" + key +
                        "\">Show</a> | <a href=\"MemberEdit.drav?Action=EDIT&Id=" + key +
                        "\">Edit</a>";
    if (withDelete)
      links +=
          " | <button type=\"submit\" form=\"qxDeleteForm\" "
          "formaction=\"MemberEdit.drav?Action=DELETE&Id=" +
          key + "\">Delete</button>";
    return "<TR VALIGN=TOP><TD ALIGN=RIGHT>" + key + "</TD><TD>" + name + "</TD><TD>" + links +
           "</TD></TR>\r\n";
  }
};

TEST_F(EditTableTest, ListLinksEachRecordToShowEditAndDelete) {
  const std::string list = run("");
  EXPECT_EQ(list,
            "<a href=\"MemberEdit.drav?Action=Add\">Add a new record</a><p>"
            "<CENTER>\r\n" +
                kTableTag + "<TR BGCOLOR=\"DarkBlue\">" + th("Pk") + th("Lname") + th("Action") +
                "</TR>" + listRow(17, "Smith") + listRow(18, "Jones") + "</TABLE></CENTER>\r\n" +
                kDeleteForm);
  // Showing the list must leave the caller's table selected and both helper cursors closed; area 0
  // means that no such alias is open.
  EXPECT_EQ(session().current()->alias(), "MEMBER");
  EXPECT_EQ(session().areaOf(show_cursor_names::kList), 0);
  EXPECT_EQ(session().areaOf(show_cursor_names::kListSource), 0);
}

// The list straight from the table and the one through a column query write the same page;
// with lEncodeValues the data is text in both, the links stay links, and inputs read back.
TEST_F(EditTableTest, EncodedValuesAreTextInTheListAndTheEditForm) {
  host::Error err;
  auto& table = *session().find("member");
  table.goTop(err);
  // The value is 8 characters in a field of 10, which is why the edit form's input is later
  // expected to end in two spaces after the encoded text.
  ASSERT_TRUE(table.replace("LNAME", Value("<b>\"O'K\""), err));
  const std::string encoded = "&lt;b&gt;&quot;O&#39;K&quot;";
  // An empty field list lets the rows be rendered straight from the table; naming the columns
  // forces the query and the list cursor. Both must give the same text.
  for (const std::string fieldList : {"", "pk, lname"}) {
    for (bool encode : {false, true}) {
      handlerRequest("", {});
      auto sc = renderer();
      sc->cBaseUrl = kBase;
      sc->cKeyField = "pk";
      // Without the Add link the page starts at the table. Deleting stays at its default, so the
      // buttons and their form are still expected.
      sc->lAllowAdd = false;
      sc->cTableFieldList = fieldList;
      sc->lEncodeValues = encode;
      ASSERT_TRUE(sc->EditTable());
      EXPECT_EQ(sc->GetOutput(), "<CENTER>\r\n" + kTableTag + "<TR BGCOLOR=\"DarkBlue\">" +
                                     th("Pk") + th("Lname") + th("Action") + "</TR>" +
                                     listRow(17, encode ? encoded : "<b>\"O'K\"") +
                                     listRow(18, "Jones") + "</TABLE></CENTER>\r\n" + kDeleteForm)
          << "field list '" << fieldList << "', encoded " << encode;
    }
  }
  handlerRequest("Action=EDIT&Id=17", {});
  auto sc = renderer();
  sc->cBaseUrl = kBase;
  sc->cKeyField = "pk";
  sc->lEncodeValues = true;
  ASSERT_TRUE(sc->EditTable());
  EXPECT_NE(sc->GetOutput().find("value=\"" + encoded + "  \""), std::string::npos)
      << sc->GetOutput();
}

// A paged list rendered straight from the table writes the page a list cursor would have:
// the same rows (the deleted ones hidden or not), links and page numbers, on every page.
TEST_F(RenderTest, APagedListStraightFromTheTableIsTheListCursorsPage) {
  std::vector<std::vector<Value>> rows;
  for (int pk = 1; pk <= 60; ++pk) rows.push_back({Value(pk), Value("n" + std::to_string(pk))});
  makeTable("member", {field("pk", Type::Numeric, 5), field("lname", Type::Character, 10)}, rows);
  host::Error err;
  auto& table = *session().find("member");
  // Record numbers equal the keys here because the rows went in as 1 to 60, so goTo can take the
  // key. One deleted record lies on the first page and two on the second, so hiding them shifts
  // the page limits: page 2 then runs from 27 to 53 without 30 and 31.
  for (int pk : {5, 30, 31}) {
    ASSERT_TRUE(table.goTo(pk, err));
    ASSERT_TRUE(table.deleteRecord(err));
  }
  struct Shown {
    std::string page;
    int showPage, totalPages, next, prev;
  };
  for (bool hideDeleted : {true, false}) {
    // This setting belongs to the shared runtime, not to the page, so the test puts it back to
    // false at the end.
    host::Runtime::current()->settings().deleted = hideDeleted;
    const int visible = hideDeleted ? 57 : 60;
    // Each query with the rows it must list. With 57 visible records page 3 holds 7, with 60 it
    // holds 10. Page 9 lies past the end and falls back to the whole list, while a page that is
    // not a number gives the first page.
    const std::pair<const char*, int> pages[] = {
        {"", 25}, {"Page=2", 25}, {"Page=3", visible - 50}, {"Page=9", visible}, {"Page=x", 25}};
    for (const auto& [query, rowsShown] : pages) {
      Shown shown[2];
      // Round 0 renders from the table and round 1 through the list cursor, with all other
      // settings equal, so a difference can only come from the route taken.
      for (int viaQuery = 0; viaQuery < 2; ++viaQuery) {
        handlerRequest(query, {});
        auto sc = renderer();
        sc->cBaseUrl = kBase;
        sc->cKeyField = "pk";
        sc->nPage_ItemsPerPage = 25;
        sc->cPage_PageURL = "List.drav?";
        // A column list takes the road through the list cursor.
        if (viaQuery) sc->cTableFieldList = "pk, lname";
        ASSERT_TRUE(sc->EditTable());
        shown[viaQuery] = {sc->GetOutput(), sc->nPage_ShowPage, sc->nPage_TotalPages,
                           sc->nPage_NextPage, sc->nPage_PrevPage};
        EXPECT_EQ(session().current()->alias(), "MEMBER");
        EXPECT_EQ(session().areaOf(show_cursor_names::kList), 0);
        EXPECT_EQ(session().areaOf(show_cursor_names::kPage), 0);
      }
      const std::string what = std::string(query) + (hideDeleted ? " deleted hidden" : "");
      EXPECT_EQ(shown[0].page, shown[1].page) << what;
      EXPECT_EQ(shown[0].showPage, shown[1].showPage) << what;
      EXPECT_EQ(shown[0].totalPages, shown[1].totalPages) << what;
      EXPECT_EQ(shown[0].next, shown[1].next) << what;
      EXPECT_EQ(shown[0].prev, shown[1].prev) << what;
      EXPECT_NE(shown[0].page.find("Pages: &nbsp;"), std::string::npos) << what;
      int listed = 0;
      // Each row has exactly one Show link, so counting them counts the rows. This guards against
      // both routes being wrong in the same way, which comparing them with each other would not
      // notice.
      for (size_t at = 0; (at = shown[0].page.find("Action=SHOW&ID=", at)) != std::string::npos;
           ++at)
        ++listed;
      EXPECT_EQ(listed, rowsShown) << what;
    }
  }
  host::Runtime::current()->settings().deleted = false;
}

TEST_F(EditTableTest, ListWithoutAddingOrDeletingDropsThoseLinks) {
  // With deleting off, the form after the table disappears together with the buttons that would
  // post it.
  EXPECT_EQ(run("", {}, false, false), "<CENTER>\r\n" + kTableTag + "<TR BGCOLOR=\"DarkBlue\">" +
                                           th("Pk") + th("Lname") + th("Action") + "</TR>" +
                                           listRow(17, "Smith", false) +
                                           listRow(18, "Jones", false) + "</TABLE></CENTER>\r\n");
}

TEST_F(EditTableTest, EditFormPostsToSaveWithTheId) {
  const std::string input = "<td><input type=\"text\" name=\"";
  // The edited record's key appears a second time in a hidden input after the rows; the add form
  // has no such input.
  EXPECT_EQ(run("Action=EDIT&Id=17"),
            "<form action=\"MemberEdit.drav?&Action=Save&ID=17\" method=\"POST\">\r\n"
            "<input type=\"submit\" name=\"btnSubmit\" value=\" Save \" ACCESSKEY=\"S\"><p>"
            "<CENTER>\r\n" +
                kRecordTag + "\r\n" + editLabel("Pk") + input +
                "PK\" size=6 value=\"17\"></td></tr>\r\n" + editLabel("Lname") + input +
                "LNAME\" size=10 value=\"Smith     \"></td></tr>\r\n" +
                "<input type=\"hidden\" name=\"pk\" value=\"17\"></TABLE></CENTER>\r\n\r\n"
                "<p><input type=\"submit\" name=\"btnSubmit\" value=\" Save \"></form>\r\n");
}

TEST_F(EditTableTest, TheIdReturnsToTheFormUrlEncoded) {
  // The id decodes to 17 followed by markup. The numeric key comparison still finds record 17, so
  // the form is written and the unwanted text really reaches the action address.
  const std::string form = run("Action=EDIT&ID=17%22%3E%3Cscript%3E");
  // The first 84 characters are exactly the form tag with its line break.
  EXPECT_EQ(
      form.substr(0, 84),
      "<form action=\"MemberEdit.drav?&Action=Save&ID=17%22%3E%3Cscript%3E\" method=\"POST\">\r\n");
  EXPECT_EQ(form.find("<script>"), std::string::npos);
}

TEST_F(EditTableTest, AddFormIsEmptyAndPostsToSaveNew) {
  const std::string input = "<td><input type=\"text\" name=\"";
  // Adding moves past the last record first, so the inputs show blank values, 0 and ten spaces,
  // instead of the data of the last record.
  EXPECT_EQ(run("Action=Add"),
            "<form action=\"MemberEdit.drav?&Action=SaveNew&ID=\" method=\"POST\">\r\n"
            "<input type=\"submit\" name=\"btnSubmit\" value=\" Save \" ACCESSKEY=\"S\"><p>"
            "<CENTER>\r\n" +
                kRecordTag + "\r\n" + editLabel("Pk") + input +
                "PK\" size=6 value=\"0\"></td></tr>\r\n" + editLabel("Lname") + input +
                "LNAME\" size=10 value=\"          \"></td></tr>\r\n" +
                "</TABLE></CENTER>\r\n\r\n"
                "<p><input type=\"submit\" name=\"btnSubmit\" value=\" Save \"></form>\r\n");
}

TEST_F(EditTableTest, AddFormOfAFieldListShowsEmptyInputs) {
  handlerRequest("Action=ADD");
  auto sc = renderer();
  sc->cBaseUrl = kBase;
  sc->cKeyField = "pk";
  // Without centering, the CENTER tags go and so does one of the two line breaks after the table.
  sc->lCenterTable = false;
  sc->cTableEditFieldList = "lname";
  EXPECT_TRUE(sc->EditTable());
  EXPECT_EQ(
      sc->GetOutput(),
      "<form action=\"MemberEdit.drav?&Action=SaveNew&ID=\" method=\"POST\">\r\n"
      "<input type=\"submit\" name=\"btnSubmit\" value=\" Save \" ACCESSKEY=\"S\"><p>" +
          kRecordTag + "\r\n" + editLabel("Lname") +
          "<td><input type=\"text\" name=\"LNAME\" size=10 value=\"          \"></td></tr>\r\n"
          "</TABLE>\r\n"
          "<p><input type=\"submit\" name=\"btnSubmit\" value=\" Save \"></form>\r\n");
}

TEST_F(EditTableTest, SaveStoresThePostAndRedirectsToTheList) {
  // The page itself writes nothing on success, since the answer is the redirect in the response.
  // The post leaves out PK, and record 17 must keep its key.
  EXPECT_EQ(run("Action=Save&ID=17", "LNAME=Smythe"), "");
  EXPECT_EQ(lastName(17), "Smythe");
  EXPECT_EQ(lastName(18), "Jones");
  EXPECT_EQ(response_->GetOutput(), redirectTo(kBase));
}

TEST_F(EditTableTest, LowerCaseSaveNewAppendsARecord) {
  // The action is upper-cased before it is compared, and SAVENEW also begins with SAVE. The empty
  // ID does no harm because a new record is not looked up.
  EXPECT_EQ(run("Action=savenew&ID=", "PK=19&LNAME=New"), "");
  EXPECT_EQ(session().find("member")->recordCount(), 3);
  EXPECT_EQ(lastName(19), "New");
  EXPECT_EQ(response_->GetOutput(), redirectTo(kBase));
}

TEST_F(EditTableTest, DeleteMarksTheRecordAndRedirects) {
  // The id travels in the query, so the delete needs no form fields.
  EXPECT_EQ(run("Action=Delete&ID=18"), "");
  EXPECT_EQ(lastName(18), "(none)");
  EXPECT_EQ(response_->GetOutput(), redirectTo(kBase));
}

TEST_F(EditTableTest, ANativeCallerHandsItsRequestInAndTheBoundNamesAreNotRead) {
  handlerRequest("Action=Delete&ID=17");  // what a script's call would read
  auto request = host::make<http::qxRequest>();
  // Names record 18 while the bound request names 17, so the record that disappears shows which
  // request was read.
  request->cQueryString = "Action=Delete&ID=18&PAGE=1";
  auto response = host::make<qxResponseStringNoBuffer>();
  auto sc = renderer();
  sc->cBaseUrl = kBase;
  sc->cKeyField = "pk";
  http::RequestContext context;
  // The context holds plain pointers, so request and response must stay alive until EditTable
  // returns.
  context.request = request.get();
  context.response = response.get();
  EXPECT_TRUE(sc->EditTable(context));
  EXPECT_EQ(lastName(18), "(none)");
  EXPECT_EQ(lastName(17), "Smith");
  EXPECT_EQ(response->GetOutput(), redirectTo(kBase));
  EXPECT_EQ(response_->GetOutput(), "") << "the bound response is not the one the caller named";
}

TEST_F(EditTableTest, RefusedSaveShowsWhyAndChangesNothing) {
  // The name is 19 characters once the plus signs are read as spaces, and the field holds 10.
  const std::string out = run("Action=Save&ID=17", "LNAME=Far+too+long+a+name");
  EXPECT_NE(out.find("Couldn't save record. Invalid Value..."), std::string::npos);
  EXPECT_NE(out.find("too long for field LNAME"), std::string::npos);
  EXPECT_EQ(lastName(17), "Smith");
  EXPECT_EQ(response_->GetOutput(), "") << "no redirect";
}

// A link or page load that names a change changes nothing; the forms and the Delete buttons'
// form carry the session's token.
TEST_F(EditTableTest, ChangesComeOnlyFromPostedFormsWithTheToken) {
  for (const char* query : {"Action=Save&ID=17", "Action=SaveNew&ID=", "Action=Delete&ID=17"}) {
    handlerRequest(query, "PK=20&LNAME=Changed");
    // The posted fields are present and both permissions are on, so the GET method alone must
    // cause the refusal.
    request_->setServerVarsText("&REQUEST_METHOD=GET");
    auto sc = renderer();
    sc->cBaseUrl = kBase;
    sc->cKeyField = "pk";
    sc->lAllowAdd = sc->lAllowDelete = true;
    ASSERT_TRUE(sc->EditTable());
    EXPECT_EQ(sc->GetOutput(), "Sorry! Records are changed only by posting the page's form...")
        << query;
    EXPECT_EQ(session().find("member")->recordCount(), 2) << query;
    EXPECT_EQ(lastName(17), "Smith") << query;
    EXPECT_EQ(response_->GetOutput(), "") << query << ": no redirect";
  }
  const std::string field = "<input type=\"hidden\" name=\"vxFormToken\" value=\"tok\">";
  for (const char* query : {"", "Action=EDIT&Id=17", "Action=Add"}) {
    handlerRequest(query);
    // Must be set before EditTable runs, which asks the response for the token markup near its
    // start, before it chooses an action.
    response_->setFormTokenSource([] { return std::string("tok"); });
    auto sc = renderer();
    sc->cBaseUrl = kBase;
    sc->cKeyField = "pk";
    sc->lAllowAdd = sc->lAllowDelete = true;
    ASSERT_TRUE(sc->EditTable());
    const std::string out = sc->GetOutput();
    // An empty query is the list, whose token sits inside the delete form; the edit and add forms
    // carry it right after the opening tag's line break.
    const std::string expected =
        *query ? "method=\"POST\">\r\n" + field
               : "<form id=\"qxDeleteForm\" method=\"POST\">" + field + "</form>";
    EXPECT_NE(out.find(expected), std::string::npos) << query << ": " << out;
  }
}

// Refusals and ids that match no record: the page answers and changes nothing.
struct RefusalCase {
  const char* query;
  bool allowAdd;
  bool allowDelete;
  std::string expected;
};

// Inherits the fixture's setup, so each case starts with a fresh two-record table.
class EditTableRefusalTest : public EditTableTest,
                             public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(EditTableRefusalTest, AnswersWithoutChangingTheTable) {
  const auto& c = GetParam();
  // The posted name would show up in the table if a refused save went through.
  EXPECT_EQ(run(c.query, "LNAME=Changed", c.allowAdd, c.allowDelete), c.expected);
  EXPECT_EQ(session().find("member")->recordCount(), 2);
  EXPECT_EQ(lastName(17), "Smith");
  EXPECT_EQ(lastName(18), "Jones");
  EXPECT_EQ(response_->GetOutput(), "") << "no redirect";
}

const std::string kEditFailed = "Couldn't edit record. Invalid Key Field...";

// The first five cases switch off the permission that the action needs. The last four allow both
// and ask for key 99, which no record has, so there the failed lookup decides the answer.
INSTANTIATE_TEST_SUITE_P(
    Pages, EditTableRefusalTest,
    ::testing::Values(
        RefusalCase{"Action=EDIT&Id=17", false, true,
                    "Sorry! Adding is not allowed at this time..."},
        RefusalCase{"Action=Add", false, true, "Sorry! Adding is not allowed at this time..."},
        RefusalCase{"Action=Save&ID=17", false, true,
                    "Sorry! Adding is not allowed at this time..."},
        RefusalCase{"Action=SaveNew&ID=", false, true,
                    "Sorry! Adding is not allowed at this time..."},
        RefusalCase{"Action=DELETE&Id=17", true, false,
                    "Sorry! Deleting is not allowed at this time..."},
        RefusalCase{"Action=Edit&ID=99", true, true, standardPage(kEditFailed, Value("NONE"))},
        RefusalCase{"Action=Show&ID=99", true, true, standardPage(kEditFailed, Value("NONE"))},
        RefusalCase{"Action=Save&ID=99", true, true, standardPage(kEditFailed, Value("NONE"))},
        RefusalCase{"Action=Delete&ID=99", true, true,
                    standardPage("Couldn't delete record. Invalid Key Field...", Value())}),
    // "Action_EDIT_Id_17_NoAdd": the query's letters and digits, and what the page forbids.
    [](const auto& info) {
      std::string name;
      // Test names may hold only letters, digits and underscores. The cast matters because isalnum
      // is undefined for negative char values.
      for (char ch : std::string(info.param.query))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      if (!info.param.allowAdd) name += "_NoAdd";
      if (!info.param.allowDelete) name += "_NoDelete";
      return name;
    });

TEST_F(RenderTest, CharacterKeysCompareWholeSoABDoesNotFindABC) {
  makeTable("codes", {field("code", Type::Character, 5)}, {{Value("ABC")}, {Value("XY")}});
  auto show = [&](const std::string& query) {
    handlerRequest(query);
    auto sc = renderer();
    sc->cBaseUrl = kBase;
    sc->cKeyField = "code";
    sc->cKeyType = "C";
    sc->lCenterTable = false;
    sc->EditTable();
    return sc->GetOutput();
  };
  // "AB" is only the start of the stored "ABC  ". Keys are compared whole after trimming trailing
  // blanks, so this must be an invalid key.
  EXPECT_EQ(show("Action=SHOW&ID=AB"),
            standardPage("Couldn't edit record. Invalid Key Field...", Value("NONE")));
  // Trimming applies to the comparison only: the record view still shows the value with its
  // padding.
  EXPECT_EQ(show("Action=SHOW&ID=ABC"),
            kRecordTag +
                "<TR><TD VALIGN=TOP BGCOLOR=DarkBlue><b><font color=\"White\">Code</font></b></TD>"
                "<TD>ABC  </TD></TR>\r\n</TABLE>\r\n");
}

}  // namespace
}  // namespace render_test
