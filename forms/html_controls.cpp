// The simple controls as HTML.
#include "forms/html_controls.h"

#include "host/core/class_builder.h"
#include "host/core/text.h"
#include "host/ui/control.h"
#include "host/ui/controls.h"
#include "host/ui/list_view.h"

using host::Value;

// Lower-casing comes before the extension test, so "C:\Pics\Logo.BMP" becomes "logo.bmp" and then
// "logo.gif". Other extensions pass through, and a name without a directory is taken whole.
std::string formImageName(const std::string& picture) {
  size_t slash = picture.find_last_of("/\\");
  std::string name = host::lower(slash == std::string::npos ? picture : picture.substr(slash + 1));
  for (std::string_view ext : {".bmp", ".ico"})
    if (name.size() >= 4 && name.ends_with(ext)) name = name.substr(0, name.size() - 4) + ".gif";
  return name;
}

// --- labels

void qxHTMLLabel::writeLabel(const std::string& content) {
  // Alignment 1 gives right alignment; any other value, centred ones included, falls back to left.
  std::string s = "<DIV CLASS=\"TEXT\" ";
  s += number("Alignment") == 1 ? "ALIGN=RIGHT" : "ALIGN=LEFT";
  s += " STYLE=\"POSITION:ABSOLUTE;" + ColorStyle() + ";" + PositionStyle() + ";" + FontStyle() +
       "\">";
  // The content goes in as ready-made markup, because the hyperlink renderer passes a whole A
  // element through here. Encoding it at this point would show the link's tags as text.
  s += content;
  s += "</DIV>\r\n";
  Send(s);
}

std::string qxHTMLLabel::GetHTML() {
  writeLabel(caption());
  return {};
}

HOST_DEFINE_CLASS(qxHTMLLabel, "qxHTMLLabel")
void qxHTMLLabel::describe(host::ClassBuilder<qxHTMLLabel>&) {}

// The link sits inside the label's DIV, so position, font and colours come from writeLabel and the
// A element carries just the address. TARGET is left out when cTarget is empty, and the browser
// then opens the link in the same window.
std::string qxHTMLWebHyperLink::GetHTML() {
  std::string link = "<A href=\"" + text("cUrl") + "\"";
  std::string target = text("cTarget");
  if (!target.empty()) link += " TARGET=\"" + target + "\"";
  writeLabel(link + ">" + caption() + "</A>");
  return {};
}

HOST_DEFINE_CLASS(qxHTMLWebHyperLink, "qxHTMLWebHyperLink")
void qxHTMLWebHyperLink::describe(host::ClassBuilder<qxHTMLWebHyperLink>&) {}

// --- text and edit boxes

std::string qxHTMLTextBox::GetHTMLMode(bool spinner) {
  const std::string& n = cFullObjectName;
  std::string s = "<INPUT NAME=\"" + n + "\" ID=\"" + n + "\"";
  if (!spinner && !text("PasswordChar").empty()) s += " TYPE=\"PASSWORD\"";
  // A read-only box is written as disabled too. Browsers leave disabled fields out of a post, so
  // neither kind sends its value back.
  if (!enabled() || flag("ReadOnly")) s += " DISABLED";
  s += " STYLE=\"POSITION:ABSOLUTE;" + PositionStyle();
  if (!visible()) s += ";DISPLAY:none";
  s += ";" + AlignStyle() + ";" + FontStyle() + ";";
  s += "Color:" + htmlColor(number("ForeColor"));
  if (!spinner && number("BackStyle") == 1) s += ";BACKGROUND:" + htmlColor(number("BackColor"));
  if (!visible()) s += ";DISPLAY:none;";
  s += "\"";
  // Trimming comes before the empty test, so a value of nothing but blanks writes no VALUE
  // attribute at all.
  std::string shown(host::trim(shownValue()));
  if (!shown.empty())
    s += " VALUE=\"" + (nValueType == 3 ? shown : host::htmlEncoded(shown)) + "\"";
  // A MaxLength of 0 means no limit here: the attribute is left out, since MAXLENGTH=0 would stop
  // the user from typing anything.
  if (number("MaxLength") > 0) s += " MAXLENGTH=" + plainNumber(number("MaxLength"));
  s += ">\r\n";
  Send(s);
  return {};
}

HOST_DEFINE_CLASS(qxHTMLTextBox, "qxHTMLTextBox")
void qxHTMLTextBox::describe(host::ClassBuilder<qxHTMLTextBox>& c) {
  c.method("GetHTMLMode", &qxHTMLTextBox::GetHTMLMode);
}

std::string qxHTMLEditBox::GetHTML() {
  const std::string& n = cFullObjectName;
  std::string s = "<TEXTAREA NAME=\"" + n + "\" ID=\"" + n + "\"";
  if (!enabled()) s += " DISABLED";
  s += " STYLE=\"POSITION:ABSOLUTE;" + PositionStyle() + ";" + ColorStyle() + ";" + FontStyle() +
       "\"";
  s += " WRAP=\"Physical\">";
  // Unlike the text box, the value is not trimmed, so leading blanks and line breaks typed by the
  // user survive a round trip. A TEXTAREA takes its value as content between the tags, not as an
  // attribute.
  std::string shown = shownValue();
  s += nValueType == 3 ? shown : host::htmlEncoded(shown);
  s += "</TEXTAREA>\r\n";
  Send(s);
  return {};
}

HOST_DEFINE_CLASS(qxHTMLEditBox, "qxHTMLEditBox")
void qxHTMLEditBox::describe(host::ClassBuilder<qxHTMLEditBox>&) {}

// --- buttons

std::string qxHTMLButton::GetHTML() {
  // With the constant name, the buttons so rendered post under "btnSubmit" and are told apart by
  // their captions. Otherwise the name is the upper-cased full name, which also feeds the event
  // text below.
  std::string name =
      lUseConstantButtonName ? std::string("btnSubmit") : host::upper(cFullObjectName);
  std::string s = "<INPUT NAME=\"" + name + "\" ID=\"" + name + "\" TYPE=\"SUBMIT\" VALUE=\"" +
                  caption() + "\"";
  if (!enabled()) s += " DISABLED";
  s += " STYLE=\"POSITION:ABSOLUTE;" + PositionStyle();
  if (!visible()) s += ";DISPLAY:none";
  s += ";" + FontStyle() + "\"";
  // The click stores the event in the form's txtEventAction field just before the submit: a
  // control named "cmdSave" posts "CMDSAVE_CLICK". The surrounding form must therefore hold a
  // field of that name.
  if (!lUseConstantButtonName)
    s += " onclick=\"this.form.txtEventAction.value='" + name + "_CLICK';\"";
  s += ">";
  std::string picture = text("Picture");
  // The picture is a second input with the same position style. It comes later in the page, so it
  // paints over the submit button, which is still written. An image input submits the form as well
  // and posts its click position as name.x and name.y.
  if (!picture.empty()) {
    std::string img = "img" + cFullObjectName;
    s += "<INPUT TYPE=\"Image\" NAME=\"" + img + "\" ID=\"" + img + "\" SRC=\"formimages/" +
         formImageName(picture) + "\" STYLE=\"POSITION:ABSOLUTE;" + PositionStyle();
    if (!visible()) s += ";DISPLAY:none";
    s += ";BORDER:1px Solid Black\" OnClick=\"this.form.btnSubmit.value='vxload.gif';\">";
  }
  Send(s);
  return {};
}

HOST_DEFINE_CLASS(qxHTMLButton, "qxHTMLButton")
void qxHTMLButton::describe(host::ClassBuilder<qxHTMLButton>& c) {
  c.property("lUseConstantButtonName", &qxHTMLButton::lUseConstantButtonName);
}

// There is no GetHTML of its own: the output is exactly that of qxHTMLButton.
HOST_DEFINE_CLASS(qxHTMLWebButton, "qxHTMLWebButton")
void qxHTMLWebButton::describe(host::ClassBuilder<qxHTMLWebButton>&) {}

// --- lists

std::string qxHTMLListBox::GetHTML() {
  const std::string& n = cFullObjectName;
  // baseClassOf returns upper case, so the comparison must be in upper case too. The answer
  // decides both the drop-down size and whether MULTIPLE may be written.
  bool combo = baseClassOf(*oReference) == "COMBOBOX";
  std::string s = "\r\n<SELECT NAME=\"" + n + "\" ID=\"" + n + "\" SIZE=\"" +
                  (combo ? std::string("1") : plainNumber(number("Height"))) + "\"";
  if (!enabled()) s += " DISABLED";
  s += " STYLE=\"POSITION:ABSOLUTE;" + PositionStyle();
  if (!visible()) s += ";DISPLAY:none";
  s += ";" + FontStyle() + "\"";
  if (!combo && flag("MultiSelect")) s += " MULTIPLE ";
  // With TerminateRead set, choosing an entry posts the form at once, without a button.
  if (flag("TerminateRead")) s += " onchange=\"this.form.submit();return true;\"";
  s += ">\r\n";
  // When the cast fails or nValueType is 2 or more, the SELECT is still written, but with no
  // options.
  auto* list = dynamic_cast<host::ui::ListBox*>(host::ui::controlOf(oReference));
  if (nValueType < 2 && list) {
    int type = list->RowSourceType;
    // The second column becomes the posted value just for these four row source types. In the
    // other cases the OPTION has no value attribute and the browser posts its visible text.
    bool secondAsValue = lUseListItem2AsValue && (type == 2 || type == 3 || type == 5 || type == 6);
    // Rows and columns of the list count from 1, so the last row is listCount() itself. An empty
    // list skips the loop.
    for (int row = 1; row <= list->listCount(); ++row) {
      s += "<OPTION";
      if (secondAsValue)
        s += " value=\"" + host::htmlEncoded(host::trim(list->listItem(row, 2))) + "\"";
      if (list->selected(row)) s += " SELECTED";
      // OPTION needs no end tag in HTML; the next OPTION or the closing SELECT ends it.
      s += ">" + host::htmlEncoded(host::trimRight(list->listItem(row, 1))) + "\r\n";
    }
  }
  s += "</SELECT>\r\n";
  Send(s);
  return {};
}

HOST_DEFINE_CLASS(qxHTMLListBox, "qxHTMLListBox")
void qxHTMLListBox::describe(host::ClassBuilder<qxHTMLListBox>& c) {
  c.property("lUseListItem2AsValue", &qxHTMLListBox::lUseListItem2AsValue);
}

// --- check boxes and option buttons

namespace {

// Writes the caption label of a check box or option button with its position shifted.
void shiftedLabel(qxHTMLControl& owner, host::Object& control, int dLeft, int dTop, int dWidth) {
  // The label renderer reads its position from the control, so the control itself is moved while
  // the label is written and then put back. With Left 100, Top 40, Width 120 and shifts 20, 2, -20
  // the label lands at 120, 42 with width 100. Keep early returns out of the part between the
  // change and the restore, or the control stays shifted.
  host::ui::Control* c = host::ui::controlOf(&control);
  if (!c) return;
  int left = c->Left, top = c->Top, width = c->Width;
  c->Left += dLeft;
  c->Top += dTop;
  c->Width += dWidth;
  // The label shares the owner's response, so its DIV goes to the same page, directly before the
  // owner's INPUT.
  auto label = host::make<qxHTMLLabel>();
  label->attach(host::Ref<host::Object>(&control), owner.oHTML);
  label->GetHTML();
  c->Left = left;
  c->Top = top;
  c->Width = width;
}

// With nonZero false just the number 1 is on, so a check box holding 2 is drawn unchecked; with
// nonZero true, as for option buttons, 2 is on. Values that are neither logical nor numeric are
// off.
bool isOn(const Value& v, bool nonZero) {
  if (v.isLogical()) return v.logical();
  if (v.isNumber()) return nonZero ? v.number() != 0 : v.number() == 1;
  return false;
}

}  // namespace

std::string qxHTMLCheckBox::GetHTML() {
  shiftedLabel(*this, *oReference, 20, 2, -20);
  const std::string& n = cFullObjectName;
  std::string s = "<INPUT TYPE=\"CHECKBOX\" NAME=\"" + n + "\" ID=\"" + n + "\"";
  if (!enabled()) s += " DISABLED";
  // SetValue recognises this "ON" when the form comes back. Browsers send nothing for an unchecked
  // box, so the off state never arrives as a text from this input.
  s += " VALUE=\"ON\"";
  if (isOn(member("Value"), false)) s += " CHECKED";
  s += " STYLE=\"POSITION:ABSOLUTE;LEFT:" + plainNumber(number("Left")) +
       ";TOP:" + plainNumber(number("Top")) + ";HEIGHT:" + plainNumber(number("Height")) + ";";
  if (!visible()) s += ";DISPLAY:none;";
  s += "\">";
  Send(s);
  return {};
}

// The posted word is turned into on or off and stored in the type Value already has. The test is a
// prefix match without regard to case: "on" and "Yes" switch on, any other text, the empty one
// included, switches off.
bool qxHTMLCheckBox::SetValue(const std::string& posted, host::Error& err) {
  if (posted == "*#*" || !oReference) return true;
  std::string u = host::upper(posted);
  bool on = u.starts_with("ON") || u.starts_with("YES");
  Value current = member("Value");
  Value next;
  if (current.isLogical()) {
    next = Value(on);
  } else if (current.isNumber()) {
    // Keeps the numeric type of Value, so a currency or double value does not turn into an
    // integer. If the conversion fails, the plain integer 1 or 0 is used.
    auto converted = Value(int64_t(on ? 1 : 0)).convertTo(current.type());
    next = converted ? *converted : Value(int64_t(on ? 1 : 0));
  } else {
    // A Value that is neither logical nor numeric is left alone, and this counts as success.
    return true;
  }
  return oReference->setProperty("Value", next, &err) == host::CallStatus::Ok;
}

HOST_DEFINE_CLASS(qxHTMLCheckBox, "qxHTMLCheckBox")
void qxHTMLCheckBox::describe(host::ClassBuilder<qxHTMLCheckBox>&) {}

std::string qxHTMLRadio::GetHTML() {
  shiftedLabel(*this, *oReference, 18, 0, 0);
  host::ui::Control* c = host::ui::controlOf(oReference);
  Object* group = c ? c->parent() : nullptr;
  // Browsers treat radio inputs of one name as one group, so each button takes its parent's name.
  // A button without a parent uses its own.
  std::string n = group ? htmlNameOf(*group) : cFullObjectName;
  std::string s = "<INPUT TYPE=\"RADIO\" NAME=\"" + n + "\" ID=\"" + n + "\"";
  if (!enabled()) s += " DISABLED";
  // The post carries the caption of the chosen button. This is the raw Caption with its access-key
  // markers, while the label beside it shows the text without them.
  s += " VALUE=\"" + text("Caption") + "\"";
  if (isOn(member("Value"), true)) s += " CHECKED";
  s += " STYLE=\"POSITION:ABSOLUTE; LEFT:" + plainNumber(number("Left") - 3) +
       "; TOP:" + plainNumber(number("Top") - 3) + ";;HEIGHT=" + plainNumber(number("Height")) +
       "\">";
  Send(s);
  return {};
}

HOST_DEFINE_CLASS(qxHTMLRadio, "qxHTMLRadio")
void qxHTMLRadio::describe(host::ClassBuilder<qxHTMLRadio>&) {}

// --- shapes, images, web browser frames

std::string qxHTMLShape::GetHTML() {
  std::string s;
  std::string background =
      number("BackStyle") == 1 ? ";BACKGROUND:" + htmlColor(number("BackColor")) : "";
  std::string hidden = visible() ? "" : ";DISPLAY:none;";
  // Height is tested first: a shape 4 high becomes a rule whatever its SpecialEffect, while from 5
  // upwards SpecialEffect chooses between the two boxes. The FIELDSET uses the browser's own
  // border, so BorderWidth and BorderColor matter just for the DIV.
  if (number("Height") < 5) {
    s = "<HR STYLE=\"POSITION:Absolute;" + PositionStyle() + "\"/>";
  } else if (number("SpecialEffect") != 0) {
    s = "<DIV STYLE=\"POSITION:ABSOLUTE;" + PositionStyle() +
        ";BORDER:" + plainNumber(number("BorderWidth")) +
        "px solid ;Color:" + htmlColor(number("BorderColor")) + background + hidden + "\"></DIV>";
  } else {
    s = "<FIELDSET STYLE=\"POSITION:ABSOLUTE;" + PositionStyle() + background + hidden +
        "\"></FIELDSET>";
  }
  Send(s);
  return {};
}

HOST_DEFINE_CLASS(qxHTMLShape, "qxHTMLShape")
void qxHTMLShape::describe(host::ClassBuilder<qxHTMLShape>&) {}

std::string qxHTMLImage::GetHTML() {
  std::string s = "<IMG SRC=\"formimages/" + formImageName(text("Picture")) +
                  "\" STYLE=\"POSITION:ABSOLUTE;" + PositionStyle();
  if (!visible()) s += ";DISPLAY:none;";
  s += "\">";
  Send(s);
  return {};
}

HOST_DEFINE_CLASS(qxHTMLImage, "qxHTMLImage")
void qxHTMLImage::describe(host::ClassBuilder<qxHTMLImage>&) {}

std::string qxHTMLWebBrowser::GetHTML() {
  const std::string& n = cFullObjectName;
  Send("<IFRAME name=\"" + n + "\" id=\"" + n + "\" style=\"POSITION: absolute;" + PositionStyle() +
       "\" src=\"about:blank\"></IFRAME>\r\n\r\n");
  // The name is kept in a property so that a script can find the hidden DIV after rendering; for
  // "oleWeb" it is "HTML_oleWeb". Before GetHTML has run it is empty.
  cHTMLDiv = "HTML_" + n;
  Send("<div id=\"" + cHTMLDiv + "\" name=\"" + cHTMLDiv + "\" style=\"Display:none\">\r\n" +
       text("DocumentBody") + "</div>\r\n");
  return {};
}

HOST_DEFINE_CLASS(qxHTMLWebBrowser, "qxHTMLWebBrowser")
void qxHTMLWebBrowser::describe(host::ClassBuilder<qxHTMLWebBrowser>& c) {
  c.property("cHTMLDiv", &qxHTMLWebBrowser::cHTMLDiv);
}
