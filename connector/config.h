// The connector's settings: its INI file vx.ini (section qxcgi) — the keys the server reads
// (AdminAccount, AdminPage, ExeFile, UpdateFile) and the connector's own — overridden by the
// command line.
#pragma once

#include <string>
#include <vector>

namespace connector {

enum class Mode { Workers, Threads, File };

struct Config {
  std::string iniFile;  // full path of vx.ini ("vxConfig" of every message)
  std::string host = "127.0.0.1";
  int port = 8080;
  std::string documentRoot;  // static files and PHYSICAL_PATH
  std::string homePage;      // where "/" is sent when the web root has no index page
  Mode mode = Mode::Workers;
  int poolSize = 0;        // workers or threads; 0 ("auto"): one per core
  int networkThreads = 0;  // threads running the HTTP side; 0: one per core (workers mode: per two)
  int recycleAfter = 100000;   // requests a worker serves before it is replaced (0: never)
  int requestTimeout = 60;     // seconds a server may take for one request
  int connectionTimeout = 30;  // seconds a connection may stay idle
  int headerTimeout = 20;      // seconds from connection (or last reply) to complete headers
  size_t maxHeaderSize = 32 * 1024;
  size_t maxBodySize = 16 * 1024 * 1024;
  int maxConnections = 512;
  int maxConnectionsPerClient = 64;
  // Bodies past this go to a temporary file in tempDirectory instead of memory.
  size_t bodyFileThreshold = 64 * 1024;
  // What the bodies of all requests may hold together in memory (a body that finds no room goes
  // to a file) and in temporary files (a request that finds no room is answered with 503).
  size_t bodyMemoryBudget = 64 * 1024 * 1024;
  size_t bodyFileBudget = size_t(2048) * 1024 * 1024;
  // Bytes per second a body must arrive at on average, judged once it has taken
  // minDataRateGrace seconds; a slower one is cut off. 0: no minimum.
  int minDataRate = 1024;
  int minDataRateGrace = 10;
  std::string userFile;      // "user:hash" lines for HTTP basic authentication
  bool requireAuth = false;  // every request needs a verified user
  std::string realm = "Varnex";
  std::string tlsCertificate;  // PEM files; both set switch TLS on
  std::string tlsKey;
  std::string tempDirectory;  // file mode messages, vxErrors.txt
  std::string fileTemplate = "VX_";
  std::string adminAccount, adminPage, exeFile, updateFile;
  // A file for the access log in the combined format, relative to the start directory; empty:
  // none.
  std::string accessLog;
  // Extensions handed to a server besides the built-in ones (lower case, no dot): the
  // application's compiled-page extension when it is not the default.
  std::vector<std::string> serverExtensions;

  // Reads the keys present in the file's qxcgi section over the current values. A missing file
  // leaves everything as it is and returns false.
  bool load(const std::string& path);
  // Writes the connector's keys, so a fresh start directory shows what can be set.
  bool save(const std::string& path) const;
  // The pool's size: poolSize, or the core count when it is 0.
  int effectivePoolSize() const;
};

const char* modeName(Mode m);
bool parseMode(const std::string& text, Mode& out);

}  // namespace connector
