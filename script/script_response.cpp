// qxScriptResponse: writes a page's output through the host's text merge into its own file.
#include "script/script_response.h"

#include <filesystem>

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/lang/lang.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "http/http_header.h"

namespace {

constexpr std::string_view kFileVariable = "__vxs_cOutputFile";

// Runs a SET TEXTMERGE statement that names a file through a variable, so the path never
// becomes part of the code text.
bool runWithFile(host::Runtime& rt, std::string_view statement, const std::string& file,
                 host::Error& error) {
  host::RuntimeScope scope(rt);
  host::PrivateFrame frame("qxScriptResponse");
  frame.declare(kFileVariable, host::Value(file));
  return host::lang::runStatement(rt, statement, error);
}

}  // namespace

qxScriptResponse::~qxScriptResponse() { endOutput(); }

bool qxScriptResponse::setOutput(const std::string& file, bool additive, host::Error& error) {
  std::string statement = "SET TEXTMERGE TO (m.";
  statement += kFileVariable;
  statement += additive ? ") ADDITIVE NOSHOW" : ") NOSHOW";
  return runWithFile(*rt_, statement, file, error);
}

bool qxScriptResponse::Init(const std::string& outputFile) {
  rt_ = host::Runtime::current();
  if (!rt_ || outputFile.empty()) return false;
  host::lang::TextMergeInfo before = host::lang::textMergeInfo(*rt_);
  host::Error error;
  // A new empty file is appended to rather than truncated: ext4 writes a file that was
  // truncated to nothing out to disk when it is closed, which would cost a disk write per page
  // for a file that is deleted right after.
  std::error_code ec;
  bool empty =
      std::filesystem::file_size(outputFile, ec) == 0 && !ec;  // no size for a missing file
  if (!setOutput(outputFile, empty, error)) {
    initError_ = error;
    // The previous output was closed by the attempt; reopen it where it ended.
    if (!before.outputFile.empty()) setOutput(before.outputFile, true, error);
    return false;
  }
  host::lang::runStatement(*rt_, "SET TEXTMERGE ON", error);
  previousOn_ = before.on;
  previousFile_ = before.outputFile;
  cFileName = outputFile;
  open_ = true;
  return true;
}

host::Ref<qxScriptResponse> qxScriptResponse::create(const std::string& outputFile,
                                                     host::Error* error) {
  auto response = host::make<qxScriptResponse>();
  if (response->Init(outputFile)) return response;
  if (error) {
    if (response->initError_.number != 0 && response->initError_.number != host::kErrFileNotFound) {
      *error = response->initError_;
    } else {
      // The page shows the message: it names no path of the server.
      *error = host::makeError(host::kErrFileNotFound, host::sys::justFileName(outputFile));
      error->message =
          "Cannot create the page output file '" + host::sys::justFileName(outputFile) + "'.";
    }
  }
  return {};
}

std::string qxScriptResponse::Write(std::string_view text, bool) {
  if (open_) host::lang::writeTextMerge(*rt_, text);
  return {};
}

std::string qxScriptResponse::FastWrite(std::string_view text) { return Write(text); }

void qxScriptResponse::Clear() {
  if (!open_) return;
  host::Error error;
  setOutput(cFileName, false, error);
}

void qxScriptResponse::endOutput() {
  if (!open_) return;
  open_ = false;
  host::Error error;
  if (!host::lang::runStatement(*rt_, "SET TEXTMERGE TO", error)) outputError_ = error;
  error = {};
  if (!previousFile_.empty()) setOutput(previousFile_, true, error);
  host::lang::runStatement(*rt_, previousOn_ ? "SET TEXTMERGE ON" : "SET TEXTMERGE OFF", error);
}

std::string qxScriptResponse::GetOutput(bool) {
  if (!open_) return {};
  endOutput();
  std::string text = host::sys::readFile(cFileName).value_or(std::string());
  std::error_code ec;
  std::filesystem::remove(cFileName, ec);
  return text;
}

std::string qxScriptResponse::HTMLRedirect(const std::string& url) {
  Clear();
  std::string header = "HTTP/1.0 302 Moved\r\nContent-type: text/html\r\nLocation: ";
  header += http::withoutLineBreaks(url);
  header += "\r\n\r\n";
  return Write(header);
}

void qxScriptResponse::Destroy() {
  if (!open_) return;
  endOutput();
  std::error_code ec;
  std::filesystem::remove(cFileName, ec);
}

HOST_DEFINE_CLASS(qxScriptResponse, "qxScriptResponse")
void qxScriptResponse::describe(host::ClassBuilder<qxScriptResponse>& c) {
  // Write, Send and FastWrite take any value and write its text form, as a merge field would.
  auto writeValue = [](qxScriptResponse& self, std::span<host::Value> args, host::Value& result,
                       host::Error&) {
    if (!args.empty()) self.Write(args[0].isText() ? args[0].str() : args[0].text());
    result = host::Value(std::string());
    return true;
  };
  c.property("cFileName", &qxScriptResponse::cFileName)
      .method("Init", &qxScriptResponse::Init)
      .rawMethod("Write", writeValue, 2)
      .rawMethod("Send", writeValue, 2)
      .rawMethod("FastWrite", writeValue, 1)
      .rawMethod("FastSend", writeValue, 1)
      .method("Clear", &qxScriptResponse::Clear)
      .method("Rewind", &qxScriptResponse::Clear)
      .method("GetOutput", &qxScriptResponse::GetOutput)
      .method("HTMLRedirect", &qxScriptResponse::HTMLRedirect)
      .rawMethod(
          "Redirect",
          [](qxScriptResponse& self, std::span<host::Value> args, host::Value& result,
             host::Error&) {
            self.HTMLRedirect(!args.empty() && args[0].isText() ? args[0].str() : std::string());
            result = host::Value(std::string());
            return true;
          },
          2);
}
