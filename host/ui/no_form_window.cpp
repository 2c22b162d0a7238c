// The build without a native backend: no display, forms stay models.
#include "host/ui/form_window.h"

namespace host::ui {

bool displayAvailable() { return false; }
std::unique_ptr<FormWindow> openFormWindow(Form&, FormWindow::ModelPoster) { return nullptr; }
void flushDisplay() {}
void closeDisplay() {}

}  // namespace host::ui
