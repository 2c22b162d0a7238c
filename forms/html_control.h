// qxHTMLControl: the base of the renderers that write one control of a form model as HTML that
// keeps its pixel position, size, font and colours, and read a posted value back into it.
//
// A renderer is made on a control (as scripts see it) and an output response, writes with the
// response's fast write at the moment GetHTML runs and returns "". The style builders and value
// conversions here are shared by every control class.
//
// Client script: cClientScript "VBScript" (the default) writes the classic page script and
// list objects; "JavaScript" writes the same behaviour for current browsers (HTML tables for
// grids and list views). Values that come from data or from a post are HTML-encoded where they
// land in markup (VALUE attributes, TEXTAREA and OPTION text), so a posted text cannot become
// markup; captions are the developer's and are written as they are.
#pragma once

#include <string>
#include <string_view>

#include "host/core/object.h"
#include "host/core/ref.h"
#include "host/core/value.h"
#include "http/response.h"

class qxHTMLControl : public host::Custom {
  HOST_CLASS(qxHTMLControl, host::Custom)

 public:
  host::Ref<host::Object> oReference;
  std::string cFullObjectName;
  host::Ref<qxResponse> oHTML;
  int nValueType = 1;
  bool lUseControlSourceAsName = false;
  std::string cClientScript = "VBScript";

  // Script creation: the control and, optionally, the output; without a control the object is
  // not created.
  bool Init(const host::Value& control, const host::Value& html);
  // C++ creation.
  void attach(host::Ref<host::Object> control, host::Ref<qxResponse> html);

  void SetControlSourceAsName();
  void Destroy() override { oReference.reset(); }
  std::string Send(std::string_view text);
  virtual std::string GetHTML();
  bool IsProperty(const std::string& name) const;

  std::string AlignStyle() const;
  std::string PositionStyle(host::Object* control = nullptr) const;
  std::string FontStyle(host::Object* control = nullptr) const;
  std::string ColorStyle(host::Object* control = nullptr) const;
  std::string CharValue(const host::Value& value) const;
  // Stores a posted text into the control's Value by the type of its current Value; the
  // marker "*#*" changes nothing. False with err when the control refuses the value.
  virtual bool SetValue(const std::string& text, host::Error& err);

  bool javaScript() const;

 private:
  // Script glue.
  std::string sendText(const std::string& t) { return Send(t); }
  std::string positionStyleOf(host::Ref<host::Object> c) const { return PositionStyle(c.get()); }
  std::string fontStyleOf(host::Ref<host::Object> c) const { return FontStyle(c.get()); }
  std::string colorStyleOf(host::Ref<host::Object> c) const { return ColorStyle(c.get()); }

 protected:
  // Members of the rendered control (or of another object) by name; absent members read as
  // empty text, 0 or .F.
  host::Value member(std::string_view name, host::Object* of = nullptr) const;
  std::string text(std::string_view name, host::Object* of = nullptr) const;
  double number(std::string_view name, host::Object* of = nullptr) const;
  bool flag(std::string_view name, host::Object* of = nullptr) const;
  bool visible() const { return flag("Visible"); }
  bool enabled() const { return flag("Enabled"); }
  std::string caption() const;  // without access-key markers
  std::string shownValue() const;
};

// The HTML name of a model object: its full name without the form's name, dots as "_".
std::string htmlNameOf(host::Object& object);
// The dotted full name without the first segment (the whole name for a top-level object).
std::string fullNameWithoutForm(host::Object& object);
// "#RRGGBB" for a colour number (red in the low byte).
std::string htmlColor(double colorNumber);
// A number in its plain text form: no padding, no thousands separators, decimals only when it
// has them.
std::string plainNumber(double n);
// The base class of a model object, upper-cased.
std::string baseClassOf(host::Object& object);
// A text as a JavaScript string literal that cannot end the script element.
std::string javaScriptString(std::string_view text);
