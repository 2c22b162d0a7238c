// Operating-system services: process and thread ids, computer name, temp directory, sleep,
// starting a detached program.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace host::sys {

int processId();
uint64_t threadId();
std::string computerName();
// $TMPDIR when it names a directory, else /tmp; without a trailing separator.
std::string tempDirectory();
void sleepMilliseconds(int ms);
// errno of the last failed system call on this thread.
int lastErrorCode();

// Starts a program in its own session, not waited for; its standard streams go to /dev/null.
// Returns the child's process id, or -1 with error set when it cannot be started.
int startDetached(const std::string& program, const std::vector<std::string>& args,
                  std::string* error = nullptr);

// For a long-lived server: the allocator keeps up to 32 MB of freed heap. A request allocates
// and frees a few hundred kilobytes; by default the heap's top goes back to the system after
// each and is faulted in again by the next (a tenth of a member-list request's CPU).
void keepFreedHeap();

// A background thread that takes no process signals: a program that waits for its stop signals
// with sigwait must not have them delivered to a helper thread, where they would end it.
std::thread startThreadWithoutSignals(std::function<void()> body);

// Which file a path names now: a file replaced or removed since has another identity or none.
struct FileId {
  uint64_t device = 0, inode = 0;
  bool operator==(const FileId&) const = default;
};
std::optional<FileId> fileId(const std::string& path);

// Creates a directory and its parents; mode applies to the directories created.
bool makeDirectories(const std::string& dir, unsigned mode = 0755);

}  // namespace host::sys
