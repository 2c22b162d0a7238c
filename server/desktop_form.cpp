/*
 * Gives a model form an optional native window and lets every user interaction work with or
 * without it. Showing the form opens the window only if there is an event loop and a display; from
 * then on questions, messages and menus go to the window. Without one, questions are answered at
 * once and messages are kept for the caller to read. Window events come back through callMethod,
 * which turns closing and resizing into the virtual hooks of the derived form.
 */
#include "server/desktop_form.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <thread>

#include "host/core/class_builder.h"
#include "host/sys/event_loop.h"
#include "server/server.h"

extern char** environ;

namespace server {

DesktopForm::~DesktopForm() = default;

void DesktopForm::showOnDesktop(qxServer& server) { showOnDesktop(server.eventLoop()); }

void DesktopForm::showOnDesktop(host::sys::EventLoop* loop) {
  Visible = true;
  // Showing the form again only refreshes the window it already has.
  if (window_) return window_->changed(*this);
  if (!loop || !host::ui::displayAvailable()) return;
  // The task poster keeps the plain loop pointer, so the loop has to outlive the window.
  window_ = host::ui::openFormWindow(
      *this, [loop](std::function<void()> task) { loop->post(std::move(task)); });
}

void DesktopForm::closeWindow() {
  Visible = false;
  window_.reset();
}

bool DesktopForm::Release() {
  // The window refers to this form, so it is closed before the base class releases the form.
  closeWindow();
  return Form::Release();
}

void DesktopForm::set(host::ui::Control& control, std::string_view property, const host::Value& v) {
  control.setProperty(property, v);
}

void DesktopForm::askYesNo(const std::string& question, const std::string& caption,
                           std::function<void(bool)> answer) {
  if (window_) return window_->askYesNo(question, caption, std::move(answer));
  // Without an answerer the result is false, and the callback runs before this call returns.
  answer(headlessAnswerer_ && headlessAnswerer_(question));
}

void DesktopForm::flashMessage(const std::string& text) {
  lastMessage_ = text;
  if (window_) window_->flashMessage(text);
}

void DesktopForm::messageBox(const std::string& text, const std::string& caption) {
  lastMessage_ = text;
  if (window_)
    window_->showMessage(text, caption);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

void DesktopForm::popupMenu(const std::vector<std::string>& items,
                            std::function<void(int)> chosen) {
  if (window_) window_->popupMenu(items, std::move(chosen));
}

void DesktopForm::askText(const std::string& prompt, const std::string& initial,
                          std::function<void(std::optional<std::string>)> answer) {
  if (window_) return window_->askText(prompt, initial, std::move(answer));
  // Callers must cope with the callback running inside this call, here with no answer.
  answer(std::nullopt);
}

host::CallStatus DesktopForm::callMethod(std::string_view name, std::span<host::Value> args,
                                         host::Value& result, host::Error* err) {
  if (name == "QueryUnload" || name == "Resize") {
    // The handler may release the form.
    host::Ref<host::Object> keep(this);
    if (name == "Resize")
      layout();
    else if (Closable)
      closeRequested();
    // Reported as handled even when Closable is false and the request was ignored.
    result = host::Value(true);
    return host::CallStatus::Ok;
  }
  return Form::callMethod(name, args, result, err);
}

HOST_DEFINE_CLASS(DesktopForm, "DesktopForm")
void DesktopForm::describe(host::ClassBuilder<DesktopForm>&) {}

bool openWithAssociatedProgram(const std::string& target) {
  if (target.empty() || !host::ui::displayAvailable()) return false;
  char program[] = "xdg-open";
  // argv needs writable characters, hence the copy. The target travels as a single argument, so
  // spaces or shell characters in it are not interpreted.
  std::string argument = target;
  char* argv[] = {program, argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  // The child has to be waited for or it would remain as a zombie; a detached thread does that
  // without holding up the caller.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace server
