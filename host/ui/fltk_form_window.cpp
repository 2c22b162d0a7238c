// The native backend of the form model on FLTK and X11: one GUI thread for all windows of the
// process, snapshots of the model handed over without waiting, events posted back to the model.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Tooltip.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "host/ui/containers.h"
#include "host/ui/controls.h"
#include "host/ui/form_window.h"
#include "host/ui/model_observer.h"

namespace host::ui {
namespace {

// What the window shows of one control, read on the model's thread.
struct ControlView {
  enum class Kind { Form, Group, Label, Text, Edit, Button, Check, Choice, Picture, Other };
  Control* id = nullptr;
  Control* parent = nullptr;
  Kind kind = Kind::Other;
  int x = 0, y = 0, w = 0, h = 0;
  std::string caption, text, tooltip, picture;
  bool enabled = true, visible = true, readOnly = false, checked = false;
  std::vector<std::string> items;
  int selected = -1;
  bool cancel = false;
  bool wrap = false, center = false, bold = false;
  int fontPixels = 12;
};

ControlView::Kind kindOf(Control& c) {
  using K = ControlView::Kind;
  if (dynamic_cast<Form*>(&c)) return K::Form;
  if (dynamic_cast<EditBox*>(&c)) return K::Edit;
  if (dynamic_cast<TextBox*>(&c)) return K::Text;
  if (dynamic_cast<Label*>(&c)) return K::Label;
  if (dynamic_cast<CommandButton*>(&c)) return K::Button;
  if (dynamic_cast<CheckBox*>(&c)) return K::Check;
  if (dynamic_cast<ListBox*>(&c)) return K::Choice;
  if (dynamic_cast<Image*>(&c)) return K::Picture;
  if (dynamic_cast<Container*>(&c)) return K::Group;
  return K::Other;
}

std::string valueText(const Value& v) {
  if (v.isText()) return v.str();
  if (v.isNull() || v.isUndefined()) return {};
  return v.text();
}

// The model's line ends (CR, CR LF) as the display's (LF).
std::string displayLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

ControlView snapshot(Control& c) {
  ControlView view;
  view.id = &c;
  view.parent = c.parentControl();
  view.kind = kindOf(c);
  view.x = c.Left, view.y = c.Top, view.w = c.Width, view.h = c.Height;
  view.caption = c.Caption;
  view.tooltip = c.ToolTipText;
  view.picture = c.Picture;
  view.enabled = c.Enabled;
  view.visible = c.Visible;
  view.readOnly = c.ReadOnly;
  view.fontPixels = std::max(8, (c.FontSize * 4 + 2) / 3);  // points at 96 dots an inch
  view.bold = c.FontBold;
  if (auto* label = dynamic_cast<Label*>(&c)) view.wrap = label->WordWrap;
  if (auto* form = dynamic_cast<Form*>(&c)) view.center = form->AutoCenter;
  using K = ControlView::Kind;
  if (view.kind == K::Text || view.kind == K::Edit) view.text = valueText(c.value());
  if (view.kind == K::Edit) view.text = displayLines(view.text);
  if (view.kind == K::Check) {
    Value v = c.value();
    view.checked = v.isLogical() ? v.logical() : v.number() != 0;
  }
  if (view.kind == K::Button) view.cancel = static_cast<CommandButton&>(c).Cancel;
  if (auto* list = dynamic_cast<ListBox*>(&c)) {
    for (int row = 1; row <= list->listCount(); ++row) {
      view.items.push_back(list->listItem(row));
      if (list->selected(row)) view.selected = row - 1;
    }
  }
  return view;
}

void snapshotTree(Control& c, std::vector<ControlView>& out) {
  out.push_back(snapshot(c));
  if (auto* container = dynamic_cast<Container*>(&c))
    for (const auto& member : container->members())
      if (Control* child = controlOf(member)) snapshotTree(*child, out);
}

// The GUI thread and its inbox. Tasks run there in the order posted.
class GuiThread {
 public:
  static GuiThread& instance() {
    static GuiThread gui;
    return gui;
  }
  bool start() {
    std::unique_lock lock(mutex_);
    if (started_) return ready_;
    started_ = true;
    thread_ = std::thread([this] { run(); });
    startedCv_.wait(lock, [this] { return answered_; });
    return ready_;
  }
  void post(std::function<void()> task) {
    bool wake;
    {
      std::lock_guard lock(mutex_);
      // One wake-up for a batch: the GUI thread takes the whole inbox when it wakes.
      wake = inbox_.empty();
      inbox_.push_back(std::move(task));
    }
    if (wake) Fl::awake();
  }
  // Runs the task on the GUI thread and waits for it; never called from the GUI thread.
  void call(std::function<void()> task) {
    std::mutex done_mutex;
    std::condition_variable done_cv;
    bool done = false;
    post([&] {
      task();
      std::lock_guard lock(done_mutex);
      done = true;
      done_cv.notify_one();
    });
    std::unique_lock lock(done_mutex);
    done_cv.wait(lock, [&] { return done; });
  }
  // Ends the GUI thread and closes the connection to the display; windows still open are gone.
  void stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
      ready_ = false;
    }
    Fl::awake();
    thread_.join();
  }
  bool running() {
    std::lock_guard lock(mutex_);
    return ready_;
  }
  ~GuiThread() { stop(); }

 private:
  void run() {
    Fl::lock();
    fl_open_display();
    Fl_Tooltip::enable(1);
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
      answered_ = true;
    }
    startedCv_.notify_all();
    for (;;) {
      Fl::wait(0.25);
      std::vector<std::function<void()>> tasks;
      {
        std::lock_guard lock(mutex_);
        if (quit_) break;
        tasks.swap(inbox_);
      }
      for (auto& task : tasks) task();
    }
    while (Fl_Window* open = Fl::first_window()) open->hide();
    fl_close_display();
    Fl::unlock();
  }

  std::mutex mutex_;
  std::condition_variable startedCv_;
  std::vector<std::function<void()>> inbox_;
  std::thread thread_;
  bool started_ = false, answered_ = false, ready_ = false, quit_ = false;
};

class FltkFormWindow;

// A widget's callback: the widget's state, read on the GUI thread, goes to the model's thread.
struct EventRoute {
  std::function<void(Fl_Widget*)> onEvent;
};

// The part of a window that lives on the GUI thread; the model side reaches it only by posts.
struct GuiSide {
  std::map<Control*, Fl_Widget*> widgets;
  Fl_Double_Window* window = nullptr;
  std::function<bool(const std::string&)> answerer;
  std::vector<std::unique_ptr<EventRoute>> routes;
};

// Shared by both sides: whether the model side still exists when a posted event arrives.
// Both sides of the flag run on the model's thread; an event handler may close the window.
struct Liveness {
  std::atomic<bool> alive = true;
};

class FltkFormWindow : public FormWindow, public ModelObserver {
 private:
  // A task for the model's thread that does nothing once this window is gone.
  template <class F>
  auto modelTask(F f) {
    auto live = live_;
    auto poster = poster_;
    return [live, poster, f](auto... args) {
      poster([live, f, args...] {
        if (live->alive) f(args...);
      });
    };
  }

  // Wires the widget's callback to the model: the control is looked up again on the model's
  // thread, so an event for a control released meanwhile is dropped.
 public:
  FltkFormWindow(Form& form, ModelPoster poster)
      : form_(form), poster_(std::move(poster)), gui_(std::make_shared<GuiSide>()) {
    form_.setModelObserver(this);
    rebuild();
  }
  ~FltkFormWindow() override {
    live_->alive = false;
    if (form_.modelObserver() == this) form_.setModelObserver(nullptr);
    auto gui = gui_;
    GuiThread::instance().post([gui] {
      delete gui->window;
      gui->window = nullptr;
      gui->widgets.clear();
    });
  }

  void propertyChanged(Control& control, std::string_view) override { changed(control); }
  void membersChanged(Container&) override { rebuild(); }

  void changed(Control& control) override {
    ControlView view = snapshot(control);
    auto gui = gui_;
    GuiThread::instance().post([gui, view = std::move(view)] { apply(*gui, view); });
  }
  void refreshAll() override {
    std::vector<ControlView> views;
    snapshotTree(form_, views);
    auto gui = gui_;
    GuiThread::instance().post([gui, views = std::move(views)] {
      for (const auto& view : views) apply(*gui, view);
    });
  }

  void askYesNo(const std::string& question, const std::string& caption,
                std::function<void(bool)> answer) override {
    auto gui = gui_;
    auto reply = modelTask([answer](bool yes) { answer(yes); });
    GuiThread::instance().post([gui, question, caption, reply] {
      bool yes;
      if (gui->answerer) {
        yes = gui->answerer(question);
      } else {
        fl_message_title(caption.c_str());
        fl_message_icon()->label("?");
        yes = fl_choice("%s", "No", "Yes", nullptr, question.c_str()) == 1;
      }
      reply(yes);
    });
  }
  void flashMessage(const std::string& text) override {
    auto gui = gui_;
    GuiThread::instance().post([gui, text] {
      if (!gui->window) return;
      auto* note = new Fl_Box(FL_BORDER_BOX, 10, gui->window->h() / 2 - 15, gui->window->w() - 20,
                              30, nullptr);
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

  std::string shownText(Control& control) override {
    std::string text;
    auto gui = gui_;
    Control* id = &control;
    GuiThread::instance().call([&] {
      auto it = gui->widgets.find(id);
      if (it == gui->widgets.end()) return;
      if (auto* input = dynamic_cast<Fl_Input_*>(it->second)) {
        text = input->value();
      } else if (auto* choice = dynamic_cast<Fl_Choice*>(it->second)) {
        if (const Fl_Menu_Item* item = choice->mvalue()) text = item->label() ? item->label() : "";
      } else if (it->second->label()) {
        text = it->second->label();
      }
    });
    return text;
  }
  void press(Control& control) override {
    auto gui = gui_;
    Control* id = &control;
    GuiThread::instance().post([gui, id] {
      auto it = gui->widgets.find(id);
      if (it == gui->widgets.end() || !it->second->active_r()) return;
      if (auto* check = dynamic_cast<Fl_Check_Button*>(it->second)) check->value(!check->value());
      it->second->do_callback();
    });
  }
  void type(Control& control, const std::string& text) override {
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
  void answerQuestionsWith(std::function<bool(const std::string&)> answerer) override {
    auto gui = gui_;
    GuiThread::instance().call([&] { gui->answerer = answerer; });
  }

 private:
  void rebuild() {
    std::vector<ControlView> views;
    snapshotTree(form_, views);
    auto gui = gui_;
    // Events: the widget's state is read on the GUI thread, then applied on the model's thread.
    auto clicked = modelTask([this](Control* id) {
      if (Control* c = find(id)) {
        Value ignored;
        c->outer().callMethod("Click", {}, ignored);
      }
    });
    auto edited = modelTask([this](Control* id, std::string text) {
      if (Control* c = find(id)) {
        // A box bound to a number takes the number typed; text that is none leaves it alone.
        Value typed(text);
        if (Value old = c->value(); old.isNumber()) {
          std::optional<double> n = typed.toNumber();
          if (!n) return;
          typed = Value(*n, 0);
        }
        Error err;
        c->setValue(typed, err);
        Value ignored;
        c->outer().callMethod("InteractiveChange", {}, ignored);
      }
    });
    auto toggled = modelTask([this](Control* id, bool on) {
      if (Control* c = find(id)) {
        Error err;
        c->setValue(Value(on), err);
        Value ignored;
        c->outer().callMethod("InteractiveChange", {}, ignored);
        c->outer().callMethod("Click", {}, ignored);
      }
    });
    auto chosen = modelTask([this](Control* id, int row) {
      if (auto* list = dynamic_cast<ListBox*>(find(id))) {
        for (int r = 1; r <= list->listCount(); ++r) list->setSelected(r, r == row);
        Value ignored;
        list->outer().callMethod("InteractiveChange", {}, ignored);
      }
    });
    GuiThread::instance().post([gui, views = std::move(views), clicked, edited, toggled, chosen] {
      delete gui->window;
      gui->window = nullptr;
      gui->widgets.clear();
      gui->routes.clear();
      build(*gui, views, clicked, edited, toggled, chosen);
    });
  }

  // The control with this address if it is still in the form's tree (model thread).
  Control* find(Control* id) {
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

  template <class Click, class Edit, class Toggle, class Choose>
  static void build(GuiSide& gui, const std::vector<ControlView>& views, Click clicked, Edit edited,
                    Toggle toggled, Choose chosen) {
    using K = ControlView::Kind;
    std::map<Control*, std::pair<int, int>> origin;  // window coordinates of a container
    for (const auto& view : views) {
      if (view.kind == K::Form) {
        gui.window = new Fl_Double_Window(view.w, view.h);
        gui.window->end();
        // No close box action: a model form closes by its own controls.
        gui.window->callback([](Fl_Widget*, void*) {});
        gui.widgets[view.id] = gui.window;
        origin[view.id] = {0, 0};
        apply(gui, view);
        continue;
      }
      if (!gui.window) return;
      auto parent = origin.find(view.parent);
      if (parent == origin.end()) continue;
      int x = parent->second.first + view.x, y = parent->second.second + view.y;
      Fl_Widget* widget = nullptr;
      switch (view.kind) {
        case K::Group:
          widget = new Fl_Box(FL_NO_BOX, x, y, view.w, view.h, nullptr);
          origin[view.id] = {x, y};
          break;
        case K::Label:
          widget = new Fl_Box(FL_NO_BOX, x, y, view.w, view.h, nullptr);
          widget->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | (view.wrap ? FL_ALIGN_WRAP : 0));
          break;
        case K::Text:
        case K::Edit: {
          auto* input = view.kind == K::Edit ? new Fl_Multiline_Input(x, y, view.w, view.h)
                                             : new Fl_Input(x, y, view.w, view.h);
          input->when(FL_WHEN_CHANGED);
          auto* route = own(gui, EventRoute{[edited, id = view.id](Fl_Widget* w) {
                              edited(id, std::string(static_cast<Fl_Input_*>(w)->value()));
                            }});
          input->callback(dispatch, route);
          widget = input;
          break;
        }
        case K::Button: {
          auto* button = new Fl_Button(x, y, view.w, view.h);
          auto* route = own(gui, EventRoute{[clicked, id = view.id](Fl_Widget*) { clicked(id); }});
          button->callback(dispatch, route);
          widget = button;
          break;
        }
        case K::Check: {
          auto* check = new Fl_Check_Button(x, y, view.w, view.h);
          auto* route = own(gui, EventRoute{[toggled, id = view.id](Fl_Widget* w) {
                              toggled(id, static_cast<Fl_Check_Button*>(w)->value() != 0);
                            }});
          check->callback(dispatch, route);
          widget = check;
          break;
        }
        case K::Choice: {
          auto* choice = new Fl_Choice(x, y, view.w, view.h);
          auto* route = own(gui, EventRoute{[chosen, id = view.id](Fl_Widget* w) {
                              chosen(id, static_cast<Fl_Choice*>(w)->value() + 1);
                            }});
          choice->callback(dispatch, route);
          widget = choice;
          break;
        }
        case K::Picture:
          widget = new Fl_Box(FL_OVAL_BOX, x, y, view.w, view.h, nullptr);
          break;
        default:
          continue;
      }
      gui.window->add(widget);
      gui.widgets[view.id] = widget;
      apply(gui, view);
    }
  }

  static EventRoute* own(GuiSide& gui, EventRoute route) {
    gui.routes.push_back(std::make_unique<EventRoute>(std::move(route)));
    return gui.routes.back().get();
  }
  static void dispatch(Fl_Widget* w, void* data) { static_cast<EventRoute*>(data)->onEvent(w); }

  // Shows a snapshot in its widget (GUI thread).
  static void apply(GuiSide& gui, const ControlView& view) {
    auto it = gui.widgets.find(view.id);
    if (it == gui.widgets.end()) return;
    Fl_Widget* w = it->second;
    using K = ControlView::Kind;
    if (view.kind == K::Form) {
      gui.window->copy_label(view.caption.c_str());
      gui.window->size(view.w, view.h);
      if (view.visible && !gui.window->shown()) {
        if (view.center) gui.window->position((Fl::w() - view.w) / 2, (Fl::h() - view.h) / 2);
        gui.window->show();
      }
      if (!view.visible && gui.window->shown()) gui.window->hide();
      return;
    }
    if (view.kind == K::Text || view.kind == K::Edit) {
      auto* input = static_cast<Fl_Input_*>(w);
      if (view.text != input->value()) {
        input->value(view.text.c_str());
        if (view.kind == K::Edit) input->position(input->size());  // the newest line in sight
      }
      input->readonly(view.readOnly);
      if (view.readOnly) input->visible_focus(0);
    } else if (view.kind == K::Check) {
      static_cast<Fl_Check_Button*>(w)->value(view.checked);
      w->copy_label(view.caption.c_str());
    } else if (view.kind == K::Choice) {
      auto* choice = static_cast<Fl_Choice*>(w);
      choice->clear();
      for (const auto& item : view.items) {
        // Menu texts treat '/', '&' and '_' specially: each row is added as one plain item.
        int at = choice->add("x");
        choice->replace(at, item.c_str());
      }
      if (view.selected >= 0) choice->value(view.selected);
    } else if (view.kind == K::Picture) {
      std::string picture = view.picture;
      std::transform(picture.begin(), picture.end(), picture.begin(), ::tolower);
      w->color(picture.find("red") != std::string::npos ? FL_RED : FL_DARK3);
    } else {
      w->copy_label(view.caption.c_str());
    }
    w->labelsize(view.fontPixels);
    w->labelfont(view.bold ? FL_HELVETICA_BOLD : FL_HELVETICA);
    if (auto* input = dynamic_cast<Fl_Input_*>(w)) input->textsize(view.fontPixels);
    if (auto* choice = dynamic_cast<Fl_Choice*>(w)) choice->textsize(view.fontPixels);
    if (view.tooltip.empty())
      w->tooltip(nullptr);
    else
      w->copy_tooltip(view.tooltip.c_str());
    if (view.enabled)
      w->activate();
    else
      w->deactivate();
    if (view.visible)
      w->show();
    else
      w->hide();
    w->redraw();
    if (gui.window) gui.window->redraw();
  }

  Form& form_;
  ModelPoster poster_;
  std::shared_ptr<GuiSide> gui_;
  std::shared_ptr<Liveness> live_ = std::make_shared<Liveness>();
};

}  // namespace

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
