// host::ui::FormWindow: a native desktop window that follows a model form.
//
// When a display is present (DISPLAY names a reachable X server) and the build has a native
// backend, openFormWindow makes a real window of the form: the window is the form's observer,
// so properties set through the model show in the window, and a click or an edit in the window
// reaches the model's Value and its user events (Click, InteractiveChange). Without a display it
// answers null and the form lives on as a model only.
//
// Threads. All windows of a process live on one GUI thread. The model stays on its own thread:
// the window snapshots what it shows on the model's thread and hands the snapshot over without
// waiting, so a model's caller (a request) is never held up by the display; events of the window
// come back to the model's thread through the poster given at opening.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host::ui {

class Form;
class Control;

class FormWindow {
 public:
  virtual ~FormWindow() = default;
  // Runs a task on the model's thread (an event loop's post).
  using ModelPoster = std::function<void(std::function<void()>)>;

  // Re-reads a control whose fields C++ code assigned directly.
  virtual void changed(Control& control) = 0;
  // Re-reads the whole form.
  virtual void refreshAll() = 0;
  // Asks a Yes/No question in a modal box with a question icon; the answer comes on the model's
  // thread.
  virtual void askYesNo(const std::string& question, const std::string& caption,
                        std::function<void(bool)> answer) = 0;
  // Shows a short message that goes away by itself.
  virtual void flashMessage(const std::string& text) = 0;
  // A message box with an OK button; it does not hold up the form or the other windows.
  virtual void showMessage(const std::string& text, const std::string& caption) = 0;
  // Asks for a line of text, offering initial; nothing when the user cancels.
  virtual void askText(const std::string& prompt, const std::string& initial,
                       std::function<void(std::optional<std::string>)> answer) = 0;
  // A shortcut menu at the mouse position; the answer is the item chosen (1-based), none when
  // the menu is dismissed.
  virtual void popupMenu(const std::vector<std::string>& items,
                         std::function<void(int)> chosen) = 0;

  // For tests and the desktop's own checks: waits for the GUI thread to apply what was posted
  // and answers the text the window shows for a control (a label's or button's caption, an
  // input's text; a grid's rows, one line each with cells separated by tabs), or "" when it
  // shows none.
  virtual std::string shownText(Control& control) = 0;
  // Presses a control as a user would (a button's click, a check box's toggle) on the GUI thread.
  virtual void press(Control& control) = 0;
  // Types text into an input control as a user edit.
  virtual void type(Control& control, const std::string& text) = 0;
  // A right click on a control (a check box).
  virtual void rightClick(Control& control) = 0;
  // Selects text of an edit box (display offsets) as the user would with the mouse.
  virtual void selectText(Control& control, size_t start, size_t length) = 0;
  // Resizes the window, and presses its close box, as the user would.
  virtual void resizeTo(int width, int height) = 0;
  virtual void pressCloseBox() = 0;
  // The size the window shows a control at (the form: the window's).
  virtual std::pair<int, int> shownSize(Control& control) = 0;
  // Answers the next questions with this instead of asking (tests): a Yes/No question, or a
  // text prompt (true: the text offered), or each item of a shortcut menu in turn (true: that
  // item); message boxes are left open.
  virtual void answerQuestionsWith(std::function<bool(const std::string&)> answerer) = 0;
};

// True when DISPLAY is set, an X server answers there and a native backend is built in.
bool displayAvailable();
// A window for the form on the display, or null without one. The form must outlive the window.
std::unique_ptr<FormWindow> openFormWindow(Form& form, FormWindow::ModelPoster poster);
// Waits until the GUI thread has drawn everything posted so far (tests take pictures then).
void flushDisplay();
// Closes every window and the connection to the display (before the display itself goes away);
// no window opens afterwards.
void closeDisplay();

}  // namespace host::ui
