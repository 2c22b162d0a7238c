// The loader: class registration and the hooks between the layers.
#include "server/loader.h"

#include <mutex>

#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "host/report/distiller_object.h"
#include "http/response_classes.h"
#include "http/response_hooks.h"
#include "process/process.h"
#include "script/code_block.h"
#include "script/code_block_language_host.h"
#include "server/server.h"

namespace varnex {
namespace {

// Templates expand through the host language in the scope of the handler that asks.
bool mergeTemplateText(std::string_view text, std::string_view sourceName, std::string& merged,
                       host::Error& error) {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) {
    error =
        host::makeError(host::kErrServiceMethod, "no runtime is current for the template merge");
    return false;
  }
  if (host::lang::mergeTemplate(*rt, text, merged, error)) return true;
  if (!sourceName.empty() && error.details.empty()) error.details = std::string(sourceName);
  return false;
}

}  // namespace

void loadComponents() {
  static std::once_flag once;
  std::call_once(once, [] {
    host::lang::registerLanguageClasses();
    registerResponseClasses();
    server::registerServerClasses();
    process::registerProcessClasses();
    registerCodeBlockClasses();
    host::report::registerReportClasses();
    host::setTemplateMerger(mergeTemplateText);
    setCodeBlockHostFactory(makeLanguageCodeBlockHost);
  });
}

}  // namespace varnex
