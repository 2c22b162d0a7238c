// Code block host operations carried out by the host language.
#include "script/code_block_language_host.h"

#include "host/lang/lang.h"

namespace varnex {
namespace {

class LanguageCodeBlockHost : public CodeBlockHost {
 public:
  explicit LanguageCodeBlockHost(host::Runtime& rt) : rt_(rt) {}

  char typeOf(std::string_view expression) override { return host::lang::typeOf(rt_, expression); }

  bool evaluate(std::string_view expression, host::Value& result, host::Error& error) override {
    if (host::lang::evaluate(rt_, expression, result, error)) return true;
    if (error.code.empty()) error.code = std::string(expression);
    return false;
  }

 private:
  host::Runtime& rt_;
};

}  // namespace

std::unique_ptr<CodeBlockHost> makeLanguageCodeBlockHost(host::Runtime& runtime) {
  return std::make_unique<LanguageCodeBlockHost>(runtime);
}

}  // namespace varnex
