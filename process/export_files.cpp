// Export files in the start directory's private exports/ folder.
#include "process/export_files.h"

#include <sys/stat.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "host/core/date.h"
#include "host/sys/path.h"
#include "host/sys/system.h"
#include "host/sys/unique_name.h"
#include "http/url_coding.h"

namespace process {
namespace {

namespace fs = std::filesystem;

// Empty text is refused, so a missing session id or extension fails here too. Neither "/" nor "."
// passes, which keeps a text checked here to a single path component. The cast matters because
// isalnum is undefined for negative char values.
bool lettersAndDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// Has no trailing separator; callers put "/" before the session folder.
std::string exportsRoot(const std::string& startPath) {
  return host::sys::addTrailingSeparator(startPath) + std::string(kExportFolder);
}

// The chmod sets the mode exactly, even where the umask narrowed it or the folder already stood
// with another one.
bool makePrivateFolder(const std::string& dir) {
  if (!host::sys::makeDirectories(dir, 0700)) return false;
  return ::chmod(dir.c_str(), 0700) == 0;
}

// yyyymmdd_ + the random part + "." + letters and digits: the only names newExportFile makes.
bool isExportName(std::string_view name) {
  // The stem is 8 + 1 + 22 = 31 characters, so the dot sits at index 31 and the extension starts
  // at 32. A name ending in ".xls" has 35.
  constexpr size_t kStem = 8 + 1 + size_t(kExportRandomLength);
  // The length test comes first: it keeps both index reads inside the name and asks for at least
  // one character of extension.
  if (name.size() < kStem + 2 || name[8] != '_' || name[kStem] != '.') return false;
  for (size_t i = 0; i < 8; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return lettersAndDigits(name.substr(9, size_t(kExportRandomLength))) &&
         lettersAndDigits(name.substr(kStem + 1));
}

}  // namespace

// Only chooses the name and makes the folders; the caller writes the file. Both inputs are checked
// before anything is created, so a refused call leaves no folder behind.
std::optional<ExportFile> newExportFile(const std::string& startPath, const std::string& sessionId,
                                        std::string_view extension, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return std::nullopt;
  };
  std::string ext(extension);
  // Drops one leading dot only: ".xls" and "xls" give the same name, while "..xls" is refused
  // below.
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  if (!lettersAndDigits(sessionId)) return fail("The export needs a session.");
  if (!lettersAndDigits(ext)) return fail("The export's file type is not valid.");
  std::string random = host::sys::randomId(size_t(kExportRandomLength));
  if (random.size() != size_t(kExportRandomLength))
    return fail("No random name could be drawn for the export.");
  std::string root = exportsRoot(startPath);
  std::string folder = root + "/" + sessionId;
  // The root goes first and on its own, since each call sets the mode of just the last folder of
  // its path.
  if (!makePrivateFolder(root) || !makePrivateFolder(folder))
    return fail("The export folder cannot be made.");
  ExportFile file;
  file.name = host::Date::today().dtos() + "_" + random + "." + ext;
  file.path = folder + "/" + file.name;
  return file;
}

std::string exportFilePath(const std::string& startPath, const std::string& sessionId,
                           std::string_view name) {
  // Both parts are checked before they are joined, so no path outside the session's folder is ever
  // looked up.
  if (!lettersAndDigits(sessionId) || !isExportName(name)) return {};
  std::string path = exportsRoot(startPath) + "/" + sessionId + "/" + std::string(name);
  struct stat st;
  // lstat looks at the entry itself, so a symbolic link is refused even when it leads to a regular
  // file.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return path;
}

int removeOldExports(const std::string& startPath, int64_t maxAgeSeconds) {
  std::error_code ec;
  const fs::path root = exportsRoot(startPath);
  if (!fs::is_directory(root, ec)) return 0;
  const std::time_t before = std::time(nullptr) - std::time_t(maxAgeSeconds);
  int removed = 0;
  for (const auto& folder : fs::directory_iterator(root, ec)) {
    // is_directory follows links, hence the second test: a link to a folder elsewhere is not
    // swept.
    if (!folder.is_directory(ec) || folder.is_symlink(ec)) continue;
    bool empty = true;
    for (const auto& entry : fs::directory_iterator(folder.path(), ec)) {
      struct stat st;
      // lstat takes a link's own age, and remove deletes the link, not its target. An entry that
      // is too new or cannot be removed keeps the folder.
      if (::lstat(entry.path().c_str(), &st) == 0 && st.st_mtime < before &&
          fs::remove(entry.path(), ec))
        ++removed;
      else
        empty = false;
    }
    if (empty) fs::remove(folder.path(), ec);  // a folder that filled meanwhile stays
  }
  return removed;
}

std::string_view exportContentType(std::string_view name) {
  // Lower case first, so "A.XLS" and "a.xls" get the same type; an extension not listed is sent as
  // plain bytes.
  std::string ext = http::toLower(host::sys::justExtension(name));
  if (ext == "xls") return "application/vnd.ms-excel";
  if (ext == "pdf") return "application/pdf";
  if (ext == "xml") return "text/xml";
  if (ext == "csv") return "text/csv";
  return "application/octet-stream";
}

}  // namespace process
