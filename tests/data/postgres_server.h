// A throw-away PostgreSQL server for tests: initdb in a temp directory, started on an ephemeral
// loopback port as an unprivileged user (the server refuses to run as root), stopped at the end.
#pragma once

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace host::testing {

class PostgresServer {
 public:
  // The bin directory of the newest installed server, or "" when none is installed.
  static std::string findBinaries() {
    std::string best;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
      std::string bin = e.path().string() + "/bin";
      if (::access((bin + "/initdb").c_str(), X_OK) == 0 && bin > best) best = bin;
    }
    return best;
  }

  // Starts the server; why says what failed.
  bool start(std::string& why) {
    bin_ = findBinaries();
    if (bin_.empty()) return why = "no PostgreSQL server binaries under /usr/lib/postgresql", false;
    char tmpl[] = "/tmp/varnex-pg-XXXXXX";
    if (!::mkdtemp(tmpl)) return why = "mkdtemp failed", false;
    dir_ = tmpl;
    ::chmod(dir_.c_str(), 0755);
    std::string run;
    if (::geteuid() == 0) {
      struct passwd* pw = ::getpwnam("nobody");
      if (!pw)
        return why = "running as root and there is no user 'nobody' to run the server as", false;
      if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) return why = "chown failed", false;
      run = "runuser -u nobody -- ";
    }
    std::string data = dir_ + "/data";
    std::string log = dir_ + "/server.log";
    std::string init = run + bin_ + "/initdb -D " + data + " -A trust -U postgres --no-sync >" +
                       dir_ + "/initdb.log 2>&1";
    if (std::system(init.c_str()) != 0)
      return why = "initdb failed (see " + dir_ + "/initdb.log)", false;
    // The free port is only free when it is picked: a test running beside this one may take it
    // first, so a start that fails is tried again on another port.
    for (int attempt = 1;; ++attempt) {
      port_ = freePort();
      std::string opts = "-p " + std::to_string(port_) + " -k " + dir_ +
                         " -c listen_addresses=127.0.0.1 -c fsync=off";
      std::string startCmd = run + bin_ + "/pg_ctl -D " + data + " -l " + log + " -w -t 60 -o \"" +
                             opts + "\" start >/dev/null 2>&1";
      if (std::system(startCmd.c_str()) == 0) break;
      if (attempt == 3) {
        // The folder goes with this object, so the log is told here.
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return why = "the server did not start: " + text, false;
      }
    }
    started_ = true;
    run_ = run;
    return true;
  }

  ~PostgresServer() {
    if (started_) {
      std::string stop =
          run_ + bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop >/dev/null 2>&1";
      (void)std::system(stop.c_str());
    }
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  int port() const { return port_; }
  std::string connectString(const std::string& db = "postgres") const {
    return "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=" + db + " user=postgres";
  }

 private:
  static int freePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
  }

  std::string bin_, dir_, run_;
  int port_ = 0;
  bool started_ = false;
};

}  // namespace host::testing
