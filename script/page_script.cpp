// Page scripts behind qxResponse::ExpandScript, and their class registration.
#include "script/page_script.h"

#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "script/host_script.h"
#include "script/page_temp_files.h"
#include "script/script_response.h"

void registerPageScriptClasses() {
  auto& table = host::ClassTable::global();
  table.add<qxHostScript>();
  table.add<qxScriptResponse>();
}

bool runScriptPage(qxResponse& target, const qxResponse::ExpandScriptCall& call,
                   host::Error& error) {
  if (!host::Runtime::current()) {
    error = host::makeError(host::kErrServiceMethod, "no runtime is current for the script page");
    return false;
  }
  // Only the three script modes render; any other mode renders nothing, page text included.
  if (call.pageOrText.empty() || call.mode < 1 || call.mode > 3) return true;
  // Declared before the script object so that it is destroyed after it: the script releases what
  // it holds first, and only then is the thread's folder swept.
  PageTempScope temporaries;
  auto script = host::make<qxHostScript>();
  script->oHTML = target.self();
  script->nScriptMode = call.mode;
  script->lAlwaysUnloadScript = true;
  // Text is converted and run straight from memory whatever the mode, so cFileName stays unset on
  // this path.
  if (call.isText) {
    script->RenderPageFromVar(convertScriptPage(call.pageOrText));
    return true;
  }
  script->cFileName = call.pageOrText;
  // Mode 3 passes (true, false), mode 1 (false, true) and mode 2 (false, false), which goes
  // straight to RenderPage.
  renderScriptPage(*script, call.mode == 3, call.mode == 1, target);
  return true;
}

void renderScriptPage(qxHostScript& script, bool inMemory, bool convertFirst,
                      qxResponse& errorTarget) {
  auto answerFailure = [&] {
    const host::Error& e = script.lastError();
    errorTarget.Write(scriptErrorTable(e.number, e.message, e.code, e.line));
  };
  if (inMemory) {
    std::string code = script.ConvertPage({}, true);
    if (script.lastError().failed()) return answerFailure();
    script.RenderPageFromVar(code);
    return;
  }
  if (convertFirst) {
    script.ConvertPage();
    // Here ConvertPage returns empty text on success as well as on failure, so only lastError()
    // tells them apart; going on would run the page without its new code.
    if (script.lastError().failed()) return answerFailure();
  }
  script.RenderPage();
}
