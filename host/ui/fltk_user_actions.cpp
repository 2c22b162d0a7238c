// What tests and the desktop's own checks do to a native window as a user would, and what they
// read back from it (GUI thread).
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Menu_Item.H>

#include "host/ui/fltk_gui_thread.h"
#include "host/ui/fltk_native_window.h"

namespace host::ui::native {

// Waits for the GUI thread, which is why the lambda may write to the local text by reference.
// Tasks run in the order posted, so an earlier press or type from the same thread has already run
// in the widgets; its effect on the model comes separately, through the poster.
std::string FltkFormWindow::shownText(Control& control) {
  std::string text;
  auto gui = gui_;
  Control* id = &control;
  GuiThread::instance().call([&] {
    auto it = gui->widgets.find(id);
    if (it == gui->widgets.end()) return;
    if (auto* grid = dynamic_cast<GridTable*>(it->second)) {
      // One line per row shown, cells separated by tabs.
      for (const auto& row : grid->data.cells) {
        for (size_t c = 0; c < row.size(); ++c) text += (c ? "\t" : "") + row[c];
        text += '\n';
      }
    } else if (auto* input = dynamic_cast<Fl_Input_*>(it->second)) {
      text = input->value();
    } else if (auto* choice = dynamic_cast<Fl_Choice*>(it->second)) {
      if (const Fl_Menu_Item* item = choice->mvalue()) text = item->label() ? item->label() : "";
    } else if (it->second->label()) {
      text = it->second->label();
    }
  });
  return text;
}

// Returns at once; the task holds its own share of the GUI side and uses the control's address
// only as a key. A control without a widget, or one inactive itself or through its parent, is left
// alone.
void FltkFormWindow::press(Control& control) {
  auto gui = gui_;
  Control* id = &control;
  GuiThread::instance().post([gui, id] {
    auto it = gui->widgets.find(id);
    if (it == gui->widgets.end() || !it->second->active_r()) return;
    if (auto* check = dynamic_cast<Fl_Check_Button*>(it->second)) {
      // No mouse event takes place here, so the button's state is changed by hand before the
      // callback reads it. A radio button goes on and stays on when pressed again; a check box
      // flips.
      if (check->type() == FL_RADIO_BUTTON)
        check->setonly();
      else
        check->value(!check->value());
    }
    it->second->do_callback();
  });
}

// Replaces the whole text rather than adding to it. Setting a value from code does not run an FLTK
// callback, so it is called explicitly to send the edit to the model.
void FltkFormWindow::type(Control& control, const std::string& text) {
  auto gui = gui_;
  Control* id = &control;
  GuiThread::instance().post([gui, id, text] {
    auto it = gui->widgets.find(id);
    auto* input = it == gui->widgets.end() ? nullptr : dynamic_cast<Fl_Input_*>(it->second);
    if (!input || !input->active_r()) return;
    input->value(text.c_str());
    input->do_callback();
  });
}

// Waits, so the answerer is in place before the caller goes on to raise a question.
void FltkFormWindow::answerQuestionsWith(std::function<bool(const std::string&)> answerer) {
  auto gui = gui_;
  GuiThread::instance().call([&] { gui->answerer = answerer; });
}

// Searches the routes, not the widgets, because the right-click action is kept on the route. A
// control whose route has none is passed over without effect.
void FltkFormWindow::rightClick(Control& control) {
  auto gui = gui_;
  Control* id = &control;
  GuiThread::instance().post([gui, id] {
    auto it = gui->routes.begin();
    for (; it != gui->routes.end(); ++it)
      if ((*it)->id == id && (*it)->onRightClick) return (*it)->onRightClick();
  });
}

// Puts the cursor at the end and the mark at the start: start 2 and length 3 give cursor 5, mark
// 2. The model is not told here; it learns the selection when a button's callback calls
// reportSelections.
void FltkFormWindow::selectText(Control& control, size_t start, size_t length) {
  auto gui = gui_;
  Control* id = &control;
  GuiThread::instance().post([gui, id, start, length] {
    auto it = gui->widgets.find(id);
    if (auto* input = it == gui->widgets.end() ? nullptr : dynamic_cast<Fl_Input_*>(it->second))
      input->position(int(start + length), int(start));
  });
}

// The applying flag is not set here, so a changed size is reported to the model as a user's resize
// would be.
void FltkFormWindow::resizeTo(int width, int height) {
  auto gui = gui_;
  GuiThread::instance().post([gui, width, height] {
    if (gui->window) gui->window->size(width, height);
  });
}

void FltkFormWindow::pressCloseBox() {
  auto gui = gui_;
  GuiThread::instance().post([gui] {
    if (gui->window) gui->window->do_callback();
  });
}

// Answers {0, 0} for a control that has no widget.
std::pair<int, int> FltkFormWindow::shownSize(Control& control) {
  std::pair<int, int> size{0, 0};
  auto gui = gui_;
  Control* id = &control;
  GuiThread::instance().call([&] {
    auto it = gui->widgets.find(id);
    if (it != gui->widgets.end()) size = {it->second->w(), it->second->h()};
  });
  return size;
}

}  // namespace host::ui::native
