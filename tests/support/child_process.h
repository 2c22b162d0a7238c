// Test support: child processes that end with the test, and loopback ports.
#pragma once

#include <string>
#include <vector>

namespace varnex::testing {

// Starts a program with arguments (no shell); the process is killed and reaped when the
// object goes. Output goes to logPath when given, else to /dev/null.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::string& logPath = "");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }
  bool running();
  // Sends a signal and waits for the process; returns its wait status.
  int stop(int signal = 15);

 private:
  int pid_ = -1;
  bool reaped_ = false;
};

// A loopback TCP port that was free a moment ago.
int freeLoopbackPort();
// Waits until something accepts connections on 127.0.0.1:port; false after timeoutMs.
bool waitForPort(int port, int timeoutMs);
// The Debian system Python, which has the distribution's modules (aiosmtpd, xlrd).
std::string systemPython();

}  // namespace varnex::testing
