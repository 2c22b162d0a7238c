// Page temporary folders: one per process and thread below the server's private temporary folder.
#include "script/page_temp_files.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <mutex>

#include "host/sys/system.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProcessPrefix = "pages-";

std::mutex gRootMutex;
std::string gRoot;  // the private temporary folder; empty: the system temporary folder

// Nesting depth of PageTempScope objects on this thread; being thread-local, it needs no lock.
thread_local int tPageDepth = 0;

// Expects a name that starts with kProcessPrefix. "pages-123" probes process 123, while "pages-"
// or "pages-12a" counts as not gone and is kept.
bool processIsGone(const std::string& folderName) {
  std::string digits = folderName.substr(kProcessPrefix.size());
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  long pid = std::strtol(digits.c_str(), nullptr, 10);
  // kill() takes zero and negative ids as process groups, so they must not reach the probe.
  if (pid <= 0) return false;
  // Signal 0 delivers nothing and only checks existence. EPERM means the process exists under
  // another user, so ESRCH alone counts as gone.
  return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// This process's folder, or empty while no root is set.
std::string processFolder() {
  std::lock_guard lock(gRootMutex);
  if (gRoot.empty()) return {};
  return gRoot + "/" + std::string(kProcessPrefix) + std::to_string(host::sys::processId());
}

bool makePrivateFolder(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return true;
  // EEXIST is success because another thread may create the shared process folder between the
  // check above and this call.
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  return false;
}

}  // namespace

bool setPageTempRoot(const std::string& privateTempFolder) {
  std::string root = privateTempFolder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::error_code ec;
  if (root.empty() || !fs::is_directory(root, ec)) return false;
  {
    std::lock_guard lock(gRootMutex);
    gRoot = root;
  }
  const std::string own = std::string(kProcessPrefix) + std::to_string(host::sys::processId());
  // The error_code overloads keep an unreadable folder from throwing; the scan just ends and the
  // root stays set.
  for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind(kProcessPrefix, 0) != 0) continue;
    // This process's own folder can only be a dead process's with the same id.
    if (name == own || processIsGone(name)) {
      std::error_code removeError;
      fs::remove_all(it->path(), removeError);
    }
  }
  return true;
}

std::string pageTempFolder() {
  std::string process = processFolder();
  if (process.empty()) return host::sys::tempDirectory();
  std::string thread = process + "/" + std::to_string(host::sys::threadId());
  // mkdir creates one level only, so this fails while the process folder is missing; the parent is
  // then made and the thread folder tried again.
  if (!makePrivateFolder(thread)) {
    makePrivateFolder(process);
    makePrivateFolder(thread);
  }
  return thread;
}

PageTempScope::PageTempScope() { ++tPageDepth; }

PageTempScope::~PageTempScope() {
  // With two nested scopes the inner one takes the depth from 2 to 1 and returns, leaving the
  // outer page's files in place.
  if (--tPageDepth > 0) return;
  std::string process = processFolder();
  if (process.empty()) return;
  std::error_code ec;
  const fs::path folder = process + "/" + std::to_string(host::sys::threadId());
  // Only the contents go; the thread folder stays for the next page. If it was never created, ec
  // is set and the loop is skipped.
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code removeError;
    fs::remove_all(it->path(), removeError);
  }
}
