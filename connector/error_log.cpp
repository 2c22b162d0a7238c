// Appending to vxErrors.txt.
#include "connector/error_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/sys/diagnostics.h"
#include "host/sys/path.h"

namespace connector {

// Stamps each message with the local time, echoes it to the diagnostics and appends it to a file
// in the directory set here. The file is opened anew for every entry, so one that was removed is
// created again. The directory is read without a lock, so set it before other threads log.
void ErrorLog::setDirectory(std::string dir) { dir_ = std::move(dir); }

std::string ErrorLog::path() const {
  return host::sys::addTrailingSeparator(dir_) + "vxErrors.txt";
}

void ErrorLog::write(std::string_view message) {
  // The format yields 19 characters (10 + 1 + 8) and a terminating null, which fit in 32.
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%m/%d/%Y %H:%M:%S", &tm);
  std::string entry = std::string(stamp) + " " + std::string(message);
  host::sys::logDiagnostic("connector", entry);
  if (dir_.empty()) return;
  const std::string line = entry + "\r\n";
  // One write on an O_APPEND descriptor keeps lines whole when several threads log at once.
  int fd = ::open(path().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    host::sys::logDiagnostic("connector", "cannot open " + path() + ": " + std::strerror(errno));
    return;
  }
  // A short write leaves errno alone, so zero afterwards means "short write" and not an older
  // error.
  errno = 0;
  if (::write(fd, line.data(), line.size()) != ssize_t(line.size()))
    host::sys::logDiagnostic("connector", "cannot write " + path() + ": " +
                                              (errno ? std::strerror(errno) : "short write"));
  ::close(fd);
}

}  // namespace connector
