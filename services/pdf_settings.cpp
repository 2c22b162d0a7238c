// Host settings and shared services of the PDF classes.
#include "services/pdf_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "host/sys/system.h"
#include "http/response_hooks.h"

namespace services {

// Supplies the runtime-wide settings of the PDF classes and the file helpers they share. The
// environment variable is read once, when the settings object is constructed, and an empty value
// counts as unset. The helpers report failure through an empty string or false.
PdfSettings::PdfSettings() {
  const char* dir = std::getenv("VARNEX_SYSTEM_DIR");
  systemDirectory = dir && *dir ? dir : "/var/lib/varnex/system";
}

PdfSettings& pdfSettings(host::Runtime& rt) { return rt.extension<PdfSettings>(); }

void showPdfNotice(std::string_view text) { host::showStatusMessage(text, 0); }

std::string tempFile(std::string_view name) {
  return host::sys::tempDirectory() + "/" + std::string(name);
}

std::string reserveNumericTempFile(std::string_view extension) {
  // One generator for each thread, so concurrent callers need no lock around it.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<int> digits(0, 99'999'999);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof name, "%08d", digits(random));
    std::string path = tempFile(name) + std::string(extension);
    // O_EXCL makes the existence check and the creation a single step, so two processes cannot
    // both reserve the same name. The number 42, for example, gives "00000042" plus the extension.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a name already taken is worth another number; other errors, such as a missing
    // directory, would just repeat.
    if (errno != EEXIST) return {};
  }
  return {};
}

bool deleteFile(const std::string& path) {
  if (path.empty()) return true;
  std::string p = host::sys::resolvePath(path);
  return std::remove(p.c_str()) == 0 || errno == ENOENT;
}

bool moveFile(const std::string& from, const std::string& to) {
  std::string src = host::sys::resolvePath(from), dst = host::sys::normalizeSeparators(to);
  if (std::rename(src.c_str(), dst.c_str()) == 0) return true;
  // A rename cannot cross file systems, so only that error leads to the copy. The source is
  // removed after the copy has been written, so a failed copy does not lose it.
  if (errno != EXDEV) return false;
  auto data = host::sys::readFile(src);
  if (!data || !host::sys::writeFile(dst, *data)) return false;
  std::remove(src.c_str());
  return true;
}

void Sleep(int milliseconds) { host::sys::sleepMilliseconds(milliseconds); }

}  // namespace services
