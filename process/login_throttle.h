// Failed log-ins, counted per user id and per client address in one small table that every
// server process of a start directory shares (qxLoginAttempts.db), so that guessing slows down
// and then locks whichever worker the guesses reach.
//
// Before a password is checked, check() answers whether the attempt may be made now; a refused
// attempt costs no hash. After delayAfter failures in a row each further try must wait, from
// delaySeconds doubling with every failure (at most a minute); lockAfter failures of a user id,
// or addressLockAfter from one address, lock it for lockSeconds, whatever password comes. A
// success clears the user id's count; counts older than lockSeconds are forgotten. Hashing is
// bounded too: at most hashSlots checks run at once in a process, and one more is refused at once
// rather than queued, so a flood of log-ins leaves threads for pages.
//
// A table that cannot be opened refuses nothing: the log-in works as without the limits.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "server/server.h"

namespace process {

struct LoginPolicy {
  int delayAfter = 5;
  int delaySeconds = 1;
  int lockAfter = 10;
  int addressLockAfter = 30;
  int lockSeconds = 900;
  int hashSlots = 2;

  // The policy of the server's settings (nLoginDelayAfter, nLoginDelaySeconds, nLoginLockAfter,
  // nLoginAddressLockAfter, nLoginLockSeconds, nLoginHashSlots); a missing one keeps its default.
  static LoginPolicy of(server::qxServer& server);
};

class LoginThrottle {
 public:
  LoginThrottle(std::string dataPath, LoginPolicy policy);

  struct Verdict {
    bool allowed = true;
    int waitSeconds = 0;  // when refused: seconds until a try is taken again
    bool locked = false;  // refused by a lock rather than a wait
  };
  Verdict check(const std::string& userId, const std::string& address);
  // Counts a wrong password; returns a line for the log for each lock it set.
  std::vector<std::string> recordFailure(const std::string& userId, const std::string& address);
  void recordSuccess(const std::string& userId);

  // One of the process's hashing slots, held for one password check.
  class HashSlot {
   public:
    explicit HashSlot(int slots);
    ~HashSlot();
    HashSlot(const HashSlot&) = delete;
    HashSlot& operator=(const HashSlot&) = delete;
    bool held() const { return held_; }

   private:
    bool held_ = false;
    bool counted_ = false;
  };

  static constexpr const char* kTableFile = "qxLoginAttempts.db";

 private:
  std::string file_;
  LoginPolicy policy_;
};

}  // namespace process
