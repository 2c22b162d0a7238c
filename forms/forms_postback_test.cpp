// Posted values carried back into the controls, and post-back events: what runs and what a
// forged event cannot reach.
#include <gtest/gtest.h>

#include <string>

#include "forms/forms_test_support.h"
#include "http/request.h"

namespace forms_test {
namespace {

// Feeds made-up posts to the renderers and checks what reaches the form. SetValues writes posted
// fields into the controls and refreshes the container; DoEvents does the same and then runs the
// method that txtEventAction names. The script form records its calls in gcLog and nSaved, so the
// tests can see both what ran and in which order. Controls sit on the form, on pages and in a
// container to cover the different field names.
const char* kPostForm = R"(
PUBLIC gcLog
gcLog = ""
goForm = CREATEOBJECT("frmPost")
DEFINE CLASS frmPost AS Form
  nSaved = 0
  ADD OBJECT txtName AS TextBox WITH Value = "old"
  ADD OBJECT txtLocked AS TextBox WITH Value = "keep", ReadOnly = .T.
  ADD OBJECT txtOff AS TextBox WITH Value = "keep", Enabled = .F.
  ADD OBJECT txtCount AS TextBox WITH Value = 5
  ADD OBJECT txtWhen AS TextBox WITH Value = {^2026-01-02}
  ADD OBJECT txtMarker AS TextBox WITH Value = "same"
  ADD OBJECT edtNote AS EditBox WITH Value = ""
  ADD OBJECT chkNumber AS CheckBox WITH Value = 0
  ADD OBJECT chkLogical AS CheckBox WITH Value = .T.
  ADD OBJECT opgKind AS OptionGroup WITH ButtonCount = 3, Value = 3
  ADD OBJECT opgSize AS OptionGroup WITH ButtonCount = 2
  ADD OBJECT lstColour AS ListBox WITH RowSourceType = 1, RowSource = "red,green"
  ADD OBJECT pgfMain AS PageFrame WITH PageCount = 2
  ADD OBJECT pgfMain.Page2.txtCity AS TextBox WITH Value = ""
  ADD OBJECT pgfMain.Page1.cmdSave AS CommandButton
  ADD OBJECT cntBox AS Container
  ADD OBJECT cntBox.spnQty AS Spinner WITH Value = 1
  PROCEDURE Init
    THIS.opgSize.Option1.Caption = "Small"
    THIS.opgSize.Option2.Caption = "Large"
    THIS.opgSize.Value = 2
  ENDPROC
  PROCEDURE pgfMain.Page1.cmdSave.Click
    gcLog = gcLog + "save:" + THIS.Parent.Parent.Parent.txtName.Value
    THIS.Parent.Parent.Parent.nSaved = THIS.Parent.Parent.Parent.nSaved + 1
  ENDPROC
  PROCEDURE Refresh
    gcLog = gcLog + "refresh "
  ENDPROC
  PROCEDURE Helper
    gcLog = gcLog + "helper"
  ENDPROC
ENDDEFINE
)";

// Builds a request from a body that the caller has already URL-encoded. The leading & gives the
// first field the same separator in front as all later ones. The query string is fixed because
// DoEvents is expected to carry it over into the form action.
host::Ref<http::qxRequest> post(const std::string& body) {
  auto r = host::make<http::qxRequest>();
  r->cFormVars = "&" + body;
  r->cQueryString = "Rostavia~Form";
  return r;
}

class PostBackTest : public FormsTest {};

TEST_F(PostBackTest, SetValuesAppliesWhatEachControlTakes) {
  host::Ref<host::Object> form = makeForm(kPostForm);
  ASSERT_TRUE(form);
  auto r = renderer(form);
  // The body mixes encodings and odd values: + is a blank, *%23* decodes to *#*, 12abc is cut to
  // its leading number, and Lar is the beginning of the caption Large, the second option.
  // chkLogical is left out on purpose, since browsers do not post an unchecked box. The date is
  // read with the month first, giving 4 March.
  r->SetValues(
      post("txtName=new+name&txtLocked=x&txtOff=x&txtCount=12abc&txtWhen=03/04/2026"
           "&txtMarker=*%23*&edtNote=line&chkNumber=ON&opgKind=&opgSize=Lar"
           "&lstColour=green&pgfMain_Page2_txtCity=Oslo&cntBox_spnQty=9&pgfMain_ActivePage=2"));
  // Expressions are evaluated in the runtime after the post. TRANSFORM and DTOS turn numbers,
  // logicals and dates into text so that one comparison fits all rows.
  struct {
    const char* expr;
    const char* value;
  } cases[] = {
      {"goForm.txtName.Value", "new name"},
      {"goForm.txtLocked.Value", "keep"},  // read-only: never posted
      {"goForm.txtOff.Value", "keep"},     // disabled
      {"TRANSFORM(goForm.txtCount.Value)", "12"},
      {"DTOS(goForm.txtWhen.Value)", "20260304"},
      {"goForm.txtMarker.Value", "same"},  // "*#*" changes nothing
      {"goForm.edtNote.Value", "line"},
      {"TRANSFORM(goForm.chkNumber.Value)", "1"},
      {"TRANSFORM(goForm.chkLogical.Value)", ".F."},  // not posted: unchecked
      {"TRANSFORM(goForm.opgKind.Value)", "1"},       // no radio checked: the first
      {"TRANSFORM(goForm.opgSize.Value)", "2"},       // the caption the post begins
      {"goForm.lstColour.Value", "green"},
      {"goForm.pgfMain.Page2.txtCity.Value", "Oslo"},  // pages get values; the frame has no field
      {"TRANSFORM(goForm.cntBox.spnQty.Value)", "1"},  // spinners are not read back
      {"TRANSFORM(goForm.pgfMain.ActivePage)", "2"},   // the tab a JavaScript page showed
      {"gcLog", "refresh "},                           // the container refreshes once
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expr).text(), c.value) << c.expr;
}

TEST_F(PostBackTest, DoEventsAppliesValuesThenRunsTheClick) {
  host::Ref<host::Object> form = makeForm(kPostForm);
  auto r = renderer<qxDHTMLWebForm>(form);
  r->lShowContainer = false;
  // The event name is posted in lower case and comes back in capitals, so matching does not depend
  // on case. The path runs through the page frame and the page down to the button.
  EXPECT_EQ(r->DoEvents(post("txtName=Berit&txtEventAction=pgfmain_page1_cmdsave_click")),
            "PGFMAIN_PAGE1_CMDSAVE_CLICK");
  // The order in the log is the point: the refresh comes first, and Click already sees Berit
  // instead of old.
  EXPECT_EQ(eval("gcLog").text(), "refresh save:Berit");
  EXPECT_TRUE(r->cFormAction.ends_with("?Rostavia~Form")) << r->cFormAction;
}

TEST_F(PostBackTest, AFailedEventMethodIsReported) {
  // The extra class is appended to the same script, but makeForm still leaves a frmPost in goForm.
  host::Ref<host::Object> form = makeForm(std::string(kPostForm) + R"(
DEFINE CLASS frmFailing AS frmPost
  PROCEDURE txtName.Valid
    ERROR "the record is in use"
  ENDPROC
ENDDEFINE
)");
  run("goForm = CREATEOBJECT('frmFailing')");
  // goForm was replaced by the frmFailing object in the line before, while form still refers to
  // the frmPost. The renderer therefore takes its container from the variable.
  auto r = renderer<qxDHTMLWebForm>(eval("goForm").object());
  r->lShowContainer = false;
  // A method that fails yields an empty event name, the same answer as for an unknown event; the
  // text in cEventError tells the two apart.
  EXPECT_EQ(r->DoEvents(post("txtEventAction=TXTNAME_VALID")), "");
  EXPECT_NE(r->cEventError.find("the record is in use"), std::string::npos) << r->cEventError;
  // Reuses the renderer to show that the error belongs to one call: a later event that succeeds
  // must clear the message.
  EXPECT_EQ(r->DoEvents(post("txtEventAction=PGFMAIN_PAGE1_CMDSAVE_CLICK")),
            "PGFMAIN_PAGE1_CMDSAVE_CLICK");
  EXPECT_EQ(r->cEventError, "");
}

TEST_F(PostBackTest, ForgedEventsCallNothing) {
  host::Ref<host::Object> form = makeForm(kPostForm);
  const char* forged[] = {
      "RELEASE",                        // no object path
      "_CLICK",                         // empty path
      "TXTNAME_RELEASE",                // a framework method of a control
      "PGFMAIN_PAGE1_CMDSAVE_DESTROY",  // the Destroy event
      "PGFMAIN_ADDOBJECT",              // a container's method
      "CMDSAVE_CLICK",                  // the button is not a member of the form itself
      "PGFMAIN_PAGE1_CMDSAVE_INIT",
      "HELPER_CLICK",                  // a method of the form is no member
      "X_HELPER",                      // nor an event
      "PGFMAIN_PAGE1_CMDSAVE_CLICK_",  // an empty event name
      "PGFMAIN.PAGE1.CMDSAVE_CLICK",   // dots are no separators
      "PGFMAIN__PAGE1_CMDSAVE_CLICK",
      "TXTNAME_PARENT_RELEASE",  // members only, never properties
  };
  // A new renderer for each name, but one form for all, so any effect would add up and show in the
  // checks after the loop.
  for (const char* event : forged) {
    auto r = renderer<qxDHTMLWebForm>(form);
    r->lShowContainer = false;
    EXPECT_EQ(r->DoEvents(post(std::string("txtEventAction=") + event)), "") << event;
  }
  EXPECT_EQ(eval("TRANSFORM(goForm.nSaved)").text(), "0");
  // The form has 14 direct members; txtCity, cmdSave and spnQty are nested and do not count. A
  // different number would mean that an event had added or released something.
  EXPECT_EQ(eval("TRANSFORM(goForm.Objects.Count)").text(), "14");
  // Looks for the entries of the two methods instead of an empty log, because applying values can
  // write refresh entries.
  EXPECT_EQ(eval("gcLog").text().find("save"), std::string::npos);
  EXPECT_EQ(eval("gcLog").text().find("helper"), std::string::npos);
}

TEST_F(PostBackTest, OverrideSetValueOfAScriptSubclassIsAsked) {
  host::Ref<host::Object> form = makeForm(std::string(kPostForm) + R"(
DEFINE CLASS MyRenderer AS qxDHTMLForm
  PROCEDURE OverrideSetValue(toObject)
    RETURN toObject.Name == "txtName"
  ENDPROC
ENDDEFINE
)");
  // The renderer is created by script with the form as its argument, since OverrideSetValue exists
  // in the script class only.
  run("PUBLIC goRenderer\ngoRenderer = CREATEOBJECT('MyRenderer', goForm)");
  host::Ref<host::Object> renderer = eval("goRenderer").object();
  ASSERT_TRUE(renderer);
  host::Value req(host::Ref<host::Object>(post("txtName=x&edtNote=y")));
  host::Value result;
  host::Error err;
  // Calls SetValues by name through the object model, the way a script would, with the request
  // wrapped in a value.
  ASSERT_EQ(renderer->callMethod("SetValues", std::span<host::Value>(&req, 1), result, &err),
            host::CallStatus::Ok)
      << err.message;
  // OverrideSetValue answers true for txtName, so the renderer leaves that control at its old
  // value. It answers false for edtNote, which takes the posted y in the usual way.
  EXPECT_EQ(eval("goForm.txtName.Value").text(), "old");
  EXPECT_EQ(eval("goForm.edtNote.Value").text(), "y");
}

}  // namespace
}  // namespace forms_test
