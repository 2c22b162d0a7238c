// The form object model as scripts use it: classes with ADD OBJECT members, the tree, bound
// values, member collections, AddObject and Release.
#include <gtest/gtest.h>

#include <string>

#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "host/lang/table_engine.h"
#include "host/sys/test_dir.h"
#include "host/ui/containers.h"
#include "host/ui/model_observer.h"
#include "host/ui/ui_classes.h"

namespace {

// Runs short scripts against the form model and compares what they print with the expected text.
// Each test gets its own runtime, directory and output buffer; run() sends code through the
// language and returns the output or the error message. The runtime lives as long as the fixture,
// so PUBLIC variables set in one run() are still there in the next, which the observer test needs.
class UiModelTest : public ::testing::Test {
 protected:
  UiModelTest() {
    // Runs again for each test, because the fixture is built anew each time, so registering must
    // be repeatable.
    host::ui::registerUiClasses();
    host::lang::registerLanguageClasses();
    host::lang::attachTableEngine(rt_);
    host::lang::setOutput(rt_, [this](std::string_view s) { out_ += s; });
  }

  // Runs the code in the test's directory; the ? output, or the error message.
  std::string run(const std::string& code) {
    // Drops the output of earlier runs, so each result holds only its own script's text.
    out_.clear();
    host::Value result;
    host::Error err;
    // The error comes back as text, so a failing script shows its number and message in the
    // EXPECT_EQ difference.
    if (!host::lang::runCode(rt_, code, result, err))
      return "error " + std::to_string(err.number) + ": " + err.message;
    return out_;
  }

  // Declared before the runtime and so destroyed after it: the runtime, with the tables it opened,
  // goes first.
  host::sys::TestDir dir_;
  host::Runtime rt_;
  std::string out_;
};

// Appended after the test's own statements. It gives the form four direct members (txtName,
// pgfMain, cmdSave, opgKind); txtCity belongs to Page2, so it does not count in o.Objects. The
// pgfMain line with its PageCount stands before the one that places a control on Page2.
const char* kOrderForm = R"(
DEFINE CLASS frmOrder AS Form
  Caption = "Order"
  ADD OBJECT txtName AS TextBox WITH Left = 10, Top = 20, ControlSource = "people.name"
  ADD OBJECT pgfMain AS PageFrame WITH PageCount = 3, Top = 60
  ADD OBJECT pgfMain.Page2.txtCity AS TextBox WITH ControlSource = "people.city"
  ADD OBJECT cmdSave AS CommandButton WITH Caption = "\<Save"
  ADD OBJECT opgKind AS OptionGroup WITH ButtonCount = 3
  PROCEDURE cmdSave.Click
    ? "click", THIS.Name, THIS.Parent.Name
  ENDPROC
  PROCEDURE pgfMain.Page2.txtCity.Valid
    RETURN THIS.Parent.Parent.Name
  ENDPROC
ENDDEFINE
)";

TEST_F(UiModelTest, ClassesWithMembersBuildTheTree) {
  std::string code =
      "CREATE TABLE '" + (dir_ / "people") + "' (name C(10), city C(8))\n" +
      "INSERT INTO people VALUES ('Ann', 'Oslo')\n" +
      "o = CREATEOBJECT('frmOrder')\n"
      "? o.Caption, o.BaseClass, o.Objects.Count, o.txtName.Parent.Name\n"
      "? o.pgfMain.PageCount, o.pgfMain.Pages.Count, o.pgfMain.Page3.Caption\n"
      "? o.pgfMain.Page2.txtCity.Value, o.txtName.Value, o.pgfMain.Page2.txtCity.Valid()\n"
      "o.cmdSave.Click()\n"
      "? o.opgKind.Value, o.opgKind.Buttons.Item(1).Value, o.opgKind.Option2.Value\n"
      "o.opgKind.Option3.Value = 1\n"
      "? o.opgKind.Value, o.opgKind.Option1.Value\n"
      "? PEMSTATUS(o, 'SpecialEffect', 5), PEMSTATUS(o.pgfMain, 'SpecialEffect', 5), "
      "PEMSTATUS(o, 'ScaleMode', 5)\n" +
      kOrderForm;
  // Character fields come padded to their width: 'Oslo' fills C(8) and 'Ann' fills C(10), and the
  // ? list puts one more space between values. Valid prints pgfMain because the parent of txtCity
  // is Page2 and the parent of that is the page frame. Setting Option3 to 1 moves the group's
  // Value from 1 to 3 and clears Option1.
  EXPECT_EQ(run(code),
            "Order Form 4 frmOrder\n"
            "3 3 Page3\n"
            "Oslo     Ann        pgfMain\n"
            "click cmdSave frmOrder\n"
            "1 1 0\n"
            "3 0\n"
            ".F. .T. .T.\n");
}

// Covers three kinds of ControlSource: a table field, a property of a public object and a property
// of the form itself.
TEST_F(UiModelTest, BoundValuesWriteTheirSourceAndRefreshRereadsIt) {
  std::string code = "CREATE TABLE '" + (dir_ / "people") + "' (name C(10), city C(8))\n" +
                     "INSERT INTO people VALUES ('Ann', 'Oslo')\n" +
                     "o = CREATEOBJECT('frmOrder')\n"
                     "o.txtName.Value = 'Berit'\n"
                     "? people.name\n"
                     "REPLACE city WITH 'Bergen'\n"
                     "o.Refresh()\n"
                     "? o.pgfMain.Page2.txtCity.Value\n"
                     "PUBLIC oRec\n"
                     "oRec = CREATEOBJECT('Empty')\n"
                     "ADDPROPERTY(oRec, 'cNote', 'n1')\n"
                     "o.AddObject('txtNote', 'TextBox')\n"
                     "o.txtNote.ControlSource = 'oRec.cNote'\n"
                     "? o.txtNote.Value, o.txtNote.Visible, o.txtNote.Parent.Name\n"
                     "o.txtNote.Value = 'n2'\n"
                     "? oRec.cNote\n"
                     "o.txtNote.ControlSource = 'THISFORM.Caption'\n"
                     "? o.txtNote.Value\n" +
                     kOrderForm;
  // Setting txtName writes 'Berit' to the field, padded to 10. The REPLACE goes past the control,
  // and Refresh on the form reaches txtCity two levels down. A control added with AddObject starts
  // with Visible .F., unlike what a reader might expect from ADD OBJECT.
  EXPECT_EQ(run(code), "Berit     \nBergen  \nn1 .F. frmOrder\nn2\nOrder\n");
}

TEST_F(UiModelTest, AddObjectAndReleaseChangeTheTree) {
  std::string code = std::string(
      "o = CREATEOBJECT('Form')\n"
      "o.AddObject('cntBox', 'Container')\n"
      "o.cntBox.AddObject('lblA', 'Label')\n"
      "o.cntBox.AddObject('lstA', 'ListBox')\n"
      "o.cntBox.lstA.RowSourceType = 1\n"
      "o.cntBox.lstA.RowSource = 'red,green,blue'\n"
      "o.cntBox.lstA.Value = 'green'\n"
      "? o.cntBox.lstA.ListCount, o.cntBox.lstA.Selected(2), o.cntBox.lstA.Value\n"
      "? o.cntBox.Objects.Count, o.cntBox.lblA.Parent.Parent.Name\n"
      "lo = o.cntBox.lblA\n"
      "lo.Release()\n"
      "? o.cntBox.Objects.Count, ISNULL(lo.Parent)\n"
      "o.Release()\n"
      "? o.Objects.Count\n"
      "TRY\n"
      "  o.AddObject('x', 'NoSuchClass')\n"
      "CATCH TO e\n"
      "  ? e.ErrorNo\n"
      "ENDTRY\n"
      "TRY\n"
      "  o.AddObject('Caption', 'Label')\n"
      "CATCH TO e\n"
      "  ? e.ErrorNo\n"
      "ENDTRY\n"
      "TRY\n"
      "  o.AddObject('oThing', 'Custom')\n"
      "CATCH TO e\n"
      "  ? e.ErrorNo\n"
      "ENDTRY\n");
  // 'green' is the second of three rows, so Selected(2) is .T. After lblA is released the
  // container counts one member, and lo still holds the object but its Parent is null. Releasing
  // the form empties it. An unknown class raises 1733; a member name that is already a property,
  // and a class that is no control, both raise 11.
  EXPECT_EQ(run(code), "3 .T. green\n2 Form1\n1 .T.\n0\n1733\n11\n11\n");
}

// A display hears of properties set by name and of members added and removed anywhere in the tree.
TEST_F(UiModelTest, TheFormsObserverHearsOfChanges) {
  // Logs a property as "name.PROPERTY " and a change of members as "name+- ", the same mark for
  // adding and removing.
  struct Recorder : host::ui::ModelObserver {
    std::string log;
    void propertyChanged(host::ui::Control& c, std::string_view p) override {
      log += c.Name + "." + std::string(p) + " ";
    }
    void membersChanged(host::ui::Container& c) override { log += c.Name + "+- "; }
  } recorder;
  // PUBLIC keeps the form alive after this run, so that find() below and the second script reach
  // the same object.
  run("PUBLIC goForm\ngoForm = CREATEOBJECT('frmOrder')\n" + std::string(kOrderForm));
  auto* form =
      dynamic_cast<host::ui::Form*>(host::ui::controlOf(rt_.find("goForm")->value.object()));
  // Stops here if the variable holds no form, before the pointer is used.
  ASSERT_TRUE(form);
  form->setModelObserver(&recorder);
  run("goForm.pgfMain.Page2.txtCity.Left = 40\ngoForm.Caption = "
      "'New'\ngoForm.pgfMain.Page1.AddObject('lblX', 'Label')\n"
      "goForm.pgfMain.Page1.lblX.Release()\n");
  // The observer was attached after the form was built, so building it leaves no entries. Property
  // names arrive in upper case, and the two Page1 entries are the AddObject and the Release of
  // lblX.
  EXPECT_EQ(recorder.log, "txtCity.LEFT frmOrder.CAPTION Page1+- Page1+- ");
  // The recorder is a local, while the form lives on in the runtime; without detaching, the form
  // would keep a pointer to a destroyed object.
  form->setModelObserver(nullptr);
}

}  // namespace
