// Checkpoints of table files' write-ahead logs, moved off the threads that commit.
//
// SQLite's own policy checkpoints inside the commit that takes the log past 1,000 frames, and
// that commit then pays for copying the pages into the database and for two fsyncs: on a
// virtual disk, milliseconds that land on one unlucky request. Here a commit that takes the
// log past kBackgroundFrames only hands the file to a background thread of this process, which
// runs a passive checkpoint on a connection of its own; a commit checkpoints by itself only past
// kInlineFrames. That is also what lets the log start over under a steady stream of commits:
// SQLite rewinds it only when a write finds every frame copied back, which a checkpoint running
// beside the writers never leaves it; the inline one, by then, has little left to copy.
// Durability is unchanged: a committed transaction is in the log, whoever copies it back later.
#pragma once

#include <string>

struct sqlite3;

namespace host::data {

inline constexpr int kBackgroundFrames = 1000;
inline constexpr int kInlineFrames = 10000;

// Installs the policy on a connection to a file database in WAL mode (replacing SQLite's
// automatic checkpoints on it).
void attachWalCheckpointer(sqlite3* db);

// Closes the checkpoint thread's connection to the file (the name SQLite gives it) before a table
// of it closes: the process's last connection to close copies the log back and removes it with
// its index file; the thread's, kept for the next checkpoint, would be the last and is never
// closed, so the log outlived every table of the file.
void dropCheckpointConnection(const std::string& path);

}  // namespace host::data
