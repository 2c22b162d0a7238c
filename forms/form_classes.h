// Registers the form and control renderers in the class table.
#pragma once

namespace forms {

// Idempotent; the loader calls it at start-up.
void registerFormClasses();

}  // namespace forms
