// The housekeeping timer of a start directory.
#include "process/housekeeping.h"

#include <chrono>
#include <cstdlib>
#include <utility>

#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/sys/ini_file.h"
#include "host/sys/path.h"
#include "process/export_files.h"
#include "process/session.h"

namespace process {
namespace {

// Changes target only when the whole value is one positive number within the limit. For "90s" the
// parse stops at the "s", so the default stays, as it does for an empty value or "0".
template <typename T>
void readPositive(const std::string& iniFile, const char* key, T& target) {
  std::string text = host::sys::readIniValue(iniFile, "Main", key);
  char* end = nullptr;
  long long n = std::strtoll(text.c_str(), &end, 10);
  if (!text.empty() && end && *end == '\0' && n > 0 && n <= 100LL * 365 * 24 * 3600) target = T(n);
}

}  // namespace

HousekeepingSettings HousekeepingSettings::read(const std::string& startPath,
                                                const std::string& iniFile) {
  HousekeepingSettings s;
  s.startPath = startPath;
  readPositive(iniFile, "nHousekeepingInterval", s.intervalSeconds);
  readPositive(iniFile, "nSessionTimeout", s.sessionTimeout);
  readPositive(iniFile, "nExportMaxAge", s.exportMaxAge);
  return s;
}

SweepResult sweepStartDirectory(const HousekeepingSettings& settings) {
  SweepResult result;
  const std::string dataPath = host::sys::addTrailingSeparator(settings.startPath);
  // A start directory that never had a session keeps having none: the sweep creates nothing.
  if (host::sys::fileExists(host::data::Cursor::tableFileName(dataPath + "qxSession"))) {
    // The order of these three matters: the session needs the runtime in scope, and being declared
    // last it is released before the scope and the runtime end.
    host::Runtime runtime;
    host::RuntimeScope scope(runtime);
    auto session = host::make<qxSession>();
    session->cDataPath = dataPath;
    session->lDontSaveSession = true;
    result.sessionsSwept = session->TimeOutSessions(host::Value(settings.sessionTimeout));
  }
  // Runs whether or not there is a session table, as exports are kept apart from it.
  result.exportsRemoved = removeOldExports(settings.startPath, settings.exportMaxAge);
  return result;
}

// The file test comes first so that counting does not open a table where none was made. Here the
// timeout is set on the session, while the sweep passes it as an argument.
int64_t countLiveSessions(const HousekeepingSettings& settings) {
  const std::string dataPath = host::sys::addTrailingSeparator(settings.startPath);
  if (!host::sys::fileExists(host::data::Cursor::tableFileName(dataPath + "qxSession"))) return 0;
  host::Runtime runtime;
  host::RuntimeScope scope(runtime);
  auto session = host::make<qxSession>();
  session->cDataPath = dataPath;
  session->lDontSaveSession = true;
  session->nSessionTimeout = settings.sessionTimeout;
  return session->LiveSessions();
}

// The thread may enter run() at once, so it has to be the last member initialized: mutex,
// condition and stop flag must exist before it starts.
Housekeeper::Housekeeper(HousekeepingSettings settings)
    : settings_(std::move(settings)), thread_([this] { run(); }) {}

Housekeeper::~Housekeeper() {
  {
    // Setting the flag under the mutex keeps the change from falling between run()'s test of it
    // and its wait, where the wake-up would be lost. The block ends before join, because run()
    // needs the mutex to return.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Housekeeper::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // True means stop; false means the full interval passed, so a spurious wake-up starts no
    // sweep.
    if (wake_.wait_for(lock, std::chrono::seconds(settings_.intervalSeconds),
                       [this] { return stopping_; }))
      return;
    // The destructor can set the flag while a sweep runs; the next wait then sees it and returns
    // without waiting.
    lock.unlock();
    // A sweep that fails (a folder that vanished under it, memory) is tried again next time;
    // nothing it throws may end the serving program.
    try {
      sweepStartDirectory(settings_);
    } catch (...) {
    }
    lock.lock();
  }
}

}  // namespace process
