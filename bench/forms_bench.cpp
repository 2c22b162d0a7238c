// The form renderer in process: a form of 40 controls (text boxes bound to a table, labels, a
// page frame of two pages, an option group, check boxes, a list and a grid of 20 rows) rendered
// as a page in either client script, and one post-back (values applied, a Click run, rendered).
#include <benchmark/benchmark.h>

#include <string>

#include "forms/dhtml_form.h"
#include "forms/form_classes.h"
#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "host/lang/table_engine.h"
#include "host/sys/test_dir.h"
#include "host/ui/ui_classes.h"
#include "http/request.h"
#include "http/response_classes.h"
#include "http/response_string_no_buffer.h"

namespace {

// Assembles the program that the fixture runs once: first the statements that create the table and
// the form, then the class they instantiate. The table has to be open and positioned before
// CREATEOBJECT, because the text boxes and the grid name people as their source.
std::string formCode(const std::string& dir) {
  std::string code = "CREATE TABLE '" + dir +
                     "/people' (pk I, f1 C(20), f2 C(20), f3 C(20), f4 C(20), f5 C(20))\n";
  // Each f1 differs by record ('a1' to 'a20') while f2 to f5 are constant. The inserts end on
  // record 20, so GO 3 puts the form on a known record, where f1 is 'a3'.
  code +=
      "FOR i = 1 TO 20\n  INSERT INTO people VALUES (i, 'a' + TRANSFORM(i), 'b', 'c', 'd', "
      "'e')\nENDFOR\nGO 3\n";
  code += "PUBLIC goForm\ngoForm = CREATEOBJECT('frmBench')\n";
  code += "DEFINE CLASS frmBench AS Form\n  Width = 600\n  Height = 500\n";
  // 10 bound text boxes with their labels on the form: 20
  for (int i = 1; i <= 10; ++i) {
    // The five fields are used twice: i = 5 gives f5 and i = 6 wraps to f1, so txt1 and txt6 share
    // a source. Tops run from 36 to 270 in steps of 26.
    std::string n = std::to_string(i), top = std::to_string(10 + i * 26),
                field = "f" + std::to_string((i - 1) % 5 + 1);
    code += "  ADD OBJECT lbl" + n + " AS Label WITH Left = 10, Top = " + top +
            ", Caption = 'Field " + n + "'\n";
    code += "  ADD OBJECT txt" + n + " AS TextBox WITH Left = 100, Top = " + top +
            ", ControlSource = 'people." + field + "'\n";
  }
  // a page frame with 2 pages of 5 text boxes each: 1 + 2 + 10
  code += "  ADD OBJECT pgf AS PageFrame WITH Left = 300, Top = 10, Width = 280, Height = 200\n";
  // Both pages reuse the names txt1 to txt5, which the form also has; the pgf.PageN prefix keeps
  // them apart.
  for (int p = 1; p <= 2; ++p)
    for (int i = 1; i <= 5; ++i)
      code += "  ADD OBJECT pgf.Page" + std::to_string(p) + ".txt" + std::to_string(i) +
              " AS TextBox WITH Top = " + std::to_string(i * 28) + ", Value = 'page text'\n";
  // an option group of 3 buttons, 3 check boxes, a list, a grid, 2 buttons: 4 + 3 + 1 + 1 + 2
  code += "  ADD OBJECT opg AS OptionGroup WITH ButtonCount = 3, Left = 300, Top = 220\n";
  for (int i = 1; i <= 3; ++i)
    code += "  ADD OBJECT chk" + std::to_string(i) +
            " AS CheckBox WITH Left = 400, Top = " + std::to_string(220 + i * 20) + "\n";
  code +=
      "  ADD OBJECT lst AS ListBox WITH RowSourceType = 1, RowSource = 'red,green,blue', Left = "
      "10, Top = 300\n";
  code +=
      "  ADD OBJECT grd AS Grid WITH ColumnCount = 2, RecordSource = 'people', Left = 120, Top = "
      "300, Height = 150\n";
  code += "  ADD OBJECT cmdSave AS CommandButton WITH Left = 10, Top = 460\n";
  code += "  ADD OBJECT cmdNext AS CommandButton WITH Left = 100, Top = 460\n";
  // Column1 and Column2 can be addressed here because ColumnCount = 2 was given when the grid was
  // added.
  code +=
      "  PROCEDURE Init\n    THIS.grd.Column1.ControlSource = 'people.pk'\n    "
      "THIS.grd.Column2.ControlSource = 'people.f1'\n  ENDPROC\n";
  // THIS.Parent is the form. The handler sets one property, so the post-back timing is nearly all
  // form work.
  code += "  PROCEDURE cmdSave.Click\n    THIS.Parent.Tag = 'saved'\n  ENDPROC\nENDDEFINE\n";
  return code;
}

// Member order matters: destruction runs in reverse, so the form is released while its runtime and
// scope still exist, and the directory holding the table goes last.
struct Fixture {
  host::sys::TestDir dir;
  host::Runtime rt;
  host::RuntimeScope scope{rt};
  host::Ref<host::Object> form;
  Fixture() {
    // Classes and table engine must be in place before runCode, since the program creates a table
    // and instantiates form controls.
    registerResponseClasses();
    host::ui::registerUiClasses();
    host::lang::registerLanguageClasses();
    forms::registerFormClasses();
    host::lang::attachTableEngine(rt);
    host::Value result;
    host::Error err;
    // Without the form there is nothing to measure, so a failed program ends the process. PUBLIC
    // keeps goForm findable after the program has finished.
    if (!host::lang::runCode(rt, formCode(dir.path()), result, err)) std::abort();
    form = rt.find("goForm")->value.object();
  }
};

// The fixture is built outside the timed loop; each pass makes a new page and response over the
// same form, so output doesn't build up and page_bytes is the size of one page.
void renderForm(benchmark::State& state, const char* script) {
  Fixture f;
  size_t bytes = 0;
  for (auto _ : state) {
    auto page = host::make<qxDHTMLForm>();
    page->attachContainer(f.form, host::make<qxResponseStringNoBuffer>(), false);
    page->cClientScript = script;
    page->lShowAsFullHTML = true;
    page->cFormAction = "Form.drav";
    page->ShowContainer();
    bytes = page->GetOutput().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["page_bytes"] = double(bytes);
}

void BM_Render40Controls_VBScript(benchmark::State& state) { renderForm(state, "VBScript"); }
void BM_Render40Controls_JavaScript(benchmark::State& state) { renderForm(state, "JavaScript"); }

void BM_PostBack40Controls(benchmark::State& state) {
  Fixture f;
  auto request = host::make<http::qxRequest>();
  // Nested controls are named by their path joined with underscores, as in pgf_Page1_txt1, and
  // CMDSAVE_CLICK selects the Click procedure of cmdSave. The names must match the controls built
  // in formCode.
  request->cFormVars =
      "&txt1=one&txt2=two&pgf_Page1_txt1=x&opg=Option2&chk1=ON&lst=green&txtEventAction=CMDSAVE_"
      "CLICK";
  // The form is kept between passes, so from the second pass on the same values are posted to a
  // form that has already received them.
  for (auto _ : state) {
    auto page = host::make<qxDHTMLWebForm>();
    page->attachContainer(f.form, host::make<qxResponseStringNoBuffer>(), false);
    page->cClientScript = "JavaScript";
    page->cFormAction = "Form.drav";
    benchmark::DoNotOptimize(page->DoEvents(request));
  }
}

BENCHMARK(BM_Render40Controls_VBScript)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render40Controls_JavaScript)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PostBack40Controls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
