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
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Table.H>
#include <FL/Fl_Tooltip.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/ui/containers.h"
#include "host/ui/controls.h"
#include "host/ui/form_window.h"
#include "host/ui/grid.h"
#include "host/ui/model_observer.h"

namespace host::ui {
namespace {

// What the window shows of one control, read on the model's thread.
struct ControlView {
  enum class Kind {
    Form,
    Group,
    Label,
    Text,
    Edit,
    Button,
    Check,
    Option,
    Choice,
    Picture,
    Grid,
    Other
  };
  Control* id = nullptr;
  Control* parent = nullptr;
  Kind kind = Kind::Other;
  int x = 0, y = 0, w = 0, h = 0;
  std::string caption, text, tooltip, picture;
  bool enabled = true, visible = true, readOnly = false, checked = false;
  std::vector<std::string> items;
  int selected = -1;
  bool cancel = false, isDefault = false;
  bool wrap = false, center = false, bold = false, italic = false;
  int fontPixels = 12;
  std::string fontName;
  int foreColor = 0;  // the model's colour number: red + 256 green + 65536 blue
  // Forms: a close box, a size the user may change, the least size.
  bool closable = true, sizable = false;
  int minW = -1, minH = -1;
  // Edit boxes: the tab key types a tab.
  bool tabs = false;
  // Grids: headers, rows of cells, column widths and the row and header heights.
  Grid::Rows grid;
  std::vector<int> columnWidths;
  int rowHeight = 16, headerHeight = 19;
};

// The display's face for a model font name, with its bold and italic variants.
Fl_Font faceOf(const std::string& name, bool bold, bool italic) {
  std::string lowered = name;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), ::tolower);
  Fl_Font base = FL_HELVETICA;
  if (lowered.find("courier") != std::string::npos || lowered.find("mono") != std::string::npos)
    base = FL_COURIER;
  else if (lowered.find("times") != std::string::npos || lowered.find("serif") == 0)
    base = FL_TIMES;
  return base + (bold ? FL_BOLD : 0) + (italic ? FL_ITALIC : 0);
}

// A caption as the display draws it: the model's hot key mark "\<" before a letter becomes
// the display's underlined shortcut, a plain '&' stays one.
std::string displayCaption(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      out += "&&";
    } else if (caption[i] == '\\' && i + 1 < caption.size() && caption[i + 1] == '<') {
      out += '&';
      ++i;
    } else {
      out += caption[i];
    }
  }
  return out;
}

// The byte offset in the model's text (CR LF or CR line ends) of an offset in the display's
// text (LF line ends).
size_t modelOffset(const std::string& model, size_t displayOffset) {
  size_t i = 0;
  for (size_t shown = 0; shown < displayOffset && i < model.size(); ++shown) {
    if (model[i] == '\r' && i + 1 < model.size() && model[i + 1] == '\n') ++i;
    ++i;
  }
  return i;
}

ControlView::Kind kindOf(Control& c) {
  using K = ControlView::Kind;
  if (dynamic_cast<Form*>(&c)) return K::Form;
  if (dynamic_cast<EditBox*>(&c)) return K::Edit;
  if (dynamic_cast<TextBox*>(&c)) return K::Text;
  if (dynamic_cast<Label*>(&c)) return K::Label;
  if (dynamic_cast<CommandButton*>(&c)) return K::Button;
  if (dynamic_cast<CheckBox*>(&c)) return K::Check;
  if (dynamic_cast<OptionButton*>(&c)) return K::Option;
  if (dynamic_cast<Grid*>(&c)) return K::Grid;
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

// What the window needs of a control, read on the model's thread; kind is kindOf(c). Kept
// cheap, as a busy server's window is told of several changes per request: the work of turning
// it into the display's form (line ends, faces) is done on the GUI thread.
ControlView snapshot(Control& c, ControlView::Kind kind) {
  using K = ControlView::Kind;
  ControlView view;
  view.id = &c;
  view.parent = c.parentControl();
  view.kind = kind;
  view.x = c.Left, view.y = c.Top, view.w = c.Width, view.h = c.Height;
  view.caption = c.Caption;
  view.tooltip = c.ToolTipText;
  view.picture = c.Picture;
  view.enabled = c.Enabled;
  view.visible = c.Visible;
  view.readOnly = c.ReadOnly;
  view.fontPixels = std::max(8, (c.FontSize * 4 + 2) / 3);  // points at 96 dots an inch
  view.bold = c.FontBold;
  view.italic = c.FontItalic;
  view.foreColor = c.ForeColor;
  view.fontName = c.FontName;
  switch (kind) {
    case K::Form: {
      auto& form = static_cast<Form&>(c);
      view.center = form.AutoCenter;
      view.closable = form.Closable;
      view.sizable = form.BorderStyle == 3;
      view.minW = form.MinWidth;
      view.minH = form.MinHeight;
      break;
    }
    case K::Label:
      view.wrap = static_cast<Label&>(c).WordWrap;
      break;
    case K::Edit:
      view.tabs = static_cast<EditBox&>(c).AllowTabs;
      view.text = valueText(c.value());
      break;
    case K::Text:
      view.text = valueText(c.value());
      break;
    case K::Check:
    case K::Option: {
      Value v = c.value();
      view.checked = v.isLogical() ? v.logical() : v.number() != 0;
      break;
    }
    case K::Button:
      view.cancel = static_cast<CommandButton&>(c).Cancel;
      view.isDefault = static_cast<CommandButton&>(c).Default;
      break;
    case K::Choice: {
      auto& list = static_cast<ListBox&>(c);
      for (int row = 1; row <= list.listCount(); ++row) {
        view.items.push_back(list.listItem(row));
        if (list.selected(row)) view.selected = row - 1;
      }
      break;
    }
    case K::Grid: {
      auto& grid = static_cast<Grid&>(c);
      // The latest records: a log of millions is browsed from its end.
      view.grid = grid.visibleRows(1000);
      for (const auto& member : grid.members())
        if (Control* column = controlOf(member)) view.columnWidths.push_back(column->Width);
      view.rowHeight = grid.RowHeight;
      view.headerHeight = grid.HeaderHeight;
      break;
    }
    default:
      break;
  }
  return view;
}

ControlView snapshot(Control& c) { return snapshot(c, kindOf(c)); }

void snapshotTree(Control& c, std::vector<ControlView>& out) {
  out.push_back(snapshot(c));
  if (dynamic_cast<Grid*>(&c)) return;  // its columns are drawn by the grid itself
  if (auto* container = dynamic_cast<Container*>(&c))
    for (const auto& member : container->members())
      if (Control* child = controlOf(member)) snapshotTree(*child, out);
}

// The GUI thread and its inbox. Tasks run there in the order posted.
class GuiThread {
 public:
  static constexpr std::chrono::milliseconds kFrame{100};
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
    auto drawn = std::chrono::steady_clock::now();
    for (;;) {
      // A frame at most every kFrame: a busy server changes its window thousands of times a
      // second; what changed meanwhile is applied in one batch and drawn once.
      std::this_thread::sleep_until(drawn + kFrame);
      Fl::wait(0.25);  // draws what changed, then waits for an event or a post
      drawn = std::chrono::steady_clock::now();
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

  void show(const ControlView& view) {
    data = view.grid;
    face = faceOf(view.fontName, view.bold, view.italic);
    pixels = view.fontPixels;
    cols(int(data.headers.size()));
    for (int c = 0; c < cols(); ++c)
      col_width(c, c < int(view.columnWidths.size()) ? view.columnWidths[size_t(c)] : 80);
    col_header_height(view.headerHeight);
    rows(int(data.cells.size()));
    row_height_all(view.rowHeight);
    // The latest record in sight, as the browser opens past the last one.
    if (rows() > 0) row_position(rows() - 1);
    redraw();
  }
  int handle(int event) override {
    if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE && onRightClick) {
      int row = 0, col = 0;
      ResizeFlag flag;
      if (cursor2rowcol(row, col, flag) == CONTEXT_CELL) onRightClick(col);
      return 1;
    }
    return Fl_Table::handle(event);
  }

 protected:
  void draw_cell(TableContext context, int r, int c, int x, int y, int w, int h) override {
    if (context == CONTEXT_COL_HEADER) {
      fl_push_clip(x, y, w, h);
      fl_draw_box(FL_THIN_UP_BOX, x, y, w, h, FL_BACKGROUND_COLOR);
      fl_color(FL_FOREGROUND_COLOR);
      fl_font(FL_HELVETICA_BOLD, pixels);
      if (c < int(data.headers.size()))
        fl_draw(data.headers[size_t(c)].c_str(), x + 3, y, w - 6, h, FL_ALIGN_LEFT);
      fl_pop_clip();
    } else if (context == CONTEXT_CELL) {
      fl_push_clip(x, y, w, h);
      fl_color(FL_WHITE);
      fl_rectf(x, y, w, h);
      fl_color(FL_FOREGROUND_COLOR);
      fl_font(face, pixels);
      if (r < int(data.cells.size()) && c < int(data.cells[size_t(r)].size())) {
        std::string text = displayLines(data.cells[size_t(r)][size_t(c)]);
        bool lines = h > 2 * pixels + 4;
        if (!lines) std::replace(text.begin(), text.end(), '\n', ' ');
        fl_draw(text.c_str(), x + 3, y + 1, w - 6, h - 2,
                Fl_Align(FL_ALIGN_LEFT | FL_ALIGN_TOP | (lines ? FL_ALIGN_WRAP : 0)), nullptr, 0);
      }
      fl_color(FL_LIGHT2);
      fl_rect(x, y, w, h);
      fl_pop_clip();
    }
  }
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
  void membersChanged(Container&) override {
    kinds_.clear();
    rebuild();
  }

  void changed(Control& control) override {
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
  void press(Control& control) override {
    auto gui = gui_;
    Control* id = &control;
    GuiThread::instance().post([gui, id] {
      auto it = gui->widgets.find(id);
      if (it == gui->widgets.end() || !it->second->active_r()) return;
      if (auto* check = dynamic_cast<Fl_Check_Button*>(it->second)) {
        if (check->type() == FL_RADIO_BUTTON)
          check->setonly();
        else
          check->value(!check->value());
      }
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

  void showMessage(const std::string& text, const std::string& caption) override {
    auto gui = gui_;
    GuiThread::instance().post([gui, text, caption] { openMessageWindow(*gui, text, caption); });
  }
  void askText(const std::string& prompt, const std::string& initial,
               std::function<void(std::optional<std::string>)> answer) override {
    auto gui = gui_;
    auto reply = modelTask([answer](std::optional<std::string> text) { answer(text); });
    GuiThread::instance().post([gui, prompt, initial, reply] {
      if (gui->answerer)
        return reply(gui->answerer(prompt) ? std::optional(initial) : std::nullopt);
      const char* typed = fl_input("%s", initial.c_str(), prompt.c_str());
      reply(typed ? std::optional<std::string>(typed) : std::nullopt);
    });
  }
  void popupMenu(const std::vector<std::string>& items, std::function<void(int)> chosen) override {
    auto gui = gui_;
    auto reply = modelTask([chosen](int index) { chosen(index); });
    GuiThread::instance().post([gui, items, reply] {
      if (gui->answerer) {
        for (size_t i = 0; i < items.size(); ++i)
          if (gui->answerer(items[i])) return reply(int(i + 1));
        return;
      }
      std::vector<Fl_Menu_Item> menu(items.size() + 1);
      for (size_t i = 0; i < items.size(); ++i) {
        menu[i] = Fl_Menu_Item{};
        menu[i].text = items[i].c_str();
      }
      menu.back() = Fl_Menu_Item{};
      const Fl_Menu_Item* picked = menu.front().popup(Fl::event_x(), Fl::event_y());
      if (picked) reply(int(picked - menu.data()) + 1);
    });
  }
  void rightClick(Control& control) override {
    auto gui = gui_;
    Control* id = &control;
    GuiThread::instance().post([gui, id] {
      auto it = gui->routes.begin();
      for (; it != gui->routes.end(); ++it)
        if ((*it)->id == id && (*it)->onRightClick) return (*it)->onRightClick();
    });
  }
  void selectText(Control& control, size_t start, size_t length) override {
    auto gui = gui_;
    Control* id = &control;
    GuiThread::instance().post([gui, id, start, length] {
      auto it = gui->widgets.find(id);
      if (auto* input = it == gui->widgets.end() ? nullptr : dynamic_cast<Fl_Input_*>(it->second))
        input->position(int(start + length), int(start));
    });
  }
  void resizeTo(int width, int height) override {
    auto gui = gui_;
    GuiThread::instance().post([gui, width, height] {
      if (gui->window) gui->window->size(width, height);
    });
  }
  void pressCloseBox() override {
    auto gui = gui_;
    GuiThread::instance().post([gui] {
      if (gui->window) gui->window->do_callback();
    });
  }
  std::pair<int, int> shownSize(Control& control) override {
    std::pair<int, int> size{0, 0};
    auto gui = gui_;
    Control* id = &control;
    GuiThread::instance().call([&] {
      auto it = gui->widgets.find(id);
      if (it != gui->widgets.end()) size = {it->second->w(), it->second->h()};
    });
    return size;
  }

 private:
  // The model's answers to what the user did in the window (model thread).
  struct ModelEvents {
    std::function<void(Control*)> clicked, rightClicked, closeBox;
    std::function<void(Control*, std::string)> edited;
    std::function<void(Control*, bool)> toggled;
    std::function<void(Control*, int)> chosen, gridRightClicked;
    std::function<void(Control*, size_t, size_t)> selected;
    std::function<void(int, int)> resized;
  };

  void callEvent(Control& c, const char* name) {
    Value ignored;
    c.outer().callMethod(name, {}, ignored);
  }

  ModelEvents modelEvents() {
    ModelEvents e;
    e.clicked = modelTask([this](Control* id) {
      if (Control* c = find(id)) callEvent(*c, "Click");
    });
    e.rightClicked = modelTask([this](Control* id) {
      if (Control* c = find(id)) callEvent(*c, "RightClick");
    });
    e.closeBox = modelTask([this](Control*) { callEvent(form_, "QueryUnload"); });
    e.edited = modelTask([this](Control* id, std::string text) {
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
        callEvent(*c, "InteractiveChange");
      }
    });
    e.toggled = modelTask([this](Control* id, bool on) {
      if (Control* c = find(id)) {
        Error err;
        if (dynamic_cast<OptionButton*>(c)) {
          if (!on) return;
          c->setValue(Value(int64_t(1)), err);
          callEvent(*c, "Click");
          if (Control* group = c->parentControl()) callEvent(*group, "InteractiveChange");
          return;
        }
        c->setValue(Value(on), err);
        callEvent(*c, "InteractiveChange");
        callEvent(*c, "Click");
      }
    });
    e.chosen = modelTask([this](Control* id, int row) {
      if (auto* list = dynamic_cast<ListBox*>(find(id))) {
        for (int r = 1; r <= list->listCount(); ++r) list->setSelected(r, r == row);
        callEvent(*list, "InteractiveChange");
      }
    });
    e.gridRightClicked = modelTask([this](Control* id, int column) {
      auto* grid = dynamic_cast<Grid*>(find(id));
      if (!grid || column < 0 || size_t(column) >= grid->members().size()) return;
      if (auto* col = dynamic_cast<Column*>(controlOf(grid->members()[size_t(column)])))
        if (Control* cell = col->cellControl()) callEvent(*cell, "RightClick");
    });
    e.selected = modelTask([this](Control* id, size_t start, size_t end) {
      if (auto* edit = dynamic_cast<EditBox*>(find(id))) {
        Value v = edit->value();
        std::string text = v.isText() ? v.str() : std::string();
        size_t from = modelOffset(text, std::min(start, end));
        size_t to = modelOffset(text, std::max(start, end));
        edit->SelStart = int(from);
        edit->SelLength = int(to - from);
      }
    });
    e.resized = modelTask([this](int width, int height) {
      form_.Width = width;
      form_.Height = height;
      callEvent(form_, "Resize");
    });
    return e;
  }

  void rebuild() {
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

  // Before a click reaches the model, the selections of the window's edit boxes do: a button's
  // Click reads the text the user selected (GUI thread).
  static void reportSelections(GuiSide& gui, const ModelEvents& events) {
    for (const auto& [id, widget] : gui.widgets)
      if (auto* edit = dynamic_cast<Fl_Multiline_Input*>(widget))
        events.selected(id, size_t(edit->position()), size_t(edit->mark()));
  }

  static void build(GuiSide& gui, const std::vector<ControlView>& views,
                    const ModelEvents& events) {
    using K = ControlView::Kind;
    GuiSide* side = &gui;
    for (const auto& view : views) {
      if (view.kind == K::Form) {
        gui.window = new FormWin(view.w, view.h);
        gui.window->end();
        gui.window->onResized = [events](int w, int h) { events.resized(w, h); };
        auto* route = own(gui, view.id, [side, events, id = view.id](Fl_Widget*) {
          // Esc presses the cancel button; the close box asks the model (QueryUnload).
          if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape && side->cancel) {
            if (side->cancel->active_r()) side->cancel->do_callback();
            return;
          }
          events.closeBox(id);
        });
        gui.window->callback(dispatch, route);
        gui.widgets[view.id] = gui.window;
        gui.origins[view.id] = {0, 0};
        apply(gui, view);
        continue;
      }
      if (!gui.window) return;
      auto parent = gui.origins.find(view.parent);
      if (parent == gui.origins.end()) continue;
      int x = parent->second.first + view.x, y = parent->second.second + view.y;
      Fl_Widget* widget = nullptr;
      switch (view.kind) {
        case K::Group:
          widget = new Fl_Box(FL_NO_BOX, x, y, view.w, view.h, nullptr);
          gui.origins[view.id] = {x, y};
          break;
        case K::Label: {
          widget = new ClickBox(FL_NO_BOX, x, y, view.w, view.h, nullptr);
          widget->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | (view.wrap ? FL_ALIGN_WRAP : 0));
          auto* route =
              own(gui, view.id, [events, id = view.id](Fl_Widget*) { events.clicked(id); });
          widget->callback(dispatch, route);
          break;
        }
        case K::Text:
        case K::Edit: {
          auto* input = view.kind == K::Edit ? new Fl_Multiline_Input(x, y, view.w, view.h)
                                             : new Fl_Input(x, y, view.w, view.h);
          input->when(FL_WHEN_CHANGED);
          if (view.kind == K::Edit) input->tab_nav(view.tabs ? 0 : 1);
          auto* route = own(gui, view.id, [events, id = view.id](Fl_Widget* w) {
            events.edited(id, std::string(static_cast<Fl_Input_*>(w)->value()));
          });
          input->callback(dispatch, route);
          widget = input;
          break;
        }
        case K::Button: {
          Fl_Button* button = view.isDefault ? new Fl_Return_Button(x, y, view.w, view.h)
                                             : new Fl_Button(x, y, view.w, view.h);
          auto* route = own(gui, view.id, [side, events, id = view.id](Fl_Widget*) {
            reportSelections(*side, events);
            events.clicked(id);
          });
          button->callback(dispatch, route);
          if (view.cancel) gui.cancel = button;
          widget = button;
          break;
        }
        case K::Check:
        case K::Option: {
          auto* check = new RightClickable<Fl_Check_Button>(x, y, view.w, view.h);
          if (view.kind == K::Option) {
            check->type(FL_RADIO_BUTTON);
            check->down_box(FL_ROUND_DOWN_BOX);
          }
          auto* route = own(gui, view.id, [events, id = view.id](Fl_Widget* w) {
            events.toggled(id, static_cast<Fl_Button*>(w)->value() != 0);
          });
          route->onRightClick = [events, id = view.id] { events.rightClicked(id); };
          check->onRightClick = [route](int, int) { route->onRightClick(); };
          check->callback(dispatch, route);
          widget = check;
          break;
        }
        case K::Choice: {
          auto* choice = new Fl_Choice(x, y, view.w, view.h);
          auto* route = own(gui, view.id, [events, id = view.id](Fl_Widget* w) {
            events.chosen(id, static_cast<Fl_Choice*>(w)->value() + 1);
          });
          choice->callback(dispatch, route);
          widget = choice;
          break;
        }
        case K::Grid: {
          auto* table = new GridTable(x, y, view.w, view.h);
          table->onRightClick = [events, id = view.id](int column) {
            events.gridRightClicked(id, column);
          };
          widget = table;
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

  static EventRoute* own(GuiSide& gui, Control* id, std::function<void(Fl_Widget*)> onEvent) {
    gui.routes.push_back(std::make_unique<EventRoute>(EventRoute{id, std::move(onEvent), {}}));
    return gui.routes.back().get();
  }
  static void dispatch(Fl_Widget* w, void* data) { static_cast<EventRoute*>(data)->onEvent(w); }

  // A message box that does not hold the GUI thread: other windows go on showing requests.
  static void openMessageWindow(GuiSide& gui, const std::string& text, const std::string& caption) {
    fl_font(FL_HELVETICA, 12);
    int w = 0, h = 0;
    fl_measure(text.c_str(), w, h);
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
    ok->callback([](Fl_Widget* b, void*) { Fl::delete_widget(b->window()); });
    box->callback([](Fl_Widget* win, void*) { Fl::delete_widget(win); });
    box->end();
    box->set_non_modal();
    if (gui.window && gui.window->shown())
      box->position(gui.window->x() + (gui.window->w() - box->w()) / 2,
                    gui.window->y() + (gui.window->h() - box->h()) / 2);
    box->show();
  }

  // Shows a snapshot in its widget (GUI thread).
  static void apply(GuiSide& gui, const ControlView& view) {
    auto it = gui.widgets.find(view.id);
    if (it == gui.widgets.end()) return;
    Fl_Widget* w = it->second;
    using K = ControlView::Kind;
    if (view.kind == K::Form) {
      gui.window->copy_label(view.caption.c_str());
      gui.window->applying = true;
      if (view.w != gui.window->w() || view.h != gui.window->h()) gui.window->size(view.w, view.h);
      gui.window->applying = false;
      if (view.sizable)
        gui.window->size_range(view.minW > 0 ? view.minW : 50, view.minH > 0 ? view.minH : 30);
      else
        gui.window->size_range(view.w, view.h, view.w, view.h);
      if (!view.center && (view.x != gui.window->x() || view.y != gui.window->y()))
        gui.window->position(view.x, view.y);
      if (view.visible && !gui.window->shown()) {
        if (view.center) gui.window->position((Fl::w() - view.w) / 2, (Fl::h() - view.h) / 2);
        gui.window->show();
      }
      if (!view.visible && gui.window->shown()) gui.window->hide();
      return;
    }
    if (auto parent = gui.origins.find(view.parent); parent != gui.origins.end()) {
      int x = parent->second.first + view.x, y = parent->second.second + view.y;
      if (x != w->x() || y != w->y() || view.w != w->w() || view.h != w->h())
        w->resize(x, y, view.w, view.h);
    }
    if (view.kind == K::Text || view.kind == K::Edit) {
      auto* input = static_cast<Fl_Input_*>(w);
      std::string text = view.kind == K::Edit ? displayLines(view.text) : view.text;
      if (text != input->value()) {
        input->value(text.c_str());
        if (view.kind == K::Edit) input->position(input->size());  // the newest line in sight
      }
      input->readonly(view.readOnly);
      if (view.readOnly) input->visible_focus(0);
    } else if (view.kind == K::Check || view.kind == K::Option) {
      static_cast<Fl_Button*>(w)->value(view.checked);
      w->copy_label(displayCaption(view.caption).c_str());
    } else if (view.kind == K::Choice) {
      auto* choice = static_cast<Fl_Choice*>(w);
      choice->clear();
      for (const auto& item : view.items) {
        // Menu texts treat '/', '&' and '_' specially: each row is added as one plain item.
        int at = choice->add("x");
        choice->replace(at, item.c_str());
      }
      if (view.selected >= 0) choice->value(view.selected);
    } else if (view.kind == K::Grid) {
      static_cast<GridTable*>(w)->show(view);
    } else if (view.kind == K::Picture) {
      std::string picture = view.picture;
      std::transform(picture.begin(), picture.end(), picture.begin(), ::tolower);
      w->color(picture.find("red") != std::string::npos ? FL_RED : FL_DARK3);
    } else {
      w->copy_label(displayCaption(view.caption).c_str());
    }
    w->labelsize(view.fontPixels);
    w->labelfont(view.bold ? FL_HELVETICA_BOLD : FL_HELVETICA);
    w->labelcolor(fl_rgb_color(uchar(view.foreColor & 0xff), uchar((view.foreColor >> 8) & 0xff),
                               uchar((view.foreColor >> 16) & 0xff)));
    if (auto* input = dynamic_cast<Fl_Input_*>(w)) {
      input->textsize(view.fontPixels);
      input->textfont(faceOf(view.fontName, view.bold, view.italic));
    }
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
    // A widget without a box of its own is drawn over what lies beneath: that part of the
    // window is drawn again (not the whole window, which a busy server changes often).
    if (gui.window && w->box() == FL_NO_BOX)
      gui.window->damage(FL_DAMAGE_ALL, w->x(), w->y(), w->w(), w->h());
  }

  // Changes not yet shown, the latest of each control: a control changed many times before the
  // GUI thread gets to it is shown once, as it is now.
  struct PendingViews {
    std::mutex mutex;
    std::map<Control*, ControlView> views;
    bool posted = false;
  };

  Form& form_;
  ModelPoster poster_;
  std::shared_ptr<GuiSide> gui_;
  std::shared_ptr<PendingViews> pending_ = std::make_shared<PendingViews>();
  // The kind of each control told of so far (model thread); members changing clear it.
  std::unordered_map<Control*, ControlView::Kind> kinds_;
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
