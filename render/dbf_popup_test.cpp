// qxDBFPopup: whole outputs of the select list over a real table, with and without a response
// object, its markers, selection by text and by key, Reset, and failures that write nothing.
#include "render/dbf_popup.h"

#include <gtest/gtest.h>

#include <string>

#include "host/core/class_table.h"
#include "host/lang/lang.h"
#include "host/lang/table_engine.h"
#include "render/render_test_support.h"

namespace render_test {
namespace {

using host::Type;

// Runs qxDBFPopup over a small real table and compares complete HTML outputs. The fixture attaches
// the table engine so that expressions can name fields, makePeople creates the table that
// BuildList then reads, and popup returns an object that collects text in its own response. Other
// tests hand in the handler's response instead, to check what is shared with it. Errors are looked
// for on the runtime through takePending, since BuildList returns nothing.
class DBFPopupTest : public RenderTest {
 protected:
  // Field names in the expressions resolve through the table engine, as in a handler.
  DBFPopupTest() { host::lang::attachTableEngine(rt_); }
  // ID I, NAME C(10): 1 Ann, 2 Bob, 3 "" (an empty name).
  void makePeople(bool withEmpty = false) {
    std::vector<std::vector<Value>> rows = {{Value::integer(1), Value("Ann")},
                                            {Value::integer(2), Value("Bob")}};
    if (withEmpty) rows.push_back({Value::integer(3), Value("")});
    makeTable("people", {field("id", Type::Integer), field("name", Type::Character, 10)}, rows);
  }
  host::Ref<qxDBFPopup> popup() {
    auto p = qxDBFPopup::create();
    p->cFormVarName = "lstPeople";
    p->cDisplayExpression = "name";
    return p;
  }
};

TEST_F(DBFPopupTest, ListsByTextAndKeyWithEveryMarker) {
  makePeople();
  // Each set function runs on a fresh popup, so an expected text differs from the plain list only
  // through the properties changed there.
  struct Case {
    const char* what;
    std::function<void(qxDBFPopup&)> set;
    std::string expected;
  } cases[] = {
      {"by display text, trailing blanks gone",
       [](qxDBFPopup& p) { p.cSelectedDisplayValue = "bob"; },
       "<SELECT NAME=\"lstPeople\" SIZE=\"1\"><OPTION >Ann\r\n<OPTION SELECTED >Bob\r\n</SELECT>"},
      {"by key",
       [](qxDBFPopup& p) {
         // The key is text made from the integer id, so the selected value "2" matches the second
         // record, and each key is also written as its option's Value.
         p.cKeyValueExpression = "TRANSFORM(id)";
         p.cSelectedValue = "2";
       },
       "<SELECT NAME=\"lstPeople\" SIZE=\"1\"><OPTION Value=\"1\">Ann\r\n"
       "<OPTION SELECTED Value=\"2\">Bob\r\n</SELECT>"},
      {"first item as markup, last item always wrapped, height, multiple, extra tags",
       [](qxDBFPopup& p) {
         // The first item already carries an OPTION tag and is written as it stands. The last item
         // gets an OPTION tag in front even though it begins with markup too.
         p.cAddFirstItem = "<OPTION VALUE=\"\">-- any --";
         p.cAddLastItem = "<b>";
         p.nHeight = 4;
         p.lMultiSelect = true;
         p.cExtraSelectTags = "class=\"wide\"";
       },
       "<SELECT NAME=\"lstPeople\" SIZE=\"4\" MULTIPLE class=\"wide\"><OPTION VALUE=\"\">-- any "
       "--\r\n"
       "<OPTION >Ann\r\n<OPTION >Bob\r\n<OPTION><b>\r\n</SELECT>"},
      {"plain first item wrapped", [](qxDBFPopup& p) { p.cAddFirstItem = "All"; },
       "<SELECT NAME=\"lstPeople\" SIZE=\"1\"><OPTION>All\r\n<OPTION >Ann\r\n<OPTION >Bob\r\n"
       "</SELECT>"},
      {"no display expression: the first field",
       [](qxDBFPopup& p) { p.cDisplayExpression.clear(); },
       "<SELECT NAME=\"lstPeople\" SIZE=\"1\"><OPTION >1\r\n<OPTION >2\r\n</SELECT>"},
  };
  for (const auto& c : cases) {
    auto p = popup();
    c.set(*p);
    p->BuildList();
    // The streamed part is evaluated only when the comparison fails, so the pending error is taken
    // and shown just then.
    EXPECT_EQ(p->GetOutput(), c.expected) << c.what << rt_.takePending().message;
    // The next case starts with the record pointer left here at the end, so its full list also
    // shows that BuildList goes back to the top.
    EXPECT_TRUE(session().current()->eof()) << c.what;
  }
  auto p = popup();
  p->cDisplayExpression.clear();
  p->BuildList();
  // The field was declared as id, but its name comes back in capitals.
  EXPECT_EQ(p->cDisplayExpression, "ID") << "the first field's name is kept";
}

TEST_F(DBFPopupTest, EmptyTextIsAlwaysSelected) {
  makePeople(true);
  auto p = popup();
  // Only Ann is asked for, yet the record with the empty name is marked as well, so the list has
  // two selected options.
  p->cSelectedDisplayValue = "Ann";
  p->BuildList();
  EXPECT_EQ(p->GetOutput(),
            "<SELECT NAME=\"lstPeople\" SIZE=\"1\"><OPTION SELECTED >Ann\r\n<OPTION >Bob\r\n"
            "<OPTION SELECTED >\r\n</SELECT>");
}

TEST_F(DBFPopupTest, WritesIntoAGivenResponseAndResetPreparesTheNextList) {
  makePeople();
  handlerRequest("x");
  response_->Write("before ");
  auto p = qxDBFPopup::create(response_);
  p->cFormVarName = "a";
  p->cDisplayExpression = "name";
  p->cAddLastItem = "Last";
  // Lowercase ann selects Ann, because display texts are compared without regard to case.
  p->cSelectedDisplayValue = "ann";
  p->cExtraSelectTags = "id=\"a\"";
  p->cKeyValueExpression = "TRANSFORM(id)";
  p->BuildList();
  EXPECT_EQ(response_->GetOutput(),
            "before <SELECT NAME=\"a\" SIZE=\"1\" id=\"a\"><OPTION SELECTED Value=\"1\">Ann\r\n"
            "<OPTION Value=\"2\">Bob\r\n<OPTION>Last\r\n</SELECT>");
  // GetOutput returns the whole text of the shared response, including what was written before the
  // list.
  EXPECT_EQ(p->GetOutput(), response_->GetOutput());

  // Rewinding the shared response removes the text "before " along with the list.
  p->Reset();
  EXPECT_EQ(response_->GetOutput(), "");
  EXPECT_EQ(p->cAddFirstItem, "");
  EXPECT_EQ(p->cSelectedValue, "*#*");
  // The cleared display expression makes the ids the option texts, so the kept selection "ann"
  // matches none of them. The first item is now empty rather than the marker, which yields the
  // blank option at the top.
  p->BuildList();
  // Kept: last item, selected display text, extra tags. The first field shows, without keys.
  EXPECT_EQ(p->GetOutput(),
            "<SELECT NAME=\"\" SIZE=\"1\" id=\"a\"><OPTION>\r\n<OPTION >1\r\n<OPTION >2\r\n"
            "<OPTION>Last\r\n</SELECT>");
}

TEST_F(DBFPopupTest, FailuresRaiseAndWriteNothing) {
  makePeople();
  auto p = popup();
  // The table has no such field, so evaluation fails while the text is still being built, and not
  // even the select tag reaches the response.
  p->cDisplayExpression = "nosuchfield";
  p->BuildList();
  EXPECT_TRUE(rt_.takePending().failed());
  EXPECT_EQ(p->GetOutput(), "");

  // With its table closed the session has no selected work area, which leads to BuildList's own
  // error message instead of one from an expression.
  session().close("PEOPLE");
  auto none = popup();
  none->BuildList();
  EXPECT_NE(rt_.takePending().message.find("selected table"), std::string::npos);
  EXPECT_EQ(none->GetOutput(), "");

  // Created by class name, as a script would do it, and read through the property names given in
  // describe.
  auto made = host::createObject("qxDBFPopup", {});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->get("cAddFirstItem").str(), "*#*");
  EXPECT_EQ(made->get("nHeight").number(), 1);
}

TEST_F(DBFPopupTest, ScriptsBuildListsIntoTheirResponse) {
  makePeople();
  handlerRequest("x");
  Value result;
  host::Error err;
  // The script passes the handler's response to CREATEOBJECT, so the list lands in response_
  // itself, as the last check confirms. UPPER changes the option texts as well as the text
  // compared with the selection.
  ASSERT_TRUE(host::lang::runCode(rt_,
                                  "o = CREATEOBJECT('qxDBFPopup', response)\n"
                                  "o.cFormVarName = 'who'\n"
                                  "o.cDisplayExpression = 'UPPER(name)'\n"
                                  "o.cSelectedDisplayValue = 'BOB'\n"
                                  "o.BuildList()\n"
                                  "RETURN o.GetOutput()",
                                  result, err))
      << err.message;
  EXPECT_EQ(result.str(),
            "<SELECT NAME=\"who\" SIZE=\"1\"><OPTION >ANN\r\n<OPTION SELECTED >BOB\r\n</SELECT>");
  EXPECT_EQ(response_->GetOutput(), result.str());
}

}  // namespace
}  // namespace render_test
