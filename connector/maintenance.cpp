// Maintenance commands (release the servers, read the settings again), for this machine and
// the administrator accounts only.
#include <algorithm>
#include <string>

#include "connector/client_address.h"
#include "connector/connector.h"
#include "connector/pages.h"
#include "http/url_coding.h"

namespace connector {

// Decides who counts as an administrator and carries out the commands meant for them. isAdmin
// accepts a loopback address outright and otherwise looks the user up in the configured account
// list. maintenance does not check the caller itself but goes by the allowed flag passed in. Both
// share config_ under configMutex_, so a reload of the settings cannot change the list while
// isAdmin copies it.
bool Connector::isAdmin(const std::string& user, const std::string& address) {
  if (isLoopback(address)) return true;
  // An empty name must stop here: an empty account list yields one empty item below, which would
  // equal it.
  if (user.empty()) return false;
  std::string accounts;
  {
    std::lock_guard lock(configMutex_);
    accounts = config_.adminAccount;
  }
  // Account names compared one by one, without regard to case or blanks.
  std::string wanted = http::toLower(user);
  std::string list = http::toLower(accounts);
  list.erase(std::remove(list.begin(), list.end(), ' '), list.end());
  // For "ann,bob" the items start at 0 and 4; the next start, 8, is past the size of 7 and ends
  // the loop.
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (std::string_view(list).substr(start, end - start) == wanted) return true;
    start = end + 1;
  }
  return false;
}

std::string Connector::maintenance(std::string_view command, bool allowed) {
  if (!allowed)
    return errorReply(
        403, "Forbidden",
        "Maintenance commands are accepted from this machine or an administrator only.");
  std::string cmd = http::toLower(command);
  if (cmd == "release") {
    backend_->release();
    return "HTTP/1.1 200 OK\r\nContent-type: text/html\r\n\r\n<html><body>The servers were "
           "released.</body></html>\r\n";
  }
  if (cmd == "readsetupini") {
    std::lock_guard lock(configMutex_);
    // The file is read into a copy, so a failed load leaves the settings in use untouched.
    Config next = config_;
    if (!config_.iniFile.empty()) {
      if (!next.load(config_.iniFile)) {
        errorLog_.write("cannot read the settings file " + config_.iniFile +
                        "; the settings in use are kept");
        return errorReply(500, "Internal Server Error",
                          "The connector settings cannot be read; the settings in use are kept.");
      }
      // Only the keys that can change while serving are taken over.
      config_.adminAccount = next.adminAccount;
      config_.adminPage = next.adminPage;
      config_.exeFile = next.exeFile;
      config_.updateFile = next.updateFile;
      config_.requireAuth = next.requireAuth;
      // The flag is also kept in a member of its own, which has to follow the setting.
      requireAuth_ = next.requireAuth;
      config_.userFile = next.userFile;
      if (!config_.userFile.empty() && !users_.load(config_.userFile))
        errorLog_.write("cannot read the user file " + config_.userFile);
      // Comes after the user file is loaded, so that credentials remembered from before do not
      // outlive the change.
      authGate_.forgetCredentials();
    }
    return "HTTP/1.1 200 OK\r\nContent-type: text/html\r\n\r\n<html><body>The connector settings "
           "were read again.</body></html>\r\n";
  }
  return errorReply(400, "Bad Request", "Unknown maintenance command.");
}

}  // namespace connector
