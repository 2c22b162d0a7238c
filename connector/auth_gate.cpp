// Throttled password checks of basic authentication.
#include "connector/auth_gate.h"

#include <algorithm>

namespace connector {

// Remembered credentials are looked up before the address's failures, so a client with a
// remembered success gets in even while its address must wait.
AuthGate::Result AuthGate::check(const UserFile& users, std::string_view authorization,
                                 const std::string& address, Clock::time_point now) {
  using Kind = Result::Kind;
  const std::string key(authorization);
  {
    std::lock_guard lock(mutex_);
    if (auto it = verified_.find(key); it != verified_.end()) {
      if (it->second.until > now) return {Kind::Verified, it->second.user, 0};
      verified_.erase(it);
    }
    if (auto it = failures_.find(address); it != failures_.end()) {
      if (now - it->second.last > policy_.forgetFailuresAfter) {
        failures_.erase(it);
      } else if (it->second.waitUntil > now) {
        // Rounded up, so a client that returns after the stated time is not early: 500 ms left is
        // reported as 1 second.
        auto left = std::chrono::ceil<std::chrono::seconds>(it->second.waitUntil - now);
        return {Kind::Wait, {}, int(std::max<int64_t>(1, left.count()))};
      }
    }
    if (checking_ >= policy_.concurrentChecks) return {Kind::Busy, {}, 1};
    ++checking_;
  }
  // Runs without the lock, since the check is slow and would stall all other callers; checking_
  // holds its slot meanwhile.
  std::optional<std::string> user = users.verify(authorization);
  std::lock_guard lock(mutex_);
  --checking_;
  if (user) {
    failures_.erase(address);
    // A full table is emptied whole; the others pay for one more check each.
    if (verified_.size() >= policy_.rememberedCredentials) verified_.clear();
    verified_[key] = {*user, now + policy_.rememberSuccessFor};
    return {Kind::Verified, *user, 0};
  }
  if (failures_.size() >= policy_.trackedAddresses && !failures_.count(address)) {
    auto oldest = std::min_element(failures_.begin(), failures_.end(),
                                   [](auto& a, auto& b) { return a.second.last < b.second.last; });
    failures_.erase(oldest);
  }
  Failures& f = failures_[address];
  ++f.count;
  f.last = now;
  if (f.count >= policy_.freeFailures) {
    // By default the 5th failure waits 1 s, the 6th 2 s, and the 11th would wait 64 s but is cut
    // to 60. The limit of 16 keeps the shift from overflowing.
    int doublings = std::min(f.count - policy_.freeFailures, 16);
    auto wait = std::min(policy_.firstWait * (int64_t(1) << doublings), policy_.longestWait);
    f.waitUntil = now + wait;
  }
  return {Kind::Refused, {}, 0};
}

void AuthGate::forgetCredentials() {
  std::lock_guard lock(mutex_);
  verified_.clear();
}

}  // namespace connector
