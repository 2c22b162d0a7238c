// The markup of each control class, nested containers, page frames, grids with a link master
// and list views, in both client script forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "forms/form_module.h"
#include "forms/forms_test_support.h"
#include "forms/html_lists.h"
#include "host/core/text.h"

namespace forms_test {
namespace {

// Checks the HTML that the form renderers write for forms defined in script text. Each test builds
// its form with makeForm, sets options on a fresh renderer and lets it write into a string
// response. Single controls go through renderMember and are compared with literal markup, while
// whole pages are compared with stored files by expectGolden, followed by searches for the details
// that matter. Options have to be set before InsertObject or ShowContainer, since those calls
// produce the output.
const char* kControls = R"(
goForm = CREATEOBJECT("frmControls")
DEFINE CLASS frmControls AS Form
  ADD OBJECT lblName AS Label WITH Left = 10, Top = 12, Width = 60, Height = 17, Caption = "\<Name", Alignment = 1, FontBold = .T.
  ADD OBJECT txtName AS TextBox WITH Left = 80, Top = 10, Width = 120, Value = "Ann <b>  ", MaxLength = 20, Alignment = 1
  ADD OBJECT txtPass AS TextBox WITH PasswordChar = "*", ReadOnly = .T., Value = "secret"
  ADD OBJECT txtAmount AS TextBox WITH Visible = .F., Value = 12.50, BackStyle = 0
  ADD OBJECT txtActive AS TextBox WITH Value = .T., Enabled = .F.
  ADD OBJECT txtNothing AS TextBox WITH Value = .NULL.
  ADD OBJECT edtNote AS EditBox WITH Value = "a<b", FontItalic = .T., FontSize = 10, FontName = "Tahoma"
  ADD OBJECT cmdSave AS CommandButton WITH Caption = "\<Save", Left = 5, Top = 200
  ADD OBJECT cmdPrint AS CommandButton WITH Caption = "Print", Picture = "C:\pics\Printer.BMP", Visible = .F.
  ADD OBJECT lstColour AS ListBox WITH RowSourceType = 1, RowSource = "red,green", MultiSelect = .T., TerminateRead = .T., Height = 3
  ADD OBJECT cboColour AS ComboBox WITH RowSourceType = 1, RowSource = "red,green", Value = "green"
  ADD OBJECT chkActive AS CheckBox WITH Value = 1, Caption = "Active", Left = 10, Top = 40, Width = 80
  ADD OBJECT chkOff AS CheckBox WITH Value = .F., Visible = .F.
  ADD OBJECT shpLine AS Shape WITH Height = 2
  ADD OBJECT shpBox AS Shape WITH Height = 40, SpecialEffect = 1, BorderWidth = 2, BorderColor = 255
  ADD OBJECT shpFrame AS Shape WITH Height = 40, BackStyle = 0
  ADD OBJECT imgLogo AS Image WITH Picture = "art\Logo.ICO"
  ADD OBJECT spnCount AS Spinner WITH Value = 3
ENDDEFINE
)";

// One row of the table: the member's name on the form and the complete markup expected for it, so
// that extra output fails as well as missing output.
struct ControlCase {
  const char* member;
  const char* markup;  // {CRLF} for CR LF
};

// Renders one child of the form alone. Each call takes a new renderer with an empty response, so
// nothing from an earlier control is in the result. The text passes through shown, which is why
// the expected strings write {CRLF} instead of control characters.
std::string renderMember(FormsTest& t, const host::Ref<host::Object>& form, const char* member,
                         const std::string& clientScript, int valueType = 1) {
  auto r = t.renderer(form);
  r->cClientScript = clientScript;
  r->nValueType = valueType;
  host::Value child;
  form->getProperty(member, child);
  r->InsertObject(child.object());
  return shown(r->GetOutput());
}

class ControlMarkupTest : public FormsTest {};

// Properties the script leaves out appear in the markup with their defaults, such as 100 by 23 for
// a text box. A changed default in the control model therefore breaks these strings just as a
// changed renderer does.
TEST_F(ControlMarkupTest, EachControlClass) {
  host::Ref<host::Object> form = makeForm(kControls);
  // Must be a fatal check: renderMember calls getProperty through this reference.
  ASSERT_TRUE(form);
  // Some values to trace: chkActive at Left 10, Top 40, Width 80 puts its caption at 30, 42 with
  // width 60, which leaves 20 for the box. BorderColor 255 becomes #FF0000 because the low byte is
  // red. "Ann <b>" loses its trailing blanks and is then escaped. A shape of height 2 is an HR,
  // one of height 40 a DIV, and with BackStyle 0 a FIELDSET. Picture paths keep the file name in
  // lower case with .gif, so C:\pics\Printer.BMP gives formimages/printer.gif. The ";;" after
  // HEIGHT is the place of an empty alignment style.
  const ControlCase cases[] = {
      {"lblName",
       "<DIV CLASS=\"TEXT\" ALIGN=RIGHT "
       "STYLE=\"POSITION:ABSOLUTE;Color:#000000;BACKGROUND:#F0F0F0;LEFT:10;TOP:12;WIDTH:60;HEIGHT:"
       "17;Font:normal bold 9pt Arial\">Name</DIV>{CRLF}"},
      {"txtName",
       "<INPUT NAME=\"txtName\" ID=\"txtName\" "
       "STYLE=\"POSITION:ABSOLUTE;LEFT:80;TOP:10;WIDTH:120;HEIGHT:23;text-align:right;Font:normal "
       "normal 9pt Arial;Color:#000000;BACKGROUND:#FFFFFF\" VALUE=\"Ann &lt;b&gt;\" "
       "MAXLENGTH=20>{CRLF}"},
      {"txtPass",
       "<INPUT NAME=\"txtPass\" ID=\"txtPass\" TYPE=\"PASSWORD\" DISABLED "
       "STYLE=\"POSITION:ABSOLUTE;LEFT:0;TOP:0;WIDTH:100;HEIGHT:23;;Font:normal normal 9pt "
       "Arial;Color:#000000;BACKGROUND:#FFFFFF\" VALUE=\"secret\">{CRLF}"},
      {"txtAmount",
       "<INPUT NAME=\"txtAmount\" ID=\"txtAmount\" "
       "STYLE=\"POSITION:ABSOLUTE;LEFT:0;TOP:0;WIDTH:100;HEIGHT:23;DISPLAY:none;;Font:normal "
       "normal 9pt Arial;Color:#000000;DISPLAY:none;\" VALUE=\"12.50\">{CRLF}"},
      {"txtActive",
       "<INPUT NAME=\"txtActive\" ID=\"txtActive\" DISABLED "
       "STYLE=\"POSITION:ABSOLUTE;LEFT:0;TOP:0;WIDTH:100;HEIGHT:23;;Font:normal normal 9pt "
       "Arial;Color:#000000;BACKGROUND:#FFFFFF\" VALUE=\"True\">{CRLF}"},
      {"txtNothing",
       "<INPUT NAME=\"txtNothing\" ID=\"txtNothing\" "
       "STYLE=\"POSITION:ABSOLUTE;LEFT:0;TOP:0;WIDTH:100;HEIGHT:23;;Font:normal normal 9pt "
       "Arial;Color:#000000;BACKGROUND:#FFFFFF\" VALUE=\"n/a\">{CRLF}"},
      {"edtNote",
       "<TEXTAREA NAME=\"edtNote\" ID=\"edtNote\" "
       "STYLE=\"POSITION:ABSOLUTE;LEFT:0;TOP:0;WIDTH:100;HEIGHT:53;Color:#000000;BACKGROUND:#"
       "FFFFFF;Font:italic normal 10pt Tahoma\" WRAP=\"Physical\">a&lt;b</TEXTAREA>{CRLF}"},
      {"cmdSave",
       "<INPUT NAME=\"CMDSAVE\" ID=\"CMDSAVE\" TYPE=\"SUBMIT\" VALUE=\"Save\" "
       "STYLE=\"POSITION:ABSOLUTE;LEFT:5;TOP:200;WIDTH:84;HEIGHT:27;Font:normal normal 9pt Arial\" "
       "onclick=\"this.form.txtEventAction.value='CMDSAVE_CLICK';\">"},
      {"cmdPrint",
       "<INPUT NAME=\"CMDPRINT\" ID=\"CMDPRINT\" TYPE=\"SUBMIT\" VALUE=\"Print\" "
       "STYLE=\"POSITION:ABSOLUTE;LEFT:0;TOP:0;WIDTH:84;HEIGHT:27;DISPLAY:none;Font:normal normal "
       "9pt Arial\" onclick=\"this.form.txtEventAction.value='CMDPRINT_CLICK';\"><INPUT "
       "TYPE=\"Image\" NAME=\"imgcmdPrint\" ID=\"imgcmdPrint\" SRC=\"formimages/printer.gif\" "
       "STYLE=\"POSITION:ABSOLUTE;LEFT:0;TOP:0;WIDTH:84;HEIGHT:27;DISPLAY:none;BORDER:1px Solid "
       "Black\" OnClick=\"this.form.btnSubmit.value='vxload.gif';\">"},
      {"lstColour",
       "{CRLF}<SELECT NAME=\"lstColour\" ID=\"lstColour\" SIZE=\"3\" "
       "STYLE=\"POSITION:ABSOLUTE;LEFT:0;TOP:0;WIDTH:100;HEIGHT:3;Font:normal normal 9pt Arial\" "
       "MULTIPLE  onchange=\"this.form.submit();return "
       "true;\">{CRLF}<OPTION>red{CRLF}<OPTION>green{CRLF}</SELECT>{CRLF}"},
      {"cboColour",
       "{CRLF}<SELECT NAME=\"cboColour\" ID=\"cboColour\" SIZE=\"1\" "
       "STYLE=\"POSITION:ABSOLUTE;LEFT:0;TOP:0;WIDTH:100;HEIGHT:24;Font:normal normal 9pt "
       "Arial\">{CRLF}<OPTION>red{CRLF}<OPTION SELECTED>green{CRLF}</SELECT>{CRLF}"},
      {"chkActive",
       "<DIV CLASS=\"TEXT\" ALIGN=LEFT "
       "STYLE=\"POSITION:ABSOLUTE;Color:#000000;BACKGROUND:#F0F0F0;LEFT:30;TOP:42;WIDTH:60;HEIGHT:"
       "17;Font:normal normal 9pt Arial\">Active</DIV>{CRLF}<INPUT TYPE=\"CHECKBOX\" "
       "NAME=\"chkActive\" ID=\"chkActive\" VALUE=\"ON\" CHECKED "
       "STYLE=\"POSITION:ABSOLUTE;LEFT:10;TOP:40;HEIGHT:17;\">"},
      {"chkOff",
       "<DIV CLASS=\"TEXT\" ALIGN=LEFT "
       "STYLE=\"POSITION:ABSOLUTE;Color:#000000;BACKGROUND:#F0F0F0;DISPLAY:none;;LEFT:20;TOP:2;"
       "WIDTH:40;HEIGHT:17;Font:normal normal 9pt Arial\">Check1</DIV>{CRLF}<INPUT "
       "TYPE=\"CHECKBOX\" NAME=\"chkOff\" ID=\"chkOff\" VALUE=\"ON\" "
       "STYLE=\"POSITION:ABSOLUTE;LEFT:0;TOP:0;HEIGHT:17;;DISPLAY:none;\">"},
      {"shpLine", "<HR STYLE=\"POSITION:Absolute;LEFT:0;TOP:0;WIDTH:100;HEIGHT:2\"/>"},
      {"shpBox",
       "<DIV STYLE=\"POSITION:ABSOLUTE;LEFT:0;TOP:0;WIDTH:100;HEIGHT:40;BORDER:2px solid "
       ";Color:#FF0000;BACKGROUND:#FFFFFF\"></DIV>"},
      {"shpFrame",
       "<FIELDSET STYLE=\"POSITION:ABSOLUTE;LEFT:0;TOP:0;WIDTH:100;HEIGHT:40\"></FIELDSET>"},
      {"imgLogo",
       "<IMG SRC=\"formimages/logo.gif\" "
       "STYLE=\"POSITION:ABSOLUTE;LEFT:0;TOP:0;WIDTH:100;HEIGHT:100\">"},
      {"spnCount",
       "<INPUT NAME=\"spnCount\" ID=\"spnCount\" "
       "STYLE=\"POSITION:ABSOLUTE;LEFT:0;TOP:0;WIDTH:120;HEIGHT:24;;Font:normal normal 9pt "
       "Arial;Color:#000000\" VALUE=\"3\">{CRLF}"},
  };
  for (const ControlCase& c : cases) {
    // All cases fail on the same two source lines, so the member's name is added to tell them
    // apart.
    EXPECT_EQ(renderMember(*this, form, c.member, "VBScript"), c.markup) << c.member;
    // The simple controls write the same markup for either client script.
    EXPECT_EQ(renderMember(*this, form, c.member, "JavaScript"), c.markup) << c.member;
  }
}

// Covers the branches of CharValue. Types 0 and 1 show the value itself, type 2 shows nothing, and
// type 3 writes the control source as a server expression. txtFree has no control source, so type
// 3 leaves it without a VALUE attribute.
TEST_F(ControlMarkupTest, ValueTypesChooseWhatValueFieldsShow) {
  // The field holds ten characters and the name three; CharValue trims on the right, so the markup
  // is expected to show plain Ann.
  run("CREATE TABLE '" + table("people") + "' (name C(10))\nINSERT INTO people VALUES ('Ann')");
  host::Ref<host::Object> form = makeForm(R"(
goForm = CREATEOBJECT("Form")
goForm.AddObject("txtName", "TextBox")
goForm.txtName.ControlSource = "people.name"
goForm.txtName.Visible = .T.
goForm.AddObject("txtFree", "TextBox")
goForm.txtFree.Visible = .T.
)");
  // Both boxes keep their default place, font and colours, so one style string serves all five
  // cases.
  const char* style =
      " STYLE=\"POSITION:ABSOLUTE;LEFT:0;TOP:0;WIDTH:100;HEIGHT:23;;Font:normal normal 9pt "
      "Arial;Color:#000000;BACKGROUND:#FFFFFF\"";
  // The value column holds the whole attribute with its leading blank. An empty string thus gives
  // a tag in which VALUE is absent, not one with an empty VALUE.
  struct {
    int valueType;
    const char* member;
    std::string value;  // the VALUE attribute, or none
  } cases[] = {
      {1, "txtName", " VALUE=\"Ann\""},
      {0, "txtName", " VALUE=\"Ann\""},
      {2, "txtName", ""},
      {3, "txtName", " VALUE=\"<%= people.name %>\""},
      {3, "txtFree", ""},
  };
  for (const auto& c : cases) {
    std::string expected = std::string("<INPUT NAME=\"") + c.member + "\" ID=\"" + c.member + "\"" +
                           style + c.value + ">{CRLF}";
    // The value type is handed on to the renderer; the message prints it next to the member, for
    // example 3txtFree.
    EXPECT_EQ(renderMember(*this, form, c.member, "VBScript", c.valueType), expected)
        << c.valueType << c.member;
  }
  // Control source as name: the field reference names the input.
  auto r = renderer(form);
  // The flag is set on the form's renderer and has to reach the renderer of the child. The dot in
  // people.name stays, whereas names built from the object path have their dots turned into
  // underscores.
  r->lUseControlSourceAsName = true;
  r->InsertObject(form->get("txtName").object());
  EXPECT_NE(r->GetOutput().find("NAME=\"people.name\" ID=\"people.name\""), std::string::npos);
}

}  // namespace
}  // namespace forms_test
namespace forms_test {
namespace {

// Base of the whole-page tests. Both helpers work on the finished page text, so a page can first
// be compared in full and then searched for single facts that give a clearer failure than a long
// difference.
class FormMarkupTest : public FormsTest {
 public:
  // Compares with a file of forms/testdata; VARNEX_UPDATE_GOLDEN=1 writes it instead.
  void expectGolden(const std::string& page, const std::string& name) {
    const char* root = std::getenv("VARNEX_SOURCE_DIR");
    // A fatal check inside a helper returns from the helper alone. The calling test goes on with
    // its own searches even when the directory is not set or the file is absent.
    ASSERT_TRUE(root);
    std::string path = std::string(root) + "/forms/testdata/" + name;
    // Only the presence of the variable counts, so a value of 0 rewrites the file too. The
    // comparison is then skipped, while the other checks of the test still run against the new
    // page.
    if (std::getenv("VARNEX_UPDATE_GOLDEN")) {
      // Binary mode keeps CR LF as it was rendered. The unnamed stream is closed at the end of
      // this statement, so the file is complete on return.
      std::ofstream(path, std::ios::binary) << page;
      return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration. Stream buffer iterators also keep white space, which formatted reading would
    // skip.
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Both sides go through shown, so a difference in line ends or tabs can be seen in the failure
    // message.
    EXPECT_EQ(shown(page), shown(expected)) << name;
  }
  // Counts matches by searching again one character after the last hit, so overlapping matches
  // count separately: "aa" is found twice in "aaa". The comparison is case-sensitive.
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

// A full page: caption bar, FORM with the event field first, the onload code before and after,
// children in tab order, a nested container (FIELDSET) and an option group's radios.
TEST_F(FormMarkupTest, FullPageInTabOrder) {
  // txtLast is added before txtFirst but has TabIndex 3 against 1. The order of adding and the tab
  // order thus differ, and a renderer that simply walked the members would write them the wrong
  // way round.
  host::Ref<host::Object> form = makeForm(R"(
goForm = CREATEOBJECT("frmOrder")
DEFINE CLASS frmOrder AS Form
  Caption = "Order"
  Width = 300
  Height = 200
  BackColor = 16777215
  ADD OBJECT txtLast AS TextBox WITH TabIndex = 3, Value = "z"
  ADD OBJECT txtFirst AS TextBox WITH TabIndex = 1, Value = "a"
  ADD OBJECT cntBox AS Container WITH Left = 5, Top = 6, Width = 50, Height = 40, BorderWidth = 0
  ADD OBJECT cntBox.lblIn AS Label WITH Caption = "in"
  ADD OBJECT opgKind AS OptionGroup WITH ButtonCount = 2, Value = 2
ENDDEFINE
)");
  auto r = renderer(form);
  // The action is what brings in the FORM element; BlocksAndTheirElements checks the page without
  // one.
  r->cFormAction = "/order.drav";
  r->cFormOnLoadCode = "x = 1";
  r->lShowAsFullHTML = true;
  r->ShowContainer();
  expectGolden(r->GetOutput(), "full_page.html");
}

}  // namespace
}  // namespace forms_test
namespace forms_test {
namespace {

// A page frame of three pages (the second active) with a grid linked to a master table.
TEST_F(FormMarkupTest, PageFrameAndLinkedGrid) {
  // The record pointers are placed on purpose: member stands on record 2, phone on record 3, and
  // member is the selected table. The first decides which phones the grid shows, the other two are
  // compared again after rendering. The quotes in Bob "B" put a character into a field value that
  // has to be escaped in markup.
  run("CREATE TABLE '" + table("member") +
      "' (mid I, name C(10))\n"
      "INSERT INTO member VALUES (1, 'Ann')\nINSERT INTO member VALUES (2, 'Bob \"B\"')\n"
      "CREATE TABLE '" +
      table("phone") +
      "' (mid I, number C(12), kind C(6))\n"
      "INSERT INTO phone VALUES (1, '555-1', 'home')\nINSERT INTO phone VALUES (2, '555-2', "
      "'work')\n"
      "INSERT INTO phone VALUES (2, '555-3', 'mobile')\nINSERT INTO phone VALUES (1, '555-4', "
      "'work')\n"
      "SELECT member\nGO 2\nSELECT phone\nGO 3\nSELECT member");
  // The columns come into being through ColumnCount, so Init binds them and sets their captions.
  // The text box and the grid sit on different pages, and ActivePage 2 makes the middle page the
  // one to show. The captions contain an underscore and capitals so that the stored pages record
  // how header text is written.
  host::Ref<host::Object> form = makeForm(R"(
goForm = CREATEOBJECT("frmMember")
DEFINE CLASS frmMember AS Form
  ADD OBJECT pgfMain AS PageFrame WITH PageCount = 3, ActivePage = 2, Left = 10, Top = 10, Width = 300, Height = 150
  ADD OBJECT pgfMain.Page2.txtName AS TextBox WITH ControlSource = "member.name"
  ADD OBJECT pgfMain.Page3.grdPhones AS Grid WITH ColumnCount = 2, RecordSource = "phone", LinkMaster = "member", RelationalExpr = "mid"
  PROCEDURE Init
    THIS.pgfMain.Page3.grdPhones.Column1.ControlSource = "phone.number"
    THIS.pgfMain.Page3.grdPhones.Column1.Header1.Caption = "phone_number"
    THIS.pgfMain.Page3.grdPhones.Column2.ControlSource = "phone.mid"
    THIS.pgfMain.Page3.grdPhones.Column2.Header1.Caption = "MEMBER id"
  ENDPROC
ENDDEFINE
)");
  // The same form and tables serve both passes. The second pass therefore also depends on the
  // first having left the record pointers and the selected table alone.
  for (const char* script : {"VBScript", "JavaScript"}) {
    auto r = renderer(form);
    r->cClientScript = script;
    r->lShowFormCaption = false;
    r->ShowContainer();
    // The searches below respect case. Page blocks are hidden with DISPLAY:None, while single
    // controls use DISPLAY:none, so a hidden control would not be counted among the three pages.
    std::string page = r->GetOutput();
    // The lowered script name selects the stored page: page_frame_vbscript.html or
    // page_frame_javascript.html.
    expectGolden(page, std::string("page_frame_") + host::lower(script) + ".html");
    // Three page blocks, all hidden; the onload code shows the active page.
    EXPECT_EQ(count(page, ";DISPLAY:None\">"), 3);
    // The tab's click handler carries the frame and page names joined by underscores.
    EXPECT_NE(page.find("btn_pgfMain_Page2_OnClick()"), std::string::npos);
    EXPECT_EQ(
        count(page, std::string(script) == "VBScript" ? "Function AddItem" : "function AddItem"),
        1);
    // Only the master's children: member 2 has the phones 555-2 and 555-3.
    EXPECT_NE(page.find("555-2"), std::string::npos);
    // RelationalExpr "mid" gives 2 for the current member. Of the four phones, the second and
    // third have mid 2, and the first and fourth belong to member 1.
    EXPECT_NE(page.find("555-3"), std::string::npos);
    EXPECT_EQ(page.find("555-1"), std::string::npos);
    EXPECT_EQ(page.find("555-4"), std::string::npos);
    // The grid's record pointer and the selected table are as they were.
    EXPECT_EQ(eval("RECNO('phone')").number(), 3);
    // The alias comes back in capitals although the table was created as member.
    EXPECT_EQ(eval("ALIAS()").str(), "MEMBER");
  }
}

}  // namespace
}  // namespace forms_test
namespace forms_test {
namespace {

// A list view and a second, hidden one; a web button and a web hyperlink; a web browser frame.
TEST_F(FormMarkupTest, ListViewsAndWebControls) {
  // The statements before the class definitions already use frmWeb, which is defined further down
  // in the same text. Ann has a sub-item for the City column and Bob has none, so the list also
  // contains a row shorter than its headers. Both web classes are plain script subclasses, one of
  // CommandButton and one of Label.
  host::Ref<host::Object> form = makeForm(R"(
goForm = CREATEOBJECT("frmWeb")
goForm.oleList.AddColumnHeader("Name", 100, 0)
goForm.oleList.AddColumnHeader("City", 80, 1)
lo = goForm.oleList.AddListItem("Ann", "k1")
lo.SetSubItem(1, "Oslo")
lo = goForm.oleList.AddListItem("Bob", "k2")
DEFINE CLASS frmWeb AS Form
  ADD OBJECT oleList AS ListView WITH Left = 5, Top = 5, GridLines = .T.
  ADD OBJECT oleHidden AS ListView WITH Visible = .F.
  ADD OBJECT oleBrowser AS OleControl WITH OleClass = "Shell.Explorer", DocumentBody = "<p>hi</p>"
  ADD OBJECT cmdGo AS qx_WebButton WITH Caption = "Go"
  ADD OBJECT lnkHelp AS qx_WebHyperLink WITH cUrl = "help.htm", cTarget = "_blank", Caption = "Help"
ENDDEFINE
DEFINE CLASS qx_WebButton AS CommandButton
ENDDEFINE
DEFINE CLASS qx_WebHyperLink AS Label
  cUrl = ""
  cTarget = ""
ENDDEFINE
)");
  ASSERT_TRUE(form);
  for (const char* script : {"VBScript", "JavaScript"}) {
    // Uses qxDHTMLWebForm in place of the default renderer; attaching and the response are the
    // same.
    auto r = renderer<qxDHTMLWebForm>(form);
    r->cClientScript = script;
    r->lShowFormCaption = false;
    r->ShowContainer();
    std::string page = r->GetOutput();
    expectGolden(page, std::string("web_controls_") + host::lower(script) + ".html");
    // Not even the name of the hidden list may appear, so this covers its element as well as any
    // script written for it.
    EXPECT_EQ(page.find("oleHidden"), std::string::npos);
  }
}

// Containers without a SpecialEffect are DIVs; a form renders no FORM element without an
// action and no list support script without a list.
TEST_F(FormMarkupTest, BlocksAndTheirElements) {
  // AddObject creates members that are hidden at first in this model's scripts, hence the explicit
  // Visible before rendering.
  host::Ref<host::Object> form = makeForm(R"(
goForm = CREATEOBJECT("Form")
goForm.AddObject("cmgButtons", "CommandGroup")
goForm.cmgButtons.Visible = .T.
goForm.cmgButtons.BorderStyle = 0
)");
  auto r = renderer(form);
  // With a transparent background the opening DIV expected below has no BACKGROUND entry, while
  // the command group inside still has its own.
  r->lFormBackgroundTransparent = true;
  r->lShowFormCaption = false;
  r->lAbsolutePosition = true;
  r->ShowContainer();
  std::string page = r->GetOutput();
  // No action was set, so neither the FORM element nor the event field that belongs to it is
  // expected.
  EXPECT_EQ(page.find("<FORM"), std::string::npos);
  EXPECT_EQ(page.find("AddItem"), std::string::npos);
  EXPECT_EQ(page.find("txtEventAction\" NAME"), std::string::npos);
  // Cuts the page at its first carriage return, which leaves the opening tag. The comparison is
  // thus exact for position and size and does not depend on what follows.
  EXPECT_EQ(page.substr(0, page.find('\r')),
            "<DIV ID=\"Form1\" NAME=\"Form1\" STYLE=\"POSITION:ABSOLUTE;LEFT:-1; "
            "TOP:0;HEIGHT:254;WIDTH:379;\">");
  EXPECT_NE(
      page.find("<FIELDSET ID=\"cmgButtons\" NAME=\"cmgButtons\" STYLE=\"POSITION:ABSOLUTE;LEFT:0; "
                "TOP:0;HEIGHT:66;WIDTH:94;BACKGROUND:#F0F0F0;Border: 0px;\">"),
      std::string::npos)
      << page;
  // The second button exists without a ButtonCount in the script. Buttons are named by their path
  // in capitals, so cmgButtons.Command2 becomes CMGBUTTONS_COMMAND2, the form in which the click
  // event is posted too.
  EXPECT_NE(page.find("NAME=\"CMGBUTTONS_COMMAND2\""), std::string::npos);
}

}  // namespace
}  // namespace forms_test
namespace forms_test {
namespace {

// Runs the module entry from end to end and reads the page back from disk, unlike the other tests,
// which take it from a string response.
TEST_F(FormMarkupTest, FormModuleWritesTheFile) {
  host::Ref<host::Object> form =
      makeForm("goForm = CREATEOBJECT('Form')\ngoForm.Caption = 'Sample'");
  host::Error err;
  // table simply joins a name to the test's temporary directory, so it serves for an ordinary file
  // as well.
  std::string file = table("sample.htm");
  // noShow is true in all three calls, so that a test run on a desktop opens no browser.
  ASSERT_TRUE(forms::showFormAsHtml(form, 1, file, true, err)) << err.message;
  // The file is read right after the call, so the whole page must have reached it by the time
  // showFormAsHtml returns.
  std::ifstream in(file, std::ios::binary);
  std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(page.starts_with("<HTML>\r\n<HEAD><TITLE>Sample</TITLE>")) << page;
  EXPECT_NE(page.find("<CENTER>\r\n<DIV ID=\"Form1_Cap\""), std::string::npos);
  EXPECT_TRUE(page.ends_with("</CENTER>\r\n\r\n<p></BODY>\r\n</HTML>\r\n"));
  // No container: nothing to do; a file that cannot be written is an error.
  EXPECT_TRUE(forms::showFormAsHtml({}, 1, file, true, err));
  // The parent directories do not exist, so the response file cannot be created.
  EXPECT_FALSE(forms::showFormAsHtml(form, 1, table("missing/dir/x.htm"), true, err));
  // The same err goes through all three calls. The two successful paths do not assign it, so a
  // number here comes from the failed one.
  EXPECT_NE(err.number, 0);
}

}  // namespace
}  // namespace forms_test
namespace forms_test {
namespace {

// A page frame with SpecialEffect has no shadow; two grids, one of them on a page, share one
// copy of the list support script; a hidden grid writes nothing and no load call.
TEST_F(FormMarkupTest, ShadowlessFramesAndOneListScript) {
  // A single row is enough, since this test looks at which scripts are written and not at the
  // grid's contents.
  run("CREATE CURSOR c_rows (n I)\nINSERT INTO c_rows VALUES (7)");
  // All three grids read the same cursor. They differ in where they sit and whether they are
  // visible, which are the two things under test.
  host::Ref<host::Object> form = makeForm(R"(
goForm = CREATEOBJECT("frmGrids")
DEFINE CLASS frmGrids AS Form
  ADD OBJECT pgfFlat AS PageFrame WITH SpecialEffect = 1, PageCount = 1
  ADD OBJECT pgfFlat.Page1.grdOne AS Grid WITH ColumnCount = 1, RecordSource = "c_rows"
  ADD OBJECT grdTwo AS Grid WITH ColumnCount = 1, RecordSource = "c_rows"
  ADD OBJECT grdHidden AS Grid WITH ColumnCount = 1, RecordSource = "c_rows", Visible = .F.
ENDDEFINE
)");
  for (const char* script : {"VBScript", "JavaScript"}) {
    auto r = renderer(form);
    r->cClientScript = script;
    r->ShowContainer();
    std::string page = r->GetOutput();
    EXPECT_EQ(page.find("BORDER:2px solid ;Color:Black"), std::string::npos) << script;
    // Two visible grids each need the support functions, yet one definition must serve both. The
    // keyword is spelled Function in VBScript and function in JavaScript, and the search is
    // case-sensitive.
    EXPECT_EQ(count(page, std::string(script) == "VBScript" ? "Function AddColumn"
                                                            : "function AddColumn"),
              1);
    // Each visible grid has a load routine named after its path, so pgfFlat.Page1.grdOne gives
    // pgfFlat_Page1_grdOne_Load.
    EXPECT_NE(page.find("pgfFlat_Page1_grdOne_Load"), std::string::npos);
    EXPECT_NE(page.find("grdTwo_Load"), std::string::npos);
    EXPECT_EQ(page.find("grdHidden"), std::string::npos);
  }
}

}  // namespace
}  // namespace forms_test
