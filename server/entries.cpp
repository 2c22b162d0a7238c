// The table of entry routines.
#include "server/entries.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "host/core/text.h"

namespace server {
namespace {

struct EntryTable {
  std::mutex mutex;
  std::unordered_map<std::string, EntryRoutine, host::CaseInsensitiveHash,
                     host::CaseInsensitiveEqual>
      routines;
};

// Built on first use, so a registration made during another file's static initialisation already
// finds a working table.
EntryTable& table() {
  static EntryTable t;
  return t;
}

}  // namespace

void registerEntry(std::string_view name, EntryRoutine routine) {
  std::lock_guard lock(table().mutex);
  if (!routine) {
    table().routines.erase(std::string(name));
    return;
  }
  table().routines[std::string(name)] = std::move(routine);
}

bool runEntry(std::string_view name, qxServer& server) {
  EntryRoutine routine;
  {
    // The routine is copied out and the lock dropped before it runs, so it may itself register or
    // run entries without deadlocking, and replacing its entry meanwhile cannot destroy the
    // running copy.
    std::lock_guard lock(table().mutex);
    auto it = table().routines.find(name);
    if (it == table().routines.end()) return false;
    routine = it->second;
  }
  routine(server);
  return true;
}

}  // namespace server
