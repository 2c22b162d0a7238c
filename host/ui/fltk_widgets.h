// The display's widgets a form's window is made of, and the part of the window that lives on the
// GUI thread.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Table.H>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/ui/fltk_control_view.h"
#include "host/ui/grid.h"

namespace host::ui::native {

// A widget's callback: the widget's state, read on the GUI thread, goes to the model's thread.
struct EventRoute {
  Control* id = nullptr;
  std::function<void(Fl_Widget*)> onEvent;
  std::function<void()> onRightClick;
};

// A form's window: tells the model when the user resized it or asked it to close.
class FormWin : public Fl_Double_Window {
 public:
  FormWin(int w, int h) : Fl_Double_Window(w, h) {}
  std::function<void(int, int)> onResized;
  bool applying = false;  // a size set from the model is not reported back
  void resize(int x, int y, int w, int h) override {
    bool sized = w != this->w() || h != this->h();
    Fl_Double_Window::resize(x, y, w, h);
    if (sized && !applying && onResized) onResized(w, h);
  }
  // Ctrl+W is the close box's key, as Esc is.
  int handle(int event) override {
    if (event == FL_SHORTCUT && Fl::event_state(FL_CTRL) && Fl::event_key() == 'w') {
      do_callback();
      return 1;
    }
    return Fl_Double_Window::handle(event);
  }
};

// A widget that reports a right click (the model's RightClick) besides its own events.
template <class Base>
class RightClickable : public Base {
 public:
  using Base::Base;
  std::function<void(int x, int y)> onRightClick;
  int handle(int event) override {
    if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE && onRightClick) {
      onRightClick(Fl::event_x(), Fl::event_y());
      return 1;
    }
    return Base::handle(event);
  }
};

// A label: a click on it is the model's Click (a link label opens its link).
class ClickBox : public Fl_Box {
 public:
  using Fl_Box::Fl_Box;
  int handle(int event) override {
    if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE) return 1;
    if (event == FL_RELEASE && Fl::event_button() == FL_LEFT_MOUSE && Fl::event_inside(this)) {
      do_callback();
      return 1;
    }
    return Fl_Box::handle(event);
  }
};

// A grid: the snapshot's rows drawn as cells, a multi-line cell wrapped to its height.
class GridTable : public Fl_Table {
 public:
  GridTable(int x, int y, int w, int h) : Fl_Table(x, y, w, h) {
    col_header(1);
    end();
  }
  Grid::Rows data;
  Fl_Font face = FL_HELVETICA;
  int pixels = 12;
  std::function<void(int column)> onRightClick;

  void show(const ControlView& view);
  int handle(int event) override;

 protected:
  void draw_cell(TableContext context, int r, int c, int x, int y, int w, int h) override;
};

// The part of a window that lives on the GUI thread; the model side reaches it only by posts.
struct GuiSide {
  std::map<Control*, Fl_Widget*> widgets;
  std::map<Control*, std::pair<int, int>> origins;  // window coordinates of each container
  FormWin* window = nullptr;
  Fl_Widget* cancel = nullptr;  // the button Esc presses
  std::function<bool(const std::string&)> answerer;
  std::vector<std::unique_ptr<EventRoute>> routes;
};

}  // namespace host::ui::native
