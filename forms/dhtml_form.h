// qxDHTMLForm renders a live form model (a form, container, page, or command or option group
// with everything in it) as an HTML page in which every control keeps its pixel position, size,
// font and colours, and carries posted values back into the controls. qxDHTMLWebForm adds the
// post-back cycle: DoEvents applies the posted values, runs the event method the user triggered
// and renders the form again.
//
// The event of a post-back is named by the hidden field txtEventAction ("CMDSAVE_CLICK").
// ProcessEvent resolves its object path in the form's own tree only (members of containers) and
// calls only the model's user events (Click, Valid, ...): a post cannot reach a framework method
// (Release, Destroy, AddObject), a property's object or the handler.
#pragma once

#include <string>

#include "forms/html_control.h"
#include "http/request.h"

class qxDHTMLForm : public qxHTMLControl {
  HOST_CLASS(qxDHTMLForm, qxHTMLControl)

 public:
  host::Ref<host::Object> oContainer;
  host::Ref<http::qxRequest> oRequest;
  bool lButtonObject = false;
  int nTableBorder = 1;
  bool lCenterForm = true;
  bool lShowAsFullHTML = false;
  std::string cHTMLBackground = "#FFFFFF";
  bool lFormBackgroundTransparent = false;
  bool lShowFormCaption = true;
  bool lAbsolutePosition = false;
  std::string cFormName = "qxForm";
  std::string cFormAction;
  std::string cFormMethod = "POST";
  std::string cFormTarget;
  std::string cContentType = "NONE";
  std::string cExitFormHTML;
  // HTML written right after the hidden event field inside the FORM element (the per-session
  // form token of a page that posts back).
  std::string cFormHeaderHTML;
  std::string cFormOnLoadCode;
  std::string cScriptCode;
  bool lUseConstantButtonName = false;
  bool lSetListboxValue = true;
  bool lUseListItem2AsValue = false;
  bool lUseGridLastFieldAsValue = false;
  bool lAddGridLoad = false;

  // Script creation: Init(container, html, buttons); a non-object container shows a notice and
  // leaves the form without one.
  bool Init(const host::Value& container, const host::Value& html, bool buttons);
  // C++ creation; html null makes an unbuffered string response.
  void attachContainer(host::Ref<host::Object> container, host::Ref<qxResponse> html, bool buttons);

  void ShowContainer(bool noShowAsForm = false, bool hidden = false);
  std::string InsertObject(host::Ref<host::Object> object);
  virtual std::string OverrideInsertObjectHTML(host::Ref<host::Object> object);
  // container null: oContainer.
  void SetValues(host::Ref<http::qxRequest> request, host::Ref<host::Object> container = {});
  void SetValue(host::Ref<host::Object> object, const std::string& value);
  virtual bool OverrideSetValue(host::Ref<host::Object> object);
  std::string GetOutput();

  // A notice shown on the desktop when there is one; collected here for callers and tests.
  std::string lastNotice() const { return notice_; }
  void setOuter(host::Object* outer) override { outer_ = outer; }

 protected:
  // A nested form on a child container, sharing this form's output, settings passed by the
  // caller, and the page's list support flag.
  host::Ref<qxDHTMLForm> nested(host::Ref<host::Object> container, bool buttons);
  void writeOnLoadBlock();
  void addListSupport(bool listView);
  // The hooks as a script subclass may have overridden them.
  std::string insertHook(const host::Ref<host::Object>& object);
  bool setValueHook(const host::Ref<host::Object>& object);

  qxDHTMLForm* root_ = this;
  host::Object* outer_ = nullptr;
  std::string notice_;
};

class qxDHTMLWebForm : public qxDHTMLForm {
  HOST_CLASS(qxDHTMLWebForm, qxDHTMLForm)

 public:
  bool lIsPostBack = true;
  bool lShowContainer = true;
  // The message of the error the last event's method raised, or empty; the page decides how to
  // show it (a failed Save must not look like a done one).
  std::string cEventError;

  // request null: the running handler's request. Returns the event that ran, or "".
  std::string DoEvents(host::Ref<http::qxRequest> request = {});
  // True when the event named a user event of a control of the form and its method ran.
  bool ProcessEvent(const std::string& event);
  std::string OverrideInsertObjectHTML(host::Ref<host::Object> object) override;
};
