// The table engine as the language's table provider: work areas, fields, table functions, table
// statements and SQL of a runtime, carried out on host::data::DataSession.
#pragma once

#include "host/core/runtime.h"

namespace host::lang {

// Installs the engine for the runtime (idempotent): from then on table statements, SQL, SCAN,
// field names and table functions of code run there work on the runtime's data session.
void attachTableEngine(Runtime& rt);
// Removes it again; the work areas stay open.
void detachTableEngine(Runtime& rt);

}  // namespace host::lang
