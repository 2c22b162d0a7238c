// The native window's questions, messages and shortcut menus.
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "host/ui/fltk_gui_thread.h"
#include "host/ui/fltk_native_window.h"

namespace host::ui::native {

// The answer arrives later through modelTask, not as a return value. The lambda holds its own copy
// of gui_, so the GUI state outlives this object if the window is closed before the question runs.
void FltkFormWindow::askYesNo(const std::string& question, const std::string& caption,
                              std::function<void(bool)> answer) {
  auto gui = gui_;
  auto reply = modelTask([answer](bool yes) { answer(yes); });
  GuiThread::instance().post([gui, question, caption, reply] {
    bool yes;
    // When an answerer is set it decides in place of the user and no dialog opens.
    if (gui->answerer) {
      yes = gui->answerer(question);
    } else {
      fl_message_title(caption.c_str());
      fl_message_icon()->label("?");
      // fl_choice returns the button's position, so 1 is "Yes"; Escape gives 0 and counts as "No".
      // The "%s" keeps a percent sign in the question from being read as a format.
      yes = fl_choice("%s", "No", "Yes", nullptr, question.c_str()) == 1;
    }
    reply(yes);
  });
}

void FltkFormWindow::flashMessage(const std::string& text) {
  auto gui = gui_;
  GuiThread::instance().post([gui, text] {
    // The form's window may have been deleted before this posted work runs.
    if (!gui->window) return;
    auto* note = new Fl_Box(FL_BORDER_BOX, 10, gui->window->h() / 2 - 15, gui->window->w() - 20, 30,
                            nullptr);
    // copy_label keeps its own copy, as the captured text is gone once this lambda is destroyed.
    note->copy_label(text.c_str());
    note->color(FL_YELLOW);
    gui->window->add(note);
    gui->window->redraw();
    Fl::add_timeout(
        2.0,
        [](void* data) {
          auto* box = static_cast<Fl_Box*>(data);
          if (Fl_Group* parent = box->parent()) parent->redraw();
          Fl::delete_widget(box);
        },
        note);
  });
}

void FltkFormWindow::showMessage(const std::string& text, const std::string& caption) {
  auto gui = gui_;
  GuiThread::instance().post([gui, text, caption] { openMessageWindow(*gui, text, caption); });
}

void FltkFormWindow::askText(const std::string& prompt, const std::string& initial,
                             std::function<void(std::optional<std::string>)> answer) {
  auto gui = gui_;
  auto reply = modelTask([answer](std::optional<std::string> text) { answer(text); });
  GuiThread::instance().post([gui, prompt, initial, reply] {
    // An answerer that agrees returns the initial text unchanged; one that refuses counts as a
    // cancel.
    if (gui->answerer) return reply(gui->answerer(prompt) ? std::optional(initial) : std::nullopt);
    // fl_input returns null on cancel, which becomes nullopt, so an empty entry stays distinct
    // from a cancelled one.
    const char* typed = fl_input("%s", initial.c_str(), prompt.c_str());
    reply(typed ? std::optional<std::string>(typed) : std::nullopt);
  });
}

void FltkFormWindow::popupMenu(const std::vector<std::string>& items,
                               std::function<void(int)> chosen) {
  auto gui = gui_;
  auto reply = modelTask([chosen](int index) { chosen(index); });
  GuiThread::instance().post([gui, items, reply] {
    if (gui->answerer) {
      for (size_t i = 0; i < items.size(); ++i)
        if (gui->answerer(items[i])) return reply(int(i + 1));
      return;
    }
    // The one extra entry stays zeroed, as FLTK finds the end of a menu by an item without text.
    std::vector<Fl_Menu_Item> menu(items.size() + 1);
    for (size_t i = 0; i < items.size(); ++i) {
      menu[i] = Fl_Menu_Item{};
      menu[i].text = items[i].c_str();
    }
    menu.back() = Fl_Menu_Item{};
    const Fl_Menu_Item* picked = menu.front().popup(Fl::event_x(), Fl::event_y());
    // The distance from the first entry gives the index, counted from 1: the third item replies 3.
    // Closing the menu without a pick sends no reply.
    if (picked) reply(int(picked - menu.data()) + 1);
  });
}

void FltkFormWindow::openMessageWindow(GuiSide& gui, const std::string& text,
                                       const std::string& caption) {
  // The font must be set before measuring and must match the label size used below.
  fl_font(FL_HELVETICA, 12);
  int w = 0, h = 0;
  fl_measure(text.c_str(), w, h);
  // The first measure, with w at 0, gives the unwrapped width. It is padded and clamped, so 100
  // becomes 220 and 1000 becomes 640, and the second measure wraps at that width to find the
  // height.
  w = std::clamp(w + 40, 220, 640);
  fl_measure(text.c_str(), w, h);
  h = std::max(h, 20);
  auto* box = new Fl_Double_Window(w + 20, h + 70);
  box->copy_label(caption.c_str());
  auto* message = new Fl_Box(FL_NO_BOX, 10, 10, w, h + 10, nullptr);
  message->copy_label(text.c_str());
  message->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_TOP);
  message->labelsize(12);
  auto* ok = new Fl_Return_Button((w + 20) / 2 - 40, h + 32, 80, 26, "OK");
  // delete_widget puts the deletion off until the callback is over, as the button belongs to the
  // window being deleted.
  ok->callback([](Fl_Widget* b, void*) { Fl::delete_widget(b->window()); });
  box->callback([](Fl_Widget* win, void*) { Fl::delete_widget(win); });
  box->end();
  box->set_non_modal();
  if (gui.window && gui.window->shown())
    box->position(gui.window->x() + (gui.window->w() - box->w()) / 2,
                  gui.window->y() + (gui.window->h() - box->h()) / 2);
  box->show();
}

}  // namespace host::ui::native
