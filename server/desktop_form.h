// server::DesktopForm: the base of the server's own windows. A model form that, when shown on a
// machine with a display, gets a native window (host/ui/form_window.h) whose events run on the
// server's event loop; without a display or an event loop it stays a model and works the same.
// Handled<T>: a model control with native handlers for its user events.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/ui/containers.h"
#include "host/ui/controls.h"
#include "host/ui/form_window.h"

namespace host::sys {
class EventLoop;
}

namespace server {

class qxServer;

class DesktopForm : public host::ui::Form {
  HOST_CLASS(DesktopForm, host::ui::Form)

 public:
  ~DesktopForm() override;
  // Shows the form; opens its window when the server has an event loop and a display exists.
  void showOnDesktop(qxServer& server);
  // The same for a program without a server: the window's events run on this loop.
  void showOnDesktop(host::sys::EventLoop* loop);
  // Hides the form and closes its window.
  void closeWindow();
  bool Release() override;
  // The native window, or null when the form is only a model.
  host::ui::FormWindow* window() const { return window_.get(); }
  // A model property set that the window follows.
  void set(host::ui::Control& control, std::string_view property, const host::Value& v);
  // Asks a Yes/No question: in the window when there is one, else through the answerer set for
  // a form without a window (none: the answer is No).
  void askYesNo(const std::string& question, const std::string& caption,
                std::function<void(bool)> answer);
  void setHeadlessAnswerer(std::function<bool(const std::string&)> answerer) {
    headlessAnswerer_ = std::move(answerer);
  }
  // A transient message: in the window, or kept as lastMessage() without one.
  void flashMessage(const std::string& text);
  // A message box: in the window, else written to standard error; kept as lastMessage().
  void messageBox(const std::string& text, const std::string& caption);
  const std::string& lastMessage() const { return lastMessage_; }
  // A shortcut menu; without a window nothing is chosen.
  void popupMenu(const std::vector<std::string>& items, std::function<void(int)> chosen);
  // A line of text asked in the window; without one the answer is none.
  void askText(const std::string& prompt, const std::string& initial,
               std::function<void(std::optional<std::string>)> answer);

  // The window's close box (QueryUnload): closeRequested, when the form has one.
  // Resize: layout, after the user changed the window's size (Width and Height are set).
  host::CallStatus callMethod(std::string_view name, std::span<host::Value> args,
                              host::Value& result, host::Error* err = nullptr) override;

 protected:
  // What the close box does; by default it closes the window.
  virtual void closeRequested() { closeWindow(); }
  virtual void layout() {}
  // Tells the window that these controls' fields were assigned directly.
  void refreshWindow() {
    if (window_) window_->refreshAll();
  }

 private:
  std::unique_ptr<host::ui::FormWindow> window_;
  std::function<bool(const std::string&)> headlessAnswerer_;
  std::string lastMessage_;
};

template <class Base>
class Handled : public Base {
 public:
  std::function<void()> onClick, onChange, onRightClick;
  host::CallStatus callMethod(std::string_view name, std::span<host::Value> args,
                              host::Value& result, host::Error* err = nullptr) override {
    const std::function<void()>* handler = name == "Click"               ? &onClick
                                           : name == "InteractiveChange" ? &onChange
                                           : name == "RightClick"        ? &onRightClick
                                                                         : nullptr;
    if (handler && *handler) {
      (*handler)();
      result = host::Value(true);
      return host::CallStatus::Ok;
    }
    return Base::callMethod(name, args, result, err);
  }
};

// A new control of class T added to parent under name, at this place and size.
template <class T>
T& placeControl(host::ui::Container& parent, const std::string& name, int left, int top, int width,
                int height) {
  host::Ref<T> made = host::make<T>();
  made->Name = name;
  made->Left = left, made->Top = top, made->Width = width, made->Height = height;
  host::Error ignored;
  parent.addMember(name, host::Ref<host::Object>(made), ignored);
  return *made;
}

// Opens a file or an address with the desktop's associated program (xdg-open), without a
// shell; false when there is no display or it cannot be started.
bool openWithAssociatedProgram(const std::string& target);

}  // namespace server
