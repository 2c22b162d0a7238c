// host::ui::Control: the base of the form object model, a form and its controls without a display.
//
// A form is a tree: containers hold their members (Objects; a page frame's are its pages, a
// group's its buttons, a grid's its columns), every member knows its Parent. The tree holds the
// objects scripts see: when a script class is based on a model class, the script object wraps
// the native one, and Parent, Objects and member lookup by name answer with the script object.
// A parent owns its members; a member's Parent is a plain pointer that the parent clears when
// it lets the member go.
//
// Value may be bound to a data source (ControlSource): a field of an open table ("alias.field"
// or a field of the current table), an object property ("THISFORM.oData.cName", "oRec.cName")
// or a variable. A bound control reads the source on every read of Value and writes it on every
// assignment, as a desktop control does when an edit is committed; Refresh re-reads it.
//
// User events (Click, Valid, InteractiveChange, ...) are methods that do nothing here; a script
// class gives them code (PROCEDURE cmdSave.Click). They are the only methods that a post-back
// may trigger (isUserEvent).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/core/class_builder.h"
#include "host/core/object.h"

namespace host::ui {

class Container;

class Control : public Custom {
  HOST_CLASS(Control, Custom)

 public:
  std::string Name;
  int Left = 0, Top = 0, Width = 100, Height = 25;
  int TabIndex = 0;
  bool Enabled = true, Visible = true;
  std::string FontName = "Arial";
  int FontSize = 9;
  bool FontBold = false, FontItalic = false;
  int ForeColor = 0;
  int BackColor = 15790320;  // the desktop's button face, RGB(240,240,240)
  int BackStyle = 1;         // 1 opaque, 0 transparent
  int BorderStyle = 1, BorderWidth = 1, BorderColor = 0;
  int SpecialEffect = 0;
  int Alignment = 0;
  std::string Caption, ControlSource, Picture, ToolTipText, Tag, Comment;
  bool ReadOnly = false;

  // The object scripts see for this control (its script wrapper, or itself).
  Object& outer() { return outer_ ? *outer_ : static_cast<Object&>(*this); }
  const Object& outer() const { return outer_ ? *outer_ : static_cast<const Object&>(*this); }
  // A script class's instance is named after its class until a container names it.
  void setOuter(Object* outer) override {
    outer_ = outer;
    if (outer) Name = std::string(outer->className());
  }
  // The parent's script-facing object; null for a top-level object.
  Object* parent() const { return parent_; }
  Control* parentControl() const;
  void setParent(Object* parent) { parent_ = parent; }
  // The top of the tree (the form), as scripts see it.
  Object& top();
  // The dotted names from the top-level object down to this one.
  std::string fullName() const;

  // The model class name scripts read as BaseClass (upper-cased by the renderers).
  virtual std::string_view baseClass() const { return className(); }

  virtual Value value() const;
  virtual bool setValue(const Value& v, Error& err);
  // Re-reads a bound value; containers refresh their members.
  virtual void Refresh();
  // Takes the object out of its parent and drops its members.
  virtual bool Release();

  static bool isUserEvent(std::string_view name);

  // Reports a successful set to the form's observer (model_observer.h).
  CallStatus setProperty(std::string_view name, const Value& v, Error* err = nullptr) override;
  // The observer of the form this control belongs to, or null.
  class ModelObserver* observer();

 protected:
  // The stored value, for controls whose Value has a type of its own.
  Value value_{std::string()};

  template <class T, class M>
  static void prop(ClassBuilder<T>& c, const char* name, M Control::*member) {
    c.property(name, static_cast<M T::*>(member));
  }
  template <class T>
  static void valueProperty(ClassBuilder<T>& c) {
    c.property(
        "Value", [](const T& o) { return o.value(); },
        [](T& o, const Value& v, Error& err) { return o.setValue(v, err); });
  }

 private:
  Object* outer_ = nullptr;
  Object* parent_ = nullptr;
};

// The model control of an object as scripts see it (a native control or a script object based
// on one); null for anything else.
Control* controlOf(Object* o);
inline Control* controlOf(const Ref<Object>& o) { return controlOf(o.get()); }

}  // namespace host::ui
