// Preparing the start directory and reading vx.ini.
#include "app/start_directory.h"

#include <filesystem>
#include <vector>

#include "app/queued_member_pdf.h"
#include "app/rostavia_config.h"
#include "app/sample_data.h"
#include "connector/file_backend.h"
#include "host/sys/file_io.h"
#include "host/sys/ini_file.h"
#include "host/sys/path.h"
#include "host/sys/private_files.h"
#include "host/sys/system.h"
#include "http/url_coding.h"
#include "process/script_maps.h"

namespace app {
namespace {

// Table files: the table, its write-ahead log and shared-memory index, its lock side file.
bool isTableFile(const std::string& name) {
  for (const char* ext : {".db", ".db-wal", ".db-shm", ".db-journal", ".lck"})
    if (name.ends_with(ext)) return true;
  return false;
}

// What this program owns in the start directory loses the group and other permissions that an
// earlier run (with a looser file-creation mask) gave it: the folder itself, the settings files,
// the tables, and the folders it creates or fills. Other entries are the operator's own.
void tightenStartDirectory(const std::string& path) {
  namespace fs = std::filesystem;
  host::sys::makePrivate(path, false);
  std::error_code ec;
  for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (isTableFile(name) || name == "RostaviaApp.ini" || name == "vx.ini")
      host::sys::makePrivate(it->path().string(), false);
  }
  std::vector<std::string> folders = {"data", "temp", "wwwroot"};
  const fs::path resources = resourceDirectory();
  std::error_code resourcesError;
  for (auto it = fs::directory_iterator(resources, resourcesError);
       !resourcesError && it != fs::directory_iterator(); it.increment(resourcesError))
    folders.push_back(it->path().filename().string());
  for (const auto& folder : folders) host::sys::makePrivate(path + folder, true);
}

}  // namespace

std::optional<StartDirectory> prepareStartDirectory(const std::string& dir, std::string* error,
                                                    int sampleMembers) {
  StartDirectory s;
  s.path = host::sys::addTrailingSeparator(host::sys::fullPath(dir));
  for (const char* sub : {"", "wwwroot", "wwwroot/output"}) {
    std::string d = s.path + sub;
    if (!host::sys::directoryExists(d) && !host::sys::makeDirectories(d, 0700)) {
      if (error) *error = "cannot create " + d;
      return std::nullopt;
    }
  }
  connector::Config& c = s.connectorConfig;
  c.documentRoot = s.path + "wwwroot";
  // The member list, which asks for the log-in first.
  c.homePage = "QueryMembers.drav";
  // The administration start page of the web root, which the maintenance pages link back to.
  c.adminPage = "/admin.htm";
  // Request files are trusted input: their directory is private and outside the web root.
  c.tempDirectory = s.path + "temp";
  std::string ini = s.path + "vx.ini";
  c.iniFile = ini;
  if (!host::sys::fileExists(ini)) c.save(ini);
  c.load(ini);
  c.iniFile = ini;
  if (!connector::makePrivateDirectory(c.tempDirectory)) {
    if (error) *error = "cannot create the private directory " + c.tempDirectory;
    return std::nullopt;
  }
  // The application's settings, written readable the first time: servers of this directory
  // poll the connector's request directory.
  std::string appIni = s.path + "RostaviaApp.ini";
  if (!host::sys::fileExists(appIni)) {
    auto config = host::make<RostaviaAppConfig>();
    config->cFileName = appIni;
    config->cTempFilePath = host::sys::addTrailingSeparator(c.tempDirectory);
    config->cTemplate = c.fileTemplate;
    // A server machine's operator asks for the server window (lShowServerForm = true); a
    // fresh start directory opens none, even where a display is reachable.
    config->lShowServerForm = false;
    config->setStartPath(s.path);
    // The member list's PDF prepared in the background: the routine its workers run.
    if (!config->Save() ||
        !host::sys::writeIniValue(appIni, "Queue", kMemberPdfEventType, "queue/member_pdf.hsc")) {
      if (error) *error = "cannot write " + appIni;
      return std::nullopt;
    }
  }
  std::string compiled = http::toLower(process::compiledPageExtensionOfIniFile(appIni));
  if (compiled != "hcb") c.serverExtensions.push_back(compiled);
  if (!copyMissingResources(s.path, error)) return std::nullopt;
  if (!createSampleData(s.path, error, sampleMembers)) return std::nullopt;
  if (!createSampleBanners(s.path, error)) return std::nullopt;
  tightenStartDirectory(s.path);
  return s;
}

std::string resourceDirectory() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return (exe.parent_path() / "resources").string();
}

bool copyMissingResources(const std::string& startPath, std::string* error,
                          const std::string& fromDir) {
  namespace fs = std::filesystem;
  const fs::path from = fromDir;
  std::error_code ec;
  if (from.empty() || !fs::is_directory(from, ec)) return true;  // a program without its pages
  for (auto it = fs::recursive_directory_iterator(from, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    fs::path target = fs::path(startPath) / fs::relative(it->path(), from, ec);
    if (it->is_directory(ec)) {
      fs::create_directories(target, ec);
    } else if (!fs::exists(target, ec)) {
      fs::create_directories(target.parent_path(), ec);
      if (!fs::copy_file(it->path(), target, ec)) {
        if (error) *error = "cannot copy " + it->path().string() + " to " + target.string();
        return false;
      }
    }
  }
  return true;
}

}  // namespace app
