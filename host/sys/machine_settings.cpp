// Machine settings store in an INI file, guarded by a lock file for concurrent writers.
#include "host/sys/machine_settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "host/sys/ini_file.h"
#include "host/sys/path.h"

namespace host::sys {
namespace {

// Maps registry-style keys and values onto one INI file, with a section for each root and key
// path. Writers go through update, which locks, loads, changes and saves, so that each change
// builds on the one before. Readers take no lock: the file is replaced by rename, so they get
// either the old or the new content. An empty value name is stored under the key defined here, and
// reading and writing must both make that substitution.
constexpr std::string_view kDefaultValueKey = "@";

// Gives one spelling for a key path however it is separated: LocalMachine with "SOFTWARE/App/"
// becomes "HKEY_LOCAL_MACHINE\SOFTWARE\App". Letter case is left alone, as the INI lookup ignores
// it.
std::string sectionOf(RegistryRoot root, std::string_view keyPath) {
  std::string path = std::string(keyPath);
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  for (char& c : path)
    if (c == '/') c = '\\';
  return std::string(root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE"
                                                        : "HKEY_CURRENT_USER") +
         "\\" + path;
}

bool makeDirs(const std::string& dir) {
  if (dir.empty() || directoryExists(dir)) return true;
  // Parents come first. The recursion ends at a directory that exists or at the empty path of a
  // relative name.
  if (!makeDirs(justPath(dir))) return false;
  // mkdir also fails when another process has just made the directory, which counts as success.
  return ::mkdir(dir.c_str(), 0755) == 0 || directoryExists(dir);
}

bool writableDir(const std::string& dir) {
  if (!makeDirs(dir)) return false;
  return ::access(dir.c_str(), W_OK) == 0;
}

// Runs fn on the loaded store while holding the store's lock, then saves.
bool update(const std::function<void(IniFile&)>& fn) {
  std::string path = machineSettingsPath();
  if (!makeDirs(justPath(path))) return false;
  // The lock needs a file of its own, because saving replaces the store by rename and a lock on
  // the store would stay with the replaced file.
  std::string lockPath = path + ".lock";
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::flock(fd, LOCK_EX);
  IniFile ini;
  // Loading has to wait for the lock, or a change saved by another process in between would be
  // lost.
  ini.load(path);
  fn(ini);
  bool ok = ini.save(path);
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return ok;
}

}  // namespace

std::string machineSettingsPath() {
  if (const char* env = std::getenv("VARNEX_REGISTRY"); env && *env) return env;
  // The check creates the directory when it can, so even a read may do so.
  if (writableDir("/var/lib/varnex")) return "/var/lib/varnex/registry.ini";
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = std::string(home) + "/.config";
  else
    base = "/tmp";
  return base + "/varnex/registry.ini";
}

std::optional<std::string> readRegistryString(RegistryRoot root, std::string_view keyPath,
                                              std::string_view valueName) {
  IniFile ini;
  ini.load(machineSettingsPath());
  return ini.get(sectionOf(root, keyPath), valueName.empty() ? kDefaultValueKey : valueName);
}

bool writeRegistryString(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                         std::string_view value) {
  return update([&](IniFile& ini) {
    ini.set(sectionOf(root, keyPath), valueName.empty() ? kDefaultValueKey : valueName, value);
  });
}

bool createRegistryKey(RegistryRoot root, std::string_view keyPath) {
  return update([&](IniFile& ini) { ini.addSection(sectionOf(root, keyPath)); });
}

bool registryKeyExists(RegistryRoot root, std::string_view keyPath) {
  IniFile ini;
  ini.load(machineSettingsPath());
  return ini.hasSection(sectionOf(root, keyPath));
}

}  // namespace host::sys
