// Hook points of the responses: template merger, status messages, unavailable facilities.
#include "http/response_hooks.h"

#include <cstdio>
#include <utility>

#include "host/core/runtime.h"
#include "host/sys/diagnostics.h"

namespace host {
namespace {

// Holds one merger and one status-message sink for the whole process, each in a function-local
// static that is built on first use, so installing a hook does not depend on the initialisation
// order of source files. A setter replaces the slot's content, and an empty function brings back
// the uninstalled state that callers test for.
TemplateMerger& mergerSlot() {
  static TemplateMerger merger;
  return merger;
}

StatusMessageSink& sinkSlot() {
  static StatusMessageSink sink;
  return sink;
}

}  // namespace

void setTemplateMerger(TemplateMerger merger) { mergerSlot() = std::move(merger); }

const TemplateMerger& templateMerger() { return mergerSlot(); }

void setStatusMessageSink(StatusMessageSink sink) { sinkSlot() = std::move(sink); }

void showStatusMessage(std::string_view text, int seconds) {
  // An empty sink converts to false; the text then goes to the diagnostic log, where the duration
  // has no use.
  if (const auto& sink = sinkSlot()) {
    sink(text, seconds);
    return;
  }
  host::sys::logDiagnostic("", text);
}

std::string reportUnavailable(std::string_view message) {
  // Without a current runtime nothing is raised, but the text below is returned all the same, so
  // the page shows the failure in either case.
  if (Runtime* rt = Runtime::current()) rt->raise(makeError(kErrServiceMethod, message));
  std::string text = "<h2>";
  text += message;
  text += "</h2>";
  return text;
}

}  // namespace host
