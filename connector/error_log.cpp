// Appending to vxErrors.txt.
#include "connector/error_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "host/sys/path.h"

namespace connector {

void ErrorLog::setDirectory(std::string dir) { dir_ = std::move(dir); }

std::string ErrorLog::path() const {
  return host::sys::addTrailingSeparator(dir_) + "vxErrors.txt";
}

void ErrorLog::write(std::string_view message) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%m/%d/%Y %H:%M:%S", &tm);
  std::string line = std::string(stamp) + " " + std::string(message) + "\r\n";
  std::fprintf(stderr, "connector: %s", line.c_str());
  if (dir_.empty()) return;
  // One write on an O_APPEND descriptor keeps lines whole when several threads log at once.
  int fd = ::open(path().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::close(fd);
}

}  // namespace connector
