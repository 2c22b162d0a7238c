// The form renderer: the container's block, its children in tab order, nested containers and
// pages, the collected page script, posted values and post-back events.
#include "forms/dhtml_form.h"

#include <algorithm>
#include <vector>

#include "forms/html_controls.h"
#include "forms/html_lists.h"
#include "host/core/class_builder.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/data_session.h"
#include "host/ui/containers.h"
#include "host/ui/controls.h"
#include "http/request_context.h"
#include "http/response_string_no_buffer.h"

using host::Ref;
using host::Value;

namespace {

// The members a form walks: a group's buttons, any other container's objects.
std::vector<Ref<host::Object>> childrenOf(host::Object& container) {
  // An object whose control is not a Container gives an empty list, so callers simply loop over
  // nothing. The list is returned by value and holds its own references, so it stays valid if the
  // container's members change while a caller walks it.
  if (auto* c = dynamic_cast<host::ui::Container*>(host::ui::controlOf(&container)))
    return c->members();
  return {};
}

// A missing property and one whose value is not a number both give absent, so each caller picks
// the default that suits it: 0 for TabIndex, but 1 for a container's BorderWidth.
double numberOf(host::Object& o, std::string_view name, double absent) {
  Value v;
  if (!o.getProperty(name, v) || !v.isNumber()) return absent;
  return v.number();
}

}  // namespace

// Returns true even when the container was refused; a caller learns of that from lastNotice() or
// from a null oContainer.
bool qxDHTMLForm::Init(const Value& container, const Value& html, bool buttons) {
  attachContainer(container.object(), host::refCast<qxResponse>(html.object()), buttons);
  return true;
}

// The output is set before the container is checked, so GetOutput has a response to read even when
// the container is null. In that case the remaining fields keep their values and ShowContainer
// returns at once.
void qxDHTMLForm::attachContainer(Ref<host::Object> container, Ref<qxResponse> html, bool buttons) {
  oHTML = html ? html : Ref<qxResponse>(host::make<qxResponseStringNoBuffer>());
  if (!container) {
    notice_ = "Invalid Container object passed...";
    return;
  }
  oContainer = container;
  oReference = container;
  lButtonObject = buttons;
  cFullObjectName = fullNameWithoutForm(*container);
}

// Copying root_ rather than pointing at this form makes nested forms at any depth share the
// outermost form's list flag. The new form's cFormAction stays empty, so its ShowContainer writes
// no second FORM element inside the outer one. Other settings keep their defaults unless the
// caller copies them.
Ref<qxDHTMLForm> qxDHTMLForm::nested(Ref<host::Object> container, bool buttons) {
  auto form = host::make<qxDHTMLForm>();
  form->attachContainer(container, oHTML, buttons);
  form->root_ = root_;
  form->cClientScript = cClientScript;
  return form;
}

// Each block sets the page's one load handler, so in JavaScript a later block replaces an earlier
// one. This works because cFormOnLoadCode only grows while rendering: the block written last
// repeats what the same form wrote before.
void qxDHTMLForm::writeOnLoadBlock() {
  if (javaScript()) {
    oHTML->Write("<script type=\"text/javascript\"><!--\r\nwindow.onload = function() {\r\n" +
                 cFormOnLoadCode + "\r\n};\r\n--></script>\r\n");
  } else {
    oHTML->Write("<script language=\"VBScript\"><!--\r\nSub Window_OnLoad()\r\n" + cFormOnLoadCode +
                 "\r\nend sub\r\n--></script>\r\n");
  }
}

// The flag lives on the root, so a page with several grids in different nested forms gets the
// support script once. The text goes into the cScriptCode of the form that met the first list, and
// that form writes it at the end of its own ShowContainer.
void qxDHTMLForm::addListSupport(bool listView) {
  if (root_->lAddGridLoad) return;
  root_->lAddGridLoad = true;
  cScriptCode += "\r\n" + listSupportScript(listView, javaScript());
}

void qxDHTMLForm::ShowContainer(bool noShowAsForm, bool hidden) {
  if (!oContainer || !oHTML) return;
  host::Object& box = *oContainer;
  // These settings are changed on the form itself and stay changed after the call. Nested forms
  // are rendered this way: placed absolutely inside the parent's block, with no caption bar and no
  // HTML header or footer.
  if (noShowAsForm) {
    lShowFormCaption = false;
    lShowAsFullHTML = false;
    lAbsolutePosition = true;
  }
  // Children in tab-index order; equal tab indexes keep their collection order.
  struct Child {
    Ref<host::Object> object;
    double tabIndex;
  };
  std::vector<Child> children;
  // A child without a numeric TabIndex counts as 0. With tab indexes 2, none and 1 in collection
  // order, the second child is written first, then the third, then the first.
  for (const Ref<host::Object>& m : childrenOf(box))
    children.push_back({m, numberOf(*m, "TabIndex", 0)});
  std::stable_sort(children.begin(), children.end(),
                   [](const Child& a, const Child& b) { return a.tabIndex < b.tabIndex; });
  if (box.hasProperty("ScaleMode")) box.setProperty("ScaleMode", Value(int64_t(3)));

  host::Runtime* rt = host::Runtime::current();
  // The selected data area is remembered here and selected again as the last step, so a control
  // that switches areas while it renders does not leave the caller in another one. A return added
  // in between would have to restore it too.
  int previousArea = rt ? host::data::dataSession(*rt).selected() : 0;

  std::string containerCaption = text("Caption", &box);
  // The CENTER element opened here is closed near the end under the same two flags, so neither
  // flag may change while the children are rendered.
  if (lShowAsFullHTML) {
    oHTML->HTMLHeader("", Value(containerCaption), cHTMLBackground, Value(cContentType));
    if (!lAbsolutePosition) oHTML->Write("<CENTER>\r\n");
  }
  // This block carries only code the caller set beforehand. The children add theirs during
  // rendering, which is why the block is written again after them.
  if (!cFormOnLoadCode.empty()) writeOnLoadBlock();
  // An empty cFormAction means no FORM element at all, hence no event field and no token. The
  // closing tag further down tests the same field, so it must not change in between.
  if (!cFormAction.empty()) {
    std::string tag = "<FORM ACTION=\"" + cFormAction + "\" METHOD=\"" + cFormMethod +
                      "\" NAME=\"" + cFormName + "\"";
    if (!cFormTarget.empty()) tag += " TARGET=\"" + cFormTarget + "\"";
    tag +=
        ">\r\n<INPUT TYPE=\"HIDDEN\" ID=\"txtEventAction\" NAME=\"txtEventAction\" VALUE=\"\">\r\n";
    // The post-back carries the session's form token, which the process checks before the page
    // runs again; a form rendered into a response of its own takes the request's.
    std::string token = oHTML->formTokenMarkup();
    if (token.empty() && rt)
      if (qxResponse* current = http::RequestContext::bound(*rt).response)
        token = current->formTokenMarkup();
    if (!token.empty()) tag += token + "\r\n";
    tag += cFormHeaderHTML;
    oHTML->Write(tag);
  }
  std::string keyword = lAbsolutePosition ? "ABSOLUTE" : "RELATIVE";
  std::string boxName = text("Name", &box);
  // The caption bar uses the width as read here, plus 4; the corrections for pages and forms
  // further down apply only to the main block.
  double left = number("Left", &box), top = number("Top", &box), width = number("Width", &box),
         height = number("Height", &box);
  if (lShowFormCaption) {
    oHTML->Write(
        "<DIV ID=\"" + boxName + "_Cap\" STYLE=\"POSITION:" + keyword +
        ";WIDTH:" + plainNumber(width + 4) +
        ";HEIGHT:18;BACKGROUND:DarkBlue;COLOR:White\"><DIV STYLE=\"POSITION:ABSOLUTE;TOP:3;LEFT:4;"
        "TEXT-ALIGN:LEFT\"><FONT FACE=\"MS Sans Serif,HELVETICA\" ALIGN=LEFT SIZE=1><B>" +
        host::replaceAll(containerCaption, "\\<", "") + "</B></FONT></DIV></DIV>\r\n\r\n");
  }
  std::string base = baseClassOf(box);
  // Dots in the full name become underscores, so \"Frame1.Page1\" gives the id \"Frame1_Page1\". A
  // FORM uses its plain name instead.
  std::string blockId = host::replaceAll(cFullObjectName, ".", "_");
  std::string border;
  if (base == "FORM") {
    border = lFormBackgroundTransparent ? "" : "BORDER:1px Solid Black";
    blockId = boxName;
  } else if (base == "CONTAINER") {
    // A missing BorderWidth counts as 1 and leaves the border text empty; only an explicit 0
    // switches the border off.
    border = numberOf(box, "BorderWidth", 1) == 0 ? "Border:0px" : "";
  } else if ((base == "COMMANDGROUP" || base == "OPTIONGROUP") &&
             numberOf(box, "BorderStyle", 0) == 1) {
    border = "";
  } else if (base == "PAGE") {
    // A page uses the border text to carry its visibility: hidden pages start with DISPLAY:None,
    // and the page frame's load code brings up the active one. The hidden argument has no effect
    // on other base classes.
    border = hidden ? ";DISPLAY:None" : "";
  } else {
    border = "Border: 0px";
  }
  // A page takes its place from the frame around it, leaving 26 above for the tabs. A frame at
  // left 10, top 20, 300 wide and 200 high gives a page at left 11, top 46, 299 wide and 174 high.
  // Without a parent the page keeps its own figures.
  if (base == "PAGE") {
    host::ui::Control* page = host::ui::controlOf(oContainer);
    host::Object* frame = page ? page->parent() : nullptr;
    if (frame) {
      left = number("Left", frame) + 1;
      top = number("Top", frame) + 26;
      width = number("Width", frame) - 1;
      height = number("Height", frame) - 26;
    }
  } else if (base == "FORM") {
    left -= 1;
    width += 4;
    height += 4;
  }
  bool fieldset = box.hasProperty("SpecialEffect");
  std::string style = "POSITION:" + keyword + ";";
  // Left and top are written only for absolute placement; a relative block stays where the page's
  // flow puts it and gets just its size.
  if (lAbsolutePosition) style += "LEFT:" + plainNumber(left) + "; TOP:" + plainNumber(top);
  style += ";HEIGHT:" + plainNumber(height) + ";WIDTH:" + plainNumber(width);
  // For a nested container only BackStyle 1 paints a background. A container shown as a form is
  // also painted unless lFormBackgroundTransparent is set.
  bool background =
      numberOf(box, "BackStyle", 0) == 1 || (!lFormBackgroundTransparent && !noShowAsForm);
  if (background) {
    style += ";BACKGROUND:" + htmlColor(number("BackColor", &box)) + ";";
  } else {
    style += ";";
  }
  if (!fieldset) {
    style += border;
  } else if (background) {
    style += border + ";";
  }
  std::string element = fieldset ? "FIELDSET" : "DIV";
  oHTML->Write("<" + element + " ID=\"" + blockId + "\" NAME=\"" + boxName + "\" STYLE=\"" + style +
               "\">\r\n\r\n");
  // The children write straight into the shared response, so they must run between the opening and
  // closing tags of the block. They also add to cFormOnLoadCode and cScriptCode, so both are
  // written out only afterwards.
  for (const Child& c : children) InsertObject(c.object);
  oHTML->Write("</" + element + ">\r\n");
  if (!cFormAction.empty()) oHTML->Write(cExitFormHTML + "\r\n</FORM>\r\n");
  if (!cFormOnLoadCode.empty()) writeOnLoadBlock();
  if (!cScriptCode.empty()) oHTML->Write(cScriptCode);
  if (lShowAsFullHTML) {
    if (!lAbsolutePosition) oHTML->Write("</CENTER>\r\n");
    oHTML->HTMLFooter();
  }
  if (rt) host::data::dataSession(*rt).select(previousArea);
}

// When another object stands in front of this form, the hook is called on it by name, so that an
// override written in script is found. A failed call or a result that is not text counts as \"not
// handled\". Without such an object the C++ virtual is called.
std::string qxDHTMLForm::insertHook(const Ref<host::Object>& object) {
  if (outer_ && outer_ != this) {
    Value arg(object), result;
    host::Error err;
    if (outer_->callMethod("OverrideInsertObjectHTML", std::span<Value>(&arg, 1), result, &err) ==
            host::CallStatus::Ok &&
        result.isText())
      return result.str();
    return {};
  }
  return OverrideInsertObjectHTML(object);
}

// Works like insertHook, but the answer is a logical: only a successful call that returns true
// stops SetValue from handling the control itself.
bool qxDHTMLForm::setValueHook(const Ref<host::Object>& object) {
  if (outer_ && outer_ != this) {
    Value arg(object), result;
    host::Error err;
    return outer_->callMethod("OverrideSetValue", std::span<Value>(&arg, 1), result, &err) ==
               host::CallStatus::Ok &&
           result.isLogical() && result.logical();
  }
  return OverrideSetValue(object);
}

std::string qxDHTMLForm::OverrideInsertObjectHTML(Ref<host::Object>) { return {}; }

bool qxDHTMLForm::OverrideSetValue(Ref<host::Object>) { return false; }

std::string qxDHTMLForm::InsertObject(Ref<host::Object> object) {
  if (!object) return {};
  std::string handled = insertHook(object);
  // Any text other than \"*#*\" means the hook has already written the control, so the default
  // rendering is skipped. The text itself is not output. An empty result or \"*#*\" lets the
  // default rendering go on.
  if (!handled.empty() && handled != "*#*") return {};
  std::string base = baseClassOf(*object);
  bool js = javaScript();
  // Attaches the renderer to the control and the shared output, passes on the settings and lets it
  // write last. Options that only one renderer type has must be set before calling this, because
  // GetHTML runs inside it.
  auto render = [&](auto renderer, bool valueType, bool sourceAsName) {
    renderer->attach(object, oHTML);
    renderer->cClientScript = cClientScript;
    if (valueType) renderer->nValueType = nValueType;
    if (sourceAsName && lUseControlSourceAsName) renderer->SetControlSourceAsName();
    renderer->GetHTML();
  };
  if (base == "LABEL") {
    render(host::make<qxHTMLLabel>(), false, false);
  } else if (base == "TEXTBOX" || base == "EDITBOX") {
    if (base == "TEXTBOX") {
      render(host::make<qxHTMLTextBox>(), true, true);
    } else {
      render(host::make<qxHTMLEditBox>(), true, true);
    }
  } else if (base == "LISTBOX" || base == "COMBOBOX") {
    auto r = host::make<qxHTMLListBox>();
    r->lUseListItem2AsValue = lUseListItem2AsValue;
    render(r, true, true);
  } else if (base == "COMMANDBUTTON") {
    auto r = host::make<qxHTMLButton>();
    r->lUseConstantButtonName = lUseConstantButtonName;
    render(r, false, true);
  } else if (base == "CHECKBOX") {
    render(host::make<qxHTMLCheckBox>(), true, true);
  } else if (base == "SHAPE") {
    render(host::make<qxHTMLShape>(), false, false);
  } else if (base == "OPTIONBUTTON") {
    render(host::make<qxHTMLRadio>(), false, true);
  } else if (base == "SPINNER") {
    // The same steps as render, written out because a spinner is a text box rendered through
    // GetHTMLMode(true) instead of GetHTML.
    auto r = host::make<qxHTMLTextBox>();
    r->attach(object, oHTML);
    r->cClientScript = cClientScript;
    r->nValueType = nValueType;
    if (lUseControlSourceAsName) r->SetControlSourceAsName();
    r->GetHTMLMode(true);
  } else if (base == "IMAGE") {
    render(host::make<qxHTMLImage>(), false, false);
  } else if (base == "GRID") {
    // An invisible grid is left out altogether, together with its load call, which would otherwise
    // name a script routine for a grid that is not on the page.
    if (!flag("Visible", object.get())) return {};
    auto r = host::make<qxHTMLGrid>();
    render(r, false, false);
    addListSupport(false);
    cFormOnLoadCode += "\r\n" + r->cFullObjectName + (js ? "_Load();" : "_Load") + "\r\n";
  } else if (base == "OPTIONGROUP" || base == "COMMANDGROUP") {
    // A group is rendered as a small form of its own, so its buttons pass through the same tab
    // ordering and InsertObject as other children.
    Ref<qxDHTMLForm> group = nested(object, true);
    group->lUseConstantButtonName = lUseConstantButtonName;
    group->lUseListItem2AsValue = lUseListItem2AsValue;
    group->lUseControlSourceAsName = lUseControlSourceAsName;
    group->ShowContainer(true);
  } else if (base == "PAGEFRAME") {
    auto tabs = host::make<qxHTMLPageFrame>();
    render(tabs, false, false);
    auto* frame = dynamic_cast<host::ui::PageFrame*>(host::ui::controlOf(object));
    int count = frame ? frame->pageCount() : 0;
    // Pages are written from last to first, each one hidden. The page whose number equals
    // ActivePage then gets a load call to its tab's click routine. With three pages and ActivePage
    // 2, the order is 3, 2, 1 and only page 2's tab is clicked. If the control is no PageFrame,
    // count is 0 and frame is never used.
    for (int x = count; x >= 1; --x) {
      Ref<host::Object> page = frame->pageInOrder(x);
      if (!page) continue;
      Ref<qxDHTMLForm> form = nested(page, false);
      form->nTableBorder = 0;
      form->lUseConstantButtonName = lUseConstantButtonName;
      form->nValueType = nValueType;
      form->lUseListItem2AsValue = lUseListItem2AsValue;
      form->ShowContainer(true, true);
      if (!form->cFormOnLoadCode.empty()) cFormOnLoadCode += "\r\n" + form->cFormOnLoadCode;
      if (x == frame->ActivePage)
        cFormOnLoadCode += "\r\nbtn_" + tabs->cFullObjectName + "_" + text("Name", page.get()) +
                           "_OnClick()" + (js ? ";" : "");
    }
  } else if (base == "CONTAINER") {
    Ref<qxDHTMLForm> inner = nested(object, false);
    inner->nValueType = nValueType;
    inner->lUseListItem2AsValue = lUseListItem2AsValue;
    inner->lUseConstantButtonName = lUseConstantButtonName;
    inner->lUseControlSourceAsName = lUseControlSourceAsName;
    inner->ShowContainer(true);
    // The inner form has written a load block of its own, but a later block replaces it, so its
    // code is passed up and repeated in the outer form's final block.
    cFormOnLoadCode += "\r\n" + inner->cFormOnLoadCode;
  } else if (base == "OLECONTROL") {
    std::string oleClass = text("OleClass", object.get());
    // The browser's content is first written into a division of the page; the load code then
    // copies that into the frame's document and sets its margins to zero.
    if (host::iequals(oleClass, "Shell.Explorer")) {
      auto r = host::make<qxHTMLWebBrowser>();
      render(r, false, false);
      const std::string& n = r->cFullObjectName;
      if (js) {
        cFormOnLoadCode += "\r\ndocument.getElementById(\"" + n +
                           "\").contentDocument.body.style.margin=\"0\";\r\n";
        cFormOnLoadCode += "document.getElementById(\"" + n +
                           "\").contentDocument.body.innerHTML = "
                           "document.getElementById(\"" +
                           r->cHTMLDiv + "\").innerHTML;\r\n";
      } else {
        cFormOnLoadCode += "\r\n" + n + ".Document.Body.TopMargin=0\r\n";
        cFormOnLoadCode += n + ".Document.Body.LeftMargin=0\r\n";
        cFormOnLoadCode += n + ".Document.Body.innerhtml = " + r->cHTMLDiv + ".innerhtml\r\n";
      }
    } else if (host::iequals(oleClass, "MSComctlLib.ListViewCtrl")) {
      if (!flag("Visible", object.get())) return {};
      auto r = host::make<qxHTMLListView>();
      render(r, false, false);
      addListSupport(true);
      cFormOnLoadCode += "\r\n" + r->cFullObjectName + (js ? "_Load();" : "_Load") + "\r\n";
    }
  }
  return {};
}

void qxDHTMLForm::SetValues(Ref<http::qxRequest> request, Ref<host::Object> container) {
  // Kept in the form because SetValue gets only a control and its text, and needs the request
  // again to go down into containers and page frames.
  oRequest = request;
  if (!container) container = oContainer;
  if (!container || !request) return;
  // Nested containers come back here through SetValue, so inner containers are refreshed before
  // the one that holds them.
  for (const Ref<host::Object>& m : childrenOf(*container))
    SetValue(m, request->Form(htmlNameOf(*m)));
  // Through the object scripts see, so that a class's own Refresh runs.
  host::Value none;
  host::Error err;
  container->callMethod("Refresh", {}, none, &err);
}

void qxDHTMLForm::SetValue(Ref<host::Object> object, const std::string& value) {
  if (!object || setValueHook(object)) return;
  std::string base = baseClassOf(*object);
  // Input controls and option groups that are disabled keep the value they have, whatever was
  // posted. Containers, pages and page frames are entered without regard to this flag.
  bool on = flag("Enabled", object.get());
  host::Error err;
  auto apply = [&](auto renderer) {
    renderer->attach(object, oHTML);
    renderer->SetValue(value, err);
  };
  if (base == "TEXTBOX") {
    if (on && !flag("ReadOnly", object.get())) apply(host::make<qxHTMLTextBox>());
  } else if (base == "EDITBOX") {
    if (on) apply(host::make<qxHTMLEditBox>());
  } else if (base == "LISTBOX" || base == "COMBOBOX") {
    if (on && lSetListboxValue) apply(host::make<qxHTMLListBox>());
  } else if (base == "CHECKBOX") {
    if (on) apply(host::make<qxHTMLCheckBox>());
  } else if (base == "OPTIONGROUP") {
    if (!on) return;
    auto* group = dynamic_cast<host::ui::OptionGroup*>(host::ui::controlOf(object));
    if (!group) return;
    for (int i = 1; i <= group->buttonCount(); ++i) {
      // Buttons are numbered from 1 in the group's value but from 0 in the member list, so button
      // 2 is member 1 and sets the group to 2.
      host::ui::Control* b = host::ui::controlOf(group->members()[size_t(i - 1)]);
      if (b && b->Caption.starts_with(value)) {
        group->setValue(Value(int64_t(i)), err);
        break;
      }
    }
  } else if (base == "CONTAINER" || base == "PAGE") {
    SetValues(oRequest, object);
  } else if (base == "PAGEFRAME") {
    // The JavaScript page posts the tab that was shown.
    if (oRequest) {
      std::string shownTab = oRequest->Form(htmlNameOf(*object) + "_ActivePage");
      auto* frame = dynamic_cast<host::ui::PageFrame*>(host::ui::controlOf(object));
      // A missing field becomes 0 and falls outside the range, so the frame keeps its active page.
      // In a frame of three pages, \"2\" selects the second, while \"7\" is ignored.
      int n = shownTab.empty() ? 0 : int(host::parseNumber(shownTab));
      if (frame && n >= 1 && n <= frame->pageCount()) frame->ActivePage = n;
    }
    std::vector<Ref<host::Object>> pages = childrenOf(*object);
    // Goes from the last page to the first, the order in which the pages are rendered. The test
    // comes before the decrement, so the unsigned index ends cleanly at 0 and an empty list runs
    // no step.
    for (size_t i = pages.size(); i-- > 0;) SetValues(oRequest, pages[i]);
  }
  // SetValue returns nothing, so an error from a control is left as the runtime's last error and
  // the remaining controls are still filled.
  if (err.number) {
    if (host::Runtime* rt = host::Runtime::current()) rt->setLastError(err);
  }
}

std::string qxDHTMLForm::GetOutput() { return oHTML ? oHTML->GetOutput() : std::string(); }

HOST_DEFINE_CLASS(qxDHTMLForm, "qxDHTMLForm")

void qxDHTMLForm::describe(host::ClassBuilder<qxDHTMLForm>& c) {
  c.property("oContainer", &qxDHTMLForm::oContainer)
      .property("oRequest", &qxDHTMLForm::oRequest)
      .property("lButtonObject", &qxDHTMLForm::lButtonObject)
      .property("nTableBorder", &qxDHTMLForm::nTableBorder)
      .property("lCenterForm", &qxDHTMLForm::lCenterForm)
      .property("lShowAsFullHTML", &qxDHTMLForm::lShowAsFullHTML)
      .property("cHTMLBackground", &qxDHTMLForm::cHTMLBackground)
      .property("lFormBackgroundTransparent", &qxDHTMLForm::lFormBackgroundTransparent)
      .property("lShowFormCaption", &qxDHTMLForm::lShowFormCaption)
      .property("lAbsolutePosition", &qxDHTMLForm::lAbsolutePosition)
      .property("cFormName", &qxDHTMLForm::cFormName)
      .property("cFormAction", &qxDHTMLForm::cFormAction)
      .property("cFormMethod", &qxDHTMLForm::cFormMethod)
      .property("cFormTarget", &qxDHTMLForm::cFormTarget)
      .property("cContentType", &qxDHTMLForm::cContentType)
      .property("cExitFormHTML", &qxDHTMLForm::cExitFormHTML)
      .property("cFormHeaderHTML", &qxDHTMLForm::cFormHeaderHTML)
      .property("cFormOnLoadCode", &qxDHTMLForm::cFormOnLoadCode)
      .property("cScriptCode", &qxDHTMLForm::cScriptCode)
      .property("lUseConstantButtonName", &qxDHTMLForm::lUseConstantButtonName)
      .property("lSetListboxValue", &qxDHTMLForm::lSetListboxValue)
      .property("lUseListItem2AsValue", &qxDHTMLForm::lUseListItem2AsValue)
      .property("lUseGridLastFieldAsValue", &qxDHTMLForm::lUseGridLastFieldAsValue)
      .property("lAddGridLoad", &qxDHTMLForm::lAddGridLoad);
  // The two Override names must match the texts that insertHook and setValueHook pass to
  // callMethod, since those calls find the method by name.
  c.method("Init", &qxDHTMLForm::Init)
      .method("ShowContainer", &qxDHTMLForm::ShowContainer)
      .method("InsertObject", &qxDHTMLForm::InsertObject)
      .method("OverrideInsertObjectHTML", &qxDHTMLForm::OverrideInsertObjectHTML)
      .method("SetValues", &qxDHTMLForm::SetValues)
      .method("SetValue", &qxDHTMLForm::SetValue)
      .method("OverrideSetValue", &qxDHTMLForm::OverrideSetValue)
      .method("GetOutput", &qxDHTMLForm::GetOutput);
}

// --- the post-back cycle

std::string qxDHTMLWebForm::DoEvents(Ref<http::qxRequest> request) {
  if (!request) {
    // A script's call: the request the running handler has bound.
    if (host::Runtime* rt = host::Runtime::current())
      request = Ref<http::qxRequest>(http::RequestContext::bound(*rt).request);
  }
  // The order matters: posted values go into the controls first, so the event method sees what the
  // user typed, and rendering comes last, so the page shows what the method changed. The returned
  // name is in upper case.
  std::string ran;
  if (request) {
    std::string event = host::upper(request->Form("txtEventAction"));
    if (lIsPostBack && !event.empty()) {
      SetValues(request);
      if (ProcessEvent(event)) ran = event;
    }
    // A page without an action posts back to its own address. This has to happen before
    // ShowContainer, which writes the FORM element only when an action is set.
    if (cFormAction.empty()) cFormAction = request->GetCurrentUrl();
  }
  if (lShowContainer) ShowContainer();
  return ran;
}

bool qxDHTMLWebForm::ProcessEvent(const std::string& event) {
  // The last underscore parts the object path from the method: \"FRAME1_PAGE1_CMDSAVE_CLICK\"
  // gives the method CLICK and the path FRAME1, PAGE1, CMDSAVE. An event with no underscore, or
  // with nothing before it, is refused.
  size_t last = event.rfind('_');
  if (last == std::string::npos || last == 0 || !oContainer) return false;
  std::string method = event.substr(last + 1);
  if (!host::ui::Control::isUserEvent(method)) return false;
  Ref<host::Object> at = oContainer;
  std::string_view path(event.data(), last);
  // Takes one name per round and looks it up in the container reached so far. A name that is not
  // found, or a step into something that is no container, ends the search with false before
  // anything is called. The path is a view into event, which outlives the loop.
  while (!path.empty()) {
    size_t sep = path.find('_');
    std::string_view name = path.substr(0, sep);
    auto* box = dynamic_cast<host::ui::Container*>(host::ui::controlOf(at));
    Ref<host::Object> next = box ? box->member(name) : Ref<host::Object>();
    if (!next) return false;
    at = next;
    path = sep == std::string_view::npos ? std::string_view() : path.substr(sep + 1);
  }
  if (at == oContainer || !at->hasMethod(method)) return false;
  Value result;
  host::Error err;
  cEventError.clear();
  // A method that fails leaves its message in cEventError, or a general one naming the event when
  // the error has none. DoEvents then returns an empty name but still renders the form.
  if (at->callMethod(method, {}, result, &err) != host::CallStatus::Ok) {
    cEventError = err.message.empty() ? "The event " + event + " failed." : err.message;
    if (host::Runtime* rt = host::Runtime::current()) rt->setLastError(err);
    return false;
  }
  return true;
}

std::string qxDHTMLWebForm::OverrideInsertObjectHTML(Ref<host::Object> object) {
  std::string cls = host::upper(object->className());
  if (cls == "QX_WEBBUTTON" || cls == "QX_WEBHYPERLINK") {
    Ref<qxHTMLControl> r;
    if (cls == "QX_WEBBUTTON") {
      auto b = host::make<qxHTMLWebButton>();
      // Set while the pointer still has the button's own type, because r is only a qxHTMLControl.
      b->lUseConstantButtonName = lUseConstantButtonName;
      r = b;
    } else {
      r = host::make<qxHTMLWebHyperLink>();
    }
    r->attach(object, oHTML);
    r->cClientScript = cClientScript;
    if (lUseControlSourceAsName) r->SetControlSourceAsName();
    r->GetHTML();
    // Any non-empty text except \"*#*\" would do: it tells InsertObject that the control is
    // already written.
    return "DONE";
  }
  return {};
}

HOST_DEFINE_CLASS(qxDHTMLWebForm, "qxDHTMLWebForm")

void qxDHTMLWebForm::describe(host::ClassBuilder<qxDHTMLWebForm>& c) {
  // DoEvents returns empty text both when no event was posted and when its method failed, so a
  // page must read cEventError to tell the two apart.
  c.property("lIsPostBack", &qxDHTMLWebForm::lIsPostBack)
      .property("lShowContainer", &qxDHTMLWebForm::lShowContainer)
      .property("cEventError", &qxDHTMLWebForm::cEventError)
      .method("DoEvents", &qxDHTMLWebForm::DoEvents)
      .method("ProcessEvent", &qxDHTMLWebForm::ProcessEvent)
      .method("OverrideInsertObjectHTML", &qxDHTMLWebForm::OverrideInsertObjectHTML);
}
