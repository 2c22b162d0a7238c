/*
 * Builds the server window and keeps it in step with the request cycle. UpdateStatus comes twice
 * per request: without a start time it turns the bulb red, disables Exit and opens a line in the
 * list; with one it completes that line and undoes the other two. Both calls edit the text held by
 * the list box, so the end call has to follow its start call. The buttons act through the plain
 * server pointer set by attach and do nothing while it is null.
 */
#include "server/server_form.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "host/core/class_builder.h"
#include "host/sys/event_loop.h"
#include "host/sys/path.h"
#include "server/server.h"
#include "server/status_form.h"

namespace server {
namespace {

double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string clockTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // HH:MM:SS takes 8 characters and the terminator, so 16 is enough.
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

}  // namespace

std::string appendRequestLine(std::string list, const std::string& line) {
  size_t lineEnds = 0;
  for (char c : list) lineEnds += c == '\r';
  // With 8 line ends the cut runs through the first CR, which leaves 7 finished lines and the new
  // one as the eighth. One call drops one line at most.
  if (lineEnds > 7) list.erase(0, list.find('\r') + 1);
  return list + line;
}

qxServerForm::qxServerForm() {
  Caption = "Tarvelle Varnex";
  Width = 392;
  Height = 190;
  BorderStyle = 2;
  Closable = false;
  MaxButton = false;
  Visible = false;
  requestList_ = &add<host::ui::EditBox>("edtRequests", 8, 8, 376, 130);
  requestList_->ReadOnly = true;
  requestList_->ScrollBars = 0;
  requestList_->TabIndex = -1;  // not reached by Tab
  bulb_ = &add<host::ui::Image>("imgBulb", 8, 150, 22, 22);
  bulb_->Picture = "lightoff.bmp";
  processing_ = &add<host::ui::Label>("lblProcessing", 36, 150, 136, 22);
  processing_->Caption = "Processing Request";
  status_ = &add<Handled<host::ui::CommandButton>>("cmdStatus", 174, 148, 66, 26);
  status_->Caption = "Status";
  status_->onClick = [this] { openStatusForm(); };
  exit_ = &add<Handled<host::ui::CommandButton>>("cmdExit", 245, 148, 66, 26);
  exit_->Caption = "Exit";
  exit_->onClick = [this] { exitClicked(); };
  help_ = &add<Handled<host::ui::CommandButton>>("cmdHelp", 316, 148, 66, 26);
  help_->Caption = "Help";
  // The pointer is tested at click time, because attach runs after this constructor and Release
  // sets it back to null.
  help_->onClick = [this] {
    if (server_) openWithAssociatedProgram(server_->cAppStartPath + "vxload.chm");
  };
}

template <class T>
T& qxServerForm::add(const std::string& name, int left, int top, int width, int height) {
  return placeControl<T>(*this, name, left, top, width, height);
}

void qxServerForm::attach(qxServer* server) { server_ = server; }

bool qxServerForm::Release() {
  // The status form goes first, as it is attached to the same server. Clearing server_ afterwards
  // makes a late click on a button do nothing.
  if (vxStatusForm* status = statusForm()) status->Release();
  oStatusForm.reset();
  server_ = nullptr;
  return DesktopForm::Release();
}

std::string qxServerForm::requestListText() const {
  host::Value v = requestList_->value();
  return v.isText() ? v.str() : std::string();
}

void qxServerForm::UpdateStatus(std::optional<double> lnStartSeconds) {
  if (!lnStartSeconds) {
    set(*bulb_, "Picture", host::Value("Lightred.bmp"));
    set(*exit_, "Enabled", host::Value(false));
    std::string line = clockTime() + "   ";
    // The window is made before the server's request object, so the line may hold the time alone.
    if (server_ && server_->oRequest) {
      line += host::sys::justFileName(server_->oRequest->GetPhysicalPath()) + " " +
              server_->oRequest->cQueryString;
    }
    set(*requestList_, "Value", host::Value(appendRequestLine(requestListText(), line)));
    return;
  }
  // The CR appended with this text is what makes the line count as finished in appendRequestLine.
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.3f", steadySeconds() - *lnStartSeconds);
  set(*requestList_, "Value", host::Value(requestListText() + "  - " + elapsed + "\r"));
  set(*bulb_, "Picture", host::Value("lightoff.bmp"));
  set(*exit_, "Enabled", host::Value(true));
}

vxStatusForm* qxServerForm::statusForm() const {
  return dynamic_cast<vxStatusForm*>(oStatusForm.get());
}

void qxServerForm::openStatusForm() {
  if (!server_) return;
  vxStatusForm* open = statusForm();
  // A released status form can still be referenced by oStatusForm, so a non-null pointer is not
  // enough to reuse it.
  if (!open || open->released()) {
    auto made = host::make<vxStatusForm>();
    made->attach(server_);
    oStatusForm = host::Ref<host::Object>(made);
    open = made.get();
  }
  open->showOnDesktop(*server_);
}

void qxServerForm::exitClicked() {
  if (!server_) return;
  if (server_->lComObject) {
    // The connector releases its automation servers when this address is asked for; the
    // server itself stays.
    if (!server_->cCOMReleaseUrl.empty()) openWithAssociatedProgram(server_->cCOMReleaseUrl);
    return;
  }
  // Fetched before the release, which sets server_ to null.
  host::sys::EventLoop* loop = server_->eventLoop();
  // Releasing the form drops its buttons, this one among them, while its Click runs.
  host::Ref<host::Object> keepForm(this), keepButton(exit_);
  server_->ShowServerForm(true);  // releases this form: nothing of it is used below
  if (loop) loop->stop();
}

HOST_DEFINE_CLASS(qxServerForm, "qxServerForm")
void qxServerForm::describe(host::ClassBuilder<qxServerForm>& c) {
  c.property("oServer",
             [](const qxServerForm& f) {
               return f.server_ ? host::Value(host::Ref<host::Object>(f.server_)) : host::Value();
             })
      .property("oStatusForm", &qxServerForm::oStatusForm)
      .rawMethod(
          "UpdateStatus",
          [](qxServerForm& form, std::span<host::Value> args, host::Value& result, host::Error&) {
            std::optional<double> start;
            // An argument that is not a number counts as no argument, so the call is taken as the
            // start of a request.
            if (!args.empty() && args[0].isNumber()) start = args[0].number();
            form.UpdateStatus(start);
            result = host::Value(true);
            return true;
          },
          1);
}

HOST_DEFINE_CLASS(qxServerFormHostFrame, "qxServerFormHostFrame")
void qxServerFormHostFrame::describe(host::ClassBuilder<qxServerFormHostFrame>&) {}

}  // namespace server
