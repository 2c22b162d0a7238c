// How the maintenance pages act on the pool of server processes. The program mode installs the
// control that fits it: in workers mode the connector's supervisor restarts, stops or adds
// workers; in file mode a server process starts the configured program as a separate process
// and ends itself once its reply has been handed over. Without one (an in-process pool of
// threads) the commands are refused with a reason.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace admin {

class ServerControl {
 public:
  virtual ~ServerControl() = default;
  // New server processes take over from this one; it ends once its reply has gone.
  virtual bool restart(const std::string& exeFile, std::string& error) = 0;
  // This server process ends once its reply has gone. unconditional: without waiting for
  // anything but the reply (the host's compiled code is dropped with the process).
  virtual bool stop(bool unconditional, std::string& error) = 0;
  // One more server process; this one goes on.
  virtual bool add(const std::string& exeFile, std::string& error) = 0;
};

void setServerControl(std::unique_ptr<ServerControl> control);
// The installed control, or null.
ServerControl* serverControl();

// Workers mode: each command goes to the supervisor with this worker's reply.
std::unique_ptr<ServerControl> makeWorkerControl();
// File mode: exeFile (a program and its arguments separated by blanks) is started detached;
// endAfterRequest makes the server process end once the request it serves is answered.
std::unique_ptr<ServerControl> makeFileModeControl(std::function<void()> endAfterRequest);

// Starts the command line detached from this process (its own session, not waited for); false
// with error when the program is missing or cannot be run.
bool startDetached(const std::string& commandLine, std::string& error);

}  // namespace admin
