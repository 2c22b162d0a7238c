// Test helpers: a child program with its standard output on a pipe, and a raw HTTP/1.1 client
// for loopback servers (raw, so tests can send what a browser never would).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace spine_test {

class ChildProcess {
 public:
  // Starts argv[0] with the arguments; standard output readable through readLine.
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();  // SIGTERM, then SIGKILL after a grace period
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // One line of output (without its line end), or empty after timeoutMs.
  std::string readLine(int timeoutMs = 10000);
  // Sends SIGTERM and waits; the exit status as waitpid reports it.
  int stop();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

struct HttpReply {
  int status = 0;    // 0: no reply (connection closed or refused)
  std::string head;  // status line and headers
  std::string body;
};

// Sends raw request bytes to 127.0.0.1:port and reads the reply until the server closes the
// connection (requests should carry "Connection: close").
HttpReply sendRaw(int port, const std::string& request, int timeoutMs = 10000);
HttpReply get(int port, const std::string& target, const std::string& extraHeaders = {});
HttpReply post(int port, const std::string& target, const std::string& body,
               const std::string& contentType = "application/x-www-form-urlencoded");

// The port in a line such as "... on http://127.0.0.1:PORT/ ..." (or https), or 0.
int portFromLine(const std::string& line);

std::string makeTempDir();
void removeTree(const std::string& dir);

}  // namespace spine_test
