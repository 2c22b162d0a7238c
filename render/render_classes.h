// Registers the renderers in the class table and connects the response's ShowCursor to
// qxShowCursor.
#pragma once

// Idempotent; the loader calls it at start-up, after the response classes.
void registerRenderClasses();
