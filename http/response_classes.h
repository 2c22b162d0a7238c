// Registers the response classes and header builders in the class table, so that scripts and
// templates reach them by name (CREATEOBJECT("qxResponseStringNoBuffer", "")).
#pragma once

// Idempotent; the loader calls it at start-up.
void registerResponseClasses();
