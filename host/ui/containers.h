// The model's container classes: forms, containers, page frames and pages, command and option
// groups.
#pragma once

#include "host/ui/container.h"
#include "host/ui/model_observer.h"

namespace host::ui {

class Form : public Container {
  HOST_CLASS(Form, Container)

 public:
  Form();
  int ScaleMode = 3;  // 3 pixels, 0 foxels
  bool AutoCenter = false;
  int WindowState = 0;
  int WindowType = 0;
  // The window's close box and maximise button; the least size it can be made (-1: none).
  bool Closable = true, MaxButton = true;
  int MinWidth = -1, MinHeight = -1;
  bool released() const { return released_; }
  // Shows the form; without a display nothing opens, the model only records it.
  void Show(int style) {
    (void)style;
    Visible = true;
  }
  void Hide() { Visible = false; }
  bool Release() override;

  // The display that follows this form's tree, or null; not owned.
  void setModelObserver(ModelObserver* observer) { observer_ = observer; }
  ModelObserver* modelObserver() const { return observer_; }

 private:
  bool released_ = false;
  ModelObserver* observer_ = nullptr;
};

// The class scripts create as "Container".
class PlainContainer : public Container {
  HOST_CLASS(PlainContainer, Container)

 public:
  PlainContainer() {
    Width = 200;
    Height = 200;
  }
};

class Page : public Container {
  HOST_CLASS(Page, Container)

 public:
  int PageOrder = 1;
};

class PageFrame : public Container {
  HOST_CLASS(PageFrame, Container)

 public:
  PageFrame();
  int ActivePage = 1;
  bool Tabs = true;
  int TabStyle = 0;
  int pageCount() const { return int(members().size()); }
  void setPageCount(int n);
  // The page whose PageOrder is order (1-based), or, when no page has it, the one at that
  // position; null when out of range.
  Ref<Object> pageInOrder(int order) const;
};

class CommandGroup : public Container {
  HOST_CLASS(CommandGroup, Container)

 public:
  CommandGroup();
  int buttonCount() const { return int(members().size()); }
  void setButtonCount(int n);
};

class OptionGroup : public Container {
  HOST_CLASS(OptionGroup, Container)

 public:
  OptionGroup();
  int buttonCount() const { return int(members().size()); }
  void setButtonCount(int n);
  // The position (1-based) of a member button, 0 when it is not one.
  int indexOf(const Control& button) const;
};

}  // namespace host::ui
