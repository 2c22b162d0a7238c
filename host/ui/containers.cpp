// Forms, containers, page frames and pages, command and option groups.
#include "host/ui/containers.h"

#include "host/ui/controls.h"

namespace host::ui {

namespace {

// Sets the starting sizes and values of forms, containers, page frames and groups and lists what
// each class shows to scripts. Page frames and groups build two members in their constructors and
// change the number through setPageCount or setButtonCount, which add or remove at the end of the
// list inherited from Container. Captions and positions are given just to the newly made members,
// so what scripts changed on earlier ones stays.
template <class T>
void groupMembers(ClassBuilder<T>& c) {
  // The pointer to a Control member is converted to one of T, to suit a builder made for T.
  c.property("Caption", static_cast<std::string T::*>(&Control::Caption));
}

}  // namespace

Form::Form() {
  Name = "Form1";
  Caption = "Form1";
  Width = 375;
  Height = 250;
  BorderStyle = 3;
}

bool Form::Release() {
  // Set before the members go, so released() already answers true while the tree is being taken
  // apart.
  released_ = true;
  Visible = false;
  return Container::Release();
}

HOST_DEFINE_CLASS(Form, "Form")

void Form::describe(ClassBuilder<Form>& c) {
  groupMembers(c);
  prop(c, "BorderStyle", &Control::BorderStyle);
  prop(c, "Picture", &Control::Picture);
  c.property("ScaleMode", &Form::ScaleMode)
      .property("AutoCenter", &Form::AutoCenter)
      .property("WindowState", &Form::WindowState)
      .property("WindowType", &Form::WindowType)
      .property("Closable", &Form::Closable)
      .property("MaxButton", &Form::MaxButton)
      .property("MinWidth", &Form::MinWidth)
      .property("MinHeight", &Form::MinHeight);
  c.method("Show", &Form::Show).method("Hide", &Form::Hide);
}

HOST_DEFINE_CLASS(PlainContainer, "Container")

void PlainContainer::describe(ClassBuilder<PlainContainer>& c) {
  prop(c, "BackStyle", &Control::BackStyle);
  prop(c, "SpecialEffect", &Control::SpecialEffect);
  prop(c, "Picture", &Control::Picture);
}

HOST_DEFINE_CLASS(Page, "Page")

void Page::describe(ClassBuilder<Page>& c) {
  groupMembers(c);
  prop(c, "Picture", &Control::Picture);
  c.property("PageOrder", &Page::PageOrder);
}

PageFrame::PageFrame() {
  Width = 241;
  Height = 169;
  SpecialEffect = 0;
  setPageCount(2);
}

void PageFrame::setPageCount(int n) {
  int before = pageCount();
  resizeOwn<Page>(n, "Page");
  for (int i = before; i < pageCount(); ++i) {
    // The loop starts at the old count, so the cast to Page rests on resizeOwn<Page> having just
    // made these members. Going from 2 pages to 3 touches Page3 alone and gives it PageOrder 3.
    Control* p = controlOf(members()[size_t(i)]);
    p->Caption = p->Name;
    static_cast<Page*>(p)->PageOrder = i + 1;
  }
  // Shrinking from 3 pages to 1 while ActivePage is 3 moves it to 1.
  if (ActivePage > pageCount()) ActivePage = pageCount();
}

Ref<Object> PageFrame::pageInOrder(int order) const {
  // Members that are not pages are skipped, and the first match wins when two pages share an
  // order. With orders 5, 2, 3, asking for 1 matches none and falls back to the first page.
  for (const Ref<Object>& m : members())
    if (auto* p = dynamic_cast<Page*>(controlOf(m)); p && p->PageOrder == order) return m;
  if (order >= 1 && order <= pageCount()) return members()[size_t(order - 1)];
  return {};
}

HOST_DEFINE_CLASS(PageFrame, "PageFrame")

void PageFrame::describe(ClassBuilder<PageFrame>& c) {
  prop(c, "SpecialEffect", &Control::SpecialEffect);
  c.property(
      "PageCount", [](const PageFrame& o) { return Value(int64_t(o.pageCount())); },
      [](PageFrame& o, const Value& v, Error& err) {
        if (!v.isNumber() || v.number() < 0 || v.number() > 99) {
          err = makeError(kErrInvalidArgument);
          err.details = "PageCount takes 0 to 99";
          return false;
        }
        o.setPageCount(int(v.number()));
        return true;
      });
  c.property("ActivePage", &PageFrame::ActivePage)
      .property("Tabs", &PageFrame::Tabs)
      .property("TabStyle", &PageFrame::TabStyle);
  collection(c, "Pages");
}

CommandGroup::CommandGroup() {
  Width = 94;
  Height = 66;
  value_ = Value(int64_t(1));
  setButtonCount(2);
}

// Each button sits 28 below the last: two have Top 5 and 33 and end at 60, inside the
// constructor's Height of 66.
void CommandGroup::setButtonCount(int n) { resizeButtons<CommandButton>(n, "Command", 28, 84, 27); }

HOST_DEFINE_CLASS(CommandGroup, "CommandGroup")

void CommandGroup::describe(ClassBuilder<CommandGroup>& c) { describeButtonGroup(c); }

OptionGroup::OptionGroup() {
  Width = 71;
  Height = 46;
  value_ = Value(int64_t(1));
  setButtonCount(2);
}

// Two buttons have Top 5 and 24 and end at 41, inside the constructor's Height of 46.
void OptionGroup::setButtonCount(int n) { resizeButtons<OptionButton>(n, "Option", 19, 61, 17); }

int OptionGroup::indexOf(const Control& button) const {
  // Compares native controls, so a button wrapped by a script object is found as well.
  for (size_t i = 0; i < members().size(); ++i)
    if (controlOf(members()[i]) == &button) return int(i + 1);
  return 0;
}

HOST_DEFINE_CLASS(OptionGroup, "OptionGroup")

void OptionGroup::describe(ClassBuilder<OptionGroup>& c) { describeButtonGroup(c); }

}  // namespace host::ui
