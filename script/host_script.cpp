// qxHostScript: page conversion, the three ways of running a page, compiling and the error table.
#include "script/host_script.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/lang/compiler.h"
#include "host/lang/lang.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "host/sys/system.h"
#include "host/sys/unique_name.h"
#include "http/response_string_no_buffer.h"
#include "script/page_temp_files.h"
#include "script/script_response.h"

namespace fs = std::filesystem;

namespace {

// Does the page's output begin with its own HTTP header? Text blocks start their lines with a
// line break, so line breaks ahead of the header are dropped when it does.
bool startsWithOwnHeader(std::string& output) {
  // Output that is empty, holds only line breaks, or has anything else before "HTTP/" returns
  // false and is left unchanged. "\r\nHTTP/1.1 200 OK" loses its first two characters.
  size_t start = output.find_first_not_of("\r\n");
  if (start == std::string::npos || output.compare(start, 5, "HTTP/") != 0) return false;
  output.erase(0, start);
  return true;
}

// Lines of the page longer than this count as several lines when a line number is reported.
constexpr size_t kLineWidth = 512;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the argument, so the text passed in has to outlive it.
std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The setting is shared by the whole process. Keeping it inside a function means it exists at its
// first use, whatever the order in which static objects are set up.
std::string& compiledExtensionSlot() {
  static std::string extension = "HCB";
  return extension;
}

// Unless setPageEditor replaces it, the page is opened with xdg-open, which gets the file alone;
// the selection is not used.
PageEditor& editorSlot() {
  static PageEditor editor = [](const std::string& file, const std::string&) {
    host::sys::startDetached("xdg-open", {file});
  };
  return editor;
}

// A file name with the given extension, lower-cased as the files next to a page are written.
std::string withExtension(std::string_view path, std::string_view extension) {
  return host::sys::forceExtension(path, host::lower(extension));
}

bool isDefaultCompiledExtension() { return host::upper(compiledPageExtension()) == "HCB"; }

// Equal times, or a time that cannot be read for either file, count as not newer.
bool newer(const std::string& a, const std::string& b) {
  std::error_code e1, e2;
  auto ta = fs::last_write_time(a, e1), tb = fs::last_write_time(b, e2);
  return !e1 && !e2 && ta > tb;
}

// The error code is dropped, so removing a file that does not exist is no failure. Execute relies
// on this when it clears files that may never have been written.
void removeFile(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// The path is put in quotes behind `what`, so that text has to read on into it. The path also goes
// into code, which the error table shows in its Code row.
host::Error fileError(const std::string& path, std::string_view what) {
  host::Error e = host::makeError(host::kErrFileNotFound, path);
  e.message = std::string(what) + " '" + path + "'.";
  e.code = path;
  return e;
}

// Compiles a generated-code file to the compiled page beside it (the host compiler writes .hcb
// and, on errors, the .err listing); a compiled-page extension other than HCB renames it.
bool compileGeneratedCode(const std::string& source, host::Error& err) {
  if (!host::lang::compileFile(source, err)) return false;
  if (isDefaultCompiledExtension()) return true;
  std::string resolved = host::sys::resolvePath(source);
  std::error_code ec;
  // The rename replaces a compiled page left from an earlier run, and no .hcb file stays behind.
  fs::rename(withExtension(resolved, "hcb"), withExtension(resolved, compiledPageExtension()), ec);
  if (ec)
    err = fileError(withExtension(resolved, compiledPageExtension()), "Cannot write compiled page");
  return !ec;
}

// Loads a compiled page as a procedure library. The language knows compiled files by the .hcb
// extension, so a page compiled under another extension is loaded from a copy with that name.
bool loadCompiledPage(host::Runtime& rt, const std::string& path, host::Error& err) {
  if (host::upper(host::sys::justExtension(path)) == "HCB")
    return host::lang::loadLibrary(rt, path, err);
  // The unique part goes into the folder name, so that the copy inside can keep the stem of the
  // page.
  fs::path dir = fs::path(pageTempFolder()) / ("VXS" + host::sys::uniqueName());
  std::error_code ec;
  fs::create_directory(dir, ec);
  fs::path copy = dir / (host::sys::justStem(path) + ".hcb");
  if (!ec) fs::copy_file(path, copy, ec);
  // If ec is set, nothing is loaded and the next line supplies the error; otherwise err is
  // whatever loadLibrary reports.
  bool ok = !ec && host::lang::loadLibrary(rt, copy.string(), err);
  if (ec) err = fileError(path, "Cannot read compiled page");
  // This call overwrites ec, so it has to come after the test above. The folder is removed whether
  // or not loading worked.
  fs::remove_all(dir, ec);
  return ok;
}

// The page function of a stem: "__" + stem, with characters that cannot stand in a name (as in
// "my-page") turned into "_", so that every page file name gives a function that can be called.
std::string pageFunctionName(std::string_view stem) {
  // "my-page" gives "__my_page". ConvertPage writes this name into the FUNCTION line and
  // RenderPage calls it, so both have to get it from here. The cast is needed because isalnum is
  // undefined for negative char values.
  std::string name = "__";
  for (char c : stem) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

int randomBelow100() {
  // Each thread has a generator of its own, so no lock is needed. The number only adds one or two
  // digits to a name that is already meant to be unique.
  static thread_local std::minstd_rand generator{std::random_device{}()};
  return int(generator() % 100);
}

}  // namespace

// --- Conversion ---------------------------------------------------------------------------

std::string convertScriptPage(std::string_view page) {
  std::string s(page);
  // Expression markers, one distinct expression at a time; an empty one ends this step, and the
  // markers left are taken as code sections below.
  for (;;) {
    size_t open = s.find("<%=");
    if (open == std::string::npos) break;
    size_t close = s.find("%>", open + 3);
    if (close == std::string::npos) break;
    // The text is kept untrimmed because the replacement below has to find the marker exactly as
    // written. One round replaces all identical markers; "<%=x%>" and "<%= x %>" take a round
    // each, and both become "<<x>>".
    std::string inner = s.substr(open + 3, close - open - 3);
    std::string_view expression = trimBlanks(inner);
    if (expression.empty()) break;
    std::string field = "<<" + std::string(expression) + ">>";
    s = host::replaceAll(s, "<%=" + inner + "%>", field);
  }
  // Code sections close the text block before them and open a new one after them: "a<% y %>b" ends
  // up as TEXT, a, ENDTEXT, y, TEXT, b, ENDTEXT on separate lines. The line ends added here are a
  // lone CR.
  s = host::replaceAll(s, "<%", "\rENDTEXT\r");
  s = host::replaceAll(s, "%>", "\rTEXT\r");
  return "TEXT\r" + s + "\rENDTEXT";
}

// A response exists from the start, so a page can be rendered and its output read without passing
// one to Init.
qxHostScript::qxHostScript() : oHTML(host::make<qxResponseStringNoBuffer>()) {}

bool qxHostScript::Init(const std::string& pageFile, const host::Value& response) {
  if (!pageFile.empty()) cFileName = pageFile;
  // A value that is not a response object leaves the current one in place, and Init still returns
  // true.
  if (auto target = host::refCast<qxResponse>(response.object())) oHTML = target;
  return true;
}

std::string qxHostScript::ConvertPage(const std::string& pageText, bool returnOnly) {
  // Cleared on entry, so that a caller can test lastError_ after the call, as Execute does. The
  // return value cannot show a failure, because it is also empty when the file was written.
  lastError_ = {};
  std::string page = pageText;
  // Empty text means "read the page from cFileName", so a caller with an empty page of its own has
  // to pass something else, such as a blank.
  if (page.empty()) {
    auto text = host::sys::readFile(cFileName);
    if (!text) {
      lastError_ = fileError(cFileName, "Cannot find or open page");
      return {};
    }
    page = std::move(*text);
  }
  std::string code = convertScriptPage(page);
  // Here the code comes back without the FUNCTION line and no file is written, which is the form
  // RenderPageFromVar runs directly.
  if (returnOnly) return code;
  std::string generated = withExtension(host::sys::resolvePath(cFileName), "vxt");
  std::string file = "FUNCTION " + pageFunctionName(host::sys::justStem(cFileName)) + "\r\n" + code;
  if (!host::sys::writeFile(generated, file))
    lastError_ = fileError(generated, "Cannot write the generated code");
  return {};
}

// --- Running ------------------------------------------------------------------------------

host::Ref<qxScriptResponse> qxHostScript::makeScriptResponse() {
  // RenderPage dereferences the current runtime without testing it, and can do so because it first
  // needs a response from this method.
  if (!host::Runtime::current()) {
    lastError_ = host::makeError(host::kErrServiceMethod, "no runtime is current for the page");
    return {};
  }
  // The temporary directory may be shared: the file is created exclusively, so a name that
  // someone else made (a file or a link) is never written through.
  const std::string folder = pageTempFolder();
  std::string file;
  // Any failure to open counts as an attempt, not only a name already taken. After five of them
  // file is still empty and the error below is set.
  for (int attempt = 0; attempt < 5 && file.empty(); ++attempt) {
    std::string name =
        folder + "/VXS" + host::sys::uniqueName() + std::to_string(randomBelow100()) + ".TMP";
    int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      file = std::move(name);
    }
  }
  if (file.empty()) {
    lastError_ = fileError("the temporary folder", "Cannot create a page output file in");
    return {};
  }
  // The file already exists at this point, so if no response takes it over it has to be removed
  // here.
  auto response = qxScriptResponse::create(file, &lastError_);
  if (!response) removeFile(file);
  // The page's forms carry the token of the request's session, as the target's own forms do.
  if (response && oHTML)
    response->setFormTokenSource([target = oHTML] { return target->formToken(); });
  return response;
}

// Needs a current runtime, which RenderPage has made sure of by then. On failure the reason is in
// err, not in lastError_.
bool qxHostScript::loadPageLibrary(const std::string& path, host::Error& err) {
  host::Runtime& rt = *host::Runtime::current();
  std::string found = host::sys::resolvePath(path);
  if (!host::sys::fileExists(found)) {
    err = fileError(path, "Cannot find or open page library");
    return false;
  }
  // In mode 2 the path already names the compiled page, which is loaded without comparing it to
  // any source. Every other mode takes the development path below.
  if (nScriptMode == 2) return loadCompiledPage(rt, found, err);
  // Development: the generated code is compiled when it is newer than its compiled form.
  std::string compiled = withExtension(found, compiledPageExtension());
  if (!host::sys::fileExists(compiled) || newer(found, compiled)) {
    if (!compileGeneratedCode(found, err)) return false;
  }
  return loadCompiledPage(rt, compiled, err);
}

std::string qxHostScript::RenderPage(const host::Value& file, bool noOutput) {
  // A file given here applies to this call only; cFileName is not changed, and it is used when the
  // argument is empty or not text.
  std::string path = file.isText() && !file.str().empty() ? file.str() : cFileName;
  // The extension passed in does not matter: "shop.vxs" becomes "shop.vxt", or in mode 2 "shop"
  // with the compiled extension.
  path = withExtension(path, nScriptMode == 2 ? compiledPageExtension() : "vxt");
  std::string output;
  if (auto response = makeScriptResponse()) {
    host::Runtime& rt = *host::Runtime::current();
    // Within this frame the page finds its own response under the name Response, so what it writes
    // is collected there and reaches oHTML only through the Send at the end.
    host::PrivateFrame frame("page");
    frame.declare("Response", host::Value(host::Ref<host::Object>(response)));
    bool loaded = true;
    host::Error loadError;
    // When the flag is off this method loads nothing, and the call below depends on the page
    // function being reachable already.
    if (lAlwaysUnloadScript) {
      // Development mode is switched on for the loading only, and the earlier setting is put back
      // whether or not it worked.
      bool development = rt.settings().development;
      rt.settings().development = true;
      loaded = loadPageLibrary(path, loadError);
      rt.settings().development = development;
    }
    if (!loaded) {
      response->GetOutput();
      // A page that does not compile reports its line in the page, as a failing one does.
      std::string code = host::sys::readFile(withExtension(path, "vxt")).value_or(std::string());
      // In mode 2 empty code is passed, which makes qxEvalErrorResponse skip the page lookup and
      // keep the line of the load error.
      output = errorTableFor(loadError, nScriptMode == 2 ? std::string() : code);
    } else {
      auto evaluator = host::make<host::lang::HostEvaluator>();
      evaluator->Evaluate(pageFunctionName(host::sys::justStem(path)) + "()");
      if (evaluator->lError) {
        std::string code = host::sys::readFile(withExtension(path, "vxt")).value_or(std::string());
        // The error table comes first, followed by what the page had written before it failed.
        output = qxEvalErrorResponse(*evaluator, code) + "<HR>" + response->GetOutput();
      } else {
        output = response->GetOutput();
        // Output cut short by a failed write is never sent as if it were the page.
        if (response->outputFailed()) output = errorTableFor(response->outputError());
      }
      // Released only after the page has run and its output has been fetched, because the function
      // just called comes from this library.
      if (lAlwaysUnloadScript) host::lang::releaseLibrary(rt, host::sys::forceExtension(path, ""));
    }
  } else {
    // makeScriptResponse has left the reason in lastError_. The error goes through the same Send
    // as a page, so the caller gets a readable answer.
    output = errorTableFor(lastError_);
  }
  // A page that wrote its own HTTP header replaces whatever the handler wrote before.
  if (startsWithOwnHeader(output)) oHTML->Rewind();
  return oHTML->Send(output, noOutput);
}

// Runs code straight from memory: nothing is compiled to a file and no library is loaded or
// released. The frame and the Response name are set up as in RenderPage.
std::string qxHostScript::RenderPageFromVar(const std::string& code, bool noOutput) {
  std::string output;
  if (auto response = makeScriptResponse()) {
    host::PrivateFrame frame("page");
    frame.declare("Response", host::Value(host::Ref<host::Object>(response)));
    if (lSaveCode) host::sys::writeFile(host::sys::tempDirectory() + "/TEMP_VXS.hsc", code);
    auto evaluator = host::make<host::lang::HostEvaluator>();
    evaluator->Execute(code);
    // The output is fetched before outputFailed is asked, the same order as in RenderPage. Unlike
    // there, an error in the code leaves out what had been written so far.
    std::string written = response->GetOutput();
    output = evaluator->lError          ? qxEvalErrorResponse(*evaluator, code)
             : response->outputFailed() ? errorTableFor(response->outputError())
                                        : written;
  } else {
    output = errorTableFor(lastError_);
  }
  if (startsWithOwnHeader(output)) oHTML->Clear();
  return oHTML->Send(output, noOutput);
}

bool qxHostScript::CompilePage() {
  std::string generated = host::sys::resolvePath(withExtension(cFileName, "vxt"));
  if (!host::sys::fileExists(generated)) {
    // Messages are appended and not cleared here, so compiling several pages in a row builds one
    // listing with a heading for each page.
    cCompileErrors += "*********** " + cFileName + " Errors *************\r\n";
    cCompileErrors += "Generated code " + generated + " does not exist\r\n\r\n";
    return false;
  }
  host::Error err;
  compileGeneratedCode(generated, err);
  if (lDeleteGeneratedCode) removeFile(generated);
  // The listing is taken over into cCompileErrors and then deleted, so that it is not reported
  // again by a later compile of the same page.
  std::string listing = withExtension(generated, "err");
  if (auto text = host::sys::readFile(listing)) {
    cCompileErrors += "*********** " + cFileName + " Errors *************\r\n";
    cCompileErrors += *text + "\r\n\r\n";
    removeFile(listing);
  }
  return host::sys::fileExists(withExtension(generated, compiledPageExtension()));
}

std::string qxHostScript::Execute(const std::string& pageText, bool isCompiled) {
  // This stays on after the call. For a page given as text, cFileName also keeps the scratch name
  // set below.
  lAlwaysUnloadScript = true;
  if (isCompiled) {
    // With isCompiled the argument is the file name of a page, not its text.
    RenderPage(host::Value(pageText));
    return oHTML->GetOutput();
  }
  // ConvertPage writes only the .vxt beside this name, and no .vxs file is created. The error
  // table therefore finds no page to search and keeps the line and code the evaluator reported.
  cFileName = pageTempFolder() + "/" + host::sys::uniqueName() + ".vxs";
  // An empty text would make ConvertPage read cFileName, which does not exist here, so a single
  // blank stands for an empty page.
  ConvertPage(pageText.empty() ? std::string(" ") : pageText);
  if (lastError_.failed()) {
    oHTML->Send(errorTableFor(lastError_));
  } else {
    // The scratch page has generated code only, so it runs as in development mode.
    int mode = nScriptMode;
    // In mode 2 RenderPage would look for a compiled file, and there is none yet. The caller's
    // mode is put back afterwards.
    nScriptMode = 1;
    RenderPage();
    nScriptMode = mode;
  }
  for (std::string_view ext : {std::string_view("vxt"), std::string_view("err"),
                               std::string_view(compiledPageExtension())})
    removeFile(withExtension(cFileName, ext));
  return oHTML->GetOutput();
}

// Unlike Execute this needs no scratch page: text that is not host code yet is converted in
// memory, and the result runs through RenderPageFromVar.
std::string qxHostScript::cbExecute(const std::string& text, bool isHostCode) {
  std::string code = isHostCode ? text : ConvertPage(text, true);
  RenderPageFromVar(code);
  return oHTML->GetOutput();
}

// --- The error table ----------------------------------------------------------------------

int pageLineOf(std::string_view page, std::string_view text) {
  // The search is exact about case and finds the first occurrence only. Line numbers start at 1,
  // so 0 can stand for empty text or text that is not found.
  size_t at = page.find(text);
  if (text.empty() || at == std::string_view::npos) return 0;
  int line = 0;
  size_t start = 0;
  for (;;) {
    size_t end = page.find_first_of("\r\n", start);
    size_t stop = end == std::string_view::npos ? page.size() : end;
    if (at < stop || end == std::string_view::npos)
      return line + int((at - start) / kLineWidth) + 1;
    // Rounds up, so a line of 600 characters counts as 2 and one of exactly 512 as 1. An empty
    // line would give 0, which the max turns into 1.
    line += int(std::max<size_t>(1, (stop - start + kLineWidth - 1) / kLineWidth));
    start = end + 1;
    if (page[end] == '\r' && start < page.size() && page[start] == '\n') ++start;
    // For the page "ab\r\ncd" and a text starting at the line break, at is 2 and start is now 4,
    // so the result is 1, the line that the break ends.
    if (at < start) return line;  // inside the line break itself
  }
}

std::string scriptErrorTable(int number, std::string_view message, std::string_view code,
                             int line) {
  char number10[32], line10[32];
  // Pads the number with blanks to ten places. An int needs at most 11 characters, so the buffer
  // is large enough.
  std::snprintf(number10, sizeof number10, "%10d", number);
  std::snprintf(line10, sizeof line10, "%10d", line);
  std::string t =
      "<TABLE WIDTH=100% BGCOLOR=\"BLACK\"><TD ALIGN=CENTER><b><FONT COLOR=\"WHITE\" "
      "FACE=\"VERDANA\" SIZE=\"4\">Scripting Error</FONT></b></TD></TABLE><p>";
  t += "<TABLE BGCOLOR=#EEEEEE BORDER=1 CELLPADDING=3 STYLE=\"Font:normal normal 10pt Verdana\">";
  t += "<TR><TD ALGIN=RIGHT>Error: </TD><TD>";
  // Message and code may contain page source, so they are encoded to show up as text and not act
  // as markup.
  t += host::htmlTextEncoded(message);
  t += "</TD</TR>";
  t += "<TR><TD ALGIN=RIGHT>Code:</TD><TD>";
  t += host::htmlTextEncoded(code);
  t += "</TD></TR>";
  t += "<TR><TD ALGIN=RIGHT>Error Number:</TD><TD>";
  t += number10;
  t += "</TD></TR>";
  t += "<TR><TD ALGIN=RIGHT>Line No:</TD><TD>";
  t += line10;
  t += "</TD></TR>";
  t += "</TABLE><p>";
  return t;
}

std::string qxHostScript::qxEvalErrorResponse(host::lang::HostEvaluator& evaluator,
                                              const std::string& code) {
  // The content of code is not used: being non-empty, it only asks for the failing text to be
  // looked up in the page file. A page that cannot be read leaves the evaluator's values as they
  // are.
  if (!code.empty() && !cFileName.empty()) {
    std::string page = host::sys::readFile(cFileName).value_or(std::string());
    if (!page.empty()) {
      const std::string& failing = evaluator.cErrorCode;
      if (!failing.empty() && host::lower(page).find(host::lower(failing)) != std::string::npos) {
        // Changes the evaluator itself, so the table below shows the line in the page, and a
        // caller that keeps the evaluator sees that line too.
        evaluator.nErrorLine = pageLineOf(page, failing);
        if (lEditErrors) openInEditor(failing);
      } else {
        // Code that does not occur in the page is dropped from the table; the line number stays as
        // reported.
        evaluator.cErrorCode.clear();
      }
    }
  }
  return scriptErrorTable(evaluator.nError, evaluator.cErrorMessage, evaluator.cErrorCode,
                          evaluator.nErrorLine);
}

// Copies the error into an evaluator so that load and file errors get the same table as a failing
// page. With empty code the page lookup is skipped.
std::string qxHostScript::errorTableFor(const host::Error& err, const std::string& code) {
  auto evaluator = host::make<host::lang::HostEvaluator>();
  evaluator->lError = true;
  evaluator->nError = err.number;
  evaluator->cErrorMessage = err.message;
  evaluator->cErrorCode = err.code;
  evaluator->nErrorLine = err.line;
  return qxEvalErrorResponse(*evaluator, code);
}

void qxHostScript::openInEditor(const std::string& selection) {
  // Without a display no editor is started, even when lEditErrors is on.
  if (!displayPresent()) return;
  if (const auto& editor = editorSlot()) editor(host::sys::resolvePath(cFileName), selection);
}

// --- Settings and registration ------------------------------------------------------------

const std::string& compiledPageExtension() { return compiledExtensionSlot(); }

void setCompiledPageExtension(std::string extension) {
  // ".abc" and "abc" are the same setting. The dot goes before the test for empty text, so "."
  // alone also brings back HCB.
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  compiledExtensionSlot() = extension.empty() ? std::string("HCB") : std::move(extension);
}

void setPageEditor(PageEditor editor) { editorSlot() = std::move(editor); }

bool displayPresent() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as no display.
    if (value && *value) return true;
  }
  return false;
}

HOST_DEFINE_CLASS(qxHostScript, "qxHostScript")
void qxHostScript::describe(host::ClassBuilder<qxHostScript>& c) {
  c.property(
       "oHTML", [](const qxHostScript& s) { return host::Value(host::Ref<host::Object>(s.oHTML)); },
       [](qxHostScript& s, const host::Value& v, host::Error& err) {
         // Refusing anything but a response keeps a script from leaving oHTML empty, which the
         // rendering methods dereference without a test.
         auto target = host::refCast<qxResponse>(v.object());
         if (!target) {
           err = host::makeError(host::kErrTypeMismatch, "oHTML must be a response object");
           return false;
         }
         s.oHTML = target;
         return true;
       })
      .property("cFileName", &qxHostScript::cFileName)
      .property("nScriptMode", &qxHostScript::nScriptMode)
      .property("lAlwaysUnloadScript", &qxHostScript::lAlwaysUnloadScript)
      .property("lSaveCode", &qxHostScript::lSaveCode)
      .property("lDeleteGeneratedCode", &qxHostScript::lDeleteGeneratedCode)
      .property("lEditErrors", &qxHostScript::lEditErrors)
      .property("cCompileErrors", &qxHostScript::cCompileErrors)
      .method("Init", &qxHostScript::Init)
      .method("ConvertPage", &qxHostScript::ConvertPage)
      .method("RenderPage", &qxHostScript::RenderPage)
      .method("RenderPageFromVar", &qxHostScript::RenderPageFromVar)
      .method("CompilePage", &qxHostScript::CompilePage)
      .method("Execute", &qxHostScript::Execute)
      .method("cbExecute", &qxHostScript::cbExecute)
      .rawMethod(
          "qxEvalErrorResponse",
          [](qxHostScript& s, std::span<host::Value> args, host::Value& result, host::Error& err) {
            auto evaluator = args.empty()
                                 ? host::Ref<host::lang::HostEvaluator>()
                                 : host::refCast<host::lang::HostEvaluator>(args[0].object());
            // No argument, a value that is not an object and an object of another class all end
            // here as an invalid argument 1.
            if (!evaluator) {
              err = host::makeError(host::kErrInvalidArgument, "argument 1");
              return false;
            }
            // The second argument is optional. If it is missing or not text, the code is empty and
            // the table is built without looking into the page.
            std::string code = args.size() > 1 && args[1].isText() ? args[1].str() : std::string();
            result = host::Value(s.qxEvalErrorResponse(*evaluator, code));
            return true;
          },
          2);
}
