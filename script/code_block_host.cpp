// Per-runtime code block hosts and the inert host used when no language is installed.
#include "script/code_block_host.h"

#include <mutex>
#include <string>
#include <utility>

namespace varnex {
namespace {

// Decides which host answers the code blocks of a runtime, and supplies the failing defaults for
// operations a host does not override. codeBlockHost() looks in the runtime's HostSlot, then asks
// the program-wide factory at most once and keeps what it returns, and otherwise falls back to the
// shared inert host. setCodeBlockHost() writes the same slot, which settles the choice before the
// factory is consulted. The factory is shared between threads behind a mutex.
host::Error noLanguage(std::string_view text) {
  host::Error error = host::makeError(host::kErrSyntax);
  error.message = "No host language is installed to run code blocks.";
  error.code = std::string(text);
  return error;
}

class InertHost final : public CodeBlockHost {
 public:
  char typeOf(std::string_view) override { return 'U'; }
  bool evaluate(std::string_view expression, host::Value&, host::Error& error) override {
    error = host::makeError(host::kErrSyntax);
    error.message = "No host language is installed to evaluate code blocks.";
    error.code = std::string(expression);
    return false;
  }
};

// One object serves all runtimes; it holds no data, so nothing leaks between them.
InertHost& inertHost() {
  static InertHost host;
  return host;
}

std::mutex& factoryMutex() {
  static std::mutex m;
  return m;
}

CodeBlockHostFactory& factorySlot() {
  static CodeBlockHostFactory factory;
  return factory;
}

struct HostSlot : host::RuntimeExtension {
  std::unique_ptr<CodeBlockHost> host;
  bool factoryTried = false;
};

}  // namespace

bool CodeBlockHost::runStatement(std::string_view statement, host::Error& error) {
  error = noLanguage(statement);
  return false;
}

bool CodeBlockHost::runLoop(Loop, std::string_view header, const std::function<bool()>&,
                            host::Error& error) {
  error = noLanguage(header);
  return false;
}

bool CodeBlockHost::setTextMergeOn(host::Error& error) {
  error = noLanguage("SET TEXTMERGE ON");
  return false;
}

bool CodeBlockHost::call(std::string_view function, const host::Value&, host::Value&,
                         host::Error& error) {
  error = noLanguage(function);
  return false;
}

bool CodeBlockHost::assign(std::string_view target, const host::Value&, host::Error& error) {
  error = noLanguage(target);
  return false;
}

void setCodeBlockHostFactory(CodeBlockHostFactory factory) {
  std::lock_guard lock(factoryMutex());
  factorySlot() = std::move(factory);
}

void setCodeBlockHost(host::Runtime& runtime, std::unique_ptr<CodeBlockHost> codeHost) {
  HostSlot& slot = runtime.extension<HostSlot>();
  // Destroys the previous host, so references obtained earlier from codeBlockHost() are dangling
  // afterwards.
  slot.host = std::move(codeHost);
  // An explicit removal falls back to the inert host, not to the factory.
  slot.factoryTried = true;
}

CodeBlockHost& codeBlockHost(host::Runtime& runtime) {
  HostSlot& slot = runtime.extension<HostSlot>();
  if (!slot.host && !slot.factoryTried) {
    CodeBlockHostFactory factory;
    {
      // The factory is copied out so that it runs unlocked; calling setCodeBlockHostFactory() from
      // inside it would otherwise lock the non-recursive mutex twice.
      std::lock_guard lock(factoryMutex());
      factory = factorySlot();
    }
    // Without a factory yet, a later call may still find one.
    if (factory) {
      // Set before the call: a factory that asks for this runtime's host gets the inert one
      // instead of recursing, and one that returns null is not asked again.
      slot.factoryTried = true;
      slot.host = factory(runtime);
    }
  }
  if (slot.host) return *slot.host;
  return inertHost();
}

CodeBlockHost& currentCodeBlockHost() {
  host::Runtime* rt = host::Runtime::current();
  return rt ? codeBlockHost(*rt) : inertHost();
}

}  // namespace varnex
