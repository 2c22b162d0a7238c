// qxHostScript: converts script pages (HTML with embedded host code) to host code and runs them.
//
// A page's literal text goes into text blocks and its code sections become code lines; the
// code runs with the host's text merge directed into a qxScriptResponse, which the page knows
// as Response, and what the page produced is sent to oHTML. Three script modes:
//   1 development: the page is converted into its generated-code file (.vxt) next to it, which
//     is compiled to the compiled-page file when newer, loaded as a procedure library, and its
//     page function "__" + stem is called;
//   2 precompiled: the compiled-page file made earlier by CompilePage is loaded and called; the
//     page source is not read;
//   3 interpreted: the page is converted in memory and run as a block of code; nothing is
//     written next to the page.
// A page that fails is answered with the error table (qxEvalErrorResponse) in place of the
// page, its line number taken from the page source; the request itself succeeds. Nothing here
// raises an error on the runtime: failure is part of the page's answer.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/core/error.h"
#include "host/core/object.h"
#include "host/core/ref.h"
#include "host/core/value.h"
#include "host/lang/evaluator.h"
#include "http/response.h"

class qxScriptResponse;

class qxHostScript : public host::Custom {
  HOST_CLASS(qxHostScript, host::Custom)

 public:
  host::Ref<qxResponse> oHTML;  // receives the page's output
  std::string cFileName;        // the page file (or the compiled file)
  int nScriptMode = 3;
  bool lAlwaysUnloadScript = false;  // RenderPage loads the library before the call, releases after
  bool lSaveCode = false;            // RenderPageFromVar also saves its code as TEMP_VXS.hsc
  bool lDeleteGeneratedCode = false;  // CompilePage deletes the .vxt afterwards
  bool lEditErrors = false;           // a failing page opens in the desktop editor (display only)
  std::string cCompileErrors;         // listings collected by CompilePage

  qxHostScript();

  // Creation with (pageFile, response): an empty pageFile keeps cFileName; a response that is
  // not a qxResponse keeps the fresh in-memory one.
  bool Init(const std::string& pageFile = {}, const host::Value& response = {});

  // Converts page text (the file cFileName when pageText is empty). With returnOnly the code is
  // returned; otherwise it is written to cFileName's .vxt under its page function, and the
  // result is empty. An unreadable page, or a .vxt that cannot be written, gives empty text and
  // leaves the reason in lastError().
  std::string ConvertPage(const std::string& pageText = {}, bool returnOnly = false);
  // Runs the page library of file (cFileName when not a text); returns oHTML.Send's result.
  std::string RenderPage(const host::Value& file = {}, bool noOutput = false);
  // Runs generated code from memory; returns oHTML.Send's result.
  std::string RenderPageFromVar(const std::string& code, bool noOutput = false);
  // Compiles cFileName's .vxt; true when the compiled file exists afterwards. Errors are
  // appended to cCompileErrors.
  bool CompilePage();
  // Runs page text from a scratch page in the temporary directory (removed afterwards), or with
  // isCompiled the compiled page named by pageText; returns oHTML.GetOutput().
  std::string Execute(const std::string& pageText, bool isCompiled = false);
  // Runs page text (or with isHostCode ready host code) from memory; returns oHTML.GetOutput().
  std::string cbExecute(const std::string& text, bool isHostCode = false);
  // The error table for the evaluator's last failure. With code and a page file, the failing
  // code is looked up in the page source to report its line there.
  std::string qxEvalErrorResponse(host::lang::HostEvaluator& evaluator, const std::string& code);

  const host::Error& lastError() const { return lastError_; }

 private:
  // The page's Response on a fresh temporary output file, or null with lastError_ set.
  host::Ref<qxScriptResponse> makeScriptResponse();
  // Loads the page library at path (compiling a newer .vxt first); false with err set.
  bool loadPageLibrary(const std::string& path, host::Error& err);
  // The error table for err; with code, its line is looked up in the page as for evaluator errors.
  std::string errorTableFor(const host::Error& err, const std::string& code = {});
  void openInEditor(const std::string& selection);

  host::Error lastError_;
};

// The conversion of page text to host code, on its own (ConvertPage without the files).
std::string convertScriptPage(std::string_view page);
// The error table for an error number, message, code text and line; message and code are
// shown as text (HTML-encoded).
std::string scriptErrorTable(int number, std::string_view message, std::string_view code, int line);
// The line (1-based) at which text first occurs in page, lines longer than 512 characters
// counting as several lines of 512; 0 when it does not occur as written.
int pageLineOf(std::string_view page, std::string_view text);

// The compiled-page extension, without the dot ("HCB" unless set); set at start-up.
const std::string& compiledPageExtension();
void setCompiledPageExtension(std::string extension);

// Opens a page file in the desktop editor with text selected, without waiting. The default
// hands the file to the desktop's opener. lEditErrors calls it only when a display is present.
using PageEditor = std::function<void(const std::string& file, const std::string& selection)>;
void setPageEditor(PageEditor editor);
// Is a graphical display available ($DISPLAY or $WAYLAND_DISPLAY)?
bool displayPresent();
