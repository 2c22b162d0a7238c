// The native window of one model form: the form's observer on the model's thread, its widgets on
// the GUI thread (fltk_widgets.h); snapshots go one way, the user's events the other.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/ui/fltk_control_view.h"
#include "host/ui/fltk_widgets.h"
#include "host/ui/form_window.h"
#include "host/ui/model_observer.h"

namespace host::ui::native {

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
  FltkFormWindow(Form& form, ModelPoster poster);
  ~FltkFormWindow() override;

  void propertyChanged(Control& control, std::string_view) override;
  void membersChanged(Container&) override;

  void changed(Control& control) override;
  void refreshAll() override;

  void askYesNo(const std::string& question, const std::string& caption,
                std::function<void(bool)> answer) override;
  void flashMessage(const std::string& text) override;

  std::string shownText(Control& control) override;
  void press(Control& control) override;
  void type(Control& control, const std::string& text) override;
  void answerQuestionsWith(std::function<bool(const std::string&)> answerer) override;

  void showMessage(const std::string& text, const std::string& caption) override;
  void askText(const std::string& prompt, const std::string& initial,
               std::function<void(std::optional<std::string>)> answer) override;
  void popupMenu(const std::vector<std::string>& items, std::function<void(int)> chosen) override;
  void rightClick(Control& control) override;
  void selectText(Control& control, size_t start, size_t length) override;
  void resizeTo(int width, int height) override;
  void pressCloseBox() override;
  std::pair<int, int> shownSize(Control& control) override;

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

  void callEvent(Control& c, const char* name);
  ModelEvents modelEvents();
  void rebuild();

  // The control with this address if it is still in the form's tree (model thread).
  Control* find(Control* id);

  // Before a click reaches the model, the selections of the window's edit boxes do: a button's
  // Click reads the text the user selected (GUI thread).
  static void reportSelections(GuiSide& gui, const ModelEvents& events);
  // Makes the window's widgets, one per control by its kind (GUI thread).
  static void build(GuiSide& gui, const std::vector<ControlView>& views, const ModelEvents& events);
  static EventRoute* own(GuiSide& gui, Control* id, std::function<void(Fl_Widget*)> onEvent);
  static void dispatch(Fl_Widget* w, void* data);

  // A message box that does not hold the GUI thread: other windows go on showing requests.
  static void openMessageWindow(GuiSide& gui, const std::string& text, const std::string& caption);

  // Shows a snapshot in its widget (GUI thread).
  static void apply(GuiSide& gui, const ControlView& view);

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

}  // namespace host::ui::native
