// CodeBlockEditor: execute, verify, timing label and font answers of the code block editor.
#include "script/code_block_editor.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/lang/compiler.h"
#include "host/sys/file_io.h"
#include "host/sys/system.h"
#include "host/sys/unique_name.h"

namespace varnex {

double secondsSinceMidnight() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // The broken-down time holds whole seconds only, so the part lost in to_time_t is added back. At
  // 01:02:03.25 the sum is 3600 + 120 + 3 + 0.25 = 3723.25.
  double fraction =
      std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(t)).count();
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

std::string CodeBlockEditor::selectedText() const {
  // A start at or past the end means the whole text, which also keeps substr from throwing. A
  // length that runs past the end is cut by substr.
  if (selLength == 0 || selStart >= text.size()) return text;
  return text.substr(selStart, selLength);
}

std::string CodeBlockEditor::resultText(const host::Value& result) {
  if (result.isLogical()) return result.logical() ? ".T." : ".F.";
  if (result.isText()) return result.str();
  if (result.code() == 'D') {
    // The date format belongs to the current runtime; without one the value's default text form is
    // used.
    host::Runtime* rt = host::Runtime::current();
    return rt ? result.text(rt->settings().date) : result.text();
  }
  return std::string("TYPE \"") + result.code() + "\"";
}

bool CodeBlockEditor::Execute() {
  if (text.empty()) {
    beep();
    message("Nothing to execute!");
    return false;
  }
  // The empty first argument makes Init skip the code but still reach the second, the calling
  // object.
  std::vector<host::Value> args{host::Value(""), host::Value(host::Ref<host::Object>(this))};
  CodeBlockObject = CusCodeBlock::create(args);
  CodeBlockObject->SetCodeBlock(host::Value(selectedText()));
  // Taken after the block is created and loaded, so the measured time covers Execute alone.
  nStartTime = secondsSinceMidnight();
  host::Value result = CodeBlockObject->Execute();
  nEndTime = secondsSinceMidnight();
  // Has to be read before the block is released below.
  bool ok = !CodeBlockObject->lError;
  if (ok)
    message("Code block executed successfully! RETURN value was: " + resultText(result));
  else
    message(codeBlockErrorMessage(*CodeBlockObject));
  // The block holds the editor as its caller; releasing it here breaks that cycle.
  CodeBlockObject->SetCallingObject(host::Value());
  // Comes after the caller is cleared, since the block can no longer be reached through this
  // member afterwards.
  CodeBlockObject.reset();
  return ok;
}

bool CodeBlockEditor::Verify() {
  if (text.empty()) {
    beep();
    message("Nothing to verify!");
    return false;
  }
  std::string unique = host::sys::uniqueName();
  // Keeps the last seven characters of the unique name: "1234567890" gives C4567890.hsc. The guard
  // lets a shorter name through whole.
  std::filesystem::path source =
      std::filesystem::path(host::sys::tempDirectory()) /
      ("C" + unique.substr(unique.size() > 7 ? unique.size() - 7 : 0) + ".hsc");
  // Passing an error code makes the file calls below report failure without throwing, so a failed
  // clean-up does not change the answer.
  std::error_code ec;
  if (!host::sys::writeFile(source.string(), selectedText())) {
    message("Cannot write " + source.string() + ".");
    return false;
  }
  host::Error err;
  bool ok = host::lang::compileFile(source.string(), err);
  std::filesystem::path listing = std::filesystem::path(source).replace_extension(".err");
  // The listing is deleted as soon as showListing returns, so the callback has to finish reading
  // it before then.
  if (!ok && std::filesystem::exists(listing, ec)) {
    if (showListing) showListing(listing.string());
    std::filesystem::remove(listing, ec);
  } else if (ok) {
    message("No compilation errors.");
  }
  // Runs after success and failure alike. Removing a file that does not exist is not an error, so
  // a compiled file need not be there.
  std::filesystem::remove(source, ec);
  std::filesystem::remove(std::filesystem::path(source).replace_extension(".hcb"), ec);
  return ok;
}

std::string CodeBlockEditor::TimingLabel() const {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "Time (sec): %10.4f", nEndTime - nStartTime);
  return buffer;
}

// The font fields are assigned only after every check has passed, which is what leaves the old
// font whole on a bad answer. The styles part may be missing: "Arial,14" is accepted and clears
// bold and italic.
bool CodeBlockEditor::ApplyFont(const std::string& answer) {
  size_t first = answer.find(',');
  if (answer.empty() || first == std::string::npos) return false;
  size_t second = answer.find(',', first + 1);
  std::string name(host::trim(answer.substr(0, first)));
  // In "Arial,14,BI" the commas are at 5 and 8, so the size is the 8 - 5 - 1 = 2 characters from
  // 6.
  std::string sizeText(host::trim(answer.substr(
      first + 1, second == std::string::npos ? std::string::npos : second - first - 1)));
  std::string styles = second == std::string::npos ? std::string() : answer.substr(second + 1);
  int size = 0;
  for (char ch : sizeText) {
    // Checking size before the multiplication keeps it from overflowing: at most 10000 * 10 + 9 =
    // 100009 is reached, and a further digit is refused.
    if (ch < '0' || ch > '9' || size > 10000) return false;
    size = size * 10 + (ch - '0');
  }
  // An empty size text never enters the loop and is caught here as 0.
  if (name.empty() || size <= 0) return false;
  fontName = name;
  fontSize = size;
  std::string upperStyles = host::upper(styles);
  fontBold = upperStyles.find('B') != std::string::npos;
  fontItalic = upperStyles.find('I') != std::string::npos;
  return true;
}

}  // namespace varnex
