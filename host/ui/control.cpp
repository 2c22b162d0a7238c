// The model's common members: names and the tree, bound values, user events.
#include "host/ui/control.h"

#include <array>

#include "host/core/text.h"
#include "host/lang/script_object.h"
#include "host/ui/containers.h"
#include "host/ui/control_source.h"
#include "host/ui/model_observer.h"

namespace host::ui {

namespace {

// Gives controls their place in the tree, their bound or stored value and their common script
// properties. Parent pointers lead to script-facing objects, so climbing goes through controlOf,
// which turns such an object back into the native control; top, fullName and observer rest on that
// walk. Value goes to ControlSource when there is one, with value_ as the stored copy. The event
// names here serve both isUserEvent and describe, and their number must match the array size,
// since missing entries would become empty names.
constexpr std::array<std::string_view, 26> kUserEvents = {"Click",
                                                          "DblClick",
                                                          "RightClick",
                                                          "MiddleClick",
                                                          "InteractiveChange",
                                                          "ProgrammaticChange",
                                                          "Valid",
                                                          "When",
                                                          "GotFocus",
                                                          "LostFocus",
                                                          "KeyPress",
                                                          "MouseDown",
                                                          "MouseUp",
                                                          "MouseMove",
                                                          "Activate",
                                                          "Deactivate",
                                                          "Load",
                                                          "Unload",
                                                          "Timer",
                                                          "UpClick",
                                                          "DownClick",
                                                          "AfterRowColChange",
                                                          "BeforeRowColChange",
                                                          "Resize",
                                                          "Moved",
                                                          "QueryUnload"};

// A user event's glue: does nothing, answers .T.
template <class T>
void userEvent(ClassBuilder<T>& c, std::string_view name) {
  c.rawMethod(std::string(name), [](T&, std::span<Value>, Value& result, Error&) {
    result = Value(true);
    return true;
  });
}

}  // namespace

Control* controlOf(Object* o) {
  if (!o) return nullptr;
  // A script object is swapped for the native object it wraps; the cast below then gives null when
  // that is absent or not a control.
  if (lang::isScriptObject(*o)) o = static_cast<lang::ScriptObject*>(o)->native().get();
  return dynamic_cast<Control*>(o);
}

Control* Control::parentControl() const { return controlOf(parent_); }

Object& Control::top() {
  Control* at = this;
  while (Control* up = at->parentControl()) at = up;
  return at->outer();
}

std::string Control::fullName() const {
  // Built from the leaf upwards: Command1, then Group1.Command1, then Form1.Group1.Command1.
  std::string name = Name;
  for (const Control* up = parentControl(); up; up = up->parentControl())
    name = up->Name + "." + name;
  return name;
}

ModelObserver* Control::observer() {
  Control* at = this;
  while (Control* up = at->parentControl()) at = up;
  // Tests the native control at the top, not the result of top(), which may be a script wrapper
  // and then is no Form. A tree without a form at its top has no observer.
  auto* form = dynamic_cast<Form*>(at);
  return form ? form->modelObserver() : nullptr;
}

CallStatus Control::setProperty(std::string_view name, const Value& v, Error* err) {
  CallStatus st = Custom::setProperty(name, v, err);
  // Reported after the set, so the observer finds the new value in place. Direct writes to a
  // field, such as Visible in Form::Hide, do not pass through here.
  if (st == CallStatus::Ok)
    if (ModelObserver* o = observer()) o->propertyChanged(*this, name);
  return st;
}

bool Control::isUserEvent(std::string_view name) {
  for (std::string_view e : kUserEvents)
    if (iequals(e, name)) return true;
  return false;
}

Value Control::value() const {
  if (ControlSource.empty()) return value_;
  Value v;
  Error err;
  // A failed read drops its error and answers with value_. The cast is needed because resolving a
  // source takes a non-const control, to reach the form through top().
  if (readControlSource(const_cast<Control&>(*this), ControlSource, v, err)) return v;
  return value_;
}

bool Control::setValue(const Value& v, Error& err) {
  // The source is written first: if that fails, value_ keeps its old content and the caller gets
  // err.
  if (!ControlSource.empty() && !writeControlSource(*this, ControlSource, v, err)) return false;
  value_ = v;
  return true;
}

void Control::Refresh() {
  if (ControlSource.empty()) return;
  Value v;
  Error err;
  if (readControlSource(*this, ControlSource, v, err)) value_ = v;
}

bool Control::Release() {
  // removeMember may let go of the last reference, so nothing of this object is used after it
  // returns. A control without a parent has nothing to leave and just answers true.
  if (auto* p = dynamic_cast<Container*>(parentControl())) return p->removeMember(*this);
  return true;
}

HOST_DEFINE_CLASS(Control, "Control")

void Control::describe(ClassBuilder<Control>& c) {
  // Caption, BackStyle, Picture and others are not registered here, because not every class shows
  // them; those that do add them through prop.
  c.property("Name", &Control::Name)
      .property("Left", &Control::Left)
      .property("Top", &Control::Top)
      .property("Width", &Control::Width)
      .property("Height", &Control::Height)
      .property("Enabled", &Control::Enabled)
      .property("Visible", &Control::Visible)
      .property("TabIndex", &Control::TabIndex)
      .property("FontName", &Control::FontName)
      .property("FontSize", &Control::FontSize)
      .property("FontBold", &Control::FontBold)
      .property("FontItalic", &Control::FontItalic)
      .property("ForeColor", &Control::ForeColor)
      .property("BackColor", &Control::BackColor)
      .property("ToolTipText", &Control::ToolTipText)
      .property("Tag", &Control::Tag)
      .property("Comment", &Control::Comment)
      .property("BaseClass", [](const Control& o) { return Value(std::string(o.baseClass())); })
      .property("Class", [](const Control& o) { return Value(std::string(o.className())); })
      .property("Parent", [](const Control& o) {
        return o.parent_ ? Value(Ref<Object>(o.parent_)) : Value::null();
      });
  // These are virtual methods, so a call through the pointer reaches the override, such as
  // Container's cascading Refresh.
  c.method("Refresh", &Control::Refresh).method("Release", &Control::Release);
  for (std::string_view e : kUserEvents) userEvent(c, e);
}

}  // namespace host::ui
