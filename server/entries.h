// Entry routines: the routines an application's routing hands a request to ("rvprocess",
// "qxmaint", the web-service entry). Each takes the server, creates its process object and runs
// it. Components register theirs at start-up; routing to a name nobody registered is answered
// as an unhandled request by the caller.
#pragma once

#include <functional>
#include <string_view>

namespace server {

class qxServer;

using EntryRoutine = std::function<void(qxServer& server)>;

// Names are matched without regard to case. Registering a name again replaces its routine; an
// empty routine removes the entry.
void registerEntry(std::string_view name, EntryRoutine routine);
// Runs the entry; false when no routine is registered under the name.
bool runEntry(std::string_view name, qxServer& server);

}  // namespace server
