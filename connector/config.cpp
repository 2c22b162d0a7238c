// Reading and writing the connector's INI section.
#include "connector/config.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "host/sys/ini_file.h"
#include "http/url_coding.h"

namespace connector {
namespace {

// Carries the settings between a Config and one section of an INI file, in both directions. load
// lays the values it finds over the current ones, so defaults survive for keys that are absent or
// hold unusable numbers. save writes the same keys in a form load reads back, with "auto" standing
// for a size of 0. A key added to one of the two therefore belongs in the other as well;
// serverExtensions and iniFile are in neither key list.
constexpr const char* kSection = "qxcgi";

// Leaves out untouched when the key is absent, empty, negative or not a number to its last
// character: "12x" stops the conversion at the x and is ignored, while "12" is stored.
template <class T>
void readNumber(const host::sys::IniFile& ini, const char* key, T& out) {
  auto v = ini.get(kSection, key);
  if (!v || v->empty()) return;
  char* end = nullptr;
  long long n = std::strtoll(v->c_str(), &end, 10);
  if (end && *end == '\0' && n >= 0) out = T(n);
}

// Unlike readNumber, this takes an empty value too, so a key can clear a text that had a default.
void readText(const host::sys::IniFile& ini, const char* key, std::string& out) {
  if (auto v = ini.get(kSection, key)) out = *v;
}

}  // namespace

const char* modeName(Mode m) {
  switch (m) {
    case Mode::Workers:
      return "workers";
    case Mode::Threads:
      return "threads";
    case Mode::File:
      return "file";
  }
  // Reached only by a value that is none of the enumerators.
  return "workers";
}

// Each match assigns out and then yields true through the comma operator. An unknown word leaves
// out as it was.
bool parseMode(const std::string& text, Mode& out) {
  std::string t = http::toLower(text);
  if (t == "workers" || t == "worker") return out = Mode::Workers, true;
  if (t == "threads" || t == "thread") return out = Mode::Threads, true;
  if (t == "file") return out = Mode::File, true;
  return false;
}

bool Config::load(const std::string& path) {
  host::sys::IniFile ini;
  // Returns before any member changes, iniFile included.
  if (!ini.load(path)) return false;
  iniFile = path;
  readText(ini, "AdminAccount", adminAccount);
  readText(ini, "AdminPage", adminPage);
  readText(ini, "ExeFile", exeFile);
  readText(ini, "UpdateFile", updateFile);
  readText(ini, "Host", host);
  readNumber(ini, "Port", port);
  readText(ini, "DocumentRoot", documentRoot);
  readText(ini, "HomePage", homePage);
  // The result is ignored on purpose of the fallback: an unknown mode name keeps the current mode.
  if (auto m = ini.get(kSection, "Mode")) parseMode(*m, mode);
  // "auto" needs its own branch because readNumber would skip it as no number, and an earlier size
  // such as 9 would then stay in force instead of 0.
  if (auto v = ini.get(kSection, "PoolSize"); v && http::toLower(*v) == "auto")
    poolSize = 0;
  else
    readNumber(ini, "PoolSize", poolSize);
  if (auto v = ini.get(kSection, "NetworkThreads"); v && http::toLower(*v) == "auto")
    networkThreads = 0;
  else
    readNumber(ini, "NetworkThreads", networkThreads);
  readNumber(ini, "RecycleAfter", recycleAfter);
  readNumber(ini, "RequestTimeout", requestTimeout);
  readNumber(ini, "ConnectionTimeout", connectionTimeout);
  readNumber(ini, "HeaderTimeout", headerTimeout);
  readNumber(ini, "MaxHeaderSize", maxHeaderSize);
  readNumber(ini, "MaxBodySize", maxBodySize);
  readNumber(ini, "MaxConnections", maxConnections);
  readNumber(ini, "MaxConnectionsPerClient", maxConnectionsPerClient);
  readNumber(ini, "BodyFileThreshold", bodyFileThreshold);
  readNumber(ini, "BodyMemoryBudget", bodyMemoryBudget);
  readNumber(ini, "BodyFileBudget", bodyFileBudget);
  readNumber(ini, "MinDataRate", minDataRate);
  readNumber(ini, "MinDataRateGrace", minDataRateGrace);
  readText(ini, "UserFile", userFile);
  // When the key is present, any text but these three turns the requirement off; when it is
  // absent, the current value stands.
  if (auto v = ini.get(kSection, "RequireAuth"))
    requireAuth =
        (http::toLower(*v) == "1" || http::toLower(*v) == "true" || http::toLower(*v) == "yes");
  readText(ini, "Realm", realm);
  readText(ini, "TLSCertificate", tlsCertificate);
  readText(ini, "TLSKey", tlsKey);
  readText(ini, "TempDirectory", tempDirectory);
  readText(ini, "FileTemplate", fileTemplate);
  readText(ini, "AccessLog", accessLog);
  // A negative size may already be set before the load; it is brought to 0, the value for
  // automatic sizing.
  if (poolSize < 0) poolSize = 0;
  if (networkThreads < 0) networkThreads = 0;
  return true;
}

int Config::effectivePoolSize() const {
  if (poolSize > 0) return poolSize;
  // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1, so the
  // pool is never empty.
  return int(std::clamp(std::thread::hardware_concurrency(), 1u, 256u));
}

bool Config::save(const std::string& path) const {
  host::sys::IniFile ini;
  // The existing file is read first and the keys are set over its contents. A failed load is
  // ignored, since the file may not exist yet.
  ini.load(path);
  auto put = [&](const char* key, const std::string& v) { ini.set(kSection, key, v); };
  put("AdminAccount", adminAccount);
  put("AdminPage", adminPage);
  put("ExeFile", exeFile);
  put("UpdateFile", updateFile);
  put("Host", host);
  put("Port", std::to_string(port));
  put("DocumentRoot", documentRoot);
  put("HomePage", homePage);
  put("Mode", modeName(mode));
  // Writing the word rather than 0 keeps the size following the cores when the file is read on
  // another machine.
  put("PoolSize", poolSize > 0 ? std::to_string(poolSize) : "auto");
  put("NetworkThreads", networkThreads > 0 ? std::to_string(networkThreads) : "auto");
  put("RecycleAfter", std::to_string(recycleAfter));
  put("RequestTimeout", std::to_string(requestTimeout));
  put("ConnectionTimeout", std::to_string(connectionTimeout));
  put("HeaderTimeout", std::to_string(headerTimeout));
  put("MaxHeaderSize", std::to_string(maxHeaderSize));
  put("MaxBodySize", std::to_string(maxBodySize));
  put("MaxConnections", std::to_string(maxConnections));
  put("MaxConnectionsPerClient", std::to_string(maxConnectionsPerClient));
  put("BodyFileThreshold", std::to_string(bodyFileThreshold));
  put("BodyMemoryBudget", std::to_string(bodyMemoryBudget));
  put("BodyFileBudget", std::to_string(bodyFileBudget));
  put("MinDataRate", std::to_string(minDataRate));
  put("MinDataRateGrace", std::to_string(minDataRateGrace));
  put("UserFile", userFile);
  put("RequireAuth", requireAuth ? "1" : "0");
  put("Realm", realm);
  put("TLSCertificate", tlsCertificate);
  put("TLSKey", tlsKey);
  put("TempDirectory", tempDirectory);
  put("FileTemplate", fileTemplate);
  put("AccessLog", accessLog);
  return ini.save(path);
}

}  // namespace connector
