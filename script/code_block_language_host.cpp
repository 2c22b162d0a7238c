// Code block host operations carried out by the host language.
#include "script/code_block_language_host.h"

#include <cctype>
#include <string>

#include "host/core/text.h"
#include "host/lang/lang.h"

namespace varnex {
namespace {

// A plain variable name, optionally written m.name.
bool plainName(std::string_view text) {
  // "m." alone leaves an empty name, which the next test rejects.
  if (host::istartsWith(text, "m.")) text.remove_prefix(2);
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text.front()))) return false;
  // A dot fails here, so "o.cText" does not count as plain and assign() sends it through a
  // statement.
  for (char ch : text)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') return false;
  return true;
}

class LanguageCodeBlockHost : public CodeBlockHost {
 public:
  explicit LanguageCodeBlockHost(host::Runtime& rt) : rt_(rt) {}

  char typeOf(std::string_view expression) override { return host::lang::typeOf(rt_, expression); }

  bool evaluate(std::string_view expression, host::Value& result, host::Error& error) override {
    if (host::lang::evaluate(rt_, expression, result, error)) return true;
    // A code the language already filled in is more precise than the whole expression, so it is
    // kept.
    if (error.code.empty()) error.code = std::string(expression);
    return false;
  }

  bool runStatement(std::string_view statement, host::Error& error) override {
    if (host::lang::runStatement(rt_, statement, error)) return true;
    if (error.code.empty()) error.code = std::string(statement);
    return false;
  }

  bool runLoop(Loop kind, std::string_view header, const std::function<bool()>& pass,
               host::Error& error) override {
    // Translates the bool of pass() into the loop control the language's runners expect: true goes
    // on to the next pass, false leaves the loop.
    auto body = [&pass] {
      return pass() ? host::lang::LoopControl::Next : host::lang::LoopControl::Exit;
    };
    bool ok = kind == Loop::While     ? host::lang::runWhileLoop(rt_, header, body, error)
              : kind == Loop::Counted ? host::lang::runCountedLoop(rt_, header, body, error)
                                      : host::lang::runRecordLoop(rt_, header, body, error);
    if (!ok && error.code.empty()) error.code = std::string(header);
    return ok;
  }

  TextMerge textMerge() override {
    host::lang::TextMergeInfo info = host::lang::textMergeInfo(rt_);
    // Both halves are joined into one string, "<<" and ">>" giving "<<>>", which
    // InternalMergeText() splits in the middle again. Output counts as open when an output file is
    // named.
    return TextMerge{info.on, info.open + info.close, !info.outputFile.empty()};
  }

  bool setTextMergeOn(host::Error& error) override {
    return host::lang::runStatement(rt_, "SET TEXTMERGE ON", error);
  }

  void writeTextMerge(std::string_view text) override { host::lang::writeTextMerge(rt_, text); }

  bool call(std::string_view function, const host::Value& argument, host::Value& result,
            host::Error& error) override {
    // The argument travels in a variable of a frame of its own, so the caller's names stay as
    // they were.
    host::FrameScope frame(rt_, "CodeBlock");
    rt_.declarePrivate("_0_qxArgument").value = argument;
    // For the function MyMerge this evaluates "MyMerge(m._0_qxArgument)", so the value need not be
    // written as a literal, whatever quotes or line ends it contains. On failure error.code may
    // hold this built expression rather than the bare function name.
    return evaluate(std::string(function) + "(m._0_qxArgument)", result, error);
  }

  bool assign(std::string_view target, const host::Value& value, host::Error& error) override {
    // A name that does not exist yet becomes a private variable of the running code.
    if (plainName(target) && host::lang::typeOf(rt_, target) == 'U') {
      if (host::istartsWith(target, "m.")) target.remove_prefix(2);
      rt_.assign(target, value);
      return true;
    }
    host::FrameScope frame(rt_, "CodeBlock");
    rt_.declarePrivate("_0_qxValue").value = value;
    // The target becomes the left side of a real assignment, for example "o.cText = m._0_qxValue",
    // which leaves resolving it to the language.
    return runStatement(std::string(target) + " = m._0_qxValue", error);
  }

  void show(std::string_view text, bool newLine) override {
    host::FrameScope frame(rt_, "CodeBlock");
    rt_.declarePrivate("_0_qcShow").value = host::Value(text);
    // show() has no way to report failure, so an error while printing is dropped.
    host::Error ignored;
    host::lang::runStatement(rt_, newLine ? "? m._0_qcShow" : "?? m._0_qcShow", ignored);
  }

 private:
  host::Runtime& rt_;
};

}  // namespace

// The host keeps a reference to the runtime, not a copy, so it must not be used after the runtime
// is gone.
std::unique_ptr<CodeBlockHost> makeLanguageCodeBlockHost(host::Runtime& runtime) {
  return std::make_unique<LanguageCodeBlockHost>(runtime);
}

// Runtimes that already hold a host keep it, because the factory is consulted only for an empty
// slot.
void installLanguageCodeBlockHost() { setCodeBlockHostFactory(makeLanguageCodeBlockHost); }

}  // namespace varnex
