// What the pages of RVProcess share: a value read as text, a failure as a page may show it, and
// the work areas of the runtime's data session.
#pragma once

#include <string>

#include "host/core/value.h"

namespace host::data {
class Cursor;
}

namespace app::rv_pages {

std::string text(const host::Value& v);

// A failure as a page may show it: the whole message goes to the log (standard error), the page
// gets it without the directories of the files it names.
std::string shownFailure(const char* what, const std::string& message);

host::data::Cursor* openCursor(const std::string& alias);

bool selectCursor(const std::string& alias);

}  // namespace app::rv_pages
