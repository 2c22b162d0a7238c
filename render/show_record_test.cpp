// qxShowCursor record views over a real table: the record and object tables, the plain-text
// record, the edit form rows, database captions, and SaveRecord's storing rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/render_test_support.h"

namespace render_test {
namespace {

using host::Type;

// What tableTag() gives for the renderer in these tests, without the CENTER tag, which the tests
// add themselves where lCenterTable is left on.
const std::string kRecordTag =
    "<TABLE BGCOLOR=\"#EEEEEE\" CELLPADDING=3 CELLSPACING=2 BORDER=1 WIDTH=98% "
    "style=\"font:normal normal 10pt Arial\">";

// The parts form a real date, so the optional holds a value and can be dereferenced.
Value day() { return Value(*host::Date::fromCivil(2026, 12, 22)); }
// An hour past noon, so the expected texts also check the 12-hour form: 13:05 shows as 01:05:00
// PM.
Value moment() { return Value(*host::DateTime::fromParts(2026, 12, 22, 13, 5, 0)); }

// Fixture with a table that reaches the text, memo, number, logical, date and integer branches,
// and builders for the label cells the views are expected to write.
class RecordTest : public RenderTest {
 protected:
  // The first record is filled; the second holds blanks, zeros, empty dates and a null memo to
  // reach the fillers. The parameter sets the first record's pk, which lets a test ask for a key
  // of 0.
  void makeMembers(int key = 17) {
    makeTable(
        "member",
        {field("pk", Type::Numeric, 5), field("first_name", Type::Character, 8),
         field("lname", Type::Character, 10), field("notes", Type::Memo, 4, 0, true),
         field("dues", Type::Numeric, 8, 2), field("active", Type::Logical),
         field("joined", Type::Date), field("seen", Type::DateTime), field("count", Type::Integer)},
        {{Value(key), Value("Ann"), Value("Smith"), Value::memo("a\r\nb"), Value(12.5, 1),
          Value(true), day(), moment(), Value::integer(42)},
         {Value(18), Value("Bo"), Value(""), Value::null(), Value(0.0, 0), Value(false),
          Value(host::Date()), Value(host::DateTime()), Value::integer(0)}});
    host::Error err;
    // The views show the current record, so tests start on the first one unless they move.
    session().current()->goTop(err);
  }
  // Label cell for captions made from field names: one blank after TD and no colon. Database
  // captions give two blanks and a colon, which their own test spells out.
  static std::string label(const std::string& text) {
    return "<TR><TD VALIGN=TOP BGCOLOR=DarkBlue><b><font color=\"White\">" + text +
           "</font></b></TD>";
  }
  // The edit form quotes BGCOLOR and ends the label with a line break, so it cannot share label().
  static std::string editLabel(const std::string& text) {
    return "<TR><TD VALIGN=TOP BGCOLOR=\"DarkBlue\"><b><font color=\"White\">" + text +
           "</font></b></TD>\r\n";
  }
};

// Text keeps its blanks up to the field width, so Ann fills 8 places and Smith 10. Dues is stored
// as 12.5 with one decimal and shows two because the field has two, and the memo's CR LF gives a
// single break.
TEST_F(RecordTest, ShowRecordWritesLabelAndValueCells) {
  makeMembers();
  auto sc = renderer();
  sc->ShowRecord();
  EXPECT_EQ(sc->GetOutput(),
            "<CENTER>\r\n" + kRecordTag + label("Pk") + "<TD>17</TD></TR>\r\n" +
                label("First Name") + "<TD>Ann     </TD></TR>\r\n" + label("Lname") +
                "<TD>Smith     </TD></TR>\r\n" + label("Notes") + "<TD>a<br>b</TD></TR>\r\n" +
                label("Dues") + "<TD>12.50</TD></TR>\r\n" + label("Active") +
                "<TD>True</TD></TR>\r\n" + label("Joined") + "<TD>12/22/2026</TD></TR>\r\n" +
                label("Seen") + "<TD>12/22/2026 01:05:00 PM</TD></TR>\r\n" + label("Count") +
                "<TD>42</TD></TR>\r\n"
                "</TABLE>\r\n</CENTER>\r\n");
  // The caption is kept in the field list as well as written, with FIRST_NAME split into two
  // words.
  EXPECT_EQ(sc->aFieldList[1].caption, "First Name");
}

// Record 2 has a blank name, a null memo and an empty date, hence a filler, n/a and a filler. Were
// the query run over the whole table, its top row would be the first record and Smith would show.
TEST_F(RecordTest, ShowRecordOfAFieldListShowsTheCurrentRecordOnly) {
  makeMembers();
  host::Error err;
  ASSERT_TRUE(session().current()->goTo(2, err));
  auto sc = renderer();
  sc->lCenterTable = false;
  sc->cTableRecordFieldList = "lname, notes, joined";
  sc->ShowRecord();
  EXPECT_EQ(sc->GetOutput(), kRecordTag + label("Lname") + "<TD><BR></TD></TR>\r\n" +
                                 label("Notes") + "<TD>n/a</TD></TR>\r\n" + label("Joined") +
                                 "<TD><BR></TD></TR>\r\n</TABLE>\r\n");
  EXPECT_EQ(session().current()->alias(), host::upper(show_cursor_names::kRecord))
      << "the record view's cursor stays selected";
  // Area 0 means that no work area holds the one-row copy any more, so queryCurrentRecord has
  // closed it.
  EXPECT_EQ(session().areaOf(show_cursor_names::kRecordSource), 0);
}

// The text view takes proper case of the bare field name, so First_name keeps the underscore that
// the table view turns into a blank.
TEST_F(RecordTest, ShowASCIIRecordWritesPaddedLabels) {
  makeMembers();
  auto sc = renderer();
  sc->ShowASCIIRecord();
  auto line = [](const std::string& name, const std::string& value) {
    // The subtraction is unsigned, so names must not exceed 20 characters; the longest here,
    // First_name, has 10.
    return std::string(20 - name.size(), ' ') + name + ": " + value + "\r\n";
  };
  EXPECT_EQ(sc->GetOutput(), line("Pk", "17") + line("First_name", "Ann") + line("Lname", "Smith") +
                                 line("Notes", "a<br>b") + line("Dues", "12.50") +
                                 line("Active", "True") + line("Joined", "12/22/2026") +
                                 line("Seen", "12/22/2026 01:05:00 PM") + line("Count", "42"));
}

// One field has a database caption and the other an empty one. The table view fills the gap from
// the field name, while the text view prints the empty caption as 25 blanks.
TEST_F(RecordTest, DatabaseCaptionsLabelTheRecordViews) {
  makeTable("coded", {field("pk", Type::Numeric, 5), field("first_name", Type::Character, 8)},
            {{Value(3), Value("Cy")}});
  host::Error err;
  session().current()->goTop(err);
  // Stands in for a database: returning true is what makes the views use these captions and their
  // layout with a colon.
  qxShowCursor::setDatabaseCaptions([](const host::data::Cursor&, std::vector<std::string>& c) {
    c = {"member key", ""};
    return true;
  });
  auto sc = renderer();
  sc->lCenterTable = false;
  sc->ShowRecord();
  sc->ShowASCIIRecord();
  // The caption source is set on the class and not on one renderer, so it is removed again before
  // it can reach the tests that follow.
  qxShowCursor::setDatabaseCaptions({});
  const std::string dbLabel = "<TR><TD  VALIGN=TOP BGCOLOR=DarkBlue><b><font color=\"White\">";
  EXPECT_EQ(sc->GetOutput(),
            kRecordTag + dbLabel + "Member Key:</font></b></TD><TD>3</TD></TR>\r\n" + dbLabel +
                "First Name:</font></b></TD><TD>Cy      </TD></TR>\r\n" + "</TABLE>\r\n" +
                std::string(15, ' ') + "Member Key: 3\r\n" + std::string(25, ' ') + ": Cy\r\n");
}

// One property for each branch of ShowObject, with the number 40 reaching the last one. The
// expected rows follow the order in which the properties were added.
TEST_F(RecordTest, ShowObjectListsPropertiesInOrder) {
  auto object = host::make<host::Empty>();
  object->addProperty("cName", Value("Ann"));
  object->addProperty("cEmpty", Value(""));
  // Mixes CR LF with a bare LF; both must give exactly one break.
  object->addProperty("cLines", Value("a\r\nb\nc"));
  object->addProperty("nAge", Value(40));
  object->addProperty("dBorn", day());
  object->addProperty("lOk", Value(true));
  object->addProperty("oChild", Value(host::Ref<host::Object>(host::make<host::Empty>())));
  object->addProperty("vNull", Value::null());
  object->addProperty("vUndefined", Value::undefined());
  auto sc = renderer();
  sc->ShowObject(object);
  auto row = [](const std::string& name, const std::string& value) {
    return "<TR><TD VALIGN=TOP BGCOLOR=DarkBlue><b><font color=\"White\">" + name +
           ":</font></b></TD><td>" + value + "</td></tr>\r\n";
  };
  EXPECT_EQ(sc->GetOutput(),
            "<CENTER>\r\n" + kRecordTag + row("Cname", "Ann") + row("Cempty", "&nbsp;") +
                row("Clines", "a<br>b<br>c") + row("Nage", "40") + row("Dborn", "12/22/2026") +
                row("Lok", "True") + row("Ochild", "Object") + row("Vnull", "null") +
                row("Vundefined", "Undefined") + "</CENTER>\r\n</TABLE>\r\n");
}

// Text inputs take the field width and numbers one more, so pk of width 5 gets size 6 and dues of
// width 8 gets 9. Logical, date and datetime inputs have the fixed sizes 1, 10 and 15. The hidden
// key keeps the spelling pk, while the inputs carry the upper-case field names.
TEST_F(RecordTest, EditRecordWritesInputsByTypeAndTheHiddenKey) {
  makeMembers();
  auto sc = renderer();
  sc->cKeyField = "pk";
  sc->EditRecord();
  const std::string input = "<td><input type=\"text\" name=\"";
  EXPECT_EQ(sc->GetOutput(),
            "<CENTER>\r\n" + kRecordTag + "\r\n" + editLabel("Pk") + input +
                "PK\" size=6 value=\"17\"></td></tr>\r\n" + editLabel("First Name") + input +
                "FIRST_NAME\" size=8 value=\"Ann     \"></td></tr>\r\n" + editLabel("Lname") +
                input + "LNAME\" size=10 value=\"Smith     \"></td></tr>\r\n" + editLabel("Notes") +
                "<TD><textArea wrap=virtual cols=55 rows=5 "
                "name=\"NOTES\">a\r\nb</textarea></TD></tr>\r\n" +
                editLabel("Dues") + input + "DUES\" size=9 value=\"12.50\"></td></tr>\r\n" +
                editLabel("Active") + input + "ACTIVE\" size=1 value=\"T\"></td></tr>\r\n" +
                editLabel("Joined") + input +
                "JOINED\" size=10 value=\"12/22/2026\"></td></tr>\r\n" + editLabel("Seen") + input +
                "SEEN\" size=15 value=\"12/22/2026 01:05:00 pm\"></td></tr>\r\n" +
                editLabel("Count") + input + "COUNT\" size=5 value=\"42\"></td></tr>\r\n" +
                "<input type=\"hidden\" name=\"pk\" value=\"17\"></TABLE></CENTER>\r\n\r\n");
}

// The list cuts nine fields to three. Two take chosen captions, whose keys match the upper-case
// field names, and Lname falls back to its own. The read-only pk has no input, yet the hidden one
// still carries 17.
TEST_F(RecordTest, EditRecordTakesTheChosenCaptionsAndShowsAReadOnlyKey) {
  makeMembers();
  auto sc = renderer();
  sc->cKeyField = "pk";
  sc->cTableEditFieldList = "pk, first_name, lname";
  sc->fieldCaptions = {{"PK", "No."}, {"FIRST_NAME", "First name"}};
  sc->lKeyReadOnly = true;
  // These values hold no character that encoding would change, so the expected text is the same as
  // without it, trailing blanks included.
  sc->lEncodeValues = true;
  sc->EditRecord();
  EXPECT_EQ(
      sc->GetOutput(),
      "<CENTER>\r\n" + kRecordTag + "\r\n" + editLabel("No.") +
          "<td class=\"key\">17</td></tr>\r\n" + editLabel("First name") +
          "<td><input type=\"text\" name=\"FIRST_NAME\" size=8 value=\"Ann     \"></td>"
          "</tr>\r\n" +
          editLabel("Lname") +
          "<td><input type=\"text\" name=\"LNAME\" size=10 value=\"Smith     \"></td>"
          "</tr>\r\n<input type=\"hidden\" name=\"pk\" value=\"17\"></TABLE></CENTER>\r\n\r\n");
}

// The key field exists and is read, but its value of 0 counts as no key, so the form ends without
// a hidden input.
TEST_F(RecordTest, EditRecordWithKeyZeroWritesNoHiddenKey) {
  makeMembers(0);
  auto sc = renderer();
  sc->cKeyField = "pk";
  sc->cTableEditFieldList = "lname";
  sc->EditRecord();
  EXPECT_EQ(sc->GetOutput(),
            "<CENTER>\r\n" + kRecordTag + "\r\n" + editLabel("Lname") +
                "<td><input type=\"text\" name=\"LNAME\" size=10 value=\"Smith     \"></td>"
                "</tr>\r\n</TABLE></CENTER>\r\n\r\n");
}

// Fixture whose starting values differ from the ones the posts would store, so a stored field can
// be told from an untouched one.
class SaveRecordTest : public RenderTest {
 protected:
  void SetUp() override {
    makeTable("flags",
              {field("name", Type::Character, 6), field("age", Type::Numeric, 3),
               field("ok", Type::Logical), field("ok2", Type::Logical), field("born", Type::Date),
               field("died", Type::Date), field("keep", Type::Character, 4)},
              {{Value("Old"), Value(5), Value(false), Value(true), day(), day(), Value("kept")}});
    host::Error err;
    session().current()->goTop(err);
  }
  // Refreshes the cursor before reading, so a check does not rest on what the cursor held before
  // the save.
  Value fieldValue(const char* name) {
    Value v;
    host::Error err;
    session().current()->refresh(err);
    session().current()->field(name, v, err);
    return v;
  }
};

TEST_F(SaveRecordTest, PostedValuesFollowTheStoringRules) {
  // The dates' slashes are percent-encoded, so BORN arrives as 12/25/2026. KEEP is left out on
  // purpose to show that an absent field is not cleared.
  handlerRequest("", "NAME=&AGE=&OK=True&OK2=t&BORN=12%2F25%2F2026&DIED=notadate");
  auto sc = renderer();
  EXPECT_TRUE(sc->SaveRecord());
  EXPECT_EQ(fieldValue("name").str(), "      ") << "posted empty";
  EXPECT_EQ(fieldValue("age").number(), 0) << "posted empty";
  EXPECT_TRUE(fieldValue("ok").logical()) << "\"True\"";
  EXPECT_FALSE(fieldValue("ok2").logical()) << "\"t\" is not a capital T";
  EXPECT_EQ(fieldValue("born").date(), *host::Date::fromCivil(2026, 12, 25));
  EXPECT_TRUE(fieldValue("died").date().empty()) << "not a date";
  EXPECT_EQ(fieldValue("keep").str(), "kept") << "absent from the post";
}

// NAME posts 12 characters for 6 places and AGE 4 digits for 3, while OK is valid. OK staying
// false shows that the post is refused as a whole and not field by field.
TEST_F(SaveRecordTest, AValueThatDoesNotFitChangesNothing) {
  handlerRequest("", "NAME=far+too+long&AGE=1234&OK=True");
  auto sc = renderer();
  EXPECT_FALSE(sc->SaveRecord());
  // An assertion that ends the test, since the next line takes the pending error and needs one to
  // be there.
  ASSERT_TRUE(rt_.hasPending());
  EXPECT_NE(rt_.takePending().message.find("NAME"), std::string::npos);
  EXPECT_EQ(fieldValue("name").str(), "Old   ");
  EXPECT_EQ(fieldValue("age").number(), 5);
  EXPECT_FALSE(fieldValue("ok").logical());
}

}  // namespace
}  // namespace render_test
