// The code block entry routine.
#include "script/code_block_entry.h"

#include "host/core/text.h"
#include "host/sys/file_io.h"

namespace varnex {

// Takes code as text or from a file, then either opens the editor on it or runs it as a block,
// showing a failed run's error in the desk's message box.
std::string codeBlockErrorMessage(const CusCodeBlock& block) {
  return "CAUTION: Error " + std::to_string(block.nError) + " occurred with message " +
         block.cErrorMessage + ", while processing line " + block.cErrorCode + ".";
}

host::Value runCodeBlockEntry(const host::Value& code, bool isFile, bool edit,
                              const CodeBlockDesk& desk) {
  host::Value source = code;
  if (isFile) {
    std::string pattern;
    std::optional<std::string> file;
    if (source.isText() && !source.str().empty()) {
      pattern = source.str();
      bool wildcard = pattern.find_first_of("*?") != std::string::npos;
      if (wildcard && desk.chooseFile)
        file = desk.chooseFile(pattern);
      else if (!wildcard)
        file = pattern;
    } else if (desk.chooseFile) {
      file = desk.chooseFile({});
    }
    if (!file) return host::Value(false);
    // A file that cannot be read counts as empty text, so it is still run or edited as empty code.
    source = host::Value(host::sys::readFile(*file).value_or(std::string()));
  }
  if (!source.isText()) {
    source = host::Value("");
    edit = true;
  }
  std::string text(host::trim(source.str()));
  // The first ";" is dropped and each later one becomes a line end, even inside quotes: ";a = 1;?
  // a" becomes "a = 1", CR LF, "? a".
  if (text.starts_with(";")) text = host::replaceAll(std::string_view(text).substr(1), ";", "\r\n");
  if (edit) {
    if (desk.openEditor) desk.openEditor(text);
    return host::Value(false);
  }
  auto block = CusCodeBlock::create();
  block->SetCodeBlock(host::Value(text));
  block->Execute();
  if (block->lError && desk.messageBox) desk.messageBox(codeBlockErrorMessage(*block));
  return block->Result;
}

}  // namespace varnex
