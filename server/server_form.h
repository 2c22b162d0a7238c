// qxServerForm: the server window — the last requests served, a bulb lit while one is served,
// and the Status, Exit and Help buttons. qxServerFormHostFrame is the same window for a server
// in desktop mode (the program's own window frame).
//
// UpdateStatus is called by the request cycle at the start (no argument) and end (the start
// time) of each request; it changes the model only, so a window shown for it is updated on the
// GUI thread without holding the request.
#pragma once

#include <optional>
#include <string>

#include "host/ui/controls.h"
#include "server/desktop_form.h"

namespace server {

class vxStatusForm;

class qxServerForm : public DesktopForm {
  HOST_CLASS(qxServerForm, DesktopForm)

 public:
  qxServerForm();
  // Binds the window to its server; the buttons act on it.
  void attach(qxServer* server);

  // oServer, as scripts read it, is the server: the form does not keep it alive (the server
  // owns the form).
  host::Ref<host::Object> oStatusForm;
  bool Release() override;

  // Start of a request without a start time, end of it with one (seconds since midnight).
  void UpdateStatus(std::optional<double> lnStartSeconds);

  // The request list's text: one line per request, each ending in CR once it is served.
  std::string requestListText() const;

  host::ui::EditBox& requestList() { return *requestList_; }
  host::ui::Image& bulb() { return *bulb_; }
  host::ui::CommandButton& statusButton() { return *status_; }
  host::ui::CommandButton& exitButton() { return *exit_; }
  host::ui::CommandButton& helpButton() { return *help_; }
  vxStatusForm* statusForm() const;

 private:
  template <class T>
  T& add(const std::string& name, int left, int top, int width, int height);
  void openStatusForm();
  void exitClicked();

  qxServer* server_ = nullptr;
  host::ui::EditBox* requestList_ = nullptr;
  host::ui::Image* bulb_ = nullptr;
  host::ui::Label* processing_ = nullptr;
  Handled<host::ui::CommandButton>*status_ = nullptr, *exit_ = nullptr, *help_ = nullptr;
};

class qxServerFormHostFrame : public qxServerForm {
  HOST_CLASS(qxServerFormHostFrame, qxServerForm)
};

// The request list after a request starts: the line appended, the oldest dropped once the list
// holds more than 7 finished lines (the list keeps the last 8).
std::string appendRequestLine(std::string list, const std::string& line);

}  // namespace server
