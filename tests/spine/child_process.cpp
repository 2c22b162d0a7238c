// Child processes and a raw HTTP client for the multi-process and end-to-end tests.
#include "tests/spine/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

// Starts programs with their standard output on a pipe and talks to loopback servers over plain
// sockets. The constructor spawns the child and keeps the read end, readLine hands out its output
// by the line, and stop ends and reaps it. A test typically reads the first line, takes the port
// from it with portFromLine and passes that to get or post, which build the text for sendRaw. A
// failed spawn or connection shows in values such as pid -1 or status 0.
extern char** environ;

namespace spine_test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int p[2];
  // Close-on-exec keeps both ends out of other children, where a stray write end would hold the
  // pipe open. The copy made on descriptor 1 does not inherit the flag.
  if (::pipe2(p, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, p[1], 1);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // There is no PATH search, so argv[0] must be a path. After a failure pid_ has to be -1, which
  // stop() and the destructor check before they signal.
  if (posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
  ::close(p[1]);
  // With the parent's write end closed, read() can report the end of output once the child has
  // exited.
  out_ = p[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) stop();
  if (out_ >= 0) ::close(out_);
}

// Bytes after the line end stay in buffer_ for the next call: reading "a\nb" returns "a" and keeps
// "b". The deadline is fixed at entry, so slow output cannot extend it. An empty result can also
// be an empty line.
std::string ChildProcess::readLine(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_ < 0) return {};
    pollfd pf{out_, POLLIN, 0};
    if (::poll(&pf, 1, int(left.count())) <= 0) return {};
    char buf[4096];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return {};
    buffer_.append(buf, size_t(n));
  }
}

// Waits up to 500 times 10 ms, about five seconds, before SIGKILL. Clearing pid_ after reaping
// keeps a later call from signalling a process that has since been given the same number.
int ChildProcess::stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 500; ++i) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return status;
    }
    ::usleep(10000);
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return status;
}

HttpReply sendRaw(int port, const std::string& request, int timeoutMs) {
  HttpReply reply;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return reply;
  }
  size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may answer and close before taking everything
    sent += size_t(n);
  }
  std::string data;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pf{fd, POLLIN, 0};
    if (::poll(&pf, 1, int(left.count())) <= 0) break;
    char buf[65536];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, size_t(n));
  }
  ::close(fd);
  size_t end = data.find("\r\n\r\n");
  if (data.rfind("HTTP/", 0) != 0 || end == std::string::npos) return reply;
  // The head keeps the line end of its last header, and the body starts after the blank line.
  reply.head = data.substr(0, end + 2);
  reply.body = data.substr(end + 4);
  // Reads the number after the first space: "HTTP/1.1 504 ..." gives 504.
  reply.status = std::atoi(data.c_str() + data.find(' ') + 1);
  return reply;
}

HttpReply get(int port, const std::string& target, const std::string& extraHeaders) {
  // The blank line follows extraHeaders directly, so each extra header must bring its own line
  // end.
  return sendRaw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                           extraHeaders + "\r\n");
}

HttpReply post(int port, const std::string& target, const std::string& body,
               const std::string& contentType) {
  return sendRaw(port, "POST " + target +
                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " +
                           contentType + "\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\n\r\n" + body);
}

int portFromLine(const std::string& line) {
  size_t at = line.find("://");
  if (at == std::string::npos) return 0;
  // Starts past "://" so that the colon found is the one before the port; atoi then stops at the
  // slash.
  size_t colon = line.find(':', at + 3);
  if (colon == std::string::npos) return 0;
  return std::atoi(line.c_str() + colon + 1);
}

std::string makeTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "spine_test_XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs the string's own buffer.
  char* d = ::mkdtemp(tmpl.data());
  return d ? std::string(d) : std::string();
}

void removeTree(const std::string& dir) {
  std::error_code ec;
  if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

}  // namespace spine_test
