// The server controls of workers mode and file mode, and detached program starts.
#include "admin/server_control.h"

#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "connector/worker_backend.h"

namespace admin {
namespace {

class WorkerControl : public ServerControl {
 public:
  bool restart(const std::string&, std::string&) override {
    connector::queueWorkerControl("restart");
    return true;
  }
  bool stop(bool, std::string&) override {
    connector::queueWorkerControl("stop");
    return true;
  }
  bool add(const std::string&, std::string&) override {
    connector::queueWorkerControl("add");
    return true;
  }
};

class FileModeControl : public ServerControl {
 public:
  explicit FileModeControl(std::function<void()> end) : end_(std::move(end)) {}
  bool restart(const std::string& exeFile, std::string& error) override {
    if (!startDetached(exeFile, error)) return false;
    end_();
    return true;
  }
  bool stop(bool, std::string&) override {
    end_();
    return true;
  }
  bool add(const std::string& exeFile, std::string& error) override {
    return startDetached(exeFile, error);
  }

 private:
  std::function<void()> end_;
};

}  // namespace

std::unique_ptr<ServerControl> makeWorkerControl() { return std::make_unique<WorkerControl>(); }

std::unique_ptr<ServerControl> makeFileModeControl(std::function<void()> endAfterRequest) {
  return std::make_unique<FileModeControl>(std::move(endAfterRequest));
}

bool startDetached(const std::string& commandLine, std::string& error) {
  std::vector<std::string> words;
  std::istringstream in(commandLine);
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) {
    error = "No program to start is set (ExeFile in the connector settings).";
    return false;
  }
  if (::access(words[0].c_str(), X_OK) != 0) {
    error = "The program " + words[0] + " cannot be run.";
    return false;
  }
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // Two forks: the program is nobody's child here and runs in a session of its own, so it
  // outlives this process and leaves no zombie behind. Only async-signal-safe calls follow.
  pid_t child = ::fork();
  if (child < 0) {
    error = "No process could be started.";
    return false;
  }
  if (child == 0) {
    ::setsid();
    if (::fork() == 0) {
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace admin
