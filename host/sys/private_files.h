// Keeping a server's files to its own account: the process's file-creation mask, and the
// tightening of what an earlier run (or an older version) left readable by others.
#pragma once

#include <string>

namespace host::sys {

// Sets the process's file-creation mask so that every file it and its children create is
// readable and writable by its own account only (0600 files, 0700 folders).
void usePrivateFileMode();

// Takes the group and other permission bits off path and, when recursive is set and path is a
// folder, off everything below it. Symbolic links are never followed or changed, and entries
// of another account are left alone; a path that does not exist is no failure. False when an
// entry of this account could not be changed.
bool makePrivate(const std::string& path, bool recursive);

}  // namespace host::sys
