// The control renderers' base: names, style builders, shown values and posted values.
#include "forms/html_control.h"

#include <cmath>
#include <cstdio>

#include "host/core/class_builder.h"
#include "host/core/date.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/ui/control.h"

using host::Value;

// Gives the control renderers their common ground: field names from object paths, style fragments,
// and the conversion of values to markup text and of posted text back to values. A renderer is
// first attached to a control and a response, which fixes its field name; the style and value
// methods then read the control's properties by name. The readers text, number and flag turn a
// missing property or one of another type into an empty string, 0 or false, so styles can be built
// for controls that lack some properties.
std::string fullNameWithoutForm(host::Object& object) {
  std::string full;
  if (host::ui::Control* c = host::ui::controlOf(&object)) {
    full = c->fullName();
  } else {
    Value name;
    object.getProperty("Name", name);
    full = name.isText() ? name.str() : std::string();
  }
  size_t dot = full.find('.');
  return dot == std::string::npos ? full : full.substr(dot + 1);
}

// Makes the name under which a field is posted: a control at pgfMain.Page2.txtCity below the form
// becomes pgfMain_Page2_txtCity.
std::string htmlNameOf(host::Object& object) {
  std::string name = fullNameWithoutForm(object);
  for (char& ch : name)
    if (ch == '.') ch = '_';
  return name;
}

// Colour numbers hold red in the low byte and blue in the third, the reverse of the HTML order:
// 255 gives #FF0000 and 16711680 gives #0000FF. The mask keeps 24 bits, so each part fits two
// digits and the text with its terminator fills the buffer exactly.
std::string htmlColor(double colorNumber) {
  auto n = static_cast<unsigned long>(std::llround(colorNumber)) & 0xFFFFFFul;
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", unsigned(n & 0xFF), unsigned((n >> 8) & 0xFF),
                unsigned((n >> 16) & 0xFF));
  return buf;
}

// Writes 80 for 80.0 and 12.5 for 12.500000, as style lengths need no trailing zeros.
std::string plainNumber(double n) {
  if (std::fabs(n - std::round(n)) < 1e-9) return std::to_string(std::llround(n));
  std::string s = host::formatNumber(n, 6);
  while (!s.empty() && s.back() == '0') s.pop_back();
  // Needed when rounding leaves no decimals: 1.0000001 misses the whole-number test, is formatted
  // as 1.000000 and would end as "1." here.
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// Prefers the BaseClass property, so that a script subclass of CommandButton answers
// COMMANDBUTTON. The class name is used when there is no such text.
std::string baseClassOf(host::Object& object) {
  Value v;
  if (object.getProperty("BaseClass", v) && v.isText()) return host::upper(v.str());
  return host::upper(object.className());
}

// Returns the literal with its quotes. Angle brackets and ampersands become hex escapes so that
// text such as </script> cannot end the script block around it: <b> is written as \x3Cb\x3E.
std::string javaScriptString(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    switch (ch) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\'':
        out += "\\'";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '<':
        out += "\\x3C";
        break;
      case '>':
        out += "\\x3E";
        break;
      case '&':
        out += "\\x26";
        break;
      default:
        out += ch;
    }
  }
  return out + "\"";
}

bool qxHTMLControl::Init(const Value& control, const Value& html) {
  host::Ref<host::Object> c = control.object();
  if (!c) return false;
  attach(c, host::refCast<qxResponse>(html.object()));
  return true;
}

// The control must not be null, because its name is read at once. A null response keeps the one
// set before.
void qxHTMLControl::attach(host::Ref<host::Object> control, host::Ref<qxResponse> html) {
  oReference = std::move(control);
  if (html) oHTML = std::move(html);
  // Reads through oReference because the parameter was moved from above.
  cFullObjectName = htmlNameOf(*oReference);
}

// Call it after attach, which would overwrite the name again. Without a control source the name
// from the object path stays.
void qxHTMLControl::SetControlSourceAsName() {
  std::string source = text("ControlSource");
  if (!source.empty()) cFullObjectName = source;
  lUseControlSourceAsName = true;
}

// Writes at once and returns an empty string, so a caller that joins the result to its own markup
// adds nothing twice. Without a response the text is dropped.
std::string qxHTMLControl::Send(std::string_view t) {
  if (oHTML) oHTML->FastWrite(t);
  return {};
}

std::string qxHTMLControl::GetHTML() { return {}; }

bool qxHTMLControl::IsProperty(const std::string& name) const {
  return oReference && (oReference->hasProperty(name) || oReference->hasMethod(name));
}

bool qxHTMLControl::javaScript() const { return host::iequals(cClientScript, "JavaScript"); }

// Reads from the given object or, when that is null, from the attached control. A property that
// cannot be read gives an empty value.
Value qxHTMLControl::member(std::string_view name, host::Object* of) const {
  host::Object* o = of ? of : oReference.get();
  Value v;
  if (o) o->getProperty(name, v);
  return v;
}

std::string qxHTMLControl::text(std::string_view name, host::Object* of) const {
  Value v = member(name, of);
  return v.isText() ? v.str() : std::string();
}

double qxHTMLControl::number(std::string_view name, host::Object* of) const {
  Value v = member(name, of);
  return v.isNumber() ? v.number() : 0;
}

// Accepts logical values alone, so a number 1 reads as false.
bool qxHTMLControl::flag(std::string_view name, host::Object* of) const {
  Value v = member(name, of);
  return v.isLogical() && v.logical();
}

// Removes the access key mark: "\<Save" is shown as "Save".
std::string qxHTMLControl::caption() const { return host::replaceAll(text("Caption"), "\\<", ""); }

std::string qxHTMLControl::AlignStyle() const {
  int a = int(number("Alignment"));
  if (a == 1) return "text-align:right";
  if (a == 2) return "text-align:center";
  return {};
}

std::string qxHTMLControl::PositionStyle(host::Object* control) const {
  return "LEFT:" + plainNumber(number("Left", control)) +
         ";TOP:" + plainNumber(number("Top", control)) +
         ";WIDTH:" + plainNumber(number("Width", control)) +
         ";HEIGHT:" + plainNumber(number("Height", control));
}

std::string qxHTMLControl::FontStyle(host::Object* control) const {
  return std::string("Font:") + (flag("FontItalic", control) ? "italic" : "normal") + " " +
         (flag("FontBold", control) ? "bold" : "normal") + " " +
         plainNumber(number("FontSize", control)) + "pt " + text("FontName", control);
}

// Missing properties matter here: without BackStyle no background is written, and without a
// logical Visible the control is treated as hidden.
std::string qxHTMLControl::ColorStyle(host::Object* control) const {
  std::string s = "Color:" + htmlColor(number("ForeColor", control));
  if (number("BackStyle", control) == 1)
    s += ";BACKGROUND:" + htmlColor(number("BackColor", control));
  if (!flag("Visible", control)) s += ";DISPLAY:none;";
  return s;
}

// nValueType decides before the value is looked at: 2 gives nothing and 3 gives the control source
// as a server expression. Otherwise the type decides. Characters lose trailing blanks, null shows
// as n/a, and types without a text form give an empty string. The result is not escaped here.
std::string qxHTMLControl::CharValue(const Value& value) const {
  if (nValueType == 2) return {};
  if (nValueType == 3) {
    std::string source = text("ControlSource");
    return source.empty() ? std::string() : "<%= " + source + " %>";
  }
  const host::Runtime* rt = host::Runtime::current();
  host::DateSettings dates = rt ? rt->settings().date : host::DateSettings();
  switch (value.type()) {
    case host::Type::Null:
      return "n/a";
    case host::Type::Character:
    case host::Type::Memo:
      return std::string(host::trimRight(value.str()));
    case host::Type::Logical:
      return value.logical() ? "True" : "False";
    case host::Type::Date:
      return value.text(dates);
    case host::Type::DateTime:
      return host::lower(value.text(dates));
    default:
      if (value.isNumber()) return value.text(dates);
      return {};
  }
}

std::string qxHTMLControl::shownValue() const { return CharValue(member("Value")); }

// The type of the control's current value decides how the posted text is read, so a field keeps
// its type across posts. The marker "*#*" leaves the value alone and counts as success.
bool qxHTMLControl::SetValue(const std::string& posted, host::Error& err) {
  if (posted == "*#*" || !oReference) return true;
  Value current = member("Value");
  const host::Runtime* rt = host::Runtime::current();
  host::DateSettings dates = rt ? rt->settings().date : host::DateSettings();
  Value next;
  switch (current.type()) {
    case host::Type::Character:
      next = Value(posted);
      break;
    case host::Type::Memo:
      next = Value::memo(posted);
      break;
    case host::Type::Date: {
      auto d = host::Date::parse(posted, dates);
      // Text that is not a date sets an empty date instead of reporting an error.
      next = Value(d ? *d : host::Date());
      break;
    }
    case host::Type::DateTime: {
      auto d = host::DateTime::parse(posted, dates);
      next = Value(d ? *d : host::DateTime());
      break;
    }
    case host::Type::Logical: {
      std::string u = host::upper(posted);
      // A browser posts ON for a checked box; case does not matter, and text that begins with
      // neither word is false.
      next = Value(u.starts_with("ON") || u.starts_with("YES"));
      break;
    }
    default:
      // A control whose value is null or an object has no type to convert to, so it is left
      // unchanged without an error.
      if (!current.isNumber()) return true;
      {
        int decimals = 0;
        double n = host::parseNumber(posted, &decimals);
        // Converts back to the exact numeric type, for example an integer from "12"; if that
        // fails, the parsed number is stored as it is.
        auto converted = Value(n, decimals).convertTo(current.type());
        next = converted ? *converted : Value(n, decimals);
      }
  }
  return oReference->setProperty("Value", next, &err) == host::CallStatus::Ok;
}

HOST_DEFINE_CLASS(qxHTMLControl, "qxHTMLControl")

void qxHTMLControl::describe(host::ClassBuilder<qxHTMLControl>& c) {
  c.property("oReference", &qxHTMLControl::oReference)
      .property("cFullObjectName", &qxHTMLControl::cFullObjectName)
      .property("oHTML", &qxHTMLControl::oHTML)
      .property("nValueType", &qxHTMLControl::nValueType)
      .property("lUseControlSourceAsName", &qxHTMLControl::lUseControlSourceAsName)
      .property("cClientScript", &qxHTMLControl::cClientScript);
  c.method("Init", &qxHTMLControl::Init)
      .method("SetControlSourceAsName", &qxHTMLControl::SetControlSourceAsName)
      .method("Send", &qxHTMLControl::sendText)
      .method("GetHTML", &qxHTMLControl::GetHTML)
      .method("IsProperty", &qxHTMLControl::IsProperty)
      .method("AlignStyle", &qxHTMLControl::AlignStyle)
      .method("PositionStyle", &qxHTMLControl::positionStyleOf)
      .method("FontStyle", &qxHTMLControl::fontStyleOf)
      .method("ColorStyle", &qxHTMLControl::colorStyleOf)
      .method("CharValue", &qxHTMLControl::CharValue);
  // Registered raw because SetValue reports through an error argument. A missing or non-text
  // argument is passed on as an empty string, which clears a character value.
  c.rawMethod("SetValue",
              [](qxHTMLControl& o, std::span<Value> args, Value& result, host::Error& err) {
                std::string t = !args.empty() && args[0].isText() ? args[0].str() : std::string();
                if (!o.SetValue(t, err)) return false;
                result = Value(true);
                return true;
              });
}
