// host::ui::Container: what every model object that holds members shares — the base of forms,
// containers, pages, page frames, command and option groups, grids and grid columns. Scripts do
// not create it by name: each of those classes has its own members (a form has no SpecialEffect,
// a container has).
//
// Members are kept in the order they were added; a member is reached by name as a property of
// its container (frmOrder.txtName). The container owns them; removing one clears its Parent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/ui/control.h"

namespace host::ui {

class Container : public Control {
  HOST_CLASS(Container, Control)

 public:
  ~Container() override;

  const std::vector<Ref<Object>>& members() const { return members_; }
  Ref<Object> member(std::string_view name) const;
  // Adds an object (as scripts see it) under the name; false with err when the name is taken or
  // the object is not a model control.
  bool addMember(std::string_view name, const Ref<Object>& child, Error& err) override;
  bool removeMember(Control& child);
  void clearMembers();

  // AddObject(name, class, args...): creates the object (a script class or a model class) and
  // adds it; the new member starts hidden, as on the desktop.
  bool AddObject(std::span<Value> args, Error& err);
  bool RemoveObject(const std::string& name);

  void Refresh() override;
  bool Release() override;
  void Destroy() override { clearMembers(); }

  bool getProperty(std::string_view name, Value& out) const override;
  bool hasProperty(std::string_view name) const override;

 protected:
  // A model object of class T added as a member by the container itself (pages, buttons,
  // columns), visible.
  template <class T>
  T& addOwn(const std::string& name) {
    Ref<T> made = make<T>();
    made->Name = name;
    Error ignored;
    addMember(name, Ref<Object>(made), ignored);
    return *made;
  }
  // Keeps members of class T numbered name1..nameN: adds or removes at the end.
  template <class T>
  void resizeOwn(int count, std::string_view prefix);
  int countOf(std::string_view baseClassName) const;
  // Command and option groups: their buttons numbered prefix1..prefixN, each new one stacked
  // below the last at the group's button size.
  template <class Button>
  void resizeButtons(int count, std::string_view prefix, int step, int width, int height);

  template <class T>
  static void collection(ClassBuilder<T>& c, const char* name) {
    c.property(name, [](const T& o) { return o.membersValue(); });
  }
  Value membersValue() const;
  // What command and option groups show scripts alike.
  template <class T>
  static void describeButtonGroup(ClassBuilder<T>& c);

 private:
  std::vector<Ref<Object>> members_;
};

template <class T>
void Container::resizeOwn(int count, std::string_view prefix) {
  if (count < 0) count = 0;
  while (int(members_.size()) > count) {
    Control* last = controlOf(members_.back());
    if (last) last->setParent(nullptr);
    members_.pop_back();
  }
  while (int(members_.size()) < count)
    addOwn<T>(std::string(prefix) + std::to_string(members_.size() + 1));
}

template <class Button>
void Container::resizeButtons(int count, std::string_view prefix, int step, int width, int height) {
  int before = int(members_.size());
  resizeOwn<Button>(count, prefix);
  for (int i = before; i < int(members_.size()); ++i) {
    Control* b = controlOf(members_[size_t(i)]);
    b->Caption = b->Name;
    b->Left = 5;
    b->Top = 5 + i * step;
    b->Width = width;
    b->Height = height;
  }
}

template <class T>
void Container::describeButtonGroup(ClassBuilder<T>& c) {
  prop(c, "BackStyle", &Control::BackStyle);
  prop(c, "SpecialEffect", &Control::SpecialEffect);
  prop(c, "BorderStyle", &Control::BorderStyle);
  prop(c, "ControlSource", &Control::ControlSource);
  valueProperty(c);
  c.property(
      "ButtonCount", [](const T& o) { return Value(int64_t(o.buttonCount())); },
      [](T& o, const Value& v, Error& err) {
        if (!v.isNumber() || v.number() < 0 || v.number() > 99) {
          err = makeError(kErrInvalidArgument);
          err.details = "ButtonCount takes 0 to 99";
          return false;
        }
        o.setButtonCount(int(v.number()));
        return true;
      });
  collection(c, "Buttons");
}

}  // namespace host::ui
