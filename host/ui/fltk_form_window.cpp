// The native backend of the form model on FLTK and X11: one GUI thread for all windows of the
// process, snapshots of the model handed over without waiting, events posted back to the model.
// The window of one form: fltk_native_window.h; its widgets are made in fltk_window_build.cpp,
// shown in fltk_window_apply.cpp; the user's events reach the model in fltk_model_events.cpp.
#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <cstdlib>
#include <mutex>

#include "host/ui/containers.h"
#include "host/ui/fltk_gui_thread.h"
#include "host/ui/fltk_native_window.h"
#include "host/ui/form_window.h"

namespace host::ui {
namespace native {

FltkFormWindow::FltkFormWindow(Form& form, ModelPoster poster)
    : form_(form), poster_(std::move(poster)), gui_(std::make_shared<GuiSide>()) {
  form_.setModelObserver(this);
  rebuild();
}

FltkFormWindow::~FltkFormWindow() {
  live_->alive = false;
  if (form_.modelObserver() == this) form_.setModelObserver(nullptr);
  auto gui = gui_;
  GuiThread::instance().post([gui] {
    delete gui->window;
    gui->window = nullptr;
    gui->widgets.clear();
  });
}

void FltkFormWindow::propertyChanged(Control& control, std::string_view) { changed(control); }

void FltkFormWindow::membersChanged(Container&) {
  kinds_.clear();
  rebuild();
}

void FltkFormWindow::changed(Control& control) {
  auto known = kinds_.find(&control);
  if (known == kinds_.end()) known = kinds_.emplace(&control, kindOf(control)).first;
  ControlView view = snapshot(control, known->second);
  bool post;
  {
    std::lock_guard lock(pending_->mutex);
    pending_->views.insert_or_assign(&control, std::move(view));
    post = !pending_->posted;
    pending_->posted = true;
  }
  if (!post) return;
  auto gui = gui_;
  auto pending = pending_;
  GuiThread::instance().post([gui, pending] {
    std::map<Control*, ControlView> views;
    {
      std::lock_guard lock(pending->mutex);
      views.swap(pending->views);
      pending->posted = false;
    }
    for (const auto& [id, view] : views) apply(*gui, view);
  });
}

void FltkFormWindow::refreshAll() {
  std::vector<ControlView> views;
  snapshotTree(form_, views);
  auto gui = gui_;
  GuiThread::instance().post([gui, views = std::move(views)] {
    for (const auto& view : views) apply(*gui, view);
  });
}

void FltkFormWindow::rebuild() {
  std::vector<ControlView> views;
  snapshotTree(form_, views);
  auto gui = gui_;
  ModelEvents events = modelEvents();
  GuiThread::instance().post([gui, views = std::move(views), events] {
    delete gui->window;
    gui->window = nullptr;
    gui->cancel = nullptr;
    gui->widgets.clear();
    gui->origins.clear();
    gui->routes.clear();
    build(*gui, views, events);
  });
}

Control* FltkFormWindow::find(Control* id) {
  Control* found = nullptr;
  std::function<void(Control&)> walk = [&](Control& c) {
    if (&c == id) found = &c;
    if (auto* container = dynamic_cast<Container*>(&c))
      for (const auto& member : container->members())
        if (Control* child = controlOf(member); child && !found) walk(*child);
  };
  walk(form_);
  return found;
}

}  // namespace native

using native::FltkFormWindow;
using native::GuiThread;

bool displayAvailable() {
  static std::once_flag once;
  static bool available = false;
  std::call_once(once, [] {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return;
    // Asked of Xlib first: FLTK ends the program when it cannot open the display.
    if (Display* probe = XOpenDisplay(name)) {
      XCloseDisplay(probe);
      available = GuiThread::instance().start();
    }
  });
  return available;
}

std::unique_ptr<FormWindow> openFormWindow(Form& form, FormWindow::ModelPoster poster) {
  if (!displayAvailable() || !GuiThread::instance().running() || !poster) return nullptr;
  return std::make_unique<FltkFormWindow>(form, std::move(poster));
}

void closeDisplay() { GuiThread::instance().stop(); }

void flushDisplay() {
  if (!displayAvailable() || !GuiThread::instance().running()) return;
  GuiThread::instance().call([] {
    Fl::flush();
    XSync(fl_display, False);
  });
}

}  // namespace host::ui
