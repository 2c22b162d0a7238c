// The form module's entry: renders a form model into an HTML file, a developer's tool.
#pragma once

#include <string>

#include "host/core/error.h"
#include "host/core/object.h"

namespace forms {

// Writes the container as a full HTML page (caption bar, border, centred) into outputFile
// ("_qxForm.htm" in the current directory when empty) and, unless noShow, opens the file in the
// desktop's browser when a display is present. Does nothing and answers true when container is
// null; false with err when the file cannot be written.
bool showFormAsHtml(const host::Ref<host::Object>& container, int valueType, std::string outputFile,
                    bool noShow, host::Error& err);

// Opens a file with the desktop's default program when a display is present (DISPLAY or
// WAYLAND_DISPLAY set); false when there is none or the opener cannot start.
bool openWithDesktop(const std::string& path);

}  // namespace forms
