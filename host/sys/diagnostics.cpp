// Diagnostics on standard error, one write per line.
#include "host/sys/diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace host::sys {

void logDiagnostic(std::string_view source, std::string_view message) {
  std::string line;
  line.reserve(source.size() + message.size() + 3);
  if (!source.empty()) line.append(source).append(": ");
  line.append(message).append(1, '\n');
  // Standard error is unbuffered: one write keeps the line whole between threads and processes
  // that share it.
  for (size_t at = 0; at < line.size();) {
    ssize_t n = ::write(STDERR_FILENO, line.data() + at, line.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report it
    at += size_t(n);
  }
}

}  // namespace host::sys
