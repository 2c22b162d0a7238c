// Registers the form object model's classes in the class table.
#pragma once

namespace host::ui {

// Idempotent; the loader calls it at start-up.
void registerUiClasses();

}  // namespace host::ui
