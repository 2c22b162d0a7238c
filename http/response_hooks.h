// Hook points through which responses reach platform facilities built above the HTTP layer:
// the template merger of the host language and the desktop's transient status message.
//
// A layer installs its hook once at start-up, before requests are served; installing is not
// synchronised with calls. Until a hook is installed the operations that need it fail visibly:
// they write an error text into the page and raise a host error on the current runtime.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/core/error.h"

namespace host {

// Merges a template text: evaluates the expressions and runs the code embedded in it in the
// scope of the calling handler (the current runtime's frames), and stores the merged text in
// merged. sourceName is the template's file name, or empty for a text, for error reports.
// Returns false with error set when the merge fails.
using TemplateMerger = std::function<bool(std::string_view text, std::string_view sourceName,
                                          std::string& merged, Error& error)>;

// Installs the merger (an empty function uninstalls it).
void setTemplateMerger(TemplateMerger merger);
// The installed merger; empty when none is.
const TemplateMerger& templateMerger();

// Shows text for some seconds where the desktop shows transient messages. The default sink
// writes the text as one line to standard error, since a headless server has no desktop.
using StatusMessageSink = std::function<void(std::string_view text, int seconds)>;
void setStatusMessageSink(StatusMessageSink sink);
void showStatusMessage(std::string_view text, int seconds);

// Reports that a facility is not available yet: raises error 125 with the message on the
// current runtime (when one is current) and returns the message as the text "<h2>{message}</h2>"
// that the caller writes into the page.
std::string reportUnavailable(std::string_view message);

}  // namespace host
