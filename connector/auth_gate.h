// The gate in front of the user file's password check. A yescrypt check costs tens of
// milliseconds of a network thread, so it is not made for every request that carries
// credentials: credentials checked right are remembered for a while (a browser sends them with
// every request), a client address that keeps sending wrong ones must wait longer after each
// failure (a try while it waits checks no password), and only a few checks run at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "connector/basic_auth.h"

namespace connector {

struct AuthGatePolicy {
  int freeFailures = 5;  // failures in a row from one address before it must wait
  std::chrono::milliseconds firstWait{1000};  // doubled with each further failure
  std::chrono::milliseconds longestWait{60000};
  std::chrono::seconds forgetFailuresAfter{900};
  std::chrono::seconds rememberSuccessFor{300};
  size_t rememberedCredentials = 256;
  size_t trackedAddresses = 10000;  // the oldest is forgotten past this
  int concurrentChecks = 2;
};

class AuthGate {
 public:
  using Clock = std::chrono::steady_clock;
  explicit AuthGate(AuthGatePolicy policy = {}) : policy_(policy) {}

  struct Result {
    enum class Kind { Verified, Refused, Wait, Busy };
    Kind kind = Kind::Refused;
    std::string user;     // Verified
    int waitSeconds = 0;  // Wait and Busy: when to try again
  };
  Result check(const UserFile& users, std::string_view authorization, const std::string& address,
               Clock::time_point now = Clock::now());
  // The user file changed: remembered credentials no longer count.
  void forgetCredentials();

 private:
  struct Failures {
    int count = 0;
    Clock::time_point last;
    Clock::time_point waitUntil;
  };
  struct Remembered {
    std::string user;
    Clock::time_point until;
  };
  AuthGatePolicy policy_;
  std::mutex mutex_;
  std::unordered_map<std::string, Failures> failures_;
  std::unordered_map<std::string, Remembered> verified_;  // by the whole header value
  int checking_ = 0;
};

}  // namespace connector
