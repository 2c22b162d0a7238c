// The loader: makes every framework component available — registers their classes in the class
// table and connects the components that reach each other through hooks.
#pragma once

namespace varnex {

// Idempotent; call once at start-up, before the first runtime serves a request.
void loadComponents();

}  // namespace varnex
