// qxResponse: the object through which a handler builds its reply, HTTP header first.
//
// The reply is one stream of text built in the order of the calls. This base class fixes the
// output model and every page-building operation and stores nothing: each operation ends in
// Write, and the subclasses (file, in-memory, buffered) decide where the text goes.
//
// The no-output convention: an operation whose last argument noOutput is true writes nothing
// and returns the text it would have written; otherwise it writes and returns an empty string.
// In no-output mode (NoOutput(), left only by Reset()) Write, Send, WriteLn and SendLn behave as
// if noOutput were true, so their text is dropped; FastWrite ignores both argument and mode.
//
// Responses are reference counted host objects: create them with host::make (or the class
// table), never on the stack, since header builders bound to a response hold a reference to it.
// Output operations never fail; facilities not installed yet (template merger, table renderer,
// page scripts, current table) turn into a visible error text in the page and a raised error.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "host/core/error.h"
#include "host/core/object.h"
#include "host/core/ref.h"
#include "host/core/value.h"

inline constexpr std::string_view kCrLf = "\r\n";
// The form field that carries the session's form token (see FormTokenField).
inline constexpr std::string_view kFormTokenName = "vxFormToken";

class qxResponse : public host::Custom {
  HOST_CLASS(qxResponse, host::Custom)

 public:
  // The default locations IEChart writes (see cChartControlUrl, cBrowserDownloadUrl).
  static constexpr std::string_view kDefaultChartControlUrl = "/controls/iexplorer/iechart.ocx";
  static constexpr std::string_view kDefaultBrowserDownloadUrl = "/controls/iexplorer/download.htm";

  bool lASPObject = false;
  // The session cookie that CompleteHeader adds to every header bound to this response; the
  // process's session start sets cAutoSessionCookie (empty: no cookie line).
  std::string cAutoSessionCookieName = "qxSessionId";
  std::string cAutoSessionCookie;
  bool lAutoSessionCookiePersist = false;
  std::string cStyleSheet;
  // Settings of IEChart: where the browser downloads the chart control, and the page that
  // offers a browser able to show it. Site-relative by default so that no reply points at a
  // host the operator did not choose.
  std::string cChartControlUrl{kDefaultChartControlUrl};
  std::string cBrowserDownloadUrl{kDefaultBrowserDownloadUrl};

  // --- Output primitives; the base stores nothing. ---
  virtual std::string Write(std::string_view text, bool noOutput = false);
  std::string Send(std::string_view text, bool noOutput = false) { return Write(text, noOutput); }
  virtual std::string FastWrite(std::string_view text);
  std::string FastSend(std::string_view text) { return FastWrite(text); }
  // Write of the text followed by CR LF.
  std::string WriteLn(std::string_view text = {}, bool noOutput = false);
  std::string SendLn(std::string_view text = {}, bool noOutput = false) {
    return WriteLn(text, noOutput);
  }
  void BinaryWrite(std::string_view text) { Write(text); }
  virtual std::string GetOutput(bool noClear = false);
  // Discards everything written so far; the mode stays.
  virtual void Clear() {}
  void Rewind() { Clear(); }
  // Forgets the session cookie name and value and leaves no-output mode. The file variant
  // opens the named file afterwards; other variants ignore the name.
  virtual void Reset(const std::string& name = {});
  // Enters no-output mode; the argument is ignored.
  void NoOutput(const host::Value& ignored = {});
  bool inNoOutputMode() const { return lNoOutput; }

  // --- Header operations. ---
  // contentType: a qxHTTPHeader (bound: completed in place; unbound: its text is written), a
  // text ("" or "none...": nothing, "force reload...", or a content type), or anything else
  // (the default header). Only an unbound builder's text follows noOutput.
  virtual std::string ContentTypeHeader(const host::Value& contentType = {}, bool noOutput = false);
  // The ContentType property: stores the value, then writes its header.
  const std::string& ContentType() const { return contentType_; }
  void setContentType(const std::string& type);
  std::string Authenticate(const std::string& realm = {}, const host::Value& errorText = {},
                           bool noOutput = false);
  // Replaces everything written so far with a 302 reply to url.
  std::string Redirect(const std::string& url, bool noOutput = false);

  // --- Page operations (response_pages.cpp). ---
  // title defaults to header when not a text.
  std::string HTMLHeader(const std::string& header = {}, const host::Value& title = {},
                         const std::string& background = {}, const host::Value& contentType = {},
                         bool noOutput = false);
  void HTMLHeaderEx(const host::Value& htmlHeader = {}, const host::Value& httpHeader = {});
  std::string HTMLFooter(const std::string& text = {}, bool noOutput = false);
  // A complete page built in a fresh in-memory response, so it never carries the session cookie.
  std::string StandardPage(const std::string& header = {}, const std::string& body = {},
                           const host::Value& httpHeader = {}, int refreshSeconds = 0,
                           const std::string& refreshUrl = {}, bool noOutput = false);
  std::string WriteMemo(std::string_view text, bool noOutput = false);
  std::string tagtext(const std::string& tag, const std::string& text, bool noOutput = false);
  std::string HRef(const std::string& link, const std::string& text = {}, bool noOutput = false);
  std::string ShowCursor(const host::Value& headerArray = {}, const host::Value& title = {},
                         bool sumNumerics = false, bool noOutput = false,
                         const host::Value& tableTags = {});
  // Merges a template file (isText false) or text through the installed template merger.
  std::string ExpandTemplate(const std::string& pageOrText, const host::Value& contentType = {},
                             bool isText = false, bool noOutput = false);
  // Runs a script page; mode defaults to 3 when not a number. Returns the page text with
  // noOutput, else true.
  host::Value ExpandScript(const std::string& pageOrText = {}, const host::Value& mode = {},
                           const host::Value& contentType = {}, bool isText = false,
                           bool noOutput = false);

  // --- Form writers (form_writers.cpp). ---
  std::string FormHeader(const std::string& action, const host::Value& method = {},
                         const std::string& target = {}, const std::string& extraTags = {},
                         bool noOutput = false);
  std::string formtextbox(const std::string& name, const host::Value& value = {},
                          const host::Value& size = {}, const host::Value& maxLength = {},
                          const std::string& customTags = {}, bool noOutput = false);
  std::string formtextarea(const std::string& name, const host::Value& value = {},
                           const host::Value& rows = {}, const host::Value& columns = {},
                           const std::string& customTags = {}, bool noOutput = false);
  std::string formhidden(const std::string& name, const host::Value& value = {},
                         bool noOutput = false);
  std::string formcheckbox(const std::string& name, bool checked = false,
                           const std::string& text = {}, const std::string& customTags = {},
                           bool noOutput = false);
  std::string formradio(const std::string& name, const host::Value& value = {},
                        const std::string& text = {}, bool selected = false,
                        const std::string& customTags = {}, bool noOutput = false);
  std::string formbutton(const std::string& name, const host::Value& caption = {},
                         const host::Value& type = {}, const host::Value& size = {},
                         const std::string& customTags = {}, bool noOutput = false);

  // --- Form token (form_writers.cpp). ---
  // The hidden field with the session's form token, which the process checks on every post
  // before a handler runs: every form that posts carries it (FormHeader adds it by itself).
  // Empty text when the request has no session.
  std::string FormTokenField(bool noOutput = false);
  // The token, empty without a session. The process that owns the response supplies it.
  std::string formToken() const { return formTokenSource_ ? formTokenSource_() : std::string(); }
  // The field's markup, written nowhere (for writers that build a form's text themselves).
  std::string formTokenMarkup() const;
  using FormTokenSource = std::function<std::string()>;
  void setFormTokenSource(FormTokenSource source) { formTokenSource_ = std::move(source); }

  // --- Data widgets on the current table (form_widgets.cpp). ---
  std::string DBFPopup(const std::string& formVarName, const host::Value& displayExpression = {},
                       const host::Value& defaultValue = {}, const host::Value& firstItem = {},
                       const host::Value& height = {}, bool noOutput = false,
                       bool multiSelect = false, const std::string& keyExpression = {});
  std::string IEChart(const host::Value& chartType = {}, const host::Value& dataColumns = {},
                      const host::Value& width = {}, const host::Value& height = {},
                      const std::string& labels = {}, bool noOutput = false);

  // --- Delegates installed by the layers above (table renderer, page scripts). ---
  struct ShowCursorCall {
    host::Value headerArray;  // an array of captions, or anything else for none
    std::string title;
    bool sumNumerics = false;
    bool noOutput = false;
    std::string tableTags;
  };
  // Renders the selected table into target (noOutput false) or into its own in-memory response
  // (noOutput true), and returns the collected text in the latter case.
  using ShowCursorHandler = std::function<std::string(qxResponse& target, const ShowCursorCall&)>;
  static void setShowCursorHandler(ShowCursorHandler handler);

  struct ExpandScriptCall {
    std::string pageOrText;
    int mode = 3;
    bool isText = false;
  };
  // Runs the script page into target; false with error set when it cannot run.
  using ScriptPageRunner =
      std::function<bool(qxResponse& target, const ExpandScriptCall&, host::Error& error)>;
  static void setScriptPageRunner(ScriptPageRunner runner);

  // A reference to this response for builders bound to it.
  host::Ref<qxResponse> self();

 protected:
  // Write or return the text, by the no-output convention.
  bool dropsWrite(bool noOutput) const { return noOutput || lNoOutput; }

  bool lNoOutput = false;

 private:
  // Glue for the class table, whose argument conversion takes texts as std::string.
  std::string hostWrite(const std::string& text, bool noOutput) { return Write(text, noOutput); }
  std::string hostFastWrite(const std::string& text) { return FastWrite(text); }
  std::string hostWriteLn(const std::string& text, bool noOutput) {
    return WriteLn(text, noOutput);
  }
  void hostBinaryWrite(const std::string& text) { BinaryWrite(text); }
  std::string hostWriteMemo(const std::string& text, bool noOutput) {
    return WriteMemo(text, noOutput);
  }

  std::string contentType_;
  FormTokenSource formTokenSource_;
};

// The text form of an inserted value: texts as they are, omitted values (.F., .NULL.) empty,
// anything else in its default text form.
std::string insertedText(const host::Value& value);
