// A marker that says "a live process is at work on this": a file held under an
// open-file-description write lock. The kernel lets the lock go when the holder ends, however it
// ends, so another process can tell a holder at work from one that was killed.
#pragma once

#include <string>

namespace host::sys {

class ClaimMarker {
 public:
  ClaimMarker() = default;
  ~ClaimMarker() { release(); }
  ClaimMarker(const ClaimMarker&) = delete;
  ClaimMarker& operator=(const ClaimMarker&) = delete;

  // Creates (or opens a stale) marker file and takes its lock without waiting; false when it
  // cannot be created or another live process holds it.
  bool take(const std::string& path);
  // Removes the marker file first, then lets the lock go: whoever sees the file unlocked knows
  // its holder ended without releasing it.
  void release();
  bool held() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

enum class MarkerState { Absent, Held, Abandoned };

// Whether a marker file exists and whether a live process holds its lock. Looking never takes
// the lock and never opens the file for writing (no close-after-write event for watchers).
MarkerState markerState(const std::string& path);

// Removes a marker whose holder ended, under its lock so that no process takes it meanwhile;
// false when there is none or a live process holds it.
bool removeAbandonedMarker(const std::string& path);

// Removes the abandoned markers in a directory whose names match a wildcard pattern ("VX_*.RUN").
int removeAbandonedMarkers(const std::string& dir, const std::string& pattern);

}  // namespace host::sys
