// Housekeeping of a start directory on a timer: sessions idle past the session timeout are
// deleted from the session table (TimeOutSessions) and exports past their age are removed.
//
// One housekeeper runs per serving program (the HTTP front, a file-mode server), on a thread of
// its own with its own runtime; each sweep opens the session table and closes it again, so it
// never keeps a table open that the maintenance pages want to reindex.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace process {

struct HousekeepingSettings {
  std::string startPath;        // holds the session table and the exports folder
  int intervalSeconds = 60;     // between two sweeps
  int sessionTimeout = 1800;    // idle seconds after which a session row is deleted
  int64_t exportMaxAge = 3600;  // seconds an export is kept

  // The keys nHousekeepingInterval, nSessionTimeout and nExportMaxAge of the [Main] section of
  // iniFile over the defaults; values that are not positive numbers keep the default.
  static HousekeepingSettings read(const std::string& startPath, const std::string& iniFile);
};

// What one sweep removed.
struct SweepResult {
  bool sessionsSwept = false;  // false: the session table could not be opened (or is missing)
  int exportsRemoved = 0;
};

// One sweep now, on the calling thread (which must not have a runtime of its own in use).
SweepResult sweepStartDirectory(const HousekeepingSettings& settings);

// The sessions of the start directory valid now, on the calling thread with a runtime of its
// own; 0 when it never had a session, -1 when the table cannot be read.
int64_t countLiveSessions(const HousekeepingSettings& settings);

class Housekeeper {
 public:
  // Starts the timer; the first sweep runs one interval from now.
  explicit Housekeeper(HousekeepingSettings settings);
  // Stops the timer and waits for a running sweep.
  ~Housekeeper();
  Housekeeper(const Housekeeper&) = delete;
  Housekeeper& operator=(const Housekeeper&) = delete;

 private:
  void run();

  HousekeepingSettings settings_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace process
