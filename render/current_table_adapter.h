// The current table of the response's data widgets (DBFPopup, IEChart, ShowCursor) over the
// table engine's selected work area, for as long as no other layer provides one.
#pragma once

namespace render {

// Installs the adapter unless a provider is installed already. Expressions are evaluated by the
// host language; they reach the record's fields once the language has a table provider.
void installCurrentTableAdapter();

}  // namespace render
