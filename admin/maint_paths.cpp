// Confined file paths and upload names.
#include "admin/maint_paths.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>

#include "host/sys/path.h"
#include "http/url_coding.h"

namespace admin {
namespace {

// Turns a path into a real path and accepts it when it is of the right kind and lies within a
// root, and tests names for uploads. Both sides are resolved by realPathOf before they are
// compared, so links and dot-dot steps are gone by then. An empty string stands for a refused
// path, and callers should go on with the returned path, not the one they passed in.
std::string realPathOf(const std::string& path) {
  // With a null second argument realpath allocates the buffer, so it is copied and freed here.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string out(resolved);
  std::free(resolved);
  return out;
}

bool insideSomeRoot(const std::vector<std::string>& roots, const std::string& real) {
  for (const auto& root : roots) {
    // Roots are resolved too, or a root reached through a link would match nothing; one that does
    // not exist is passed over.
    std::string r = root.empty() ? std::string() : realPathOf(root);
    if (!r.empty() && (real == r || host::sys::isInside(r, real))) return true;
  }
  return false;
}

}  // namespace

std::string confinedFile(const std::vector<std::string>& roots, const std::string& path) {
  std::string real = realPathOf(path);
  struct stat st;
  if (real.empty() || ::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return insideSomeRoot(roots, real) ? real : std::string();
}

std::string confinedFolder(const std::vector<std::string>& roots, const std::string& path) {
  std::string real = realPathOf(path);
  struct stat st;
  if (real.empty() || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return insideSomeRoot(roots, real) ? real : std::string();
}

bool isUploadableName(const std::string& folder, const std::string& name, std::string& why) {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\") != std::string::npos || name.find('\0') != std::string::npos) {
    why = "The file name is not usable.";
    return false;
  }
  // Templates (htm) are run too: a page of that name is expanded with its embedded code.
  static constexpr std::array<std::string_view, 20> kRefused = {
      "ini", "hsc", "prg", "vx",  "vxs", "vxt", "hcb", "qxsoap", "wsdl", "drav",
      "so",  "sh",  "exe", "dll", "db",  "dbf", "cdx", "fpt",    "htm",  "html"};
  // Lower-casing makes Login.HTM end in htm, which the list refuses.
  const std::string ext = http::toLower(host::sys::justExtension(name));
  for (std::string_view refused : kRefused)
    if (ext == refused) {
      why = "Programs, pages, settings files and tables are not uploaded.";
      return false;
    }
  const std::string target = host::sys::addTrailingSeparator(folder) + name;
  struct stat st;
  // lstat looks at the entry itself, where stat would follow a link and report the file behind it.
  // When nothing has this name the call fails and the upload may go on.
  if (::lstat(target.c_str(), &st) == 0 &&
      (!S_ISREG(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)) {
    why = "A program, a link or a folder of that name is already there.";
    return false;
  }
  return true;
}

}  // namespace admin
